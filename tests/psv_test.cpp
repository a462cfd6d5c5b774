/*
 * Builds ПСВ and РСВ files in memory and checks how they are merged, turned into month lists and
 * compared. Corrections are applied to the primary of a month or quarter; files grouped by
 * employer then give the month lists, the chain steps between those lists and the quarter's table
 * of ПСВ against РСВ. Results point back into the source records and files, so the tests keep the
 * files in named objects until the last check. The final test loads a sample folder, writes the
 * findings as text lines and compares them with the block in EXPECTED.md.
 */
#include "engine/psv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tests/testkit.h"
#include "text/cp1251.h"
#include "text/stringfuncs.h"

namespace tarvello::psv {
namespace {

// Record text is held in cp1251 while the literals here are UTF-8, so a name has to pass through
// this before it is stored or compared with a stored one.
std::string W(std::string_view utf8) { return cp1251::FromUtf8(utf8); }

// The first name is the same for everybody, so two records of one person can differ in name by the
// surname alone. The sum is in kopecks: 6150000 stands for 61500.00.
psv2023::TPSVPersonRec P(std::string_view snils, std::string_view surname, std::int64_t sum,
                         bool annulled = false, std::string_view inn = "") {
    psv2023::TPSVPersonRec p;
    p.Snils = snils;
    p.Surname = W(surname);
    p.FirstName = W("Анна");
    p.Inn = inn;
    p.Sum = sum;
    p.Annulled = annulled;
    return p;
}

// The ИНН and the year are fixed, so files built here fall to one employer and one year. The
// correction number, date and name are parameters because together they decide the order in which
// files are applied.
psv2023::TPSVFile PSVFile(int corr, std::string_view date, std::string_view name,
                          std::vector<psv2023::TPSVPersonRec> persons, int month = 1) {
    psv2023::TPSVFile f;
    f.CorrNumber = corr;
    f.DocDate = date;
    f.FileName = name;
    f.Inn = "7701234567";
    f.Year = 2026;
    f.Month = month;
    f.Persons = std::move(persons);
    return f;
}

// One person of a calculation with its rows: {calendar month, kopecks}.
rsv2017::TRSVPersonRec R(std::string_view snils, std::string_view surname,
                         std::vector<std::pair<int, std::int64_t>> rows, bool annulled = false,
                         std::string_view inn = "") {
    rsv2017::TRSVPersonRec p;
    p.Snils = snils;
    p.Surname = W(surname);
    p.FirstName = W("Анна");
    p.Inn = inn;
    p.Annulled = annulled;
    // The flag in the middle is false for a zero sum, but the row is still there: {3, 0} becomes a
    // March row of 0 kopecks, which is not the same as having no March row.
    for (const auto& [month, sum] : rows) p.Payments.push_back({month, sum > 0, sum});
    return p;
}

// The quarter and period code are those of the first quarter. A test that needs another quarter
// sets Quarter afterwards and leaves the code at 21, so its result rests on Quarter. HasHeadcount
// is true even when the headcount is left at its three zeros, so such a calculation states 0
// persons, not an unknown number.
rsv2017::TRSV2017File Calc(int corr, std::string_view date,
                           std::vector<rsv2017::TRSVPersonRec> persons,
                           std::array<std::int64_t, 3> headcount = {}, int year = 2026) {
    rsv2017::TRSV2017File f;
    f.CorrNumber = corr;
    f.DocDate = date;
    f.FileName = "NO_RASCHSV_" + std::to_string(corr);
    f.Inn = "7701234567";
    f.Year = year;
    f.Quarter = 1;
    f.PeriodCode = 21;
    f.HasHeadcount = true;
    f.Headcount = headcount;
    f.Persons = std::move(persons);
    return f;
}

// "СНИЛС Фамилия sum (file)" per effective record, in the month's order.
std::vector<std::string> Describe(const TPSVMonth& month) {
    // Every string names the file that supplied the record, so a check shows which correction won
    // as well as what it said. The surname goes back to UTF-8 to match the literals and to be
    // legible in a failure message.
    std::vector<std::string> all;
    for (const TPSVEffectiveRec& rec : month.Persons) {
        all.push_back(rec.Person->Snils.str() + " " + cp1251::ToUtf8(rec.Person->Surname) + " " +
                      std::to_string(rec.Person->Sum) + " (" + rec.File->FileName + ")");
    }
    return all;
}

std::vector<std::string> FileNames(const TPSVMonth& month) {
    std::vector<std::string> names;
    for (const psv2023::TPSVFile* f : month.Files) names.push_back(f->FileName);
    return names;
}

// The number outranks the date: corrective 2 is dated 01.03.2026, before both correctives 1, and
// is still applied last. Between the two files numbered 1 the date decides, 03.03 before 04.03.
TEST(EffectivePSV, AppliesCorrectivesByNumberDateAndNameWithAnnulmentsFirst) {
    // The primary lists three persons. Corrective 1 holds a new record before the annulled old
    // one of the same СНИЛС (the other form of it): the person stays, renamed. Corrective 2
    // only adds. A second corrective 1 of a later date annuls one person. The list is given in
    // the wrong order on purpose.
    const psv2023::TPSVFile primary =
        PSVFile(0, "16.02.2026", "a.xml",
                {P("105-728-364 52", "Сорокина", 6150000), P("194-310-857 72", "Асанов", 0),
                 P("126-807-439 69", "Зайцева", 100)});
    // Taken in list order, the annulment would come second and erase Веденеева, who has the same
    // СНИЛС. With the annulments of a file applied first, Сорокина goes and Веденеева is then put
    // in.
    const psv2023::TPSVFile rename = PSVFile(
        1, "03.03.2026", "b.xml",
        {P("105-728-364-52", "Веденеева", 6150000), P("105-728-364 52", "Сорокина", 0, true)});
    // The annulling record carries 999 where the primary has 100. A person is withdrawn by СНИЛС,
    // so the sums need not agree.
    const psv2023::TPSVFile withdraw =
        PSVFile(1, "04.03.2026", "a.xml", {P("126-807-439 69", "Зайцева", 999, true)});
    const psv2023::TPSVFile add =
        PSVFile(2, "01.03.2026", "c.xml", {P("119-874-306 93", "Ершова", 4700000)});
    const TPSVMonth month = EffectivePSV({&add, &withdraw, &primary, &rename});
    // The name a.xml stands twice because the primary and the later corrective 1 share it. Files
    // are told apart as objects, and equal names do not merge them.
    EXPECT_EQ(FileNames(month), (std::vector<std::string>{"a.xml", "b.xml", "a.xml", "c.xml"}));
    // Веденеева stands first, where the primary had Сорокина: replacing a record keeps the
    // person's place in the list. Ершова, whom the primary lacks, goes to the end.
    EXPECT_EQ(Describe(month), (std::vector<std::string>{
                                   "105-728-364-52 Веденеева 6150000 (b.xml)",
                                   "194-310-857 72 Асанов 0 (a.xml)",
                                   "119-874-306 93 Ершова 4700000 (c.xml)",
                               }));
    // The month's own ИНН, year and number come from its files; the caller passes nothing but the
    // file pointers.
    EXPECT_EQ(month.Inn, "7701234567");
    EXPECT_EQ(month.Year, 2026);
    EXPECT_EQ(month.Month, 1);
}

TEST(EffectivePSV, ALaterRecordBringsAnAnnulledPersonBackAndDatesCompareAsDates) {
    // Same correction number: 09.01.2027 is later than 10.12.2026 though its text is smaller.
    const psv2023::TPSVFile annul =
        PSVFile(1, "10.12.2026", "z.xml", {P("105-728-364 52", "Смирнова", 0, true)});
    // The names work against the dates here as well. Sorted by text or by file name, a.xml would
    // come before z.xml and the annulment would have the last word, leaving the month empty.
    const psv2023::TPSVFile back =
        PSVFile(1, "09.01.2027", "a.xml", {P("105-728-364 52", "Смирнова", 200)});
    const psv2023::TPSVFile primary =
        PSVFile(0, "10.11.2026", "p.xml", {P("105-728-364 52", "Смирнова", 100)});
    EXPECT_EQ(Describe(EffectivePSV({&back, &annul, &primary})),
              std::vector<std::string>{"105-728-364 52 Смирнова 200 (a.xml)"});
    // Without the later file the annulment stands and the month has nobody in it. That is a valid
    // result, as is the empty month for an empty list of files.
    EXPECT_TRUE(EffectivePSV({&annul, &primary}).Persons.empty());
    EXPECT_TRUE(EffectivePSV({}).Persons.empty());
}

TEST(EffectiveRSV, AppliesCalculationsInOrderAndSumsEachMonth) {
    // The corrective holds one person: the others keep the primary's records. Two rows of one
    // month add up; a zero row is a row; an annulled record leaves the section; the headcount is
    // the latest calculation's.
    const rsv2017::TRSV2017File primary =
        Calc(0, "22.04.2026",
             {R("105-728-364 52", "Смирнова", {{1, 100}, {2, 5380000}}),
              R("194-310-857 72", "Асанов", {{2, 1760000}, {2, 2640000}, {3, 0}}),
              R("126-807-439 69", "Зайцева", {{1, 500}})},
             {3, 3, 2});
    // A corrective's record replaces the person's whole earlier record. February becomes 5830000;
    // adding the two files up would give 5380000 + 5830000 = 11210000. The annulled record needs
    // no rows.
    const rsv2017::TRSV2017File corrective =
        Calc(1, "13.05.2026",
             {R("105-728-364 52", "Смирнова", {{1, 100}, {2, 5830000}}),
              R("126-807-439 69", "Зайцева", {}, true)},
             {2, 2, 2});
    const TRSVQuarter q = EffectiveRSV({&corrective, &primary});
    ASSERT_EQ(q.Calcs.size(), 2u);
    // The corrective was passed first, yet the primary leads: calculations are ordered by the
    // function and not by the caller. The comparison is of addresses, so the result has to refer
    // to the caller's object and not to a copy.
    EXPECT_EQ(q.Calcs[0], &primary);
    EXPECT_TRUE(q.HasHeadcount);
    EXPECT_EQ(q.Headcount, (std::array<std::int64_t, 3>{2, 2, 2}));
    ASSERT_EQ(q.Persons.size(), 2u);
    EXPECT_EQ(q.Persons[0].Calc, &corrective);
    // Index 0 is the first month of the quarter. Смирнова has no March row, so her third sum is 0
    // and her third HasRow is false.
    EXPECT_EQ(q.Persons[0].Sum, (std::array<std::int64_t, 3>{100, 5830000, 0}));
    EXPECT_EQ(q.Persons[0].HasRow, (std::array<bool, 3>{true, true, false}));
    EXPECT_EQ(q.Persons[1].Calc, &primary);
    // February is 1760000 + 2640000 = 4400000. The March sum of 0 looks the same as the missing
    // January one; HasRow is what tells a zero row from no row.
    EXPECT_EQ(q.Persons[1].Sum, (std::array<std::int64_t, 3>{0, 4400000, 0}));
    EXPECT_EQ(q.Persons[1].HasRow, (std::array<bool, 3>{false, true, true}));
}

// The two fields between the surname and the ИНН stay empty, so a change found in these tests
// comes from the surname or the ИНН.
TListPerson LP(std::string_view snils, std::string_view surname, std::string_view inn = "") {
    return {snils, surname, "", "", inn};
}

TEST(CompareLists, IgnoresLetterCaseUnlessBothListsAreSZVM) {
    // Kept as named strings that live for the whole test, because LP takes views and W returns a
    // temporary.
    const std::string upper = W("ИВАНОВА");
    const std::string mixed = W("Иванова");
    const std::string other = W("Петрова");
    // Each case is one person seen in two lists. The strict comparison applies when both sources
    // are SZVM: there a difference of letter case, or an ИНН given on one side only, counts as a
    // change. In the other pairings both are ignored, while another surname or two different ИНН
    // are still reported. The first case also writes the СНИЛС in both forms, which have to match
    // as one person.
    const struct {
        const char* what;
        TListSource earlier, later;
        TListPerson before, after;
        bool changed;
    } cases[] = {
        {"case only, ПСВ", TListSource::PSV, TListSource::PSV, LP("105-728-364 52", upper),
         LP("105-728-364-52", mixed), false},
        {"case only, SZV-M to ПСВ", TListSource::SZVM, TListSource::PSV,
         LP("105-728-364 52", upper), LP("105-728-364 52", mixed), false},
        {"case only, SZV-M", TListSource::SZVM, TListSource::SZVM, LP("105-728-364 52", upper),
         LP("105-728-364 52", mixed), true},
        {"other name, РСВ", TListSource::PSV, TListSource::RSV, LP("105-728-364 52", mixed),
         LP("105-728-364 52", other), true},
        {"ИНН given once, ПСВ", TListSource::PSV, TListSource::PSV, LP("105-728-364 52", mixed, ""),
         LP("105-728-364 52", mixed, "770200451395"), false},
        {"ИНН given once, SZV-M", TListSource::SZVM, TListSource::SZVM,
         LP("105-728-364 52", mixed, ""), LP("105-728-364 52", mixed, "770200451395"), true},
        {"ИНН differs, ПСВ", TListSource::PSV, TListSource::PSV,
         LP("105-728-364 52", mixed, "770200451395"), LP("105-728-364 52", mixed, "770200451396"),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each list gets one extra person the other lacks: 194-310-857 72 is gone from the later
        // list and 119-874-306 93 is new in it. The person under test stands first in the earlier
        // list and second in the later one, so matching by position would fail.
        const TMonthList earlier{2026, 1, c.earlier, {c.before, LP("194-310-857 72", other)}};
        const TMonthList later{2026, 2, c.later, {LP("119-874-306 93", other), c.after}};
        const TChainStep step = CompareLists(earlier, later);
        // The size is asserted before the element is read, since indexing an empty vector is
        // undefined.
        ASSERT_EQ(step.Hired.size(), 1u);
        EXPECT_EQ(step.Hired[0].Snils, "119-874-306 93");
        ASSERT_EQ(step.Dismissed.size(), 1u);
        EXPECT_EQ(step.Dismissed[0].Snils, "194-310-857 72");
        ASSERT_EQ(step.Changed.size(), c.changed ? 1u : 0u);
        if (c.changed) {
            // Before and After each keep the spelling of their own list, so a caller can show what
            // the person's data changed from and to.
            EXPECT_EQ(step.Changed[0].Before.Snils, c.before.Snils);
            EXPECT_EQ(step.Changed[0].After.Snils, c.after.Snils);
        }
    }
}

TEST(MonthLists, TakeAQuartersLastMonthFromSection3OnlyWithoutAPSVAndFrom2023) {
    // Q1 2026 has ПСВ for January and March; Q2 2026 has none (June from section 3, the zero
    // row included, the person without a June row left out); Q4 2022 has a РСВ only.
    const psv2023::TPSVFile jan = PSVFile(0, "10.02.2026", "jan", {P("105-728-364 52", "А", 1)}, 1);
    const psv2023::TPSVFile mar = PSVFile(0, "10.04.2026", "mar", {P("105-728-364 52", "А", 1)}, 3);
    // This March row names a person who is not in the March ПСВ. If section 3 were used although
    // the month has a ПСВ, 194-310-857 72 would turn up in the list for 2026-3.
    const rsv2017::TRSV2017File q1 = Calc(0, "22.04.2026", {R("194-310-857 72", "Б", {{3, 100}})});
    // The second person has a row for April only and is therefore not on the June list. April and
    // May rows do not produce lists of their own, because section 3 stands in for the last month
    // of a quarter alone.
    rsv2017::TRSV2017File q2 =
        Calc(0, "22.07.2026",
             {R("105-728-364 52", "А", {{6, 0}}), R("194-310-857 72", "Б", {{4, 100}}),
              R("126-807-439 69", "В", {{5, 1}, {6, 1}})});
    q2.Quarter = 2;
    // December 2022 is the last month of its quarter and has no ПСВ, so the year alone keeps it
    // from becoming a list.
    rsv2017::TRSV2017File q4 =
        Calc(0, "30.01.2023", {R("105-728-364 52", "А", {{12, 1}})}, {}, 2022);
    q4.Quarter = 4;
    // Both groups are passed out of order. The files share one ИНН, so a single employer is
    // expected, with the month lists in calendar order.
    const std::vector<TEmployerData> data = GroupByEmployer({&mar, &jan}, {&q2, &q1, &q4});
    ASSERT_EQ(data.size(), 1u);
    const std::vector<TMonthList> lists = MonthLists(data[0]);
    std::vector<std::string> seen;
    for (const TMonthList& list : lists) {
        std::string text = std::to_string(list.Year) + "-" + std::to_string(list.Month) +
                           (list.Source == TListSource::PSV ? " PSV" : " RSV");
        // The persons are appended in list order, so the comparison below checks their order as
        // well as who is there.
        for (const TListPerson& p : list.Persons) text.append(" ").append(p.Snils);
        seen.push_back(text);
    }
    EXPECT_EQ(seen,
              (std::vector<std::string>{"2026-1 PSV 105-728-364 52", "2026-3 PSV 105-728-364 52",
                                        "2026-6 RSV 105-728-364 52 126-807-439 69"}));
    // Only consecutive months are compared: January to March is a gap.
    EXPECT_TRUE(ChainMonths(lists).empty());
}

// Each person stands for one case, told by the end of the СНИЛС, and the expected strings below
// are read by it.
TEST(CompareQuarter, FindsEachKindOfDiscrepancyOnlyInMonthsWithAPSV) {
    // Months 1 and 2 have a ПСВ, month 3 has none (not compared).
    const psv2023::TPSVFile jan =
        PSVFile(0, "10.02.2026", "jan",
                {P("100-000-000 01", "Ровная", 100), P("100-000-000 02", "Безстроки", 100),
                 P("100-000-000 03", "Нулевая", 0), P("100-000-000 04", "Разная", 100),
                 P("100-000-000 06", "Без ряда нулевая", 0),
                 P("100-000-000 07", "РЕГИСТР", 100, false, "770200451395"),
                 P("100-000-000 08", "Другая", 100, false, "770200451396")},
                1);
    // A ПСВ with no persons is still a ПСВ: February is compared, and anyone with a nonzero
    // February row in section 3 is then missing from the ПСВ.
    const psv2023::TPSVFile feb = PSVFile(0, "10.03.2026", "feb", {}, 2);
    const rsv2017::TRSV2017File calc =
        Calc(0, "22.04.2026",
             {R("100-000-000 01", "Ровная", {{1, 100}}), R("100-000-000 03", "Нулевая", {{1, 0}}),
              R("100-000-000 04", "Разная", {{1, 60}, {1, 60}}),
              R("100-000-000 05", "Только РСВ", {{1, 0}, {2, 300}, {3, 300}}),
              R("100-000-000 07", "Регистр", {{1, 100}}),
              R("100-000-000 08", "Иная", {{1, 100}}, false, "770200451395")},
             {6, 2, 1});
    const std::vector<TEmployerData> data = GroupByEmployer({&feb, &jan}, {&calc});
    ASSERT_EQ(data.size(), 1u);
    const std::vector<TQuarterComparison> quarters = CompareQuarters(data[0]);
    ASSERT_EQ(quarters.size(), 1u);
    const TQuarterComparison& q = quarters[0];
    EXPECT_NE(q.PSV[0], nullptr);
    EXPECT_NE(q.PSV[1], nullptr);
    // The null pointer marks a month that is not compared. Person 05 has 300 kopecks in March and
    // still shows no discrepancy there.
    EXPECT_EQ(q.PSV[2], nullptr);

    // Per row: СНИЛС, then per month its discrepancy and warnings.
    std::vector<std::string> seen;
    // One string per person, with the three months in order. A cell has one discrepancy at most,
    // while the two warnings may be added to it independently.
    for (const TQuarterRow& row : q.Rows) {
        std::string text(row.Snils);
        for (const TMonthCell& cell : row.Months) {
            text += " ";
            switch (cell.Discrepancy) {
                case TDiscrepancy::None:
                    text += "-";
                    break;
                case TDiscrepancy::PSVOnly:
                    text += "PSV_ONLY";
                    break;
                case TDiscrepancy::RSVOnly:
                    text += "RSV_ONLY";
                    break;
                case TDiscrepancy::Sum:
                    text += "SUM";
                    break;
            }
            if (cell.InnDiffers) text += "+INN";
            if (cell.NameDiffers) text += "+NAME";
        }
        seen.push_back(text);
    }
    // Persons with a section 3 record come first, then those known from the ПСВ alone. Person 04
    // has two rows of 60, so 120 against 100 is a sum difference. Person 05's zero January row
    // without a ПСВ record is no discrepancy, but the 300 of February is. Person 06 is one even at
    // 0 in the ПСВ, because section 3 has no row. Person 07 differs in letter case and has an ИНН
    // on one side only, which gives no warning.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "100-000-000 01 - - -",
                        "100-000-000 03 - - -",
                        "100-000-000 04 SUM - -",
                        "100-000-000 05 - RSV_ONLY -",
                        "100-000-000 07 - - -",
                        "100-000-000 08 -+INN+NAME - -",
                        "100-000-000 02 PSV_ONLY - -",
                        "100-000-000 06 PSV_ONLY - -",
                    }));
    // Persons 04, 05, 02 and 06 have one each. The ИНН and name warnings of person 08 are not
    // counted.
    EXPECT_EQ(q.DiscrepancyCount(), 4u);
    EXPECT_EQ(q.Rows[2].Months[0].RSVSum, 120);
    EXPECT_EQ(q.Rows[2].Months[0].PSV->Sum, 100);
    EXPECT_EQ(q.Rows[2].Months[0].PSVFile, &jan);
    // A person without a section 3 record is shown as the ПСВ names them.
    EXPECT_EQ(cp1251::ToUtf8(std::string(q.Rows[6].Surname)), "Безстроки");
    EXPECT_EQ(q.Rows[6].RSV, nullptr);

    // Headcounts: January 7 against 6, February 0 against 2, March no list (a ПСВ is not
    // due there, but the month's list is section 3's: one person with a March row).
    EXPECT_TRUE(q.Headcounts[0].Differs());
    // The ПСВ's seven persons include the two with a sum of 0: the count is of records, not of
    // payments.
    EXPECT_EQ(q.Headcounts[0].ListCount, 7);
    EXPECT_EQ(q.Headcounts[0].RSVCount, 6);
    EXPECT_TRUE(q.Headcounts[1].Differs());
    // The empty February ПСВ gives a list of 0 persons, which is compared with the stated 2 and
    // differs.
    EXPECT_EQ(q.Headcounts[1].ListCount, 0);
    EXPECT_TRUE(q.Headcounts[2].HasList);
    EXPECT_EQ(q.Headcounts[2].Source, TListSource::RSV);
    // Person 05 has the one March row, and the calculation states 1 for March, so the counts
    // agree.
    EXPECT_EQ(q.Headcounts[2].ListCount, 1);
    EXPECT_FALSE(q.Headcounts[2].Differs());
}

// Lists of thousands: January names section 3's persons in its order, with some left out and
// more newcomers than the row list has room for at first; February names them all in reverse
// order and writes the СНИЛС without separators. Every person gets one row, and each month's
// record lands on its own person's row.
TEST(CompareQuarter, FindsEachPersonsRowWhateverTheOrderOfTheLists) {
    constexpr int InRSV = 3000;
    constexpr int Newcomers = 5000;
    // Makes an 11-digit СНИЛС that is unique for n. With n = 1234 the digits are 20000001234,
    // printed as 200-000-012 34.
    const auto snils = [](int n, bool separated) {
        const std::string digits = std::to_string(200'000'000'00LL + n);
        return separated ? digits.substr(0, 3) + "-" + digits.substr(3, 3) + "-" +
                               digits.substr(6, 3) + " " + digits.substr(9)
                         : digits;
    };
    std::vector<rsv2017::TRSVPersonRec> section3;
    for (int n = 0; n < InRSV; ++n) section3.push_back(R(snils(n, true), "Ряд", {{1, 100}}));
    std::vector<psv2023::TPSVPersonRec> janPersons;
    for (int n = 0; n < InRSV + Newcomers; ++n) {
        // Leaves out n = 3, 10, 17 and so on up to 2999, which is 429 of section 3's persons. The
        // sum stored for the others is n itself, so a record that lands on the wrong row shows at
        // once.
        if (n < InRSV && n % 7 == 3) continue;  // left out of January
        janPersons.push_back(P(snils(n, true), "Ряд", n));
    }
    std::vector<psv2023::TPSVPersonRec> febPersons;
    for (int n = InRSV + Newcomers - 1; n >= 0; --n)
        febPersons.push_back(P(snils(n, false), "Ряд", n));
    const psv2023::TPSVFile jan = PSVFile(0, "10.02.2026", "jan", std::move(janPersons), 1);
    const psv2023::TPSVFile feb = PSVFile(0, "10.03.2026", "feb", std::move(febPersons), 2);
    const rsv2017::TRSV2017File calc = Calc(0, "22.04.2026", std::move(section3));
    const std::vector<TEmployerData> data = GroupByEmployer({&jan, &feb}, {&calc});
    ASSERT_EQ(data.size(), 1u);
    const std::vector<TQuarterComparison> quarters = CompareQuarters(data[0]);
    ASSERT_EQ(quarters.size(), 1u);
    const TQuarterComparison& q = quarters[0];

    // Section 3's persons first, then the newcomers as January met them.
    ASSERT_EQ(q.Rows.size(), static_cast<std::size_t>(InRSV + Newcomers));
    // Row n is expected to hold person n: 0 to 2999 in section 3's order, then 3000 to 7999 as
    // January lists them. February has the same persons, so it fills cells without adding rows,
    // although it runs from 7999 down to 0.
    for (int n = 0; n < InRSV + Newcomers; ++n) {
        const TQuarterRow& row = q.Rows[static_cast<std::size_t>(n)];
        SCOPED_TRACE(n);
        EXPECT_EQ(stringfuncs::SnilsDigits(row.Snils), snils(n, false));
        EXPECT_EQ(row.RSV != nullptr, n < InRSV);
        const TMonthCell& january = row.Months[0];
        if (n < InRSV && n % 7 == 3) {
            EXPECT_EQ(january.PSV, nullptr);
            // Section 3 has 100 kopecks for this person in January, and a nonzero row without a
            // ПСВ record is a discrepancy.
            EXPECT_EQ(january.Discrepancy, TDiscrepancy::RSVOnly);
        } else {
            ASSERT_NE(january.PSV, nullptr);
            EXPECT_EQ(january.PSV->Sum, n);
            // The record and the file are checked separately, because a cell stores a pointer to
            // each.
            EXPECT_EQ(january.PSVFile, &jan);
        }
        ASSERT_NE(row.Months[1].PSV, nullptr);
        EXPECT_EQ(row.Months[1].PSV->Sum, n);
        EXPECT_EQ(row.Months[1].PSVFile, &feb);
    }
}

// ---- The sample folder with every expected finding -----------------------------------------

std::string Money(std::int64_t kopecks) {
    // The sign is kept apart because division drops it for small amounts: -5 / 100 is 0. Here -5
    // gives value 5, cents "05" and the text -0.05.
    const bool negative = kopecks < 0;
    // The negation is done on the unsigned value, so the smallest 64-bit number does not overflow.
    const std::uint64_t value =
        negative ? 0 - static_cast<std::uint64_t>(kopecks) : static_cast<std::uint64_t>(kopecks);
    std::string cents = std::to_string(value % 100);
    if (cents.size() < 2) cents.insert(0, "0");
    return (negative ? "-" : "") + std::to_string(value / 100) + "." + cents;
}

// Pads the month to two digits, giving 2026-03 and 2026-12, as the block writes them.
std::string Month(int year, int month) {
    return std::to_string(year) + (month < 10 ? "-0" : "-") + std::to_string(month);
}

// The separators are dropped, so a person gets the same key whichever form of СНИЛС the file used.
std::string Digits(std::string_view snils) { return stringfuncs::SnilsDigits(snils); }

// The lines of the sample's "findings" block, as written.
std::vector<std::string> ExpectedFindings(const std::filesystem::path& expected) {
    const std::string text = testkit::ReadBytes(expected);
    std::vector<std::string> lines;
    bool inBlock = false;
    std::size_t from = 0;
    while (from < text.size()) {
        std::size_t to = text.find('\n', from);
        // A last line without a line break is taken to the end of the text; from then passes the
        // end and the loop stops.
        if (to == std::string::npos) to = text.size();
        std::string line = text.substr(from, to - from);
        // With CRLF line ends the leftover carriage return would keep the fence lines from
        // matching, and the block would be read as empty.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        from = to + 1;
        if (line == "```findings") {
            inBlock = true;
        } else if (inBlock && line == "```") {
            // Only the first findings block is read. If the file has none, the result is empty,
            // which the caller has to check.
            break;
        } else if (inBlock && !line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Every finding in the block's notation: C chain steps, D discrepancies, W warnings, M month
// lists with their headcounts, P each person's ПСВ and РСВ sums of each month.
std::vector<std::string> Findings(const std::vector<TEmployerData>& employers) {
    std::vector<std::string> lines;
    for (const TEmployerData& data : employers) {
        for (const TChainStep& step : ChainMonths(MonthLists(data))) {
            const std::string head = "C " + Month(step.FromYear, step.FromMonth) + ">" +
                                     Month(step.ToYear, step.ToMonth);
            for (const TListPerson& p : step.Hired)
                lines.push_back(head + " HIRED " + Digits(p.Snils));
            for (const TListPerson& p : step.Dismissed) {
                lines.push_back(head + " DISMISSED " + Digits(p.Snils));
            }
            for (const TChangedPerson& p : step.Changed) {
                lines.push_back(head + " CHANGED " + Digits(p.After.Snils));
            }
            // A compared pair of months without differences still gets a line, so a step that was
            // never compared cannot pass for one without changes.
            if (step.Hired.empty() && step.Dismissed.empty() && step.Changed.empty()) {
                lines.push_back(head + " NONE");
            }
        }
        for (const TQuarterComparison& q : CompareQuarters(data)) {
            for (std::size_t m = 0; m < 3; ++m) {
                // m is the index within the quarter: with a first month of 4, m = 2 gives month 6.
                const std::string month = Month(q.Year, q.FirstMonth() + static_cast<int>(m));
                const TMonthHeadcount& count = q.Headcounts[m];
                if (count.HasList) {
                    lines.push_back("M " + month +
                                    (count.Source == TListSource::PSV ? " list=PSV" : " list=RSV") +
                                    " n=" + std::to_string(count.ListCount) + " kol=" +
                                    (count.HasRSVCount ? std::to_string(count.RSVCount) : "-"));
                }
                for (const TQuarterRow& row : q.Rows) {
                    const TMonthCell& cell = row.Months[m];
                    // The row exists because of some other month of the quarter; neither side has
                    // anything about the person in this one.
                    if (cell.PSV == nullptr && !cell.HasRSVRow) continue;
                    // Again a dash means no record or no row, while a zero sum is written as 0.00.
                    const std::string sums =
                        " psv=" + (cell.PSV != nullptr ? Money(cell.PSV->Sum) : "-") +
                        " rsv=" + (cell.HasRSVRow ? Money(cell.RSVSum) : "-");
                    lines.push_back("P " + Digits(row.Snils) + " " + month + sums);
                    const char* kind = nullptr;
                    switch (cell.Discrepancy) {
                        case TDiscrepancy::None:
                            break;
                        case TDiscrepancy::PSVOnly:
                            kind = "PSV_ONLY";
                            break;
                        case TDiscrepancy::RSVOnly:
                            kind = "RSV_ONLY";
                            break;
                        case TDiscrepancy::Sum:
                            kind = "SUM";
                            break;
                    }
                    // A discrepancy adds a D line to the P line already written, with the same
                    // sums. The warnings below do not depend on it, so one cell may give up to
                    // four lines.
                    if (kind != nullptr) {
                        lines.push_back("D " + month + " " + Digits(row.Snils) + " " + kind + sums);
                    }
                    if (cell.InnDiffers)
                        lines.push_back("W " + month + " " + Digits(row.Snils) + " INN");
                    if (cell.NameDiffers) {
                        lines.push_back("W " + month + " " + Digits(row.Snils) + " NAME");
                    }
                }
            }
        }
    }
    return lines;
}

// Lines of `a` that `b` lacks (both sorted).
std::vector<std::string> Missing(const std::vector<std::string>& a,
                                 const std::vector<std::string>& b) {
    std::vector<std::string> missing;
    // Copies count: a line held twice in a and once in b is returned once. On unsorted input the
    // result would be meaningless.
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(missing));
    return missing;
}

// The sample folder read as the program reads it: every line of its findings block is found,
// and nothing else (no other discrepancy, warning, headcount or chain step).
TEST(PSVSample, FindsEveryExpectedFindingAndNothingElse) {
    const std::filesystem::path folder = std::filesystem::path(TARVELLO_TEST_DATA) / "psv2023";
    // The objects are held by pointer so that they stay where they are when the vectors grow. The
    // raw pointers collected below, and the results that refer to the files, rely on that.
    std::vector<std::unique_ptr<psv2023::TPSVFile>> psvFiles;
    std::vector<std::unique_ptr<rsv2017::TRSV2017File>> rsvFiles;
    // The directory is walked in no defined order, so the outcome must not depend on which file is
    // loaded first.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        // rfind with position 0 can match at the start only, so this is a prefix test. Other files
        // in the folder, such as EXPECTED.md, are passed over.
        if (name.rfind("NO_PERSSVFL_", 0) == 0) {
            auto& f = psvFiles.emplace_back(std::make_unique<psv2023::TPSVFile>());
            ASSERT_TRUE(f->LoadFromFile(entry.path())) << cp1251::ToUtf8(f->ErrorText);
            EXPECT_EQ(f->FileId + ".xml", f->FileName);
            EXPECT_TRUE(f->Errors.empty());
            EXPECT_TRUE(f->Warnings.empty());
        } else if (name.rfind("NO_RASCHSV_", 0) == 0) {
            auto& f = rsvFiles.emplace_back(std::make_unique<rsv2017::TRSV2017File>());
            ASSERT_TRUE(f->LoadFromFile(entry.path())) << cp1251::ToUtf8(f->ErrorText);
            EXPECT_TRUE(f->Errors.empty());
            EXPECT_TRUE(f->Warnings.empty());
        }
    }
    // A renamed or missing sample would otherwise be skipped without a word and show up only as
    // puzzling differences further down.
    ASSERT_EQ(psvFiles.size(), 5u);
    ASSERT_EQ(rsvFiles.size(), 3u);
    std::vector<const psv2023::TPSVFile*> psv;
    for (const auto& f : psvFiles) psv.push_back(f.get());
    std::vector<const rsv2017::TRSV2017File*> rsv;
    for (const auto& f : rsvFiles) rsv.push_back(f.get());

    const std::vector<TEmployerData> employers = GroupByEmployer(psv, rsv);
    ASSERT_EQ(employers.size(), 1u);
    EXPECT_EQ(employers[0].Inn, "3525410877");

    std::vector<std::string> expected = ExpectedFindings(folder / "EXPECTED.md");
    // If the block were not found, the comparison would start from nothing; stopping here names
    // the cause.
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> found = Findings(employers);
    // Sorting is required by both adjacent_find and Missing, and it makes the order of the
    // findings irrelevant to this test.
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end()) << "a line found twice";
    // The two checks together demand equality, and each prints just the lines that are off instead
    // of both full lists.
    EXPECT_EQ(Missing(expected, found), std::vector<std::string>{}) << "expected, not found";
    EXPECT_EQ(Missing(found, expected), std::vector<std::string>{}) << "found, not expected";
}

}  // namespace
}  // namespace tarvello::psv
