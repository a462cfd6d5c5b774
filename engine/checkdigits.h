// Check digits of the numbers a report carries: СНИЛС of persons, ИНН of persons and insurers.
#pragma once

#include <string_view>

namespace tarvello::checkdigits {

enum class TVerdict {
    Right,        // the check digits agree
    NotChecked,   // a СНИЛС from the range issued before check numbers were computed
    WrongShape,   // wrong number of digits, or something other than digits
    WrongDigits,  // the check digits disagree
};

// СНИЛС: 11 digits once "-" and blanks are removed. The 9-digit number up to 001-001-998 is
// not checked. Otherwise S = d1*9 + d2*8 + ... + d9*1, and the check number (two digits) is S
// below 100, 00 for 100 and 101, else S mod 101 with 100 taken as 00.
TVerdict CheckSnils(std::string_view snils);
// ИНН of a person: 12 digits, the last two check digits.
TVerdict CheckPersonInn(std::string_view inn);
// ИНН of an insurer: 10 digits (an organisation, the last a check digit) or 12 (a person).
TVerdict CheckInsurerInn(std::string_view inn);

}  // namespace tarvello::checkdigits
