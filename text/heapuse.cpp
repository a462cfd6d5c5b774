#include "text/heapuse.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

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
    // Linux 5.14 and later; an older kernel answers EINVAL, and is not asked again.
    constexpr int PopulateWrite = 23;  // MADV_POPULATE_WRITE
    static std::atomic<bool> unsupported{false};
    if (bytes < Worthwhile || unsupported.load(std::memory_order_relaxed)) return;
    static const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
    if (to <= from) return;
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the range is this process's own memory
    if (::madvise(reinterpret_cast<void*>(from), to - from, PopulateWrite) != 0 &&
        errno == EINVAL) {
        unsupported.store(true, std::memory_order_relaxed);
    }
#else
    (void)data;
    (void)bytes;
#endif
}

}  // namespace tarvello::heapuse
