// The command-line front end: one reconciliation of a folder, for batch use and for machines
// without a desktop.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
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
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// shellapi.h needs what windows.h declares.
#include <shellapi.h>
#else
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "engine/zorvan.h"
#include "protocol/constants.h"
#include "protocol/protwriter.h"
#include "protocol/xlsxbook.h"
#include "text/cp1251.h"
#include "text/heapuse.h"

namespace {

namespace fs = std::filesystem;
using tarvello::cp1251::PathToUtf8;
using tarvello::cp1251::ToUtf8;

constexpr int ExitOk = 0;
constexpr int ExitRunFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitWriteFailed = 3;

constexpr std::string_view UsageText =
    "Использование: tarvello-cli [--subdirs] [--form short|full] [--format html|excel|xlsx]\n"
    "                            [--extra-checks] [--output ПУТЬ] ПАПКА\n"
    "\n"
    "Сверяет ежемесячные отчёты из ПАПКИ — СЗВ-М (ПФР_*.xml, до 2022 года) и ПСВ\n"
    "(NO_PERSSVFL_*.xml, с 2023 года) — между собой и с квартальной отчётностью (разделы 6\n"
    "РСВ-1 PFR-700-Y-*.xml, расчёты по страховым взносам NO_RASCHSV_*.xml) и записывает\n"
    "протокол.\n"
    "\n"
    "  --subdirs          искать файлы и в подпапках ПАПКИ\n"
    "  --form short|full  форма протокола: краткая (по умолчанию, со сверкой СЗВ-М и ПСВ с РСВ)\n"
    "                     или полная\n"
    "  --format html|excel|xlsx\n"
    "                     страница HTML (по умолчанию), книга Excel 2003 XML или книга\n"
    "                     Excel (xlsx; есть не во всех сборках программы)\n"
    "  --extra-checks     краткая форма: в начале протокола «Что исправить» (недостающие\n"
    "                     отчёты, сотрудники с расхождениями и что сделать) и сводка с\n"
    "                     предупреждениями (контрольные числа СНИЛС и ИНН, сроки, разные ФИО);\n"
    "                     в сверке по кварталам только строки с расхождениями\n"
    "  --output ПУТЬ      файл протокола (по умолчанию tarvello.html, tarvello.xml или\n"
    "                     tarvello.xlsx в папке из переменной TEMP, если она не пуста, иначе во\n"
    "                     временной папке системы, а если это /tmp, то в своей папке\n"
    "                     tarvello-<uid> в ней; читать его можете только вы); никогда не файл\n"
    "                     отчётности; ссылки ведут к файлу, который они называют, и остаются\n"
    "  --help             показать эту справку\n"
    "  --version          показать версию программы\n"
    "\n"
    "Выводит путь к протоколу. Коды выхода: 0 протокол записан, 1 не прочитан ни один файл\n"
    "СЗВ-М или ПСВ, 2 неверный вызов, 3 протокол не записан; 128 + номер сигнала, если сверку\n"
    "прервал SIGINT, SIGTERM или SIGHUP (недописанных файлов не остаётся).\n";

struct TOptions {
    bool SubDirs = false;
    int ProtType = tarvello::zorvan::ShortForm;
    int ProtFormat = tarvello::zorvan::HTMLFormat;
    bool ExtraChecks = false;
    std::optional<fs::path> Output;
    fs::path Folder;
};

struct TUsageError {
    std::string Text;
};

// Appends one byte as \n, \t, \r or \xHH.
void AppendEscaped(std::string& result, unsigned char byte) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    switch (byte) {
        case '\n':
            result += "\\n";
            break;
        case '\t':
            result += "\\t";
            break;
        case '\r':
            result += "\\r";
            break;
        default:
            result += "\\x";
            result += Hex[byte >> 4];
            result += Hex[byte & 0xF];
            break;
    }
}

// The length of the well-formed UTF-8 sequence of two or more bytes at text[i], with its code
// point; 0 when there is none. Overlong forms, surrogates and values beyond Unicode are not
// well-formed.
std::size_t Utf8Sequence(std::string_view text, std::size_t i, char32_t& code) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    if (byte >= 0xC2 && byte <= 0xDF) {
        length = 2;
        code = byte & 0x1F;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        length = 3;
        code = byte & 0x0F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        length = 4;
        code = byte & 0x07;
    }
    bool valid = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        valid = (next & 0xC0) == 0x80;
        code = (code << 6) | (next & 0x3F);
    }
    valid = valid && !(length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) &&
            !(length == 4 && (code < 0x10000 || code > 0x10FFFF));
    return valid ? length : 0;
}

// A text for one line of the terminal: control characters (C0, DEL, and C1 in UTF-8) become
// \n, \t, \r or \xHH, and so does every byte that is not part of valid UTF-8, so that a file
// name cannot end a line, move the cursor or pass for a message of its own.
std::string Printable(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == 0x7F) {
                AppendEscaped(result, byte);
            } else {
                result += static_cast<char>(byte);
            }
            ++i;
            continue;
        }
        char32_t code = 0;
        const std::size_t length = Utf8Sequence(text, i, code);
        if (length == 0) {
            AppendEscaped(result, byte);
            ++i;
            continue;
        }
        if (code >= 0x80 && code <= 0x9F) {
            for (std::size_t k = 0; k < length; ++k)
                AppendEscaped(result, static_cast<unsigned char>(text[i + k]));
        } else {
            result.append(text.substr(i, length));
        }
        i += length;
    }
    return result;
}

bool StderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

// The characters the progress line may take: one less than the terminal's width, since a line
// that reaches the last column wraps on some terminals. The width is asked each time (the
// window may be resized), else taken from COLUMNS, else 80.
std::size_t ProgressLimit() {
    long columns = 0;
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) {
        columns = info.srWindow.Right - info.srWindow.Left + 1;
    }
#else
    struct winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0) columns = size.ws_col;
#endif
    if (columns <= 0) {
        const char* variable = std::getenv("COLUMNS");
        char* end = nullptr;
        columns = variable != nullptr ? std::strtol(variable, &end, 10) : 0;
        if (end == variable || (end != nullptr && *end != '\0')) columns = 0;
    }
    if (columns <= 0) columns = 80;
    return static_cast<std::size_t>(std::min(columns, 4096L) - 1);
}

// How wide the progress line is on the screen now, for a signal handler to clear it.
std::atomic<int> g_progressWidth{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The run's progress as one line of stderr that each report overwrites, cut to the terminal's
// width; cleared before anything else is printed.
class TProgressLine {
public:
    void Show(const std::string& text) {
        const std::size_t limit = ProgressLimit();
        const std::string shown = CutToWidth(text, limit);
        const std::size_t width = Width(shown);
        const std::size_t before = std::min(m_width, limit);
        std::cerr << '\r' << shown;
        if (width < before) std::cerr << std::string(before - width, ' ');
        std::cerr << '\r' << std::flush;
        m_width = std::max(before, width);
        g_progressWidth.store(static_cast<int>(m_width));
    }
    void Clear() {
        if (m_width == 0) return;
        std::cerr << '\r' << std::string(std::min(m_width, ProgressLimit()), ' ') << '\r'
                  << std::flush;
        m_width = 0;
        g_progressWidth.store(0);
    }

private:
    // Characters on the screen: UTF-8 bytes that do not continue a character.
    static bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }
    static std::size_t Width(const std::string& text) {
        return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), StartsCharacter));
    }
    // The first `limit` characters, never part of one.
    static std::string CutToWidth(const std::string& text, std::size_t limit) {
        std::size_t characters = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (StartsCharacter(text[i]) && characters++ == limit) return text.substr(0, i);
        }
        return text;
    }

    std::size_t m_width = 0;
};

#ifndef _WIN32
char g_spaces[256];

void WriteToStderr(const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(STDERR_FILENO, bytes, size);
        if (written <= 0) return;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

// SIGINT, SIGTERM or SIGHUP during a run: the protocol's temporary file goes, the progress line
// is cleared, and the program ends as the shell reports a signal (128 + its number). Only what
// a signal handler may call.
extern "C" void OnEndingSignal(int signal) {
    tarvello::protwriter::RemoveTemporaryFilesOnSignal();
    int width = g_progressWidth.load();
    if (width > 0) {
        WriteToStderr("\r", 1);
        for (; width > 0; width -= static_cast<int>(sizeof g_spaces)) {
            WriteToStderr(g_spaces, std::min(static_cast<std::size_t>(width), sizeof g_spaces));
        }
        WriteToStderr("\r", 1);
    }
    ::_exit(128 + signal);
}

// A signal ignored from the start stays ignored (nohup, a background job).
void HandleEndingSignals() {
    std::fill(std::begin(g_spaces), std::end(g_spaces), ' ');
    struct sigaction action {};
    action.sa_handler = OnEndingSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
            continue;
        }
        ::sigaction(signal, &action, nullptr);
    }
    // For the tests of the above: each protocol writer holds still after its first block until
    // a signal ends the program.
    const char* hold = std::getenv("TARVELLO_TEST_HOLD_WRITING");
    if (hold != nullptr && *hold != '\0') {
        tarvello::protwriter::SetWritingHook([] {
            for (;;) ::pause();
        });
    }
}
#endif

// A reason of several lines: each line made printable, one line of output each.
std::string PrintableLines(std::string_view text) {
    std::string result;
    for (std::size_t from = 0;;) {
        const std::size_t end = text.find("\r\n", from);
        result += Printable(text.substr(from, end == std::string_view::npos ? end : end - from));
        if (end == std::string_view::npos) return result;
        result += '\n';
        from = end + 2;
    }
}

// Where the XML of an unread file went wrong: " (XML: end tag missing at byte 1234)"; nothing
// when the file could not be read at all or its XML was not the fault.
std::string XMLWhere(const tarvello::zorvan::TUnreadFile& unread) {
    using tarvello::xmlwork::TXMLStatus;
    if (unread.XMLStatus == TXMLStatus::Ok || unread.XMLStatus == TXMLStatus::FileNotRead ||
        unread.XMLStatus == TXMLStatus::OutOfMemory) {
        return std::string();
    }
    return " (XML: " + std::string(tarvello::xmlwork::StatusText(unread.XMLStatus)) + " at byte " +
           std::to_string(unread.XMLOffset) + ")";
}

#ifndef _WIN32
// Whether the descriptor is open. A closed standard stream is given /dev/null, so that no file
// the run opens takes its number and receives what is meant for the stream.
bool KeepStandardStream(int fd) {
    if (::fcntl(fd, F_GETFD) != -1) return true;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != -1 && opened != fd) {
        ::dup2(opened, fd);
        ::close(opened);
    }
    return false;
}
#endif

#ifdef _WIN32
// The arguments as UTF-8. Those main() receives went through the ANSI code page, which cannot
// hold every file name (a Cyrillic folder on a Western system, say).
std::vector<std::string> WideArguments() {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 1; wide != nullptr && i < count; ++i) {
        const int size =
            ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string utf8(size > 1 ? static_cast<std::size_t>(size - 1) : 0, '\0');
        if (size > 1) {
            ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, utf8.data(), size, nullptr, nullptr);
        }
        result.push_back(std::move(utf8));
    }
    ::LocalFree(wide);
    return result;
}
#endif

// Throws TUsageError for anything it does not understand.
TOptions ParseArguments(const std::vector<std::string_view>& args) {
    TOptions options;
    std::optional<fs::path> folder;
    auto valueOf = [&](std::size_t& i) -> std::string_view {
        if (i + 1 >= args.size()) {
            throw TUsageError{"после " + std::string(args[i]) + " нужно значение"};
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
        } else if (!optionsEnded && arg == "--extra-checks") {
            options.ExtraChecks = true;
        } else if (!optionsEnded && arg == "--form") {
            const std::string_view value = valueOf(i);
            if (value == "short") {
                options.ProtType = tarvello::zorvan::ShortForm;
            } else if (value == "full") {
                options.ProtType = tarvello::zorvan::FullForm;
            } else {
                throw TUsageError{"неизвестная форма протокола «" + std::string(value) + "»"};
            }
        } else if (!optionsEnded && arg == "--format") {
            const std::string_view value = valueOf(i);
            if (value == "html") {
                options.ProtFormat = tarvello::zorvan::HTMLFormat;
            } else if (value == "excel") {
                options.ProtFormat = tarvello::zorvan::WorkbookFormat;
            } else if (value == "xlsx") {
                if (!tarvello::xlsxbook::Available()) {
                    throw TUsageError{"формат xlsx в этой сборке программы недоступен"};
                }
                options.ProtFormat = tarvello::zorvan::XlsxFormat;
            } else {
                throw TUsageError{"неизвестный формат «" + std::string(value) + "»"};
            }
        } else if (!optionsEnded && arg == "--output") {
            const std::string_view value = valueOf(i);
            if (value.empty()) {
                throw TUsageError{"после --output нужен путь к файлу"};
            }
            options.Output = tarvello::cp1251::PathFromUtf8(value);
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            throw TUsageError{"неизвестный параметр " + std::string(arg)};
        } else if (folder) {
            throw TUsageError{"за один раз сверяется только одна папка"};
        } else {
            folder = tarvello::cp1251::PathFromUtf8(arg);
        }
    }
    if (!folder || folder->empty()) {
        throw TUsageError{"не указана папка"};
    }
    options.Folder = *folder;
    return options;
}

int Reconcile(const TOptions& options, bool stdoutOpen) {
    tarvello::zorvan::TZorvanApp app;
    app.Reset();
    app.Directory = options.Folder;
    app.SubDirs = options.SubDirs;
    app.ProtType = options.ProtType;
    app.ProtFormat = options.ProtFormat;
    app.ExtraChecks = options.ExtraChecks;
    app.OutputPath = options.Output.value_or(fs::path());

#ifndef _WIN32
    HandleEndingSignals();
#endif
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
        std::cerr << "tarvello-cli: " << Printable(error.what()) << '\n';
        return ExitWriteFailed;
    }
    progress.Clear();
    for (const auto& unread : app.UnreadFiles()) {
        std::cerr << "tarvello-cli: не прочитан: " << Printable(PathToUtf8(unread.Path)) << ": "
                  << PrintableLines(ToUtf8(unread.Reason)) << XMLWhere(unread) << '\n';
    }
    if (!done) {
        if (!app.FailureText.empty()) {
            std::cerr << "tarvello-cli: " << Printable(ToUtf8(app.FailureText)) << '\n';
        }
        std::cerr << "tarvello-cli: " << ToUtf8(app.ErrorText) << '\n';
        return ExitRunFailed;
    }
    // The path is the one thing a script reads from us: a path that did not reach it is a
    // failure.
    if (stdoutOpen) std::cout << Printable(PathToUtf8(app.OutputPath)) << '\n' << std::flush;
    if (!stdoutOpen || !std::cout) {
        std::cerr << "tarvello-cli: протокол записан, но его путь вывести не удалось: "
                  << Printable(PathToUtf8(app.OutputPath)) << '\n';
        return ExitWriteFailed;
    }
    return ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    tarvello::heapuse::ShareOneHeap();
#ifdef _WIN32
    // Messages and paths are UTF-8: the console shows them as such.
    ::SetConsoleOutputCP(CP_UTF8);
    const bool stdoutOpen = true;
    const std::vector<std::string> wideArgs = WideArguments();
    std::vector<std::string_view> args(wideArgs.begin(), wideArgs.end());
    (void)argc;
    (void)argv;
#else
    KeepStandardStream(0);
    const bool stdoutOpen = KeepStandardStream(1);
    KeepStandardStream(2);
    std::vector<std::string_view> args(argv + 1, argv + argc);
#endif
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
        return Reconcile(ParseArguments(args), stdoutOpen);
    } catch (const TUsageError& error) {
        std::cerr << "tarvello-cli: " << Printable(error.Text) << "\n\n" << UsageText;
        return ExitUsage;
    } catch (const std::exception& error) {
        std::cerr << "tarvello-cli: " << Printable(error.what()) << '\n';
        return ExitRunFailed;
    }
}
