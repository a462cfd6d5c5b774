// What the test programs share: fresh temporary folders, whole files read and written as bytes,
// a byte-for-byte comparison that points at the first line that differs, and shell commands.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "text/cp1251.h"

namespace tarvello::testkit {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything in it. What a test
// made unreadable or unwritable inside is given back first, so that all of it can go.
class TTempDir {
public:
    explicit TTempDir(std::string_view prefix = "tarvello_test") {
        m_path = fs::temp_directory_path() /
                 (std::string(prefix) + "_" + std::to_string(std::random_device{}()) + "_" +
                  std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        fs::create_directories(m_path);
    }
    ~TTempDir() {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(m_path, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_symlink()) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
            }
        }
        fs::remove_all(m_path, ec);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

// The whole file, or nothing when it cannot be read.
inline std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    char block[65536];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        bytes.append(block, static_cast<std::size_t>(in.gcount()));
    }
    return bytes;
}

// Writes the file, and the folders above it when they are missing.
inline void WriteBytes(const fs::path& path, std::string_view bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << path;
}

// Names the first differing byte and its line in both windows-1251 texts (shown as UTF-8), so
// that a failure points at the row that changed.
inline void ExpectSameBytes(const std::string& actual, const std::string& expected,
                            std::string_view what = "") {
    if (actual == expected) return;
    const auto mismatch =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    const auto at = static_cast<std::size_t>(mismatch.first - actual.begin());
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(actual.begin(), mismatch.first, '\n'));
    const auto lineOf = [at](const std::string& text) {
        const std::size_t start = at == 0 ? std::string::npos : text.rfind('\n', at - 1);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        if (from >= text.size()) return std::string();
        return cp1251::ToUtf8(
            text.substr(from, std::min(text.find('\n', from), text.size()) - from));
    };
    ADD_FAILURE() << what << (what.empty() ? "" : ": ") << "first difference at byte " << at
                  << ", line " << line << " (sizes " << actual.size() << " and " << expected.size()
                  << ")\n  got:  " << lineOf(actual) << "\n  want: " << lineOf(expected);
}

// The text in single quotes for a POSIX shell.
inline std::string ShellQuote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// Whether the shell finds the program.
inline bool HasProgram(std::string_view name) {
    return std::system(("command -v " + ShellQuote(name) + " >/dev/null 2>&1").c_str()) == 0;
}

// Has LibreOffice load a workbook (by default an Excel 2003 XML one; inFilter empty: whatever
// LibreOffice takes it for) and write each sheet as a UTF-8 CSV file
// "<workbook stem>-<sheet name>.csv" in outDir, with a fresh profile beside the workbook.
// soffice answers 0 even when it could not load the workbook: check that the sheets are there.
inline bool WorkbookToCsv(const fs::path& workbook, const fs::path& outDir,
                          std::string_view inFilter = "MS Excel 2003 XML") {
    const fs::path profile = workbook.parent_path() / "lo-profile";
    const std::string filter =
        inFilter.empty() ? std::string() : " --infilter=" + ShellQuote(inFilter);
    const std::string command =
        "soffice -env:UserInstallation=file://" + profile.string() + " --headless" + filter +
        " --convert-to "
        "'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1' "
        "--outdir " +
        ShellQuote(outDir.string()) + " " + ShellQuote(workbook.string()) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The worksheet names of a workbook in their order, as an XML parser (xmllint) reads them:
// UTF-8, references resolved. Empty when the workbook cannot be parsed.
inline std::vector<std::string> WorksheetNames(const fs::path& workbook) {
    const std::string command =
        "xmllint --xpath '//*[local-name()=\"Worksheet\"]/@*[local-name()=\"Name\"]' " +
        ShellQuote(workbook.string()) + " 2>/dev/null";
    std::string output;
#ifdef _WIN32
    std::FILE* pipe = ::_popen(command.c_str(), "r");
#else
    std::FILE* pipe = ::popen(command.c_str(), "r");
#endif
    if (pipe != nullptr) {
        char block[4096];
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;)
            output.append(block, n);
#ifdef _WIN32
        ::_pclose(pipe);
#else
        ::pclose(pipe);
#endif
    }
    std::vector<std::string> names;
    const std::string_view marker = "Name=\"";
    for (std::size_t at = output.find(marker); at != std::string::npos;
         at = output.find(marker, at)) {
        at += marker.size();
        const std::size_t end = output.find('"', at);
        std::string name;
        for (std::size_t i = at; i < end; ++i) {
            static const std::pair<std::string_view, char> references[] = {
                {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
            bool replaced = false;
            for (const auto& [reference, c] : references) {
                if (output.compare(i, reference.size(), reference) == 0) {
                    name += c;
                    i += reference.size() - 1;
                    replaced = true;
                    break;
                }
            }
            if (!replaced) name += output[i];
        }
        names.push_back(name);
        at = end;
    }
    return names;
}

#ifndef _WIN32

// What a program run through the shell answered.
struct TRunResult {
    int Exit = -1;  // -1 when it did not end by itself
    std::string Out;
    std::string Err;
};

// Runs the program with its arguments from within `dir`'s files: TEMP points to dir/temp, the
// output goes through dir/out.txt and dir/err.txt, and nothing comes in. `prefix` runs it
// through another program (to drop privileges, say). A hang ends after ten minutes as a failure.
inline TRunResult RunProgram(const fs::path& program, const std::vector<std::string>& args,
                             const fs::path& dir, const std::string& prefix = "") {
    std::string command = "TEMP=" + ShellQuote((dir / "temp").string()) + " timeout 600 " + prefix +
                          ShellQuote(program.string());
    for (const auto& arg : args) command += " " + ShellQuote(arg);
    command += " >" + ShellQuote((dir / "out.txt").string()) + " 2>" +
               ShellQuote((dir / "err.txt").string()) + " </dev/null";
    const int status = std::system(command.c_str());
    TRunResult result;
    result.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Out = ReadBytes(dir / "out.txt");
    result.Err = ReadBytes(dir / "err.txt");
    return result;
}
#endif

}  // namespace tarvello::testkit
