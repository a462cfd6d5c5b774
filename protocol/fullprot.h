// The full protocol: every person of every insurer, month by month, with the files and rows they
// appear in.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/protwriter.h"
#include "protocol/zorvrsvprot.h"
#include "text/posindex.h"
#include "text/smalllist.h"
#include "text/stringfuncs.h"
#include "text/texthash.h"

namespace tarvello::fullprot {

// One appearance of a person in one SZV-M file.
struct TFullProtPresenceRec {
    // 1 initial, 2 supplementary, 3 cancelling; anything else as read; or a ПСВ or РСВ record
    // (codes::PSVRecord, PSVAnnulling, RSVSection3)
    int FormType = 0;
    int FileNo = 0;  // the file's number in the protocol's list of its kind, from 1
    int RowNo = 0;   // the person's row number (НомерПП) in that file
};

// One calendar month of one person.
struct TFullProtEmpPerRec {
    int Month = 0;
    int Year = 0;
    smalllist::TSmallList<TFullProtPresenceRec> Presence;  // in the order added (nearly always one)
};

// One person of one insurer; the row of the insurer's table.
struct TFullProtEmpRec {
    std::string FIO;
    std::string SNILS;  // the key of the row within its insurer
    std::string INN;
    std::vector<TFullProtEmpPerRec> Periods;  // in order of first appearance

    void Clear();
    // Index of the first month with both values equal, or -1.
    int FindPeriod(int year, int month) const;
    // Appends one appearance to the month, creating the month first when it is new.
    void AddPresence(int year, int month, int fileNo, int rowNo, int formType);
};

// Text key -> position in a list.
using TTextIndex = texthash::TTextIndex<int>;

// The block of one insurer.
class TZorvanFullStrakhRec {
public:
    std::string Name;
    std::string INN;                // the key of the block
    std::vector<std::string> KPPs;  // distinct, in order of first appearance
    std::vector<std::string>
        RegNums;  // distinct, in order of first appearance (an empty one counts)
    std::vector<TFullProtEmpRec> Emps;  // unique by SNILS

    void Clear();
    // Index of the first person whose SNILS equals the argument, or -1.
    int FindEmp(std::string_view snils) const;
    // Records one appearance; the latest call decides the row's FIO and INN (an empty INN too).
    void AddEmpPresence(std::string_view fio, std::string_view snils, std::string_view inn,
                        int year, int month, int fileNo, int rowNo, int formType);
    // Orders Emps by FIO (windows-1251 bytes); equal names keep their order.
    void SortForOutput();
    // Earliest and latest month of the block by their period keys; equal keys keep the earlier
    // month. Both throw std::out_of_range on a block without people (or whose first person has no
    // month).
    stringfuncs::TPeriod MinPeriod() const;
    stringfuncs::TPeriod MaxPeriod() const;
    // The calendar months from MinPeriod to MaxPeriod inclusive, each once, months without files
    // included. Only real months (1..12 of the years 1000..9999) take part: a month outside that
    // range gets no column, and a block without any real month has an empty span.
    std::vector<stringfuncs::TPeriod> MonthSpan() const;

private:
    // SNILS -> position of its first person in Emps, a cache over Emps. It follows appends by
    // itself and is rebuilt when it finds itself stale (after a reorder or a cleared list).
    mutable posindex::TPositionIndex m_empIndex;
    mutable std::size_t m_empIndexed = 0;
    // The key of the person at a position, as the index reads it.
    auto SnilsAt() const {
        return [this](std::size_t pos) -> std::string_view { return Emps[pos].SNILS; };
    }
    void SyncEmpIndex() const;
    void RebuildEmpIndex() const;
};

// The document of the full protocol. It is filled only through the operations below; the lists are
// read through the accessors of the same names.
class TSZVMZorvanFullProt {
public:
    void Clear();
    // Appends a file entry with no messages; answers its index (0-based). No check for repeats.
    int AddSZVMFile(std::string_view fileName, int formType, int month, int year,
                    std::string_view strakhName, std::string_view inn, std::string_view kpp,
                    std::string_view regNum, int rowCount, std::string_view fillDate);
    // The operations addressed by an index throw std::out_of_range for a bad one and change
    // nothing.
    void AddSZVMFileMsg(int fileIndex, int kind, std::string_view text);
    // A file or folder that could not be read, in the order they were met.
    void AddUnreadFile(std::string_view path, std::string_view reason);
    // The ПСВ files and the calculations of contributions, in lists of their own; answer the
    // entry's index (0-based). Listed only when the run has ПСВ files.
    int AddPSVFile(zorvrsvprot::TPSVFileRec file);
    int AddRSV2017File(zorvrsvprot::TRSV2017FileRec file);
    // Index of the first block with this INN, or -1.
    int FindStrakh(std::string_view strakhInn) const;
    // The block of this INN (its Name overwritten) or a new one; answers its index.
    int AddStrakh(std::string_view name, std::string_view strakhInn);
    void AddStrakhKPP(int index, std::string_view kpp);
    void AddStrakhRegNum(int index, std::string_view regNum);
    void AddEmpPresence(int index, std::string_view fio, std::string_view snils,
                        std::string_view inn, int year, int month, int fileNo, int rowNo,
                        int formType);
    void SortForOutput();

    // Both writers sort the document first, replace the file at path as a whole
    // (protwriter::TLineWriter), and throw protwriter::TWriteError (a std::runtime_error) when the
    // file cannot be created or written; an earlier file stays as it was.
    void SaveHTML(const std::filesystem::path& path,
                  protwriter::TOutputKind kind = protwriter::TOutputKind::Chosen);
    void SaveExcelXML(const std::filesystem::path& path,
                      protwriter::TOutputKind kind = protwriter::TOutputKind::Chosen);

    const std::vector<zorvrsvprot::TSZVMFileRec>& SZVMFiles() const { return m_szvmFiles; }
    const std::vector<zorvrsvprot::TPSVFileRec>& PSVFiles() const { return m_psvFiles; }
    const std::vector<zorvrsvprot::TRSV2017FileRec>& RSV2017Files() const { return m_rsv2017Files; }
    const std::vector<TZorvanFullStrakhRec>& Strakhs() const { return m_strakhs; }
    const std::vector<zorvrsvprot::TUnreadRec>& UnreadFiles() const { return m_unreadFiles; }

private:
    std::vector<zorvrsvprot::TSZVMFileRec> m_szvmFiles;
    std::vector<zorvrsvprot::TPSVFileRec> m_psvFiles;
    std::vector<zorvrsvprot::TRSV2017FileRec> m_rsv2017Files;
    std::vector<TZorvanFullStrakhRec> m_strakhs;
    std::vector<zorvrsvprot::TUnreadRec> m_unreadFiles;
    // INN -> index in m_strakhs; INN are unique there, so this answers what a scan would.
    TTextIndex m_strakhIndex;
};

// The presence texts of a person's month, as the two writers show them.
std::string HtmlPresenceText(const TFullProtEmpPerRec& period);
std::string ExcelPresenceText(const TFullProtEmpPerRec& period);

}  // namespace tarvello::fullprot
