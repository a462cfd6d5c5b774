/*
 * Cleans, parses and rewrites short byte strings: trimmed text, integers, money in kopecks,
 * entities, СНИЛС numbers, period keys and dates. The functions keep no state between calls, so
 * they can be called in any order. Characters are single bytes, and codes above 127 are made
 * unsigned before they are compared or used as an index. Input that does not fit gives an empty
 * optional, a zero or the text unchanged, depending on the function. The trimming functions return
 * views into their argument, which must outlive them.
 */
#include "text/stringfuncs.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

namespace tarvello::stringfuncs {

namespace {

bool IsTrimBlank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }
// Without the cast, Cyrillic letters would be negative where char is signed and would count as
// control characters.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Characters from..from+count-1 (1-based), clipped to the text: a short text gives a short piece.
std::string_view Piece(std::string_view text, std::size_t from, std::size_t count) {
    // Positions are 1-based, so 0 would wrap in the subtraction below, and substr throws when its
    // start lies beyond the end.
    if (from < 1 || from > text.size()) return {};
    return text.substr(from - 1, count);
}

// Name holds the whole entity, ampersand and semicolon included, and is searched for and inserted
// exactly as it stands.
struct TEntity {
    std::string_view Name;  // written as "&" + Name + ";"
    char Character;
};

// The decode order matters: "&amp;" is decoded in the sixth pass, so an ampersand it produces
// meets the later "#039" and "nbsp" passes but never the earlier ones.
constexpr std::array<TEntity, 8> DecodeTable = {{{"&quot;", '"'},
                                                 {"&laquo;", static_cast<char>(171)},
                                                 {"&raquo;", static_cast<char>(187)},
                                                 {"&gt;", '>'},
                                                 {"&lt;", '<'},
                                                 {"&amp;", '&'},
                                                 {"&#039;", '\''},
                                                 {"&nbsp;", ' '}}};

// Ampersands are deliberately left alone, so entities already in a text survive encoding.
constexpr std::array<TEntity, 6> EncodeTable = {{{"&quot;", '"'},
                                                 {"&laquo;", static_cast<char>(171)},
                                                 {"&raquo;", static_cast<char>(187)},
                                                 {"&gt;", '>'},
                                                 {"&lt;", '<'},
                                                 {"&#039;", '\''}}};

void AppendDecimal(std::string& out, int value) {
    char buf[16];
    // The result is not checked for an error because the longest int, -2147483648, takes 11 of the
    // 16 bytes.
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsTrimBlank(text[begin])) ++begin;
    while (end > begin && IsTrimBlank(text[end - 1])) --end;
    // Neither loop passes the other's end, so a text of nothing but blanks gives an empty view.
    return text.substr(begin, end - begin);
}

std::string_view TrimText(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlankOrControl(text[begin])) ++begin;
    while (end > begin && IsBlankOrControl(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::optional<int> ParseInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // An empty text, blanks alone or a lone sign is not a number.
    if (i == text.size()) return std::nullopt;
    // Accumulated as a negative number, so that -2147483648 fits as well.
    constexpr std::int64_t Limit = std::int64_t{std::numeric_limits<int>::max()} + 1;
    // Holds the digits without their sign, in 64 bits, so it can reach 2147483648, one more than
    // an int holds.
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i])) return std::nullopt;
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so a long run of digits is refused before the 64-bit value can
        // overflow.
        if (value > Limit) return std::nullopt;
    }
    if (negative) return static_cast<int>(-value);
    // 2147483648 is accepted only with a minus, which was dealt with above.
    if (value == Limit) return std::nullopt;
    return static_cast<int>(value);
}

// Reads whole units and kopecks apart and joins them at the end: "45000.5" gives 45000 and 50, so
// 4500050.
std::optional<std::int64_t> ParseSum(std::string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    constexpr std::size_t MaxWholeDigits = 15;
    const std::size_t wholeStart = i;
    std::int64_t whole = 0;
    while (i < text.size() && IsDigit(text[i])) {
        whole = whole * 10 + (text[i] - '0');
        ++i;
        // Refusing the sixteenth digit also keeps the later multiplication by 100 within 64 bits.
        // Leading zeros count as digits.
        if (i - wholeStart > MaxWholeDigits) return std::nullopt;
    }
    if (i == wholeStart) return std::nullopt;
    std::int64_t kopecks = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t fractionStart = i;
        // A third fraction digit is left unread, and the check for the end of the text then
        // refuses the sum.
        while (i < text.size() && IsDigit(text[i]) && i - fractionStart < 2) {
            kopecks = kopecks * 10 + (text[i] - '0');
            ++i;
        }
        if (i == fractionStart) return std::nullopt;
        // A single digit means tenths: ".5" is 50 kopecks, not 5.
        if (i - fractionStart == 1) kopecks *= 10;
    }
    if (i != text.size()) return std::nullopt;
    const std::int64_t value = whole * 100 + kopecks;
    return negative ? -value : value;
}

std::string FormatSum(std::int64_t kopecks) {
    // In unsigned arithmetic: the most negative value has no positive counterpart.
    const bool negative = kopecks < 0;
    const std::uint64_t value =
        negative ? 0 - static_cast<std::uint64_t>(kopecks) : static_cast<std::uint64_t>(kopecks);
    const std::string whole = std::to_string(value / 100);
    std::string text = negative ? "-" : "";
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // A blank goes in where the digits still to come are a multiple of three: in "45000" that
        // is at i = 2, with three left, giving "45 000".
        if (i > 0 && (whole.size() - i) % 3 == 0) text += ' ';
        text += whole[i];
    }
    const std::uint64_t cents = value % 100;
    text += '.';
    // Both digits are written even when the first is zero, so 5 kopecks gives "0.05".
    text += static_cast<char>('0' + cents / 10);
    text += static_cast<char>('0' + cents % 10);
    return text;
}

std::size_t PosFrom(std::string_view sub, std::string_view text, std::size_t start) {
    // A start of 0 is read as 1: there is no position before the first character.
    if (start == 0) start = 1;
    // The empty sub is refused here because find would report a match for it at the start
    // position.
    if (text.size() < start || sub.size() > text.size() || sub.empty()) return 0;
    const std::size_t found = text.find(sub, start - 1);
    return found == std::string_view::npos ? 0 : found + 1;
}

std::string ReplaceAll(std::string_view text, std::string_view search,
                       std::string_view replacement) {
    // Searching resumes right after the inserted text, which is never searched again; building
    // the result left to right gives exactly that without rescanning the front of the text.
    if (search.empty()) return std::string(text);
    std::string result;
    std::size_t from = 0;
    for (;;) {
        const std::size_t found = text.find(search, from);
        if (found == std::string_view::npos) break;
        // Reserved only once a match is found, so a text without one costs a single plain copy.
        if (result.empty()) result.reserve(text.size());
        result.append(text, from, found - from);
        result.append(replacement);
        from = found + search.size();
    }
    // The search text is not empty, so a match leaves from above 0; zero here means nothing was
    // found.
    if (from == 0) return std::string(text);
    result.append(text, from);
    return result;
}

// Runs one replacement pass per table row over the result of the passes before. So "&amp;lt;" ends
// as "&lt;", since the "<" pass is over by then, while "&amp;nbsp;" ends as a blank.
std::string DecodeEntities(std::string_view text) {
    std::string result(text);
    if (text.find('&') == std::string_view::npos) return result;
    for (const TEntity& entity : DecodeTable) {
        if (result.find(entity.Name) != std::string::npos)
            result = ReplaceAll(result, entity.Name, std::string_view(&entity.Character, 1));
    }
    return result;
}

std::string EncodeEntities(std::string_view text) {
    // The inserted entities hold none of the encoded characters, so one pass over the text
    // gives the same result as one replace-all pass per table row. Runs of characters that
    // stay as they are are copied whole.
    static constexpr auto EntityOf = [] {
        // Maps a byte to its row in EncodeTable, or to -1 when the byte is copied unchanged. It is
        // built at compile time.
        std::array<signed char, 256> table{};
        table.fill(-1);
        for (std::size_t e = 0; e < EncodeTable.size(); ++e)
            table[static_cast<unsigned char>(EncodeTable[e].Character)] =
                static_cast<signed char>(e);
        return table;
    }();
    std::string result;
    result.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int e = EntityOf[static_cast<unsigned char>(text[i])];
        if (e < 0) continue;
        result.append(text, from, i - from);
        result.append(EncodeTable[static_cast<std::size_t>(e)].Name);
        from = i + 1;
    }
    result.append(text, from);
    return result;
}

// A blank follows whatever has been gathered so far, even if the next part is empty: a surname
// alone ends in two blanks, and three empty parts give an empty text.
std::string JoinFIO(std::string_view surname, std::string_view name, std::string_view patronymic) {
    std::string result(surname);
    if (!result.empty()) result.push_back(' ');
    result.append(name);
    if (!result.empty()) result.push_back(' ');
    result.append(patronymic);
    return result;
}

// Only the length tells the written form "123-456-789 01" from a key; any other length is returned
// unchanged. TSnilsKey follows the same rule, so the two must change together.
std::string SnilsDigits(std::string_view text) {
    if (text.size() != 14) return std::string(text);
    std::string digits;
    for (const char c : text)
        if (IsDigit(c)) digits.push_back(c);
    return digits;
}

// The reverse of SnilsDigits for 11 digits: "12345678901" becomes "123-456-789 01". The characters
// are not checked to be digits.
std::string FormatSnils(std::string_view text) {
    if (text.size() != 11) return std::string(text);
    std::string result;
    result.reserve(14);
    result.append(text.substr(0, 3)).push_back('-');
    result.append(text.substr(3, 3)).push_back('-');
    result.append(text.substr(6, 3)).push_back(' ');
    result.append(text.substr(9, 2));
    return result;
}

std::string PeriodKey(int year, int month) {
    std::string key;
    AppendDecimal(key, year);
    // Pads the month to two places, so March 2024 is "202403". ParsePeriodKey cuts at fixed
    // positions and needs a four-digit year to read the key back.
    if (month < 10) key.push_back('0');
    AppendDecimal(key, month);
    return key;
}

// A missing or unreadable part becomes 0: "2024" gives month 0. Anything after the sixth character
// is ignored.
TPeriod ParsePeriodKey(std::string_view key) {
    TPeriod period;
    period.Year = ParseInt(Piece(key, 1, 4)).value_or(0);
    period.Month = ParseInt(Piece(key, 5, 2)).value_or(0);
    return period;
}

int CompareDates(std::string_view a, std::string_view b) {
    if (a == b) return 0;
    // Puts the year first so that text order is date order: "05.03.2024" becomes "20240305".
    const auto rebuilt = [](std::string_view date) {
        std::string r(Piece(date, 7, 4));
        r.append(Piece(date, 4, 2));
        r.append(Piece(date, 1, 2));
        return r;
    };
    // std::string orders by unsigned bytes; equal rebuilt texts of different dates give -1.
    return rebuilt(a) > rebuilt(b) ? 1 : -1;
}

int MonthInQuarter(int month) {
    if (month < 1 || month > 12) return 0;
    // Counting from 0 makes the remainder the place in the quarter: May gives 4 % 3 + 1 = 2.
    return (month - 1) % 3 + 1;
}

int QuarterOfMonth(int month) {
    if (month < 1 || month > 12) return 0;
    // October gives 9 / 3 + 1 = 4.
    return (month - 1) / 3 + 1;
}

}  // namespace tarvello::stringfuncs
