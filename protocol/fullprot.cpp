/*
 * Fills and orders the document that the HTML and Excel writers print: lists of files, insurer
 * blocks keyed by INN, their persons keyed by SNILS, and each person's months with the
 * appearances. A caller takes a block's index from AddStrakh and passes it to the calls that add
 * codes and appearances; from there the block finds or creates the person, and the person finds or
 * creates the month. Two lookups spare scans: the INN map grows with each new block, while a
 * block's SNILS index is a cache that catches up with Emps when it is asked.
 */
#include "protocol/fullprot.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "text/textsort.h"

namespace tarvello::fullprot {

namespace {

// The year bounds keep the key at six digits, which ComparePeriodKeys needs for its short way; the
// month bounds let MonthSpan count months through.
bool IsRealPeriod(int year, int month) {
    return month >= 1 && month <= 12 && year >= 1000 && year <= 9999;
}

// Orders two months by their period keys. For real months the keys are "yyyymm" of equal length,
// so comparing the numbers gives the same answer without building texts.
int ComparePeriodKeys(int yearA, int monthA, int yearB, int monthB) {
    if (IsRealPeriod(yearA, monthA) && IsRealPeriod(yearB, monthB)) {
        // December 2016 gives 201612 and January 2017 gives 201701, so the year decides before the
        // month.
        const int a = yearA * 100 + monthA;
        const int b = yearB * 100 + monthB;
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    // One month outside the real range is enough to come here; the keys are then compared as
    // texts, and the order need not be that of the calendar.
    const int c =
        stringfuncs::PeriodKey(yearA, monthA).compare(stringfuncs::PeriodKey(yearB, monthB));
    // compare may answer with any negative or positive number, but ExtremePeriod tests for exactly
    // -1 or 1.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The month whose key wins against all others: want -1 for the earliest, 1 for the latest.
stringfuncs::TPeriod ExtremePeriod(const std::vector<TFullProtEmpRec>& emps, int want) {
    // Only the first person is checked, because the start value is taken from there; a later
    // person without months simply adds nothing to the loop.
    if (emps.empty() || emps.front().Periods.empty()) {
        throw std::out_of_range("insurer block without months");
    }
    stringfuncs::TPeriod result{emps.front().Periods.front().Year,
                                emps.front().Periods.front().Month};
    for (const TFullProtEmpRec& emp : emps) {
        for (const TFullProtEmpPerRec& per : emp.Periods) {
            if (ComparePeriodKeys(per.Year, per.Month, result.Year, result.Month) == want) {
                result = {per.Year, per.Month};
            }
        }
    }
    return result;
}

// Must run before the list is touched, so that a refused call leaves the document unchanged. It
// also catches the -1 that FindStrakh answers for an unknown INN.
void CheckIndex(int index, std::size_t size) {
    if (index < 0 || static_cast<std::size_t>(index) >= size) {
        throw std::out_of_range("index outside its list");
    }
}

void AddDistinct(std::vector<std::string>& list, std::string_view value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) {
        list.emplace_back(value);
    }
}

}  // namespace

// ---- TFullProtEmpRec ----

void TFullProtEmpRec::Clear() {
    FIO.clear();
    SNILS.clear();
    INN.clear();
    Periods.clear();
}

// Compares the plain numbers, so a month outside the calendar is found too, although MonthSpan
// gives it no column.
int TFullProtEmpRec::FindPeriod(int year, int month) const {
    // A person's months are few (at most one per reporting month), so a scan is cheap.
    for (std::size_t i = 0; i < Periods.size(); ++i) {
        if (Periods[i].Year == year && Periods[i].Month == month) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TFullProtEmpRec::AddPresence(int year, int month, int fileNo, int rowNo, int formType) {
    int p = FindPeriod(year, month);
    if (p < 0) {
        TFullProtEmpPerRec per;
        per.Month = month;
        per.Year = year;
        Periods.push_back(std::move(per));
        // A position is kept, not a reference, because push_back may move the whole list.
        p = static_cast<int>(Periods.size()) - 1;
    }
    // The form type comes first here but last among the parameters; all three are int, so a swap
    // would compile unnoticed. Repeated appearances are not merged.
    Periods[static_cast<std::size_t>(p)].Presence.push_back({formType, fileNo, rowNo});
}

// ---- TZorvanFullStrakhRec ----

void TZorvanFullStrakhRec::Clear() {
    Name.clear();
    INN.clear();
    KPPs.clear();
    RegNums.clear();
    Emps.clear();
    // The index and its count go back together: a count left above zero could make SyncEmpIndex
    // skip the first persons added later.
    m_empIndex.Clear();
    m_empIndexed = 0;
}

void TZorvanFullStrakhRec::RebuildEmpIndex() const {
    m_empIndex.Clear();
    m_empIndexed = 0;
    SyncEmpIndex();
}

// Indexes only what was appended since the last call: with 3 persons indexed and 5 in Emps,
// positions 3 and 4 are inserted.
void TZorvanFullStrakhRec::SyncEmpIndex() const {
    // The size betrays only a shortened list. A reorder or an edited SNILS passes this test and is
    // left to FindEmp.
    if (m_empIndexed > Emps.size()) {
        m_empIndex.Clear();
        m_empIndexed = 0;
    }
    if (m_empIndexed < Emps.size()) m_empIndex.Reserve(Emps.size());
    // Insert keeps the earlier position of a repeated SNILS: the first match wins.
    for (; m_empIndexed < Emps.size(); ++m_empIndexed) {
        m_empIndex.Insert(Emps[m_empIndexed].SNILS, m_empIndexed, SnilsAt());
    }
}

// Though const, this may change the cached index, so calls on one block from several threads need
// a lock around them.
int TZorvanFullStrakhRec::FindEmp(std::string_view snils) const {
    SyncEmpIndex();
    std::uint32_t pos = posindex::TPositionIndex::None;
    if (!m_empIndex.FindFresh(snils, SnilsAt(), pos)) {
        // Emps was reordered or edited behind the index's back.
        RebuildEmpIndex();
        pos = m_empIndex.Find(snils, SnilsAt());
    }
    return pos == posindex::TPositionIndex::None ? -1 : static_cast<int>(pos);
}

void TZorvanFullStrakhRec::AddEmpPresence(std::string_view fio, std::string_view snils,
                                          std::string_view inn, int year, int month, int fileNo,
                                          int rowNo, int formType) {
    int i = FindEmp(snils);
    if (i < 0) {
        // The new row is indexed by the next lookup, when its SNILS has been set below; indexing
        // it at once would store an empty key.
        Emps.emplace_back();
        Emps.back().Clear();
        i = static_cast<int>(Emps.size()) - 1;
    }
    // Taken only after the append, which may have moved the rows.
    TFullProtEmpRec& emp = Emps[static_cast<std::size_t>(i)];
    emp.FIO = fio;
    emp.SNILS = snils;
    emp.INN = inn;
    emp.AddPresence(year, month, fileNo, rowNo, formType);
}

void TZorvanFullStrakhRec::SortForOutput() {
    // Byte order of the names is a strict weak ordering, so a stable sort gives exactly the order
    // of the exchange sort.
    textsort::StableSortByText(
        Emps, [](const TFullProtEmpRec& emp) -> std::string_view { return emp.FIO; });
    // Sorting leaves the size of Emps as it was, so the count alone would not show that the stored
    // positions are outdated.
    RebuildEmpIndex();
}

stringfuncs::TPeriod TZorvanFullStrakhRec::MinPeriod() const { return ExtremePeriod(Emps, -1); }

stringfuncs::TPeriod TZorvanFullStrakhRec::MaxPeriod() const { return ExtremePeriod(Emps, 1); }

std::vector<stringfuncs::TPeriod> TZorvanFullStrakhRec::MonthSpan() const {
    // Bounds over the real months only: stepping from a month 13 would never meet the end.
    bool found = false;
    int low = 0;
    int high = 0;
    for (const TFullProtEmpRec& emp : Emps) {
        for (const TFullProtEmpPerRec& per : emp.Periods) {
            if (!IsRealPeriod(per.Year, per.Month)) {
                continue;
            }
            // Counts months through from year 0, so the turn of the year needs no special case:
            // December 2016 is 2016 * 12 + 11 = 24203 and January 2017 is 24204.
            const int months = per.Year * 12 + (per.Month - 1);
            if (!found || months < low) {
                low = months;
            }
            if (!found || months > high) {
                high = months;
            }
            found = true;
        }
    }
    std::vector<stringfuncs::TPeriod> span;
    if (!found) {
        return span;
    }
    span.reserve(static_cast<std::size_t>(high - low + 1));
    for (int m = low; m <= high; ++m) {
        // Undoes the count: 24204 / 12 = 2017 and 24204 % 12 + 1 = 1, January 2017.
        span.push_back({m / 12, m % 12 + 1});
    }
    return span;
}

// ---- TSZVMZorvanFullProt ----

void TSZVMZorvanFullProt::Clear() {
    m_szvmFiles.clear();
    m_psvFiles.clear();
    m_rsv2017Files.clear();
    m_strakhs.clear();
    // Must be emptied along with the blocks, or AddStrakh would find an old index and write into a
    // block that is gone.
    m_strakhIndex.clear();
    m_unreadFiles.clear();
}

int TSZVMZorvanFullProt::AddPSVFile(zorvrsvprot::TPSVFileRec file) {
    m_psvFiles.push_back(std::move(file));
    // The index starts at 0, while the FileNo of an appearance starts at 1.
    return static_cast<int>(m_psvFiles.size()) - 1;
}

int TSZVMZorvanFullProt::AddRSV2017File(zorvrsvprot::TRSV2017FileRec file) {
    m_rsv2017Files.push_back(std::move(file));
    return static_cast<int>(m_rsv2017Files.size()) - 1;
}

void TSZVMZorvanFullProt::AddUnreadFile(std::string_view path, std::string_view reason) {
    m_unreadFiles.push_back(zorvrsvprot::TUnreadRec{std::string(path), std::string(reason)});
}

int TSZVMZorvanFullProt::AddSZVMFile(std::string_view fileName, int formType, int month, int year,
                                     std::string_view strakhName, std::string_view inn,
                                     std::string_view kpp, std::string_view regNum, int rowCount,
                                     std::string_view fillDate) {
    zorvrsvprot::TSZVMFileRec rec;
    rec.FileName = fileName;
    rec.FormType = formType;
    rec.Month = month;
    rec.Year = year;
    rec.StrakhName = strakhName;
    rec.INN = inn;
    rec.KPP = kpp;
    rec.RegNum = regNum;
    rec.RowCount = rowCount;
    rec.FillDate = fillDate;
    m_szvmFiles.push_back(std::move(rec));
    return static_cast<int>(m_szvmFiles.size()) - 1;
}

void TSZVMZorvanFullProt::AddSZVMFileMsg(int fileIndex, int kind, std::string_view text) {
    CheckIndex(fileIndex, m_szvmFiles.size());
    m_szvmFiles[static_cast<std::size_t>(fileIndex)].AddMsg(kind, text);
}

int TSZVMZorvanFullProt::FindStrakh(std::string_view strakhInn) const {
    const auto it = m_strakhIndex.find(strakhInn);
    return it == m_strakhIndex.end() ? -1 : it->second;
}

int TSZVMZorvanFullProt::AddStrakh(std::string_view name, std::string_view strakhInn) {
    const int found = FindStrakh(strakhInn);
    if (found >= 0) {
        // For a known INN the latest name wins; the codes and persons gathered so far stay.
        m_strakhs[static_cast<std::size_t>(found)].Name = name;
        return found;
    }
    m_strakhs.emplace_back();
    TZorvanFullStrakhRec& block = m_strakhs.back();
    block.Clear();
    block.Name = name;
    block.INN = strakhInn;
    const int index = static_cast<int>(m_strakhs.size()) - 1;
    m_strakhIndex.emplace(block.INN, index);
    // An index is handed out because the next new block may move the list. It stays good until
    // Clear, as SortForOutput reorders persons inside the blocks and not the blocks.
    return index;
}

void TSZVMZorvanFullProt::AddStrakhKPP(int index, std::string_view kpp) {
    CheckIndex(index, m_strakhs.size());
    AddDistinct(m_strakhs[static_cast<std::size_t>(index)].KPPs, kpp);
}

void TSZVMZorvanFullProt::AddStrakhRegNum(int index, std::string_view regNum) {
    CheckIndex(index, m_strakhs.size());
    AddDistinct(m_strakhs[static_cast<std::size_t>(index)].RegNums, regNum);
}

void TSZVMZorvanFullProt::AddEmpPresence(int index, std::string_view fio, std::string_view snils,
                                         std::string_view inn, int year, int month, int fileNo,
                                         int rowNo, int formType) {
    CheckIndex(index, m_strakhs.size());
    m_strakhs[static_cast<std::size_t>(index)].AddEmpPresence(fio, snils, inn, year, month, fileNo,
                                                              rowNo, formType);
}

void TSZVMZorvanFullProt::SortForOutput() {
    for (TZorvanFullStrakhRec& block : m_strakhs) {
        block.SortForOutput();
    }
}

}  // namespace tarvello::fullprot
