// The command-line program and the protocol file in a careless or hostile environment: the
// protocol never replaces a report, never appears half-written, never goes through a link
// planted at its name, and what the program prints cannot be forged by a file name.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/testkit.h"

namespace {

namespace fs = std::filesystem;
using tarvello::testkit::ReadBytes;
using tarvello::testkit::ShellQuote;
using tarvello::testkit::WriteBytes;
using TResult = tarvello::testkit::TRunResult;

const fs::path DemoFolder = fs::path(TARVELLO_SOURCE_DIR) / "examples" / "demo";
const std::string ReportAsOutput = "Протокол нельзя записать поверх файла отчётности: ";

std::vector<fs::path> Listing(const fs::path& folder) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    return names;
}

fs::perms ModeOf(const fs::path& path) {
    return fs::symlink_status(path).permissions() & fs::perms::all;
}

class CliOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_dir / "temp");
        fs::copy(DemoFolder, m_reports);
    }

    TResult Run(const std::vector<std::string>& args, const std::string& prefix = "") {
        return tarvello::testkit::RunProgram(TARVELLO_CLI, args, m_dir, prefix);
    }

    fs::path Report(std::string_view prefix) const {
        for (const fs::path& path : Listing(m_reports)) {
            if (path.filename().string().starts_with(prefix)) return path;
        }
        return {};
    }

    tarvello::testkit::TTempDir m_temp{"tarvello_cli_output"};
    const fs::path m_dir = m_temp.Path();
    const fs::path m_reports = m_dir / "reports";
};

// A protocol named as one of the reports, under any name of it, is refused before anything is
// written: the report keeps every byte and nothing is left beside it.
TEST_F(CliOutputTest, ReportFileAsOutputIsRefused) {
    const fs::path szvm = Report("ПФР_");
    const fs::path rsv = Report("PFR-700-Y-");
    const fs::path broken = m_reports / "ПФР_broken.xml";
    WriteBytes(broken, "<?xml version=\"1.0\"?><ЭДПФР>");
    fs::create_symlink(szvm, m_dir / "link.html");
    fs::create_hard_link(rsv, m_dir / "second name.xml");
    const struct {
        fs::path output;
        fs::path report;
        std::vector<std::string> options;
    } cases[] = {
        {szvm, szvm, {}},
        {m_dir / "link.html", szvm, {"--form", "full"}},
        {m_dir / "second name.xml", rsv, {"--format", "excel"}},
        {m_reports / "." / broken.filename(), broken, {"--form", "full", "--format", "excel"}},
    };
    const std::vector<fs::path> before = Listing(m_reports);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output.string());
        const std::string bytes = ReadBytes(c.report);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--output", c.output.string(), m_reports.string()});
        const TResult result = Run(args);
        EXPECT_EQ(result.Exit, 3);
        EXPECT_EQ(result.Out, "");
        EXPECT_EQ(result.Err, "tarvello-cli: " + ReportAsOutput + c.output.string() + "\n");
        EXPECT_EQ(ReadBytes(c.report), bytes);
    }
    EXPECT_EQ(Listing(m_reports), before);
    EXPECT_TRUE(fs::is_symlink(m_dir / "link.html"));
    EXPECT_TRUE(fs::is_empty(m_dir / "temp"));
}

// Whatever another user planted at the default protocol's name is replaced by a protocol for
// the owner's eyes only: nothing is written through a link, a pipe does not hold the run up.
TEST_F(CliOutputTest, EntryPlantedAtTheDefaultPathIsReplacedNeverFollowed) {
    const fs::path page = m_dir / "temp" / "tarvello.html";
    const fs::path victim = m_dir / "victim.txt";
    const struct {
        std::string name;
        std::function<void()> plant;
    } cases[] = {
        {"link", [&] { fs::create_symlink(victim, page); }},
        {"dangling link", [&] { fs::create_symlink(m_dir / "nowhere", page); }},
        {"pipe", [&] { ASSERT_EQ(::mkfifo(page.c_str(), 0666), 0); }},
        {"readable file",
         [&] {
             WriteBytes(page, "old");
             fs::permissions(page, fs::perms::all);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(victim, "victim");
        fs::remove(page);
        c.plant();
        const TResult result = Run({m_reports.string()}, "timeout 60 ");
        EXPECT_EQ(result.Exit, 0) << result.Err;
        EXPECT_EQ(result.Out, page.string() + "\n");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(page)));
        EXPECT_EQ(ReadBytes(page).rfind("<html>", 0), 0u);
        EXPECT_EQ(ModeOf(page), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(ReadBytes(victim), "victim");
        EXPECT_EQ(Listing(m_dir / "temp"), std::vector<fs::path>{page});
    }

    // A file the user names follows the umask as any new file does.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const fs::path chosen = m_dir / "chosen.html";
    const TResult result = Run({"--output", chosen.string(), m_reports.string()});
    EXPECT_EQ(result.Exit, 0) << result.Err;
    EXPECT_EQ(ModeOf(chosen), static_cast<fs::perms>(0666 & ~mask));
}

// TEMP set but empty counts as unset: the system's temporary folder, never the current one.
TEST_F(CliOutputTest, EmptyTempMeansTheSystemTemporaryFolder) {
    const fs::path system = m_dir / "system temp";
    fs::create_directories(system);
    const fs::path here = fs::current_path() / "tarvello.html";
    const bool existedHere = fs::exists(here);
    for (const std::string& prefix : {"env TEMP= TMPDIR=" + ShellQuote(system.string()) + " ",
                                      "env -u TEMP TMPDIR=" + ShellQuote(system.string()) + " "}) {
        SCOPED_TRACE(prefix);
        fs::remove(system / "tarvello.html");
        const TResult result = Run({m_reports.string()}, prefix);
        EXPECT_EQ(result.Exit, 0) << result.Err;
        EXPECT_EQ(result.Out, (system / "tarvello.html").string() + "\n");
        EXPECT_TRUE(fs::is_regular_file(system / "tarvello.html"));
    }
    EXPECT_EQ(fs::exists(here), existedHere);
}

// A name cannot end a line or pass for a message: control characters come out escaped.
TEST_F(CliOutputTest, ControlCharactersInPrintedNamesAreEscaped) {
    const fs::path folder = m_dir / "a\nb";
    fs::copy(m_reports, folder);
    WriteBytes(folder / "ПФР_x\ntarvello-cli: fake\x1B[2J.xml", "");
    const fs::path output = m_dir / "out\tput\r\x7F.html";
    const std::string shownFolder = (m_dir / "a\\nb").string();
    const TResult result = Run({"--output", output.string(), folder.string()});
    EXPECT_EQ(result.Exit, 0) << result.Err;
    EXPECT_EQ(result.Out, (m_dir / "out\\tput\\r\\x7F.html").string() + "\n");
    EXPECT_EQ(result.Err,
              "tarvello-cli: не прочитан: " + shownFolder +
                  "/ПФР_x\\ntarvello-cli: fake\\x1B[2J.xml: Не удалось прочитать файл. (XML: no "
                  "XML declaration at byte 0)\n");
    EXPECT_TRUE(fs::is_regular_file(output));

    const TResult refused = Run(
        {"--output", (folder / "ПФР_x\ntarvello-cli: fake\x1B[2J.xml").string(), folder.string()});
    EXPECT_EQ(refused.Exit, 3);
    EXPECT_EQ(refused.Err, "tarvello-cli: " + ReportAsOutput + shownFolder +
                               "/ПФР_x\\ntarvello-cli: fake\\x1B[2J.xml\n");
}

// The path is what a script reads from the program: when it cannot be printed, the run fails.
TEST_F(CliOutputTest, PathThatCannotBePrintedExitsWithThree) {
    for (const std::string stdoutRedirect : {">&-", ">/dev/full"}) {
        SCOPED_TRACE(stdoutRedirect);
        fs::remove(m_dir / "temp" / "tarvello.html");
        const std::string command = "TEMP=" + ShellQuote((m_dir / "temp").string()) + " " +
                                    ShellQuote(TARVELLO_CLI) + " " +
                                    ShellQuote(m_reports.string()) + " " + stdoutRedirect + " 2>" +
                                    ShellQuote((m_dir / "err.txt").string()) + " </dev/null";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 3);
        const std::string err = ReadBytes(m_dir / "err.txt");
        EXPECT_EQ(err, "tarvello-cli: протокол записан, но его путь вывести не удалось: " +
                           (m_dir / "temp" / "tarvello.html").string() + "\n");
        EXPECT_TRUE(fs::is_regular_file(m_dir / "temp" / "tarvello.html"));
    }
}

// A disk that fills up half-way: exit 3, no part of the new protocol anywhere, the earlier
// protocol as it was. Needs a small file system of its own, which only root may mount.
class CliFullDiskTest : public CliOutputTest {
protected:
    void SetUp() override {
        CliOutputTest::SetUp();
        if (::geteuid() != 0) GTEST_SKIP() << "not root: cannot mount a small file system to fill";
        fs::create_directories(m_disk);
        if (::mount("tarvello", m_disk.c_str(), "tmpfs", 0, "size=8k") != 0) {
            GTEST_SKIP() << "cannot mount a small tmpfs here";
        }
        m_mounted = true;
    }
    void TearDown() override {
        if (m_mounted) ::umount(m_disk.c_str());
    }

    const fs::path m_disk = m_dir / "disk";
    bool m_mounted = false;
};

TEST_F(CliFullDiskTest, FullDiskKeepsTheEarlierProtocol) {
    const fs::path output = m_disk / "tarvello.html";
    WriteBytes(output, "earlier protocol");
    for (const std::string form : {"short", "full"}) {
        SCOPED_TRACE(form);
        const TResult result =
            Run({"--form", form, "--output", output.string(), m_reports.string()});
        EXPECT_EQ(result.Exit, 3);
        EXPECT_EQ(result.Out, "");
        EXPECT_NE(result.Err.find(output.string()), std::string::npos) << result.Err;
        EXPECT_EQ(ReadBytes(output), "earlier protocol");
        EXPECT_EQ(Listing(m_disk), std::vector<fs::path>{output});
    }
}

}  // namespace
