// A generated mid-size folder (three insurers, six months, supplementary and cancelling files, a
// file with repeated СНИЛС and ИНН, initial and corrective RSV-1 files) through the whole run, in
// all four protocol forms, byte for byte against protocols written and reviewed once. Guards the
// speed work on the readers, the engine and the writers: none of it may change a byte.
// The folder comes from bench/make_folder.py (see tests/data/bench_golden/README).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/zorvan.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;

const fs::path GoldenDir = fs::path(TARVELLO_TEST_DATA) / "bench_golden";

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

class TTempDir {
public:
    TTempDir()
        : m_path(fs::temp_directory_path() /
                 ("golden_" +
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

// Names the first differing line, so that a failure points at the row that changed.
void ExpectSameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return;
    const auto mismatch =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    const auto at = static_cast<std::size_t>(mismatch.first - actual.begin());
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(actual.begin(), mismatch.first, '\n'));
    const auto lineOf = [at](const std::string& text) {
        const std::size_t start = text.rfind('\n', at == 0 ? 0 : at - 1);
        const std::size_t from = start == std::string::npos || at == 0 ? 0 : start + 1;
        return text.substr(from, std::min(text.find('\n', from), text.size()) - from);
    };
    ADD_FAILURE() << "first difference at byte " << at << ", line " << line << " (sizes "
                  << actual.size() << " and " << expected.size() << ")\n  got:  " << lineOf(actual)
                  << "\n  want: " << lineOf(expected);
}

TEST(GoldenFolder, EveryProtocolFormStaysByteForByte) {
    const struct {
        int protType;
        int protFormat;
        const char* expected;
    } cases[] = {
        {0, 0, "short.html"}, {0, 1, "short.xml"}, {1, 0, "full.html"}, {1, 1, "full.xml"}};
    TTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        zorvan::TZorvanApp app;
        app.Reset();
        app.Directory = GoldenDir / "folder";
        app.ProtType = c.protType;
        app.ProtFormat = c.protFormat;
        app.OutputPath = dir.Path() / c.expected;
        ASSERT_TRUE(app.Run());
        const std::string expected = ReadBytes(GoldenDir / "expected" / c.expected);
        ASSERT_FALSE(expected.empty());
        ExpectSameBytes(ReadBytes(app.OutputPath), expected);
    }
}

}  // namespace
}  // namespace tarvello
