// A small realistic folder end to end: two insurers, a quarter of SZV-M files with supplementary
// and cancelling files, an initial and a corrective RSV-1 file, through the command-line program
// to the short protocol page, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/zorvan.h"
#include "tests/testkit.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;
using testkit::ExpectSameBytes;
using testkit::ReadBytes;
using testkit::TTempDir;

const fs::path DataDir = fs::path(TARVELLO_TEST_DATA) / "zorvan";

TEST(ZorvanEndToEnd, RunWritesTheShortPageOfARealisticFolder) {
    TTempDir dir;
    zorvan::TZorvanApp app;
    app.Reset();
    app.Directory = DataDir / "realistic";
    app.OutputPath = dir.Path() / "tarvello.html";
    ASSERT_TRUE(app.Run());
    EXPECT_TRUE(app.UnreadFiles.empty());
    ExpectSameBytes(ReadBytes(app.OutputPath), ReadBytes(DataDir / "realistic.html"));
}

#ifndef _WIN32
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

}  // namespace
}  // namespace tarvello
