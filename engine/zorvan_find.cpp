// Finding the report files of a folder by their names and reading them.
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sched.h>
#endif

#include "engine/zorvan.h"
#include "text/cp1251.h"
#include "text/xmlwork.h"

namespace tarvello::zorvan {

namespace fs = std::filesystem;

namespace {

struct TTexts {
    std::string SZVMPrefix = cp1251::FromUtf8("пфр_");
    std::string RSVPrefix = cp1251::FromUtf8("pfr-700-y-");
    std::string RSV2017Prefix = "no_raschsv_";
    std::string PSVPrefix = "no_perssvfl_";
    std::string Extension = ".xml";
    std::string NotRegular = cp1251::FromUtf8("Не является обычным файлом.");
    std::string TooLarge = cp1251::FromUtf8("Файл слишком большой");
    std::string CannotOpenFolder = cp1251::FromUtf8("Не удалось открыть папку.");
};

const TTexts& Texts() {
    static const TTexts texts;
    return texts;
}

// prefix + "*" + ".xml", the "*" possibly empty.
bool Matches(const std::string& folded, const std::string& prefix) {
    const std::string& ext = Texts().Extension;
    return folded.size() >= prefix.size() + ext.size() &&
           folded.compare(0, prefix.size(), prefix) == 0 &&
           folded.compare(folded.size() - ext.size(), ext.size(), ext) == 0;
}

enum class TKind { SZVM, RSV };

struct TFound {
    std::u8string SortKey;  // the name's UTF-8 bytes: the same order on every platform
    fs::path Path;
    fs::path Shown;        // relative to the chosen folder
    bool Readable = true;  // a regular file (links followed); others are never opened
};

struct TFolder {
    std::vector<TFound> Folders;
    std::vector<TFound> SZVM;
    std::vector<TFound> RSV;
    std::vector<TFound> RSV2017;
    std::vector<TFound> PSV;
    std::size_t NextFolder = 0;
    bool Failed = false;  // could not be opened, or not listed to the end
};

// Whether the system marks the folder hidden or system (Windows only; elsewhere the name says).
bool IsHiddenOrSystem([[maybe_unused]] const fs::path& path) {
#ifdef _WIN32
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
#else
    return false;
#endif
}

// Lists one folder; `shown` is its path relative to the chosen folder. An entry that cannot be
// examined is passed over. Links to folders are never descended (a link loop cannot hang the
// search), and only regular files are opened (a pipe named like a report would block the read).
TFolder ListFolder(const fs::path& folder, const fs::path& shown, bool subDirs) {
    TFolder result;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const fs::path name = entry.path().filename();
        // The entry's own type as the listing gave it: asking the system again by the whole
        // path would fail for an entry whose path is too long, and the entry would be lost.
        std::error_code statusError;
        const bool link = entry.is_symlink(statusError);
        if (statusError) continue;
        if (!link && entry.is_directory(statusError)) {
            // A name beginning with "." is hidden on Unix (that also drops "." and ".."); Windows
            // marks hidden and system folders by attribute.
            const std::u8string key = name.u8string();
            if (subDirs && !key.empty() && key[0] != u8'.' && !IsHiddenOrSystem(entry.path())) {
                result.Folders.push_back(TFound{key, entry.path(), shown / name, true});
            }
            continue;
        }
        // Names match whatever their case, as the desktop system's file-name wildcards do.
        const std::string folded = cp1251::FoldCase(cp1251::FromPath(name));
        const bool isSZVM = Matches(folded, Texts().SZVMPrefix);
        const bool isRSV = !isSZVM && Matches(folded, Texts().RSVPrefix);
        const bool isRSV2017 = !isSZVM && !isRSV && Matches(folded, Texts().RSV2017Prefix);
        const bool isPSV = !isSZVM && !isRSV && !isRSV2017 && Matches(folded, Texts().PSVPrefix);
        if (!isSZVM && !isRSV && !isRSV2017 && !isPSV) continue;
        statusError.clear();
        const fs::file_status target = entry.status(statusError);
        if (!statusError && fs::is_directory(target)) continue;
        // A dangling link goes to the reader, which reports it as not readable.
        const bool readable = statusError || fs::is_regular_file(target);
        std::vector<TFound>& list = isSZVM      ? result.SZVM
                                    : isRSV     ? result.RSV
                                    : isRSV2017 ? result.RSV2017
                                                : result.PSV;
        list.push_back(TFound{name.u8string(), entry.path(), shown / name, readable});
    }
    // What was listed before a failure is still read; the folder is named as not read whole.
    result.Failed = static_cast<bool>(ec);
    const auto byName = [](const TFound& a, const TFound& b) { return a.SortKey < b.SortKey; };
    std::sort(result.Folders.begin(), result.Folders.end(), byName);
    std::sort(result.SZVM.begin(), result.SZVM.end(), byName);
    std::sort(result.RSV.begin(), result.RSV.end(), byName);
    std::sort(result.RSV2017.begin(), result.RSV2017.end(), byName);
    std::sort(result.PSV.begin(), result.PSV.end(), byName);
    return result;
}

// Larger than any report is read (a junk or sparse file named like one): refused unread.
bool IsTooLarge(const fs::path& path) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    return !ec && size > xmlwork::MaxFileSize;
}

// A file put in place of a report after the folder was listed (a pipe, a device) is refused by
// the reader; this names it for what it is.
bool IsOtherThanRegularFile(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !ec && fs::exists(status) && !fs::is_regular_file(status);
}

enum class TTaskKind { SZVM, RSV, RSV2017, PSV, NotRegular, FolderNotOpened };

// One step of the reading: a file to read, or a name to list as not read.
struct TTask {
    TTaskKind Kind;
    fs::path Path;
    fs::path Shown;
};

// What one task gave: the file read, or why it was not read; or what the reading threw.
struct TRead {
    std::unique_ptr<szvm::TSZVMFile> SZVM;
    std::unique_ptr<rsv1_062016::TRSV1File> RSV1;
    std::unique_ptr<rsv2017::TRSV2017File> RSV2017;
    std::unique_ptr<psv2023::TPSVFile> PSV;
    std::string Reason;  // a file not read: why
    xmlwork::TXMLStatus XMLStatus = xmlwork::TXMLStatus::Ok;
    std::size_t XMLOffset = 0;
    std::exception_ptr Error;
};

template <class TFile>
void ReadReport(const fs::path& path, std::unique_ptr<TFile>& slot, TRead& read) {
    auto file = std::make_unique<TFile>();
    if (file->LoadFromFile(path)) {
        slot = std::move(file);
        return;
    }
    if (IsOtherThanRegularFile(path)) {
        read.Reason = Texts().NotRegular;
        return;
    }
    read.Reason = std::move(file->ErrorText);
    read.XMLStatus = file->XMLStatus;
    read.XMLOffset = file->XMLOffset;
}

// Reads the task's file. Touches nothing of the run, so another thread may do it; what it
// throws is kept in the answer, to be thrown where the run takes the answer.
TRead ReadTask(const TTask& task) {
    TRead read;
    try {
        const bool report = task.Kind == TTaskKind::SZVM || task.Kind == TTaskKind::RSV ||
                            task.Kind == TTaskKind::RSV2017 || task.Kind == TTaskKind::PSV;
        if (report && IsTooLarge(task.Path)) {
            read.Reason = Texts().TooLarge;
            return read;
        }
        switch (task.Kind) {
            case TTaskKind::SZVM:
                ReadReport(task.Path, read.SZVM, read);
                break;
            case TTaskKind::RSV:
                ReadReport(task.Path, read.RSV1, read);
                if (read.RSV1) {
                    // The file gives 0 for the whole year; the later steps count quarters as 3,
                    // 6, 9, 12.
                    rsv1_062016::TRSV1File& file = *read.RSV1;
                    if (file.Quarter == 0) file.Quarter = 12;
                    if (file.CorrYear != 0 && file.CorrQuarter == 0) file.CorrQuarter = 12;
                }
                break;
            case TTaskKind::RSV2017:
                ReadReport(task.Path, read.RSV2017, read);
                break;
            case TTaskKind::PSV:
                ReadReport(task.Path, read.PSV, read);
                break;
            case TTaskKind::NotRegular:
                read.Reason = Texts().NotRegular;
                break;
            case TTaskKind::FolderNotOpened:
                read.Reason = Texts().CannotOpenFolder;
                break;
        }
    } catch (...) {
        read.Error = std::current_exception();
    }
    return read;
}

// Tasks read by two threads, each taking the next task not yet taken; the run takes the
// answers in the tasks' order, on its own thread. A thread that finds the answer it waits for
// not ready reads the next task meanwhile, so at most two files are read at once, and only when
// the two together are no larger than the folder's largest file: reading the largest file alone
// takes that memory in any case, so two threads hold no more than one would.
class TTwoReaders {
public:
    explicit TTwoReaders(const std::vector<TTask>& tasks)
        : m_tasks(tasks),
          m_sizes(tasks.size(), 0),
          m_reads(tasks.size()),
          m_ready(tasks.size(), false) {
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            std::error_code ec;
            const std::uintmax_t size = fs::file_size(tasks[i].Path, ec);
            if (!ec) m_sizes[i] = size;
            m_budget = std::max(m_budget, m_sizes[i]);
        }
        m_thread = std::thread([this] { Work(); });
    }
    TTwoReaders(const TTwoReaders&) = delete;
    TTwoReaders& operator=(const TTwoReaders&) = delete;
    // Tasks not yet taken are left unread; the one being read is finished first.
    ~TTwoReaders() {
        {
            const std::lock_guard lock(m_lock);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // The answer of task i, read by either thread; in turn, i = 0, 1, 2, ...
    TRead Take(std::size_t i) {
        for (;;) {
            std::size_t next;
            {
                std::unique_lock lock(m_lock);
                if (m_ready[i]) break;
                next = Claim();
                if (next >= m_tasks.size()) {
                    m_changed.wait(lock, [&] { return static_cast<bool>(m_ready[i]); });
                    break;
                }
            }
            Put(next, ReadTask(m_tasks[next]));
        }
        // Set once, under the lock, and never written again.
        return std::move(m_reads[i]);
    }

private:
    static constexpr std::size_t None = static_cast<std::size_t>(-1);

    // Under m_lock: the next task no thread has taken; the number of tasks when none is left;
    // None when the next must wait for the file being read to be done.
    std::size_t Claim() {
        if (m_quit || m_next == m_tasks.size()) return m_tasks.size();
        if (m_reading > 0 && m_inFlight + m_sizes[m_next] > m_budget) return None;
        ++m_reading;
        m_inFlight += m_sizes[m_next];
        return m_next++;
    }
    void Put(std::size_t i, TRead read) {
        {
            const std::lock_guard lock(m_lock);
            m_reads[i] = std::move(read);
            m_ready[i] = true;
            --m_reading;
            m_inFlight -= m_sizes[i];
        }
        m_changed.notify_all();
    }
    void Work() {
        for (;;) {
            std::size_t next;
            {
                std::unique_lock lock(m_lock);
                m_changed.wait(lock, [&] { return (next = Claim()) != None; });
            }
            if (next == m_tasks.size()) return;
            Put(next, ReadTask(m_tasks[next]));
        }
    }

    const std::vector<TTask>& m_tasks;
    std::vector<std::uintmax_t> m_sizes;  // as listed; 0 when not known
    std::uintmax_t m_budget = 0;          // the largest of them
    std::vector<TRead> m_reads;
    std::vector<bool> m_ready;
    std::size_t m_next = 0;
    int m_reading = 0;              // tasks being read
    std::uintmax_t m_inFlight = 0;  // their sizes
    bool m_quit = false;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::thread m_thread;
};

// The cores this process may run on: those the system lets it use where it says (a process
// bound to one core of many gets one), else the machine's.
unsigned UsableCores() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) == 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
#endif
    return std::thread::hardware_concurrency();
}

// Two threads read when there is a second core to run on and there are two files to read.
bool ReadOnTwoThreads(int setting, const std::vector<TTask>& tasks) {
    const auto isFile = [](const TTask& task) {
        return task.Kind != TTaskKind::FolderNotOpened && task.Kind != TTaskKind::NotRegular;
    };
    if (std::count_if(tasks.begin(), tasks.end(), isFile) < 2) return false;
    if (setting != 0) return setting > 1;
    return std::thread::hardware_concurrency() > 1 && UsableCores() > 1;
}

}  // namespace

void TZorvanApp::AddUnread(const fs::path& path, const fs::path& shown, std::string reason) {
    m_unreadFiles.push_back(TUnreadFile{path, cp1251::FromPath(shown), std::move(reason)});
}

void TZorvanApp::FindFiles(const fs::path& folder) {
    // The walk first, the reading after it: the number of files to read is known before the
    // first is read. Subfolders first, depth first, each one finished before the next; then the
    // folder's own SZV-M files, then its RSV-1 files, then its calculations of contributions,
    // then its ПСВ files. An explicit stack: a deep tree cannot exhaust the call stack.
    std::vector<TTask> tasks;
    std::vector<TFolder> stack;
    stack.push_back(ListFolder(folder, fs::path(), SubDirs));
    m_folderFailed = stack.back().Failed;
    while (!stack.empty()) {
        if (StopRequested()) {
            m_stopped = true;
            return;
        }
        TFolder& top = stack.back();
        if (top.NextFolder < top.Folders.size()) {
            const TFound& sub = top.Folders[top.NextFolder++];
            TFolder listed = ListFolder(sub.Path, sub.Shown, SubDirs);
            // A subfolder that cannot be opened is named where the walk meets it.
            if (listed.Failed) tasks.push_back({TTaskKind::FolderNotOpened, sub.Path, sub.Shown});
            stack.push_back(std::move(listed));
            continue;
        }
        m_szvmNamed += static_cast<int>(top.SZVM.size());
        for (const TFound& found : top.SZVM) {
            tasks.push_back({found.Readable ? TTaskKind::SZVM : TTaskKind::NotRegular, found.Path,
                             found.Shown});
        }
        for (const TFound& found : top.RSV) {
            tasks.push_back(
                {found.Readable ? TTaskKind::RSV : TTaskKind::NotRegular, found.Path, found.Shown});
        }
        for (const TFound& found : top.RSV2017) {
            tasks.push_back({found.Readable ? TTaskKind::RSV2017 : TTaskKind::NotRegular,
                             found.Path, found.Shown});
        }
        m_psvNamed += static_cast<int>(top.PSV.size());
        for (const TFound& found : top.PSV) {
            tasks.push_back(
                {found.Readable ? TTaskKind::PSV : TTaskKind::NotRegular, found.Path, found.Shown});
        }
        stack.pop_back();
    }

    const auto isFile = [](const TTask& task) { return task.Kind != TTaskKind::FolderNotOpened; };
    const int total = static_cast<int>(std::count_if(tasks.begin(), tasks.end(), isFile));
    int done = 0;
    Report(TStep::Reading, done, total);
    // Whichever thread read it, a task's answer is taken here, in the walk's order: the lists,
    // the files not read and the progress come out the same whatever the timing.
    const auto take = [&](const TTask& task, TRead read) {
        if (task.Kind == TTaskKind::FolderNotOpened) {
            AddUnread(task.Path, task.Shown, std::move(read.Reason));
            return;
        }
        m_reportPaths.push_back(task.Path);
        if (read.Error) std::rethrow_exception(read.Error);
        if (read.SZVM) {
            m_files.SZVM.push_back(std::move(read.SZVM));
        } else if (read.RSV1) {
            m_files.RSV1.push_back(std::move(read.RSV1));
        } else if (read.RSV2017) {
            m_files.RSV2017.push_back(std::move(read.RSV2017));
        } else if (read.PSV) {
            m_files.PSV.push_back(std::move(read.PSV));
        } else {
            AddUnread(task.Path, task.Shown, std::move(read.Reason));
            m_unreadFiles.back().XMLStatus = read.XMLStatus;
            m_unreadFiles.back().XMLOffset = read.XMLOffset;
        }
        Report(TStep::Reading, ++done, total);
    };
    std::unique_ptr<TTwoReaders> readers;
    if (ReadOnTwoThreads(ReadingThreads, tasks)) {
        try {
            xmlwork::SetSpareDocuments(2);
            readers = std::make_unique<TTwoReaders>(tasks);
        } catch (const std::system_error&) {
            // No second thread to be had: one reads them all.
        }
    }
    try {
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            if (StopRequested()) {
                m_stopped = true;
                break;
            }
            take(tasks[i], readers ? readers->Take(i) : ReadTask(tasks[i]));
        }
    } catch (...) {
        readers.reset();
        xmlwork::ReleaseSpareMemory();
        xmlwork::SetSpareDocuments(1);
        throw;
    }
    readers.reset();
    xmlwork::ReleaseSpareMemory();
    xmlwork::SetSpareDocuments(1);
    // The documents' memory stays in the process: the stages take it again for their lists
    // (with one heap for all threads, heapuse::ShareOneHeap, what the second thread freed too).
}

bool TZorvanApp::SubfoldersHoldSZVMFiles() const {
    std::vector<TFolder> stack;
    stack.push_back(ListFolder(Directory, fs::path(), true));
    while (!stack.empty()) {
        TFolder& top = stack.back();
        if (!top.SZVM.empty()) return true;
        if (top.NextFolder < top.Folders.size()) {
            const TFound& sub = top.Folders[top.NextFolder++];
            stack.push_back(ListFolder(sub.Path, sub.Shown, true));
            continue;
        }
        stack.pop_back();
    }
    return false;
}

}  // namespace tarvello::zorvan
