/*
 * Tests the shape of a number's text first, then recomputes the check digits from the leading
 * digits and compares them with those written, answering with a verdict. The digit helpers test
 * neither range nor character, so the length and digit tests must come before them. A 12-digit
 * insurer number goes through the person check.
 */
#include "engine/checkdigits.h"

#include <array>
#include <cstddef>
#include <string>

namespace tarvello::checkdigits {

namespace {

// True for empty text as well, so callers test the length too.
bool AllDigits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

int Digit(std::string_view text, std::size_t i) { return text[i] - '0'; }

// ((weights . digits) mod 11) mod 10: the ИНН check digit over the digits before it.
template <std::size_t N>
int InnCheckDigit(std::string_view digits, const std::array<int, N>& weights) {
    int sum = 0;
    for (std::size_t i = 0; i < N; ++i) sum += weights[i] * Digit(digits, i);
    // The last step turns a remainder of 10 into 0. With Weights10, digits 123456789 sum to 279,
    // 279 % 11 is 4, and the check digit is 4.
    return sum % 11 % 10;
}

constexpr std::array<int, 9> Weights10 = {2, 4, 10, 3, 5, 9, 4, 6, 8};
constexpr std::array<int, 10> Weights11 = {7, 2, 4, 10, 3, 5, 9, 4, 6, 8};
constexpr std::array<int, 11> Weights12 = {3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8};

}  // namespace

TVerdict CheckSnils(std::string_view snils) {
    std::string digits;
    digits.reserve(11);
    for (const char c : snils) {
        if (c == '-' || c == ' ' || c == '\t') continue;
        digits += c;
    }
    if (digits.size() != 11 || !AllDigits(digits)) return TVerdict::WrongShape;
    long number = 0;
    int sum = 0;
    for (std::size_t i = 0; i < 9; ++i) {
        number = number * 10 + Digit(digits, i);
        sum += static_cast<int>(9 - i) * Digit(digits, i);
    }
    if (number <= 1001998) return TVerdict::NotChecked;
    int check = sum;
    if (sum == 100 || sum == 101) {
        check = 0;
    } else if (sum > 101) {
        // A sum of 201 leaves 100, which two digits cannot hold, hence the step to 0.
        check = sum % 101;
        if (check == 100) check = 0;
    }
    const int given = Digit(digits, 9) * 10 + Digit(digits, 10);
    return given == check ? TVerdict::Right : TVerdict::WrongDigits;
}

TVerdict CheckPersonInn(std::string_view inn) {
    if (inn.size() != 12 || !AllDigits(inn)) return TVerdict::WrongShape;
    // The second check digit also covers the first one as written.
    const bool right = InnCheckDigit(inn, Weights11) == Digit(inn, 10) &&
                       InnCheckDigit(inn, Weights12) == Digit(inn, 11);
    return right ? TVerdict::Right : TVerdict::WrongDigits;
}

TVerdict CheckInsurerInn(std::string_view inn) {
    if (inn.size() == 12) return CheckPersonInn(inn);
    if (inn.size() != 10 || !AllDigits(inn)) return TVerdict::WrongShape;
    return InnCheckDigit(inn, Weights10) == Digit(inn, 9) ? TVerdict::Right : TVerdict::WrongDigits;
}

}  // namespace tarvello::checkdigits
