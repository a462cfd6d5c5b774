#include "text/heapuse.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarvello::heapuse {

namespace {

std::mutex g_lock;
int g_holders = 0;  // under g_lock

#if defined(__GLIBC__)
// The C library's own defaults, given back when the last holder ends.
constexpr int DefaultTrimThreshold = 128 * 1024;
constexpr int DefaultMmapThreshold = 128 * 1024;
// The largest block the heap may serve itself instead of mapping it apart (larger ones are
// refused by mallopt); a freed mapped block would go straight back to the system.
constexpr int HeapBlockLimit = 32 * 1024 * 1024;
constexpr int NeverTrim = 0x7fffffff;
#endif

}  // namespace

TKeepFreedMemory::TKeepFreedMemory() {
    const std::lock_guard lock(g_lock);
    if (g_holders++ > 0) return;
#if defined(__GLIBC__)
    ::mallopt(M_MMAP_THRESHOLD, HeapBlockLimit);
    ::mallopt(M_TRIM_THRESHOLD, NeverTrim);
#endif
}

TKeepFreedMemory::~TKeepFreedMemory() {
    const std::lock_guard lock(g_lock);
    if (--g_holders > 0) return;
#if defined(__GLIBC__)
    ::mallopt(M_TRIM_THRESHOLD, DefaultTrimThreshold);
    ::mallopt(M_MMAP_THRESHOLD, DefaultMmapThreshold);
    ::malloc_trim(0);
#endif
}

}  // namespace tarvello::heapuse
