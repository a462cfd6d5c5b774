// How the process heap treats memory freed while a folder is reconciled, and memory taken fresh.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace tarvello::heapuse {

// While one lives, memory freed during a run stays in the process for the next file instead of
// going back to the system, which would hand it out again page by page (a page fault for every
// 4 KB); every block, however large, comes from the heap, so that a large one freed (a file's
// text) serves the lists made after it. When the last one ends, what is free goes back to the
// system and the C library's default thresholds are set again (fixed ones: glibc no longer adjusts
// them by itself). Where the C library gives no such control it does nothing.
class TKeepFreedMemory {
public:
    TKeepFreedMemory();
    ~TKeepFreedMemory();
    TKeepFreedMemory(const TKeepFreedMemory&) = delete;
    TKeepFreedMemory& operator=(const TKeepFreedMemory&) = delete;
};

// For a program that reconciles one folder at a time: all its threads take memory from one heap,
// so that what a reading thread frees is taken again by the run instead of fresh pages (the C
// library gives each thread a heap of its own, whose free memory no other thread uses). Call it
// first in main, before any thread starts. Where the C library gives no such control it does
// nothing.
void ShareOneHeap() noexcept;

// Memory about to be written whole: has the system put its pages in place in one call, instead
// of a page fault for each 4 KB as they are first written. The contents stay as they are; pages
// already in place cost only a look, and while a run keeps freed memory (TKeepFreedMemory) not
// even that where an earlier call of the run asked for them. Only the whole pages inside the
// range are asked for, and only on a range large enough to be worth a call; where the system
// gives no such call, nothing.
void Populate(void* data, std::size_t bytes) noexcept;

// Populate for the `count` objects of type T after `used` in a buffer about to hold them.
template <class T>
void PopulateTail(T* data, std::size_t used, std::size_t count) noexcept {
    if (count > used) Populate(data + used, (count - used) * sizeof(T));
}

// Room for `count` elements in a list about to be filled to that many: reserved, and the pages
// of the part not yet written put in place at once.
template <class TList>
void ReserveToWrite(TList& list, std::size_t count) {
    list.reserve(count);
    PopulateTail(list.data(), list.size(), count);
}

// For a list filled by push_back in a loop of unknown length: room for `ahead` more elements,
// their pages put in place at once. Answers the size at which to call it again, so that the
// list grows without a page fault per 4 KB and touches at most `ahead` elements it never holds.
template <class TList>
std::size_t WriteAhead(TList& list, std::size_t ahead) {
    const std::size_t want = list.size() + ahead;
    if (list.capacity() >= want) {
        PopulateTail(list.data(), list.size(), want);
        return want;
    }
    // Grown into a new block whose pages are put in place before the elements move there.
    TList grown;
    grown.reserve(std::max(want, 2 * list.capacity()));
    PopulateTail(grown.data(), 0, want);
    grown.insert(grown.end(), std::make_move_iterator(list.begin()),
                 std::make_move_iterator(list.end()));
    list.swap(grown);
    return want;
}

}  // namespace tarvello::heapuse
