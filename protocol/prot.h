// The short protocol document: checked files, insurer result blocks, and its page and workbook.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/protwriter.h"
#include "protocol/summary.h"
#include "protocol/zorvrsvprot.h"
#include "text/texthash.h"

namespace tarvello::prot {

// One dismissed or hired person.
struct TEmpRec {
    std::string FIO;
    std::string SNILS;
    std::string INN;  // may be empty
};

// One person of the last reporting period (kept even when a cancelling file withdrew them).
struct TCurrentEmpRec {
    std::string FIO;
    std::string SNILS;
    std::string INN;  // may be empty
};

// One person present in both compared periods whose name or ИНН differs.
struct TEmpChangedRec {
    std::string SNILS;
    std::string OldFIO;
    std::string NewFIO;
    std::string OldINN;  // may be empty
    std::string NewINN;  // may be empty
};

// The result block of one insurer. The four periods and LastCount mean something only while
// Compared is true.
struct TZorvanStrakhRec {
    std::string Name;
    std::string INN;
    std::vector<std::string> KPPs;     // distinct, in order of first appearance
    std::vector<std::string> RegNums;  // distinct, in order of first appearance
    int LastMonth = 0;
    int LastYear = 0;
    int PrevMonth = 0;
    int PrevYear = 0;
    bool Compared = true;
    // What the lists of the two months come from, in the words of the notes ("ПСВ", "разделе 3
    // РСВ"); empty: SZV-M.
    std::string PrevForm;
    std::string LastForm;
    int LastCount = 0;
    std::vector<TEmpRec> Hired;
    std::vector<TEmpRec> Dismissed;
    std::vector<TEmpChangedRec> Changed;
    std::vector<TCurrentEmpRec> Current;
    std::vector<zorvrsvprot::TSZVRSVDiffs> SZVRSVGroups;  // one per (year, quarter)
    std::vector<zorvrsvprot::TPSVRSVGroup> PSVGroups;     // ПСВ against РСВ, one per quarter

    void Clear();
    void AddDismissed(std::string_view fio, std::string_view snils, std::string_view inn);
    void AddHired(std::string_view fio, std::string_view snils, std::string_view inn);
    void AddChanged(std::string_view snils, std::string_view oldFio, std::string_view newFio,
                    std::string_view oldInn, std::string_view newInn);
    void AddCurrent(std::string_view fio, std::string_view snils, std::string_view inn);
    // Appends to the group of (year, quarter), creating it after the existing ones if needed.
    void AddSZVRSVDiff(int year, int quarter, zorvrsvprot::TSZVRSVDiff diff);
    // The same for many rows at once, in their order.
    void AddSZVRSVDiffs(int year, int quarter, std::vector<zorvrsvprot::TSZVRSVDiff> diffs);
    // The note of a quarter compared with the calculations of contributions; the group of
    // (year, quarter) is created if needed.
    void SetRSV2017Note(int year, int quarter, zorvrsvprot::TRSV2017QuarterNote note);
    // Index of the first group with this year and quarter, or -1.
    int FindSZVRSVGroup(int year, int quarter) const;
    // The group of (year, quarter), created after the existing ones when there is none.
    zorvrsvprot::TSZVRSVDiffs& GroupFor(int year, int quarter);
};

// The document. It is filled only through the operations below; the lists are read through the
// accessors of the same names. Insurers are addressed by their ИНН, file entries by the index
// their add operation returned. Operations on an unknown ИНН or index that the engine never
// passes throw std::out_of_range and change nothing.
class TSZVMZorvanProt {
public:
    void Clear();

    int AddSZVMFile(std::string_view fileName, int formType, int month, int year,
                    std::string_view strakhName, std::string_view inn, std::string_view kpp,
                    std::string_view regNum, int rowCount, std::string_view fillDate);
    int AddRSV1File(std::string_view fileName, int formType, int quarter, int year,
                    std::string_view strakhName, std::string_view inn, std::string_view kpp,
                    std::string_view regNum, int personCount, std::string_view fillDate);
    void AddSZVMFileMsg(int fileIndex, int kind, std::string_view text);
    void AddRSV1FileMsg(int fileIndex, int kind, std::string_view text);
    int AddRSV2017File(std::string_view fileName, int corrNumber, int quarter, int year,
                       std::string_view strakhName, std::string_view inn, std::string_view kpp,
                       int personCount, std::string_view docDate);
    void AddRSV2017FileMsg(int fileIndex, int kind, std::string_view text);
    int AddPSVFile(std::string_view fileName, int corrNumber, int month, int year,
                   std::string_view strakhName, std::string_view inn, std::string_view kpp,
                   int personCount, std::string_view docDate);
    void AddPSVFileMsg(int fileIndex, int kind, std::string_view text);
    // A file or folder that could not be read, in the order they were met.
    void AddUnreadFile(std::string_view path, std::string_view reason);

    // Index of the block with this ИНН, or -1.
    int FindStrakh(std::string_view strakhInn) const;
    // Creates the block of this ИНН, or renames the existing one; answers its index.
    int AddStrakh(std::string_view name, std::string_view strakhInn);
    void AddStrakhKPP(int index, std::string_view kpp);
    void AddStrakhRegNum(int index, std::string_view regNum);
    // These three ignore an unknown ИНН (IsCompared answers false).
    void SetNotCompared(std::string_view strakhInn);
    bool IsCompared(std::string_view strakhInn) const;
    void SetPeriods(std::string_view strakhInn, int prevYear, int prevMonth, int lastYear,
                    int lastMonth);
    void SetLastCount(std::string_view strakhInn, int count);
    // Where the lists of the two compared months come from when not both from SZV-M.
    void SetPeriodForms(std::string_view strakhInn, std::string_view prevForm,
                        std::string_view lastForm);
    void AddDismissedEmp(std::string_view strakhInn, std::string_view fio, std::string_view snils,
                         std::string_view inn);
    void AddHiredEmp(std::string_view strakhInn, std::string_view fio, std::string_view snils,
                     std::string_view inn);
    void AddChangedEmp(std::string_view strakhInn, std::string_view snils, std::string_view oldFio,
                       std::string_view newFio, std::string_view oldInn, std::string_view newInn);
    // Room for `count` current employees of the insurer, about to be added.
    void ExpectCurrentEmps(std::string_view strakhInn, std::size_t count);
    void AddCurrentEmp(std::string_view strakhInn, std::string_view fio, std::string_view snils,
                       std::string_view inn);
    void AddSZVRSVDiff(std::string_view strakhInn, int year, int quarter,
                       zorvrsvprot::TSZVRSVDiff diff);
    // As AddSZVRSVDiff for each row in order (a whole quarter handed over at once).
    void AddSZVRSVDiffs(std::string_view strakhInn, int year, int quarter,
                        std::vector<zorvrsvprot::TSZVRSVDiff> diffs);
    void SetRSV2017Note(std::string_view strakhInn, int year, int quarter,
                        zorvrsvprot::TRSV2017QuarterNote note);
    // A quarter compared ПСВ against РСВ, after the insurer's earlier ones.
    void AddPSVRSVGroup(std::string_view strakhInn, zorvrsvprot::TPSVRSVGroup group);

    // The summary of the extra checks. With one, the page starts with it and links each insurer
    // line to its section, and the workbook has a sheet of it after the title, frozen heading
    // rows and autofilters on its table sheets, a title printed one page wide and green
    // presence cells. Without one (Clear), the writers write what they always did.
    void SetSummary(summary::TSummary summary);
    const summary::TSummary* Summary() const { return m_summary.get(); }

    // Person lists and comparison rows ascending by name; changed entries, files, insurers and
    // quarter groups stay in the order they were added.
    void SortForOutput();
    // Both sort first, then create or replace the file as a whole (protwriter::TLineWriter).
    // They throw protwriter::TWriteError when the file cannot be created or written (an earlier
    // file stays as it was), and std::out_of_range for a quarter outside 1..4 or a month
    // outside 1..12 in a compared block.
    void SaveHTML(const std::filesystem::path& path,
                  protwriter::TOutputKind kind = protwriter::TOutputKind::Chosen);
    void SaveExcelXML(const std::filesystem::path& path,
                      protwriter::TOutputKind kind = protwriter::TOutputKind::Chosen);

    const std::vector<zorvrsvprot::TSZVMFileRec>& SZVMFiles() const { return m_szvmFiles; }
    const std::vector<zorvrsvprot::TRSV1FileRec>& RSV1Files() const { return m_rsv1Files; }
    const std::vector<zorvrsvprot::TRSV2017FileRec>& RSV2017Files() const { return m_rsv2017Files; }
    const std::vector<zorvrsvprot::TPSVFileRec>& PSVFiles() const { return m_psvFiles; }
    const std::vector<TZorvanStrakhRec>& Strakhs() const { return m_strakhs; }
    const std::vector<zorvrsvprot::TUnreadRec>& UnreadFiles() const { return m_unreadFiles; }

private:
    TZorvanStrakhRec& StrakhOf(std::string_view strakhInn);

    std::vector<zorvrsvprot::TSZVMFileRec> m_szvmFiles;
    std::vector<zorvrsvprot::TRSV1FileRec> m_rsv1Files;
    std::vector<zorvrsvprot::TRSV2017FileRec> m_rsv2017Files;
    std::vector<zorvrsvprot::TPSVFileRec> m_psvFiles;
    std::vector<TZorvanStrakhRec> m_strakhs;
    std::vector<zorvrsvprot::TUnreadRec> m_unreadFiles;
    std::unique_ptr<summary::TSummary> m_summary;
    // ИНН -> index in m_strakhs; ИНН are unique there, so this answers what a scan would.
    texthash::TTextIndex<int> m_strakhIndex;
};

}  // namespace tarvello::prot
