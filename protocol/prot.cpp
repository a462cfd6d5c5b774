/*
 * Builds the protocol document in memory and puts it into output order. File entries are appended
 * to one list per report kind and addressed by the index the add call returned, which later calls
 * use to attach messages. Insurers are addressed by INN: m_strakhIndex maps it to a position in
 * m_strakhs, so AddStrakh must come before results are attached. Result rows pass through StrakhOf
 * to the insurer's block, which files the quarterly comparison rows under their year and quarter.
 * SortForOutput then orders the collected lists by name in place.
 */
#include "protocol/prot.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "text/heapuse.h"
#include "text/textsort.h"

namespace tarvello::prot {

namespace {

// The key is a view into the record's own FIO. The lambda spells out its return type because a
// deduced one would be std::string and would copy the name on each call. Records with equal names
// keep the order in which they were added.
template <typename TRec>
void SortByFio(std::vector<TRec>& list) {
    // Byte order of texts is a strict weak ordering: a stable sort equals the exchange sort.
    textsort::StableSortByText(list, [](const TRec& rec) -> std::string_view { return rec.FIO; });
}

// A linear search that keeps first-appearance order: adding A, B, A leaves A, B. The comparison is
// byte for byte, so values that differ in a space or in case both stay. An empty value is stored
// too, once.
void AddDistinct(std::vector<std::string>& list, std::string_view value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.emplace_back(value);
}

}  // namespace

// ---- TZorvanStrakhRec ----------------------------------------------------------------------

void TZorvanStrakhRec::Clear() { *this = TZorvanStrakhRec{}; }

void TZorvanStrakhRec::AddDismissed(std::string_view fio, std::string_view snils,
                                    std::string_view inn) {
    // The braces fill the fields by position, in the order FIO, SNILS, INN. All three are strings,
    // so reordering the struct's fields would still compile and would silently swap the data.
    Dismissed.push_back(TEmpRec{std::string(fio), std::string(snils), std::string(inn)});
}

void TZorvanStrakhRec::AddHired(std::string_view fio, std::string_view snils,
                                std::string_view inn) {
    Hired.push_back(TEmpRec{std::string(fio), std::string(snils), std::string(inn)});
}

void TZorvanStrakhRec::AddChanged(std::string_view snils, std::string_view oldFio,
                                  std::string_view newFio, std::string_view oldInn,
                                  std::string_view newInn) {
    // Positional as well, but SNILS comes first here, followed by the old and new name and then
    // the old and new INN.
    Changed.push_back(TEmpChangedRec{std::string(snils), std::string(oldFio), std::string(newFio),
                                     std::string(oldInn), std::string(newInn)});
}

void TZorvanStrakhRec::AddCurrent(std::string_view fio, std::string_view snils,
                                  std::string_view inn) {
    Current.push_back(TCurrentEmpRec{std::string(fio), std::string(snils), std::string(inn)});
}

// Finds the group of this quarter or appends one. The returned reference holds until the next
// group is added, because growing the vector may move the groups.
zorvrsvprot::TSZVRSVDiffs& TZorvanStrakhRec::GroupFor(int year, int quarter) {
    const int index = FindSZVRSVGroup(year, quarter);
    if (index >= 0) return SZVRSVGroups[static_cast<std::size_t>(index)];
    zorvrsvprot::TSZVRSVDiffs& group = SZVRSVGroups.emplace_back();
    // Clear runs before the year and quarter are set, so it cannot wipe the pair that
    // FindSZVRSVGroup looks for.
    group.Clear();
    group.Year = year;
    group.Quarter = quarter;
    return group;
}

void TZorvanStrakhRec::AddSZVRSVDiff(int year, int quarter, zorvrsvprot::TSZVRSVDiff diff) {
    GroupFor(year, quarter).Items.push_back(std::move(diff));
}

void TZorvanStrakhRec::AddSZVRSVDiffs(int year, int quarter,
                                      std::vector<zorvrsvprot::TSZVRSVDiff> diffs) {
    // Returns before GroupFor, so an empty batch creates no group. A group without rows would
    // still get its own heading in the output.
    if (diffs.empty()) return;
    std::vector<zorvrsvprot::TSZVRSVDiff>& items = GroupFor(year, quarter).Items;
    if (items.empty()) {
        // With no rows yet the group takes over the whole batch. Otherwise the rows are moved one
        // by one behind the existing ones: 2 rows and a batch of 3 give 5, with the old two first.
        items = std::move(diffs);
    } else {
        items.insert(items.end(), std::make_move_iterator(diffs.begin()),
                     std::make_move_iterator(diffs.end()));
    }
}

void TZorvanStrakhRec::SetRSV2017Note(int year, int quarter,
                                      zorvrsvprot::TRSV2017QuarterNote note) {
    // Replaces an earlier note of the same quarter. The group is created even when no rows follow,
    // so a quarter can consist of its note alone.
    GroupFor(year, quarter).RSV2017 = std::move(note);
}

int TZorvanStrakhRec::FindSZVRSVGroup(int year, int quarter) const {
    // A block holds a handful of quarters: a scan is all it needs.
    for (std::size_t i = 0; i < SZVRSVGroups.size(); ++i) {
        // Both parts must match: quarter 1 of 2016 and quarter 1 of 2017 are two groups.
        if (SZVRSVGroups[i].Year == year && SZVRSVGroups[i].Quarter == quarter) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// ---- TSZVMZorvanProt -----------------------------------------------------------------------

void TSZVMZorvanProt::Clear() {
    m_szvmFiles.clear();
    m_rsv1Files.clear();
    m_rsv2017Files.clear();
    m_psvFiles.clear();
    m_strakhs.clear();
    // The index has to be emptied together with m_strakhs. A leftover entry would make FindStrakh
    // answer a position that no longer exists.
    m_strakhIndex.clear();
    m_unreadFiles.clear();
    // Summary() answers null from here on, which also switches off the extra sheets and styles of
    // the workbook.
    m_summary.reset();
}

void TSZVMZorvanProt::SetSummary(summary::TSummary summary) {
    // The new summary replaces the old one, so a pointer taken earlier from Summary() must not be
    // used after this call.
    m_summary = std::make_unique<summary::TSummary>(std::move(summary));
}

void TSZVMZorvanProt::AddUnreadFile(std::string_view path, std::string_view reason) {
    m_unreadFiles.push_back(zorvrsvprot::TUnreadRec{std::string(path), std::string(reason)});
}

int TSZVMZorvanProt::AddSZVMFile(std::string_view fileName, int formType, int month, int year,
                                 std::string_view strakhName, std::string_view inn,
                                 std::string_view kpp, std::string_view regNum, int rowCount,
                                 std::string_view fillDate) {
    m_szvmFiles.push_back(zorvrsvprot::TSZVMFileRec{std::string(fileName),
                                                    formType,
                                                    month,
                                                    year,
                                                    std::string(strakhName),
                                                    std::string(inn),
                                                    std::string(kpp),
                                                    std::string(regNum),
                                                    rowCount,
                                                    std::string(fillDate),
                                                    {}});
    // The index is read after the append: the first file gets 0, the second 1. Files are only
    // appended, so an index stays good until Clear.
    return static_cast<int>(m_szvmFiles.size()) - 1;
}

int TSZVMZorvanProt::AddRSV1File(std::string_view fileName, int formType, int quarter, int year,
                                 std::string_view strakhName, std::string_view inn,
                                 std::string_view kpp, std::string_view regNum, int personCount,
                                 std::string_view fillDate) {
    m_rsv1Files.push_back(zorvrsvprot::TRSV1FileRec{std::string(fileName),
                                                    formType,
                                                    quarter,
                                                    year,
                                                    std::string(strakhName),
                                                    std::string(inn),
                                                    std::string(kpp),
                                                    std::string(regNum),
                                                    personCount,
                                                    std::string(fillDate),
                                                    {}});
    return static_cast<int>(m_rsv1Files.size()) - 1;
}

void TSZVMZorvanProt::AddSZVMFileMsg(int fileIndex, int kind, std::string_view text) {
    // The check comes before the list is touched, so a bad index throws and leaves the messages as
    // they were.
    if (fileIndex < 0 || static_cast<std::size_t>(fileIndex) >= m_szvmFiles.size()) {
        throw std::out_of_range("SZV-M file index out of range");
    }
    m_szvmFiles[static_cast<std::size_t>(fileIndex)].AddMsg(kind, text);
}

void TSZVMZorvanProt::AddRSV1FileMsg(int fileIndex, int kind, std::string_view text) {
    if (fileIndex < 0 || static_cast<std::size_t>(fileIndex) >= m_rsv1Files.size()) {
        throw std::out_of_range("RSV-1 file index out of range");
    }
    m_rsv1Files[static_cast<std::size_t>(fileIndex)].Msgs.push_back(
        zorvrsvprot::TMsg{kind, std::string(text)});
}

int TSZVMZorvanProt::FindStrakh(std::string_view strakhInn) const {
    const auto found = m_strakhIndex.find(strakhInn);
    // An unknown INN gives -1, and callers must test for it before using the result as a position.
    return found == m_strakhIndex.end() ? -1 : found->second;
}

// A repeated INN changes only the name. Adding "A" and then "B" under one INN answers the same
// index twice, and the block keeps its collected results under the name "B".
int TSZVMZorvanProt::AddStrakh(std::string_view name, std::string_view strakhInn) {
    int index = FindStrakh(strakhInn);
    if (index >= 0) {
        m_strakhs[static_cast<std::size_t>(index)].Name = name;
        return index;
    }
    TZorvanStrakhRec& block = m_strakhs.emplace_back();
    block.Clear();
    block.Name = name;
    block.INN = strakhInn;
    // The block is already appended, so its position is size - 1. The index entry is added right
    // after it to keep m_strakhIndex and m_strakhs in step.
    index = static_cast<int>(m_strakhs.size()) - 1;
    m_strakhIndex.emplace(block.INN, index);
    return index;
}

void TSZVMZorvanProt::AddStrakhKPP(int index, std::string_view kpp) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_strakhs.size()) {
        throw std::out_of_range("insurer index out of range");
    }
    // Repeated values are dropped, so this can be called for each file of the insurer without
    // collecting duplicates.
    AddDistinct(m_strakhs[static_cast<std::size_t>(index)].KPPs, kpp);
}

void TSZVMZorvanProt::AddStrakhRegNum(int index, std::string_view regNum) {
    if (index < 0 || static_cast<std::size_t>(index) >= m_strakhs.size()) {
        throw std::out_of_range("insurer index out of range");
    }
    AddDistinct(m_strakhs[static_cast<std::size_t>(index)].RegNums, regNum);
}

// The common way in for calls that attach results: it throws on an unknown INN instead of creating
// a nameless block. Use the reference at once, since a later AddStrakh may move the blocks.
TZorvanStrakhRec& TSZVMZorvanProt::StrakhOf(std::string_view strakhInn) {
    const int index = FindStrakh(strakhInn);
    if (index < 0) throw std::out_of_range("unknown insurer INN");
    return m_strakhs[static_cast<std::size_t>(index)];
}

void TSZVMZorvanProt::SetNotCompared(std::string_view strakhInn) {
    const int index = FindStrakh(strakhInn);
    // Adding the same insurer again with AddStrakh does not undo this, because it touches only the
    // name.
    if (index >= 0) m_strakhs[static_cast<std::size_t>(index)].Compared = false;
}

bool TSZVMZorvanProt::IsCompared(std::string_view strakhInn) const {
    const int index = FindStrakh(strakhInn);
    // A new block counts as compared until SetNotCompared is called. An insurer that was never
    // added gives false, the same answer as one that was marked.
    return index >= 0 && m_strakhs[static_cast<std::size_t>(index)].Compared;
}

// The values are stored unchecked; a month outside 1..12 shows up only when the protocol is
// written. In each pair the year comes before the month, and the previous period before the last
// one.
void TSZVMZorvanProt::SetPeriods(std::string_view strakhInn, int prevYear, int prevMonth,
                                 int lastYear, int lastMonth) {
    const int index = FindStrakh(strakhInn);
    if (index < 0) return;
    TZorvanStrakhRec& block = m_strakhs[static_cast<std::size_t>(index)];
    block.PrevYear = prevYear;
    block.PrevMonth = prevMonth;
    block.LastYear = lastYear;
    block.LastMonth = lastMonth;
}

void TSZVMZorvanProt::SetLastCount(std::string_view strakhInn, int count) {
    // The count is stored apart from the Current list and is not derived from its size.
    StrakhOf(strakhInn).LastCount = count;
}

void TSZVMZorvanProt::SetPeriodForms(std::string_view strakhInn, std::string_view prevForm,
                                     std::string_view lastForm) {
    TZorvanStrakhRec& block = StrakhOf(strakhInn);
    // An empty form name is a valid value: the workbook writer then prints its default form name.
    block.PrevForm = prevForm;
    block.LastForm = lastForm;
}

void TSZVMZorvanProt::AddDismissedEmp(std::string_view strakhInn, std::string_view fio,
                                      std::string_view snils, std::string_view inn) {
    StrakhOf(strakhInn).AddDismissed(fio, snils, inn);
}

void TSZVMZorvanProt::AddHiredEmp(std::string_view strakhInn, std::string_view fio,
                                  std::string_view snils, std::string_view inn) {
    StrakhOf(strakhInn).AddHired(fio, snils, inn);
}

void TSZVMZorvanProt::AddChangedEmp(std::string_view strakhInn, std::string_view snils,
                                    std::string_view oldFio, std::string_view newFio,
                                    std::string_view oldInn, std::string_view newInn) {
    StrakhOf(strakhInn).AddChanged(snils, oldFio, newFio, oldInn, newInn);
}

void TSZVMZorvanProt::ExpectCurrentEmps(std::string_view strakhInn, std::size_t count) {
    std::vector<TCurrentEmpRec>& current = StrakhOf(strakhInn).Current;
    // The call takes the total, not the increase: with 10 people present and 5 expected it gets
    // 15.
    heapuse::ReserveToWrite(current, current.size() + count);
}

void TSZVMZorvanProt::AddCurrentEmp(std::string_view strakhInn, std::string_view fio,
                                    std::string_view snils, std::string_view inn) {
    StrakhOf(strakhInn).AddCurrent(fio, snils, inn);
}

void TSZVMZorvanProt::AddSZVRSVDiff(std::string_view strakhInn, int year, int quarter,
                                    zorvrsvprot::TSZVRSVDiff diff) {
    StrakhOf(strakhInn).AddSZVRSVDiff(year, quarter, std::move(diff));
}

void TSZVMZorvanProt::AddSZVRSVDiffs(std::string_view strakhInn, int year, int quarter,
                                     std::vector<zorvrsvprot::TSZVRSVDiff> diffs) {
    // StrakhOf runs first, so an unknown INN throws even when the batch is empty.
    StrakhOf(strakhInn).AddSZVRSVDiffs(year, quarter, std::move(diffs));
}

void TSZVMZorvanProt::SetRSV2017Note(std::string_view strakhInn, int year, int quarter,
                                     zorvrsvprot::TRSV2017QuarterNote note) {
    StrakhOf(strakhInn).SetRSV2017Note(year, quarter, std::move(note));
}

void TSZVMZorvanProt::AddPSVRSVGroup(std::string_view strakhInn, zorvrsvprot::TPSVRSVGroup group) {
    // Unlike the SZV-M comparison, nothing is merged here: two calls for the same quarter leave
    // two groups, so the caller must hand over each quarter once.
    StrakhOf(strakhInn).PSVGroups.push_back(std::move(group));
}

int TSZVMZorvanProt::AddRSV2017File(std::string_view fileName, int corrNumber, int quarter,
                                    int year, std::string_view strakhName, std::string_view inn,
                                    std::string_view kpp, int personCount,
                                    std::string_view docDate) {
    zorvrsvprot::TRSV2017FileRec& rec = m_rsv2017Files.emplace_back();
    rec.FileName = fileName;
    rec.CorrNumber = corrNumber;
    rec.Quarter = quarter;
    rec.Year = year;
    rec.StrakhName = strakhName;
    rec.INN = inn;
    rec.KPP = kpp;
    rec.PersonCount = personCount;
    rec.DocDate = docDate;
    return static_cast<int>(m_rsv2017Files.size()) - 1;
}

void TSZVMZorvanProt::AddRSV2017FileMsg(int fileIndex, int kind, std::string_view text) {
    // A negative index needs no check of its own: -1 converted to size_t becomes the largest
    // value, and at() throws std::out_of_range for it.
    m_rsv2017Files.at(static_cast<std::size_t>(fileIndex))
        .Msgs.push_back(zorvrsvprot::TMsg{kind, std::string(text)});
}

int TSZVMZorvanProt::AddPSVFile(std::string_view fileName, int corrNumber, int month, int year,
                                std::string_view strakhName, std::string_view inn,
                                std::string_view kpp, int personCount, std::string_view docDate) {
    zorvrsvprot::TPSVFileRec& rec = m_psvFiles.emplace_back();
    rec.FileName = fileName;
    rec.CorrNumber = corrNumber;
    rec.Month = month;
    rec.Year = year;
    rec.StrakhName = strakhName;
    rec.INN = inn;
    rec.KPP = kpp;
    rec.PersonCount = personCount;
    rec.DocDate = docDate;
    // PSV files have their own list and so their own numbering: index 0 here and index 0 of
    // another file list are different files.
    return static_cast<int>(m_psvFiles.size()) - 1;
}

void TSZVMZorvanProt::AddPSVFileMsg(int fileIndex, int kind, std::string_view text) {
    m_psvFiles.at(static_cast<std::size_t>(fileIndex))
        .Msgs.push_back(zorvrsvprot::TMsg{kind, std::string(text)});
}

// Sorting changes the stored lists, so the accessors show the new order afterwards. The blocks
// themselves do not move, which keeps m_strakhIndex valid. Sorting again, as a second save does,
// leaves equal names in their places.
void TSZVMZorvanProt::SortForOutput() {
    for (TZorvanStrakhRec& block : m_strakhs) {
        SortByFio(block.Hired);
        SortByFio(block.Dismissed);
        SortByFio(block.Current);
        for (zorvrsvprot::TSZVRSVDiffs& group : block.SZVRSVGroups) group.SortByFIO();
        for (zorvrsvprot::TPSVRSVGroup& group : block.PSVGroups) group.SortByFIO();
    }
}

}  // namespace tarvello::prot
