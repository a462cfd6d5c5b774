// A small realistic folder end to end: two insurers, a quarter of SZV-M files with supplementary
// and cancelling files, an initial and a corrective RSV-1 file, through the command-line program
// to the short protocol page, byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "engine/zorvan.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;

const fs::path DataDir = fs::path(TARVELLO_TEST_DATA) / "zorvan";

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Compares line by line first, so that a difference names its line.
void ExpectSamePage(const std::string& actual, const std::string& expected) {
    std::size_t a = 0;
    std::size_t e = 0;
    for (int line = 1; a < actual.size() || e < expected.size(); ++line) {
        const std::size_t aEnd = std::min(actual.find('\n', a), actual.size());
        const std::size_t eEnd = std::min(expected.find('\n', e), expected.size());
        const std::string aLine = actual.substr(a, aEnd - a);
        const std::string eLine = expected.substr(e, eEnd - e);
        if (aLine != eLine) {
            ADD_FAILURE() << "first difference at line " << line << ":\n  got:  " << aLine
                          << "\n  want: " << eLine;
            return;
        }
        a = aEnd + 1;
        e = eEnd + 1;
    }
    EXPECT_EQ(actual, expected);
}

class TTempDir {
public:
    TTempDir()
        : m_path(fs::temp_directory_path() /
                 ("zorvan_e2e_" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()))) {
        fs::create_directories(m_path);
    }
    ~TTempDir() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

TEST(ZorvanEndToEnd, RunWritesTheShortPageOfARealisticFolder) {
    TTempDir dir;
    zorvan::TZorvanApp app;
    app.Reset();
    app.Directory = DataDir / "realistic";
    app.OutputPath = dir.Path() / "tarvello.html";
    ASSERT_TRUE(app.Run());
    EXPECT_TRUE(app.UnreadFiles.empty());
    ExpectSamePage(ReadBytes(app.OutputPath), ReadBytes(DataDir / "realistic.html"));
}

#ifndef _WIN32
TEST(ZorvanEndToEnd, CommandLineWritesTheSamePage) {
    const fs::path cli = fs::path(TARVELLO_BINARY_DIR) / "tarvello-cli";
    ASSERT_TRUE(fs::exists(cli)) << "build the tarvello-cli target first";
    TTempDir dir;
    const fs::path page = dir.Path() / "page.html";
    const std::string command = "'" + cli.string() + "' --output '" + page.string() + "' '" +
                                (DataDir / "realistic").string() + "' >'" +
                                (dir.Path() / "out.txt").string() + "' 2>'" +
                                (dir.Path() / "err.txt").string() + "' </dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(dir.Path() / "out.txt"), page.string() + "\n");
    EXPECT_EQ(ReadBytes(dir.Path() / "err.txt"), "");
    ExpectSamePage(ReadBytes(page), ReadBytes(DataDir / "realistic.html"));
}
#endif

}  // namespace
}  // namespace tarvello
