/*
 * Checks the protocol document that TSZVMZorvanProt gathers in memory and the two forms it is
 * saved in, an HTML page and an Excel XML workbook. The first tests call the Add and Set methods
 * and read the blocks back; an insurer has to be added before people, counts or comparison rows
 * can be attached to its ИНН. SampleProt and HostileProt build whole documents, which later tests
 * save into a temporary folder and compare with expected files or search for fragments. The last
 * tests hand the saved files to xmllint, LibreOffice and Chromium, and are skipped where the
 * program is not installed.
 */
#include "protocol/prot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/protwriter.h"
#include "tests/testkit.h"
#include "text/cp1251.h"

namespace {

namespace fs = std::filesystem;
using tarvello::cp1251::FromUtf8;
using tarvello::prot::TSZVMZorvanProt;
using tarvello::prot::TZorvanStrakhRec;
using tarvello::testkit::ExpectSameBytes;
using tarvello::testkit::HasProgram;
using tarvello::testkit::ReadBytes;
using tarvello::testkit::TTempDir;
using tarvello::testkit::WorkbookToCsv;
using tarvello::zorvrsvprot::TSZVRSVDiff;

// The literals here are UTF-8 while the document and the saved page hold Windows-1251, so Cyrillic
// passes through this function both on the way in and in what is expected back. Plain ASCII is the
// same in both and needs no conversion.
std::string U(std::string_view utf8) { return FromUtf8(utf8); }

fs::path DataFile(const std::string& name) { return fs::path(TARVELLO_TEST_DATA) / "prot" / name; }

// Compares byte for byte with the expected file and names the first line that differs.
void ExpectSameFile(const fs::path& actual, const std::string& expectedName) {
    const std::string want = ReadBytes(DataFile(expectedName));
    // An empty expected text would match an empty output, so it fails before the comparison.
    ASSERT_FALSE(want.empty()) << expectedName;
    ExpectSameBytes(ReadBytes(actual), want, expectedName);
}

// Entry m of each of the four arrays belongs to the same month of the quarter. Passing {} gives
// false flags and empty texts, which is enough for tests that look only at grouping or order. The
// СНИЛС is copied without conversion and so must be ASCII.
TSZVRSVDiff Diff(std::string_view fio, std::string_view snils, std::array<bool, 3> inSzvm,
                 std::array<bool, 3> inRsv, std::array<std::string_view, 3> szvmText,
                 std::array<std::string_view, 3> rsvText) {
    TSZVRSVDiff diff;
    diff.FIO = U(fio);
    diff.SNILS = std::string(snils);
    diff.InSZVM = inSzvm;
    diff.InRSV = inRsv;
    for (std::size_t m = 0; m < 3; ++m) {
        diff.SZVMText[m] = U(szvmText[m]);
        diff.RSVText[m] = U(rsvText[m]);
    }
    return diff;
}

// Registers an SZV-M file the way the engine does.
int AddFile(TSZVMZorvanProt& prot, std::string_view fileName, int formType, int month, int year,
            std::string_view strakhName, std::string_view inn, std::string_view kpp,
            std::string_view regNum, int rowCount, std::string_view fillDate) {
    // The insurer comes first because its index is needed for the КПП and the registration number,
    // and an unknown index throws. A repeated ИНН gives back the index of the existing block, so
    // several files can feed one insurer.
    const int strakh = prot.AddStrakh(U(strakhName), inn);
    // An empty КПП is not registered, so an insurer that has none, such as ИП Петров below, keeps
    // an empty list.
    if (!kpp.empty()) prot.AddStrakhKPP(strakh, kpp);
    prot.AddStrakhRegNum(strakh, regNum);
    // The answer is the file's position in SZVMFiles, which AddSZVMFileMsg takes to attach a
    // message.
    return prot.AddSZVMFile(U(fileName), formType, month, year, U(strakhName), inn, kpp, regNum,
                            rowCount, fillDate);
}

// Three insurers: one compared with every table, one not compared but with comparison rows,
// one compared with nothing to list. Lists are added out of order on purpose.
TSZVMZorvanProt SampleProt() {
    TSZVMZorvanProt prot;
    const std::string_view romashka = "ООО «Ромашка» & Co";
    AddFile(prot, "ПФР_1.xml", 1, 1, 2017, romashka, "7701234567", "770101001", "087-001-000001", 3,
            "2017-02-05");
    // Same ИНН and registration number as the first file but another КПП: the insurer's block ends
    // up with two КПП and one number.
    const int second = AddFile(prot, "ПФР_2.xml", 2, 2, 2017, romashka, "7701234567", "770201001",
                               "087-001-000001", 2, "2017-03-03");
    prot.AddSZVMFileMsg(second, 1, U("Повторяющийся СНИЛС <не указан> в строках 1, 2"));
    prot.AddSZVMFileMsg(second, 0, U("Проверьте \"дату\" файла"));
    // Month 13 is no calendar month, yet the sample page and workbook are expected to be written
    // with it. Only a bad month among an insurer's periods makes saving throw, as
    // CallerErrorsInPeriodsThrowOutOfRange shows.
    const int third = AddFile(prot, "ПФР_3.xml", 0, 13, 2016, "ИП Петров", "500100732259", "",
                              "060-002-000002", 1, "2016-12-30");
    prot.AddSZVMFileMsg(third, 2, U("Ошибка вида 2"));
    AddFile(prot, "ПФР_4.xml", 1, 12, 2016, "АО \"Вектор\"", "7702000000", "", "087-003-000003", 0,
            "2017-01-10");

    prot.AddRSV1File("PFR-700-Y-2017-1.xml", 1, 1, 2017, U(romashka), "7701234567", "770101001",
                     "087-001-000001", 2, "10.04.2017");
    prot.AddRSV1File("PFR-700-Y-2016-4.xml", 4, 4, 2016, U("ИП Петров"), "500100732259", "",
                     "060-002-000002", 1, "01.02.2017");

    const std::string a = "7701234567";
    prot.SetPeriods(a, 2017, 1, 2017, 2);
    prot.SetLastCount(a, 2);
    // Яковлев is added before Абрамов, so the tables show whether saving sorts them: the
    // LibreOffice test expects Абрамов as row 1.
    prot.AddDismissedEmp(a, U("Яковлев Яков Яковлевич"), "11122233344", "");
    prot.AddDismissedEmp(a, U("Абрамов Антон Ильич"), "22233344455", "770100000011");
    prot.AddHiredEmp(a, U("Ёлкина Елена Петровна"), "33344455566", "");
    // Here the СНИЛС comes before the two names, the old one first, while the other employee calls
    // take the name before the СНИЛС. All are strings, so the compiler won't notice a swap. The
    // three entries cover a changed name with one ИНН missing, an unchanged name with the other
    // ИНН missing, and a changed name with equal ИНН.
    prot.AddChangedEmp(a, "44455566677", U("Сидорова Анна Ивановна"), U("Петрова Анна Ивановна"),
                       "770100000022", "");
    prot.AddChangedEmp(a, "555-666-777 88", U("Орлов Олег Олегович"), U("Орлов Олег Олегович"), "",
                       "770100000033");
    prot.AddChangedEmp(a, "66677788899", U("Кузнецов Кирилл"), U("Кузнецов Кирилл Котович"),
                       "770100000044", "770100000044");
    prot.AddCurrentEmp(a, U("Петрова Анна Ивановна"), "44455566677", "");
    prot.AddCurrentEmp(a, U("Ёлкина Елена Петровна"), "33344455566", "770100000055");
    // Flags and texts are set independently: the third month has the text О2/3 although its СЗВ-М
    // flag is false.
    prot.AddSZVRSVDiff(a, 2017, 1,
                       Diff("Петрова Анна Ивановна", "44455566677", {true, true, false},
                            {true, true, false}, {"И1/1", "Д2/1", "О2/3"}, {"И1/2", "И1/2", ""}));
    prot.AddSZVRSVDiff(a, 2017, 1,
                       Diff("Ёлкина Елена Петровна", "33344455566", {false, true, false},
                            {false, false, false}, {"", "Д2/2", ""}, {"", "", ""}));

    const std::string b = "500100732259";
    // Not being compared doesn't remove the rows added next: the LibreOffice test expects a
    // comparison sheet for this insurer too.
    prot.SetNotCompared(b);
    prot.AddSZVRSVDiff(b, 2016, 4,
                       Diff("Петров Пётр", "77788899900", {true, true, true}, {true, true, false},
                            {"И3/1", "И3/1", "И3/1"}, {"И2/1", "И2/1", ""}));

    // This insurer has periods and a count of zero but no comparison rows, so its workbook gets a
    // results sheet and no РСВ-СЗВ sheet.
    prot.SetPeriods("7702000000", 2016, 11, 2016, 12);
    prot.SetLastCount("7702000000", 0);
    return prot;
}

std::vector<std::string> Fios(const std::vector<tarvello::prot::TEmpRec>& list) {
    std::vector<std::string> result;
    for (const auto& entry : list) result.push_back(entry.FIO);
    return result;
}

// ---- The document --------------------------------------------------------------------------

TEST(TSZVMZorvanProtStrakhs, SameInnGivesSameBlockWithLatestName) {
    TSZVMZorvanProt prot;
    EXPECT_EQ(prot.AddStrakh("First", "7701"), 0);
    EXPECT_EQ(prot.AddStrakh("Other", "7702"), 1);
    // The ИНН alone identifies a block: the third call answers 0 again and adds nothing, but its
    // name replaces "First".
    EXPECT_EQ(prot.AddStrakh("Second", "7701"), 0);
    ASSERT_EQ(prot.Strakhs().size(), 2u);
    EXPECT_EQ(prot.Strakhs()[0].Name, "Second");
    EXPECT_EQ(prot.FindStrakh("7702"), 1);
    // The whole ИНН has to match; "770" begins both stored values and is still not found.
    EXPECT_EQ(prot.FindStrakh("770"), -1);

    // A block that has only been added counts as compared, with its months, years and count at
    // zero, until a Set call changes it.
    const TZorvanStrakhRec& block = prot.Strakhs()[1];
    EXPECT_TRUE(block.Compared);
    EXPECT_EQ(block.LastMonth + block.LastYear + block.PrevMonth + block.PrevYear + block.LastCount,
              0);
}

TEST(TSZVMZorvanProtStrakhs, KppsAndRegNumsStayDistinctAndExact) {
    TSZVMZorvanProt prot;
    const int index = prot.AddStrakh("Name", "7701");
    // The two values would be equal as numbers. They are kept as text, so the leading zero tells
    // them apart, and each stays once in the order of its first appearance.
    for (const char* kpp : {"077010001", "77010001", "077010001", "77010001"}) {
        prot.AddStrakhKPP(index, kpp);
    }
    // An empty registration number is a value like any other and is also kept once, so three calls
    // leave two entries.
    prot.AddStrakhRegNum(index, "");
    prot.AddStrakhRegNum(index, "087-001");
    prot.AddStrakhRegNum(index, "");
    EXPECT_EQ(prot.Strakhs()[0].KPPs, (std::vector<std::string>{"077010001", "77010001"}));
    EXPECT_EQ(prot.Strakhs()[0].RegNums, (std::vector<std::string>{"", "087-001"}));
}

TEST(TSZVMZorvanProtStrakhs, UnknownInnIsIgnoredWhereAllowed) {
    TSZVMZorvanProt prot;
    prot.AddStrakh("Name", "7701");
    // These two setters skip an ИНН that has no block, unlike the calls in the next test, which
    // throw. IsCompared answers false for such an ИНН.
    prot.SetNotCompared("9999");
    prot.SetPeriods("9999", 2016, 1, 2016, 2);
    EXPECT_FALSE(prot.IsCompared("9999"));
    EXPECT_TRUE(prot.IsCompared("7701"));
    // The periods meant for the unknown ИНН must not land in the one block there is.
    EXPECT_EQ(prot.Strakhs()[0].PrevYear, 0);

    prot.SetNotCompared("7701");
    EXPECT_FALSE(prot.IsCompared("7701"));
}

TEST(TSZVMZorvanProtStrakhs, UnknownInnOrIndexThrowsAndChangesNothing) {
    TSZVMZorvanProt prot;
    prot.AddStrakh("Name", "7701");
    // One file is registered, so index 1 below is the first past the end and -1 the first before
    // the start.
    prot.AddSZVMFile("f.xml", 1, 1, 2016, "Name", "7701", "", "r", 0, "d");
    EXPECT_THROW(prot.SetLastCount("9999", 5), std::out_of_range);
    EXPECT_THROW(prot.AddDismissedEmp("9999", "F", "S", "I"), std::out_of_range);
    EXPECT_THROW(prot.AddHiredEmp("9999", "F", "S", "I"), std::out_of_range);
    EXPECT_THROW(prot.AddChangedEmp("9999", "S", "A", "B", "", ""), std::out_of_range);
    EXPECT_THROW(prot.AddCurrentEmp("9999", "F", "S", "I"), std::out_of_range);
    EXPECT_THROW(prot.AddSZVRSVDiff("9999", 2016, 1, TSZVRSVDiff{}), std::out_of_range);
    EXPECT_THROW(prot.AddSZVMFileMsg(1, 1, "x"), std::out_of_range);
    EXPECT_THROW(prot.AddSZVMFileMsg(-1, 1, "x"), std::out_of_range);
    EXPECT_THROW(prot.AddStrakhKPP(1, "k"), std::out_of_range);
    EXPECT_THROW(prot.AddStrakhRegNum(-1, "r"), std::out_of_range);

    const TZorvanStrakhRec& block = prot.Strakhs()[0];
    // The lists are read after all the failed calls, so a call that stored something before
    // throwing would show. RegNums is empty although the file carried the number "r": AddSZVMFile
    // doesn't fill the insurer's lists, which is why AddFile above makes those calls itself.
    EXPECT_TRUE(block.Hired.empty() && block.Dismissed.empty() && block.Changed.empty() &&
                block.Current.empty() && block.SZVRSVGroups.empty() && block.KPPs.empty() &&
                block.RegNums.empty());
    EXPECT_TRUE(prot.SZVMFiles()[0].Msgs.empty());
}

TEST(TSZVMZorvanProtFiles, AddReturnsPositionsAndMessagesAttachToTheirFile) {
    TSZVMZorvanProt prot;
    // Files are never merged: the same arguments twice give positions 0 and 1. RSV-1 files have a
    // list and a count of their own, starting at 0.
    EXPECT_EQ(prot.AddSZVMFile("a.xml", 1, 1, 2016, "N", "1", "", "r", 1, "d"), 0);
    EXPECT_EQ(prot.AddSZVMFile("a.xml", 1, 1, 2016, "N", "1", "", "r", 1, "d"), 1);
    EXPECT_EQ(prot.AddRSV1File("b.xml", 2, 3, 2016, "N", "1", "k", "r", 4, "d"), 0);
    prot.AddSZVMFileMsg(1, 1, "dup");
    prot.AddSZVMFileMsg(1, 0, "warn");
    // Both files have the same name, so this shows that a message follows the position and not the
    // name.
    EXPECT_TRUE(prot.SZVMFiles()[0].Msgs.empty());
    ASSERT_EQ(prot.SZVMFiles()[1].Msgs.size(), 2u);
    EXPECT_EQ(prot.SZVMFiles()[1].Msgs[1].Text, "warn");
    EXPECT_EQ(prot.RSV1Files()[0].PersonCount, 4);
    EXPECT_EQ(prot.RSV1Files()[0].Quarter, 3);
}

TEST(TSZVMZorvanProtClear, EmptiesEverythingAndForgetsInsurers) {
    TSZVMZorvanProt prot = SampleProt();
    prot.Clear();
    EXPECT_TRUE(prot.SZVMFiles().empty());
    EXPECT_TRUE(prot.RSV1Files().empty());
    EXPECT_TRUE(prot.Strakhs().empty());
    EXPECT_EQ(prot.FindStrakh("7701234567"), -1);
    // In the sample this ИНН had index 1, after ООО «Ромашка». Getting 0 shows that the lookup by
    // ИНН was emptied together with the list.
    EXPECT_EQ(prot.AddStrakh("New", "500100732259"), 0);
}

TEST(TZorvanStrakhRecAddSZVRSVDiff, GroupsByYearAndQuarterInOrderOfFirstRow) {
    TSZVMZorvanProt prot;
    prot.AddStrakh("N", "7701");
    prot.AddSZVRSVDiff("7701", 2016, 3, Diff("B", "1", {}, {}, {}, {}));
    prot.AddSZVRSVDiff("7701", 2016, 4, Diff("C", "2", {}, {}, {}, {}));
    // A row joins the group with its year and quarter even when another group was opened in
    // between: 2016/3, 2016/4, 2016/3, 2017/3 make three groups, and the first holds two rows.
    prot.AddSZVRSVDiff("7701", 2016, 3, Diff("A", "3", {}, {}, {}, {}));
    prot.AddSZVRSVDiff("7701", 2017, 3, Diff("D", "4", {}, {}, {}, {}));
    const auto& groups = prot.Strakhs()[0].SZVRSVGroups;
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].Year, 2016);
    EXPECT_EQ(groups[0].Quarter, 3);
    EXPECT_EQ(groups[0].Items.size(), 2u);
    EXPECT_EQ(groups[1].Quarter, 4);
    EXPECT_EQ(groups[1].Items.size(), 1u);
    EXPECT_EQ(groups[2].Year, 2017);
    EXPECT_EQ(prot.Strakhs()[0].FindSZVRSVGroup(2016, 4), 1);
    // 2017 and quarter 4 both occur, but not in one group, so the pair is not found.
    EXPECT_EQ(prot.Strakhs()[0].FindSZVRSVGroup(2017, 4), -1);
}

TEST(TZorvanStrakhRecClear, RestoresTheNewBlock) {
    TSZVMZorvanProt prot = SampleProt();
    // Works on a copy of the block. Compared is turned off first so that Clear visibly has to turn
    // it on again.
    TZorvanStrakhRec block = prot.Strakhs()[0];
    block.Compared = false;
    block.Clear();
    EXPECT_TRUE(block.Name.empty() && block.INN.empty() && block.KPPs.empty() &&
                block.RegNums.empty() && block.Hired.empty() && block.Dismissed.empty() &&
                block.Changed.empty() && block.Current.empty() && block.SZVRSVGroups.empty());
    EXPECT_TRUE(block.Compared);
    EXPECT_EQ(block.LastMonth + block.LastYear + block.PrevMonth + block.PrevYear + block.LastCount,
              0);
}

TEST(TSZVMZorvanProtSortForOutput, SortsPeopleAndRowsByNameOnly) {
    TSZVMZorvanProt prot;
    prot.AddStrakh("N", "7701");
    // In Windows-1251 the letter Ё has code 0xA8, below А at 0xC0 and Я at 0xDF, so the expected
    // order is Ёлкин, Антон, Яков rather than the alphabet's. Changing how names are compared
    // would change the row order of every saved protocol.
    for (const char* fio : {"Яков", "Антон", "Ёлкин"}) {
        prot.AddHiredEmp("7701", U(fio), "h", "");
        prot.AddDismissedEmp("7701", U(fio), "d", "");
        prot.AddCurrentEmp("7701", U(fio), "c", "");
        prot.AddChangedEmp("7701", "s", U(fio), "x", "", "");
        prot.AddSZVRSVDiff("7701", 2016, 2, Diff(fio, "r", {}, {}, {}, {}));
    }
    // Quarter 1 is added after quarter 2, so sorting the groups by period would show up in the
    // check of SZVRSVGroups[0].
    prot.AddSZVRSVDiff("7701", 2016, 1, Diff("Б", "r", {}, {}, {}, {}));
    // A second Антон with another СНИЛС: the sort has to be stable, leaving "h" at position 1 and
    // "second" at position 2.
    prot.AddHiredEmp("7701", U("Антон"), "second", "");
    prot.SortForOutput();

    const TZorvanStrakhRec& block = prot.Strakhs()[0];
    const std::vector<std::string> sorted = {U("Ёлкин"), U("Антон"), U("Яков")};
    EXPECT_EQ(Fios(block.Dismissed), sorted);
    EXPECT_EQ(block.Hired[1].SNILS, "h");  // equal names keep their order
    EXPECT_EQ(block.Hired[2].SNILS, "second");
    EXPECT_EQ(block.Current[0].FIO, U("Ёлкин"));
    EXPECT_EQ(block.Changed[0].OldFIO, U("Яков"));  // changed entries are not reordered
    EXPECT_EQ(block.Changed[2].OldFIO, U("Ёлкин"));
    EXPECT_EQ(block.SZVRSVGroups[0].Quarter, 2);  // groups keep their order
    EXPECT_EQ(block.SZVRSVGroups[0].Items[0].FIO, U("Ёлкин"));
    EXPECT_EQ(block.SZVRSVGroups[0].Items[2].FIO, U("Яков"));
}

// ---- The page and the workbook ---------------------------------------------------------------

TEST(SaveHTML, WritesTheEmptyPage) {
    TTempDir dir;
    const fs::path out = dir.Path() / "tarvello.html";
    // The temporary stream closes at the end of this statement, so the old contents are in the
    // file before SaveHTML opens it.
    std::ofstream(out, std::ios::binary) << std::string(5000, 'x');  // replaced, not appended to
    TSZVMZorvanProt prot;
    prot.SaveHTML(out);
    ExpectSameFile(out, "empty.html");
}

TEST(SaveHTML, WritesEveryBlockAndTable) {
    TTempDir dir;
    const fs::path out = dir.Path() / "tarvello.html";
    TSZVMZorvanProt prot = SampleProt();
    prot.SaveHTML(out);
    ExpectSameFile(out, "sample.html");
}

// The summary's warnings: counted, each insurer's listed under its heading; a long list folded.
TEST(SaveHTML, SummaryWarningsFoldOnlyALongList) {
    // The two sides of the limit: 50 warnings are listed openly, and 51 go inside a details
    // element.
    for (const int count : {50, 51}) {
        SCOPED_TRACE(count);
        TTempDir dir;
        TSZVMZorvanProt prot = SampleProt();
        tarvello::summary::TSummary summary;
        tarvello::summary::TStrakhSummary& strakh = summary.Strakhs.emplace_back();
        strakh.Name = FromUtf8("ООО «Ромашка»");
        strakh.INN = "7701234567";
        // The loop adds count - 1 plain warnings and the name difference below is the last one:
        // for 50, that is 49 and 1. The totals on the page therefore have to count both kinds.
        for (int i = 1; i < count; ++i) strakh.Warnings.push_back(std::to_string(i));
        strakh.NameDiffs.push_back(
            {"194-310-857 72", FromUtf8("Асанов Бакыт"), "Asanov Bakyt", true});
        prot.SetSummary(summary);
        prot.SaveHTML(dir.Path() / "page.html");
        const std::string page = ReadBytes(dir.Path() / "page.html");
        const std::string head =
            FromUtf8("  <h3>Предупреждения</h3>\r\n  <p class=\"warning\">Всего предупреждений: ") +
            std::to_string(count) +
            FromUtf8("</p>\r\n  <h4>Предупреждения: ООО &laquo;Ромашка&raquo;, ИНН 7701234567 (") +
            std::to_string(count) + ")</h4>\r\n";
        const std::string folded = FromUtf8("  <details><summary>Показать предупреждения: ") +
                                   std::to_string(count) + "</summary>\r\n";
        const std::string list = "  <ul>\r\n   <li class=\"warning\">1</li>\r\n";
        // Searching for the joined text also proves that nothing stands between the heading and
        // the list, so with 50 warnings a stray details tag would fail the test.
        EXPECT_NE(page.find(head + (count > 50 ? folded : "") + list), std::string::npos);
        // The closing ul directly after this item shows that the name difference comes after the
        // plain warnings.
        EXPECT_NE(page.find(FromUtf8("   <li class=\"warning\">Сотрудник со СНИЛС 194-310-857 72: "
                                     "ФИО в СЗВ-М &laquo;Асанов Бакыт&raquo;, в РСВ "
                                     "&laquo;Asanov Bakyt&raquo; (латиницей).</li>\r\n  "
                                     "</ul>\r\n") +
                            (count > 50 ? "  </details>\r\n" : "")),
                  std::string::npos);
    }
}

TEST(SaveExcelXML, WritesTheEmptyWorkbook) {
    TTempDir dir;
    const fs::path out = dir.Path() / "tarvello.xml";
    TSZVMZorvanProt prot;
    prot.SaveExcelXML(out);
    ExpectSameFile(out, "empty.xml");
}

TEST(SaveExcelXML, WritesEverySheet) {
    TTempDir dir;
    const fs::path out = dir.Path() / "tarvello.xml";
    TSZVMZorvanProt prot = SampleProt();
    prot.SaveExcelXML(out);
    ExpectSameFile(out, "sample.xml");
}

// Texts that come from file names and contents must not be able to add markup.
TSZVMZorvanProt HostileProt() {
    TSZVMZorvanProt prot;
    // The name is left in UTF-8 for AddFile, which converts it, but is converted by hand for
    // AddRSV1File below.
    const std::string_view name = "<b>ООО «Щит» & 'Меч'</b>";
    const int file = AddFile(prot, "ПФР_<script>.xml", 1, 3, 2016, name, "77<01>", "k&p", "<reg>",
                             1, "2016-04-0\"1\"");
    // XML 1.0 does not allow the character \x01 even as a reference, so the workbook has to
    // replace it; the xmllint test expects a question mark in its place.
    prot.AddSZVMFileMsg(file, 0, U("Предупреждение: <i> & \x01 «»"));
    prot.AddRSV1File("PFR-700-Y-<1>.xml", 1, 1, 2016, U(name), "77<01>", "k&p", "<reg>", 1,
                     "<date>");
    prot.SetPeriods("77<01>", 2016, 2, 2016, 3);
    prot.AddHiredEmp("77<01>", U("<Иван> & «Пётр»"), "<1234567>", "'inn'");
    prot.AddChangedEmp("77<01>", "<2345678>", U("<Старое>"), U("Новое & <Имя>"), "<a>", "<b>");
    prot.AddCurrentEmp("77<01>", U("<Иван>"), "12345678901", "");
    prot.AddSZVRSVDiff("77<01>", 2016, 1,
                       Diff("<Иван>", "<snils>", {true, false, false}, {true, false, false},
                            {"<1>", "&", ""}, {"'", "", ""}));
    return prot;
}

TEST(SaveHTML, EncodesFileNamesNumbersDatesAndSnils) {
    TTempDir dir;
    const fs::path out = dir.Path() / "p.html";
    TSZVMZorvanProt prot = HostileProt();
    prot.SaveHTML(out);
    const std::string page = ReadBytes(out);
    // None of these tags occurs in the page's own markup, so finding one would mean that a text
    // was written without encoding.
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("<reg>"), std::string::npos);
    EXPECT_EQ(page.find("<date>"), std::string::npos);
    EXPECT_EQ(page.find("<snils>"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_NE(page.find(U("   <li><p>ПФР_&lt;script&gt;.xml - СЗВ-М за март 2016 г.")),
              std::string::npos);
    EXPECT_NE(page.find(U(", рег. № &lt;reg&gt;; кол-во строк в СЗВ-М - 1, дата заполнения "
                          "(гггг-мм-дд) - 2016-04-0&quot;1&quot;</p>\r\n")),
              std::string::npos);
    // On the page the guillemets and the apostrophe become entities while the lone & stays as it
    // is. The workbook does the reverse for two of them: it writes &amp;amp; for the ampersand and
    // leaves the guillemets.
    EXPECT_NE(
        page.find(U("страхователь - &lt;b&gt;ООО &laquo;Щит&raquo; & &#039;Меч&#039;&lt;/b&gt;")),
        std::string::npos);
    EXPECT_NE(page.find("        <td>&lt;snils&gt;</td>\r\n"), std::string::npos);
    EXPECT_NE(page.find("        <td class=\"counttd\">&lt;1234567&gt;</td>\r\n"),
              std::string::npos);
    // Presence texts are the engine's own references and are written as they are.
    EXPECT_NE(page.find("        <td class=\"normal\"><1></td>\r\n"), std::string::npos);
}

TEST(SaveHTML, CallerErrorsInPeriodsThrowOutOfRange) {
    TTempDir dir;
    TSZVMZorvanProt badQuarter;
    badQuarter.AddStrakh("N", "1");
    badQuarter.SetNotCompared("1");
    // This insurer's months are still 0, which would throw if it were compared. Its periods are
    // therefore not looked at when it isn't.
    EXPECT_NO_THROW(badQuarter.SaveHTML(dir.Path() / "a.html"));  // not compared: no groups
    badQuarter.AddStrakh("M", "2");
    // The periods are valid here, so the exception below can come only from quarter 5.
    // AddSZVRSVDiff accepts that quarter, and it is refused when the document is saved.
    badQuarter.SetPeriods("2", 2016, 1, 2016, 2);
    badQuarter.AddSZVRSVDiff("2", 2016, 5, TSZVRSVDiff{});
    EXPECT_THROW(badQuarter.SaveHTML(dir.Path() / "b.html"), std::out_of_range);
    EXPECT_THROW(badQuarter.SaveExcelXML(dir.Path() / "b.xml"), std::out_of_range);

    TSZVMZorvanProt badMonth;
    badMonth.AddStrakh("N", "1");
    // SetPeriods stores month 0 without complaint; as with the quarter, the range is checked on
    // saving, in both forms.
    badMonth.SetPeriods("1", 2016, 0, 2016, 1);
    EXPECT_THROW(badMonth.SaveHTML(dir.Path() / "c.html"), std::out_of_range);
    EXPECT_THROW(badMonth.SaveExcelXML(dir.Path() / "c.xml"), std::out_of_range);
}

TEST(SaveProtocol, UnwritablePathThrowsWriteErrorNamingTheFile) {
    TTempDir dir;
    TSZVMZorvanProt prot = SampleProt();
    // The parent folder is missing and SaveHTML is not expected to create it.
    const fs::path missing = dir.Path() / "no-such-folder" / "p.html";
    // A plain try is used because the caught error is examined: it must carry the path and name it
    // in its text. FAIL covers the case where nothing is thrown.
    try {
        prot.SaveHTML(missing);
        FAIL() << "no error";
    } catch (const tarvello::protwriter::TWriteError& error) {
        EXPECT_EQ(error.Path(), missing);
        EXPECT_NE(std::string(error.what()).find(missing.string()), std::string::npos);
    }
    // The target is the folder itself, which can't be opened as a file for writing.
    EXPECT_THROW(prot.SaveExcelXML(dir.Path()), tarvello::protwriter::TWriteError);
}

TEST(SaveProtocol, FullDiskThrowsWriteError) {
    // On Linux /dev/full opens normally and fails each write with "no space left", so the error
    // has to be noticed while writing or at the last flush and not on opening, as in the test
    // above.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TSZVMZorvanProt prot = SampleProt();
    EXPECT_THROW(prot.SaveHTML("/dev/full"), tarvello::protwriter::TWriteError);
    EXPECT_THROW(prot.SaveExcelXML("/dev/full"), tarvello::protwriter::TWriteError);
}

// ---- Real clients --------------------------------------------------------------------------

TEST(SaveExcelXML, WorkbooksAreWellFormedWhateverTheTexts) {
    if (!HasProgram("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    TTempDir dir;
    struct TCase {
        const char* name;
        TSZVMZorvanProt prot;
    } cases[] = {
        {"empty", TSZVMZorvanProt{}}, {"sample", SampleProt()}, {"hostile", HostileProt()}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = dir.Path() / (std::string(c.name) + ".xml");
        c.prot.SaveExcelXML(out);
        // With --noout xmllint only parses the file and prints no document; it exits with a
        // nonzero status if the XML is not well formed.
        const std::string command = "xmllint --noout '" + out.string() + "' 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    const std::string hostile = ReadBytes(dir.Path() / "hostile.xml");
    // The control character has become a question mark, and the angle brackets and the ampersand
    // are encoded.
    EXPECT_NE(hostile.find(U("Предупреждение: &lt;i&gt; &amp; ? «»")), std::string::npos);
    // Excel allows angle brackets in a sheet name, so they are kept and only encoded for the
    // attribute.
    EXPECT_NE(hostile.find(U(" <Worksheet ss:Name=\"Результаты - 77&lt;01&gt;\">")),
              std::string::npos);
}

// Excel refuses a whole workbook over one bad sheet name; ИНН values that are no ИНН must not
// make one, and a well-formed ИНН keeps its name.
TEST(SaveExcelXML, SheetNamesOfOddInnAreValidAndUnique) {
    if (!HasProgram("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    TTempDir dir;
    TSZVMZorvanProt prot;
    // Excel limits a sheet name to 31 characters and forbids / and : in it. "Результаты - " takes
    // 13, leaving 18 for the ИНН, and "РСВ-СЗВ - " takes 10, leaving 21. Both 12/34 and 12:34
    // become 12_34, so the second gets " (2)".
    for (const std::string_view inn :
         {"7701000001", "12/34", "12:34", "1234567890123456789012", "12345678901234567890xx"}) {
        prot.AddStrakh(U("ООО"), inn);
        // No periods are set here, and a compared insurer with month 0 would make saving throw.
        // The row added below is what brings up the РСВ-СЗВ sheet.
        prot.SetNotCompared(inn);
        TSZVRSVDiff diff;
        diff.FIO = U("Иванов");
        prot.AddSZVRSVDiff(inn, 2017, 1, diff);
    }
    const fs::path out = dir.Path() / "book.xml";
    // The last two ИНН agree in their first 18 characters, so the second results name is cut to 14
    // characters to fit " (2)": 13 + 14 + 4 = 31. Within 21 characters they differ, so the
    // comparison sheets need no suffix.
    prot.SaveExcelXML(out);
    EXPECT_EQ(tarvello::testkit::WorksheetNames(out),
              (std::vector<std::string>{
                  "Титул", "Результаты - 7701000001", "РСВ-СЗВ - 7701000001", "Результаты - 12_34",
                  "РСВ-СЗВ - 12_34", "Результаты - 12_34 (2)", "РСВ-СЗВ - 12_34 (2)",
                  "Результаты - 123456789012345678", "РСВ-СЗВ - 123456789012345678901",
                  "Результаты - 12345678901234 (2)", "РСВ-СЗВ - 12345678901234567890x"}));
}

std::string CsvOf(const fs::path& folder, const std::string& sheetUtf8) {
    // The conversion leaves a file for each sheet, named after the workbook and the sheet, so the
    // workbook has to be saved as book.xml for this name to match.
    return ReadBytes(folder / ("book-" + sheetUtf8 + ".csv"));
}

TEST(SaveExcelXML, LibreOfficeReadsSheetsAndCells) {
    if (!HasProgram("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    TTempDir dir;
    TSZVMZorvanProt prot = SampleProt();
    prot.SaveExcelXML(dir.Path() / "book.xml");
    const fs::path csv = dir.Path() / "out";
    ASSERT_TRUE(WorkbookToCsv(dir.Path() / "book.xml", csv));

    const std::string title = CsvOf(csv, "Титул");
    ASSERT_FALSE(title.empty()) << "LibreOffice wrote no title sheet";
    EXPECT_NE(title.find("Протокол сверки форм СЗВ-М"), std::string::npos);
    // The CSV files are UTF-8, so literals are compared without U. The name comes back with its
    // plain & and guillemets, which shows that the encoding in the workbook is undone on reading.
    EXPECT_NE(title.find("1. ПФР_1.xml - СЗВ-М за январь 2017 г., исходная, страхователь - "
                         "ООО «Ромашка» & Co"),
              std::string::npos);
    EXPECT_NE(title.find("Повторяющийся СНИЛС <не указан> в строках 1, 2"), std::string::npos);

    const std::string results = CsvOf(csv, "Результаты - 7701234567");
    EXPECT_NE(results.find("Страхователь: ООО «Ромашка» & Co; ИНН 7701234567"), std::string::npos);
    // Абрамов was added second and comes out as row 1, though the test never calls SortForOutput.
    // The СНИЛС 22233344455 is written as 222-333-444 55.
    EXPECT_NE(results.find("\n1,222-333-444 55,Абрамов Антон Ильич,770100000011,"),
              std::string::npos);

    const std::string comparison = CsvOf(csv, "РСВ-СЗВ - 7701234567");
    // Ёлкина was added second but sorts first. The three СЗВ-М months come before the three РСВ
    // months: her flags false, true, false give нет, Д2/2, нет, followed by three нет and the mark
    // that there is a difference.
    EXPECT_NE(
        comparison.find("\n1,Ёлкина Елена Петровна,333-444-555 66,нет,Д2/2,нет,нет,нет,нет,Есть"),
        std::string::npos);
    EXPECT_FALSE(CsvOf(csv, "РСВ-СЗВ - 500100732259").empty());
    EXPECT_FALSE(CsvOf(csv, "Результаты - 7702000000").empty());
    // Without comparison rows there must be no sheet at all, not an empty one.
    EXPECT_FALSE(fs::exists(csv / "book-РСВ-СЗВ - 7702000000.csv"));
}

}  // namespace

namespace {

// The page as headless Chromium builds it, serialised as UTF-8.
std::string ChromiumDom(const fs::path& page, const fs::path& workDir) {
    // A profile inside the test's own folder keeps the run apart from any browser already open,
    // and it goes away with the folder.
    const fs::path profile = workDir / "chromium-profile";
    const fs::path dom = workDir / "dom.html";
    const std::string command =
        "chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
        "--disable-background-networking --disable-component-update --disable-sync "
        "--user-data-dir='" +
        profile.string() + "' --dump-dom 'file://" + page.string() + "' > '" + dom.string() +
        "' 2>/dev/null";
    // A failed start is answered with an empty text, so callers have to check for that before
    // searching. The browser's own messages are discarded.
    if (std::system(command.c_str()) != 0) return {};
    return ReadBytes(dom);
}

TEST(SaveHTML, ChromiumShowsCyrillicTextAndNoInjectedMarkup) {
    if (!HasProgram("chromium")) GTEST_SKIP() << "Chromium is not installed";
    TTempDir dir;
    TSZVMZorvanProt sample = SampleProt();
    sample.SaveHTML(dir.Path() / "sample.html");
    // The browser has decoded the page and its entities, so the guillemets are looked for as plain
    // UTF-8 characters. The ampersand is &amp;amp; again because writing the DOM out encodes it.
    const std::string dom = ChromiumDom(dir.Path() / "sample.html", dir.Path());
    ASSERT_FALSE(dom.empty()) << "Chromium produced nothing";
    EXPECT_NE(dom.find("<h1>Протокол сверки форм СЗВ-М</h1>"), std::string::npos);
    EXPECT_NE(dom.find("<h3>Страхователь: ООО «Ромашка» &amp; Co; ИНН 7701234567"),
              std::string::npos);
    EXPECT_NE(dom.find("<td class=\"texttd\">Ёлкина Елена Петровна</td>"), std::string::npos);
    EXPECT_NE(dom.find("<td class=\"error\">Есть</td>"), std::string::npos);

    TSZVMZorvanProt hostile = HostileProt();
    hostile.SaveHTML(dir.Path() / "hostile.html");
    const std::string hostileDom = ChromiumDom(dir.Path() / "hostile.html", dir.Path());
    ASSERT_FALSE(hostileDom.empty());
    // The tag is searched for without its closing bracket, so one with attributes would be found
    // too. This checks what the browser built from the page, where the encoding test above looks
    // only at the bytes.
    EXPECT_EQ(hostileDom.find("<script"), std::string::npos);
    EXPECT_EQ(hostileDom.find("<b>"), std::string::npos);
    EXPECT_NE(hostileDom.find("ПФР_&lt;script&gt;.xml"), std::string::npos);
}

}  // namespace
