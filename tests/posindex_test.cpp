#include "text/posindex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace tarvello {
namespace {

using posindex::TPositionIndex;

TEST(PositionIndex, KeepsTheFirstPositionOfAKeyAndFindsNothingElse) {
    const std::vector<std::string> list = {"b", "a", "b", "", "a"};
    const auto keyAt = [&](std::size_t pos) { return std::string_view(list[pos]); };
    TPositionIndex index;
    EXPECT_EQ(index.Find("a", keyAt), TPositionIndex::None);
    const std::uint32_t want[] = {0, 1, 0, 3, 1};
    for (std::size_t pos = 0; pos < list.size(); ++pos) {
        EXPECT_EQ(index.Insert(list[pos], pos, keyAt), want[pos]) << pos;
    }
    EXPECT_EQ(index.Size(), 3U);
    EXPECT_EQ(index.Find("b", keyAt), 0U);
    EXPECT_EQ(index.Find("", keyAt), 3U);
    EXPECT_EQ(index.Find("c", keyAt), TPositionIndex::None);
    index.Update("b", 2, keyAt);
    EXPECT_EQ(index.Find("b", keyAt), 2U);
}

// A list changed behind the index's back is told by the key found at a stored position, which
// no longer has the hash stored with it; two keys of one hash are not taken for such a change.
TEST(PositionIndex, FindFreshTellsAChangedListFromKeysOfOneHash) {
    // Two СНИЛС of one 32-bit hash.
    std::vector<std::string> list = {"10000004930", "10000008383", "12345678901"};
    ASSERT_EQ(TPositionIndex::Hash(list[0]), TPositionIndex::Hash(list[1]));
    const auto keyAt = [&](std::size_t pos) { return std::string_view(list[pos]); };
    TPositionIndex index;
    for (std::size_t pos = 0; pos < list.size(); ++pos) index.Insert(list[pos], pos, keyAt);
    std::uint32_t pos = 0;
    for (std::uint32_t want = 0; want < 3; ++want) {
        EXPECT_TRUE(index.FindFresh(list[want], keyAt, pos));
        EXPECT_EQ(pos, want);
    }
    EXPECT_TRUE(index.FindFresh("10000000000", keyAt, pos));
    EXPECT_EQ(pos, TPositionIndex::None);
    // The two of one hash change places: still sound for either, each found at the other's.
    std::swap(list[0], list[1]);
    EXPECT_TRUE(index.FindFresh("10000004930", keyAt, pos));
    EXPECT_EQ(pos, 1U);
    // A key of another hash takes a stored position: stale.
    std::swap(list[0], list[2]);
    EXPECT_FALSE(index.FindFresh("12345678901", keyAt, pos));
    EXPECT_FALSE(index.FindFresh("10000008383", keyAt, pos));
}

// Many keys, erased and found again in random order, against a plain map: erasing must leave
// every other key reachable however the probe runs were laid out.
TEST(PositionIndex, AgreesWithAMapThroughInsertsAndErases) {
    std::vector<std::string> list;
    for (int i = 0; i < 5000; ++i) list.push_back(std::to_string(i * 7919 % 100003));
    const auto keyAt = [&](std::size_t pos) { return std::string_view(list[pos]); };
    TPositionIndex index;
    std::map<std::string, std::size_t> model;
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        const std::size_t pos = random() % list.size();
        const std::string& key = list[pos];
        if (random() % 3 == 0) {
            index.Erase(key, keyAt);
            model.erase(key);
        } else {
            const std::uint32_t stored = index.Insert(key, pos, keyAt);
            EXPECT_EQ(stored, model.try_emplace(key, pos).first->second);
        }
    }
    EXPECT_EQ(index.Size(), model.size());
    for (std::size_t pos = 0; pos < list.size(); ++pos) {
        const auto found = model.find(list[pos]);
        const std::uint32_t want =
            found == model.end() ? TPositionIndex::None : static_cast<std::uint32_t>(found->second);
        ASSERT_EQ(index.Find(list[pos], keyAt), want) << list[pos];
    }
}

}  // namespace
}  // namespace tarvello
