/*
 * Feeds tables of written numbers to the check-digit functions and compares each verdict with the
 * expected one, so that a bad shape, a wrong check number and a number outside the checked range
 * are told apart. A failing row is named by its own text, and the rows after it still run.
 */
#include "engine/checkdigits.h"

#include <gtest/gtest.h>

#include <string_view>

namespace tarvello {
namespace {

using checkdigits::TVerdict;

TEST(CheckSnils, AnswersTheVerdictOfEachNumber) {
    // S weighs the nine digits by 9 down to 1: 112-233-445 gives 9+8+14+12+15+12+12+8+5 = 95, its
    // own check number. 087-654-321 gives 204, and 204 - 2*101 = 2, hence 02.
    const struct {
        std::string_view snils;
        TVerdict want;
    } cases[] = {
        {"112-233-445 95", TVerdict::Right},
        {"11223344595", TVerdict::Right},
        {"112-233-445 96", TVerdict::WrongDigits},
        {"087-654-321 02", TVerdict::Right},  // S = 204: S mod 101
        {"087-654-321 04", TVerdict::WrongDigits},
        {"001-239-570 99", TVerdict::Right},  // S = 99: S itself
        {"001-326-679 00", TVerdict::Right},  // S = 100
        {"001-326-679 100", TVerdict::WrongShape},
        {"001-508-816 00", TVerdict::Right},  // S = 101
        {"001-508-816 01", TVerdict::WrongDigits},
        {"001-437-545 01", TVerdict::Right},  // S = 102
        {"017-996-174 00", TVerdict::Right},  // S = 201: mod 101 is 100, taken as 00
        {"001-001-998 17", TVerdict::NotChecked},
        {"000-000-001 00", TVerdict::NotChecked},
        {"001-001-999 65", TVerdict::Right},  // the first number checked
        {"001-001-999 00", TVerdict::WrongDigits},
        {"112-233-445 9", TVerdict::WrongShape},
        {"112-233-445 9A", TVerdict::WrongShape},
        {"", TVerdict::WrongShape},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.snils);
        EXPECT_EQ(checkdigits::CheckSnils(c.snils), c.want);
    }
}

TEST(CheckInn, PersonsHaveTwelveDigitsInsurersTenOrTwelve) {
    // Twelve digits end in two check digits, so one row spoils the last and another the one before
    // it: 5001007322 gives the sum 148, mod 11 = 5, and with that 5 appended 141, mod 11 = 9.
    const struct {
        std::string_view inn;
        TVerdict person, insurer;
    } cases[] = {
        {"500100732259", TVerdict::Right, TVerdict::Right},
        {"500100732258", TVerdict::WrongDigits, TVerdict::WrongDigits},  // twelfth digit
        {"500100732249", TVerdict::WrongDigits, TVerdict::WrongDigits},  // eleventh digit
        {"7723643863", TVerdict::WrongShape, TVerdict::Right},
        {"7723643864", TVerdict::WrongShape, TVerdict::WrongDigits},
        {"7707123456", TVerdict::WrongShape, TVerdict::WrongDigits},
        {"77236438631", TVerdict::WrongShape, TVerdict::WrongShape},
        {"50010073225X", TVerdict::WrongShape, TVerdict::WrongShape},
        {"772364386 ", TVerdict::WrongShape, TVerdict::WrongShape},
        {"", TVerdict::WrongShape, TVerdict::WrongShape},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inn);
        EXPECT_EQ(checkdigits::CheckPersonInn(c.inn), c.person);
        EXPECT_EQ(checkdigits::CheckInsurerInn(c.inn), c.insurer);
    }
}

}  // namespace
}  // namespace tarvello
