// A small realistic folder end to end: two insurers, a quarter of SZV-M files with supplementary
// and cancelling files, an initial and a corrective RSV-1 file, through the command-line program
// to the short protocol page, byte for byte.
#include <gtest/gtest.h>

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

// TARVELLO_TEST_DATA comes from the build. The input folder and the reference page compared with
// the output both lie under this path.
const fs::path DataDir = fs::path(TARVELLO_TEST_DATA) / "zorvan";

// Runs the engine in-process. The page goes to a temporary folder, so the test data stays as it
// was and the walk cannot meet its own output.
TEST(ZorvanEndToEnd, RunWritesTheShortPageOfARealisticFolder) {
    TTempDir dir;
    zorvan::TZorvanApp app;
    app.Reset();
    app.Directory = DataDir / "realistic";
    app.OutputPath = dir.Path() / "tarvello.html";
    ASSERT_TRUE(app.Run());
    // An unread file would also change the page, so checking this first shows the cause before the
    // byte comparison shows the effect.
    EXPECT_TRUE(app.UnreadFiles().empty());
    ExpectSameBytes(ReadBytes(app.OutputPath), ReadBytes(DataDir / "realistic.html"));
}

#ifndef _WIN32
// Compares with the same reference file as the in-process test, so the program and the engine must
// agree to the byte. The program prints just the page's path and a line end, and leaves the error
// stream empty.
TEST(ZorvanEndToEnd, CommandLineWritesTheSamePage) {
    const fs::path cli = TARVELLO_CLI;
    TTempDir dir;
    const fs::path page = dir.Path() / "page.html";
    const testkit::TRunResult result = testkit::RunProgram(
        cli, {"--output", page.string(), (DataDir / "realistic").string()}, dir.Path());
    EXPECT_EQ(result.Exit, 0);
    EXPECT_EQ(result.Out, page.string() + "\n");
    EXPECT_EQ(result.Err, "");
    ExpectSameBytes(ReadBytes(page), ReadBytes(DataDir / "realistic.html"));
}
#endif

// Files that cannot be read are named in every protocol form, in the order the walk met them,
// and nothing else in the protocol changes.
TEST(ZorvanEndToEnd, EveryProtocolNamesTheFilesThatCouldNotBeRead) {
    // Takes each form's output from an undamaged copy of the folder, adds three unreadable files,
    // and expects the earlier output with one block inserted.
    TTempDir dir;
    const fs::path folder = dir.Path() / "reports";
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(DataDir / "realistic")) {
        fs::copy_file(entry.path(), folder / entry.path().filename());
    }
    // Each run has a fresh app, so no state passes between forms. SubDirs is on for the first runs
    // too, leaving the added files as the one difference. Output goes beside the reports folder,
    // not into it, so later runs do not read it.
    const auto run = [&](int protType, int protFormat, const std::string& name) {
        zorvan::TZorvanApp app;
        app.Reset();
        app.Directory = folder;
        app.SubDirs = true;
        app.ProtType = protType;
        app.ProtFormat = protFormat;
        app.OutputPath = dir.Path() / name;
        EXPECT_TRUE(app.Run());
        return ReadBytes(app.OutputPath);
    };
    const struct {
        int protType, protFormat;
        std::string name, anchor;
    } forms[] = {
        {0, 0, "short.html", "      <h2>"},
        {1, 0, "full.html", "      <h2>"},
        {0, 1, "short.xml", "  </Table>"},
        {1, 1, "full.xml", "  </Table>"},
    };
    // These runs must come before the damaged files are written, since they supply the text the
    // block is inserted into.
    std::string before[4];
    for (int f = 0; f < 4; ++f)
        before[f] = run(forms[f].protType, forms[f].protFormat, forms[f].name);

    const std::string good = ReadBytes(folder / fs::path(u8"ПФР_7701000001_2016-07_1.xml"));
    // Half of a well-formed file is XML that breaks off. The name holds &, < and > to show how
    // each format escapes them.
    testkit::WriteBytes(folder / fs::path(u8"ПФР_cut & <1>.xml"), good.substr(0, good.size() / 2));
    testkit::WriteBytes(folder / fs::path(u8"sub/ПФР_отменённый.xml"), "<?xml?><a>");
    const fs::path rsv = folder / "PFR-700-Y-empty.xml";
    testkit::WriteBytes(rsv, "");
    // For the empty file the reason carries the full path, while the list shows its name relative
    // to the folder.
    const std::string rsvReason =
        cp1251::FromUtf8("Ошибка разбора XML-файла ") + cp1251::FromPath(rsv);
    // Joined as a path so that the separator is the platform's own.
    const std::string sub = cp1251::FromPath(fs::path("sub") / fs::path(u8"ПФР_отменённый.xml"));
    const std::string cannotRead = cp1251::FromUtf8("Не удалось прочитать файл.");
    // The page leaves & as it is and escapes the angle brackets; the workbook text below escapes
    // all three.
    const std::string html = cp1251::FromUtf8("  <h2>Не удалось прочитать:</h2>\r\n") +
                             "  <ol>\r\n"
                             "   <li><p>" +
                             sub +
                             "</p>\r\n"
                             "    <p class=\"error\">" +
                             cannotRead + "</p></li>\r\n" +
                             cp1251::FromUtf8("   <li><p>ПФР_cut & &lt;1&gt;.xml</p>\r\n") +
                             "    <p class=\"error\">" + cannotRead +
                             "</p></li>\r\n"
                             "   <li><p>PFR-700-Y-empty.xml</p>\r\n"
                             "    <p class=\"error\">" +
                             rsvReason +
                             "</p></li>\r\n"
                             "  </ol>\r\n";
    const std::string empty = "   <Row>\r\n    <Cell ss:StyleID=\"s85\"/>\r\n   </Row>\r\n";
    const std::string row = "   <Row><Cell><Data ss:Type=\"String\">";
    const std::string error = "   <Row><Cell ss:StyleID=\"s85\"><Data ss:Type=\"String\">";
    const std::string end = "</Data></Cell></Row>\r\n";
    // Worksheet rows have no list numbering, so the numbers that the page gets from its ol element
    // are part of the text here.
    const std::string book =
        empty +
        cp1251::FromUtf8(
            "   <Row>\r\n    <Cell ss:StyleID=\"s86\"><Data ss:Type=\"String\">Не "
            "удалось прочитать</Data></Cell>\r\n   </Row>\r\n") +
        empty + row + "1. " + sub + end + error + cannotRead + end + row +
        cp1251::FromUtf8("2. ПФР_cut &amp; &lt;1&gt;.xml") + end + error + cannotRead + end + row +
        "3. PFR-700-Y-empty.xml" + end + error + rsvReason + end + empty;

    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE(forms[f].name);
        std::string want = before[f];
        // HTML: before the results heading; workbook: at the end of the title sheet.
        const std::string anchor = forms[f].protFormat == 0
                                       ? cp1251::FromUtf8("      <h2>Результаты сверки</h2>")
                                       : forms[f].anchor;
        const std::size_t at = want.find(anchor);
        // Inserting at npos would throw, so a missing anchor ends the test here with the form's
        // name in the trace.
        ASSERT_NE(at, std::string::npos);
        want.insert(at, forms[f].protFormat == 0 ? html : book);
        ExpectSameBytes(run(forms[f].protType, forms[f].protFormat, forms[f].name), want);
    }
}

}  // namespace
}  // namespace tarvello
