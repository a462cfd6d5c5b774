// The effective section 3 of a quarter built from primary and corrective calculations.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/zorvan.h"

namespace tarvello::zorvan {
namespace {

// A calculation whose persons are given by СНИЛС; a leading "!" marks an annulling record.
rsv2017::TRSV2017File Calc(int corr, const char* date, const char* name,
                           std::vector<std::string> persons, int firstMonthCount = 0) {
    rsv2017::TRSV2017File calc;
    calc.CorrNumber = corr;
    calc.DocDate = date;
    calc.FileName = name;
    for (std::string& snils : persons) {
        rsv2017::TRSVPersonRec& person = calc.Persons.emplace_back();
        person.Annulled = snils[0] == '!';
        person.Snils = person.Annulled ? snils.substr(1) : snils;
    }
    if (firstMonthCount > 0) {
        calc.HasHeadcount = true;
        calc.Headcount = {firstMonthCount, 0, 0};
    }
    return calc;
}

// "calc/person" of every effective record, in order.
std::vector<std::string> Effective(const std::vector<rsv2017::TRSV2017File>& calcs,
                                   int* headcount = nullptr) {
    std::vector<const rsv2017::TRSV2017File*> pointers;
    for (const auto& calc : calcs) pointers.push_back(&calc);
    const TRSVEffectiveSection section = EffectiveSection3(pointers);
    if (headcount != nullptr) *headcount = section.HasHeadcount ? section.Headcount[0] : -1;
    std::vector<std::string> result;
    for (const TRSVEffectiveRec& rec : section.Persons) {
        result.push_back(std::to_string(rec.Calc) + "/" + std::to_string(rec.Person));
    }
    return result;
}

const char* const A = "105-728-364 52";
const char* const B = "112-963-078 48";
const char* const BDashed = "112-963-078-48";
const char* const C = "194-310-857 72";
const char* const D = "126-807-439 69";

TEST(EffectiveSection3, AppliesCorrectivesInOrderPersonByPerson) {
    const struct {
        const char* what;
        std::vector<rsv2017::TRSV2017File> calcs;
        std::vector<std::string> want;
        int headcount;
    } cases[] = {
        // Given out of order: the corrective replaces B only (its СНИЛС written the other way),
        // A and C keep the primary's records; the headcount is the corrective's.
        {"partial corrective",
         {Calc(1, "10.05.2017", "b", {BDashed}, 5), Calc(0, "28.04.2017", "a", {A, B, C}, 3)},
         {"1/0", "0/0", "1/2"},
         5},
        // A corrective that repeats everyone and adds a person replaces every record.
        {"corrective repeating everyone",
         {Calc(0, "28.04.2017", "a", {A, B}, 2), Calc(1, "10.05.2017", "b", {B, A, C}, 3)},
         {"1/1", "1/0", "1/2"},
         3},
        // A wrong СНИЛС withdrawn by a record of zero sums stays listed (with that record);
        // the right one comes after it. A corrective without headcount keeps the earlier one.
        {"wrong СНИЛС corrected",
         {Calc(0, "28.04.2017", "a", {A, D}, 2), Calc(1, "10.05.2017", "b", {D, B})},
         {"0/0", "1/0", "1/1"},
         2},
        // An annulment removes the person; a later record without the mark brings it back.
        // Two correctives of the same number are taken by date, then by file name.
        {"annulment and return",
         {Calc(0, "28.04.2017", "a", {A, B, C}), Calc(2, "01.06.2017", "d", {B}),
          Calc(1, "20.05.2017", "c2", {"!112-963-078 48"}),
          Calc(1, "20.05.2017", "c1", {"!194-310-857 72"}), Calc(1, "15.05.2017", "c3", {B})},
         {"0/0", "1/0"},
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int headcount = 0;
        EXPECT_EQ(Effective(c.calcs, &headcount), c.want);
        EXPECT_EQ(headcount, c.headcount);
    }
}

TEST(EffectiveSection3, OrdersByCorrectionNumberThenDateThenName) {
    std::vector<rsv2017::TRSV2017File> calcs = {
        Calc(1, "01.02.2018", "x", {}), Calc(1, "15.12.2017", "z", {}),
        Calc(0, "30.04.2017", "y", {}), Calc(1, "15.12.2017", "w", {})};
    std::vector<const rsv2017::TRSV2017File*> pointers;
    for (const auto& calc : calcs) pointers.push_back(&calc);
    EXPECT_EQ(EffectiveSection3(pointers).Order, (std::vector<std::size_t>{2, 3, 1, 0}));
}

}  // namespace
}  // namespace tarvello::zorvan
