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
