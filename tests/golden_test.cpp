// A generated mid-size folder (three insurers, six months, supplementary and cancelling files, a
// file with repeated СНИЛС and ИНН, initial and corrective RSV-1 files) through the whole run, in
// all four protocol forms, byte for byte against protocols written and reviewed once. Guards the
// speed work on the readers, the engine and the writers: none of it may change a byte.
// The folder comes from bench/make_folder.py (see tests/data/bench_golden/README).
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

const fs::path GoldenDir = fs::path(TARVELLO_TEST_DATA) / "bench_golden";

TEST(GoldenFolder, EveryProtocolFormStaysByteForByte) {
    const struct {
        int protType;
        int protFormat;
        const char* expected;
    } cases[] = {
        {0, 0, "short.html"}, {0, 1, "short.xml"}, {1, 0, "full.html"}, {1, 1, "full.xml"}};
    TTempDir dir;
    // Read by the run's thread alone, and by two threads whatever the machine's cores.
    for (const int threads : {1, 2}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.expected) + " threads " + std::to_string(threads));
            zorvan::TZorvanApp app;
            app.Reset();
            app.Directory = GoldenDir / "folder";
            app.ProtType = c.protType;
            app.ProtFormat = c.protFormat;
            app.ReadingThreads = threads;
            app.OutputPath = dir.Path() / c.expected;
            ASSERT_TRUE(app.Run());
            const std::string expected = ReadBytes(GoldenDir / "expected" / c.expected);
            ASSERT_FALSE(expected.empty());
            ExpectSameBytes(ReadBytes(app.OutputPath), expected);
        }
    }
}

}  // namespace
}  // namespace tarvello
