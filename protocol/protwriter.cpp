/*
 * Turns protocol data into windows-1251 HTML and SpreadsheetML and puts the finished file in place
 * in one step. The text builders take an encoder, so the same sentence serves the page and the
 * workbook, and the writing functions send the result through TLineWriter. That class gathers
 * output in a block, writes it to a temporary file beside the target and renames it over the
 * target in Close; a writer destroyed before Close removes its temporary file. Workbook parts have
 * to be called in document order: preamble, styles, then sheets, each with its start, rows and
 * end. Open temporary files are also listed in global slots, from which a signal handler can
 * delete them.
 */
#include "protocol/protwriter.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "protocol/codes.h"
#include "protocol/constants.h"
#include "text/cp1251.h"
#include "text/stringfuncs.h"

namespace tarvello::protwriter {

namespace {

// What a system error means for the protocol file, in Russian (UTF-8).
std::string DescribeErrno(int error) {
    // The result is UTF-8, since it becomes part of an exception message; text for the protocol
    // itself goes through C instead.
    switch (error) {
        case ENOENT:
            return "папка не найдена";
        case EACCES:
        case EPERM:
            return "нет прав на запись";
        case ENOSPC:
            return "на диске нет места";
#ifdef EDQUOT
        // Guarded because not every platform defines this code.
        case EDQUOT:
            return "исчерпана дисковая квота";
#endif
        case EROFS:
            return "диск доступен только для чтения";
        case EISDIR:
            return "это папка";
        case ENAMETOOLONG:
            return "слишком длинное имя файла";
        case EIO:
            return "ошибка ввода-вывода";
        // Callers clear errno before the operation, so 0 means that the call failed without
        // setting a reason.
        case 0:
            return "причина неизвестна";
        default:
            return "системная ошибка " + std::to_string(error);
    }
}

std::string C(std::string_view utf8) { return cp1251::FromUtf8(utf8); }

}  // namespace

// ---- TWriteError ---------------------------------------------------------------------------

TWriteError::TWriteError(const std::filesystem::path& path, const std::string& reason)
    : std::runtime_error("Не удалось записать протокол в файл «" + cp1251::PathToUtf8(path) +
                         "»: " + reason),
      m_path(path),
      m_reason(reason) {}

// Takes the whole message as given, without the usual "Не удалось записать протокол" wording, and
// lets the kind be set.
TWriteError::TWriteError(const std::string& message, const std::filesystem::path& path,
                         const std::string& reason, TKind kind)
    : std::runtime_error(message), m_path(path), m_reason(reason), m_kind(kind) {}

// For a target that turns out to be a report file. The kind lets a catcher tell this case from an
// ordinary write failure without reading the text.
TWriteError TWriteError::ReportFile(const std::filesystem::path& path, const std::string& message) {
    return TWriteError(message, path, "это файл отчётности", TKind::ReportFile);
}

// ---- TLineWriter ---------------------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

constexpr std::string_view LinkNotToFileText = "ссылка ведёт не к файлу в папке";

// How many links one name may go through, as the system allows.
constexpr int LinkLimit = 40;

// The path the links at the end of a chosen name finally name: the protocol is put there, by a
// rename in that path's folder, and the links stay. A link the system follows to something with
// no path of its own (a pipe, a socket or a terminal behind /proc/self/fd/N), or to a file its
// path no longer leads to, is refused: replacing the link would be all that could be done.
fs::path FollowLinks(const fs::path& path) {
    // Follows the links by hand, one at a time, and then checks the result against what the system
    // finds for the same path.
    std::error_code error;
    fs::path target = path;
    bool linked = false;
    for (int links = 0; fs::is_symlink(fs::symlink_status(target, error)); ++links) {
        // Forty links are followed; a name that is still a link after that is taken for a loop.
        if (links == LinkLimit) throw TWriteError(path, "ссылки по этому пути идут по кругу");
        const fs::path next = fs::read_symlink(target, error);
        if (error || next.empty()) throw TWriteError(path, std::string(LinkNotToFileText));
        // A relative link counts from the folder that holds the link, not from the current one. If
        // /a/p.html links to out/p.html, the next target is /a/out/p.html.
        target = next.is_absolute() ? next : target.parent_path() / next;
        linked = true;
    }
    // An ordinary name comes back unchanged, whether or not a file exists there; the checks below
    // concern links alone.
    if (!linked) return path;
    const fs::file_status followed = fs::status(path, error);
    if (fs::is_directory(followed)) return target;  // refused as a folder
    std::error_code sameError;
    // If the system reaches something, it must be a regular file and the same one that the
    // resolved path names. If it reaches nothing, the link dangles, which is accepted as long as
    // the resolved path is free as well: the protocol is then created there.
    const bool leadsThere =
        fs::exists(followed)
            ? fs::is_regular_file(followed) && fs::equivalent(path, target, sameError) && !sameError
            : !fs::exists(fs::symlink_status(target, error));
    if (!leadsThere) throw TWriteError(path, std::string(LinkNotToFileText));
    return target;
}

// The temporary files of the writers open now, for RemoveTemporaryFilesOnSignal. A slot is free
// (0), being filled or emptied (1), or holds a path to remove (2): lock-free atomics and plain
// arrays are all a signal handler may touch.
constexpr int SlotFree = 0;
// The state in between keeps a half-written path away from the handler, which acts on held slots
// alone.
constexpr int SlotBusy = 1;
constexpr int SlotHeld = 2;
// Room for eight writers open at the same time.
constexpr std::size_t TempSlotCount = 8;
constexpr std::size_t TempPathLimit = 4096;
// An atomic built on a lock could hang the handler if the signal arrived while the lock was taken.
static_assert(std::atomic<int>::is_always_lock_free);

// The extra byte of Path is for the terminating zero that unlink needs. The path is stored in
// place because a handler may not follow memory that is being allocated or freed.
struct TTempSlot {
    std::atomic<int> State{SlotFree};
    char Path[TempPathLimit + 1] = {};
};

TTempSlot g_tempSlots[TempSlotCount];
std::atomic<TWritingHook> g_writingHook{nullptr};

#ifndef _WIN32
// The signals that end a run with its temporary file removed (the command line's handlers), held
// back while a temporary file is made or put in place, so that none comes between the file and
// its slot.
class TSignalsHeld {
public:
    // Blocks the three signals for the calling thread alone. One that arrives meanwhile stays
    // pending and is delivered once the mask is restored.
    TSignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        sigaddset(&held, SIGINT);
        sigaddset(&held, SIGTERM);
        sigaddset(&held, SIGHUP);
        ::pthread_sigmask(SIG_BLOCK, &held, &m_previous);
    }
    // Puts back the earlier mask instead of unblocking, so a signal that was already blocked
    // before this object stays blocked.
    ~TSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    // Not copyable, since a copy would restore the mask a second time, at a moment of its own.
    TSignalsHeld(const TSignalsHeld&) = delete;
    TSignalsHeld& operator=(const TSignalsHeld&) = delete;

private:
    sigset_t m_previous{};
};

// The process's umask. Set to owner-only for the moment it is read: a file another thread makes
// meanwhile is only the more private for it.
mode_t CurrentUmask() {
    const mode_t mask = ::umask(S_IRWXG | S_IRWXO);
    ::umask(mask);
    return mask;
}
#else
struct TSignalsHeld {
    TSignalsHeld() {}  // no signal handler removes files here
};
#endif

// A new file of its own in the folder, open to its owner only, opened for writing; nothing at
// its name is followed or reused. Answers the stream, or null with errno set.
std::FILE* CreateExclusive(const fs::path& temp) {
#ifdef _WIN32
    // The folder's access list decides who else may read it.
    const int fd =
        _wopen(temp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    // The _O_EXCL flag makes the call fail with EEXIST when the name is taken, and the constructor
    // then tries another name.
    if (fd < 0) return nullptr;
    std::FILE* file = _fdopen(fd, "wb");
    // A failed _fdopen leaves the descriptor with the caller, so it has to be closed here.
    if (file == nullptr) _close(fd);
    return file;
#else
    // With O_EXCL the call fails if anything bears the name, even a dangling link. O_CLOEXEC keeps
    // the descriptor out of programs started meanwhile.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        // close may change errno, and the constructor reads errno to word its message, so the code
        // from fdopen is kept across the call.
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
#endif
}

// The folder of the user's own in the shared temporary folder, created when missing; refused
// unless it is a folder (not a link) of the user's, open to nobody else.
void PrepareOwnFolder(const fs::path& folder, const fs::path& shown) {
#ifndef _WIN32
    const std::string name = "«" + cp1251::PathToUtf8(folder) + "»";
    // A folder that already exists is no error at this point. It goes through the same checks
    // below as a new one, because its name alone says nothing about who made it.
    if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
        throw TWriteError(shown, "не удалось создать папку " + name + ": " + DescribeErrno(errno));
    }
    struct stat info {};
    // Uses lstat, not stat, so that a link is seen as a link; stat would describe the folder it
    // leads to and the next test could not refuse it.
    if (::lstat(folder.c_str(), &info) != 0) {
        throw TWriteError(shown, "не удалось открыть папку " + name + ": " + DescribeErrno(errno));
    }
    if (S_ISLNK(info.st_mode)) throw TWriteError(shown, name + " - ссылка, а не папка");
    if (!S_ISDIR(info.st_mode)) throw TWriteError(shown, name + " не является папкой");
    if (info.st_uid != ::geteuid()) {
        throw TWriteError(shown, "папка " + name + " принадлежит другому пользователю");
    }
    // Any read, write or search bit for the group or for others is enough to refuse. A folder made
    // by the mkdir above has none of them.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        throw TWriteError(shown, "папка " + name + " открыта другим пользователям");
    }
#else
    (void)folder;
    (void)shown;
#endif
}

}  // namespace

std::string OwnFolderName() {
#ifdef _WIN32
    // No user id is added here, and PrepareOwnFolder has no checks to make on this platform.
    return "tarvello";
#else
    // The effective user id keeps users of one shared temporary folder apart: id 1000 gets
    // "tarvello-1000". It is the same id that PrepareOwnFolder compares with the owner.
    return "tarvello-" + std::to_string(::geteuid());
#endif
}

void RemoveTemporaryFilesOnSignal() noexcept {
#ifndef _WIN32
    // Runs inside a signal handler, so it keeps to atomic loads and unlink, which POSIX allows
    // there. Slots that are free or being filled are passed over, as their paths may be
    // incomplete. The slots are not released afterwards.
    for (TTempSlot& slot : g_tempSlots) {
        if (slot.State.load() == SlotHeld) ::unlink(slot.Path);
    }
#endif
}

// A null hook switches the call off; Flush checks for it.
void SetWritingHook(TWritingHook hook) noexcept { g_writingHook.store(hook); }

// Opens the temporary file, not the target: until Close succeeds, whatever stands at the target
// stays as it was. The checks come first, so that a bad name is refused before anything is created
// in the target folder.
TLineWriter::TLineWriter(const std::filesystem::path& path, TOutputKind kind) : m_path(path) {
    // Links are followed and special files refused for a name the user chose; the other kinds use
    // the path as given and keep the file readable by its owner alone.
    const bool chosen = kind == TOutputKind::Chosen;
    m_ownerOnly = !chosen;
    m_target = chosen ? FollowLinks(path) : path;
    // A path that ends in a separator has no file name part.
    if (m_target.filename().empty()) throw TWriteError(m_path, "имя указывает на папку");
    // A bare file name has no parent path, so the current folder is named explicitly.
    const fs::path folder = m_target.has_parent_path() ? m_target.parent_path() : fs::path(".");
    if (kind == TOutputKind::OwnFolder) PrepareOwnFolder(folder, m_path);
    // The error is not examined: a target that does not exist yet is the usual case, and the
    // folder and type tests below are then simply false.
    std::error_code statusError;
    const fs::file_status status = fs::symlink_status(m_target, statusError);
    if (fs::is_directory(status)) throw TWriteError(m_path, "это папка");
    // A device or a pipe the user named is not a protocol file to replace.
    if (chosen && fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status)) {
        throw TWriteError(m_path, "это не обычный файл");
    }

    std::random_device seed;
    // One call of random_device gives 32 bits, so two are joined for a 64-bit seed.
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^
                           static_cast<std::uint64_t>(seed()));
    int error = 0;
    // Lives until the constructor returns, so it covers both the creation of the file and its
    // entry in a slot. A signal between the two would otherwise end the run with a file that the
    // handler does not know of.
    const TSignalsHeld held;
    for (int attempt = 0; attempt < 100 && m_file == nullptr; ++attempt) {
        static constexpr char Digits[] = "0123456789abcdef";
        std::uint64_t bits = random();
        std::string suffix;
        // Twelve hexadecimal digits, taken from the low end four bits at a time, use 48 of the 64
        // random bits.
        for (int i = 0; i < 12; ++i, bits >>= 4) suffix += Digits[bits & 0xF];
        // For the target prot.html the name looks like .prot.html.0123456789ab.tmp. It lies in the
        // target's folder so that the rename in Close stays within one folder and need not copy
        // between disks.
        fs::path name = ".";
        name += m_target.filename();
        name += "." + suffix + ".tmp";
        m_temp = folder / name;
        errno = 0;
        m_file = CreateExclusive(m_temp);
        error = errno;
        // Another attempt makes sense only when the name was taken. Any other error, such as
        // missing rights, would come back each time, so the loop ends and the error is reported.
        if (m_file == nullptr && error != EEXIST) break;
    }
    if (m_file == nullptr) {
        throw TWriteError(m_path, "не удалось создать файл: " + DescribeErrno(error));
    }
    RememberTemp();
    // m_block does the buffering, so the stream's own buffer is turned off and the data is not
    // copied twice.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    m_block = std::make_unique<char[]>(BlockSize);
}

// Without a successful Close the output is dropped, which is what should happen when an exception
// unwinds past the writer. Close must therefore be called explicitly for the protocol to appear.
TLineWriter::~TLineWriter() { Discard(); }

void TLineWriter::RememberTemp() noexcept {
#ifndef _WIN32
    // Enters m_temp in the first free slot. If all slots are taken the file is not entered, and
    // its removal rests with Discard and Close.
    const std::string& native = m_temp.native();
    if (native.size() > TempPathLimit) return;  // longer than any path the system opens
    for (std::size_t i = 0; i < TempSlotCount; ++i) {
        int expected = SlotFree;
        // The exchange succeeds for one thread at most, so two writers cannot claim the same slot.
        if (!g_tempSlots[i].State.compare_exchange_strong(expected, SlotBusy)) continue;
        std::memcpy(g_tempSlots[i].Path, native.c_str(), native.size() + 1);
        // Stored after the copy: a handler that sees SlotHeld finds the whole path with its
        // terminating zero.
        g_tempSlots[i].State.store(SlotHeld);
        m_tempSlot = static_cast<int>(i);
        return;
    }
#endif
}

void TLineWriter::ForgetTemp() noexcept {
    // A negative index means that no slot is held, so repeated calls and writers without a slot do
    // nothing here.
    if (m_tempSlot < 0) return;
    g_tempSlots[static_cast<std::size_t>(m_tempSlot)].State.store(SlotFree);
    m_tempSlot = -1;
}

void TLineWriter::Discard() noexcept {
    // A null m_file means the writer is already closed or discarded. The destructor can therefore
    // run after Close, or after a failed Flush, without touching anything.
    if (m_file == nullptr) return;
    std::fclose(m_file);
    m_file = nullptr;
    ForgetTemp();
    std::error_code ignored;
    // Errors are ignored because this runs in the destructor and on the way to another exception,
    // where there is nobody to report them to.
    fs::remove(m_temp, ignored);
}

void TLineWriter::Flush() {
    // Nothing to write, as when Close follows a block that was just filled and flushed.
    if (m_used == 0) return;
    errno = 0;
    const std::size_t written = std::fwrite(m_block.get(), 1, m_used, m_file);
    if (written != m_used) {
        // Saved before Discard, whose own calls may overwrite errno. Discard also sets m_file to
        // null, so later appends report a closed file.
        const int error = errno;
        m_used = 0;
        Discard();
        throw TWriteError(m_path, "ошибка записи: " + DescribeErrno(error));
    }
    m_used = 0;
    // The hook runs once for each writer, after its first block has been written. For output
    // shorter than a block that happens in Close.
    if (!m_firstBlockDone) {
        m_firstBlockDone = true;
        if (const TWritingHook hook = g_writingHook.load(); hook != nullptr) {
            std::fflush(m_file);
            hook();
        }
    }
}

TLineWriter& TLineWriter::Append(std::string_view piece) {
    // Reached after Close, and also after a failed write, because Flush discards the file before
    // it throws.
    if (m_file == nullptr) throw TWriteError(m_path, "файл уже закрыт");
    for (;;) {
        // Takes what still fits and flushes when the block is full. With 10 bytes free and a piece
        // of 25, it copies 10, flushes, then copies the other 15 into the empty block.
        const std::size_t taken = std::min(piece.size(), BlockSize - m_used);
        std::copy_n(piece.data(), taken, m_block.get() + m_used);
        m_used += taken;
        piece.remove_prefix(taken);
        // A block filled to the last byte is flushed at once, so on return there is room for at
        // least one more byte.
        if (m_used < BlockSize) return *this;
        Flush();
    }
}

TLineWriter& TLineWriter::operator<<(int number) {
    // The longest int, -2147483648, takes 11 characters, so 16 are enough and the conversion
    // cannot run out of room. to_chars also ignores the locale, so no digit grouping can slip into
    // the markup.
    std::array<char, 16> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), number);
    return *this << std::string_view(digits.data(),
                                     static_cast<std::size_t>(result.ptr - digits.data()));
}

// Lines end in CR LF on each platform. The file is opened in binary mode, so the pair is written
// as it stands.
void TLineWriter::EndLine() { *this << "\r\n"; }

void TLineWriter::Line(std::string_view line) {
    *this << line;
    EndLine();
}

void TLineWriter::Close() {
    // A second call does nothing. Neither does a call after a failed write, which was already
    // reported by its own exception.
    if (m_file == nullptr) return;
    Flush();
    errno = 0;
    // Checked before the descriptor is closed, and the error code is kept, because the calls that
    // follow may change errno.
    bool flushed = std::fflush(m_file) == 0 && std::ferror(m_file) == 0;
    int flushError = errno;
#ifndef _WIN32
    // The file the user chose gets the mode any new file of theirs gets.
    if (flushed && !m_ownerOnly &&
        ::fchmod(::fileno(m_file), static_cast<mode_t>(0666 & ~CurrentUmask())) != 0) {
        flushed = false;
        flushError = errno;
    }
#endif
    // Closes the stream even when the flush failed, since the handle has to be released either
    // way.
    const bool closed = std::fclose(m_file) == 0;
    const int closeError = errno;
    // Set before anything below can throw; otherwise the destructor would close the same stream
    // again.
    m_file = nullptr;
    std::error_code ignored;
    // A file that was not completely written must not replace the target, so it is removed and the
    // previous protocol stays. The flush error is reported first because it came first.
    if (!flushed || !closed) {
        ForgetTemp();
        fs::remove(m_temp, ignored);
        if (!flushed) throw TWriteError(m_path, "ошибка записи: " + DescribeErrno(flushError));
        throw TWriteError(m_path, "ошибка при закрытии файла: " + DescribeErrno(closeError));
    }
    std::error_code renameError;
    {
        // The rename and the release of the slot run with the signals held back in this thread.
        // Once the rename is done the temporary name is free, and the slot should no longer point
        // to it.
        const TSignalsHeld held;
        fs::rename(m_temp, m_target, renameError);
        if (!renameError) ForgetTemp();
    }
    if (renameError) {
        ForgetTemp();
        fs::remove(m_temp, ignored);
        // The rename may report a code of the operating system, which on Windows is not an errno
        // value. The default condition translates it to a generic one that DescribeErrno knows.
        throw TWriteError(m_path, "не удалось заменить файл: " +
                                      DescribeErrno(renameError.default_error_condition().value()));
    }
}

// ---- Encoders ------------------------------------------------------------------------------

std::string XmlEncode(std::string_view text) {
    // What a byte becomes where it does not stay as it is: markup characters their entities,
    // control characters (tab and line ends aside) and 0x98 "?". 0x98 is the one byte
    // windows-1251 leaves unassigned: XML parsers refuse the whole workbook over it.
    static constexpr std::string_view Replacements[] = {"",     "?",    "&amp;", "&quot;",
                                                        "&gt;", "&lt;", "&#039;"};
    static constexpr auto ReplacementOf = [] {
        std::array<unsigned char, 256> table{};  // 0: the byte stays
        // The values in the table are positions in Replacements, so the two must be changed
        // together.
        for (std::size_t b = 0; b < 0x20; ++b) table[b] = 1;
        table['\t'] = table['\n'] = table['\r'] = 0;
        table['&'] = 2;
        table['"'] = 3;
        table['>'] = 4;
        table['<'] = 5;
        table['\''] = 6;
        table[0x98] = 1;
        return table;
    }();
    // Runs of bytes that stay as they are are copied whole.
    std::string result;
    result.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast matters because Cyrillic letters lie above 0x7F in windows-1251, and a signed
        // char would give a negative index.
        const unsigned char replacement = ReplacementOf[static_cast<unsigned char>(text[i])];
        if (replacement == 0) continue;
        // For "a&b" the loop stops at position 1, adds "a" and the entity and sets from to 2; the
        // append after the loop adds "b".
        result.append(text, from, i - from);
        result.append(Replacements[replacement]);
        from = i + 1;
    }
    result.append(text, from);
    return result;
}

// Has the same signature as XmlEncode, so either can be passed as a TEncoder to the text builders
// below.
std::string HtmlEncode(std::string_view text) { return stringfuncs::EncodeEntities(text); }

// ---- Value rules ---------------------------------------------------------------------------

const std::string& MonthName(int month) {
    // Converted once on the first call; callers get references to these strings and make no
    // copies.
    static const std::array<std::string, 12> names = {
        C("январь"), C("февраль"), C("март"),     C("апрель"),  C("май"),    C("июнь"),
        C("июль"),   C("август"),  C("сентябрь"), C("октябрь"), C("ноябрь"), C("декабрь")};
    // Month numbers computed from a quarter come here, so one out of range means a wrong quarter
    // and stops the writing. A month read from a file goes through MonthText instead.
    if (month < 1 || month > 12) throw std::out_of_range("month outside 1..12");
    return names[static_cast<std::size_t>(month - 1)];
}

// For a month taken from a file: a value outside 1 to 12 gives a readable text and does not end
// the protocol with an exception.
const std::string& MonthText(int month) {
    static const std::string unknown = C("неизвестный месяц");
    return month > 0 && month < 13 ? MonthName(month) : unknown;
}

const std::string& SZVMFormTypeText(int formType) {
    static const std::array<std::string, 3> names = {C("исходная"), C("дополняющая"),
                                                     C("отменяющая")};
    static const std::string unknown = C("неизвестный тип");
    // The code minus the first one is the index, so the codes must be consecutive and in the order
    // of the names: initial, supplementary, cancelling.
    return formType >= codes::SZVMInitial && formType <= codes::SZVMCancelling
               ? names[static_cast<std::size_t>(formType - codes::SZVMInitial)]
               : unknown;
}

const std::string& RSVFormTypeText(int formType) {
    static const std::array<std::string, 3> names = {C("исходная"), C("корректирующая"),
                                                     C("отменяющая")};
    static const std::string unknown = C("неизвестный тип");
    // Works like the СЗВ-М version with its own codes; the second name differs, since here it is a
    // correcting form.
    return formType >= codes::RSVInitial && formType <= codes::RSVCancelling
               ? names[static_cast<std::size_t>(formType - codes::RSVInitial)]
               : unknown;
}

std::string RSV2017KindText(int corrNumber) {
    // Correction number 0 marks the first submission; number 2 gives "корректирующий № 2".
    if (corrNumber == 0) return C("первичный");
    return C("корректирующий № ") + std::to_string(corrNumber);
}

std::string RSV2017FileText(const zorvrsvprot::TRSV2017FileRec& file, TEncoder encode) {
    // Values from the file go through encode one by one, while the fixed pieces and numbers are
    // added directly. The result is ready for output and must not be encoded again.
    std::string text = encode(file.FileName) + " - " + RSV2017KindText(file.CorrNumber) +
                       C(" за ") + std::to_string(file.Quarter) + C(" кв-л ") +
                       std::to_string(file.Year) + C(" г., страхователь - ") +
                       encode(file.StrakhName) + C(", ИНН ") + encode(file.INN);
    // An empty КПП drops its label too, so that no bare "КПП" is left in the line.
    if (!file.KPP.empty()) text += C(", КПП ") + encode(file.KPP);
    text += C("; кол-во застрахованных лиц - ") + std::to_string(file.PersonCount) +
            C(", дата - ") + encode(file.DocDate);
    return text;
}

std::string PSVFileText(const zorvrsvprot::TPSVFileRec& file, TEncoder encode) {
    std::string text =
        encode(file.FileName) + C(" - ПСВ за ") + MonthText(file.Month) + " " +
        std::to_string(file.Year) + C(" г., ") +
        (file.CorrNumber == 0 ? C("первичные")
                              : C("корректирующие № ") + std::to_string(file.CorrNumber)) +
        C(", страхователь - ") + encode(file.StrakhName) + C(", ИНН ") + encode(file.INN);
    if (!file.KPP.empty()) text += C(", КПП ") + encode(file.KPP);
    text += C("; кол-во застрахованных лиц - ") + std::to_string(file.PersonCount) +
            C(", дата - ") + encode(file.DocDate);
    return text;
}

THeadcountText RSV2017HeadcountText(const zorvrsvprot::TRSV2017QuarterNote& note, int quarter,
                                    int m) {
    static const std::string none = C("нет");
    static const std::string differ = C(" (расхождение)");
    const auto i = static_cast<std::size_t>(m);
    // A missing СЗВ-М counts as zero people in the comparison, though the text says "нет". With no
    // СЗВ-М and 5 people in the РСВ the month differs; with 0 in the РСВ it does not.
    const int szvm = note.HasSZVM[i] ? note.SZVMCount[i] : 0;
    THeadcountText result;
    // Without an РСВ count there is nothing to compare with, so the month is not marked.
    result.Differs = note.HasRSVCount && szvm != note.RSVCount[i];
    result.Text = MonthName(3 * (quarter - 1) + m + 1) + " " +
                  (note.HasSZVM[i] ? std::to_string(note.SZVMCount[i]) : none) + " / " +
                  (note.HasRSVCount ? std::to_string(note.RSVCount[i]) : none);
    if (result.Differs) result.Text += differ;
    return result;
}

std::string PersonInnText(std::string_view inn, TEncoder encode) {
    // The replacement text holds no markup and is returned without encoding.
    static const std::string notGiven = C("Не указан");
    return inn.empty() ? notGiven : encode(inn);
}

std::string JoinEncoded(const std::vector<std::string>& values, TEncoder encode, TListJoin join) {
    std::string result;
    bool first = true;
    for (const std::string& value : values) {
        // The two modes part ways on empty values at the start. For an empty string followed by
        // "a", EveryPair gives ", a" and the other mode gives "a". An empty value further on keeps
        // its separator in both.
        if (join == TListJoin::EveryPair ? !first : !result.empty()) result += ", ";
        result += encode(value);
        first = false;
    }
    return result;
}

std::string StrakhHeadingText(std::string_view name, std::string_view inn,
                              const std::vector<std::string>& kpps,
                              const std::vector<std::string>& regNums, TEncoder encode,
                              TListJoin join) {
    static const std::string strakh = C("Страхователь: ");
    static const std::string innPart = C("; ИНН ");
    static const std::string kppPart = C("КПП ");
    static const std::string regPart = C("  рег. № ");
    // Each part ends in "; " so that the next can simply be added; the last one has to deal with
    // what is left over.
    std::string result = strakh + encode(name) + innPart + encode(inn) + "; ";
    if (!kpps.empty()) result += kppPart + JoinEncoded(kpps, encode, join) + "; ";
    // An insurer known from ПСВ files alone has no registration number in the Fund.
    if (regNums.empty()) {
        // Cuts off the trailing "; ", two bytes in windows-1251, which would otherwise end the
        // line when no registration number follows.
        result.resize(result.size() - 2);
        return result;
    }
    result += regPart + JoinEncoded(regNums, encode, join);
    return result;
}

std::string SZVMFileText(const zorvrsvprot::TSZVMFileRec& file, TEncoder encode) {
    static const std::string szvmFor = C(" - СЗВ-М за ");
    static const std::string yearPart = C(" г., ");
    static const std::string strakhPart = C(", страхователь - ");
    static const std::string innPart = C(", ИНН ");
    static const std::string kppPart = C(", КПП ");
    static const std::string regPart = C(", рег. № ");
    static const std::string rowsPart = C("; кол-во строк в СЗВ-М - ");
    static const std::string datePart = C(", дата заполнения (гггг-мм-дд) - ");
    // The static pieces above are already converted, so a long list of files does not repeat the
    // conversions. MonthText and SZVMFormTypeText accept values outside their lists, so odd data
    // in a file cannot stop this line.
    std::string result = encode(file.FileName) + szvmFor + MonthText(file.Month) + " " +
                         std::to_string(file.Year) + yearPart + SZVMFormTypeText(file.FormType) +
                         strakhPart + encode(file.StrakhName) + innPart + encode(file.INN);
    if (!file.KPP.empty()) result += kppPart + encode(file.KPP);
    result += regPart + encode(file.RegNum) + rowsPart + std::to_string(file.RowCount) + datePart +
              encode(file.FillDate);
    return result;
}

std::string RSV1FileText(const zorvrsvprot::TRSV1FileRec& file, TEncoder encode,
                         std::string_view afterName) {
    static const std::string forPart = C(" за ");
    static const std::string quarterPart = C(" кв-л ");
    static const std::string yearPart = C(" г.");
    static const std::string strakhPart = C(", страхователь - ");
    static const std::string innPart = C(", ИНН ");
    static const std::string kppPart = C(", КПП ");
    static const std::string regPart = C(", рег. № ");
    static const std::string personsPart = C("; кол-во застрахованных лиц - ");
    static const std::string datePart = C(", дата заполнения - ");
    // afterName goes between the file name and the form type without encoding or added spaces. The
    // caller has to bring the separators and text that suits the output.
    std::string result = encode(file.FileName) + std::string(afterName) +
                         RSVFormTypeText(file.FormType) + forPart + std::to_string(file.Quarter) +
                         quarterPart + std::to_string(file.Year) + yearPart + strakhPart +
                         encode(file.StrakhName) + innPart + encode(file.INN);
    if (!file.KPP.empty()) result += kppPart + encode(file.KPP);
    result += regPart + encode(file.RegNum) + personsPart + std::to_string(file.PersonCount) +
              datePart + encode(file.FillDate);
    return result;
}

std::string PresenceText(std::string_view references, TEncoder encode) {
    // An empty list of references means absence and reads "нет"; anything else is shown encoded.
    static const std::string absent = C("нет");
    return references.empty() ? absent : encode(references);
}

// ---- HTML page ----------------------------------------------------------------------------

const std::string& FormsText(bool szvm, bool psv) {
    static const std::string szvmOnly = C("СЗВ-М");
    static const std::string psvOnly = C("ПСВ и РСВ");
    static const std::string both = C("СЗВ-М, ПСВ и РСВ");
    // Without ПСВ the answer is СЗВ-М whatever the first flag says, so psv is the flag that
    // decides first.
    if (!psv) return szvmOnly;
    return szvm ? both : psvOnly;
}

void WriteHtmlHead(TLineWriter& out, bool withTbodyRule, std::string_view forms) {
    // An empty forms falls back to the СЗВ-М wording. The view points at a static string, so it
    // stays valid after the call. A given text is written as it is, in the title and in the
    // heading, and must already be encoded.
    const std::string_view named = forms.empty() ? FormsText(true, false) : forms;
    out.Line("<html>");
    out.Line(" <head>");
    // The charset named here must match the bytes of the texts, which is why the Cyrillic lines
    // below go through C.
    out.Line("  <meta http-equiv=\"Content-Type\" content=\"text/html;charset=windows-1251\"/>");
    out << C("  <title>Сверка форм ") << named << "</title>";
    out.EndLine();
    out.Line("  <style type=\"text/css\">");
    out.Line("    body { font-family: arial; }");
    if (withTbodyRule) out.Line("    tbody { height: 10em; overflow-y: auto; }");
    out.Line("    td { border: 1px solid black; white-space: nowrap; }");
    out.Line(
        "    th { border: 1px solid black; text-align: center; font-weight: bold; "
        "padding-right: 5px; padding-left: 5px; }");
    out.Line("    .summtd { text-align: right; padding-right: 5px; padding-left: 5px; }");
    out.Line("    .counttd { text-align: center;  padding-right: 5px; padding-left: 5px; }");
    out.Line("    .texttd { text-align: left; padding-left: 5px; padding-right: 5px; }");
    // These three class names are the ones the message and cell writers use for differences,
    // warnings and agreement; renaming one here would leave those lines without colour.
    out.Line("    .error { color: red; }");
    out.Line("    .warning {color: blue; }");
    out.Line("    .normal {color: green; }");
    out.Line("  </style>");
    out.Line(" </head>");
    out.Line(" <body>");
    out << C("  <h1>Протокол сверки форм ") << named << "</h1>";
    out.EndLine();
    out.Line(C("  <p>Подготовлен программой QZ:Tarvello версии ") +
             std::string(constants::ProgramVersion) + C(" от 22 января 2017 г.</p>"));
    out.Line(C("  <p style=\"color: red\">Версия программы является отладочной.</p>"));
}

void WriteHtmlSZVMFile(TLineWriter& out, const zorvrsvprot::TSZVMFileRec& file) {
    static const std::string noErrors =
        C("    <p class=\"normal\">Проверка комплектности файлов, дублирования СНИЛС и ИНН: ошибок "
          "не найдено</p>");
    static const std::string checkHeading =
        C("    <h4>Проверка комплектности файлов, дублирования СНИЛС и ИНН:</h4>");
    out << "   <li><p>" << SZVMFileText(file, HtmlEncode) << "</p>";
    out.EndLine();
    // The list item opened above has to be closed on both ways out: here after the "no errors"
    // line, and at the end after the list of messages.
    if (file.Msgs.empty()) {
        out << noErrors << "</li>";
        out.EndLine();
        return;
    }
    out.Line(checkHeading);
    out.Line("    <p><ul>");
    for (const zorvrsvprot::TMsg& msg : file.Msgs) {
        // Only the warning code gives the warning class, so any other kind shows as an error.
        out << "     <li class=\"" << (msg.Kind != codes::Warning ? "error" : "warning") << "\">"
            << HtmlEncode(msg.Text) << "</li>";
        out.EndLine();
    }
    out << "    </ul></p>"
        << "</li>";
    out.EndLine();
}

void WriteHtmlStrakhHeading(TLineWriter& out, std::string_view name, std::string_view inn,
                            const std::vector<std::string>& kpps,
                            const std::vector<std::string>& regNums, TListJoin join) {
    out << "      <h3>" << StrakhHeadingText(name, inn, kpps, regNums, HtmlEncode, join) << "</h3>";
    out.EndLine();
}

void WriteHtmlPSVFiles(TLineWriter& out, const std::vector<zorvrsvprot::TPSVFileRec>& files) {
    // No files, no heading: the section disappears as a whole.
    if (files.empty()) return;
    out.Line(
        C("  <h2>Проверяемые файлы ПСВ (персонифицированные сведения о физических лицах):</h2>"));
    out.Line("  <ol>");
    for (const zorvrsvprot::TPSVFileRec& file : files) {
        out << "   <li><p>" << PSVFileText(file, HtmlEncode) << "</p>";
        out.EndLine();
        if (file.Msgs.empty()) {
            out << C("    <p class=\"normal\">Сведения прочитаны без замечаний</p>") << "</li>";
            out.EndLine();
            // The item was closed together with the line above, so the messages part with its own
            // closing tag is skipped.
            continue;
        }
        out.Line(C("    <h4>Замечания при чтении сведений:</h4>"));
        out.Line("    <p><ul>");
        for (const zorvrsvprot::TMsg& msg : file.Msgs) {
            out << "     <li class=\"" << (msg.Kind != codes::Warning ? "error" : "warning")
                << "\">" << HtmlEncode(msg.Text) << "</li>";
            out.EndLine();
        }
        out << "    </ul></p>"
            << "</li>";
        out.EndLine();
    }
    out.Line("  </ol>");
}

void WriteHtmlUnreadFiles(TLineWriter& out, const std::vector<zorvrsvprot::TUnreadRec>& files) {
    if (files.empty()) return;
    out.Line(C("  <h2>Не удалось прочитать:</h2>"));
    out.Line("  <ol>");
    for (const zorvrsvprot::TUnreadRec& file : files) {
        // The path and the reason are both encoded, since either may hold characters that mean
        // something in HTML.
        out << "   <li><p>" << HtmlEncode(file.Path) << "</p>";
        out.EndLine();
        out << "    <p class=\"error\">" << HtmlEncode(file.Reason) << "</p></li>";
        out.EndLine();
    }
    out.Line("  </ol>");
}

void WriteHtmlEnd(TLineWriter& out) {
    out.Line(" </body>");
    // Ends without a line break; this is the last output of the page.
    out << "</html>";
}

// ---- Workbook --------------------------------------------------------------------------------

void WriteWorkbookPreamble(TLineWriter& out) {
    // The declared encoding has to agree with the bytes that follow. A parser relies on it for the
    // Cyrillic letters, so text in UTF-8 must not reach the writer.
    out.Line("<?xml version=\"1.0\" encoding=\"windows-1251\"?>");
    out.Line("<?mso-application progid=\"Excel.Sheet\"?>");
    out.Line("<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"");
    out.Line(" xmlns:o=\"urn:schemas-microsoft-com:office:office\"");
    out.Line(" xmlns:x=\"urn:schemas-microsoft-com:office:excel\"");
    out.Line(" xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"");
    out.Line(" xmlns:html=\"http://www.w3.org/TR/REC-html40\">");
    out.Line(" <DocumentProperties xmlns=\"urn:schemas-microsoft-com:office:office\">");
    out.Line("  <Version>12.00</Version>");
    out.Line(" </DocumentProperties>");
    out.Line(" <ExcelWorkbook xmlns=\"urn:schemas-microsoft-com:office:excel\">");
    out.Line("  <WindowHeight>4905</WindowHeight>");
    out.Line("  <WindowWidth>18195</WindowWidth>");
    out.Line("  <WindowTopX>360</WindowTopX>");
    out.Line("  <WindowTopY>75</WindowTopY>");
    out.Line("  <RefModeR1C1/>");
    out.Line("  <ProtectStructure>False</ProtectStructure>");
    out.Line("  <ProtectWindows>False</ProtectWindows>");
    out.Line(" </ExcelWorkbook>");
    // Left open on purpose of the order: styles come next, and the element has to be closed before
    // the first sheet begins.
    out.Line(" <Styles>");
}

namespace {

// Kept as constants because both border sets, the full one and the one with sides alone, use these
// two lines.
constexpr std::string_view BorderLeft =
    "    <Border ss:Position=\"Left\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>";
constexpr std::string_view BorderRight =
    "    <Border ss:Position=\"Right\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>";

void WriteFontTail(TLineWriter& out, std::string_view tail) {
    // Finishes the Font element whose opening line WriteStyleLines has just written without its
    // closing bracket, so nothing may be written between the two.
    if (tail == "k") {
        out.Line("    ss:Color=\"#000000\"/>");
    } else if (tail == "kb") {
        out.Line("    ss:Color=\"#000000\" ss:Bold=\"1\"/>");
    } else if (tail == "r") {
        out.Line("    ss:Color=\"#FF0000\"/>");
    } else if (tail == "rb") {
        out.Line("    ss:Color=\"#FF0000\" ss:Bold=\"1\"/>");
    } else if (tail == "g") {
        out.Line("    ss:Color=\"#008000\"/>");
    } else if (tail == "gb") {
        out.Line("    ss:Color=\"#008000\" ss:Bold=\"1\"/>");
    } else if (tail == "b") {
        out.Line("    ss:Bold=\"1\"/>");
    } else if (tail == "bl") {
        out.Line("    ss:Color=\"#0000FF\"/>");
    } else if (tail == "gr") {
        out.Line("    ss:Color=\"#00FF00\"/>");
    } else if (tail == "blb") {
        out.Line("    ss:Color=\"#0000FF\" ss:Bold=\"1\"/>");
    } else {
        // An unknown key throws, so a mistyped style shows up on the first run that writes it
        // instead of leaving a Font element unclosed.
        throw std::invalid_argument("unknown font line: " + std::string(tail));
    }
}

void WriteStyleLines(TLineWriter& out, std::string_view key) {
    if (key == "A1") {
        out.Line("   <Alignment ss:Vertical=\"Bottom\"/>");
    } else if (key == "A2") {
        out.Line(
            "   <Alignment ss:Horizontal=\"Center\" ss:Vertical=\"Center\" ss:WrapText=\"1\"/>");
    } else if (key == "A3") {
        out.Line("   <Alignment ss:Horizontal=\"Center\" ss:Vertical=\"Bottom\"/>");
    } else if (key == "A4") {
        out.Line("   <Alignment ss:Horizontal=\"Center\" ss:Vertical=\"Center\"/>");
    } else if (key == "A5") {
        out.Line("   <Alignment ss:Vertical=\"Bottom\" ss:WrapText=\"1\"/>");
    } else if (key == "B0") {
        out.Line("   <Borders/>");
    } else if (key == "B4") {
        out.Line("   <Borders>");
        out.Line(
            "    <Border ss:Position=\"Bottom\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>");
        out.Line(BorderLeft);
        out.Line(BorderRight);
        out.Line("    <Border ss:Position=\"Top\" ss:LineStyle=\"Continuous\" ss:Weight=\"1\"/>");
        out.Line("   </Borders>");
    } else if (key == "B2") {
        out.Line("   <Borders>");
        out.Line(BorderLeft);
        out.Line(BorderRight);
        out.Line("   </Borders>");
    } else if (key.starts_with("FC+")) {
        out.Line(
            "   <Font ss:FontName=\"Calibri\" x:CharSet=\"204\" x:Family=\"Swiss\" "
            "ss:Size=\"11\"");
        // The first three characters choose the typeface and size, the rest the colour and weight.
        // "FA+kb" writes the Arial line and then the tail "kb", black and bold.
        WriteFontTail(out, key.substr(3));
    } else if (key.starts_with("FA+")) {
        out.Line(
            "   <Font ss:FontName=\"Arial\" x:CharSet=\"204\" x:Family=\"Swiss\" ss:Size=\"8\"");
        WriteFontTail(out, key.substr(3));
    } else if (key == "FN") {
        out.Line(
            "   <Font ss:FontName=\"Calibri\" x:CharSet=\"204\" x:Family=\"Swiss\" "
            "ss:Size=\"11\" ss:Color=\"#000080\" ss:Bold=\"1\"/>");
    } else if (key == "I0") {
        out.Line("   <Interior/>");
    } else if (key == "N0") {
        out.Line("   <NumberFormat/>");
    } else if (key == "NR") {
        // The one format with a Cyrillic letter, so it goes through C. The quotes around it are
        // entities, as the format itself stands inside an attribute.
        out.Line(C("   <NumberFormat ss:Format=\"#,##0.00&quot;р.&quot;\"/>"));
    } else if (key == "NS") {
        out.Line("   <NumberFormat ss:Format=\"Standard\"/>");
    } else if (key == "P0") {
        out.Line("   <Protection/>");
    } else {
        throw std::invalid_argument("unknown style line: " + std::string(key));
    }
}

}  // namespace

void WriteStyle(TLineWriter& out, std::string_view id,
                std::initializer_list<std::string_view> body) {
    // Default needs the additional name Normal, which makes it the workbook's base style; the
    // other styles carry an id alone.
    if (id == "Default") {
        out.Line("  <Style ss:ID=\"Default\" ss:Name=\"Normal\">");
    } else {
        out << "  <Style ss:ID=\"" << id << "\">";
        out.EndLine();
    }
    // Lines appear in the order of the keys, so the caller decides the order of elements inside
    // the style.
    for (const std::string_view key : body) WriteStyleLines(out, key);
    out.Line("  </Style>");
}

void WriteBaseStyles(TLineWriter& out) {
    // Cells refer to styles by these ids, so an id must not change without the cells that use it.
    // s78 and s79 have the same layout and number format and differ in the font colour, black and
    // red; the comparison tables use them for sums that agree and sums that do not.
    WriteStyle(out, "Default", {"A1", "B0", "FC+k", "I0", "N0", "P0"});
    WriteStyle(out, "m40037684", {"A2", "B4", "FA+kb"});
    WriteStyle(out, "s64", {"A2", "B4", "FA+kb"});
    WriteStyle(out, "s65", {"B4", "FA+k"});
    WriteStyle(out, "s66", {"A3", "B4", "FA+k"});
    WriteStyle(out, "s67", {"A4", "B4", "FA+k"});
    WriteStyle(out, "s68", {"A4", "B4", "FA+k", "NR"});
    WriteStyle(out, "s69", {"B4", "FA+k", "I0"});
    WriteStyle(out, "s70", {"A3", "B4", "FA+k", "I0"});
    WriteStyle(out, "s71", {"A4", "B4", "FA+k", "I0", "NR"});
    WriteStyle(out, "s72", {"A2", "B2", "FA+kb", "I0"});
    WriteStyle(out, "s73", {"A2", "B4", "FA+kb", "I0"});
    WriteStyle(out, "s76", {"A3", "B0", "FA+k", "I0"});
    WriteStyle(out, "s77", {"B0", "FA+k", "I0"});
    WriteStyle(out, "s78", {"A4", "B4", "FA+k", "NS"});
    WriteStyle(out, "s79", {"A4", "B4", "FA+r", "NS"});
    WriteStyle(out, "s80", {"A4", "B4", "FA+k", "I0", "NS"});
}

void WriteTextStyles(TLineWriter& out) {
    // Mostly styles for lines of text outside the tables: black, red, plain and green bold. s87 is
    // the exception, with a border, centring and a red font that is not bold.
    WriteStyle(out, "s84", {"FC+kb"});
    WriteStyle(out, "s85", {"FC+rb"});
    WriteStyle(out, "s86", {"FC+b"});
    WriteStyle(out, "s87", {"A4", "B4", "FC+r"});
    WriteStyle(out, "s88", {"FC+gb"});
}

void WriteEmptyRow(TLineWriter& out, std::string_view style) {
    // The row holds one empty cell that carries the style, not a Row element without content.
    out.RowLine("   <Row>");
    out << "    <Cell ss:StyleID=\"" << style << "\"/>";
    out.EndLine();
    out.Line("   </Row>");
}

void WriteOneCellRow(TLineWriter& out, std::string_view cellLine) {
    out.RowLine("   <Row>");
    // Expects a complete Cell element, as StringCell builds it, and adds the line end.
    out.Line(cellLine);
    out.Line("   </Row>");
}

std::string StringCell(std::string_view style, std::string_view text) {
    // Neither argument is encoded. Text from data must go through XmlEncode first; fixed labels
    // without markup may be passed directly.
    std::string cell = "    <Cell ss:StyleID=\"";
    cell += style;
    cell += "\"><Data ss:Type=\"String\">";
    cell += text;
    cell += "</Data></Cell>";
    return cell;
}

void WriteTitleSheetStart(TLineWriter& out, std::string_view programLine, std::string_view forms) {
    // The same fallback as on the page, so that both outputs name the forms alike.
    const std::string_view named = forms.empty() ? FormsText(true, false) : forms;
    out.Line(C(" <Worksheet ss:Name=\"Титул\">"));
    // Called right after the Worksheet line and before the first row, in the same order as in
    // WriteSheetStart.
    out.StartSheet();
    out.Line("  <Table ss:ExpandedColumnCount=\"1\" x:FullColumns=\"1\"");
    out.Line("   x:FullRows=\"1\" ss:DefaultRowHeight=\"15\">");
    WriteOneCellRow(out, StringCell("s84", C("Протокол сверки форм ") + std::string(named)));
    // programLine is put into the cell as it is, so the caller passes it converted and encoded.
    WriteOneCellRow(out, StringCell("s84", programLine));
    WriteOneCellRow(out, StringCell("s85", C("Версия для публичного тестирования")));
    WriteEmptyRow(out, "s85");
    WriteOneCellRow(out, StringCell("s86", C("Сведения о проверяемых файлах")));
    WriteEmptyRow(out, "s85");
}

void WriteTitleSZVMFile(TLineWriter& out, int number, const zorvrsvprot::TSZVMFileRec& file,
                        std::string_view warningStyle) {
    static const std::string noErrors = C(
        "   <Row><Cell ss:StyleID=\"s88\"><Data ss:Type=\"String\">Проверка комплектности файлов, "
        "дублирования СНИЛС и ИНН: ошибок не найдено</Data></Cell></Row>");
    static const std::string checkHeading =
        C("   <Row><Cell><Data ss:Type=\"String\">Проверка комплектности файлов, дублирования "
          "СНИЛС и ИНН:</Data></Cell></Row>");
    out.RowLine("   <Row>");
    out.Line("    <Cell>");
    // The number comes from the caller, which keeps the count across files; the ПСВ list below
    // counts for itself.
    out << "    <Data ss:Type=\"String\">" << number << ". " << SZVMFileText(file, XmlEncode)
        << "</Data>";
    out.EndLine();
    out.Line("    </Cell>");
    out.Line("   </Row>");
    // One green line when the file has no messages; otherwise a heading and one row for each
    // message, in the file's order.
    if (file.Msgs.empty()) {
        out.RowLine(noErrors);
    } else {
        out.RowLine(checkHeading);
        for (const zorvrsvprot::TMsg& msg : file.Msgs) {
            // warningStyle applies to warnings alone; any other kind is written in the red s85.
            out.Row("   <Row><Cell ss:StyleID=\"")
                << (msg.Kind != codes::Warning ? "s85" : warningStyle)
                << "\"><Data ss:Type=\"String\">" << XmlEncode(msg.Text) << "</Data></Cell></Row>";
            out.EndLine();
        }
    }
    WriteEmptyRow(out, "s85");
}

void WriteTitlePSVFiles(TLineWriter& out, const std::vector<zorvrsvprot::TPSVFileRec>& files,
                        std::string_view warningStyle, bool afterFiles) {
    if (files.empty()) return;
    // The blank row divides this part from a list of files before it, and the caller knows whether
    // there was one.
    if (afterFiles) WriteEmptyRow(out, "s85");
    WriteOneCellRow(out, StringCell("s86", C("Сведения о файлах ПСВ (персонифицированные "
                                             "сведения о физических лицах)")));
    WriteEmptyRow(out, "s85");
    // ПСВ files are numbered from 1 on their own, apart from the СЗВ-М files above them.
    int number = 0;
    for (const zorvrsvprot::TPSVFileRec& file : files) {
        out.Line("   <Row>");
        out.Line("    <Cell>");
        out << "    <Data ss:Type=\"String\">" << ++number << ". " << PSVFileText(file, XmlEncode)
            << "</Data></Cell>";
        out.EndLine();
        out.Line("   </Row>");
        if (file.Msgs.empty()) {
            out.Line(
                C("   <Row><Cell ss:StyleID=\"s88\"><Data ss:Type=\"String\">Сведения прочитаны "
                  "без замечаний</Data></Cell></Row>"));
        } else {
            out.Line(
                C("   <Row><Cell><Data ss:Type=\"String\">Замечания при чтении "
                  "сведений:</Data></Cell></Row>"));
            for (const zorvrsvprot::TMsg& msg : file.Msgs) {
                out << "   <Row><Cell ss:StyleID=\""
                    << (msg.Kind != codes::Warning ? std::string_view("s85") : warningStyle)
                    << "\"><Data ss:Type=\"String\">" << XmlEncode(msg.Text)
                    << "</Data></Cell></Row>";
                out.EndLine();
            }
        }
        WriteEmptyRow(out, "s85");
    }
}

void WriteTitleUnreadFiles(TLineWriter& out, const std::vector<zorvrsvprot::TUnreadRec>& files) {
    // Without unread files nothing is added, not even the blank rows.
    if (files.empty()) return;
    WriteEmptyRow(out, "s85");
    WriteOneCellRow(out, StringCell("s86", C("Не удалось прочитать")));
    WriteEmptyRow(out, "s85");
    int number = 0;
    for (const zorvrsvprot::TUnreadRec& file : files) {
        // Two rows for each file: the numbered path, then the reason in red.
        out.Row("   <Row><Cell><Data ss:Type=\"String\">")
            << ++number << ". " << XmlEncode(file.Path) << "</Data></Cell></Row>";
        out.EndLine();
        out.Row("   <Row><Cell ss:StyleID=\"s85\"><Data ss:Type=\"String\">")
            << XmlEncode(file.Reason) << "</Data></Cell></Row>";
        out.EndLine();
    }
    WriteEmptyRow(out, "s85");
}

void WriteTitleSheetEnd(TLineWriter& out, bool fitToWidth) {
    // Closes what WriteTitleSheetStart opened, so no row may follow.
    out.Line("  </Table>");
    out.Line("  <WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\">");
    out.Line("   <PageSetup>");
    out.Line("    <Header x:Margin=\"0.3\"/>");
    out.Line("    <Footer x:Margin=\"0.3\"/>");
    out.Line("    <PageMargins x:Bottom=\"0.75\" x:Left=\"0.7\" x:Right=\"0.7\" x:Top=\"0.75\"/>");
    out.Line("   </PageSetup>");
    // FitToPage turns scaling on, and the FitHeight of 0 below leaves the number of pages in
    // height open. The two belong together and are written under the same flag.
    if (fitToWidth) out.Line("   <FitToPage/>");
    out.Line("   <Print>");
    // One page wide, as many pages tall as it takes.
    if (fitToWidth) out.Line("    <FitHeight>0</FitHeight>");
    out.Line("    <ValidPrinterInfo/>");
    out.Line("    <PaperSizeIndex>9</PaperSizeIndex>");
    out.Line("    <HorizontalResolution>600</HorizontalResolution>");
    out.Line("    <VerticalResolution>0</VerticalResolution>");
    out.Line("   </Print>");
    // Marks the title sheet as the selected one; WriteSheetEnd writes no such options for the
    // other sheets.
    out.Line("   <Selected/>");
    out.Line("   <ProtectObjects>False</ProtectObjects>");
    out.Line("   <ProtectScenarios>False</ProtectScenarios>");
    out.Line("  </WorksheetOptions>");
    out.Line(" </Worksheet>");
}

namespace {

// Excel's limit in characters. In windows-1251 a character is one byte, so the string size can be
// compared with it directly.
constexpr std::size_t SheetNameLimit = 31;

bool AllowedInSheetName(char c) {
    const auto byte = static_cast<unsigned char>(c);
    // XmlEncode would turn control characters and 0x98 into a question mark, which a sheet name
    // may not contain, so they are refused here before that can happen.
    if (byte < 0x20 || byte == 0x7F || byte == 0x98) return false;
    return std::string_view("[]:*?/\\").find(c) == std::string_view::npos;
}

// A name cut to the limit may end in an apostrophe, which Excel refuses there.
std::string CutSheetName(std::string name, std::size_t limit) {
    // Cutting at a byte position cannot split a letter, since each takes one byte.
    if (name.size() > limit) name.resize(limit);
    if (!name.empty() && name.back() == '\'') name.back() = '_';
    return name;
}

}  // namespace

std::string TSheetNames::Take(std::string_view prefix, std::string_view inn) {
    std::string base(prefix);
    // Characters of the INN that are not allowed become underscores. The prefix is taken as it is,
    // so the caller must pass one without forbidden characters.
    for (const char c : inn) base += AllowedInSheetName(c) ? c : '_';
    std::string name = CutSheetName(base, SheetNameLimit);
    const auto taken = [this](const std::string& candidate) {
        // Excel tells names apart regardless of case.
        const std::string folded = cp1251::FoldCase(candidate);
        return m_taken.contains(folded);
    };
    // The number starts at 2, for the second sheet of that name. The base is cut before the suffix
    // is added: " (2)" takes 4 characters and leaves 27, " (10)" takes 5 and leaves 26. The result
    // thus stays within the limit and the number is not cut off.
    for (int n = 2; taken(name); ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        name = CutSheetName(base, SheetNameLimit - suffix.size()) + suffix;
    }
    m_taken.insert(cp1251::FoldCase(name));
    return name;
}

void WriteSheetStart(TLineWriter& out, std::string_view name) {
    // The name is encoded here and not in Take, so the length limit is applied to the characters
    // Excel will see, not to entities.
    out << " <Worksheet ss:Name=\"" << XmlEncode(name) << "\">";
    out.EndLine();
    out.StartSheet();
    out.Line("  <Table ss:DefaultRowHeight=\"15\">");
}

void WriteColumn(TLineWriter& out, std::string_view width) {
    // The width is passed as text and written unchanged. Columns take effect in the order of the
    // calls, which must come after WriteSheetStart and before the first row.
    out << "   <Column ss:AutoFitWidth=\"0\" ss:Width=\"" << width << "\"/>";
    out.EndLine();
}

void WriteStrakhHeadingRows(TLineWriter& out, std::string_view name, std::string_view inn,
                            const std::vector<std::string>& kpps,
                            const std::vector<std::string>& regNums, TListJoin join) {
    // Writes the insurer's line and a blank row after it. The cell is merged over eleven columns
    // so that a long heading has room.
    out.RowLine("   <Row>");
    out << "    <Cell ss:MergeAcross=\"10\" ss:StyleID=\"s84\"><Data ss:Type=\"String\">"
        << StrakhHeadingText(name, inn, kpps, regNums, XmlEncode, join) << "</Data></Cell>";
    out.EndLine();
    out.Line("   </Row>");
    WriteEmptyRow(out, "s84");
}

void WriteSheetEnd(TLineWriter& out) {
    // Closes the Table and Worksheet elements that WriteSheetStart opened; the next sheet may
    // start right after.
    out.Line("  </Table>");
    out.Line(" </Worksheet>");
}

}  // namespace tarvello::protwriter
