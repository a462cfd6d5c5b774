// The extra checks end to end on a small folder of four insurers: one compared with a quarter
// of RSV-1 and one without, one whose file repeats a СНИЛС, one with a missing month and a person
// reported twice, one with a single month that cancels a person never reported; wrong check
// digits (one СНИЛС written short), late files, a person whom SZV-M names in Latin letters and
// RSV-1 in Cyrillic, and a file that cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/zorvan.h"
#include "protocol/codes.h"
#include "protocol/warnings.h"
#include "tests/testkit.h"
#include "text/cp1251.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;
using testkit::ReadBytes;
using testkit::TTempDir;

const fs::path Folder = fs::path(TARVELLO_TEST_DATA) / "extra_checks" / "folder";

std::string C(std::string_view utf8) { return cp1251::FromUtf8(utf8); }

std::string RunFolder(const fs::path& output, int protFormat, bool extraChecks,
                      zorvan::TZorvanApp& app) {
    app.Reset();
    app.Directory = Folder;
    app.ProtFormat = protFormat;
    app.ExtraChecks = extraChecks;
    app.OutputPath = output;
    EXPECT_TRUE(app.Run());
    return ReadBytes(output);
}

// The messages of the protocol's file entry of this name, as UTF-8.
template <typename TFiles>
std::vector<std::string> MsgsOf(const TFiles& files, std::string_view name) {
    std::vector<std::string> texts;
    for (const auto& file : files) {
        if (file.FileName != C(name)) continue;
        for (const zorvrsvprot::TMsg& msg : file.Msgs) {
            texts.push_back((msg.Kind == 0 ? "warning: " : "error: ") + cp1251::ToUtf8(msg.Text));
        }
    }
    return texts;
}

// The page's part on ООО Альфа's third quarter: from its caption to the next quarter's.
std::string ThirdQuarterOfAlfa(const std::string& page) {
    const std::size_t q3 = page.find(C("<p>Отчётный период: 3 квартал 2016 г.</p>"));
    if (q3 == std::string::npos) return std::string();
    return page.substr(q3, page.find(C("Отчётный период: 4"), q3) - q3);
}

TEST(ExtraChecks, SummaryGivesMonthsReasonsCountsAndHeadcounts) {
    TTempDir dir;
    zorvan::TZorvanApp app;
    RunFolder(dir.Path() / "page.html", zorvan::HTMLFormat, true, app);
    const summary::TSummary* s = app.ShortProt().Summary();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->UnreadCount, 1);
    ASSERT_EQ(s->Strakhs.size(), 4u);

    // Protocol order is ИНН order.
    const summary::TStrakhSummary& gamma = s->Strakhs[0];
    const summary::TStrakhSummary& beta = s->Strakhs[1];
    const summary::TStrakhSummary& alfa = s->Strakhs[2];
    EXPECT_EQ(alfa.INN, "7723643863");
    EXPECT_EQ(alfa.Anchor, 3);

    EXPECT_TRUE(alfa.Compared);
    EXPECT_EQ((std::vector<int>{alfa.First.Month, alfa.Last.Month, alfa.LastCount, alfa.Hired,
                                alfa.Dismissed, alfa.Changed}),
              (std::vector<int>{7, 10, 3, 1, 0, 0}));
    EXPECT_TRUE(alfa.Missing.empty());
    ASSERT_EQ(alfa.Quarters.size(), 2u);
    const summary::TQuarterSummary& q3 = alfa.Quarters[0];
    EXPECT_EQ(q3.Quarter, 3);
    EXPECT_TRUE(q3.HasRSV);
    EXPECT_EQ(q3.DiffCount, 1);  // Сидоров: in SZV-M for August, no service in RSV-1
    const int q3Counts[3][3] = {{7, 2, 2}, {8, 3, 2}, {9, 2, 2}};
    for (int m = 0; m < 3; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(q3.Months[m].Month, q3Counts[m][0]);
        EXPECT_EQ(q3.Months[m].SZVMCount, q3Counts[m][1]);
        EXPECT_EQ(q3.Months[m].RSVCount, q3Counts[m][2]);
    }
    const summary::TQuarterSummary& q4 = alfa.Quarters[1];
    EXPECT_EQ(q4.Quarter, 4);
    EXPECT_FALSE(q4.HasRSV);
    EXPECT_EQ(
        (std::vector<int>{q4.Months[0].SZVMCount, q4.Months[1].SZVMCount, q4.Months[2].SZVMCount}),
        (std::vector<int>{3, 0, 0}));

    EXPECT_FALSE(beta.Compared);
    ASSERT_EQ(beta.Reasons.size(), 1u);
    EXPECT_EQ(cp1251::ToUtf8(beta.Reasons[0]), "в файле ПФР_beta_2016-07.xml повторяются СНИЛС");
    EXPECT_TRUE(beta.Quarters.empty());

    EXPECT_FALSE(gamma.Compared);
    ASSERT_EQ(gamma.Missing.size(), 1u);
    EXPECT_EQ(gamma.Missing[0].Month, 8);
    ASSERT_EQ(gamma.Reasons.size(), 2u);
    EXPECT_EQ(cp1251::ToUtf8(gamma.Reasons[0]),
              "в файле ПФР_gamma_2016-09_2.xml сотрудник Петров Пётр Петрович (СНИЛС "
              "087-654-321 02) указан повторно за сентябрь 2016 г.");
    EXPECT_EQ(cp1251::ToUtf8(gamma.Reasons[1]), "нет сведений СЗВ-М за август 2016 г.");

    const summary::TStrakhSummary& delta = s->Strakhs[3];
    EXPECT_FALSE(delta.Compared);
    ASSERT_EQ(delta.Reasons.size(), 2u);
    EXPECT_EQ(cp1251::ToUtf8(delta.Reasons[0]),
              "в отменяющем файле ПФР_delta_2016-07_3.xml сотрудник Иванов Иван Иванович (СНИЛС "
              "112-233-445 95) не найден в ранее поданных сведениях за июль 2016 г.");
    EXPECT_EQ(cp1251::ToUtf8(delta.Reasons[1]), "сведения СЗВ-М менее чем за два месяца");
}

// Check digits, deadlines and names that differ between SZV-M and RSV-1 are warnings on the
// insurer, each once however many files repeat it, the СНИЛС as the file writes it; the files'
// own entries keep only their errors.
TEST(ExtraChecks, GathersEachWarningOncePerInsurer) {
    TTempDir dir;
    zorvan::TZorvanApp app;
    RunFolder(dir.Path() / "page.html", zorvan::HTMLFormat, true, app);
    for (const auto& file : app.ShortProt().SZVMFiles()) {
        for (const zorvrsvprot::TMsg& msg : file.Msgs)
            EXPECT_NE(msg.Kind, codes::Warning) << cp1251::ToUtf8(file.FileName);
    }
    EXPECT_EQ(MsgsOf(app.ShortProt().RSV1Files(), "PFR-700-Y-2016-alfa-q3.xml"),
              std::vector<std::string>{});
    EXPECT_EQ(MsgsOf(app.ShortProt().SZVMFiles(), "ПФР_beta_2016-07.xml"),
              (std::vector<std::string>{
                  "error: СНИЛС 112-233-445 95 дублируется у сотрудников: Иванова Анна Ивановна "
                  "(ИНН не указан), Иванов Иван Иванович (ИНН не указан)"}));

    const summary::TSummary* s = app.ShortProt().Summary();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->Strakhs.size(), 4u);
    // Сидоров's wrong СНИЛС and ИНН stand in three SZV-M files and the RSV-1 file.
    const std::string sidorov = "Сотрудник Сидоров Семён Ильич со СНИЛС 112-233-445 96";
    const struct {
        std::string inn;
        std::vector<std::string> want;
    } cases[] = {
        {"500100732259", {}},
        {"7707123456", {"ИНН страхователя 7707123456: неверные контрольные цифры."}},
        {"7723643863",
         {sidorov + ": неверное контрольное число СНИЛС.",
          sidorov + ": неверные контрольные цифры ИНН 500100732258.",
          "Исходные сведения СЗВ-М за август 2016 г. заполнены 13.09.2016, позже срока "
          "представления 12.09.2016: возможен штраф 500 рублей за каждое застрахованное лицо, о "
          "котором поданы сведения.",
          "Исходные сведения РСВ-1 за 3 квартал 2016 г. составлены 22.11.2016, позже срока "
          "представления 21.11.2016: возможен штраф 5 % суммы взносов за последние три месяца "
          "периода за каждый полный или неполный месяц просрочки (не более 30 % и не менее 1000 "
          "рублей).",
          "Сотрудник со СНИЛС 087-654-321 02: ФИО в СЗВ-М «Petrov Pyotr Petrovich» "
          "(латиницей), в РСВ-1 «Петров Пётр Петрович»."}},
        // Written "137-402-918": named so, not reformatted.
        {"7800000002",
         {"Сотрудник Орлова Ольга  со СНИЛС 137-402-918: СНИЛС должен состоять из 11 цифр."}},
    };
    int total = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inn);
        const auto strakh =
            std::find_if(s->Strakhs.begin(), s->Strakhs.end(),
                         [&](const summary::TStrakhSummary& x) { return x.INN == c.inn; });
        ASSERT_NE(strakh, s->Strakhs.end());
        std::vector<std::string> texts;
        for (const std::string& text : summary::WarningTexts(*strakh))
            texts.push_back(cp1251::ToUtf8(text));
        EXPECT_EQ(texts, c.want);
        total += static_cast<int>(c.want.size());
    }
    EXPECT_EQ(summary::WarningCount(*s), total);
    // The insurer's result holds the name difference as found.
    const zorvan::TInsurerResult* alfa = app.ResultFor("7723643863");
    ASSERT_NE(alfa, nullptr);
    ASSERT_EQ(alfa->NameDiffs.size(), 1u);
    EXPECT_FALSE(alfa->NameDiffs[0].RSV2017);
    EXPECT_EQ(alfa->NameDiffs[0].Snils, "087-654-321 02");
}

TEST(ExtraChecks, PageStartsWithTheSummaryLinkedToEachSection) {
    TTempDir dir;
    zorvan::TZorvanApp app;
    const std::string page = RunFolder(dir.Path() / "page.html", zorvan::HTMLFormat, true, app);
    const std::size_t summary = page.find(C("  <h2>Сводка</h2>\r\n"));
    ASSERT_NE(summary, std::string::npos);
    // Right after the page header, the site link and «Что исправить», before the file lists.
    const std::string siteLine = C("Сайт программы</a></p>\r\n");
    const std::size_t fixes = page.find(C("  <h2>Что исправить</h2>\r\n"));
    EXPECT_EQ(page.rfind(siteLine, summary) + siteLine.size(), fixes);
    EXPECT_LT(fixes, summary);
    EXPECT_LT(summary, page.find(C("Проверяемые файлы СЗВ-М")));
    for (const char* fragment : {
             "  <p class=\"error\">Не удалось прочитать файлов: 1</p>\r\n",
             "    <td class=\"texttd\"><a href=\"#strakh3\">ООО Альфа</a></td>\r\n"
             "    <td class=\"texttd\">7723643863</td>\r\n"
             "    <td class=\"texttd\">июль 2016 г. - октябрь 2016 г.</td>\r\n"
             "    <td class=\"texttd\">нет</td>\r\n"
             "    <td class=\"normal\">проведена</td>\r\n"
             "    <td class=\"summtd\">3</td>\r\n"
             "    <td class=\"summtd\">1</td>\r\n"
             "    <td class=\"summtd\">0</td>\r\n"
             "    <td class=\"summtd\">0</td>\r\n",
             "    <td class=\"error\">август 2016 г.</td>\r\n"
             "    <td class=\"error\">не проведена: в файле ПФР_gamma_2016-09_2.xml сотрудник "
             "Петров Пётр Петрович (СНИЛС 087-654-321 02) указан повторно за сентябрь 2016 г.; "
             "нет сведений СЗВ-М за август 2016 г.</td>\r\n"
             "    <td class=\"summtd\">-</td>\r\n",
             "    <td rowspan=\"3\" class=\"texttd\">3 кв. 2016 г.</td>\r\n"
             "    <td rowspan=\"3\" class=\"error\">1</td>\r\n",
             "    <td class=\"texttd\">август</td>\r\n"
             "    <td class=\"summtd\">3</td>\r\n"
             "    <td class=\"summtd\">2</td>\r\n"
             "    <td class=\"error\">Есть</td>\r\n",
             "    <td rowspan=\"3\" class=\"error\">РСВ-1 за квартал не представлен</td>\r\n"
             "    <td class=\"texttd\">октябрь</td>\r\n"
             "    <td class=\"summtd\">3</td>\r\n"
             "    <td class=\"summtd\">-</td>\r\n",
             "      <a id=\"strakh3\"></a>\r\n      <h3>Страхователь: ООО Альфа; ИНН 7723643863",
             "  <h3>Предупреждения</h3>\r\n"
             "  <p class=\"warning\">Всего предупреждений: 7</p>\r\n"
             "  <h4>Предупреждения: ООО Бета, ИНН 7707123456 (1)</h4>\r\n"
             "  <ul>\r\n"
             "   <li class=\"warning\">ИНН страхователя 7707123456: неверные контрольные "
             "цифры.</li>\r\n",
             "   <li class=\"warning\">Сотрудник со СНИЛС 087-654-321 02: ФИО в СЗВ-М "
             "&laquo;Petrov Pyotr Petrovich&raquo; (латиницей), в РСВ-1 &laquo;Петров Пётр "
             "Петрович&raquo;.</li>\r\n",
             // The quarter tables: the discrepancies, the others counted; the list folded.
             "<p class=\"error\">Сотрудников с расхождениями: 1; сотрудников без расхождений (в "
             "таблице не показаны): 2</p>\r\n"
             "      <table cellpadding=\"0\" cellspacing=\"0\">\r\n",
             "        <td>1</td>\r\n"
             "        <td>Сидоров Семён Ильич</td>\r\n",
             "      <details><summary><strong>Список сотрудников за последний отчётный период "
             "(3)</strong></summary>\r\n"
             "      <table cellpadding=\"0\" cellspacing=\"0\">\r\n",
         }) {
        EXPECT_NE(page.find(C(fragment)), std::string::npos) << fragment;
    }
    // Иванов agrees in the third quarter: not a row of its table.
    const std::string q3Table = ThirdQuarterOfAlfa(page);
    EXPECT_EQ(q3Table.find(C("        <td>Иванов Иван Иванович</td>\r\n")), std::string::npos);
    EXPECT_NE(q3Table.find(C("        <td>Сидоров Семён Ильич</td>\r\n")), std::string::npos);
    EXPECT_EQ(page.find("<li class=\"warning\">", page.find(C("Проверяемые файлы СЗВ-М"))),
              std::string::npos);
}

#ifndef _WIN32
// The workbook with the extra checks: well-formed, the summary sheet after the title, and the
// sheets read by LibreOffice's strict import with the summary's cells.
TEST(ExtraChecks, WorkbookIsWellFormedWithTheSummarySheetAfterTheTitle) {
    TTempDir dir;
    zorvan::TZorvanApp app;
    const fs::path book = dir.Path() / "book.xml";
    const std::string bytes = RunFolder(book, zorvan::WorkbookFormat, true, app);
    ASSERT_EQ(std::system(("xmllint --noout " + testkit::ShellQuote(book.string())).c_str()), 0);
    const std::vector<std::string> names = testkit::WorksheetNames(book);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "Титул");
    EXPECT_EQ(names[1], "Что исправить");
    EXPECT_EQ(names[2], "Сводка");
    EXPECT_EQ(names[3], "Предупреждения");
    // The comparison sheet of ООО Альфа: from the first quarter's month heading row to the last
    // person of the second quarter.
    EXPECT_NE(bytes.find("<AutoFilter x:Range=\"R7C1:R17C10\""), std::string::npos);
    // Its results sheet: the last month's employees, heading at row 23, three people.
    EXPECT_NE(bytes.find("<AutoFilter x:Range=\"R23C1:R26C4\""), std::string::npos);
    // The filters' first rows are the headings the parser finds there.
    const auto cell = [&](const std::string& sheet, int row, int column) {
        const std::string command =
            "xmllint --xpath 'string(//*[local-name()=\"Worksheet\"][@*[local-name()=\"Name\"]=\"" +
            sheet + "\"]/*[local-name()=\"Table\"]/*[local-name()=\"Row\"][" + std::to_string(row) +
            "]/*[local-name()=\"Cell\"][" + std::to_string(column) + "])' " +
            testkit::ShellQuote(book.string()) + " > " +
            testkit::ShellQuote((dir.Path() / "cell.txt").string());
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::string text = ReadBytes(dir.Path() / "cell.txt");
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    };
    EXPECT_EQ(cell("Результаты - 7723643863", 23, 1), "№ п/п");
    EXPECT_EQ(cell("Результаты - 7723643863", 26, 3), "Сидоров Семён Ильич");
    EXPECT_EQ(cell("РСВ-СЗВ - 7723643863", 7, 1), "июль");
    EXPECT_EQ(cell("Сводка", 11, 1), "№");
    EXPECT_NE(bytes.find("<AutoFilter x:Range=\"R11C1:R23C9\""), std::string::npos);
    // Heading rows frozen: the summary's four, the insurer heading of the others.
    EXPECT_NE(bytes.find("   <SplitHorizontal>4</SplitHorizontal>\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("   <SplitHorizontal>2</SplitHorizontal>\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("   <FitToPage/>\r\n"), std::string::npos);
    // Each filtered table comes last on its sheet: its filter ends on the sheet's last row.
    int filters = 0;
    for (std::size_t at = bytes.find("<Worksheet "); at != std::string::npos;) {
        const std::size_t next = bytes.find("<Worksheet ", at + 1);
        const std::string sheet = bytes.substr(at, next == std::string::npos ? next : next - at);
        at = next;
        int rows = 0;
        for (std::size_t r = sheet.find("\n   <Row"); r != std::string::npos;
             r = sheet.find("\n   <Row", r + 1)) {
            ++rows;
        }
        const std::string filter = "<AutoFilter x:Range=\"R";
        const std::size_t range = sheet.find(filter);
        if (range == std::string::npos) continue;
        ++filters;
        const std::size_t last = sheet.find(":R", range + filter.size()) + 2;
        EXPECT_EQ(std::stoi(sheet.substr(last, sheet.find('C', last) - last)), rows);
    }
    EXPECT_GE(filters, 3);
}

TEST(ExtraChecks, WorkbookOpensInLibreOfficeWithTheSummaryCells) {
    if (!testkit::HasProgram("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    TTempDir dir;
    zorvan::TZorvanApp app;
    RunFolder(dir.Path() / "book.xml", zorvan::WorkbookFormat, true, app);
    ASSERT_TRUE(testkit::WorkbookToCsv(dir.Path() / "book.xml", dir.Path() / "out"));
    const std::string sheet = ReadBytes(dir.Path() / "out" / "book-Сводка.csv");
    ASSERT_FALSE(sheet.empty()) << "LibreOffice wrote no summary sheet";
    for (const char* line : {
             "\nНе удалось прочитать файлов: 1,",
             "\n3,ООО Альфа,7723643863,июль 2016 г. - октябрь 2016 г.,нет,проведена,3,1,0,0\n",
             "\n2,ООО Бета,7707123456,июль 2016 г.,нет,не проведена: в файле ПФР_beta_2016-07.xml "
             "повторяются СНИЛС,-,-,-,-\n",
             "\n3,ООО Альфа,7723643863,3 кв. 2016 г.,1,август,3,2,Есть,",
             "\n3,ООО Альфа,7723643863,4 кв. 2016 г.,РСВ-1 за квартал не "
             "представлен,октябрь,3,-,-,",
         }) {
        EXPECT_NE(sheet.find(line), std::string::npos) << line;
    }
    EXPECT_FALSE(ReadBytes(dir.Path() / "out" / "book-РСВ-СЗВ - 7723643863.csv").empty());
    const std::string warnings = ReadBytes(dir.Path() / "out" / "book-Предупреждения.csv");
    EXPECT_NE(warnings.find("\nООО Альфа,7723643863,\"Сотрудник со СНИЛС 087-654-321 02: ФИО "
                            "в СЗВ-М «Petrov Pyotr Petrovich» (латиницей), в РСВ-1 «Петров Пётр "
                            "Петрович».\"\n"),
              std::string::npos)
        << warnings;
}

// The demo folder through the command line: the page starts with the summary and names the
// demo's wrong check digits.
TEST(ExtraChecks, CommandLineOptionOnTheDemoFolder) {
    TTempDir dir;
    const fs::path page = dir.Path() / "demo.html";
    const testkit::TRunResult result =
        testkit::RunProgram(TARVELLO_CLI,
                            {"--extra-checks", "--output", page.string(),
                             (fs::path(TARVELLO_SOURCE_DIR) / "examples" / "demo").string()},
                            dir.Path());
    EXPECT_EQ(result.Exit, 0) << result.Err;
    const std::string bytes = ReadBytes(page);
    const std::size_t summary = bytes.find(C("<h2>Сводка</h2>"));
    ASSERT_NE(summary, std::string::npos);
    EXPECT_LT(summary, bytes.find(C("Проверяемые файлы СЗВ-М")));
    EXPECT_NE(bytes.find(C("со СНИЛС 135-792-468 01: неверное контрольное число СНИЛС.")),
              std::string::npos);
    EXPECT_NE(bytes.find(C("ИНН страхователя 7707123456: неверные контрольные цифры.")),
              std::string::npos);
}
#endif

// Without the option nothing of it is there: no summary, no warnings.
TEST(ExtraChecks, OffLeavesTheProtocolAsItWas) {
    TTempDir dir;
    zorvan::TZorvanApp app;
    const std::string page = RunFolder(dir.Path() / "page.html", zorvan::HTMLFormat, false, app);
    EXPECT_EQ(app.ShortProt().Summary(), nullptr);
    EXPECT_EQ(page.find(C("Сводка")), std::string::npos);
    EXPECT_EQ(page.find("<li class=\"warning\">"), std::string::npos);
    EXPECT_EQ(MsgsOf(app.ShortProt().SZVMFiles(), "ПФР_beta_2016-07.xml").size(), 1u);
    // Every comparison row and the whole list, unfolded.
    EXPECT_NE(ThirdQuarterOfAlfa(page).find(C("        <td>Иванов Иван Иванович</td>\r\n")),
              std::string::npos);
    EXPECT_EQ(page.find("<details>"), std::string::npos);
    EXPECT_TRUE(app.ResultFor("7723643863")->NameDiffs.empty());
}

}  // namespace
}  // namespace tarvello
