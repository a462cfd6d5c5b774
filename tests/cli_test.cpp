// The command-line program end to end: arguments, exit codes, what it prints and writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/testkit.h"
#include "text/cp1251.h"

namespace {

namespace fs = std::filesystem;
using tarvello::cp1251::FromUtf8;
using tarvello::testkit::ReadBytes;
using TResult = tarvello::testkit::TRunResult;

// Runs the built program as a separate process on the demo reports or on folders made for one
// test, then compares its exit code, stdout, stderr and the file it wrote. The checks fix a
// contract: 0 when the protocol is written and its path printed, 1 when no SZV-M file could be
// read, 2 for bad usage, 3 when the protocol cannot be written. The tests share only the demo
// folder, which they read or copy from and leave unchanged.
const fs::path DemoFolder = fs::path(TARVELLO_SOURCE_DIR) / "examples" / "demo";

class CliTest : public ::testing::Test {
protected:
    // The folder has to exist before Run, because without --output the protocol is expected there.
    void SetUp() override { fs::create_directories(m_dir / "temp"); }

    // Runs the program with TEMP pointing into the test's own folder.
    TResult Run(const std::vector<std::string>& args) {
        return tarvello::testkit::RunProgram(TARVELLO_CLI, args, m_dir);
    }

    tarvello::testkit::TTempDir m_temp{"tarvello_cli"};
    // Initialised from m_temp, so it must stay declared after it: members are constructed in
    // declaration order.
    const fs::path m_dir = m_temp.Path();
};

TEST_F(CliTest, WritesEveryFormAndFormatOfTheDemoFolder) {
    const struct {
        std::vector<std::string> args;
        std::string file;
        std::string start;
    } cases[] = {
        {{}, "tarvello.html", "<html>"},
        {{"--form", "full"}, "tarvello.html", "<html>"},
        {{"--format", "excel"}, "tarvello.xml", "<?xml"},
        {{"--form", "full", "--format", "excel"}, "tarvello.xml", "<?xml"},
    };
    for (const auto& c : cases) {
        // Only the first option goes into the label, yet the file name keeps the four apart:
        // "tarvello.html", "tarvello.html --form", "tarvello.xml --format" and "tarvello.xml
        // --form".
        SCOPED_TRACE(c.file + (c.args.empty() ? "" : " " + c.args[0]));
        std::vector<std::string> args = c.args;
        args.push_back(DemoFolder.string());
        const fs::path expected = m_dir / "temp" / c.file;
        // Two cases write to each name, so without this a file left by the previous case could
        // pass for the new one.
        fs::remove(expected);
        const TResult result = Run(args);
        EXPECT_EQ(result.Exit, 0) << result.Err;
        EXPECT_EQ(result.Out, expected.string() + "\n");
        EXPECT_EQ(result.Err, "");
        const std::string protocol = ReadBytes(expected);
        // rfind from position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(protocol.rfind(c.start, 0), 0u) << protocol.substr(0, 80);
    }
}

TEST_F(CliTest, OutputOptionNamesTheProtocolFile) {
    const fs::path output = m_dir / "протокол.html";
    const TResult result = Run({"--output", output.string(), DemoFolder.string()});
    EXPECT_EQ(result.Exit, 0) << result.Err;
    EXPECT_EQ(result.Out, output.string() + "\n");
    EXPECT_TRUE(fs::is_regular_file(output));
    EXPECT_FALSE(fs::exists(m_dir / "temp" / "tarvello.html"));
}

TEST_F(CliTest, FolderWithoutReadableSZVMFileFailsAndWritesNothing) {
    const fs::path folder = m_dir / "reports";
    fs::create_directories(folder);
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before the program starts. The root element is left open to make it unreadable.
    std::ofstream(folder / "ПФР_broken.xml") << "<?xml version=\"1.0\"?><ЭДПФР>";
    // A section 6 report from the demo folder is present too, showing that such a file does not
    // save a run without a readable SZV-M file.
    fs::copy_file(
        DemoFolder / "PFR-700-Y-2016-ORG-087-101-000001-DCK-00001-DPT-000000-DCK-00000.xml",
        folder / "PFR-700-Y-2016-1.xml");

    const TResult result = Run({folder.string()});
    EXPECT_EQ(result.Exit, 1);
    EXPECT_EQ(result.Out, "");
    EXPECT_NE(result.Err.find("Не удалось прочитать ни одного файла СЗВ-М. Сверка невозможна."),
              std::string::npos)
        << result.Err;
    // The unreadable report is named with its reader's reason.
    EXPECT_NE(result.Err.find("ПФР_broken.xml: Не удалось прочитать файл."), std::string::npos)
        << result.Err;
    EXPECT_TRUE(fs::is_empty(m_dir / "temp"));
}

TEST_F(CliTest, FolderWithoutReportsSaysWhyBeforeTheRunMessage) {
    const fs::path missing = m_dir / "no such folder";
    const fs::path empty = m_dir / "empty";
    fs::create_directories(empty / "2017");
    // Directory order is unspecified, so any demo file may be copied. The expected hint about
    // subfolders rests on the new name, which matches ПФР_*.xml one level down. The demo folder
    // must not be empty, since the iterator is dereferenced unchecked.
    fs::copy_file(DemoFolder / fs::directory_iterator(DemoFolder)->path().filename(),
                  empty / "2017" / "ПФР_1.xml");
    const struct {
        fs::path folder;
        std::string why;
    } cases[] = {
        {missing, "Папка «" + missing.string() + "» не найдена."},
        {empty, "В папке «" + empty.string() +
                    "» нет файлов СЗВ-М с именами вида ПФР_*.xml (файлы раздела 6 РСВ-1: "
                    "PFR-700-Y-*.xml, расчёты РСВ: NO_RASCHSV_*.xml). Такие файлы есть в "
                    "подпапках: отметьте «Включая подпапки»."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        const TResult result = Run({c.folder.string()});
        EXPECT_EQ(result.Exit, 1);
        // Comparing the whole of stderr also fixes the order of the two messages and rules out
        // extra lines.
        EXPECT_EQ(result.Err, "tarvello-cli: " + c.why +
                                  "\ntarvello-cli: Не удалось прочитать ни одного файла СЗВ-М. "
                                  "Сверка невозможна.\n");
    }
}

TEST_F(CliTest, UnreadableReportsAreNamedButTheRunGoesOn) {
    const fs::path folder = m_dir / "reports";
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(DemoFolder)) {
        fs::copy_file(entry.path(), folder / entry.path().filename());
    }
    std::ofstream(folder / "ПФР_empty.xml");
    // Well-formed XML without RSV-1 content, so it gets a different reason from the zero-byte file
    // above.
    std::ofstream(folder / "PFR-700-Y-empty.xml") << "<?xml version=\"1.0\"?><ЭДПФР><a/></ЭДПФР>";

    const TResult result = Run({folder.string()});
    EXPECT_EQ(result.Exit, 0) << result.Err;
    EXPECT_NE(result.Err.find("ПФР_empty.xml: Не удалось прочитать файл."), std::string::npos)
        << result.Err;
    // The reason is matched in two pieces because other text stands between them.
    EXPECT_NE(result.Err.find("PFR-700-Y-empty.xml: XML-файл "), std::string::npos) << result.Err;
    EXPECT_NE(result.Err.find(" не является файлом, относящимся к РСВ-1."), std::string::npos);
    const std::string page = ReadBytes(m_dir / "temp" / "tarvello.html");
    // The page is searched in Windows-1251, so the Cyrillic name is converted first; the ASCII
    // name below has the same bytes in both encodings.
    EXPECT_NE(page.find(FromUtf8("<li><p>ПФР_empty.xml</p>")), std::string::npos);
    EXPECT_NE(page.find("<li><p>PFR-700-Y-empty.xml</p>"), std::string::npos);
}

TEST_F(CliTest, ProtocolThatCannotBeWrittenExitsWithThree) {
    const fs::path output = m_dir / "missing" / "tarvello.html";
    const TResult result = Run({"--output", output.string(), DemoFolder.string()});
    EXPECT_EQ(result.Exit, 3);
    EXPECT_EQ(result.Out, "");
    EXPECT_NE(result.Err.find(output.string()), std::string::npos) << result.Err;
    // The missing parent folder must not be created on the way to the failure.
    EXPECT_FALSE(fs::exists(m_dir / "missing"));
}

TEST_F(CliTest, BadUsageExitsWithTwoAndHelpWithZero) {
    // In order: no folder, an unknown form, an unknown format, an option without its value, an
    // unknown option, and two folders where one is accepted.
    const std::vector<std::string> bad[] = {
        {},
        {"--form", "brief", DemoFolder.string()},
        {"--format", "pdf", DemoFolder.string()},
        {"--output"},
        {"--colour", DemoFolder.string()},
        {DemoFolder.string(), DemoFolder.string()},
    };
    for (const auto& args : bad) {
        SCOPED_TRACE(args.empty() ? "no arguments" : args[0]);
        const TResult result = Run(args);
        EXPECT_EQ(result.Exit, 2);
        EXPECT_EQ(result.Out, "");
        EXPECT_NE(result.Err.find("Использование: tarvello-cli"), std::string::npos);
    }
    const TResult help = Run({"--help"});
    EXPECT_EQ(help.Exit, 0);
    // Requested help goes to stdout, whereas the same usage text after an error goes to stderr.
    EXPECT_EQ(help.Out.rfind("Использование: tarvello-cli", 0), 0u);
    // Every kind of report the program reads is named.
    for (const char* pattern : {"ПФР_*.xml", "PFR-700-Y-*.xml", "NO_RASCHSV_*.xml"}) {
        EXPECT_NE(help.Out.find(pattern), std::string::npos) << pattern;
    }
    const TResult version = Run({"--version"});
    EXPECT_EQ(version.Exit, 0);
    // An exact match, so this line has to change together with the program's version number.
    EXPECT_EQ(version.Out, "tarvello-cli 0.1.0.5\n");
}

}  // namespace
