#include "text/smalllist.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tarvello {
namespace {

using smalllist::TSmallList;

struct TRec {
    int Key = 0;
    int Value = 0;
};

TSmallList<TRec> ListOf(int count) {
    TSmallList<TRec> list;
    for (int i = 0; i < count; ++i) list.push_back({i, i * 10});
    return list;
}

void ExpectHolds(const TSmallList<TRec>& list, int count) {
    ASSERT_EQ(list.size(), static_cast<std::size_t>(count));
    ASSERT_EQ(list.empty(), count == 0);
    ASSERT_EQ(list.end() - list.begin(), count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(list[i].Key, i);
        EXPECT_EQ(list[i].Value, i * 10);
    }
}

// Both the entry held in place (up to one) and the list's own memory (two or more) change
// hands; what is left is an empty list that takes new entries as a fresh one does.
TEST(SmallList, MoveLeavesTheSourceEmptyAndUsable) {
    for (const int count : {0, 1, 2, 5}) {
        SCOPED_TRACE(count);
        TSmallList<TRec> source = ListOf(count);
        TSmallList<TRec> constructed(std::move(source));
        ExpectHolds(constructed, count);
        ExpectHolds(source, 0);
        source.push_back({0, 0});
        source.push_back({1, 10});
        ExpectHolds(source, 2);

        TSmallList<TRec> assigned = ListOf(3);
        assigned = std::move(constructed);
        ExpectHolds(assigned, count);
        ExpectHolds(constructed, 0);
        for (int i = 0; i < 6; ++i) constructed.push_back({i, i * 10});
        ExpectHolds(constructed, 6);
    }
}

// A copy owns its entries: growing the original afterwards leaves the copy as it was.
TEST(SmallList, CopiesAreIndependent) {
    for (const int count : {1, 2, 4, 5}) {
        SCOPED_TRACE(count);
        TSmallList<TRec> original = ListOf(count);
        const TSmallList<TRec> copy = original;
        TSmallList<TRec> assigned = ListOf(7);
        assigned = original;
        original.push_back({99, 99});
        ExpectHolds(copy, count);
        ExpectHolds(assigned, count);
    }
}

}  // namespace
}  // namespace tarvello
