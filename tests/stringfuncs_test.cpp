/*
 * Checks the text helpers one by one, mostly with tables of inputs and expected results, where a
 * trace names the failing row. Many rows pin down what happens to input that does not fit: the
 * number parsers answer with no value, PosFrom with 0, and the СНИЛС functions return the text as
 * it came. Helpers that deal with Russian letters get them as windows-1251, converted from the
 * UTF-8 literals. Money is a 64-bit count of kopecks both when parsed and when printed.
 */
#include "text/stringfuncs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/cp1251.h"

namespace tarvello {
namespace {

using namespace std::string_view_literals;

TEST(TrimBlanks, RemovesOnlyCrLfBlankAndTabAtBothEnds) {
    // The sv suffix keeps the zero byte and what follows it; a plain literal turned into a view
    // would end at the first zero.
    const struct {
        std::string_view text, want;
    } cases[] = {
        {" \t\r\n abc \r\n\t ", "abc"},
        {" a  b ", "a  b"},
        {"\r\n \t", ""},
        {"", ""},
        {"\fabc", "\fabc"},
        {"\0abc "sv, "\0abc"sv},
        {"abc\v", "abc\v"},
    };
    for (const auto& c : cases) {
        // PrintToString writes control characters as escapes, so a failing row can be recognised
        // in the output.
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(stringfuncs::TrimBlanks(c.text), c.want);
    }
}

TEST(TrimText, RemovesEveryControlCharacterAndBlankAtBothEnds) {
    const std::string cyr = cp1251::FromUtf8("Иванов");
    // The blank after \x01 is needed: a hex escape takes in every hex digit that follows, so an
    // "a" directly after it would become part of the escape.
    EXPECT_EQ(stringfuncs::TrimText("\f\v\x01 a b\0\t "sv), "a b");
    EXPECT_EQ(stringfuncs::TrimText(" \r\n"), "");
    // Letters above 127 are negative chars and must not count as control characters.
    EXPECT_EQ(stringfuncs::TrimText(" " + cyr + "\t"), cyr);
}

TEST(ParseInt, AcceptsSignedDecimalAfterLeadingBlanks) {
    // Blanks are accepted only in front of the sign or first digit, and a tab is not a blank here.
    // The lowest value is written as -2147483647 - 1 because 2147483648 does not fit in an int.
    // One step past either limit gives no value instead of wrapping.
    const struct {
        std::string_view text;
        std::optional<int> want;
    } cases[] = {
        {"12", 12},
        {" 12", 12},
        {"   +7", 7},
        {"-7", -7},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"12 ", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"1.5", std::nullopt},
        {"+", std::nullopt},
        {"- 1", std::nullopt},
        {"\t1", std::nullopt},
        {"1a", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stringfuncs::ParseInt(c.text), c.want);
    }
}

TEST(ParseSum, AcceptsPlainDecimalsInKopecks) {
    // Stricter than ParseInt: no blanks and no plus. One decimal digit counts tens of kopecks, so
    // "0.5" is 50, and a third one is refused instead of rounded. Fifteen whole digits are
    // accepted and sixteen are not, which keeps every result far inside 64 bits.
    const struct {
        std::string_view text;
        std::optional<std::int64_t> want;
    } cases[] = {
        {"45000.00", 4500000},
        {"45000", 4500000},
        {"36842.11", 3684211},
        {"0.5", 50},
        {"0", 0},
        {"0.00", 0},
        {"-1000.00", -100000},
        {"999999999999999.99", 99999999999999999},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1e5", std::nullopt},
        {"0x10", std::nullopt},
        {"+5", std::nullopt},
        {"–100.00", std::nullopt},  // a typographic dash
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {"1.", std::nullopt},
        {".5", std::nullopt},
        {"1.234", std::nullopt},
        {"1,5", std::nullopt},
        {"-", std::nullopt},
        {"1000000000000000", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stringfuncs::ParseSum(c.text), c.want);
    }
}

TEST(PosFrom, FindsFirstOccurrenceAtOrAfterOneBasedStart) {
    // Positions count from 1, which leaves 0 free to mean "not found": in "<?xml?> ?>" the first
    // match is at 6. The start only limits where a match may begin, and the answer still counts
    // from the beginning of the text.
    const struct {
        std::string_view sub, text;
        std::size_t start, want;
    } cases[] = {
        {"?>", "<?xml?> ?>", 1, 6},
        {"?>", "a?>bcdef?>", 6, 9},  // the "?>" ending before position 6 is not found
        {"?>", "a?>bc", 6, 0},       // the text is shorter than the start
        {"bc", "abc", 3, 0},         // start beyond the last possible position
        {"bc", "abc", 2, 2},
        {"&lt;", "&amp;", 1, 0},
        {"&gt;", "a &lt; b &gt;", 1, 10},
        {"", "abc", 1, 0},
        {"abcd", "abc", 1, 0},
        {"A", "abc", 1, 0},  // case-sensitive
        {"a", "abc", 0, 1},  // a start of 0 counts as 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sub) + " in " + std::string(c.text));
        EXPECT_EQ(stringfuncs::PosFrom(c.sub, c.text, c.start), c.want);
    }
}

TEST(ReplaceAll, ReplacesEveryOccurrenceWithoutSearchingInsertedText) {
    // Matches are taken from left to right without overlap, so "aaaa" holds "aa" twice and becomes
    // "aa". An empty search text matches nothing and returns the text unchanged.
    const struct {
        std::string_view text, search, replacement, want;
    } cases[] = {
        {"a-b-c", "-", "+", "a+b+c"},
        {"aaa", "a", "aa", "aaaaaa"},  // would never end if inserted
                                       // text were searched
        {"abab", "ab", "b", "bb"},     // "b" + "ab" does not form a new match before it
        {"xaax", "a", "", "xx"},
        {"aaaa", "aa", "a", "aa"},
        {"abc", "", "x", "abc"},
        {"abc", "d", "x", "abc"},
        {"", "a", "x", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stringfuncs::ReplaceAll(c.text, c.search, c.replacement), c.want);
    }
}

TEST(DecodeEntities, DecodesInTableOrderSoSomeAmpersandsAreDecodedTwice) {
    // The order of passes is what these rows fix: &lt; and &quot; come before &amp;, while &#039;
    // and &nbsp; come after it. So "&amp;#039;" turns into "&#039;" and then into an apostrophe,
    // but "&amp;lt;" stops at "&lt;". Names are matched case-sensitively, and unknown ones stay as
    // they are.
    const struct {
        std::string_view utf8, wantUtf8;
    } cases[] = {
        {"ООО &quot;Ромашка&quot;", "ООО \"Ромашка\""},
        {"&lt;&gt;", "<>"},
        {"&laquo;Ромашка&raquo;", "«Ромашка»"},
        {"&amp;lt;", "&lt;"},  // "lt" was decoded before the ampersand appeared
        {"&amp;quot;", "&quot;"},
        {"&amp;#039;", "'"},  // the ampersand is decoded again by a later pass
        {"&amp;nbsp;", " "},
        {"a&nbsp;b", "a b"},
        {"&#039;", "'"},
        {"&amp;", "&"},
        {"& amp; &unknown; &QUOT;", "& amp; &unknown; &QUOT;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(stringfuncs::DecodeEntities(cp1251::FromUtf8(c.utf8)),
                  cp1251::FromUtf8(c.wantUtf8));
    }
}

TEST(DecodeEntities, NbspBecomesAPlainBlank) {
    // Compared without conversion, because a no-break space in a literal would look just like a
    // blank.
    EXPECT_EQ(stringfuncs::DecodeEntities("&nbsp;"), " ");
}

TEST(EncodeEntities, EncodesQuotesGuillemetsAndAngleBracketsButNotAmpersands) {
    // Leaving ampersands alone means that a text already encoded is not encoded a second time. It
    // also means that a literal "&quot;" does not survive encoding and then decoding: it comes
    // back as a quote.
    const struct {
        std::string_view utf8, wantUtf8;
    } cases[] = {
        {"ООО \"Ромашка\" «Лютик»", "ООО &quot;Ромашка&quot; &laquo;Лютик&raquo;"},
        {"a<b>c", "a&lt;b&gt;c"},
        {"д'Артаньян", "д&#039;Артаньян"},
        {"A & B", "A & B"},
        {"&quot; &amp;", "&quot; &amp;"},
        {"a  b", "a  b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(stringfuncs::EncodeEntities(cp1251::FromUtf8(c.utf8)),
                  cp1251::FromUtf8(c.wantUtf8));
    }
}

TEST(JoinFIO, PutsABlankAfterEachPartOnceTheResultIsNotEmpty) {
    // The blank depends on what is already there, not on the part being added. An empty name after
    // "Ivanov" therefore leaves two blanks, and an empty patronymic leaves one at the end; callers
    // that compare or print the result have to expect them.
    const struct {
        std::string_view surname, name, patronymic, want;
    } cases[] = {
        {"Ivanov", "Ivan", "Ivanovich", "Ivanov Ivan Ivanovich"},
        {"Ivanov", "", "Ivanovich", "Ivanov  Ivanovich"},
        {"Ivanov", "Ivan", "", "Ivanov Ivan "},
        {"", "Ivan", "Ivanovich", "Ivan Ivanovich"},
        {"", "", "Ivanovich", "Ivanovich"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(stringfuncs::JoinFIO(c.surname, c.name, c.patronymic), c.want);
    }
}

TEST(SnilsDigits, KeepsDigitsOfFourteenCharacterTextsOnly) {
    // The length alone decides: fourteen characters are reduced to their digits, whatever they
    // are, so "abc-def-ghi 12" gives "12". The dashed form and the bare eleven digits give the
    // same key, which is what lets them match.
    const struct {
        std::string_view text, want;
    } cases[] = {
        {"123-456-789 01", "12345678901"},
        {"123-456-78901", "123-456-78901"},      // 13 characters
        {"123-456-789 012", "123-456-789 012"},  // 15 characters
        {"12345678901", "12345678901"},
        {"ab-cd-ef 1234", "ab-cd-ef 1234"},
        {"abc-def-ghi 12", "12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stringfuncs::SnilsDigits(c.text), c.want);
        // The key without a copy says the same, also once copied away from where it was made.
        const stringfuncs::TSnilsKey key(c.text);
        const stringfuncs::TSnilsKey copy = key;
        EXPECT_EQ(key.view(), c.want);
        EXPECT_EQ(copy.view(), c.want);
    }
}

TEST(FormatSnils, PrintsElevenCharacterTextsInGroups) {
    // Eleven characters are split as 3-3-3 2 and any other length is returned unchanged, so
    // formatting a text twice does no harm.
    const struct {
        std::string_view text, want;
    } cases[] = {
        {"12345678901", "123-456-789 01"},
        {"123-456-789 01", "123-456-789 01"},
        {"1234567890", "1234567890"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(stringfuncs::FormatSnils(c.text), c.want);
    }
}

TEST(PeriodKey, WritesYearAndTwoDigitMonthAndReadsThemBack) {
    // The month is padded to two digits, which gives keys of equal length and makes their text
    // order the order of time.
    EXPECT_EQ(stringfuncs::PeriodKey(2016, 7), "201607");
    EXPECT_EQ(stringfuncs::PeriodKey(2016, 11), "201611");
    EXPECT_EQ(stringfuncs::PeriodKey(2016, 12), "201612");
    EXPECT_EQ(stringfuncs::ParsePeriodKey("201612"), (stringfuncs::TPeriod{2016, 12}));
    EXPECT_EQ(stringfuncs::ParsePeriodKey("201701"), (stringfuncs::TPeriod{2017, 1}));
}

TEST(ParsePeriodKey, StaysWithinShortKeys) {
    // A part the key is too short for reads as 0, and since no month is 0, the caller can tell
    // such a key from a real period.
    EXPECT_EQ(stringfuncs::ParsePeriodKey("2016"), (stringfuncs::TPeriod{2016, 0}));
    EXPECT_EQ(stringfuncs::ParsePeriodKey(""), (stringfuncs::TPeriod{0, 0}));
}

TEST(CompareDates, ComparesYearMonthDayAndAnswersMinusOneForEqualRebuiltTexts) {
    // Zero needs identical texts. The same date with other separators gives -1 in both directions,
    // so over mixed formats this is not a consistent order for sorting. Year decides before month
    // and month before day: "01.02.2016" is later than "31.01.2016".
    const struct {
        std::string_view a, b;
        int want;
    } cases[] = {
        {"01.02.2016", "31.01.2016", 1},  {"31.01.2016", "01.02.2016", -1},
        {"01.02.2016", "01.02.2016", 0},  {"31.12.2015", "01.01.2016", -1},
        {"01.02.2016", "01-02-2016", -1},  // same date rebuilt, different texts
        {"01-02-2016", "01.02.2016", -1}, {"", "", 0},
        {"01.02", "01.02.2016", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
        EXPECT_EQ(stringfuncs::CompareDates(c.a, c.b), c.want);
    }
}

TEST(MonthArithmetic, MapsMonthsToQuarterAndPlaceInQuarter) {
    // The two results lead back to the month as (quarter - 1) * 3 + place: month 11 is place 2 of
    // quarter 4, and 3 * 3 + 2 = 11. Numbers outside 1 to 12 give 0 for both.
    const struct {
        int month, inQuarter, quarter;
    } cases[] = {
        {1, 1, 1},  {2, 2, 1},  {3, 3, 1},  {4, 1, 2}, {6, 3, 2},  {7, 1, 3},  {9, 3, 3},
        {10, 1, 4}, {11, 2, 4}, {12, 3, 4}, {0, 0, 0}, {13, 0, 0}, {-1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.month);
        EXPECT_EQ(stringfuncs::MonthInQuarter(c.month), c.inQuarter);
        EXPECT_EQ(stringfuncs::QuarterOfMonth(c.month), c.quarter);
    }
}

}  // namespace
TEST(FormatSum, GroupsThousandsAndKeepsTwoDecimals) {
    // The last two digits are the kopecks and the rest is grouped by threes from the right:
    // 123456789012 splits into 1234567890 and 12. Small values are padded, so 5 is "0.05".
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0.00"},
        {5, "0.05"},
        {4500000, "45 000.00"},
        {3684211, "36 842.11"},
        {-750, "-7.50"},
        {123456789012, "1 234 567 890.12"},
        {100000, "1 000.00"},
        {99999, "999.99"}};
    for (const auto& [kopecks, text] : cases)
        EXPECT_EQ(stringfuncs::FormatSum(kopecks), text) << kopecks;
    // The lowest 64-bit value has no positive counterpart, so simply negating it to print the
    // digits would overflow.
    EXPECT_EQ(stringfuncs::FormatSum(INT64_MIN), "-92 233 720 368 547 758.08");
}

}  // namespace tarvello
