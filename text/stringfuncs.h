// Small pure text and number helpers shared by the reader, the engine and the writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvello::stringfuncs {

// Positions are 1-based where a helper takes or answers one; 0 means "not found".

// Without leading and trailing CR, LF, blank and TAB. The view points into the argument.
std::string_view TrimBlanks(std::string_view text);
// Without leading and trailing bytes of code 32 or less. The view points into the argument.
std::string_view TrimText(std::string_view text);
// Leading blanks, an optional sign, then decimal digits only, fitting a signed 32-bit integer.
std::optional<int> ParseInt(std::string_view text);
// A sum of money as reports write it: an optional leading minus, decimal digits, then at most one
// point followed by one or two digits ("45000", "45000.5", "-10.00"); answered in kopecks. Nothing
// else is a sum: no blanks, no plus, no exponent, no other dash; at most 15 whole digits.
std::optional<std::int64_t> ParseSum(std::string_view text);
// A sum in kopecks as the protocols show it: whole units in groups of three digits parted by a
// blank, a point and two digits ("45 000.00", "-7.50").
std::string FormatSum(std::int64_t kopecks);
// First 1-based position i >= start where sub occurs in text; 0 when none (or sub is empty).
std::size_t PosFrom(std::string_view sub, std::string_view text, std::size_t start);
// Replaces every occurrence; inserted text is never searched again.
std::string ReplaceAll(std::string_view text, std::string_view search,
                       std::string_view replacement);
std::string DecodeEntities(std::string_view text);
std::string EncodeEntities(std::string_view text);
std::string JoinFIO(std::string_view surname, std::string_view name, std::string_view patronymic);
std::string SnilsDigits(std::string_view text);

// SnilsDigits(text) without memory of its own: a 14-byte text's digits held in place, any other
// text referred to. view() is valid while both this object and the text it was made from are.
class TSnilsKey {
public:
    TSnilsKey() = default;
    explicit TSnilsKey(std::string_view written) {
        if (written.size() != 14) {
            m_text = written.data();
            m_size = written.size();
            return;
        }
        for (const char c : written) {
            if (c >= '0' && c <= '9') m_digits[m_size++] = c;
        }
    }
    // A key that is already in its final form, referred to as it is.
    static TSnilsKey AsIs(std::string_view key) {
        TSnilsKey result;
        result.m_text = key.data();
        result.m_size = key.size();
        return result;
    }
    std::string_view view() const noexcept {
        return {m_text != nullptr ? m_text : m_digits, m_size};
    }
    operator std::string_view() const noexcept { return view(); }  // NOLINT
    bool empty() const noexcept { return m_size == 0; }
    std::size_t size() const noexcept { return m_size; }

private:
    const char* m_text = nullptr;  // the text referred to; none when the digits are held here
    std::size_t m_size = 0;
    char m_digits[14] = {};
};

std::string FormatSnils(std::string_view text);
std::string PeriodKey(int year, int month);

struct TPeriod {
    int Year = 0;
    int Month = 0;
    friend bool operator==(const TPeriod&, const TPeriod&) = default;
};
TPeriod ParsePeriodKey(std::string_view key);

// Dates as dd.mm.yyyy: 0 only for the same text, else 1 when a is later, else -1.
int CompareDates(std::string_view a, std::string_view b);
int MonthInQuarter(int month);
int QuarterOfMonth(int month);

}  // namespace tarvello::stringfuncs
