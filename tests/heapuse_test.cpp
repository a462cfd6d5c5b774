#include "text/heapuse.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace tarvello {
namespace {

// Putting pages in place never changes what the memory holds, whatever the range: unaligned,
// shorter than a page, or reaching into memory already written.
TEST(HeapUse, PopulateKeepsWhatTheMemoryHolds) {
    std::vector<unsigned char> memory(std::size_t{3} << 20);
    for (std::size_t i = 0; i < memory.size(); ++i) {
        memory[i] = static_cast<unsigned char>(i * 7 + i / 4096);
    }
    const std::vector<unsigned char> expected = memory;
    const struct {
        std::size_t Offset;
        std::size_t Bytes;
    } ranges[] = {{0, memory.size()}, {1, 100}, {4095, 4098}, {12345, 1 << 20}, {77, 0}};
    for (const auto& range : ranges) {
        heapuse::Populate(memory.data() + range.Offset, range.Bytes);
        ASSERT_EQ(memory, expected) << "offset " << range.Offset << ", " << range.Bytes;
    }
}

#if defined(__linux__)
// During a run a range is put in place only where no earlier one was: asked for ranges that
// overlap, touch, hold one another or leave gaps, every page asked for is in place all the same.
TEST(HeapUse, PopulateDuringARunPutsEveryPageAskedForInPlace) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    constexpr std::size_t Pages = 256;
    void* mapped =
        ::mmap(nullptr, Pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    auto* memory = static_cast<unsigned char*>(mapped);
    const auto inPlace = [&] {
        std::vector<unsigned char> resident(Pages);
        EXPECT_EQ(::mincore(mapped, Pages * page, resident.data()), 0);
        std::vector<bool> answer(Pages);
        for (std::size_t i = 0; i < Pages; ++i) answer[i] = (resident[i] & 1) != 0;
        return answer;
    };
    // First page, last page (exclusive) of each range asked for, in this order; each is large
    // enough to be put in place.
    const struct {
        std::size_t From;
        std::size_t To;
    } asked[] = {{40, 80},   {120, 160}, {30, 50},   {70, 130}, {160, 180},
                 {200, 220}, {190, 230}, {100, 116}, {0, 20},   {20, 36}};
    // A system without the call (Linux before 5.14) puts nothing in place.
    constexpr int PopulateWrite = 23;
    if (::madvise(memory + (Pages - 1) * page, page, PopulateWrite) == 0) {
        const heapuse::TKeepFreedMemory run;
        std::vector<bool> expected(Pages);
        expected[Pages - 1] = true;
        for (const auto& range : asked) {
            heapuse::Populate(memory + range.From * page, (range.To - range.From) * page);
            for (std::size_t i = range.From; i < range.To; ++i) expected[i] = true;
            ASSERT_EQ(inPlace(), expected) << "after pages " << range.From << ".." << range.To;
        }
    }
    ::munmap(mapped, Pages * page);
}
#endif

TEST(HeapUse, ReserveToWriteKeepsTheListAndMakesRoom) {
    std::vector<std::string> list = {"a", std::string(40, 'b')};
    heapuse::ReserveToWrite(list, 100000);
    EXPECT_GE(list.capacity(), 100000U);
    EXPECT_EQ(list, (std::vector<std::string>{"a", std::string(40, 'b')}));
    // Fewer than the list holds: nothing is lost.
    heapuse::ReserveToWrite(list, 1);
    EXPECT_EQ(list.size(), 2U);
}

// A list filled in a loop keeps what it holds each time it grows into a new block, and the size
// answered is where room runs out next.
TEST(HeapUse, WriteAheadGrowsTheListWithoutLosingIt) {
    std::vector<std::size_t> list;
    std::size_t refill = 0;
    for (std::size_t i = 0; i < 200000; ++i) {
        if (list.size() == refill) {
            refill = heapuse::WriteAhead(list, 30000);
            ASSERT_EQ(refill, i + 30000);
            ASSERT_GE(list.capacity(), refill);
        }
        list.push_back(i * 3);
    }
    for (std::size_t i = 0; i < list.size(); ++i) ASSERT_EQ(list[i], i * 3) << i;
    // Texts move into the new block whole.
    std::vector<std::string> texts = {"a", std::string(40, 'b')};
    heapuse::WriteAhead(texts, 10);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", std::string(40, 'b')}));
}

// The sanitizers bring allocators of their own, which take no such settings.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// While a run keeps freed memory, a block far above what the C library maps apart comes from
// the heap, where it serves what is made after it once freed; after the run such a block is
// mapped apart again.
TEST(HeapUse, KeepFreedMemoryTakesLargeBlocksFromTheHeap) {
    constexpr std::size_t Large = std::size_t{64} << 20;
    const auto mapped = [] { return ::mallinfo2().hblkhd; };
    {
        const heapuse::TKeepFreedMemory keep;
        const std::size_t before = mapped();
        void* block = ::operator new(Large);
        EXPECT_EQ(mapped(), before);
        ::operator delete(block);
    }
    const std::size_t before = mapped();
    void* block = ::operator new(Large);
    EXPECT_GE(mapped(), before + Large);
    ::operator delete(block);
}
#endif

}  // namespace
}  // namespace tarvello
