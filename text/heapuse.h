// How the process heap treats memory freed while a folder is reconciled.
#pragma once

namespace tarvello::heapuse {

// While one lives, memory freed during a run stays in the process for the next file instead of
// going back to the system, which would hand it out again page by page (a page fault for every
// 4 KB). When the last one ends, what is free goes back to the system and the C library's
// default thresholds are set again (fixed ones: glibc no longer adjusts them by itself). Where
// the C library gives no such control it does nothing.
class TKeepFreedMemory {
public:
    TKeepFreedMemory();
    ~TKeepFreedMemory();
    TKeepFreedMemory(const TKeepFreedMemory&) = delete;
    TKeepFreedMemory& operator=(const TKeepFreedMemory&) = delete;
};

}  // namespace tarvello::heapuse
