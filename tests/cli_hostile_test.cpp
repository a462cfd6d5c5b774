// The command-line program on hostile input: broken, huge, deep and odd report files, odd file
// names, link loops, files and folders it may not touch. Whatever comes, it writes a correct
// protocol or fails with its message, and never crashes or hangs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/testkit.h"
#include "text/cp1251.h"

namespace {

namespace fs = std::filesystem;
using tarvello::cp1251::FromUtf8;
using tarvello::testkit::ReadBytes;
using tarvello::testkit::WriteBytes;
using TResult = tarvello::testkit::TRunResult;

const fs::path DemoFolder = fs::path(TARVELLO_SOURCE_DIR) / "examples" / "demo";
const fs::path GoodSZVM =
    DemoFolder /
    "ПФР_087-101-000001_000001_СЗВ-М_20160905_05a17e11-0000-0000-0000-000000000001.xml";
const fs::path GoodRSV =
    DemoFolder / "PFR-700-Y-2016-ORG-087-101-000001-DCK-00001-DPT-000000-DCK-00000.xml";

constexpr std::string_view RunFailed =
    "Не удалось прочитать ни одного файла СЗВ-М. Сверка невозможна.";
constexpr std::string_view CannotRead = "Не удалось прочитать файл.";
constexpr std::string_view NotSZVM =
    "Формат XML-файла не соответствует формату, предусмотренному для формы СЗВ-М.";
constexpr std::string_view FormatErrors = "Файл содержит форматные ошибки. Чтение невозможно.";

// Reproducible bytes of every value, "<" and ">" included.
std::string Garbage(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 2463534242u;
    for (char& c : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state & 0xFF);
    }
    return bytes;
}

// The good SZV-M file with `inserted` placed right before the first `before`.
std::string GoodSZVMWith(std::string_view before, std::string_view inserted) {
    std::string text = ReadBytes(GoodSZVM);
    text.insert(text.find(before), inserted);
    return text;
}

class HostileCliTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(m_dir / "temp"); }

    // Runs the program with TEMP pointing into the test's own folder. `prefix` runs it through
    // another program (to drop privileges). A hang ends after ten minutes as a failure.
    TResult Run(const std::vector<std::string>& args, const std::string& prefix = "") {
        return tarvello::testkit::RunProgram(TARVELLO_CLI, args, m_dir, prefix);
    }

    // A prefix that runs the program as an unprivileged user, or empty when the test runs
    // unprivileged already. Answers false when a root test cannot run it so.
    bool UnprivilegedPrefix(std::string& prefix) {
        if (::geteuid() != 0) {
            prefix.clear();
            return true;
        }
        prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        fs::permissions(m_dir, fs::perms::all);
        fs::permissions(m_dir / "temp", fs::perms::all);
        return Run({"--version"}, prefix).Exit == 0;
    }

    // The path as the program prints it: a byte that is not UTF-8 (here only 0xFF) escaped.
    std::string NotReadLine(const fs::path& path, std::string_view reason) const {
        std::string shown;
        for (const char c : path.string())
            shown += c == '\xFF' ? std::string("\\xFF") : std::string(1, c);
        return "tarvello-cli: не прочитан: " + shown + ": " + std::string(reason) + "\n";
    }

    tarvello::testkit::TTempDir m_temp{"tarvello_hostile"};
    const fs::path m_dir = m_temp.Path();
};

// Each hostile report file lies beside one good SZV-M file: the run goes on and writes its
// protocol, and the hostile file is either read or named on stderr with its reader's reason.
TEST_F(HostileCliTest, HostileReportFilesAreReadOrNamedWithTheirReason) {
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Every level its own name: an element ends at the first end tag of its name.
    std::string deep;
    for (int i = 0; i < 1'000'000; ++i) deep += "<n" + std::to_string(i) + ">";
    deep += "текст";
    for (int i = 1'000'000; i-- > 0;) deep += "</n" + std::to_string(i) + ">";
    std::string unclosed = declaration + "<ЭДПФР>";
    for (int i = 0; i < 1'000'000; ++i) unclosed += "<д>";
    unclosed += "</ЭДПФР>";
    std::string huge = declaration + "<ЭДПФР><СЗВ-М><СписокЗЛ>\n";
    const std::string person =
        "<ЗЛ НомерПП=\"1\"><ФИО><Фамилия>Иванов</Фамилия></ФИО><СНИЛС>123-456-789 "
        "01</СНИЛС></ЗЛ>\n";
    while (huge.size() < 50u * 1024 * 1024) huge += person;
    const std::string good = ReadBytes(GoodSZVM);
    const std::string goodRsv = ReadBytes(GoodRSV);
    // The reason a file is not read, from its path; none for a file that is read, whose name
    // then shows in the protocol as shownAs.
    using TReason = std::function<std::string(const fs::path&)>;
    const auto always = [](std::string_view text) -> TReason {
        return [text](const fs::path&) { return std::string(text); };
    };
    const TReason parseError = [](const fs::path& path) {
        return "Ошибка разбора XML-файла " + path.string();
    };

    const struct {
        std::string name;
        std::string content;
        TReason reason;
        std::string shownAs;  // the name in the protocol, for a file that is read
        // After the reason: where the XML layer found the file unreadable.
        std::string xml = "";
    } cases[] = {
        {"PFR-700-Y-empty.xml", "", parseError, "", " (XML: no XML declaration at byte 0)"},
        {"ПФР_truncated.xml", good.substr(0, good.size() / 2), always(CannotRead), "",
         " (XML: end tag missing at byte 40)"},
        {"PFR-700-Y-truncated.xml", goodRsv.substr(0, goodRsv.size() / 2), parseError, "",
         " (XML: end tag missing at byte 47)"},
        {"ПФР_garbage.xml", Garbage(65536), always(CannotRead), "",
         " (XML: no XML declaration at byte 96)"},
        {"PFR-700-Y-garbage.xml", Garbage(65536), parseError, "",
         " (XML: no XML declaration at byte 0)"},
        {"ПФР_garbage_in_root.xml", declaration + "<ЭДПФР>x" + Garbage(65536) + "</ЭДПФР>",
         always(NotSZVM), ""},
        {"ПФР_deep.xml", GoodSZVMWith("<СЗВ-М>", deep), nullptr, "ПФР_deep.xml"},
        {"ПФР_deep_unclosed.xml", unclosed, always(CannotRead), "",
         " (XML: end tag missing at byte 46)"},
        {"ПФР_50MB_no_end_tag.xml", huge, always(CannotRead), "",
         " (XML: end tag missing at byte 39)"},
        {"ПФР_root_quote_open.xml", declaration + "<ЭДПФР a=\"1><СЗВ-М></СЗВ-М></ЭДПФР>",
         always(CannotRead), "", " (XML: start tag not closed at byte 39)"},
        {"ПФР_person_quote_open.xml",
         declaration + "<ЭДПФР><СЗВ-М><СписокЗЛ><ЗЛ "
                       "НомерПП=\"1><СНИЛС>1</СНИЛС></ЗЛ></СписокЗЛ></СЗВ-М></ЭДПФР>",
         always(CannotRead), "", " (XML: start tag not closed at byte 63)"},
        {"ПФР_bom_only.xml", "\xEF\xBB\xBF", always(CannotRead), "",
         " (XML: no XML declaration at byte 0)"},
        {"PFR-700-Y-bom_only.xml", "\xEF\xBB\xBF", parseError, "",
         " (XML: no XML declaration at byte 0)"},
        {"ПФР_bad_utf8_element_name.xml",
         GoodSZVMWith("<УТ2:Фамилия>", "<Фам\xFF\xFEилия>x</Фам\xFF\xFEилия>"),
         always(FormatErrors), ""},
        {"ПФР_windows1251.xml",
         ReadBytes(fs::path(TARVELLO_TEST_DATA) / "szvm" / "windows1251.xml"), always(CannotRead),
         "", " (XML: end tag missing at byte 141)"},
        {"ПФР_\xFF\xFE.xml", good, nullptr, "ПФР_??.xml"},
        {"PFR-700-Y-\xFF.xml", "",
         [](const fs::path& path) {
             return "Ошибка разбора XML-файла " + (path.parent_path() / "PFR-700-Y-?.xml").string();
         },
         "", " (XML: no XML declaration at byte 0)"},
        {"ПФР_日本.xml", good, nullptr, "ПФР_??.xml"},
        {"ПФР_日本_broken.xml", "<?xml?>", always(CannotRead), "",
         " (XML: no XML declaration at byte 0)"},
    };

    const fs::path together = m_dir / "together";
    fs::create_directories(together);
    int caseNo = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = m_dir / ("case" + std::to_string(++caseNo));
        fs::create_directories(folder);
        fs::copy_file(GoodSZVM, folder / "ПФР_good.xml");
        const fs::path hostile = folder / c.name;
        WriteBytes(hostile, c.content);

        const TResult result = Run({folder.string()});
        ASSERT_EQ(result.Exit, 0) << result.Err;
        EXPECT_EQ(result.Out, (m_dir / "temp" / "tarvello.html").string() + "\n");
        const std::string page = ReadBytes(m_dir / "temp" / "tarvello.html");
        EXPECT_EQ(page.rfind("<html>", 0), 0u);
        EXPECT_EQ(page.substr(page.size() - std::min<std::size_t>(page.size(), 7)), "</html>");
        if (c.reason) {
            EXPECT_EQ(result.Err, NotReadLine(hostile, c.reason(hostile) + c.xml));
            fs::create_hard_link(hostile, together / c.name);
        } else {
            EXPECT_EQ(result.Err, "");
            EXPECT_NE(page.find(FromUtf8(c.shownAs)), std::string::npos);
        }
        fs::remove_all(folder);
    }

    // Without a readable SZV-M file the run fails with its message, after naming each file.
    fs::remove(m_dir / "temp" / "tarvello.html");
    const TResult result = Run({together.string()});
    EXPECT_EQ(result.Exit, 1);
    EXPECT_EQ(result.Out, "");
    for (const auto& c : cases) {
        if (!c.reason) continue;
        const fs::path hostile = together / c.name;
        EXPECT_NE(result.Err.find(NotReadLine(hostile, c.reason(hostile) + c.xml)),
                  std::string::npos)
            << c.name;
    }
    EXPECT_NE(result.Err.find("tarvello-cli: " + std::string(RunFailed) + "\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(m_dir / "temp" / "tarvello.html"));
}

// Links that lead back up the tree, to themselves or nowhere are not followed into folders; a
// report name on a link that leads nowhere is named as not read; every real file counts once.
TEST_F(HostileCliTest, LinkLoopsNeitherHangNorRepeatFiles) {
    const fs::path folder = m_dir / "reports";
    fs::create_directories(folder / "sub");
    for (const auto& entry : fs::directory_iterator(DemoFolder)) {
        fs::copy_file(entry.path(), folder / "sub" / entry.path().filename());
    }
    const TResult plain = Run({"--subdirs", "--form", "full", folder.string()});
    ASSERT_EQ(plain.Exit, 0) << plain.Err;
    const std::string plainPage = ReadBytes(m_dir / "temp" / "tarvello.html");

    fs::create_directory_symlink("..", folder / "sub" / "up");
    fs::create_directory_symlink(folder, folder / "sub" / "ПФР_folder_link.xml");
    fs::create_symlink("ring", folder / "ring");
    fs::create_symlink("ПФР_loop.xml", folder / "ПФР_loop.xml");
    const TResult looped = Run({"--subdirs", "--form", "full", folder.string()});
    EXPECT_EQ(looped.Exit, 0) << looped.Err;
    EXPECT_EQ(looped.Err, NotReadLine(folder / "ПФР_loop.xml", CannotRead));
    std::string want = plainPage;
    want.insert(
        want.find(FromUtf8("      <h2>Результаты сверки</h2>")),
        FromUtf8("  <h2>Не удалось прочитать:</h2>\r\n  <ol>\r\n   <li><p>ПФР_loop.xml</p>\r\n"
                 "    <p class=\"error\">Не удалось прочитать файл.</p></li>\r\n  </ol>\r\n"));
    EXPECT_EQ(ReadBytes(m_dir / "temp" / "tarvello.html"), want);
}

// A report the program may not read is named as not read; the run goes on.
TEST_F(HostileCliTest, FileThatMayNotBeReadIsNamed) {
    std::string prefix;
    if (!UnprivilegedPrefix(prefix)) {
        GTEST_SKIP() << "runs as root and cannot run the program as an unprivileged user, so no "
                        "file permission can stop it from reading";
    }
    const fs::path folder = m_dir / "reports";
    fs::create_directories(folder);
    fs::copy_file(GoodSZVM, folder / "ПФР_good.xml");
    fs::copy_file(GoodSZVM, folder / "ПФР_locked.xml");
    fs::permissions(folder / "ПФР_locked.xml", fs::perms::none);
    const fs::path output = m_dir / "temp" / "protocol.html";

    const TResult result = Run({"--output", output.string(), folder.string()}, prefix);
    EXPECT_EQ(result.Exit, 0) << result.Err;
    EXPECT_EQ(result.Err, NotReadLine(folder / "ПФР_locked.xml", CannotRead));
    EXPECT_EQ(result.Out, output.string() + "\n");
    EXPECT_TRUE(fs::is_regular_file(output));
}

// A protocol that cannot be written: exit 3, the message names the file, stdout stays empty
// and nothing is left anywhere.
TEST_F(HostileCliTest, ProtocolThatCannotBeWrittenExitsWithThreeAndLeavesNothing) {
    const fs::path plainFile = m_dir / "plain.txt";
    WriteBytes(plainFile, "not a folder");
    const fs::path folderAsOutput = m_dir / "existing folder";
    fs::create_directories(folderAsOutput);
    const fs::path outputs[] = {
        plainFile / "tarvello.html",  // the folder is a file
        folderAsOutput,               // the protocol's name is taken by a folder
    };
    for (const fs::path& output : outputs) {
        SCOPED_TRACE(output.string());
        for (const std::string format : {"html", "excel"}) {
            const TResult result =
                Run({"--format", format, "--output", output.string(), DemoFolder.string()});
            EXPECT_EQ(result.Exit, 3);
            EXPECT_EQ(result.Out, "");
            EXPECT_EQ(result.Err.rfind("tarvello-cli: ", 0), 0u) << result.Err;
            EXPECT_NE(result.Err.find(output.string()), std::string::npos) << result.Err;
            EXPECT_EQ(result.Err.find('\n'), result.Err.size() - 1) << result.Err;
        }
    }
    EXPECT_EQ(ReadBytes(plainFile), "not a folder");
    EXPECT_TRUE(fs::is_empty(folderAsOutput));
    EXPECT_TRUE(fs::is_empty(m_dir / "temp"));

    // A device that takes no data: the protocol is opened but its writing fails.
    if (fs::exists("/dev/full")) {
        const TResult full = Run({"--output", "/dev/full", DemoFolder.string()});
        EXPECT_EQ(full.Exit, 3);
        EXPECT_EQ(full.Out, "");
        EXPECT_NE(full.Err.find("/dev/full"), std::string::npos) << full.Err;
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
}

TEST_F(HostileCliTest, ReadOnlyOutputFolderExitsWithThree) {
    std::string prefix;
    if (!UnprivilegedPrefix(prefix)) {
        GTEST_SKIP() << "runs as root and cannot run the program as an unprivileged user, so no "
                        "folder permission can stop it from writing";
    }
    const fs::path folder = m_dir / "read-only";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    const fs::path output = folder / "tarvello.xml";
    // The reports are copied where the unprivileged user may read them: the checkout may lie
    // in a folder closed to others.
    const fs::path reports = m_dir / "demo";
    fs::copy(DemoFolder, reports);

    const TResult result =
        Run({"--format", "excel", "--output", output.string(), reports.string()}, prefix);
    EXPECT_EQ(result.Exit, 3);
    EXPECT_EQ(result.Out, "");
    EXPECT_NE(result.Err.find(output.string()), std::string::npos) << result.Err;
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(fs::is_empty(m_dir / "temp"));
}

TEST_F(HostileCliTest, FolderThatIsAFileFailsTheRun) {
    const fs::path file = m_dir / "ПФР_1.xml";
    fs::copy_file(GoodSZVM, file);
    const TResult result = Run({file.string()});
    EXPECT_EQ(result.Exit, 1);
    EXPECT_EQ(result.Out, "");
    EXPECT_EQ(result.Err, "tarvello-cli: «" + file.string() + "» не является папкой.\n" +
                              "tarvello-cli: " + std::string(RunFailed) + "\n");
    EXPECT_TRUE(fs::is_empty(m_dir / "temp"));
}

}  // namespace
