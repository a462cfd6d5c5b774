// The command-line front end: one reconciliation of a folder, for batch use and for machines
// without a desktop.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "engine/zorvan.h"
#include "protocol/constants.h"
#include "protocol/protwriter.h"
#include "text/cp1251.h"

namespace {

namespace fs = std::filesystem;
using tarvello::cp1251::ToUtf8;

constexpr int ExitOk = 0;
constexpr int ExitRunFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitWriteFailed = 3;

constexpr std::string_view UsageText =
    "Usage: tarvello-cli [--subdirs] [--form short|full] [--format html|excel] [--output PATH] "
    "FOLDER\n"
    "\n"
    "Reconciles the SZV-M reports (ПФР_*.xml) and RSV-1 section 6 reports (PFR-700-Y-*.xml) of\n"
    "FOLDER and writes the protocol.\n"
    "\n"
    "  --subdirs          search the subfolders of FOLDER too\n"
    "  --form short|full  protocol form (default: short, with the SZV-M/RSV-1 comparison)\n"
    "  --format html|excel\n"
    "                     HTML page (default) or Excel 2003 XML workbook\n"
    "  --output PATH      protocol file (default: tarvello.html or tarvello.xml in the folder\n"
    "                     named by TEMP, else in the system's temporary folder)\n"
    "  --help             show this text\n"
    "  --version          show the program's version\n"
    "\n"
    "Prints the protocol's path. Exit codes: 0 written, 1 no SZV-M file could be read,\n"
    "2 bad usage, 3 the protocol could not be written.\n";

struct TOptions {
    bool SubDirs = false;
    int ProtType = 0;
    int ProtFormat = 0;
    std::optional<fs::path> Output;
    fs::path Folder;
};

struct TUsageError {
    std::string Text;
};

fs::path TempFolder() {
    if (const char* temp = std::getenv("TEMP"); temp != nullptr && *temp != '\0') {
        return fs::path(temp);
    }
    std::error_code error;
    fs::path system = fs::temp_directory_path(error);
    return error ? fs::path(".") : system;
}

bool StderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

// The run's progress as one line of stderr that each report overwrites; cleared before anything
// else is printed.
class TProgressLine {
public:
    void Show(const std::string& text) {
        std::cerr << '\r' << text;
        const std::size_t width = Width(text);
        if (width < m_width) std::cerr << std::string(m_width - width, ' ');
        std::cerr << '\r' << std::flush;
        m_width = std::max(m_width, width);
    }
    void Clear() {
        if (m_width == 0) return;
        std::cerr << '\r' << std::string(m_width, ' ') << '\r' << std::flush;
        m_width = 0;
    }

private:
    // Characters on the screen: UTF-8 bytes that do not continue a character.
    static std::size_t Width(const std::string& text) {
        return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }));
    }

    std::size_t m_width = 0;
};

// Throws TUsageError for anything it does not understand.
TOptions ParseArguments(const std::vector<std::string_view>& args) {
    TOptions options;
    std::optional<fs::path> folder;
    auto valueOf = [&](std::size_t& i) -> std::string_view {
        if (i + 1 >= args.size()) {
            throw TUsageError{"option " + std::string(args[i]) + " needs a value"};
        }
        return args[++i];
    };
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg == "--subdirs") {
            options.SubDirs = true;
        } else if (!optionsEnded && arg == "--form") {
            const std::string_view value = valueOf(i);
            if (value == "short") {
                options.ProtType = 0;
            } else if (value == "full") {
                options.ProtType = 1;
            } else {
                throw TUsageError{"unknown form \"" + std::string(value) + "\""};
            }
        } else if (!optionsEnded && arg == "--format") {
            const std::string_view value = valueOf(i);
            if (value == "html") {
                options.ProtFormat = 0;
            } else if (value == "excel") {
                options.ProtFormat = 1;
            } else {
                throw TUsageError{"unknown format \"" + std::string(value) + "\""};
            }
        } else if (!optionsEnded && arg == "--output") {
            const std::string_view value = valueOf(i);
            if (value.empty()) {
                throw TUsageError{"--output needs a path"};
            }
            options.Output = fs::path(value);
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            throw TUsageError{"unknown option " + std::string(arg)};
        } else if (folder) {
            throw TUsageError{"only one folder can be reconciled at a time"};
        } else {
            folder = fs::path(arg);
        }
    }
    if (!folder || folder->empty()) {
        throw TUsageError{"no folder given"};
    }
    options.Folder = *folder;
    return options;
}

int Reconcile(const TOptions& options) {
    tarvello::zorvan::TZorvanApp app;
    app.Reset();
    app.Directory = options.Folder;
    app.SubDirs = options.SubDirs;
    app.ProtType = options.ProtType;
    app.ProtFormat = options.ProtFormat;
    app.OutputPath = options.Output.value_or(
        TempFolder() / (options.ProtFormat != 0 ? "tarvello.xml" : "tarvello.html"));

    TProgressLine progress;
    if (StderrIsTerminal()) {
        app.Progress.Report = [&progress](tarvello::zorvan::TStep step, int done, int total) {
            progress.Show(ToUtf8(tarvello::zorvan::StepText(step, done, total)));
        };
    }
    bool done = false;
    try {
        done = app.Run();
    } catch (const tarvello::protwriter::TWriteError& error) {
        progress.Clear();
        std::cerr << "tarvello-cli: " << error.what() << '\n';
        return ExitWriteFailed;
    }
    progress.Clear();
    for (const auto& unread : app.UnreadFiles) {
        std::cerr << "tarvello-cli: not read: " << unread.Path.string() << ": "
                  << ToUtf8(unread.Reason) << '\n';
    }
    if (!done) {
        if (!app.FailureText.empty()) {
            std::cerr << "tarvello-cli: " << ToUtf8(app.FailureText) << '\n';
        }
        std::cerr << "tarvello-cli: " << ToUtf8(app.ErrorText) << '\n';
        return ExitRunFailed;
    }
    std::cout << app.OutputPath.string() << '\n';
    return ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    for (const std::string_view arg : args) {
        if (arg == "--") {
            break;
        }
        if (arg == "--help" || arg == "-h") {
            std::cout << UsageText;
            return ExitOk;
        }
        if (arg == "--version") {
            std::cout << "tarvello-cli " << tarvello::constants::ProgramVersion << '\n';
            return ExitOk;
        }
    }
    try {
        return Reconcile(ParseArguments(args));
    } catch (const TUsageError& error) {
        std::cerr << "tarvello-cli: " << error.Text << "\n\n" << UsageText;
        return ExitUsage;
    } catch (const std::exception& error) {
        std::cerr << "tarvello-cli: " << error.what() << '\n';
        return ExitRunFailed;
    }
}
