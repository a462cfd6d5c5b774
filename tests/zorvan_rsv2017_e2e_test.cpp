// One employer's first half of 2017 end to end: SZV-M files (one cancelling) and the РСВ
// calculations of both quarters, through a run to the short protocol, page and workbook.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/zorvan.h"
#include "protocol/warnings.h"
#include "tests/testkit.h"
#include "text/cp1251.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;
using testkit::ExpectSameBytes;
using testkit::ReadBytes;
using testkit::TTempDir;

const fs::path DataDir = fs::path(TARVELLO_TEST_DATA) / "zorvan";

std::string RunShort(const fs::path& folder, const fs::path& output, int protFormat) {
    zorvan::TZorvanApp app;
    app.Reset();
    app.Directory = folder;
    app.ProtFormat = protFormat;
    app.OutputPath = output;
    EXPECT_TRUE(app.Run());
    EXPECT_TRUE(app.UnreadFiles().empty());
    return ReadBytes(output);
}

// The differences are exactly these: a person paid in January and missing from January's SZV-M,
// a person in June's SZV-M missing from the second quarter's calculation, and the headcounts
// of January (7 / 8) and June (8 / 7). An April row cancelled in SZV-M and absent from the
// calculation, a listed month without payments, and a Latin name against the Cyrillic one of
// the same СНИЛС are none.
TEST(Rsv2017EndToEnd, ShortProtocolShowsTheDifferencesOfTheSamples) {
    TTempDir dir;
    ExpectSameBytes(RunShort(DataDir / "rsv2017", dir.Path() / "p.html", 0),
                    ReadBytes(DataDir / "rsv2017.html"));
    ExpectSameBytes(RunShort(DataDir / "rsv2017", dir.Path() / "p.xml", 1),
                    ReadBytes(DataDir / "rsv2017.xml"));
    if (testkit::HasProgram("xmllint")) {
        EXPECT_EQ(
            std::system(("xmllint --noout " + testkit::ShellQuote((dir.Path() / "p.xml").string()) +
                         " 2>/dev/null")
                            .c_str()),
            0);
    }
}

// With the extra checks the Latin name is a warning: once, although both quarters' calculations
// write it, with both spellings; the page lists it under «Предупреждения».
TEST(Rsv2017EndToEnd, ExtraChecksWarnOnceOfTheLatinName) {
    TTempDir dir;
    zorvan::TZorvanApp app;
    app.Directory = DataDir / "rsv2017";
    app.ExtraChecks = true;
    app.OutputPath = dir.Path() / "p.html";
    ASSERT_TRUE(app.Run());
    const zorvan::TInsurerResult* result = app.ResultFor("3702138622");
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->NameDiffs.size(), 1u);
    const summary::TNameDiff& diff = result->NameDiffs[0];
    EXPECT_TRUE(diff.RSV2017);
    const std::string text =
        "Сотрудник со СНИЛС 194-310-857 72: ФИО в СЗВ-М «Асанов Бакыт», в РСВ «Asanov Bakyt» "
        "(латиницей).";
    EXPECT_EQ(cp1251::ToUtf8(summary::NameDiffText(diff)), text);
    const std::string page = cp1251::ToUtf8(ReadBytes(app.OutputPath));
    const std::size_t heading = page.find("  <h3>Предупреждения</h3>\r\n");
    ASSERT_NE(heading, std::string::npos);
    EXPECT_NE(page.find("&laquo;Asanov Bakyt&raquo; (латиницей)", heading), std::string::npos);
    EXPECT_LT(heading, page.find("Проверяемые файлы СЗВ-М"));
}

// A calculation that cannot be read is named with the reason, in a subfolder too; one whose
// persons cannot all be read is listed with a message per person left out.
TEST(Rsv2017EndToEnd, NamesCalculationsNotReadAndPersonsLeftOut) {
    TTempDir dir;
    const fs::path folder = dir.Path() / "reports";
    fs::create_directories(folder / "sub");
    for (const auto& entry : fs::directory_iterator(DataDir / "rsv2017")) {
        fs::copy_file(entry.path(), folder / entry.path().filename());
    }
    const fs::path readers = fs::path(TARVELLO_TEST_DATA) / "rsv2017";
    fs::copy_file(readers / "other_form.xml", folder / "sub" / "no_raschsv_other.XML");
    fs::copy_file(readers / "bad_person.xml", folder / "NO_RASCHSV_bad.xml");

    zorvan::TZorvanApp app;
    app.Reset();
    app.Directory = folder;
    app.SubDirs = true;
    app.OutputPath = dir.Path() / "p.html";
    ASSERT_TRUE(app.Run());
    ASSERT_EQ(app.UnreadFiles().size(), 1u);
    EXPECT_EQ(app.UnreadFiles()[0].Shown,
              cp1251::FromPath(fs::path("sub") / "no_raschsv_other.XML"));
    EXPECT_EQ(cp1251::ToUtf8(app.UnreadFiles()[0].Reason),
              "Файл не является расчётом по страховым взносам: форма по КНД 1151006 вместо "
              "1151111.");

    // Listed after the employer's own (ИНН 3702... before 7701...), its messages in order; an
    // employer without SZV-M files has nothing to compare it with.
    const auto& files = app.ShortProt().RSV2017Files();
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[2].INN, "7701234567");
    ASSERT_EQ(files[2].Msgs.size(), 4u);
    EXPECT_EQ(files[2].Msgs[0].Kind, 1);
    EXPECT_EQ(files[2].Msgs[1].Kind, 1);
    EXPECT_EQ(files[2].Msgs[2].Kind, 0);
    EXPECT_EQ(files[2].Msgs[3].Kind, 0);
    EXPECT_EQ(cp1251::ToUtf8(files[2].Msgs[3].Text),
              "Нет сведений СЗВ-М этого страхователя: расчёт не сверялся.");
    const std::string page = ReadBytes(app.OutputPath);
    EXPECT_NE(page.find(cp1251::FromUtf8("    <h4>Замечания при чтении раздела 3:</h4>\r\n"
                                         "    <p><ul>\r\n"
                                         "     <li class=\"error\">Сведения о лице № 1 (Смирнова "
                                         "Алла, СНИЛС 105-728-36452) не прочитаны: СНИЛС не "
                                         "указан или указан неверно.</li>\r\n")),
              std::string::npos);
}

TEST(Rsv2017EndToEnd, LibreOfficeReadsTheComparisonSheet) {
    if (!testkit::HasProgram("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    TTempDir dir;
    RunShort(DataDir / "rsv2017", dir.Path() / "book.xml", 1);
    ASSERT_TRUE(testkit::WorkbookToCsv(dir.Path() / "book.xml", dir.Path() / "out"));
    const std::string title = ReadBytes(dir.Path() / "out" / "book-Титул.csv");
    ASSERT_FALSE(title.empty()) << "LibreOffice wrote no title sheet";
    EXPECT_NE(title.find("Расчёты по страховым взносам (раздел 3) для сверки"), std::string::npos);
    const std::string sheet = ReadBytes(dir.Path() / "out" / "book-РСВ-СЗВ - 3702138622.csv");
    EXPECT_NE(sheet.find("январь 7 / 8 (расхождение), февраль 7 / 7, март 7 / 7"),
              std::string::npos);
    EXPECT_NE(sheet.find("Фомин Олег Валерьевич,141-087-296 45,нет,нет,нет,И1/6,без выплат,без "
                         "выплат,Есть"),
              std::string::npos);
    EXPECT_NE(sheet.find("Куликова Вера Степановна,176-250-948 86,нет,нет,И7/6,нет,нет,нет,Есть"),
              std::string::npos);
}

// A calculation (UTF-8 pieces) as its file holds it: windows-1251.
std::string CalcXml(const std::string& inn, const std::string& year, const std::string& period,
                    const std::string& corr, const std::string& date, const std::string& persons) {
    return cp1251::FromUtf8(R"(<?xml version="1.0" encoding="windows-1251"?>
<Файл ИдФайл="x" ВерсФорм="5.01">
  <Документ КНД="1151111" ДатаДок=")" +
                            date + R"(" НомКорр=")" + corr + R"(" Период=")" + period +
                            R"(" ОтчетГод=")" + year + R"(">
    <СвНП><НПЮЛ НаимОрг="ООО" ИННЮЛ=")" +
                            inn + R"(" КПП="370201001"/></СвНП>
    <РасчетСВ>)" + persons + R"(</РасчетСВ>
  </Документ>
</Файл>
)");
}

// A person paid in every month given (calendar months "01".."12").
std::string PaidPerson(const std::string& snils, const std::string& surname,
                       const std::vector<std::string>& months) {
    std::string text = R"(<ПерсСвСтрахЛиц><ДанФЛПолуч СНИЛС=")" + snils + R"("><ФИО Фамилия=")" +
                       surname + R"(" Имя="Алла"/></ДанФЛПолуч><СвВыплСВОПС><СвВыпл>)";
    for (const std::string& month : months) {
        text += R"(<СвВыплМК Месяц=")" + month + R"(" КодКатЛиц="НР" СумВыпл="100.00"/>)";
    }
    return text + "</СвВыпл></СвВыплСВОПС></ПерсСвСтрахЛиц>";
}

void CopyFolder(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from)) {
        fs::copy_file(entry.path(), to / entry.path().filename());
    }
}

std::vector<std::string> MsgTexts(const zorvrsvprot::TRSV2017FileRec& file) {
    std::vector<std::string> texts;
    for (const zorvrsvprot::TMsg& msg : file.Msgs) {
        texts.push_back((msg.Kind == 0 ? "warning: " : "error: ") + cp1251::ToUtf8(msg.Text));
    }
    return texts;
}

// A calculation whose year is before the form or after its own date is named and left out; a
// quarter of RSV-1 stays one whatever calculation claims it.
TEST(Rsv2017EndToEnd, LeavesOutCalculationsOutOfPeriodAndKeepsRsv1Quarters) {
    TTempDir dir;
    const fs::path folder = dir.Path() / "reports";
    const fs::path extra = fs::path(TARVELLO_TEST_DATA) / "extra_checks" / "folder";
    fs::create_directories(folder);
    for (const char* name : {"PFR-700-Y-2016-alfa-q3.xml", "ПФР_alfa_2016-07.xml",
                             "ПФР_alfa_2016-08.xml", "ПФР_alfa_2016-09.xml"}) {
        const fs::path path =
            fs::path(std::u8string(name, name + std::char_traits<char>::length(name)));
        fs::copy_file(extra / path, folder / path);
    }
    const struct {
        const char* file;
        const char* year;
        const char* period;
        const char* date;
        const char* reason;
    } cases[] = {
        {"NO_RASCHSV_a.xml", "2016", "33", "30.10.2016",
         "error: Отчётный год 2016 раньше 2017 г., с которого представляется расчёт по страховым "
         "взносам. Файл в сверке не участвует."},
        {"NO_RASCHSV_b.xml", "1000", "21", "28.04.2017",
         "error: Отчётный год 1000 раньше 2017 г., с которого представляется расчёт по страховым "
         "взносам. Файл в сверке не участвует."},
        {"NO_RASCHSV_c.xml", "9999", "21", "28.04.2017",
         "error: Отчётный год 9999 позже года даты документа 28.04.2017. Файл в сверке не "
         "участвует."},
        {"NO_RASCHSV_d.xml", "2018", "21", "",
         "error: Дата документа \"\" не является датой: отчётный год не проверить. Файл в сверке "
         "не участвует."},
    };
    for (const auto& c : cases) {
        // Paid in the quarter's first month.
        const std::string month = std::string(c.period) == "33" ? "07" : "01";
        testkit::WriteBytes(folder / c.file,
                            CalcXml("7723643863", c.year, c.period, "0", c.date,
                                    PaidPerson("112-233-445 95", "Иванов", {month})));
    }

    zorvan::TZorvanApp app;
    app.Reset();
    app.Directory = folder;
    app.OutputPath = dir.Path() / "p.html";
    ASSERT_TRUE(app.Run());
    const auto& files = app.ShortProt().RSV2017Files();
    ASSERT_EQ(files.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        for (const auto& file : files) {
            if (file.FileName == c.file) {
                EXPECT_EQ(MsgTexts(file), std::vector<std::string>{c.reason});
            }
        }
    }
    ASSERT_EQ(app.ShortProt().Strakhs().size(), 1u);
    const auto& groups = app.ShortProt().Strakhs()[0].SZVRSVGroups;
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].Year, 2016);
    EXPECT_EQ(groups[0].Quarter, 3);
    EXPECT_FALSE(groups[0].RSV2017.has_value());
    ASSERT_FALSE(groups[0].Items.empty());
    EXPECT_EQ(groups[0].Items[0].RSVText[0], cp1251::FromUtf8("И1/1"));
}

// A calculation listing one СНИЛС twice, in either form and order, shows the person as a
// discrepancy naming both records, and the file says so.
TEST(Rsv2017EndToEnd, ShowsAPersonACalculationListsTwiceAsADiscrepancy) {
    const std::vector<std::string> quarter = {"01", "02", "03"};
    const std::string plain = PaidPerson("105-728-364 52", "Смирнова", quarter);
    const std::string dashed = PaidPerson("105-728-364-52", "Смирнова", quarter);
    for (const bool dashedFirst : {false, true}) {
        SCOPED_TRACE(dashedFirst);
        TTempDir dir;
        const fs::path folder = dir.Path() / "reports";
        CopyFolder(DataDir / "rsv2017", folder);
        testkit::WriteBytes(folder / "NO_RASCHSV_twice.xml",
                            CalcXml("3702138622", "2017", "21", "1", "10.05.2017",
                                    dashedFirst ? dashed + plain : plain + dashed));
        zorvan::TZorvanApp app;
        app.Reset();
        app.Directory = folder;
        app.OutputPath = dir.Path() / "p.html";
        ASSERT_TRUE(app.Run());
        // The corrective comes right after the primary of its quarter: file 2.
        const auto& files = app.ShortProt().RSV2017Files();
        ASSERT_EQ(files.size(), 3u);
        ASSERT_EQ(files[1].FileName, "NO_RASCHSV_twice.xml");
        EXPECT_EQ(MsgTexts(files[1]),
                  std::vector<std::string>{
                      "error: Сведения о лице № 2 (Смирнова Алла, СНИЛС " +
                      std::string(dashedFirst ? "105-728-364 52" : "105-728-364-52") +
                      "): СНИЛС повторяет сведения о лице № 1. Ни одни из этих сведений не "
                      "сверяются: лицо показано как расхождение."});
        const auto& group = app.ShortProt().Strakhs()[0].SZVRSVGroups[0];
        bool found = false;
        for (const zorvrsvprot::TSZVRSVDiff& row : group.Items) {
            if (row.SNILS != "10572836452") continue;
            found = true;
            EXPECT_EQ(row.Differs, std::optional<bool>(true));
            EXPECT_EQ(row.InRSV, (std::array<bool, 3>{}));
            EXPECT_EQ(cp1251::ToUtf8(row.RSVText[1]), "СНИЛС дважды в расчёте: К2/1, К2/2");
        }
        EXPECT_TRUE(found);
    }
}

// A calculation of an ИНН with no SZV-M (here a typo with a leading zero) is compared with
// nothing: its entry says so and the summary counts it.
TEST(Rsv2017EndToEnd, NamesAndCountsCalculationsOfInsurersWithoutSzvm) {
    TTempDir dir;
    const fs::path folder = dir.Path() / "reports";
    CopyFolder(DataDir / "rsv2017", folder);
    testkit::WriteBytes(folder / "NO_RASCHSV_typo.xml",
                        CalcXml("03702138622", "2017", "21", "0", "28.04.2017",
                                PaidPerson("105-728-364 52", "Смирнова", {"01"})));
    const std::string line = cp1251::FromUtf8(
        "Расчётов по страховым взносам без сведений СЗВ-М страхователя (не сверялись): 1");
    for (const bool extra : {false, true}) {
        SCOPED_TRACE(extra);
        zorvan::TZorvanApp app;
        app.Reset();
        app.Directory = folder;
        app.ExtraChecks = extra;
        app.OutputPath = dir.Path() / "p.html";
        ASSERT_TRUE(app.Run());
        const auto& files = app.ShortProt().RSV2017Files();
        ASSERT_EQ(files.size(), 3u);
        EXPECT_EQ(files[0].INN, "03702138622");
        EXPECT_EQ(MsgTexts(files[0]),
                  std::vector<std::string>{
                      "warning: Нет сведений СЗВ-М этого страхователя: расчёт не сверялся."});
        const std::string page = ReadBytes(app.OutputPath);
        EXPECT_EQ(page.find(line) != std::string::npos, extra);
        if (extra) {
            EXPECT_EQ(app.ShortProt().Summary()->UncomparedCalcCount, 1);
        }
    }
}

// The summary names what quarters from 2017 are compared with: РСВ, also for a quarter whose
// calculation is missing.
TEST(Rsv2017EndToEnd, SummaryNamesRsvForQuartersFrom2017) {
    TTempDir dir;
    const fs::path folder = dir.Path() / "reports";
    CopyFolder(DataDir / "rsv2017", folder);
    fs::remove(folder /
               "NO_RASCHSV_3702_3702_3702138622370201001_20170725_"
               "d89df075-7b98-4750-b5a0-9db8ceb3deda.xml");
    zorvan::TZorvanApp app;
    app.Reset();
    app.Directory = folder;
    app.ExtraChecks = true;
    for (const int format : {zorvan::HTMLFormat, zorvan::WorkbookFormat}) {
        SCOPED_TRACE(format);
        app.ProtFormat = format;
        app.OutputPath = dir.Path() / (format == zorvan::HTMLFormat ? "p.html" : "p.xml");
        ASSERT_TRUE(app.Run());
        const std::string text = cp1251::ToUtf8(ReadBytes(app.OutputPath));
        for (const char* want : {"Сверка СЗВ-М и РСВ по кварталам", "Численность по РСВ<",
                                 "РСВ за квартал не представлен"}) {
            EXPECT_NE(text.find(want), std::string::npos) << want;
        }
        EXPECT_EQ(text.find("РСВ-1 за квартал"), std::string::npos);
        EXPECT_EQ(text.find("Численность по РСВ-1"), std::string::npos);
    }
}

}  // namespace
}  // namespace tarvello
