#include "text/smalltext.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "text/cp1251.h"

namespace tarvello {
namespace {

using smalltext::TSmallText;

// Lengths on both sides of what fits in place, with bytes of every kind (a zero byte, Russian
// letters as windows-1251 bytes above 0x7F).
std::vector<std::string> Samples() {
    std::vector<std::string> samples;
    for (const std::size_t n : {0, 1, 14, 15, 16, 17, 40, 300}) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += static_cast<char>((i * 37 + n) % 256);
        samples.push_back(text);
    }
    return samples;
}

// Every way a text is made, copied, moved and reassigned keeps its bytes, and the source of a
// move is left empty and usable.
TEST(SmallText, KeepsEveryByteAcrossCopiesMovesAndAssignments) {
    for (const std::string& text : Samples()) {
        SCOPED_TRACE(text.size());
        TSmallText made(text);
        EXPECT_EQ(made.view(), text);
        EXPECT_EQ(made.size(), text.size());
        EXPECT_EQ(made.empty(), text.empty());
        EXPECT_EQ(made.str(), text);

        const TSmallText copy(made);
        EXPECT_EQ(copy.view(), text);
        TSmallText moved(std::move(made));
        EXPECT_EQ(moved.view(), text);
        EXPECT_TRUE(made.empty());  // NOLINT(bugprone-use-after-move)
        made = "again";
        EXPECT_EQ(made.view(), "again");

        for (const std::string& other : Samples()) {
            TSmallText target(other);
            target = copy;
            EXPECT_EQ(target.view(), text);
            TSmallText source(text);
            target = TSmallText(other);
            target = std::move(source);
            EXPECT_EQ(target.view(), text);
            EXPECT_TRUE(source.empty());  // NOLINT(bugprone-use-after-move)
        }
    }
}

// Assigning a part of the text to itself reads it before its memory is let go.
TEST(SmallText, TakesAPartOfItself) {
    for (const std::string& text : Samples()) {
        if (text.size() < 2) continue;
        SCOPED_TRACE(text.size());
        TSmallText self(text);
        self = self.view().substr(1);
        EXPECT_EQ(self.view(), text.substr(1));
        TSmallText same(text);
        const TSmallText& alias = same;
        same = alias;
        EXPECT_EQ(same.view(), text);
    }
}

// Ordered as std::string orders the same bytes: unsigned, so a Russian letter sorts after Latin.
TEST(SmallText, ComparesAsStdStringDoes) {
    const std::vector<std::string> samples = Samples();
    for (const std::string& a : samples) {
        for (const std::string& b : samples) {
            const TSmallText x(a);
            const TSmallText y(b);
            EXPECT_EQ(x == y, a == b);
            EXPECT_EQ(x < y, a < b);
            EXPECT_EQ(x == b, a == b);
            EXPECT_EQ(x < b, a < b);
        }
    }
    EXPECT_LT(TSmallText("Z"), TSmallText(cp1251::FromUtf8("А")));
    EXPECT_EQ(TSmallText("abc"), "abc");
    TSmallText cleared("a text longer than fifteen bytes");
    cleared.clear();
    EXPECT_TRUE(cleared.empty());
}

}  // namespace
}  // namespace tarvello
