// «Что исправить» and the missing reports, end to end on the first half of 2017 of one employer
// (SZV-M of each month, the РСВ of both quarters) with reports taken out or spoilt: a month or a
// quarterly report missing is one line, not a discrepancy of each person; an insurer whose
// January repeats a СНИЛС still has its second quarter compared; a single SZV-M month still has
// its quarter compared with the РСВ.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "engine/zorvan.h"
#include "protocol/xlsxbook.h"
#include "tests/testkit.h"
#include "text/cp1251.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;
using testkit::ReadBytes;
using testkit::TTempDir;

const fs::path Samples = fs::path(TARVELLO_TEST_DATA) / "zorvan" / "rsv2017";
// Files of the samples by the date in their names.
const char* const January = "20170213";
const char* const March = "20170413";
const char* const June = "20170712";
const char* const Q2Calc = "NO_RASCHSV_3702_3702_3702138622370201001_20170725";

const std::string Kulikova =
    "Куликова Вера Степановна | нет в РСВ за июнь 2017 г.: исправьте расчёт или отмените строку "
    "СЗВ-М | ПФР_065-007-019386_065007_СЗВ-М_20170712_af060fc5-e3aa-4443-9638-4cdb08bc5ae5.XML, "
    "№ 6";
const std::string Fomin =
    "Фомин Олег Валерьевич | нет в СЗВ-М за январь 2017 г.: нужна дополняющая СЗВ-М | "
    "NO_RASCHSV_3702_3702_3702138622370201001_20170428_d2ac1c3b-bf40-4d2f-8400-0a17a6435141.xml, "
    "№ 6";

std::string C(std::string_view utf8) { return cp1251::FromUtf8(utf8); }

// The samples into folder, without the files whose names hold one of the texts of drop, and
// keeping only those that hold one of keep when it is not empty.
void CopySamples(const fs::path& folder, const std::vector<std::string>& drop,
                 const std::vector<std::string>& keep) {
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(Samples)) {
        const std::string name = entry.path().filename().string();
        const auto holds = [&](const std::vector<std::string>& texts) {
            for (const std::string& text : texts) {
                if (name.find(text) != std::string::npos) return true;
            }
            return false;
        };
        if (holds(drop) || (!keep.empty() && !holds(keep))) continue;
        fs::copy_file(entry.path(), folder / entry.path().filename());
    }
}

// The January SZV-M lists its first person twice.
void RepeatFirstPersonOfJanuary(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(January) == std::string::npos) continue;
        std::string bytes = ReadBytes(entry.path());
        const std::size_t first = bytes.find("<ЗЛ НомерПП=\"1\">");
        const std::string end = "</ЗЛ>";
        const std::size_t last = bytes.find(end, first) + end.size();
        bytes.insert(last, bytes.substr(first, last - first));
        testkit::WriteBytes(entry.path(), bytes);
    }
}

struct TCase {
    const char* Name;
    std::vector<std::string> Drop;
    std::vector<std::string> Keep;
    bool RepeatInJanuary;
    std::vector<std::string> MissingReports;
    std::vector<std::string> Fixes;  // "ФИО | what to do | where"
    std::vector<int> QuarterDiffs;   // per quarter of the summary: quarter * 100 + count
    std::vector<int> MissingMonths;  // the summary's, month numbers of 2017
    bool Compared;
};

// Named in test listings by its name, not its bytes.
void PrintTo(const TCase& c, std::ostream* os) { *os << c.Name; }

const TCase Cases[] = {
    {"AllReports", {}, {}, false, {}, {Kulikova, Fomin}, {101, 201}, {}, true},
    // Those paid in March are no discrepancies; the second quarter has no РСВ to differ from.
    {"NoMarchAndNoSecondQuarterCalc",
     {March, Q2Calc},
     {},
     false,
     {"СЗВ-М за март 2017 г. в папке нет", "РСВ за 2 квартал 2017 г. в папке нет"},
     {Fomin},
     {101, 200},
     {3},
     true},
    {"RepeatedSnilsInJanuary", {}, {}, true, {}, {Kulikova}, {201}, {}, false},
    {"JuneAlone",
     {},
     {June, Q2Calc},
     false,
     {"СЗВ-М за апрель 2017 г. в папке нет", "СЗВ-М за май 2017 г. в папке нет"},
     {Kulikova},
     {201},
     {4, 5},
     false},
};

class FixList : public testing::TestWithParam<TCase> {};

TEST_P(FixList, NamesMissingReportsAndCountsOnlyThePersonsItLists) {
    const TCase& c = GetParam();
    TTempDir dir;
    const fs::path folder = dir.Path() / "reports";
    CopySamples(folder, c.Drop, c.Keep);
    if (c.RepeatInJanuary) RepeatFirstPersonOfJanuary(folder);
    zorvan::TZorvanApp app;
    app.Directory = folder;
    app.ExtraChecks = true;
    app.OutputPath = dir.Path() / "page.html";
    ASSERT_TRUE(app.Run());
    const summary::TSummary* s = app.ShortProt().Summary();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->Strakhs.size(), 1u);
    const summary::TStrakhSummary& strakh = s->Strakhs[0];
    EXPECT_EQ(strakh.Compared, c.Compared);

    std::vector<std::string> missing;
    for (const std::string& line : strakh.MissingReports) missing.push_back(cp1251::ToUtf8(line));
    EXPECT_EQ(missing, c.MissingReports);
    std::vector<std::string> fixes;
    for (const fixlist::TFix& fix : strakh.Fixes) {
        fixes.push_back(cp1251::ToUtf8(fix.FIO + " | " + fix.Text + " | " + fix.Where));
    }
    EXPECT_EQ(fixes, c.Fixes);
    // The summary counts the persons the list names, quarter by quarter.
    std::vector<int> diffs;
    for (const summary::TQuarterSummary& q : strakh.Quarters) {
        diffs.push_back(q.Quarter * 100 + (q.HasRSV ? q.DiffCount : 0));
    }
    EXPECT_EQ(diffs, c.QuarterDiffs);
    std::vector<int> months;
    for (const summary::TMonthKey& key : strakh.Missing) months.push_back(key.Month);
    EXPECT_EQ(months, c.MissingMonths);

    // The page names them too, and shows the quarters compared of an insurer whose two latest
    // months were not.
    const std::string page = ReadBytes(app.OutputPath);
    for (const std::string& line : c.MissingReports) {
        EXPECT_NE(page.find("<li class=\"error\">" + C(line) + "</li>"), std::string::npos) << line;
    }
    EXPECT_NE(page.find(C("<p>Отчётный период: 2 квартал 2017 г.</p>")), std::string::npos);
    EXPECT_EQ(page.find(C("<p>Отчётный период: 1 квартал 2017 г.</p>")) == std::string::npos,
              c.RepeatInJanuary || !c.Keep.empty());
}

INSTANTIATE_TEST_SUITE_P(Samples, FixList, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TCase>& param) {
                             return std::string(param.param.Name);
                         });

// ПСВ against РСВ: each kind in its words, with the files and records; a ПСВ month missing
// from the folder is one line, and nobody paid in it differs.
TEST(FixList, NamesThePSVKindsAndAMissingPSVMonth) {
    const std::vector<std::string> fixes = {
        "Гаврилов Тимур Рашидович | нет в разделе 3 РСВ за май 2026 г.: исправьте расчёт или ПСВ "
        "| NO_PERSSVFL_3525_3525_3525410877352501001_20260616_67EDE0EC-4650-4111-B459-"
        "3204361CC482.xml, № 4",
        "Зуева Марина Викторовна | разные суммы выплат в ПСВ и РСВ за май 2026 г. (ПСВ 45 000.00, "
        "РСВ 47 500.00): исправьте ПСВ или расчёт | NO_PERSSVFL_3525_3525_3525410877352501001_"
        "20260616_67EDE0EC-4650-4111-B459-3204361CC482.xml, № 5; NO_RASCHSV_3525_3525_"
        "3525410877352501001_20260721_F145FCDD-FBDF-443A-84FE-8B9506F45501.xml, № 4",
        "Хромов Павел Ильич | нет в ПСВ за январь 2026 г.: нужна корректирующая ПСВ | "
        "NO_RASCHSV_3525_3525_3525410877352501001_20260422_7803111D-2A96-499D-A3CC-9B29A704A261."
        "xml, № 9"};
    const struct {
        const char* drop;
        std::vector<std::string> missing;
    } cases[] = {{"", {}}, {"20260518", {"ПСВ за апрель 2026 г. в папке нет"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.drop);
        TTempDir dir;
        const fs::path folder = dir.Path() / "reports";
        fs::create_directories(folder);
        for (const auto& entry : fs::directory_iterator(fs::path(TARVELLO_TEST_DATA) / "psv2023")) {
            const std::string name = entry.path().filename().string();
            if (entry.path().extension() != ".xml" || (*c.drop && name.find(c.drop) != name.npos))
                continue;
            fs::copy_file(entry.path(), folder / entry.path().filename());
        }
        zorvan::TZorvanApp app;
        app.Directory = folder;
        app.ExtraChecks = true;
        app.OutputPath = dir.Path() / "page.html";
        ASSERT_TRUE(app.Run());
        const zorvan::TInsurerResult* result = app.ResultFor("3525410877");
        ASSERT_NE(result, nullptr);
        std::vector<std::string> texts;
        for (const fixlist::TFix& fix : result->Fixes) {
            texts.push_back(cp1251::ToUtf8(fix.FIO + " | " + fix.Text + " | " + fix.Where));
        }
        EXPECT_EQ(texts, fixes);
        std::vector<std::string> missing;
        for (const std::string& line : result->MissingReports)
            missing.push_back(cp1251::ToUtf8(line));
        EXPECT_EQ(missing, c.missing);
    }
}

// Without the extra checks none of it: the page of a folder with a missing month and a single
// month is what it was, with no list and the quarters of a block not compared left out.
TEST(FixListOff, NoListAndNoQuartersOfABlockNotCompared) {
    TTempDir dir;
    const fs::path folder = dir.Path() / "reports";
    CopySamples(folder, {}, {June, Q2Calc});
    zorvan::TZorvanApp app;
    app.Directory = folder;
    app.OutputPath = dir.Path() / "page.html";
    ASSERT_TRUE(app.Run());
    const std::string page = ReadBytes(app.OutputPath);
    EXPECT_EQ(page.find(C("Что исправить")), std::string::npos);
    EXPECT_EQ(page.find(C("Отчётный период: ")), std::string::npos);
    EXPECT_TRUE(app.Results()[0].Fixes.empty());
    EXPECT_TRUE(app.Results()[0].MissingReports.empty());
}

#ifndef _WIN32
std::string Unzipped(const fs::path& book) {
    std::string output;
    if (std::FILE* pipe = ::popen(
            ("unzip -p " + testkit::ShellQuote(book.string()) + " 2>/dev/null").c_str(), "r")) {
        char block[4096];
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) {
            output.append(block, n);
        }
        ::pclose(pipe);
    }
    return output;
}
#endif

// The same list is a sheet of both workbooks, after the title: one row per missing report and
// per person.
TEST(FixList, IsASheetOfBothWorkbooks) {
    TTempDir dir;
    const fs::path folder = dir.Path() / "reports";
    CopySamples(folder, {March, Q2Calc}, {});
    zorvan::TZorvanApp app;
    app.Directory = folder;
    app.ExtraChecks = true;
    app.ProtFormat = zorvan::WorkbookFormat;
    app.OutputPath = dir.Path() / "book.xml";
    ASSERT_TRUE(app.Run());
    const std::string book = cp1251::ToUtf8(ReadBytes(app.OutputPath));
    const std::size_t sheet = book.find("<Worksheet ss:Name=\"Что исправить\">");
    ASSERT_NE(sheet, std::string::npos);
    EXPECT_LT(sheet, book.find("<Worksheet ss:Name=\"Сводка\">"));
    for (const char* text :
         {"<Data ss:Type=\"String\">СЗВ-М за март 2017 г. в папке нет</Data>",
          "<Data ss:Type=\"String\">нет в СЗВ-М за январь 2017 г.: нужна дополняющая СЗВ-М</Data>",
          "<AutoFilter x:Range=\"R3C1:R6C7\""}) {
        EXPECT_NE(book.find(text, sheet), std::string::npos) << text;
    }
#ifndef _WIN32
    if (!xlsxbook::Available() || !testkit::HasProgram("unzip")) return;
    app.ProtFormat = zorvan::XlsxFormat;
    app.OutputPath = dir.Path() / "book.xlsx";
    ASSERT_TRUE(app.Run());
    const std::string xlsx = Unzipped(app.OutputPath);
    for (const char* text :
         {"<sheet name=\"Что исправить\"", "РСВ за 2 квартал 2017 г. в папке нет",
          "нет в СЗВ-М за январь 2017 г.: нужна дополняющая СЗВ-М"}) {
        EXPECT_NE(xlsx.find(text), std::string::npos) << text;
    }
#endif
}

}  // namespace
}  // namespace tarvello
