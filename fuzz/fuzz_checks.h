// What the fuzz targets (and the regression test of their findings) check: each input goes
// through a reader or a whole run, and every promise the code makes about the result is
// checked. A broken promise throws TCheckFailure; faults of memory are the sanitizers' part.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/zorvan.h"
#include "readers/rsv1_062016.h"
#include "readers/rsv2017.h"
#include "readers/szvm.h"
#include "text/cp1251.h"
#include "text/xmlwork.h"

namespace tarvello::fuzz {

namespace fs = std::filesystem;

class TCheckFailure : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

inline void Check(bool ok, const char* what) {
    if (!ok) throw TCheckFailure(what);
}

// Results flow into here, so the optimiser keeps every path that computes them.
inline void Observe(std::size_t value) {
    static volatile std::size_t sink = 0;
    sink = sink + value;
}

inline std::size_t Digest(std::string_view text, std::size_t seed = 0) {
    std::size_t h = seed ^ 0x9E3779B97F4A7C15ULL;
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
    return h ^ text.size();
}

// A folder of this process under the temporary folder (TMPDIR), removed at a normal exit.
class TWorkFolder {
public:
    TWorkFolder() {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) base = "/tmp";
        m_path = base / ("tarvello_fuzz_" + std::to_string(::getpid()));
        fs::remove_all(m_path, ec);
        fs::create_directories(m_path);
    }
    ~TWorkFolder() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;

    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

inline const fs::path& WorkFolder() {
    static const TWorkFolder folder;
    return folder.Path();
}

inline void WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out.good()) throw std::runtime_error("cannot write " + path.string());
}

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    char block[65536];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        bytes.append(block, static_cast<std::size_t>(in.gcount()));
    }
    return bytes;
}

// ---- XML reader ----------------------------------------------------------------------------

namespace detail {

inline bool HasBreak(std::string_view text) {
    return text.find_first_of("\r\n\t") != std::string_view::npos;
}

// Any list of attributes: a vector, or an element's list split as it is read.
template <class TAttrs>
std::size_t AttrDigest(const TAttrs& attributes, std::size_t h) {
    for (const xmlwork::TXMLAttr& attr : attributes) {
        h = Digest(attr.Name, h);
        h = Digest(attr.Value, h);
        h = Digest(xmlwork::AttrLocalName(attr), h);
    }
    return h;
}

// Walks the tree without recursion (the document may be deep), checks what every element
// promises and answers a digest of everything seen.
inline std::size_t WalkTree(const xmlwork::TXMLFile& xml) {
    std::size_t h = AttrDigest(xml.DeclAttributes, 0);
    if (xml.Root == nullptr) return h;
    std::vector<const xmlwork::TXMLElement*> stack{xml.Root};
    std::size_t visited = 0;
    while (!stack.empty()) {
        const xmlwork::TXMLElement* element = stack.back();
        stack.pop_back();
        Check(element != nullptr, "a child pointer is null");
        ++visited;
        // A name ends at the first blank, "/" or ">", and breaks became blanks before.
        Check(element->Name().find_first_of(" />\r\n\t") == std::string_view::npos,
              "an element name holds a blank, a break, \"/\" or \">\"");
        Check(!HasBreak(element->Content()), "an element content holds CR, LF or TAB");
        Check(element->Content().find(" >") == std::string_view::npos,
              "a blank stands before \">\" in an element content");
        const std::string_view local = element->LocalName();
        Check(local.size() <= element->Name().size() &&
                  element->Name().substr(element->Name().size() - local.size()) == local,
              "LocalName is not the end of Name");
        h = Digest(element->Name(), h);
        h = Digest(element->Content(), h);
        h = AttrDigest(element->Attributes(), h);
        for (const xmlwork::TXMLElement* child : element->Children()) {
            // A child's markup is part of its parent's content.
            Check(child != nullptr && child->Content().size() < element->Content().size(),
                  "a child's content is not shorter than its parent's");
            stack.push_back(child);
        }
    }
    return h ^ visited;
}

}  // namespace detail

// Any text through Parse (twice: the second discards the first tree and builds the same one),
// then the free helpers on the raw text.
inline void CheckXml(std::string_view input) {
    xmlwork::TXMLFile xml;
    xml.Text.assign(input);
    const bool parsed = xml.Parse();
    const std::size_t first = detail::WalkTree(xml);
    Check(!parsed || xml.Root != nullptr, "Parse answered true without a root");
    const bool again = xml.Parse();
    Check(again == parsed, "a second Parse answered differently");
    if (parsed) Check(detail::WalkTree(xml) == first, "a second Parse built another tree");
    Observe(first + (parsed ? 1 : 0));

    const std::string normal = xmlwork::NormalizeMarkup(input);
    Check(normal.size() <= input.size(), "NormalizeMarkup made the text longer");
    Check(!detail::HasBreak(normal), "NormalizeMarkup left CR, LF or TAB");
    Check(normal.find(" >") == std::string::npos, "NormalizeMarkup left a blank before \">\"");
    std::deque<std::string> composed;
    const xmlwork::TXMLAttrArr attributes = xmlwork::ParseAttributes(
        input.substr(0, std::min<std::size_t>(input.size(), 4096)), composed);
    Observe(detail::AttrDigest(attributes, normal.size()));
}

// ---- SZV-M reader --------------------------------------------------------------------------

namespace detail {

// Every group holds at least two distinct rows that all carry its key, and the look-up by key
// finds the group itself (keys are distinct).
template <class TField>
std::size_t CheckGroups(const szvm::TSZVMFile& file, const std::vector<szvm::TDblSnils>& groups,
                        TField field, bool byInn) {
    std::size_t h = groups.size();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const szvm::TDblSnils& group = groups[g];
        Check(group.Rows.size() >= 2, "a duplicate group holds fewer than two rows");
        Check(!byInn || !group.Key.empty(), "persons without ИНН were grouped");
        std::set<int> seen;
        for (const int row : group.Rows) {
            Check(row >= 0 && static_cast<std::size_t>(row) < file.Persons.size(),
                  "a duplicate group names a row outside Persons");
            Check(seen.insert(row).second, "a duplicate group names a row twice");
            Check(field(file.Persons[static_cast<std::size_t>(row)]) == group.Key,
                  "a duplicate group holds a row with another key");
        }
        const int found = byInn ? file.FindDblInn(group.Key) : file.FindDblSnils(group.Key);
        Check(found == static_cast<int>(g), "the look-up by key does not find its group");
        h = Digest(group.Key, h + group.Rows.size());
    }
    return h;
}

}  // namespace detail

// Reads one SZV-M file and groups its repeated persons.
inline void CheckSZVMFile(std::string_view bytes) {
    szvm::TSZVMFile file;
    const bool read = file.LoadFromBytes(bytes, "ПФР_fuzz.xml");
    Check(!read || file.XMLStatus == xmlwork::TXMLStatus::Ok, "a read with an XML failure");
    if (!read) {
        Check(!file.ErrorText.empty(), "a failed read left no reason");
        Observe(Digest(file.ErrorText));
        return;
    }
    Check(file.ErrorText.empty(), "a successful read left an error text");
    Check(!file.Persons.empty(), "a successful read holds no person");
    Check(file.FileName == cp1251::FromUtf8("ПФР_fuzz.xml"), "FileName is not the name given");

    file.BuildDblSnils();
    file.BuildDblInn();
    const std::size_t snilsGroups = file.DblSnils.size();
    const std::size_t innGroups = file.DblInn.size();
    std::size_t h = detail::CheckGroups(
        file, file.DblSnils, [](const szvm::TSZVMFileRec& r) { return r.Snils.view(); }, false);
    h ^= detail::CheckGroups(
        file, file.DblInn, [](const szvm::TSZVMFileRec& r) { return r.Inn.view(); }, true);
    file.BuildDblSnils();
    file.BuildDblInn();
    Check(file.DblSnils.size() == snilsGroups && file.DblInn.size() == innGroups,
          "grouping again added groups");

    for (const szvm::TSZVMFileRec& person : file.Persons) {
        h = Digest(person.Surname, h);
        h = Digest(person.FirstName, h);
        h = Digest(person.Patronymic, h);
        h = Digest(person.Snils, h);
        h = Digest(person.Inn, h + static_cast<std::size_t>(person.Number));
    }
    h = Digest(file.InsurerName + file.Inn + file.Kpp + file.RegNumber + file.Guid + file.DateTime +
                   file.FillDate,
               h + static_cast<std::size_t>(file.FormType) * 10000 +
                   static_cast<std::size_t>(file.Month) * 100 +
                   static_cast<std::size_t>(file.Year));
    Observe(h);
}

// ---- RSV-1 reader --------------------------------------------------------------------------

// Reads one RSV-1 file. The answer is HasPersons unless a fault of the file ended the read;
// only persons read without problems are kept, and each of their periods has dates of ten
// characters.
inline void CheckRSV1File(std::string_view bytes) {
    rsv1_062016::TRSV1File file;
    const bool read = file.LoadFromBytes(bytes, "PFR-700-Y-fuzz.xml");
    Check(read == file.ErrorText.empty(), "a refusal without reason, or a reason with a read");
    Check(!read || file.XMLStatus == xmlwork::TXMLStatus::Ok, "a read with an XML failure");
    Check(!read || file.HasPersons, "the read answered true without HasPersons");
    Check(file.HasPersons == !file.Persons.empty(), "HasPersons does not match Persons");
    std::size_t h = file.Errors.size();
    for (const std::string& error : file.Errors) {
        Check(!error.empty(), "an empty error text");
        h = Digest(error, h);
    }
    for (const rsv1_062016::TRSVSotrRec& person : file.Persons) {
        h = Digest(person.Number.str() + person.Surname.str() + person.FirstName.str() +
                       person.Patronymic.str() + person.Snils.str() + person.FillDate.str(),
                   h);
        for (const rsv1_062016::TRSVStageRec& stage : person.Stages) {
            Check(stage.StartDate.size() == 10 && stage.EndDate.size() == 10,
                  "a kept period has a date that is not ten characters long");
            h = Digest(stage.StartDate.str() + stage.EndDate.str(), h);
        }
    }
    h = Digest(file.FileName + file.OrgName + file.RegNumber + file.Inn + file.Kpp + file.InfoType +
                   file.BatchNumber + file.CompileDate,
               h + static_cast<std::size_t>(file.Year) + static_cast<std::size_t>(file.Quarter) +
                   static_cast<std::size_t>(file.CorrYear) +
                   static_cast<std::size_t>(file.CorrQuarter));
    Observe(h + (read ? 1 : 0));
}

// ---- РСВ reader ----------------------------------------------------------------------------

// Reads one calculation of contributions. A file read has a quarter 1..4 and an employer ИНН; a
// refused one has a reason and nothing read; every person kept has a СНИЛС of two forms only
// and payment rows in the quarter's months.
inline void CheckRSV2017File(std::string_view bytes) {
    rsv2017::TRSV2017File file;
    const bool read = file.LoadFromBytes(bytes, "NO_RASCHSV_fuzz.xml");
    Check(!read || file.XMLStatus == xmlwork::TXMLStatus::Ok, "a read with an XML failure");
    Check(read == file.ErrorText.empty(), "a refusal without reason, or a reason with a read");
    Check(read || file.Persons.empty(), "a refused file kept persons");
    if (read) {
        Check(file.Quarter >= 1 && file.Quarter <= 4, "a quarter outside 1..4");
        Check(!file.Inn.empty(), "an employer without ИНН");
    }
    std::size_t h = Digest(file.ErrorText, file.Errors.size() + file.Warnings.size());
    for (const std::string& text : file.Errors) h = Digest(text, h);
    for (const std::string& text : file.Warnings) h = Digest(text, h);
    for (std::size_t i = 0; i < file.Persons.size(); ++i) {
        const rsv2017::TRSVPersonRec& person = file.Persons[i];
        Check(person.Snils.size() == 14, "a kept person's СНИЛС is not of 14 characters");
        Check(person.RepeatOf < static_cast<int>(i), "a repeat of a record not before it");
        Check(!person.Annulled || file.CorrNumber > 0, "an annulment in a primary");
        for (const rsv2017::TRSVPayRec& row : person.Payments) {
            Check(row.Month >= 3 * file.Quarter - 2 && row.Month <= 3 * file.Quarter,
                  "a payment row outside the quarter");
            Check(row.Paid == (row.Sum > 0), "paid without a sum above zero, or the reverse");
            h += static_cast<std::size_t>(row.Month) * (row.Paid ? 2 : 1);
        }
        h = Digest(person.Surname.str() + person.FirstName.str() + person.Patronymic.str() +
                       person.Snils.str() + person.Inn.str(),
                   h + static_cast<std::size_t>(person.Number));
    }
    h = Digest(
        file.FileName + file.OrgName + file.Inn + file.Kpp + file.DocDate,
        h + static_cast<std::size_t>(file.Year) + static_cast<std::size_t>(file.CorrNumber) +
            static_cast<std::size_t>(file.Headcount[0] + file.Headcount[1] + file.Headcount[2]));
    Observe(h + (read ? 1 : 0));
}

// ---- Whole run -----------------------------------------------------------------------------

// A run's input: report files separated by a line "##SZVM" or "##RSV1" that names the kind of
// the file after it; the text before the first such line is an SZV-M file. At most 12 files.
struct TInputFile {
    bool IsRSV = false;
    std::string_view Bytes;
};

inline std::vector<TInputFile> SplitRunInput(std::string_view input) {
    constexpr std::size_t MaxFiles = 12;
    constexpr std::string_view SZVMMark = "\n##SZVM\n";
    constexpr std::string_view RSVMark = "\n##RSV1\n";
    std::vector<TInputFile> files;
    bool isRSV = false;
    while (files.size() + 1 < MaxFiles) {
        const std::size_t szvm = input.find(SZVMMark);
        const std::size_t rsv = input.find(RSVMark);
        const std::size_t next = std::min(szvm, rsv);
        if (next == std::string_view::npos) break;
        files.push_back(TInputFile{isRSV, input.substr(0, next)});
        isRSV = next == rsv;
        input.remove_prefix(next + SZVMMark.size());
    }
    files.push_back(TInputFile{isRSV, input});
    return files;
}

namespace detail {

inline std::size_t CountFiles(const fs::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        count += entry.is_directory() ? 0 : 1;
    }
    return count;
}

// One run into an empty output folder: the protocol is written exactly when an SZV-M file was
// read, and nothing else is written anywhere. Answers the protocol's bytes.
inline std::string RunOnce(zorvan::TZorvanApp& app, const fs::path& outFolder, int type, int format,
                           std::size_t inputFiles) {
    fs::remove_all(outFolder);
    fs::create_directories(outFolder);
    app.ProtType = type;
    app.ProtFormat = format;
    app.OutputPath = outFolder / (format != 0 ? "tarvello.xml" : "tarvello.html");
    app.ErrorText.clear();
    const bool done = app.Run();

    Check(done == !app.Files().SZVM.empty(), "Run's answer does not match the files read");
    Check(
        app.Files().SZVM.size() + app.Files().RSV1.size() + app.UnreadFiles().size() == inputFiles,
        "a report file was neither read nor named as unread");
    Check(CountFiles(app.Directory) == inputFiles, "the run changed the input folder");
    for (const zorvan::TUnreadFile& unread : app.UnreadFiles()) {
        Check(!unread.Reason.empty(), "an unread file without a reason");
    }
    if (!done) {
        Check(!app.ErrorText.empty(), "a failed run without an error text");
        Check(fs::is_empty(outFolder), "a failed run wrote a file");
        return {};
    }
    Check(CountFiles(outFolder) == 1, "the run wrote more than its protocol");
    // The whole protocol: its first and its last line.
    std::string protocol = ReadFile(app.OutputPath);
    const std::string_view start = format != 0 ? "<?xml" : "<html>";
    const std::string_view end = format != 0 ? "</Workbook>" : "</html>";
    std::string_view text = protocol;
    if (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") text.remove_suffix(2);
    Check(text.substr(0, start.size()) == start, "the protocol has a wrong start");
    Check(text.size() >= end.size() && text.substr(text.size() - end.size()) == end,
          "the protocol has a wrong end");
    return protocol;
}

}  // namespace detail

// Writes the input's files into a folder under `work` (every second one in a subfolder, which
// is searched) and reconciles it in both forms and both formats, then once more with the
// same run object, which must write the same protocol again, then with the extra checks.
inline void CheckRun(std::string_view input, const fs::path& work) {
    const fs::path folder = work / "reports";
    const fs::path outFolder = work / "out";
    fs::remove_all(folder);
    fs::create_directories(folder / "sub");

    const std::vector<TInputFile> files = SplitRunInput(input);
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
        const std::string name =
            files[i].IsRSV ? "PFR-700-Y-2016-" + number + ".xml" : "ПФР_" + number + ".xml";
        // The name is UTF-8: as a path it must not go through a narrow code page (Windows).
        WriteFile((i % 2 == 0 ? folder : folder / "sub") / cp1251::PathFromUtf8(name),
                  files[i].Bytes);
    }

    zorvan::TZorvanApp app;
    app.Reset();
    app.Directory = folder;
    app.SubDirs = true;
    std::size_t h = 0;
    std::string first;
    for (const int type : {0, 1}) {
        for (const int format : {0, 1}) {
            const std::string protocol =
                detail::RunOnce(app, outFolder, type, format, files.size());
            if (type == 0 && format == 0) first = protocol;
            h = Digest(protocol, h);
        }
    }
    Check(detail::RunOnce(app, outFolder, 0, 0, files.size()) == first,
          "a second run wrote another protocol");
    // The extra checks read every value of every file once more: both formats must still be
    // whole protocols.
    app.ExtraChecks = true;
    for (const int format : {0, 1}) {
        h = Digest(detail::RunOnce(app, outFolder, 0, format, files.size()), h);
    }
    app.ExtraChecks = false;
    Observe(h);
}

}  // namespace tarvello::fuzz
