// Finding the report files of a folder by their names and reading them.
#include <algorithm>
#include <system_error>
#include <utility>

#include "engine/zorvan.h"
#include "text/cp1251.h"
#include "text/xmlwork.h"

namespace tarvello::zorvan {

namespace fs = std::filesystem;

namespace {

struct TTexts {
    std::string SZVMPrefix = cp1251::FromUtf8("пфр_");
    std::string RSVPrefix = cp1251::FromUtf8("pfr-700-y-");
    std::string Extension = ".xml";
    std::string CannotRead = cp1251::FromUtf8("Не удалось прочитать файл.");
    std::string CannotReadAt = cp1251::FromUtf8("Не удалось прочитать файл ");
    std::string NoPersons =
        cp1251::FromUtf8("Файл не содержит сведений хотя бы об одном сотруднике.");
    std::string LineEnd = "\r\n";
};

const TTexts& Texts() {
    static const TTexts texts;
    return texts;
}

// windows-1251 lower case for Latin and Cyrillic letters (Ё/ё included), so that names match
// whatever their case, as the file-name wildcards of the desktop system do.
std::string FoldCase(std::string text) {
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDF)) {
            c = static_cast<char>(byte + 0x20);
        } else if (byte == 0xA8) {
            c = static_cast<char>(0xB8);
        }
    }
    return text;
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
    bool Readable = true;  // a regular file (links followed); others are never opened
};

struct TFolder {
    std::vector<TFound> Folders;
    std::vector<TFound> SZVM;
    std::vector<TFound> RSV;
    std::size_t NextFolder = 0;
};

// Lists one folder. A folder that cannot be listed, or an entry that cannot be examined,
// yields nothing. Links to folders are never descended (a link loop cannot hang the search),
// and only regular files are opened (a pipe named like a report would block the read).
TFolder ListFolder(const fs::path& folder, bool subDirs) {
    TFolder result;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        const fs::path name = entry.path().filename();
        std::error_code statusError;
        const fs::file_status own = entry.symlink_status(statusError);
        if (statusError) continue;
        if (fs::is_directory(own)) {
            // On Unix a hidden entry is one whose name begins with "."; that also drops "." and
            // "..".
            const std::u8string key = name.u8string();
            if (subDirs && !key.empty() && key[0] != u8'.') {
                result.Folders.push_back(TFound{key, entry.path(), true});
            }
            continue;
        }
        const std::string folded = FoldCase(cp1251::FromPath(name));
        const bool isSZVM = Matches(folded, Texts().SZVMPrefix);
        const bool isRSV = !isSZVM && Matches(folded, Texts().RSVPrefix);
        if (!isSZVM && !isRSV) continue;
        const fs::file_status target = entry.status(statusError);
        if (!statusError && fs::is_directory(target)) continue;
        // A dangling link goes to the reader, which reports it as not readable.
        const bool readable = statusError || fs::is_regular_file(target);
        (isSZVM ? result.SZVM : result.RSV)
            .push_back(TFound{name.u8string(), entry.path(), readable});
    }
    const auto byName = [](const TFound& a, const TFound& b) { return a.SortKey < b.SortKey; };
    std::sort(result.Folders.begin(), result.Folders.end(), byName);
    std::sort(result.SZVM.begin(), result.SZVM.end(), byName);
    std::sort(result.RSV.begin(), result.RSV.end(), byName);
    return result;
}

}  // namespace

void TZorvanApp::LoadSZVMFile(const fs::path& path) {
    m_reportPaths.push_back(path);
    auto file = std::make_unique<szvm::TSZVMFile>();
    if (file->LoadFromFile(path)) {
        SZVMFiles.push_back(std::move(file));
    } else {
        UnreadFiles.push_back(TUnreadFile{path, file->ErrorText});
    }
}

void TZorvanApp::LoadRSV1File(const fs::path& path) {
    m_reportPaths.push_back(path);
    auto file = std::make_unique<rsv1_062016::TRSV1File>();
    if (file->LoadFromFile(path)) {
        // The file gives 0 for the whole year; the later steps count quarters as 3, 6, 9, 12.
        if (file->Quarter == 0) file->Quarter = 12;
        if (file->CorrYear != 0 && file->CorrQuarter == 0) file->CorrQuarter = 12;
        RSV1Files.push_back(std::move(file));
        return;
    }
    std::string reason;
    for (const std::string& error : file->Errors) {
        if (!reason.empty()) reason += Texts().LineEnd;
        reason += error;
    }
    if (reason.empty()) reason = Texts().NoPersons;
    UnreadFiles.push_back(TUnreadFile{path, std::move(reason)});
}

void TZorvanApp::FindFiles(const fs::path& folder) {
    // Subfolders first, depth first, each one finished before the next; then the folder's own
    // SZV-M files, then its RSV-1 files. An explicit stack: a deep tree cannot exhaust the call
    // stack.
    std::vector<TFolder> stack;
    stack.push_back(ListFolder(folder, SubDirs));
    while (!stack.empty()) {
        TFolder& top = stack.back();
        if (top.NextFolder < top.Folders.size()) {
            const fs::path sub = top.Folders[top.NextFolder++].Path;
            stack.push_back(ListFolder(sub, SubDirs));
            continue;
        }
        for (const TFound& found : top.SZVM) {
            if (found.Readable) {
                LoadSZVMFile(found.Path);
            } else {
                m_reportPaths.push_back(found.Path);
                UnreadFiles.push_back(TUnreadFile{found.Path, Texts().CannotRead});
            }
        }
        for (const TFound& found : top.RSV) {
            if (found.Readable) {
                LoadRSV1File(found.Path);
            } else {
                m_reportPaths.push_back(found.Path);
                UnreadFiles.push_back(
                    TUnreadFile{found.Path, Texts().CannotReadAt + cp1251::FromPath(found.Path)});
            }
        }
        stack.pop_back();
    }
    xmlwork::ReleaseSpareMemory();
}

}  // namespace tarvello::zorvan
