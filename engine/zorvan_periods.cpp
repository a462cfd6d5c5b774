// The monthly employee sets: replaying an insurer's SZV-M files month by month, withdrawing the
// people of cancelling files, and comparing the two latest months.
#include <algorithm>
#include <utility>

#include "engine/zorvan.h"
#include "protocol/protwriter.h"
#include "text/cp1251.h"
#include "text/heapuse.h"
#include "text/stringfuncs.h"

namespace tarvello::zorvan {

namespace {

// The "not found" answer of FindLive for positions held as size_t. FindBySnils turns it into -1
// for callers that work with int.
constexpr std::size_t NoEntry = static_cast<std::size_t>(-1);

// Message parts, converted from UTF-8 to CP1251 when the struct is built. Messages are put
// together by plain concatenation, so the blanks, commas and brackets at the ends of the parts are
// part of the wording and must fit the neighbouring part.
struct TTexts {
    std::string SecondInitial = cp1251::FromUtf8(
        "За отчётный период допускается наличие только одного файла исходных сведений.");
    std::string SupplementaryFirst = cp1251::FromUtf8(
        "За отчётный период присутствует файл дополняющих сведений при отсутствии исходных.");
    std::string CancellingFirst = cp1251::FromUtf8(
        "За отчётный период присутствует файл отменяющих сведений при отсутствии исходных.");
    std::string Employee = cp1251::FromUtf8("Сотрудник ");
    std::string WithSnils = cp1251::FromUtf8(" со СНИЛС ");
    std::string ReportedBefore = cp1251::FromUtf8(
        " присутствует в ранее поданных сведениях СЗВ-М за указанный отчётный период.");
    std::string NotReportedBefore = cp1251::FromUtf8(
        ", указанный в отменяющих сведениях, отсутствует в ранее поданных сведениях СЗВ-М за "
        "данный отчётный период.");
    std::string ForEmployee = cp1251::FromUtf8("По сотруднику ");
    std::string InnOpen = cp1251::FromUtf8("(ИНН ");
    // Differs from InnOpen only by the leading blank. This one follows a full name inside the old
    // data that CancelEmployee returns, while InnOpen follows the СНИЛС in the messages of
    // ApplyCancellingRow.
    std::string InnOpenBlank = cp1251::FromUtf8(" (ИНН ");
    std::string NamedInCancelling = cp1251::FromUtf8(
        ", указанному в отменяющих сведениях, в ранее поданных сведениях СЗВ-М за данный "
        "отчётный период ");
    std::string NamesWere = cp1251::FromUtf8("указаны ФИО ");
    std::string InnWas = cp1251::FromUtf8("указан ИНН ");
    std::string DataWere = cp1251::FromUtf8("указано: ");
    std::string NotGiven = cp1251::FromUtf8("не указан");
    // Stands alone after "указан ИНН ", where the old ИНН was empty. The unbracketed NotGiven is
    // used inside "(ИНН ...)", which has brackets of its own.
    std::string NotGivenBracketed = cp1251::FromUtf8("<не указан>");
    std::string InFile = cp1251::FromUtf8("в файле ");
    std::string InCancellingFile = cp1251::FromUtf8("в отменяющем файле ");
    std::string Employee2 = cp1251::FromUtf8(" сотрудник ");
    std::string SnilsOpen = cp1251::FromUtf8(" (СНИЛС ");
    std::string RepeatedFor = cp1251::FromUtf8(") указан повторно за ");
    std::string NotReportedFor = cp1251::FromUtf8(") не найден в ранее поданных сведениях за ");
    std::string Year = cp1251::FromUtf8(" г.");
    std::string FewMonths = cp1251::FromUtf8("сведения СЗВ-М менее чем за два месяца");
    std::string NoMonth = cp1251::FromUtf8("нет сведений СЗВ-М за ");
};

// The function-local static is built on the first call, so the conversions run once and do not
// depend on the initialisation order of other globals.
const TTexts& Texts() {
    static const TTexts texts;
    return texts;
}

// An initial or supplementary file: its rows join the month.
bool AddsRows(int formType) {
    return formType == codes::SZVMInitial || formType == codes::SZVMSupplementary;
}

}  // namespace

// ---- TStrakhSotrListByPer ------------------------------------------------------------------

const std::vector<TSZVMSotrRec>& TStrakhSotrListByPer::Employees() const {
    // Dead entries go first, so the copies below hold live people only and their order matches the
    // positions EmployeeAt uses.
    Compact();
    if (!m_employeesBuilt) {
        m_employees.clear();
        heapuse::ReserveToWrite(m_employees, m_entries.size());
        for (const TEntry& entry : m_entries) {
            const TSZVMSotrView e = View(entry);
            m_employees.push_back(TSZVMSotrRec{e.FileNo, e.Number, std::string(e.Surname),
                                               std::string(e.FirstName), std::string(e.Patronymic),
                                               std::string(e.Snils.view()), std::string(e.Inn)});
        }
        // The copies stay valid until AddEntry, AddDistinctEntry or CancelEmployee clears this
        // flag. The next call then refills the same vector, so a reference or iterator kept from
        // before must not be used across a change.
        m_employeesBuilt = true;
    }
    return m_employees;
}

// Counts live people without compacting: with 10 entries of which 3 are withdrawn it gives 7,
// though the vector still holds 10.
std::size_t TStrakhSotrListByPer::Count() const { return m_entries.size() - m_deadCount; }

// The position is among live people and must be below Count(). Compacting first closes the gaps
// left by withdrawals. Without it, position 2 could land on a withdrawn person, and the loops that
// run up to Count() would miss the last ones.
TSZVMSotrView TStrakhSotrListByPer::EmployeeAt(std::size_t i) const {
    Compact();
    return View(m_entries[i]);
}

// Kind is the only record of what the untyped Row pointer refers to, so it must match the type
// stored by the method that added the entry; a wrong pairing would read the record through the
// wrong type. An SZV-M СНИЛС is taken as it stands, the other two go through the key's
// constructor.
stringfuncs::TSnilsKey TStrakhSotrListByPer::SnilsOf(const TEntry& entry) {
    switch (entry.Kind) {
        case TRowKind::PSV:
            return stringfuncs::TSnilsKey(
                static_cast<const psv2023::TPSVPersonRec*>(entry.Row)->Snils);
        case TRowKind::RSV:
            return stringfuncs::TSnilsKey(
                static_cast<const rsv2017::TRSVPersonRec*>(entry.Row)->Snils);
        case TRowKind::SZVM:
            break;
    }
    return stringfuncs::TSnilsKey::AsIs(static_cast<const szvm::TSZVMFileRec*>(entry.Row)->Snils);
}

TSZVMSotrView TStrakhSotrListByPer::View(const TEntry& entry) {
    // The three record types are unrelated but share these field names, so one generic lambda
    // serves them all. The СНИЛС comes from SnilsOf so that a view carries the same key the index
    // is searched by.
    const auto view = [&](const auto& r) {
        return TSZVMSotrView{entry.FileNo, r.Number,       r.Surname, r.FirstName,
                             r.Patronymic, SnilsOf(entry), r.Inn};
    };
    switch (entry.Kind) {
        case TRowKind::PSV:
            return view(*static_cast<const psv2023::TPSVPersonRec*>(entry.Row));
        case TRowKind::RSV:
            return view(*static_cast<const rsv2017::TRSVPersonRec*>(entry.Row));
        case TRowKind::SZVM:
            break;
    }
    return view(*static_cast<const szvm::TSZVMFileRec*>(entry.Row));
}

// Compacts before searching, so the position returned can be passed straight to EmployeeAt. It
// holds until people are withdrawn and the set is compacted again.
int TStrakhSotrListByPer::FindBySnils(std::string_view snils) const {
    Compact();
    const std::size_t pos = FindLive(snils);
    return pos == NoEntry ? -1 : static_cast<int>(pos);
}

bool TStrakhSotrListByPer::AddNewRow(int fileNo, const szvm::TSZVMFileRec& row) {
    return AddEntry(TEntry{&row, fileNo, TRowKind::SZVM}, row.Snils);
}

// Adds a person unless the СНИЛС is already live in the set, and tells which happened. A withdrawn
// person has left the index, so a later report of the same СНИЛС is accepted as a new entry at the
// end.
bool TStrakhSotrListByPer::AddEntry(const TEntry& entry, std::string_view snils) {
    // A released index is empty and would take a repeated СНИЛС for a new one, so it has to be
    // filled before the test below.
    EnsureIndex();
    const std::size_t pos = m_entries.size();
    // The entry is stored before it is indexed because the index compares keys by reading them
    // back through positions. If Insert answers with another position, the СНИЛС is already held
    // there and the entry is taken off again; m_dead has not grown yet, so the two vectors stay
    // equally long.
    m_entries.push_back(entry);
    if (m_index.Insert(snils, pos, [this](std::size_t at) { return SnilsAt(at); }) != pos) {
        m_entries.pop_back();
        return false;
    }
    m_dead.push_back(false);
    m_employeesBuilt = false;
    return true;
}

void TStrakhSotrListByPer::AddDistinctRecord(int fileNo, const psv2023::TPSVPersonRec& record) {
    AddDistinctEntry(TEntry{&record, fileNo, TRowKind::PSV});
}

void TStrakhSotrListByPer::AddDistinctRecord(int fileNo, const rsv2017::TRSVPersonRec& record) {
    AddDistinctEntry(TEntry{&record, fileNo, TRowKind::RSV});
}

// Adds without a duplicate test: the caller must guarantee that the СНИЛС is new to the set. A
// repeated one would be counted twice, while a search would find only the first.
void TStrakhSotrListByPer::AddDistinctEntry(const TEntry& entry) {
    // The entry is not put into the index, so an index kept from before would be incomplete.
    // Releasing it makes the next search build it from all entries.
    if (!m_indexReleased) ReleaseIndex();
    m_entries.push_back(entry);
    m_dead.push_back(false);
    m_employeesBuilt = false;
}

// Here count is the total number of entries expected, not the number to be added. With a capacity
// of 100, a request for 120 makes room for 200 and one for 500 makes room for 500; a request for
// 80 allocates nothing.
void TStrakhSotrListByPer::Reserve(std::size_t count) {
    if (count > m_entries.capacity()) {
        // Geometric growth still, so that many small files cost no more than without this.
        const std::size_t room = std::max(count, 2 * m_entries.capacity());
        m_entries.reserve(room);
        m_dead.reserve(room);
        // A released index is built again for the entries there are then.
        if (!m_indexReleased) m_index.Reserve(room);
    }
    // The entries about to be added, at most up to `count`, are written next.
    heapuse::PopulateTail(m_entries.data(), m_entries.size(), count);
}

void TStrakhSotrListByPer::ReleaseIndex() {
    // Must come before the index is dropped: when there are dead entries, Compact fills the index
    // again and marks it as present, which would undo the release.
    Compact();
    m_index = posindex::TPositionIndex();
    m_indexReleased = true;
}

// Rebuilds a released index on the first search or checked insertion. It is const because lookups
// on a const set, such as those in CompareMonths, may be the first to need it.
void TStrakhSotrListByPer::EnsureIndex() const {
    if (!m_indexReleased) return;
    m_indexReleased = false;
    const auto snilsAt = [this](std::size_t at) { return SnilsAt(at); };
    m_index.Reserve(m_entries.size() - m_deadCount);
    for (std::size_t pos = 0; pos < m_entries.size(); ++pos) {
        // Dead entries stay out of the index; otherwise a withdrawn person would be found again
        // and would block a new report.
        if (!m_dead[pos]) m_index.Insert(SnilsAt(pos), pos, snilsAt);
    }
}

// Gives a raw position in m_entries, where dead entries still take up places. CancelEmployee uses
// it directly so that a file with many withdrawals does not compact the set and rebuild the index
// at each row.
std::size_t TStrakhSotrListByPer::FindLive(std::string_view snils) const {
    EnsureIndex();
    const std::uint32_t pos = m_index.Find(snils, [this](std::size_t at) { return SnilsAt(at); });
    return pos == posindex::TPositionIndex::None ? NoEntry : pos;
}

// Removes withdrawn entries and keeps the order of the others. Though const, it changes positions,
// so those obtained earlier are void once something was dead. The people in the set stay the same,
// which is why m_employeesBuilt is left alone.
void TStrakhSotrListByPer::Compact() const {
    if (m_deadCount == 0) return;
    std::size_t kept = 0;
    for (std::size_t pos = 0; pos < m_entries.size(); ++pos) {
        if (m_dead[pos]) continue;
        // The write position never passes the read position, so no unread entry is overwritten.
        // With entries 1 and 3 of five dead, entries 0, 2 and 4 end up at 0, 1 and 2, and kept is
        // 3.
        m_entries[kept++] = m_entries[pos];
    }
    m_entries.resize(kept);
    m_dead.assign(kept, false);
    m_deadCount = 0;
    // Every entry may have moved: the index is built again, the first entry of a СНИЛС first.
    const auto snilsAt = [this](std::size_t at) { return SnilsAt(at); };
    m_index.Clear();
    m_index.Reserve(kept);
    for (std::size_t pos = 0; pos < kept; ++pos) m_index.Insert(SnilsAt(pos), pos, snilsAt);
    m_indexReleased = false;
}

// Withdraws the live person with this СНИЛС whether or not the other data agree; the code only
// tells how they compared. Absent is the one outcome that changes nothing. Old carries the earlier
// reported values that differ, for use in the message.
TCancelResult TStrakhSotrListByPer::CancelEmployee(std::string_view snils, std::string_view surname,
                                                   std::string_view firstName,
                                                   std::string_view patronymic,
                                                   std::string_view inn) {
    const std::size_t pos = FindLive(snils);
    if (pos == NoEntry) return TCancelResult{TCancelResult::Absent, {}};

    const TSZVMSotrView entry = View(m_entries[pos]);
    // The comparison is exact, letter case and blanks included, and one differing part of the name
    // makes the whole name differ.
    const bool namesEqual =
        entry.Surname == surname && entry.FirstName == firstName && entry.Patronymic == patronymic;
    const bool innEqual = entry.Inn == inn;
    TCancelResult result{TCancelResult::Same, {}};
    if (!namesEqual && innEqual) {
        result =
            TCancelResult{TCancelResult::NameDiffers,
                          stringfuncs::JoinFIO(entry.Surname, entry.FirstName, entry.Patronymic)};
    } else if (namesEqual && !innEqual) {
        // Old is empty when the earlier report had no ИНН; ApplyCancellingRow puts the substitute
        // text in. For BothDiffer the substitute is already part of Old.
        result = TCancelResult{TCancelResult::InnDiffers, std::string(entry.Inn)};
    } else if (!namesEqual) {
        const TTexts& texts = Texts();
        result =
            TCancelResult{TCancelResult::BothDiffer,
                          stringfuncs::JoinFIO(entry.Surname, entry.FirstName, entry.Patronymic) +
                              texts.InnOpenBlank +
                              (entry.Inn.empty() ? texts.NotGiven : std::string(entry.Inn)) + ")"};
    }

    // Withdraw: the entry is marked dead and leaves the index (a СНИЛС is live at most once).
    m_dead[pos] = true;
    ++m_deadCount;
    m_employeesBuilt = false;
    // The entry is still in m_entries, only marked dead, so the index can read its key while
    // looking for what to erase. Removing it physically is left to Compact.
    m_index.Erase(snils, [this](std::size_t at) { return SnilsAt(at); });
    return result;
}

// ---- TZorvanApp: monthly sets ---------------------------------------------------------------

void TZorvanApp::BuildPeriods(std::size_t d) {
    TInsurerRun& insurer = m_insurers[d];

    // The files are sorted by year and month: those of one month follow each other, months
    // ascending. A file out of period has no month and is passed over.
    for (const int i : insurer.SZVMFileIdx) {
        const szvm::TSZVMFile& f = *m_files.SZVM[static_cast<std::size_t>(i)];
        // Skipped before the month is compared, so such a file neither opens a set nor splits a
        // month in two.
        if (!HasValidPeriod(f)) continue;
        if (insurer.Periods.empty() || insurer.Periods.back().Year != f.Year ||
            insurer.Periods.back().Month != f.Month) {
            // A month replayed is searched again only if a later stage asks.
            if (!insurer.Periods.empty()) insurer.Periods.back().ReleaseIndex();
            TStrakhSotrListByPer& added = insurer.Periods.emplace_back();
            added.Year = f.Year;
            added.Month = f.Month;
        }
        ReplayFile(d, insurer.Periods.back(), i);
    }
}

void TZorvanApp::ListCurrent(std::size_t d) {
    const TInsurerRun& insurer = m_insurers[d];
    const std::string& inn = m_results[d].Inn;
    // The current employees are the last month's final set: a person withdrawn by a cancelling
    // file is not among them, one reported again afterwards is there once.
    if (insurer.Periods.empty()) return;
    // Takes whichever set stands last at the time of the call. BuildPSVMonths can append ПСВ or
    // РСВ months to the same list, so the result depends on whether it has run.
    const TStrakhSotrListByPer& last = insurer.Periods.back();
    m_shortProt.ExpectCurrentEmps(inn, last.Count());
    for (std::size_t k = 0; k < last.Count(); ++k) {
        const TSZVMSotrView e = last.EmployeeAt(k);
        m_shortProt.AddCurrentEmp(inn, stringfuncs::JoinFIO(e.Surname, e.FirstName, e.Patronymic),
                                  e.Snils, e.Inn);
    }
}

// Counts the month's files by type and reports a wrong combination. It only reports: the rows are
// replayed all the same. The test sees just the files replayed so far, so a supplementary file
// placed before the initial one is an error even if the initial one follows.
void TZorvanApp::CheckFileSet(TStrakhSotrListByPer& p, int i, int formType) {
    const TTexts& texts = Texts();
    switch (formType) {
        case codes::SZVMInitial:
            if (++p.InitialCount > 1)
                m_shortProt.AddSZVMFileMsg(i, codes::Error, texts.SecondInitial);
            break;
        case codes::SZVMSupplementary:
            ++p.SupplementaryCount;
            if (p.InitialCount == 0)
                m_shortProt.AddSZVMFileMsg(i, codes::Error, texts.SupplementaryFirst);
            break;
        case codes::SZVMCancelling:
            ++p.CancellingCount;
            if (p.InitialCount == 0)
                m_shortProt.AddSZVMFileMsg(i, codes::Error, texts.CancellingFirst);
            break;
        default:
            break;
    }
}

// Applies one file to its month row by row and passes the accepted rows on to the quarter
// comparison. File numbers given to the month and the quarter are i + 1, while messages take the
// index i itself.
void TZorvanApp::ReplayFile(std::size_t d, TStrakhSotrListByPer& p, int i) {
    TInsurerRun& insurer = m_insurers[d];
    const TTexts& texts = Texts();
    const szvm::TSZVMFile& f = *m_files.SZVM[static_cast<std::size_t>(i)];
    // The checks of a file come before its rows.
    CheckFileSet(p, i, f.FormType);
    if (AddsRows(f.FormType)) p.Reserve(p.Count() + f.Persons.size());
    // The file's quarter, looked up when its first row reaches the comparison: a file none of
    // whose rows gets there creates no quarter.
    constexpr std::size_t NoQuarter = static_cast<std::size_t>(-1);
    std::size_t q = NoQuarter;
    for (std::size_t k = 0; k < f.Persons.size(); ++k) {
        const szvm::TSZVMFileRec& r = f.Persons[k];
        if (f.FormType == codes::SZVMCancelling) {
            ApplyCancellingRow(d, p, i, f, r);
            continue;
        }
        // A file of an unknown form type changes neither the month nor the quarter.
        if (!AddsRows(f.FormType)) continue;
        // Large months and quarters are hash look-ups in memory far larger than the cache: each
        // is started a few rows ahead.
        if (k + posindex::PrefetchAhead < f.Persons.size()) {
            const szvm::TSZVMFileRec& ahead = f.Persons[k + posindex::PrefetchAhead];
            p.ExpectRow(ahead);
            // Until the first accepted row there is no quarter to prepare, so only the month's
            // look-up is started early.
            if (q != NoQuarter) insurer.Quarters[q].ExpectSnils(ahead.Snils);
        }
        // The month refers to the file's rows: the files stay in place for the run.
        if (!p.AddNewRow(i + 1, r)) {
            // Reported a second time for the month: the first report stays.
            m_shortProt.AddSZVMFileMsg(
                i, codes::Error,
                texts.Employee + stringfuncs::JoinFIO(r.Surname, r.FirstName, r.Patronymic) +
                    texts.WithSnils + stringfuncs::FormatSnils(r.Snils) + texts.ReportedBefore);
            NoteNotCompared(d, TNotCompared::RepeatedRow, [&] {
                return texts.InFile + f.FileName + texts.Employee2 +
                       stringfuncs::JoinFIO(r.Surname, r.FirstName, r.Patronymic) +
                       texts.SnilsOpen + stringfuncs::FormatSnils(r.Snils) + texts.RepeatedFor +
                       protwriter::MonthText(f.Month) + " " + std::to_string(f.Year) + texts.Year;
            });
            // A repeated row stays out of the quarter as well.
            continue;
        }
        if (q == NoQuarter) {
            q = QuarterForMonth(d, {f.Year, f.Month});
            insurer.Quarters[q].ExpectPersons(f.Persons.size());
        }
        insurer.Quarters[q].AddSZVMPerson(i + 1, r.Number, r.Surname, r.FirstName, r.Patronymic,
                                          r.Snils, f.Month, f.FormType);
    }
}

void TZorvanApp::ApplyCancellingRow(std::size_t d, TStrakhSotrListByPer& p, int i,
                                    const szvm::TSZVMFile& f, const szvm::TSZVMFileRec& r) {
    TInsurerRun& insurer = m_insurers[d];
    const TTexts& texts = Texts();
    // The withdrawal is done before any message is made, since the message depends on what the set
    // held until then.
    const TCancelResult result =
        p.CancelEmployee(r.Snils, r.Surname, r.FirstName, r.Patronymic, r.Inn);

    const std::string fio = stringfuncs::JoinFIO(r.Surname, r.FirstName, r.Patronymic);
    const std::string snils = stringfuncs::FormatSnils(r.Snils);
    const std::string rowInn = r.Inn.empty() ? texts.NotGiven : r.Inn.str();
    switch (result.Code) {
        case TCancelResult::Absent:
            m_shortProt.AddSZVMFileMsg(
                i, codes::Error,
                texts.Employee + fio + texts.WithSnils + snils + texts.NotReportedBefore);
            NoteNotCompared(d, TNotCompared::CancelledAbsent, [&] {
                return texts.InCancellingFile + f.FileName + texts.Employee2 + fio +
                       texts.SnilsOpen + snils + texts.NotReportedFor +
                       protwriter::MonthText(f.Month) + " " + std::to_string(f.Year) + texts.Year;
            });
            // Nobody was withdrawn, so the quarter is not told of a cancellation, nor is it looked
            // up for this row.
            return;
        case TCancelResult::NameDiffers:
            m_shortProt.AddSZVMFileMsg(i, codes::Warning,
                                       texts.ForEmployee + fio + texts.WithSnils + snils +
                                           texts.NamedInCancelling + texts.NamesWere + result.Old +
                                           ".");
            break;
        // In the next two the СНИЛС runs straight into "(ИНН ", without a blank.
        case TCancelResult::InnDiffers:
            m_shortProt.AddSZVMFileMsg(
                i, codes::Warning,
                texts.ForEmployee + fio + texts.WithSnils + snils + texts.InnOpen + rowInn + ")" +
                    texts.NamedInCancelling + texts.InnWas +
                    (result.Old.empty() ? texts.NotGivenBracketed : result.Old) + ".");
            break;
        case TCancelResult::BothDiffer:
            m_shortProt.AddSZVMFileMsg(i, codes::Warning,
                                       texts.ForEmployee + fio + texts.WithSnils + snils +
                                           texts.InnOpen + rowInn + ")" + texts.NamedInCancelling +
                                           texts.DataWere + result.Old + ".");
            break;
        // Reached when all data agree: no message is needed, but the withdrawal still goes to the
        // quarter below.
        default:
            break;
    }
    // The withdrawn person counts as absent in that month on the SZV-M side.
    const std::size_t q = QuarterForMonth(d, {f.Year, f.Month});
    insurer.Quarters[q].AddSZVMPerson(i + 1, r.Number, r.Surname, r.FirstName, r.Patronymic,
                                      r.Snils, f.Month, codes::SZVMCancelling);
}

// ---- TZorvanApp: month-to-month comparison ---------------------------------------------------

void TZorvanApp::CompareLastMonths(std::size_t d) {
    const TInsurerRun& insurer = m_insurers[d];
    TInsurerResult& result = m_results[d];
    const TTexts& texts = Texts();
    const std::size_t n = insurer.Periods.size();
    // Also keeps the index n - 2 below from wrapping round when there are no months or just one.
    if (n <= 1) {
        NoteNotCompared(d, TNotCompared::FewMonths, [&] { return texts.FewMonths; });
        return;
    }
    const TStrakhSotrListByPer& last = insurer.Periods[n - 1];
    const TStrakhSotrListByPer& prev = insurer.Periods[n - 2];
    // A gap of one or more months between the two latest reported months rules it out.
    const TPeriod before =
        last.Month == 1 ? TPeriod{last.Year - 1, 12} : TPeriod{last.Year, last.Month - 1};
    if (before != TPeriod{prev.Year, prev.Month}) {
        NoteNotCompared(d, TNotCompared::MonthMissing, [&] {
            return texts.NoMonth + protwriter::MonthText(before.Month) + " " +
                   std::to_string(before.Year) + texts.Year;
        });
        return;
    }
    // Tested after the two notes above, so the reasons for not comparing are noted for an insurer
    // without this flag too.
    if (!result.Compared) return;
    result.Prev = {prev.Year, prev.Month};
    result.Last = {last.Year, last.Month};
    result.PrevSource = prev.Source;
    result.LastSource = last.Source;
    CompareMonths(d, prev, last);
}

// Matches people by СНИЛС in two passes: the earlier month gives those who left, the later one
// those who joined or changed. If the earlier month has A, B, C and the later one B, C, D with a
// new surname for C, the result is one dismissed, one hired, one changed and a last count of 3.
void TZorvanApp::CompareMonths(std::size_t d, const TStrakhSotrListByPer& prev,
                               const TStrakhSotrListByPer& last) {
    TInsurerResult& result = m_results[d];
    const std::string& inn = result.Inn;
    // People cancelled in the last month are no longer in it and are not counted. The months
    // are read through views: no record of them is built.
    const std::size_t lastCount = last.Count();
    const std::size_t prevCount = prev.Count();
    result.LastCount = static_cast<int>(lastCount);
    // Payroll programs write ПСВ and РСВ in upper or mixed case: only SZV-M against SZV-M is
    // compared exactly.
    const bool exact =
        prev.Source == psv::TListSource::SZVM && last.Source == psv::TListSource::SZVM;

    for (std::size_t k = 0; k < prevCount; ++k) {
        const TSZVMSotrView e = prev.EmployeeAt(k);
        // The first search in a month whose index was released builds it; later ones reuse it.
        if (last.FindBySnils(e.Snils) == -1) {
            ++result.Dismissed;
            m_shortProt.AddDismissedEmp(
                inn, stringfuncs::JoinFIO(e.Surname, e.FirstName, e.Patronymic), e.Snils, e.Inn);
        }
    }
    for (std::size_t k = 0; k < lastCount; ++k) {
        const TSZVMSotrView e = last.EmployeeAt(k);
        const int j = prev.FindBySnils(e.Snils);
        if (j == -1) {
            ++result.Hired;
            m_shortProt.AddHiredEmp(inn, stringfuncs::JoinFIO(e.Surname, e.FirstName, e.Patronymic),
                                    e.Snils, e.Inn);
            continue;
        }
        const TSZVMSotrView o = prev.EmployeeAt(static_cast<std::size_t>(j));
        // True means unchanged, and the person is passed over. The СНИЛС needs no test in the
        // exact branch because the two records were matched by it.
        if (exact ? o.Surname == e.Surname && o.FirstName == e.FirstName &&
                        o.Patronymic == e.Patronymic && o.Inn == e.Inn
                  : !psv::PersonChanged({o.Snils, o.Surname, o.FirstName, o.Patronymic, o.Inn},
                                        {e.Snils, e.Surname, e.FirstName, e.Patronymic, e.Inn},
                                        false)) {
            continue;
        }
        // Counted once per person, even when both the name and the ИНН differ; the message carries
        // the old and new values of both.
        ++result.Changed;
        m_shortProt.AddChangedEmp(
            inn, e.Snils, stringfuncs::JoinFIO(o.Surname, o.FirstName, o.Patronymic),
            stringfuncs::JoinFIO(e.Surname, e.FirstName, e.Patronymic), o.Inn, e.Inn);
    }
}

}  // namespace tarvello::zorvan
