#include "text/heapuse.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tarvello::heapuse {

namespace {

std::mutex g_lock;
int g_holders = 0;  // under g_lock

#if defined(__linux__)
// The page ranges put in place while a run goes on, in address order, none touching another;
// under g_lock. Nothing is given back to the system during a run, so a page once put in place
// stays so, and asking again would only make the system look at every page of it.
using TRange = std::pair<std::uintptr_t, std::uintptr_t>;
std::vector<TRange> g_placed;

// Records [from, to) as put in place and gives the parts of it that were not yet into `gaps`;
// holds g_lock. False where the record cannot grow: it is dropped, and the caller takes the
// whole range.
bool ClaimNotPlaced(std::uintptr_t from, std::uintptr_t to, std::vector<TRange>& gaps) {
    // The first range that reaches `from` or touches it, and the first one past `to`.
    const auto first =
        std::lower_bound(g_placed.begin(), g_placed.end(), from,
                         [](const TRange& r, std::uintptr_t at) { return r.second < at; });
    const auto last = std::upper_bound(
        first, g_placed.end(), to, [](std::uintptr_t at, const TRange& r) { return at < r.first; });
    try {
        std::uintptr_t at = from;
        for (auto it = first; it != last; ++it) {
            if (it->first > at) gaps.emplace_back(at, it->first);
            at = std::max(at, it->second);
        }
        if (at < to) gaps.emplace_back(at, to);
        if (first == last) {
            g_placed.insert(first, TRange{from, to});
        } else {
            first->first = std::min(first->first, from);
            first->second = std::max(std::prev(last)->second, to);
            g_placed.erase(std::next(first), last);
        }
        return true;
    } catch (...) {
        g_placed.clear();
        return false;
    }
}

// Has the system put the pages of [from, to) in place; false where it gives no such call.
bool PopulatePages(std::uintptr_t from, std::uintptr_t to) noexcept {
    // Linux 5.14 and later; an older kernel answers EINVAL.
    constexpr int PopulateWrite = 23;  // MADV_POPULATE_WRITE
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the range is this process's own memory
    return ::madvise(reinterpret_cast<void*>(from), to - from, PopulateWrite) == 0 ||
           errno != EINVAL;
}
#endif

#if defined(__GLIBC__)
// The C library's own defaults, given back when the last holder ends.
constexpr int DefaultTrimThreshold = 128 * 1024;
constexpr int DefaultMmapThreshold = 128 * 1024;
constexpr int DefaultMmapMax = 65536;
constexpr int NeverTrim = 0x7fffffff;
#endif

}  // namespace

TKeepFreedMemory::TKeepFreedMemory() {
    const std::lock_guard lock(g_lock);
    if (g_holders++ > 0) return;
#if defined(__linux__)
    g_placed.clear();
#endif
#if defined(__GLIBC__)
    // Every block comes from the heap, however large: a block mapped apart (the C library maps
    // those above 32 MB at most) would go straight back to the system when freed, and the next
    // one be taken fresh, where a freed heap block serves the lists made next.
    ::mallopt(M_MMAP_MAX, 0);
    ::mallopt(M_TRIM_THRESHOLD, NeverTrim);
#endif
}

TKeepFreedMemory::~TKeepFreedMemory() {
    const std::lock_guard lock(g_lock);
    if (--g_holders > 0) return;
#if defined(__linux__)
    std::vector<TRange>().swap(g_placed);
#endif
#if defined(__GLIBC__)
    ::mallopt(M_TRIM_THRESHOLD, DefaultTrimThreshold);
    ::mallopt(M_MMAP_THRESHOLD, DefaultMmapThreshold);
    ::mallopt(M_MMAP_MAX, DefaultMmapMax);
    ::malloc_trim(0);
#endif
}

void ShareOneHeap() noexcept {
#if defined(__GLIBC__)
    ::mallopt(M_ARENA_MAX, 1);
#endif
}

void Populate(void* data, std::size_t bytes) noexcept {
#if defined(__linux__)
    // Smaller ranges cost little more as page faults than as a call.
    constexpr std::size_t Worthwhile = std::size_t{64} << 10;
    static std::atomic<bool> unsupported{false};
    if (bytes < Worthwhile || unsupported.load(std::memory_order_relaxed)) return;
    static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    if (to <= from) return;
    std::vector<TRange> gaps;
    bool claimed = false;
    {
        const std::lock_guard lock(g_lock);
        // Outside a run freed memory may go back to the system, so nothing is recorded.
        if (g_holders > 0) claimed = ClaimNotPlaced(from, to, gaps);
    }
    bool supported = true;
    if (!claimed) {
        supported = PopulatePages(from, to);
    } else {
        for (const auto& [gapFrom, gapTo] : gaps) {
            if (!(supported = PopulatePages(gapFrom, gapTo))) break;
        }
    }
    if (!supported) unsupported.store(true, std::memory_order_relaxed);
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace tarvello::heapuse
