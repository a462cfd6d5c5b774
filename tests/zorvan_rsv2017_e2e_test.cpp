// One employer's first half of 2017 end to end: SZV-M files (one cancelling) and the РСВ
// calculations of both quarters, through a run to the short protocol, page and workbook.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/zorvan.h"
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
    EXPECT_TRUE(app.UnreadFiles.empty());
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
    ASSERT_EQ(app.UnreadFiles.size(), 1u);
    EXPECT_EQ(app.UnreadFiles[0].Shown, cp1251::FromPath(fs::path("sub") / "no_raschsv_other.XML"));
    EXPECT_EQ(cp1251::ToUtf8(app.UnreadFiles[0].Reason),
              "Файл не является расчётом по страховым взносам: форма по КНД 1151006 вместо "
              "1151111.");

    // Listed after the employer's own (ИНН 3702... before 7701...), its messages in order; an
    // employer without SZV-M files has nothing to compare it with.
    const auto& files = app.ShortProt.RSV2017Files();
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
    const std::string command =
        "cd '" + dir.Path().string() + "' && soffice -env:UserInstallation=file://" +
        dir.Path().string() +
        "/lo-profile --headless --infilter=\"MS Excel 2003 XML\" --convert-to "
        "'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' "
        "--outdir out book.xml >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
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

}  // namespace
}  // namespace tarvello
