#include "text/smalllist.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace tarvello {
namespace {

struct TRec {
    int Key = 0;
    int Value = 0;
};

// Both lists: one record in place, and three in place.
template <class TList>
class SmallList : public testing::Test {};
using TLists = testing::Types<smalllist::TSmallList<TRec>, smalllist::TInPlaceList<TRec, 3>>;
TYPED_TEST_SUITE(SmallList, TLists);

template <class TList>
TList ListOf(int count) {
    TList list;
    for (int i = 0; i < count; ++i) list.push_back({i, i * 10});
    return list;
}

template <class TList>
void ExpectHolds(const TList& list, int count) {
    ASSERT_EQ(list.size(), static_cast<std::size_t>(count));
    ASSERT_EQ(list.empty(), count == 0);
    ASSERT_EQ(list.end() - list.begin(), count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(list[i].Key, i);
        EXPECT_EQ(list[i].Value, i * 10);
    }
}

// Both the entries held in place and the list's own memory (once there are more) change hands;
// what is left is an empty list that takes new entries as a fresh one does.
TYPED_TEST(SmallList, MoveLeavesTheSourceEmptyAndUsable) {
    for (const int count : {0, 1, 2, 3, 4, 5}) {
        SCOPED_TRACE(count);
        TypeParam source = ListOf<TypeParam>(count);
        TypeParam constructed(std::move(source));
        ExpectHolds(constructed, count);
        ExpectHolds(source, 0);
        source.push_back({0, 0});
        source.push_back({1, 10});
        ExpectHolds(source, 2);

        TypeParam assigned = ListOf<TypeParam>(3);
        assigned = std::move(constructed);
        ExpectHolds(assigned, count);
        ExpectHolds(constructed, 0);
        for (int i = 0; i < 9; ++i) constructed.push_back({i, i * 10});
        ExpectHolds(constructed, 9);
    }
}

// A copy owns its entries: growing the original afterwards leaves the copy as it was.
TYPED_TEST(SmallList, CopiesAreIndependent) {
    for (const int count : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(count);
        TypeParam original = ListOf<TypeParam>(count);
        const TypeParam copy = original;
        TypeParam assigned = ListOf<TypeParam>(7);
        assigned = original;
        original.push_back({99, 99});
        ExpectHolds(copy, count);
        ExpectHolds(assigned, count);
        // A copy grows on its own too.
        TypeParam grown = copy;
        grown.push_back({count, count * 10});
        ExpectHolds(grown, count + 1);
        ExpectHolds(copy, count);
    }
}

}  // namespace
}  // namespace tarvello
