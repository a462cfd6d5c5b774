// The monthly personal data (ПСВ) in a whole run: found and read with the other reports, listed
// in the short protocol, compared with the РСВ quarter by quarter and chained with SZV-M months.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/zorvan.h"
#include "tests/testkit.h"
#include "text/cp1251.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;
using testkit::ReadBytes;
using testkit::TTempDir;

const fs::path SampleDir = fs::path(TARVELLO_TEST_DATA) / "psv2023";

std::string W(std::string_view utf8) { return cp1251::FromUtf8(utf8); }

// A file named like a ПСВ whose КНД is the РСВ's.
std::string OtherForm() {
    return W(
        "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<Файл ИдФайл=\"x\" "
        "ВерсФорм=\"5.01\"><Документ КНД=\"1151111\" ДатаДок=\"16.02.2026\" НомКорр=\"0\" "
        "Период=\"01\" ОтчетГод=\"2026\"/></Файл>\r\n");
}

void CopySample(const fs::path& folder) {
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(SampleDir)) {
        if (entry.path().extension() == ".xml") {
            fs::copy_file(entry.path(), folder / entry.path().filename());
        }
    }
}

// The protocol of a run as UTF-8 text.
std::string RunFolder(const fs::path& folder, const fs::path& output, int format,
                      bool subDirs = false) {
    zorvan::TZorvanApp app;
    app.Directory = folder;
    app.SubDirs = subDirs;
    app.ProtFormat = format;
    app.OutputPath = output;
    EXPECT_TRUE(app.Run());
    return cp1251::ToUtf8(ReadBytes(output));
}

// ПСВ files are found whatever the case of their names, in subfolders too; one that is not a
// ПСВ is named with its reason. The protocol lists them under a heading of their own, and a
// folder of ПСВ and РСВ alone says nothing of SZV-M or RSV-1 files in its headings.
TEST(PSVRun, FindsListsAndNamesPSVFiles) {
    TTempDir dir;
    const fs::path folder = dir.Path() / "reports";
    CopySample(folder);
    fs::create_directories(folder / "sub");
    const fs::path first =
        "NO_PERSSVFL_3525_3525_3525410877352501001_20260216_FCC5DB6C-5105-48A7-9686-"
        "476937DBF6EC.xml";
    fs::rename(folder / first, folder / "sub" / "no_perssvfl_january.XML");
    testkit::WriteBytes(folder / "NO_PERSSVFL_other.xml", OtherForm());

    zorvan::TZorvanApp app;
    app.Directory = folder;
    app.SubDirs = true;
    app.OutputPath = dir.Path() / "p.html";
    ASSERT_TRUE(app.Run());
    EXPECT_EQ(app.Files().PSV.size(), 5u);
    EXPECT_EQ(app.Files().RSV2017.size(), 3u);
    ASSERT_EQ(app.UnreadFiles().size(), 1u);
    EXPECT_EQ(app.UnreadFiles()[0].Shown, "NO_PERSSVFL_other.xml");
    EXPECT_EQ(cp1251::ToUtf8(app.UnreadFiles()[0].Reason),
              "Файл не является персонифицированными сведениями о физических лицах: форма по "
              "КНД 1151111 вместо 1151162.");
    ASSERT_NE(app.ResultFor("3525410877"), nullptr);
    EXPECT_TRUE(app.ResultFor("3525410877")->HasPSV);

    const std::string page = cp1251::ToUtf8(ReadBytes(dir.Path() / "p.html"));
    EXPECT_NE(page.find("<h1>Протокол сверки форм ПСВ и РСВ</h1>"), std::string::npos);
    EXPECT_NE(page.find("<h2>Проверяемые файлы ПСВ"), std::string::npos);
    EXPECT_NE(page.find("no_perssvfl_january.XML - ПСВ за январь 2026 г., первичные, "
                        "страхователь - "),
              std::string::npos);
    EXPECT_NE(page.find("- ПСВ за январь 2026 г., корректирующие № 1, "), std::string::npos);
    EXPECT_NE(page.find("NO_PERSSVFL_other.xml"), std::string::npos);
    EXPECT_EQ(page.find("СЗВ-М:"), std::string::npos);
    EXPECT_EQ(page.find("РСВ-1"), std::string::npos);
    EXPECT_EQ(page.find("рег. №"), std::string::npos);

    const std::string book = RunFolder(folder, dir.Path() / "p.xml", zorvan::WorkbookFormat, true);
    EXPECT_NE(book.find(">Протокол сверки форм ПСВ и РСВ<"), std::string::npos);
    EXPECT_NE(book.find(">Сведения о файлах ПСВ"), std::string::npos);
    EXPECT_NE(book.find("1. no_perssvfl_january.XML - ПСВ за январь 2026 г."), std::string::npos);
    EXPECT_EQ(book.find("СЗВ-М"), std::string::npos);
}

// A run needs a monthly report: ПСВ files that cannot be read are said to be so, and a folder
// with neither SZV-M nor ПСВ keeps its message.
TEST(PSVRun, NeedsAMonthlyReport) {
    TTempDir dir;
    testkit::WriteBytes(dir.Path() / "NO_PERSSVFL_other.xml", OtherForm());
    zorvan::TZorvanApp app;
    app.Directory = dir.Path();
    app.OutputPath = dir.Path() / "p.html";
    EXPECT_FALSE(app.Run());
    EXPECT_EQ(cp1251::ToUtf8(app.ErrorText),
              "Не удалось прочитать ни одного файла СЗВ-М. Сверка невозможна.");
    EXPECT_EQ(app.Failure, zorvan::TFailure::NoneReadable);
    EXPECT_EQ(cp1251::ToUtf8(app.FailureText),
              "Найдено файлов ПСВ: 1, но ни один не удалось прочитать.");
    EXPECT_FALSE(fs::exists(dir.Path() / "p.html"));

    fs::remove(dir.Path() / "NO_PERSSVFL_other.xml");
    EXPECT_FALSE(app.Run());
    EXPECT_EQ(app.Failure, zorvan::TFailure::NoReports);
}

std::size_t CountOf(const std::string& text, std::string_view piece) {
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + piece.size())) {
        ++count;
    }
    return count;
}

// The sample folder's findings, read from its EXPECTED.md: three discrepancies (C6 only in the
// РСВ in January, C8's May sums, C9 only in the ПСВ in May), the headcounts of January,
// February and May, no warnings. The January ПСВ corrective (C2), the РСВ corrective (C7), a
// month of 0.00 on both sides (C5) and two rows of one month (C12) are no findings.
TEST(PSVRun, FindsWhatTheSampleFolderHolds) {
    TTempDir dir;
    zorvan::TZorvanApp app;
    app.Directory = SampleDir;
    app.OutputPath = dir.Path() / "p.html";
    ASSERT_TRUE(app.Run());
    const zorvan::TInsurerResult* result = app.ResultFor("3525410877");
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->PSVQuarters.size(), 2u);
    EXPECT_EQ(result->PSVQuarters[0].DiffCount, 1);
    EXPECT_EQ(result->PSVQuarters[1].DiffCount, 2);
    // A 2026 РСВ of an insurer with ПСВ is compared with ПСВ alone, not with SZV-M.
    EXPECT_TRUE(result->Quarters.empty());

    const std::vector<std::string> findings = {
        "Хромов Павел Ильич",       "Есть: январь - нет в ПСВ, РСВ 30 000.00",
        "Зуева Марина Викторовна",  "Есть: май - ПСВ 45 000.00, РСВ 47 500.00",
        "Гаврилов Тимур Рашидович", "Есть: май - ПСВ 18 000.00, нет в РСВ"};
    const std::vector<std::string> headcounts = {
        "январь 8 / 9 (расхождение)", "февраль 9 / 10 (расхождение)", "май 9 / 8 (расхождение)"};
    const std::string page = cp1251::ToUtf8(ReadBytes(dir.Path() / "p.html"));
    for (const std::string& text : findings) {
        EXPECT_NE(page.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(CountOf(page, "<td class=\"error\">Есть: "), 3u);
    for (const std::string& text : headcounts) {
        EXPECT_NE(page.find("<span class=\"error\">" + text + "</span>"), std::string::npos)
            << text;
    }
    EXPECT_EQ(CountOf(page, "(расхождение)"), 3u);
    EXPECT_NE(page.find("март 9 (раздел 3 РСВ) / 9</p>"), std::string::npos);
    EXPECT_NE(page.find("июнь 8 (раздел 3 РСВ) / 8</p>"), std::string::npos);
    EXPECT_EQ(page.find("предупреждение"), std::string::npos);
    EXPECT_EQ(page.find("Сорокина"), std::string::npos);
    EXPECT_EQ(page.find("53 800.00"), std::string::npos);

    const std::string book = RunFolder(SampleDir, dir.Path() / "p.xml", zorvan::WorkbookFormat);
    for (const std::string& text : findings) {
        EXPECT_NE(book.find(">" + text + "<"), std::string::npos) << text;
    }
    EXPECT_EQ(CountOf(book, ">Есть: "), 3u);
    for (const std::string& text : headcounts) {
        EXPECT_NE(book.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(CountOf(book, "(расхождение)"), 3u);
    EXPECT_EQ(book.find("предупреждение"), std::string::npos);
    EXPECT_NE(book.find("<Worksheet ss:Name=\"ПСВ-РСВ - 3525410877\">"), std::string::npos);
    if (testkit::HasProgram("xmllint")) {
        EXPECT_EQ(
            std::system(("xmllint --noout " + testkit::ShellQuote((dir.Path() / "p.xml").string()) +
                         " 2>/dev/null")
                            .c_str()),
            0);
    }
}

// A name that differs beyond letter case, or another ИНН, for the same СНИЛС is a warning and
// no discrepancy.
TEST(PSVRun, OtherNameOrInnIsAWarning) {
    TTempDir dir;
    auto psvFile = std::make_unique<psv2023::TPSVFile>();
    psvFile->FileName = "NO_PERSSVFL_a.xml";
    psvFile->Inn = "7701234567";
    psvFile->Year = 2026;
    psvFile->Month = 1;
    psvFile->DocDate = "10.02.2026";
    for (const auto& [snils, surname, inn] :
         {std::tuple{"112-233-445 95", "ПЕТРОВА", "770100000001"},
          std::tuple{"112-233-445 96", "Сидорова", "770100000002"},
          std::tuple{"112-233-445 97", "Орлова", "770100000009"}}) {
        psv2023::TPSVPersonRec& p = psvFile->Persons.emplace_back();
        p.Number = static_cast<int>(psvFile->Persons.size());
        p.Snils = snils;
        p.Surname = W(surname);
        p.FirstName = W("Анна");
        p.Inn = inn;
        p.Sum = 100000;
    }
    auto calc = std::make_unique<rsv2017::TRSV2017File>();
    calc->FileName = "NO_RASCHSV_a.xml";
    calc->Inn = "7701234567";
    calc->Year = 2026;
    calc->Quarter = 1;
    calc->PeriodCode = 21;
    calc->DocDate = "20.04.2026";
    for (const auto& [snils, surname, inn] :
         {std::tuple{"112-233-445 95", "Петрова", "770100000001"},
          std::tuple{"112-233-445 96", "Смирнова", "770100000002"},
          std::tuple{"112-233-445 97", "Орлова", "770100000003"}}) {
        rsv2017::TRSVPersonRec& p = calc->Persons.emplace_back();
        p.Number = static_cast<int>(calc->Persons.size());
        p.Snils = snils;
        p.Surname = W(surname);
        p.FirstName = W("Анна");
        p.Inn = inn;
        p.Payments.push_back({1, true, 100000});
    }
    zorvan::TZorvanApp app;
    app.AddReport(std::move(psvFile));
    app.AddReport(std::move(calc));
    ASSERT_TRUE(app.Reconcile());
    const zorvan::TInsurerResult* result = app.ResultFor("7701234567");
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->PSVQuarters.size(), 1u);
    EXPECT_EQ(result->PSVQuarters[0].DiffCount, 0);
    const auto& groups = app.ShortProt().Strakhs().at(0).PSVGroups;
    ASSERT_EQ(groups.size(), 1u);
    std::vector<std::string> warnings;
    for (const auto& row : groups[0].Items) warnings.push_back(cp1251::ToUtf8(row.Warnings));
    // In section 3 order until the protocol is written.
    EXPECT_EQ(warnings, (std::vector<std::string>{"", "ФИО в ПСВ за январь: Сидорова Анна",
                                                  "ИНН в ПСВ за январь: 770100000009"}));
}

// The monthly lists of the sample: ПСВ months and, for March and June, section 3. The latest
// comparison is May (ПСВ) against June (the half-year РСВ's month 3 rows).
TEST(PSVRun, ChainsTheMonthsOfASampleOfPSVAlone) {
    TTempDir dir;
    zorvan::TZorvanApp app;
    app.Directory = SampleDir;
    app.OutputPath = dir.Path() / "p.html";
    ASSERT_TRUE(app.Run());
    const std::string inn = "3525410877";
    const zorvan::TInsurerResult& result = *app.ResultFor(inn);
    ASSERT_TRUE(result.Compared);
    EXPECT_EQ(result.Prev, (zorvan::TPeriod{2026, 5}));
    EXPECT_EQ(result.Last, (zorvan::TPeriod{2026, 6}));
    EXPECT_EQ(result.Hired, 1);
    EXPECT_EQ(result.Dismissed, 2);
    EXPECT_EQ(result.Changed, 0);
    EXPECT_EQ(result.LastCount, 8);
    EXPECT_EQ(app.Months(inn).size(), 6u);
    const std::vector<int> sizes = {8, 9, 9, 9, 9, 8};
    for (int month = 1; month <= 6; ++month) {
        const zorvan::TStrakhSotrListByPer* set = app.MonthSet(inn, {2026, month});
        ASSERT_NE(set, nullptr) << month;
        EXPECT_EQ(set->Count(), static_cast<std::size_t>(sizes[month - 1])) << month;
        EXPECT_EQ(set->Source, month % 3 == 0 ? psv::TListSource::RSV : psv::TListSource::PSV);
        // The sets refer to the records, those drawn from section 3 too: still there after the
        // run.
        // Each is found by its СНИЛС as SZV-M keeps it, the 11 digits.
        for (std::size_t k = 0; k < set->Count(); ++k) {
            const zorvan::TSZVMSotrView person = set->EmployeeAt(k);
            EXPECT_FALSE(person.Surname.empty()) << month << ", " << k;
            EXPECT_EQ(person.Snils.size(), 11u) << month << ", " << k;
            EXPECT_EQ(set->FindBySnils(person.Snils), static_cast<int>(k)) << month << ", " << k;
        }
    }

    const std::string page = cp1251::ToUtf8(ReadBytes(dir.Path() / "p.html"));
    EXPECT_NE(page.find("Сверяемые периоды: май 2026 г., июнь 2026 г."), std::string::npos);
    EXPECT_NE(page.find("отсутствующих в разделе 3 РСВ за последний отчётный период, но "
                        "указанных в ПСВ за предыдущий отчётный период."),
              std::string::npos);
    const auto section = [&page](std::string_view from, std::string_view to) {
        const std::size_t begin = page.find(from);
        return page.substr(begin, page.find(to, begin) - begin);
    };
    const std::string dismissed = section("<h4>Уволенные сотрудники", "<h4>Принятые");
    const std::string hired = section("<h4>Принятые сотрудники", "<h4>Сотрудники с изм");
    EXPECT_NE(dismissed.find("Гаврилов Тимур Рашидович"), std::string::npos);
    EXPECT_NE(dismissed.find("Бурцев Алексей Николаевич"), std::string::npos);
    EXPECT_EQ(CountOf(dismissed, "<td class=\"summtd\">"), 2u);
    EXPECT_NE(hired.find("Никонова Алёна Вадимовна"), std::string::npos);
    EXPECT_NE(hired.find("158-042-713 58"), std::string::npos);
    EXPECT_EQ(CountOf(hired, "<td class=\"summtd\">"), 1u);
    EXPECT_NE(page.find("Сотрудники с изменившимися данными отсутствуют."), std::string::npos);

    // The workbook's results sheet says the same.
    const std::string book = RunFolder(SampleDir, dir.Path() / "p.xml", zorvan::WorkbookFormat);
    const std::size_t sheet = book.find("<Worksheet ss:Name=\"Результаты - 3525410877\">");
    ASSERT_NE(sheet, std::string::npos);
    const std::string results = book.substr(sheet, book.find("</Worksheet>", sheet) - sheet);
    EXPECT_NE(results.find(">Сверяемые периоды: май 2026 г., июнь 2026 г.<"), std::string::npos);
    const std::size_t hiredAt = results.find(">Принятые сотрудники<");
    const std::size_t changedAt = results.find(">Сотрудники с изменившимися данными (ФИО, ИНН)<");
    ASSERT_NE(hiredAt, std::string::npos);
    const std::string bookDismissed = results.substr(0, hiredAt);
    const std::string bookHired = results.substr(hiredAt, changedAt - hiredAt);
    EXPECT_NE(bookDismissed.find(">Гаврилов Тимур Рашидович<"), std::string::npos);
    EXPECT_NE(bookDismissed.find(">Бурцев Алексей Николаевич<"), std::string::npos);
    EXPECT_EQ(bookDismissed.find(">Никонова Алёна Вадимовна<"), std::string::npos);
    EXPECT_NE(bookHired.find(">Никонова Алёна Вадимовна<"), std::string::npos);
    EXPECT_EQ(bookHired.find(">Гаврилов Тимур Рашидович<"), std::string::npos);
    EXPECT_NE(results.find(">Сотрудники с изменившимися данными отсутствуют.<"), std::string::npos);
}

szvm::TSZVMFileRec Row(int number, std::string_view surname, std::string_view snils,
                       std::string_view inn = "") {
    szvm::TSZVMFileRec row;
    row.Number = number;
    row.Surname = W(surname);
    row.FirstName = W("Анна");
    row.Patronymic = W("Петровна");
    row.Snils = snils;
    row.Inn = inn;
    return row;
}

psv2023::TPSVPersonRec PSVPerson(int number, std::string_view surname, std::string_view snils,
                                 std::string_view firstName = "Анна",
                                 std::string_view patronymic = "Петровна") {
    psv2023::TPSVPersonRec p;
    p.Number = number;
    p.Surname = W(surname);
    p.FirstName = W(firstName);
    p.Patronymic = W(patronymic);
    p.Snils = snils;
    return p;
}

// December 2022's SZV-M against January 2023's ПСВ: matched on the СНИЛС digits whichever way
// they are written; a name in other letter case is no change, another surname is.
TEST(PSVRun, ChainsDecember2022SZVMWithJanuary2023PSV) {
    auto szvmFile = std::make_unique<szvm::TSZVMFile>();
    szvmFile->FileName = W("ПФР_декабрь.xml");
    szvmFile->Inn = "7701234567";
    szvmFile->Year = 2022;
    szvmFile->Month = 12;
    szvmFile->FormType = 1;
    szvmFile->FillDate = "2023-01-10";
    szvmFile->InsurerName = W("ООО Ромашка");
    szvmFile->Persons = {Row(1, "Иванова", "11223344595"), Row(2, "Петрова", "11223344596"),
                         Row(3, "Орлова", "11223344598", "770100000001")};
    auto psvFile = std::make_unique<psv2023::TPSVFile>();
    psvFile->FileName = "NO_PERSSVFL_a.xml";
    psvFile->Inn = "7701234567";
    psvFile->Year = 2023;
    psvFile->Month = 1;
    psvFile->DocDate = "10.02.2023";
    psvFile->Persons = {PSVPerson(1, "ИВАНОВА", "112-233-445 95", "АННА", "ПЕТРОВНА"),
                        PSVPerson(2, "Сидорова", "112-233-445-97"),
                        PSVPerson(3, "Смирнова", "112-233-445 98")};

    zorvan::TZorvanApp app;
    app.AddReport(std::move(szvmFile));
    app.AddReport(std::move(psvFile));
    ASSERT_TRUE(app.Reconcile());
    const zorvan::TInsurerResult& result = *app.ResultFor("7701234567");
    ASSERT_TRUE(result.Compared);
    EXPECT_EQ(result.Prev, (zorvan::TPeriod{2022, 12}));
    EXPECT_EQ(result.Last, (zorvan::TPeriod{2023, 1}));
    EXPECT_EQ(result.PrevSource, psv::TListSource::SZVM);
    EXPECT_EQ(result.LastSource, psv::TListSource::PSV);
    const prot::TZorvanStrakhRec& block = app.ShortProt().Strakhs().at(0);
    ASSERT_EQ(block.Hired.size(), 1u);
    EXPECT_EQ(block.Hired[0].SNILS, "11223344597");
    ASSERT_EQ(block.Dismissed.size(), 1u);
    EXPECT_EQ(block.Dismissed[0].SNILS, "11223344596");
    ASSERT_EQ(block.Changed.size(), 1u);
    EXPECT_EQ(cp1251::ToUtf8(block.Changed[0].NewFIO), "Смирнова Анна Петровна");
    EXPECT_EQ(block.Current.size(), 3u);
    EXPECT_EQ(cp1251::ToUtf8(block.LastForm), "ПСВ");
}

// The full protocol shows ПСВ records in their months like SZV-M rows (an annulling record in
// red), and a month drawn from section 3 by its РСВ and the person's number there.
TEST(PSVRun, FullProtocolShowsPSVRecordsAndMonthsFromTheRSV) {
    TTempDir dir;
    zorvan::TZorvanApp app;
    app.Directory = SampleDir;
    app.ProtType = zorvan::FullForm;
    app.OutputPath = dir.Path() / "f.html";
    ASSERT_TRUE(app.Run());
    EXPECT_EQ(app.FullProt().PSVFiles().size(), 5u);
    EXPECT_EQ(app.FullProt().RSV2017Files().size(), 3u);
    const std::string page = cp1251::ToUtf8(ReadBytes(dir.Path() / "f.html"));
    EXPECT_NE(page.find("<h1>Протокол сверки форм ПСВ и РСВ</h1>"), std::string::npos);
    EXPECT_NE(page.find("<h2>Проверяемые файлы ПСВ"), std::string::npos);
    EXPECT_EQ(page.find("Проверяемые файлы форм СЗВ-М"), std::string::npos);
    // C2 in January: the primary's record, then the corrective's new and annulling records.
    EXPECT_NE(
        page.find("ПСВ <span class=\"normal\">1/7</span>, ПСВ <span class=\"normal\">2/1</span>, "
                  "ПСВ <span class=\"error\">2/2</span>"),
        std::string::npos);
    // C10 in June: person 7 of the half-year РСВ, the third calculation.
    const std::size_t c10 = page.find("Никонова Алёна Вадимовна");
    ASSERT_NE(c10, std::string::npos);
    EXPECT_NE(page.find("<td class=\"texttd\">РСВ 3/7</td>", c10), std::string::npos);

    app.ProtFormat = zorvan::WorkbookFormat;
    app.OutputPath = dir.Path() / "f.xml";
    ASSERT_TRUE(app.Run());
    const std::string book = cp1251::ToUtf8(ReadBytes(dir.Path() / "f.xml"));
    EXPECT_NE(book.find(">ПСВ 1/7, ПСВ 2/1, ПСВ-А 2/2<"), std::string::npos);
    EXPECT_NE(book.find(">РСВ 3/7<"), std::string::npos);
}

// With the extra checks: a primary ПСВ and a primary РСВ dated after their deadlines (correctives
// have none), a СНИЛС with wrong check digits, and the summary's count of ПСВ discrepancies.
TEST(PSVRun, ExtraChecksWarnOfDeadlinesAndCheckDigitsAndCountDiscrepancies) {
    const auto psvFile = [](int corr, std::string_view date) {
        auto f = std::make_unique<psv2023::TPSVFile>();
        f->FileName = "NO_PERSSVFL_" + std::to_string(corr) + ".xml";
        f->Inn = "3525410877";
        f->Year = 2026;
        f->Month = 1;
        f->CorrNumber = corr;
        f->DocDate = date;
        f->Persons = {PSVPerson(1, "Малахов", "163-472-915 78"),
                      PSVPerson(2, "Зуева", "117-264-539 54")};
        f->Persons[0].Sum = 100;
        return f;
    };
    auto calc = std::make_unique<rsv2017::TRSV2017File>();
    calc->FileName = "NO_RASCHSV_a.xml";
    calc->Inn = "3525410877";
    calc->Year = 2026;
    calc->Quarter = 1;
    calc->PeriodCode = 21;
    calc->DocDate = "28.04.2026";
    rsv2017::TRSVPersonRec& p = calc->Persons.emplace_back();
    p.Number = 1;
    p.Snils = "163-472-915 78";
    p.Surname = W("Малахов");
    p.FirstName = W("Анна");
    p.Patronymic = W("Петровна");
    p.Payments.push_back({1, true, 200});

    zorvan::TZorvanApp app;
    app.ExtraChecks = true;
    app.AddReport(psvFile(0, "26.02.2026"));
    app.AddReport(psvFile(1, "20.03.2026"));
    app.AddReport(std::move(calc));
    ASSERT_TRUE(app.Reconcile());
    const auto utf8 = [](const std::vector<std::string>& texts) {
        std::vector<std::string> all;
        for (const std::string& text : texts) all.push_back(cp1251::ToUtf8(text));
        return all;
    };
    const prot::TSZVMZorvanProt& doc = app.ShortProt();
    ASSERT_EQ(doc.PSVFiles().size(), 2u);
    // The warnings are the insurer's, each once (Зуева's СНИЛС stands in both ПСВ files), not
    // the files'.
    EXPECT_TRUE(doc.PSVFiles()[0].Msgs.empty());
    EXPECT_TRUE(doc.PSVFiles()[1].Msgs.empty());
    EXPECT_TRUE(doc.RSV2017Files().at(0).Msgs.empty());
    ASSERT_NE(doc.Summary(), nullptr);
    ASSERT_EQ(doc.Summary()->Strakhs.size(), 1u);
    EXPECT_EQ(utf8(doc.Summary()->Strakhs[0].Warnings),
              (std::vector<std::string>{
                  "Сотрудник Зуева Анна Петровна со СНИЛС 117-264-539 54: неверное контрольное "
                  "число СНИЛС.",
                  "Первичные сведения ПСВ за январь 2026 г. датированы 26.02.2026, позже срока "
                  "представления 25.02.2026.",
                  "Первичный расчёт РСВ за 1 квартал 2026 г. датирован 28.04.2026, позже срока "
                  "представления 27.04.2026."}));
    const auto& quarters = doc.Summary()->Strakhs[0].PSVQuarters;
    ASSERT_EQ(quarters.size(), 1u);
    // Малахов's sums differ, Зуева is in the ПСВ alone.
    EXPECT_EQ(quarters[0].DiffCount, 2);
}

}  // namespace
}  // namespace tarvello
