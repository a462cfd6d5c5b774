// The command-line program in a hostile environment: an output link to what is no file, a
// temporary folder all users share, signals while the protocol is written, folder paths longer
// than the system takes, a narrow terminal. Each case runs the program as its own process, with
// stdout a pipe and stderr a pipe or a terminal of a given width.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/testkit.h"

// POSIX leaves this declaration to the program. Spawn copies the test's own environment from it
// and applies a case's changes to the copy.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using tarvello::testkit::ReadBytes;
using tarvello::testkit::WriteBytes;

// Runs are given a copy of this folder made by SetUp, so what they do to their input does not
// reach the source tree.
const fs::path DemoFolder = fs::path(TARVELLO_SOURCE_DIR) / "examples" / "demo";
const fs::path GoodSZVM =
    DemoFolder /
    "ПФР_087-101-000001_000001_СЗВ-М_20160905_05a17e11-0000-0000-0000-000000000001.xml";
// The end of stderr when no file could be read; the cases put the reason for the refused folder in
// front of it and compare the whole text.
const std::string RunFailed =
    "tarvello-cli: Не удалось прочитать ни одного файла СЗВ-М. Сверка невозможна.\n";

// How one run of the program is set up.
struct TSpawn {
    // Its first element is looked up in the test's own PATH, and the rest come before the
    // program's path.
    std::vector<std::string> Prefix;  // a program to run it through (setpriv)
    std::vector<std::string> Args;
    // Changes to the inherited environment, not the whole of it: a name not listed keeps its
    // value, and an empty string sets the variable to empty, which is not the same as unset.
    std::vector<std::pair<std::string, std::optional<std::string>>> Env;  // nullopt: unset
    int Columns = -1;  // stderr a terminal this wide (0: it does not say); -1: a pipe
    int Umask = -1;
    // Sent once Ready answers true; the run is watched until then, never waited for blindly.
    int Signal = 0;
    // Called in the test process on each turn of Spawn's loop until it answers true, so it must be
    // quick. Without it Signal is not sent.
    std::function<bool()> Ready;
};

struct TOutcome {
    // A program that catches SIGINT and exits by itself gives 130 here, one that SIGINT kills
    // gives -1, so the two are told apart.
    int Exit = -1;  // -1: ended by a signal
    std::string Out;
    std::string Err;
    // Stderr as a terminal shows it: its lines, and the most characters one line held at
    // any moment.
    std::vector<std::string> Screen;
    // Counted while the bytes are played, so a long line that was wiped later still shows.
    std::size_t Widest = 0;
};

// Plays the bytes written to a terminal: "\r" goes back to the start of the line, "\n" to the
// next line, every other character overwrites the one under the cursor.
void PlayTerminal(std::string_view bytes, TOutcome& outcome) {
    // There is one line from the start, so back() is valid for empty input too, and after a final
    // "\n" the last line is an empty one. A progress line wiped with spaces, as in "ab\r  \r",
    // also ends up as "".
    std::vector<std::vector<std::string>> lines(1);
    std::size_t column = 0;
    for (const char c : bytes) {
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && column > 0) {
            // A UTF-8 continuation byte joins the cell before the cursor and does not move it: "З"
            // is 0xD0 0x97, where 0xD0 takes a cell and 0x97 is added to it. Thus a Cyrillic
            // letter counts as one column, not two.
            lines.back()[column - 1] += c;
        } else {
            auto& line = lines.back();
            if (line.size() <= column) line.resize(column + 1, " ");
            line[column++] = std::string(1, c);
            outcome.Widest = std::max(outcome.Widest, column);
        }
    }
    for (const auto& cells : lines) {
        std::string text;
        for (const std::string& cell : cells) text += cell;
        // For a line of blanks find_last_not_of answers npos, and npos + 1 wraps to 0, so the
        // whole text is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        outcome.Screen.push_back(text);
    }
}

// Runs tarvello-cli as set up, reading its output as it comes; a run that has not ended after
// five minutes is killed and fails.
TOutcome Spawn(const TSpawn& spawn) {
    std::vector<std::string> argv = spawn.Prefix;
    argv.push_back(TARVELLO_CLI);
    argv.insert(argv.end(), spawn.Args.begin(), spawn.Args.end());
    std::vector<char*> argp;
    // The pointers lead into the strings of argv, so argv must not change from here to the exec.
    // The same holds for env and envp below.
    for (std::string& arg : argv) argp.push_back(arg.data());
    argp.push_back(nullptr);
    std::vector<std::string> env;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry = *variable;
        // An inherited entry whose name the case changes is dropped here, so that no name occurs
        // twice: "TEMP=/x" is compared by its part before "=", "TEMP".
        const bool replaced = std::any_of(
            spawn.Env.begin(), spawn.Env.end(),
            [&](const auto& change) { return entry.substr(0, entry.find('=')) == change.first; });
        if (!replaced) env.emplace_back(entry);
    }
    for (const auto& [name, value] : spawn.Env) {
        // A nullopt adds nothing, and as the inherited entry is already gone, the variable is
        // unset.
        if (value) env.push_back(name + "=" + *value);
    }
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    TOutcome outcome;
    int out[2];
    int err[2];
    // O_CLOEXEC closes these descriptors in the program at exec, while the copies dup2 makes do
    // not carry the flag and stay open as its stdout and stderr.
    if (::pipe2(out, O_CLOEXEC) != 0) ADD_FAILURE() << "no pipe";
    if (spawn.Columns >= 0) {
        // The test keeps this side and reads it; the program gets the other as stderr. O_NOCTTY
        // keeps the terminal from becoming the controlling one of the test process.
        err[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (err[0] < 0 || ::grantpt(err[0]) != 0 || ::unlockpt(err[0]) != 0) {
            ADD_FAILURE() << "no terminal";
            return outcome;
        }
        err[1] = ::open(::ptsname(err[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
        // The width is set before the fork, so the program finds it at its first query. Zero
        // columns is how a terminal leaves its width unsaid.
        winsize size{};
        size.ws_row = 24;
        size.ws_col = static_cast<unsigned short>(spawn.Columns);
        ::ioctl(err[0], TIOCSWINSZ, &size);
    } else if (::pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
    }
    const pid_t pid = ::fork();
    // The child gets a session of its own, so a Ctrl-C typed at the terminal of the test does not
    // reach it and the only signals a case counts on come from kill below.
    if (pid == 0) {
        ::setsid();
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        const int none = ::open("/dev/null", O_RDONLY);
        ::dup2(none, STDIN_FILENO);
        // The signals as a shell gives them to a program started in the foreground.
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
        // The set is empty despite its name, so this mask blocks nothing. A blocked signal stays
        // blocked across exec, and the program would then not receive the one its case sends.
        sigset_t all;
        sigemptyset(&all);
        ::sigprocmask(SIG_SETMASK, &all, nullptr);
        if (spawn.Umask >= 0) ::umask(static_cast<mode_t>(spawn.Umask));
        ::execvpe(argp[0], argp.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    std::string errBytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    bool signalled = false;
    int status = 0;
    bool ended = false;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    // Two ends are awaited separately: output may still lie in a pipe after the process has ended,
    // and a process may close its streams before it exits. Reading while it runs also keeps it
    // from blocking on a full pipe. The end of a stream shows only because the test has closed its
    // own copies of the write ends.
    for (int open = 2; open > 0 || !ended;) {
        // After the process is reaped its id may go to another one, so every later waitpid and
        // kill is guarded by ended.
        if (!ended && ::waitpid(pid, &status, WNOHANG) == pid) ended = true;
        if (!ended && spawn.Signal != 0 && !signalled && spawn.Ready && spawn.Ready()) {
            ::kill(pid, spawn.Signal);
            signalled = true;
        }
        // The loop goes on after the kill: the next turns reap the process and drain its streams,
        // and Exit becomes -1.
        if (!ended && std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the program did not end";
            ::kill(pid, SIGKILL);
        }
        // With both streams closed there is nothing to poll, so this is a plain 10 ms pause
        // between two waitpid calls instead of a busy loop.
        if (open == 0) {
            ::poll(nullptr, 0, 10);
            continue;
        }
        ::poll(fds, 2, 10);
        for (pollfd& fd : fds) {
            // A closed stream has fd -1, which poll skips. Any event leads to a read, a hang-up as
            // well as data, since a hang-up may come with bytes still unread.
            if (fd.fd < 0 || fd.revents == 0) continue;
            char block[65536];
            const ssize_t got = ::read(fd.fd, block, sizeof block);
            // The end of a pipe reads as 0, while on Linux a terminal whose other side is closed
            // fails with EIO. Both count as the end of the stream.
            if (got > 0) {
                (fd.fd == out[0] ? outcome.Out : errBytes).append(block, static_cast<size_t>(got));
            } else {
                ::close(fd.fd);
                fd.fd = -1;
                --open;
            }
        }
    }
    outcome.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.Err = errBytes;
    if (spawn.Columns >= 0) PlayTerminal(errBytes, outcome);
    return outcome;
}

// One SZV-M file of `persons` persons: its full protocol is some hundred kilobytes.
std::string BigSZVM(int persons) {
    const std::string good = ReadBytes(GoodSZVM);
    // The sample's text is kept up to and including the opening tag, and again from the closing
    // tag on; the made-up persons replace what stood between. Both tags must occur in the sample
    // written exactly like this.
    const std::size_t from = good.find("<СписокЗЛ>") + std::string_view("<СписокЗЛ>").size();
    const std::size_t to = good.find("</СписокЗЛ>");
    std::string text = good.substr(0, from);
    // Each person gets a different 11-digit СНИЛС, from 10000000001 for the first to 10000003000
    // for the 3000th, so no two share one.
    for (int i = 1; i <= persons; ++i) {
        const std::string number = std::to_string(i);
        text += "<ЗЛ НомерПП=\"" + number + "\"><ФИО><УТ2:Фамилия>Фамилия" + number +
                "</УТ2:Фамилия><УТ2:Имя>Имя</УТ2:Имя></ФИО><СНИЛС>" +
                std::to_string(10'000'000'000LL + i) + "</СНИЛС></ЗЛ>\n";
    }
    return text + good.substr(to);
}

// Folders nested `depth` deep under `base`, each named `name`: a path longer than the system
// takes can only be made, and removed, one folder at a time.
class TDeepFolder {
public:
    TDeepFolder(const fs::path& base, std::string name, int depth)
        : m_base(base), m_name(std::move(name)), m_depth(depth) {
        int folder = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Each folder is made and opened relative to the descriptor of the one above, so the
        // system sees only a short name at any depth. A failed open leaves -1, ends the loop and
        // makes Made() false.
        for (int i = 0; i < depth && folder >= 0; ++i) {
            ::mkdirat(folder, m_name.c_str(), 0755);
            const int next = ::openat(folder, m_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(folder);
            folder = next;
        }
        m_made = folder >= 0;
        if (folder >= 0) ::close(folder);
    }
    ~TDeepFolder() {
        // All levels are opened on the way down and held, since a folder can be removed only when
        // empty and from the one above it. A depth of 25 takes 26 descriptors.
        std::vector<int> folders{::open(m_base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        for (int i = 0; i < m_depth && folders.back() >= 0; ++i) {
            folders.push_back(
                ::openat(folders.back(), m_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
        // From the deepest up: for 26 entries i runs from 25 to 1, and entry 0, the base, is
        // closed below but not removed.
        for (std::size_t i = folders.size(); i-- > 1;) {
            if (folders[i] >= 0) ::close(folders[i]);
            ::unlinkat(folders[i - 1], m_name.c_str(), AT_REMOVEDIR);
        }
        if (folders[0] >= 0) ::close(folders[0]);
    }
    // A copy would remove the same folders a second time.
    TDeepFolder(const TDeepFolder&) = delete;
    TDeepFolder& operator=(const TDeepFolder&) = delete;
    bool Made() const { return m_made; }
    // Builds the name only. The result may be too long for any system call, which is what the case
    // needs.
    fs::path Path() const {
        fs::path path = m_base;
        for (int i = 0; i < m_depth; ++i) path /= m_name;
        return path;
    }

private:
    fs::path m_base;
    std::string m_name;
    int m_depth;
    bool m_made = false;
};

// Sorted because the system gives the entries in no set order. Throws when the folder is not
// there, so it must exist before a run is watched through this.
std::vector<fs::path> Listing(const fs::path& folder) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    return names;
}

// Judges a link itself, not its target. For a missing file the permissions are perms::unknown,
// which masks to 07777 and so does not pass for an expected 0600.
fs::perms ModeOf(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).permissions() & fs::perms::all;
}

// Where a link leads; empty for anything else.
fs::path LinkTarget(const fs::path& path) {
    std::error_code error;
    fs::path target = fs::read_symlink(path, error);
    return error ? fs::path() : target;
}

bool Contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

// Two users who share the system's temporary folder: made-up ids, so that no real user's folder
// is touched.
constexpr int UserA = 64998;
constexpr int UserB = 64999;

// Where the cases expect the default protocol of a user when no temporary folder is set. They also
// plant folders, links and files under this name.
fs::path OwnFolder(int user) { return fs::path("/tmp") / ("tarvello-" + std::to_string(user)); }

// The cases are a table: each prepares its files and its run, Spawn runs the program, and the
// check looks at the outcome and the disk. The cases of one test share one fixture and its
// folders, so an earlier case's leftovers are there for a later one.
class CliEnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_dir / "temp");
        fs::copy(DemoFolder, m_reports);
        fs::create_directories(m_big);
        WriteBytes(m_big / "ПФР_big.xml", BigSZVM(3000));
        // Readable by the made-up users.
        fs::permissions(m_dir, fs::perms::all);
    }
    void TearDown() override {
        std::error_code ignored;
        for (const int user : {UserA, UserB}) {
            // Only AsUser sets the flag, so a test that ran no made-up user leaves /tmp alone.
            if (m_touchedOwnFolders) fs::remove_all(OwnFolder(user), ignored);
        }
    }

    struct TCase {
        std::string Name;
        bool TwoUsers = false;  // runs as another user through setpriv, which needs root
        // Called right before its own run, not when the table is built, so it sees the disk as the
        // previous case left it. It may fill the spawn or replace it whole.
        std::function<void(TSpawn&)> Prepare;
        std::function<void(const TOutcome&)> Check;
    };

    // One user of the shared temporary folder, with no temporary folder of their own set.
    TSpawn AsUser(int user) {
        // Set before the run, so that TearDown cleans up even when the case fails.
        m_touchedOwnFolders = true;
        TSpawn spawn;
        // setpriv changes the user and group and then starts the program. Without --clear-groups
        // the run would keep root's supplementary groups.
        spawn.Prefix = {"setpriv", "--reuid=" + std::to_string(user),
                        "--regid=" + std::to_string(user), "--clear-groups"};
        spawn.Args = {m_reports.string()};
        spawn.Env = {{"TEMP", ""},
                     {"TMPDIR", std::nullopt},
                     {"TMP", std::nullopt},
                     {"TEMPDIR", std::nullopt}};
        return spawn;
    }

    // A run of the big folder whose writer holds still after its first block, stopped by
    // `signal` once its temporary file is there. `mode` receives the temporary file's mode.
    TSpawn HeldWriting(int signal, const fs::path& folder, std::vector<std::string> args,
                       fs::perms& mode) {
        // Ready lists this folder while the program is still starting, and the listing throws if
        // the folder is missing.
        fs::create_directories(folder);
        TSpawn spawn;
        spawn.Args = std::move(args);
        spawn.Args.push_back(m_big.string());
        spawn.Env = {{"TARVELLO_TEST_HOLD_WRITING", "1"}, {"TEMP", (m_dir / "temp").string()}};
        // With no umask the mode seen on the temporary file is the one the program asked for, not
        // one the environment narrowed.
        spawn.Umask = 0;
        spawn.Signal = signal;
        // The mode is taken while the file exists, as it should be gone once the run ends. It is
        // written through a reference, so the variable must outlive the run; the cases pass the
        // member m_tempMode.
        spawn.Ready = [folder, &mode] {
            for (const fs::path& path : Listing(folder)) {
                if (path.extension() == ".tmp") {
                    mode = ModeOf(path);
                    return true;
                }
            }
            return false;
        };
        return spawn;
    }

    std::vector<TCase> Cases();

    void RunCases(bool twoUsers) {
        // Runs in table order, which the cases rely on, and in a single pass per test. The trace
        // puts the case's name on each failure.
        for (const TCase& c : Cases()) {
            if (c.TwoUsers != twoUsers) continue;
            SCOPED_TRACE(c.Name);
            TSpawn spawn;
            c.Prepare(spawn);
            c.Check(Spawn(spawn));
        }
    }

    // Declared first because the paths below are made from it, and members are initialized in the
    // order of their declaration.
    tarvello::testkit::TTempDir m_temp{"tarvello_environment"};
    const fs::path m_dir = m_temp.Path();
    const fs::path m_reports = m_dir / "reports";
    const fs::path m_big = m_dir / "big";
    bool m_touchedOwnFolders = false;
    fs::perms m_tempMode = fs::perms::none;
    // Held here because Prepare makes the folders and Check removes them. As the last member it is
    // destroyed first, while the folder it stands in is still there.
    std::optional<TDeepFolder> m_deep;
};

std::vector<CliEnvironmentTest::TCase> CliEnvironmentTest::Cases() {
    const fs::path link = m_dir / "out-link";
    const fs::path chain = m_dir / "chain";
    const fs::path other = m_dir / "other";
    const fs::path held = m_dir / "held";
    const std::string heldPage = (held / "protocol.html").string();
    // Makes a check from the reason expected right after the quoted folder path. The view is kept
    // inside the check, so the reason must be a literal or live as long.
    const auto refusedOwnFolder = [](std::string_view reason) {
        return [reason](const TOutcome& outcome) {
            EXPECT_EQ(outcome.Exit, 3);
            EXPECT_EQ(outcome.Out, "");
            EXPECT_TRUE(
                Contains(outcome.Err, OwnFolder(UserB).string() + "» " + std::string(reason)))
                << outcome.Err;
        };
    };
    // Expects a program that cleaned up and exited by itself with 128 plus the signal: 130 for
    // SIGINT, 143 for SIGTERM, 129 for SIGHUP.
    const auto heldSignal = [this, held](int signal, bool terminal) {
        return [this, held, signal, terminal](const TOutcome& outcome) {
            EXPECT_EQ(outcome.Exit, 128 + signal) << outcome.Err;
            EXPECT_EQ(m_tempMode, fs::perms::owner_read | fs::perms::owner_write);
            // Empty means neither the temporary file nor a finished page is left. is_empty throws
            // for a missing folder, and the SIGTERM case does not make this one: it counts on the
            // SIGINT case before it.
            EXPECT_TRUE(fs::is_empty(held));
            EXPECT_TRUE(fs::is_empty(m_dir / "temp"));
            if (terminal) {
                EXPECT_TRUE(Contains(outcome.Err, "Запись протокола")) << outcome.Err;
                // The last line on the screen must be blank, so the progress text was wiped and
                // not merely left behind.
                EXPECT_EQ(outcome.Screen.back(), "") << outcome.Err;
            }
        };
    };
    // COLUMNS is always among the changes: with nullopt an inherited value is removed, so that
    // only the terminal's own width is left to count.
    const auto narrow = [this](int columns, std::optional<std::string> variable) {
        return [this, columns, variable](TSpawn& spawn) {
            spawn.Args = {"--output", (m_dir / "narrow.html").string(), m_reports.string()};
            spawn.Columns = columns;
            spawn.Env = {{"COLUMNS", variable}};
        };
    };
    const auto fitsIn = [](std::size_t characters) {
        return [characters](const TOutcome& outcome) {
            EXPECT_EQ(outcome.Exit, 0) << outcome.Err;
            // Without this a run that showed nothing would pass the width check below.
            EXPECT_GT(outcome.Widest, 0u) << "no progress shown";
            EXPECT_LE(outcome.Widest, characters) << outcome.Err;
            EXPECT_EQ(outcome.Screen.back(), "") << outcome.Err;
        };
    };
    return {
        // --output
        {"a link to /proc/self/fd/1 with stdout a pipe is refused and kept", false,
         [=, this](TSpawn& spawn) {
             // The program itself resolves this path, so it leads to the program's own stdout,
             // here a pipe. The empty Out below shows that no page was written into it.
             fs::create_symlink("/proc/self/fd/1", link);
             spawn.Args = {"--output", link.string(), m_reports.string()};
         },
         [=](const TOutcome& outcome) {
             EXPECT_EQ(outcome.Exit, 3);
             EXPECT_EQ(outcome.Out, "");
             EXPECT_TRUE(Contains(outcome.Err, link.string())) << outcome.Err;
             EXPECT_TRUE(Contains(outcome.Err, "ссылка ведёт не к файлу в папке")) << outcome.Err;
             EXPECT_EQ(LinkTarget(link), "/proc/self/fd/1");
         }},
        {"links to a file not there yet: the file is made where they lead, the links kept", false,
         [=, this](TSpawn& spawn) {
             fs::create_directories(other);
             // Both targets are relative and are resolved from the folder of the link that holds
             // them: chain leads to chain2, and that to other/new.html.
             fs::create_symlink("chain2", chain);
             fs::create_symlink("other/new.html", m_dir / "chain2");
             spawn.Args = {"--output", chain.string(), m_reports.string()};
         },
         [=](const TOutcome& outcome) {
             EXPECT_EQ(outcome.Exit, 0) << outcome.Err;
             // The path is printed as it was given, not as the links resolve it.
             EXPECT_EQ(outcome.Out, chain.string() + "\n");
             EXPECT_EQ(LinkTarget(chain), "chain2");
             EXPECT_EQ(LinkTarget(chain.parent_path() / "chain2"), "other/new.html");
             // An exact listing, so a temporary file left beside the page would fail the case.
             EXPECT_EQ(Listing(other), std::vector<fs::path>{other / "new.html"});
             EXPECT_EQ(ReadBytes(other / "new.html").rfind("<html>", 0), 0u);
         }},

        // The default protocol in the shared temporary folder. In this order: the second user
        // runs after the first has left a protocol.
        {"the first user's protocol goes into a folder of their own", true,
         [this](TSpawn& spawn) {
             std::error_code ignored;
             // Removes what an earlier run of the tests may have left, so that the program has to
             // make the folder itself.
             fs::remove_all(OwnFolder(UserA), ignored);
             spawn = AsUser(UserA);
         },
         [](const TOutcome& outcome) {
             const fs::path page = OwnFolder(UserA) / "tarvello.html";
             EXPECT_EQ(outcome.Exit, 0) << outcome.Err;
             EXPECT_EQ(outcome.Out, page.string() + "\n");
             struct stat folder {};
             // lstat does not follow a link, so a link to a good folder would not pass for one.
             ASSERT_EQ(::lstat(OwnFolder(UserA).c_str(), &folder), 0);
             EXPECT_TRUE(S_ISDIR(folder.st_mode));
             EXPECT_EQ(folder.st_uid, static_cast<uid_t>(UserA));
             EXPECT_EQ(folder.st_mode & 0777, 0700u);
             EXPECT_EQ(ModeOf(page), fs::perms::owner_read | fs::perms::owner_write);
         }},
        {"the second user's run is not stopped by the first one's protocol", true,
         [this](TSpawn& spawn) {
             std::error_code ignored;
             fs::remove_all(OwnFolder(UserB), ignored);
             spawn = AsUser(UserB);
         },
         [](const TOutcome& outcome) {
             EXPECT_EQ(outcome.Exit, 0) << outcome.Err;
             EXPECT_EQ(outcome.Out, (OwnFolder(UserB) / "tarvello.html").string() + "\n");
             // The page of the case before must still be there after this run.
             EXPECT_TRUE(fs::is_regular_file(OwnFolder(UserA) / "tarvello.html"));
         }},
        {"a folder another user planted under the user's name is refused", true,
         [this](TSpawn& spawn) {
             std::error_code ignored;
             fs::remove_all(OwnFolder(UserB), ignored);
             // Made by the test, which runs as root, and closed to others by the next line, so the
             // owner is the only thing wrong with it.
             fs::create_directory(OwnFolder(UserB));
             fs::permissions(OwnFolder(UserB), fs::perms::owner_all);
             spawn = AsUser(UserB);
         },
         refusedOwnFolder("принадлежит другому пользователю")},
        {"a link planted under the user's name is refused, not followed", true,
         [this](TSpawn& spawn) {
             std::error_code ignored;
             fs::remove_all(OwnFolder(UserB), ignored);
             // The folder behind the link gets the right owner and mode, so that only the link
             // itself can be the reason for the refusal.
             fs::create_directory(m_dir / "lure");
             ::chown((m_dir / "lure").c_str(), UserB, UserB);
             fs::permissions(m_dir / "lure", fs::perms::owner_all);
             fs::create_directory_symlink(m_dir / "lure", OwnFolder(UserB));
             spawn = AsUser(UserB);
         },
         [this, refusedOwnFolder](const TOutcome& outcome) {
             refusedOwnFolder("- ссылка, а не папка")(outcome);
             // An empty folder shows that nothing was written through the link before the refusal.
             EXPECT_TRUE(fs::is_empty(m_dir / "lure"));
         }},
        {"the user's own folder open to others is refused", true,
         [this](TSpawn& spawn) {
             std::error_code ignored;
             fs::remove_all(OwnFolder(UserB), ignored);
             fs::create_directory(OwnFolder(UserB));
             ::chown(OwnFolder(UserB).c_str(), UserB, UserB);
             // The owner is right here, and the read and search rights of 0755 for others are the
             // only fault.
             fs::permissions(OwnFolder(UserB), static_cast<fs::perms>(0755));
             spawn = AsUser(UserB);
         },
         refusedOwnFolder("открыта другим пользователям")},
        {"a file planted under the user's name is refused", true,
         [this](TSpawn& spawn) {
             std::error_code ignored;
             fs::remove_all(OwnFolder(UserB), ignored);
             WriteBytes(OwnFolder(UserB), "planted");
             spawn = AsUser(UserB);
         },
         [refusedOwnFolder](const TOutcome& outcome) {
             refusedOwnFolder("не является папкой")(outcome);
             // The content is compared too, so a refusal that had first overwritten the file would
             // fail.
             EXPECT_EQ(ReadBytes(OwnFolder(UserB)), "planted");
         }},

        // Signals while the protocol is written: the temporary file goes, the line is cleared.
        {"SIGINT on a terminal", false,
         [=, this](TSpawn& spawn) {
             // HeldWriting returns a whole new setup, so the width must be set after this
             // assignment or it would be lost.
             spawn =
                 HeldWriting(SIGINT, held, {"--form", "full", "--output", heldPage}, m_tempMode);
             spawn.Columns = 80;
         },
         heldSignal(SIGINT, true)},
        {"SIGTERM, the default protocol", false,
         [=, this](TSpawn& spawn) {
             // With no --output the protocol goes to the folder named by TEMP, so Ready watches
             // that one.
             spawn = HeldWriting(SIGTERM, m_dir / "temp", {"--form", "full"}, m_tempMode);
         },
         heldSignal(SIGTERM, false)},
        {"SIGHUP on a terminal, a workbook", false,
         [=, this](TSpawn& spawn) {
             spawn =
                 HeldWriting(SIGHUP, held, {"--format", "excel", "--output", heldPage}, m_tempMode);
             spawn.Columns = 80;
         },
         heldSignal(SIGHUP, true)},

        // Folder paths longer than the system takes.
        {"a folder whose path is longer than 4096 bytes", false,
         [this](TSpawn& spawn) {
             // 25 names of 200 bytes with their slashes come to 5025 bytes, over 4096, while each
             // name alone stays within the usual limit of 255.
             m_deep.emplace(m_dir, std::string(200, 'a'), 25);
             ASSERT_TRUE(m_deep->Made());
             spawn.Args = {m_deep->Path().string()};
         },
         [this](const TOutcome& outcome) {
             EXPECT_EQ(outcome.Exit, 1);
             EXPECT_EQ(outcome.Err, "tarvello-cli: Путь к папке «" + m_deep->Path().string() +
                                        "» слишком длинный.\n" + RunFailed);
             // Removes the folders at once, so the cases that follow do not find them in the
             // shared folder.
             m_deep.reset();
         }},
        {"a folder name longer than the system takes", false,
         [this](TSpawn& spawn) { spawn.Args = {(m_dir / std::string(300, 'b')).string()}; },
         [this](const TOutcome& outcome) {
             // The name has 300 bytes, more than the usual limit of 255, and no such folder is
             // made: the refusal must come from the name alone.
             EXPECT_EQ(outcome.Exit, 1);
             EXPECT_EQ(outcome.Err, "tarvello-cli: В пути к папке «" +
                                        (m_dir / std::string(300, 'b')).string() +
                                        "» слишком длинное имя.\n" + RunFailed);
         }},

        // The progress line in a narrow terminal: one character less than its width.
        {"a terminal 20 columns wide", false, narrow(20, std::nullopt), fitsIn(19)},
        {"a terminal that does not say its width, COLUMNS=12", false, narrow(0, "12"), fitsIn(11)},
    };
}

TEST_F(CliEnvironmentTest, Cases) { RunCases(false); }

TEST_F(CliEnvironmentTest, CasesOfTwoUsers) {
    // Without root the cases are reported as skipped, not as passed, and no folder in /tmp is
    // touched.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "not root: two users of the shared temporary folder need setpriv, which "
                        "only root may run as another user";
    }
    if (!tarvello::testkit::HasProgram("setpriv")) GTEST_SKIP() << "no setpriv";
    RunCases(true);
}

}  // namespace
