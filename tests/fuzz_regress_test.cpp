// The fuzz targets' checks outside the fuzzer: the hostile inputs (tests/data/fuzz/) go through
// the XML reader, both report readers and a whole run; the seed folders of each target (named in
// fuzz/seeds) go through its own target's check. The sanitizer build runs them too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_checks.h"

namespace {

namespace fs = std::filesystem;
namespace fuzz = tarvello::fuzz;

// Lists only the regular files directly in the folder, without going into subfolders. A folder
// that doesn't exist throws from directory_iterator. The iterator's order is unspecified, so the
// paths are sorted to keep the order of the checks repeatable.
std::vector<fs::path> FilesOf(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

class FuzzRegress : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep the folders apart when several tests run at once
        // in separate processes.
        m_work = fs::temp_directory_path() /
                 ("tarvello_fuzz_regress_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so whatever an earlier process left under the same
        // name goes first.
        fs::remove_all(m_work);
        fs::create_directories(m_work);
    }
    void TearDown() override { fs::remove_all(m_work); }

    // Feeds every file of the folder to the check; a broken promise fails the test.
    void CheckEach(const fs::path& folder, const std::function<void(const std::string&)>& check) {
        const std::vector<fs::path> files = FilesOf(folder);
        // A folder without files would pass with nothing checked, so it counts as a failure.
        // ASSERT returns from this helper only, and the caller goes on with its next folder.
        ASSERT_FALSE(files.empty()) << folder;
        for (const fs::path& file : files) {
            SCOPED_TRACE(file.string());
            // Only TCheckFailure is caught, so one failing file doesn't keep the files after it
            // from being checked. Another exception leaves the loop and ends the test.
            try {
                check(fuzz::ReadFile(file));
            } catch (const fuzz::TCheckFailure& failure) {
                ADD_FAILURE() << failure.what();
            }
        }
    }

    void CheckSZVM(const std::string& bytes) { fuzz::CheckSZVMFile(bytes); }
    void CheckRSV1(const std::string& bytes) { fuzz::CheckRSV1File(bytes); }
    void CheckRSV2017(const std::string& bytes) { fuzz::CheckRSV2017File(bytes); }
    // Every input of a test runs in the same m_work/run, so the checks must stay one after
    // another.
    void CheckRun(const std::string& bytes) { fuzz::CheckRun(bytes, m_work / "run"); }

    fs::path m_work;
};

const fs::path SourceDir = TARVELLO_SOURCE_DIR;

// The seed folders of the target, as fuzz/seeds lists them.
std::vector<fs::path> SeedFolders(const std::string& target) {
    // The first word of a line is the target and the others are folders relative to the source
    // root: "szvm_fuzz a b" gives SourceDir/a and SourceDir/b. Blank lines are skipped, and
    // several lines of one target add up.
    std::istringstream seeds(fuzz::ReadFile(SourceDir / "fuzz" / "seeds"));
    std::vector<fs::path> folders;
    for (std::string line; std::getline(seeds, line);) {
        std::istringstream words(line);
        std::string name;
        if (!(words >> name) || name != target) continue;
        for (std::string folder; words >> folder;) folders.push_back(SourceDir / folder);
    }
    return folders;
}

TEST_F(FuzzRegress, HostileInputsKeepThePromisesOfEveryReaderAndTheRun) {
    // The five checks share one call, so a failure in an early one skips the later ones for that
    // file only.
    CheckEach(fs::path(TARVELLO_TEST_DATA) / "fuzz", [this](const std::string& bytes) {
        fuzz::CheckXml(bytes);
        CheckSZVM(bytes);
        CheckRSV1(bytes);
        CheckRSV2017(bytes);
        CheckRun(bytes);
    });
}

TEST_F(FuzzRegress, SeedsKeepThePromisesOfTheirTarget) {
    const struct {
        std::string target;
        std::function<void(const std::string&)> check;
    } targets[] = {
        {"xmlwork_fuzz", [](const std::string& bytes) { fuzz::CheckXml(bytes); }},
        {"szvm_fuzz", [this](const std::string& bytes) { CheckSZVM(bytes); }},
        {"rsv1_fuzz", [this](const std::string& bytes) { CheckRSV1(bytes); }},
        {"rsv2017_fuzz", [this](const std::string& bytes) { CheckRSV2017(bytes); }},
        {"run_fuzz", [this](const std::string& bytes) { CheckRun(bytes); }},
    };
    for (const auto& t : targets) {
        SCOPED_TRACE(t.target);
        const std::vector<fs::path> folders = SeedFolders(t.target);
        // EXPECT, not ASSERT, so the targets after this one are still checked.
        EXPECT_FALSE(folders.empty()) << "fuzz/seeds names no folder";
        for (const fs::path& folder : folders) CheckEach(folder, t.check);
    }
}

}  // namespace
