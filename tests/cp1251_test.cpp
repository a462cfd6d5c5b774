/*
 * Checks the conversions between windows-1251 and UTF-8 for single code points, whole strings,
 * strings changed in place and file paths. The early tests compare fixed tables, with the expected
 * bytes written as hex codes because the literals here are UTF-8. The later ones generate long
 * inputs and build the expected text piece by piece next to them. For Cyrillic characters that
 * expectation comes from FromUnicode, so the bulk tests show that FromUtf8 agrees with the
 * single-character mapping, while the tables pin the mapping itself.
 */
#include "text/cp1251.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tarvello {
namespace {

using namespace std::string_view_literals;

// Takes int because codes such as 0xCF in a braced list of char would be a narrowing error where
// char is signed.
std::string Bytes(std::initializer_list<int> codes) {
    std::string s;
    for (const int c : codes) s.push_back(static_cast<char>(c));
    return s;
}

// A character of the Cyrillic block (U+0400..U+047F) as UTF-8, and as windows-1251.
std::string Utf8Of(char32_t cp) {
    // Two bytes are enough only for U+0080..U+07FF. U+0410 gives 0xC0 | 0x10 = 0xD0 and 0x80 |
    // 0x10 = 0x90.
    return std::string{static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))};
}
char ByteOf(char32_t cp) {
    // Kept as int until the sign is tested: as a signed char, 0xFF (я) would look the same as the
    // -1 for "no such byte".
    const int byte = cp1251::FromUnicode(cp);
    return static_cast<char>(byte < 0 ? '?' : byte);
}

TEST(Cp1251, MapsBytesAndCodePointsBothWays) {
    const struct {
        int byte;
        char32_t codePoint;
    } cases[] = {
        {0x41, U'A'}, {0x00, 0},    {0x7F, 0x7F}, {0xC0, U'А'}, {0xDF, U'Я'},
        {0xE0, U'а'}, {0xFF, U'я'}, {0xA8, U'Ё'}, {0xB8, U'ё'}, {0xB9, U'№'},
        {0xAB, U'«'}, {0xBB, U'»'}, {0x88, U'€'}, {0x96, U'–'}, {0xA0, 0xA0},
        {0x80, U'Ђ'}, {0xA5, U'Ґ'}, {0xB4, U'ґ'}, {0x99, U'™'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byte);
        EXPECT_EQ(cp1251::ToUnicode(static_cast<unsigned char>(c.byte)), c.codePoint);
        EXPECT_EQ(cp1251::FromUnicode(c.codePoint), c.byte);
    }
}

TEST(Cp1251, ByteWithoutCharacterAndCharactersWithoutByte) {
    // The mapping is one-way here: 0x98 reads as U+FFFD, but neither U+FFFD nor code point 0x98
    // leads back to a byte.
    EXPECT_EQ(cp1251::ToUnicode(0x98), U'\uFFFD');
    EXPECT_EQ(cp1251::FromUnicode(0xFFFD), -1);
    EXPECT_EQ(cp1251::FromUnicode(0x98), -1);
    EXPECT_EQ(cp1251::FromUnicode(U'é'), -1);
    EXPECT_EQ(cp1251::FromUnicode(U'中'), -1);
    EXPECT_EQ(cp1251::FromUnicode(0x1F600), -1);
}

TEST(Cp1251, EveryByteSurvivesUtf8AndBackExceptTheUnassignedOne) {
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        // Built by count and character, so that byte 0 also gives a string of length one.
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(cp1251::FromUtf8(cp1251::ToUtf8(one)), b == 0x98 ? "?" : one);
    }
}

// A valid character without a byte costs one question mark, however long its UTF-8 is: two bytes
// for é, four for the emoji.
TEST(FromUtf8, ConvertsRussianTextAndMarksWhatItCannotHold) {
    const struct {
        std::string_view utf8;
        std::string want;
    } cases[] = {
        {"ЭДПФР", Bytes({0xDD, 0xC4, 0xCF, 0xD4, 0xD0})},
        {"Ёлка №5 «ёж»",
         Bytes({0xA8, 0xEB, 0xEA, 0xE0, ' ', 0xB9, '5', ' ', 0xAB, 0xB8, 0xE6, 0xBB})},
        {"café", "caf?"},
        {"a😀b", "a?b"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(cp1251::FromUtf8(c.utf8), c.want);
    }
}

// A cut-off but so far valid prefix counts once: E2 82 before 'x' gives one mark and 'x' is kept.
// Where the second byte cannot follow the lead, as in E0 80 AF, each byte is marked separately. A
// lead byte must not swallow what follows it: in D0 D0 90 the second D0 still forms А.
TEST(FromUtf8, TurnsEachMalformedSequenceIntoOneQuestionMark) {
    const struct {
        std::string_view name;
        std::string utf8, want;
    } cases[] = {
        {"lone continuation", Bytes({'a', 0x80, 'b'}), "a?b"},
        {"truncated at end", Bytes({'a', 0xD0}), "a?"},
        {"truncated three-byte", Bytes({0xE2, 0x82, 'x'}), "?x"},
        {"overlong slash", Bytes({0xC0, 0xAF}), "??"},
        {"overlong three-byte", Bytes({0xE0, 0x80, 0xAF}), "???"},
        {"surrogate", Bytes({0xED, 0xA0, 0x80}), "???"},
        {"above U+10FFFF", Bytes({0xF4, 0x90, 0x80, 0x80}), "????"},
        {"invalid lead", Bytes({0xFF, 0xFE, 'z'}), "??z"},
        {"broken then Cyrillic", Bytes({0xD0, 0xD0, 0x90}), Bytes({'?', 0xC0})},
        {"inside long ASCII runs", "0123456789" + Bytes({0xD0}) + "abcdefgh" + Bytes({0x80}),
         "0123456789?abcdefgh?"},
        {"cut inside a run of letters", "абвг" + Bytes({0xD0}) + "xдеёжзий",
         Bytes({0xE0, 0xE1, 0xE2, 0xE3, '?', 'x', 0xE4, 0xE5, 0xB8, 0xE6, 0xE7, 0xE8, 0xE9})},
        {"lead without continuation in a run", "абвгде" + Bytes({0xD1, 0xD0}) + "жзий",
         Bytes({0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, '?', '?', 0xE6, 0xE7, 0xE8, 0xE9})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cp1251::FromUtf8(c.utf8), c.want);
    }
}

// Letters are converted several at a time: every code point of the Cyrillic block, at every
// position of an eight-byte word and among letters on both sides, converts as it does alone,
// in a copy and in place.
TEST(FromUtf8, ConvertsEveryCyrillicCharacterWhereverItStandsInARun) {
    for (char32_t cp = 0x400; cp < 0x480; ++cp) {
        for (std::size_t lead = 0; lead < 8; ++lead) {
            SCOPED_TRACE(testing::Message()
                         << std::hex << static_cast<unsigned>(cp) << " after " << lead);
            // Letters take two bytes, so single-byte padding is what brings them to odd offsets
            // too.
            std::string utf8(lead, 'x');
            std::string want(lead, 'x');
            for (std::size_t k = 0; k < 9; ++k) {
                // The tested character stands fifth of nine, with four letters on each side. The
                // neighbours stay within А..я: the largest offset is 8 * 7 + 7 = 63, which is я.
                const char32_t letter = k == 4 ? cp : U'А' + static_cast<char32_t>(k * 7 + lead);
                utf8 += Utf8Of(letter);
                want += ByteOf(letter);
            }
            utf8 += "<";
            want += "<";
            EXPECT_EQ(cp1251::FromUtf8(utf8), want);
            // Must come after the check of the copy, since it overwrites the input.
            cp1251::FromUtf8InPlace(utf8);
            EXPECT_EQ(utf8, want);
        }
    }
}

// Texts mixed as reports mix them (Russian letters and ASCII mostly; the rest of the Cyrillic
// block, other characters of two to four bytes, a lone continuation byte, a lead byte without
// its continuation), short and long, so that every mixture stands at every position of a block
// of sixteen bytes: each converts as its parts do one by one, in a copy and in place.
TEST(FromUtf8, ConvertsAnyMixtureAsItsPartsDoOneByOne) {
    // A part must convert the same whatever stands beside it, otherwise joining the Want strings
    // would not give the expected text.
    struct TPart {
        std::string Utf8;
        std::string Want;
    };
    std::vector<TPart> letters;
    for (char32_t cp = U'А'; cp <= U'я'; ++cp) letters.push_back({Utf8Of(cp), {ByteOf(cp)}});
    std::vector<TPart> ascii;
    for (const char c : "<>/=\" :aZ09"sv) ascii.push_back({{c}, {c}});
    // The lone lead bytes carry an ASCII character along: a bare D0 followed by the part 80 would
    // join into U+0400 and give one mark instead of two.
    std::vector<TPart> others = {
        {"№", Bytes({0xB9})},
        {"€", Bytes({0x88})},
        {"é", "?"},
        {"😀", "?"},
        {Bytes({0x80}), "?"},
        {Bytes({0xBF}), "?"},
        {Bytes({0xD0}) + "<", "?<"},
        {Bytes({0xD1}) + "a", "?a"},
    };
    for (char32_t cp = 0x400; cp < 0x480; ++cp) {
        // Adds Ё, ё and the other characters outside А..я; those without a byte expect "?" through
        // ByteOf.
        if (cp < U'А' || cp > U'я') others.push_back({Utf8Of(cp), {ByteOf(cp)}});
    }
    // The fixed seed and plain remainders, rather than a library distribution, give the same texts
    // on every platform, so a failing round number can be repeated.
    std::mt19937 random(20261218);
    for (int round = 0; round < 3000; ++round) {
        std::string utf8;
        std::string want;
        // Even rounds have 0 to 23 parts, odd ones 0 to 119, so empty text can occur as well.
        const std::size_t parts = random() % (round % 2 == 0 ? 24 : 120);
        const unsigned otherShare = round % 3 == 0 ? 0 : 12;  // in a hundred
        for (std::size_t k = 0; k < parts; ++k) {
            const unsigned pick = random() % 100;
            // With a share of 12, picks 0..11 take the others, 12..59 letters and 60..99 ASCII.
            // Every third round has a share of 0 and mixes only letters and ASCII, 60 to 40.
            const std::vector<TPart>& from = pick < otherShare ? others
                                             : pick < 60       ? letters
                                                               : ascii;
            const TPart& part = from[random() % from.size()];
            utf8 += part.Utf8;
            want += part.Want;
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        // ASSERT ends the test at the first differing round instead of reporting up to 3000 of
        // them.
        ASSERT_EQ(cp1251::FromUtf8(utf8), want);
        cp1251::FromUtf8InPlace(utf8);
        ASSERT_EQ(utf8, want);
    }
}

TEST(ToUtf8, WritesWindows1251TextAsUtf8) {
    EXPECT_EQ(cp1251::ToUtf8(Bytes({0xCF, 0xD4, 0xD0, '_', '1'})), "ПФР_1");
    EXPECT_EQ(cp1251::ToUtf8(Bytes({0x98})), "\uFFFD");
}

TEST(FromPath, ConvertsFileNamesIncludingInvalidUtf8) {
    const std::filesystem::path name = cp1251::PathFromUtf8("ПФР_1.xml");
    EXPECT_EQ(cp1251::FromPath(name), Bytes({0xCF, 0xD4, 0xD0}) + "_1.xml");
    EXPECT_EQ(cp1251::PathToUtf8(name), "ПФР_1.xml");
    EXPECT_EQ(cp1251::ToPath(Bytes({0xCF, 0xD4, 0xD0, '_', '1'})), cp1251::PathFromUtf8("ПФР_1"));
#ifndef _WIN32
    // A POSIX name is bytes, not always UTF-8.
    const std::filesystem::path dir = "/tmp";
    EXPECT_EQ(cp1251::FromPath(dir / "ПФР_1.xml"), "/tmp/" + Bytes({0xCF, 0xD4, 0xD0}) + "_1.xml");
    // 0xCF is a lead byte in UTF-8 and the dot cannot continue it, so it becomes one mark and the
    // dot stays.
    EXPECT_EQ(cp1251::FromPath(std::filesystem::path(Bytes({'a', 0xCF, '.', 'x'}))), "a?.x");
#endif
}

}  // namespace
}  // namespace tarvello
