// The run object of one reconciliation: finds and reads the report files, groups them by insurer,
// replays the monthly sets, compares them and fills the protocol documents.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/psv.h"
#include "protocol/codes.h"
#include "protocol/fullprot.h"
#include "protocol/prot.h"
#include "readers/psv2023.h"
#include "readers/rsv1_062016.h"
#include "readers/rsv2017.h"
#include "readers/szvm.h"
#include "text/posindex.h"
#include "text/smalllist.h"
#include "text/smalltext.h"
#include "text/stringfuncs.h"
#include "text/texthash.h"
#include "text/xmlwork.h"

namespace tarvello::zorvan {

using texthash::TTextIndex;

// One employee of one month as the replay of the SZV-M files keeps them.
struct TSZVMSotrRec {
    int FileNo = 0;  // the file's number in the protocol (its position in SZVMFiles + 1)
    int Number = 0;  // the row's own НомерПП
    std::string Surname;
    std::string FirstName;
    std::string Patronymic;
    std::string Snils;
    std::string Inn;  // may be empty
};

// What withdrawing a person from a month found. Old: what the month held (see CancelEmployee).
struct TCancelResult {
    static constexpr int Same = 0;         // the same person
    static constexpr int Absent = 1;       // not in the month
    static constexpr int NameDiffers = 2;  // a name part differs
    static constexpr int InnDiffers = 3;   // the ИНН differs
    static constexpr int BothDiffer = 4;   // a name part and the ИНН differ

    int Code = Absent;
    std::string Old;
};

// One employee of one month as the list holds it: the values of the record or report row it
// came from. Valid while the list and the rows it refers to are unchanged.
struct TSZVMSotrView {
    int FileNo = 0;
    int Number = 0;
    std::string_view Surname;
    std::string_view FirstName;
    std::string_view Patronymic;
    stringfuncs::TSnilsKey Snils;  // as SZV-M keeps it: a ПСВ or РСВ record's 11 digits
    std::string_view Inn;
};

// One insurer's employees of one reporting month.
class TStrakhSotrListByPer {
public:
    int Month = 0;
    int Year = 0;
    // Where the month's list comes from: SZV-M files, from 2023 the effective ПСВ, or for a
    // quarter's last month without one the persons with a row for it in section 3 of the РСВ.
    psv::TListSource Source = psv::TListSource::SZVM;
    int InitialCount = 0;
    int SupplementaryCount = 0;
    int CancellingCount = 0;

    // The people of the month in the order they were added, without the withdrawn ones. Built
    // on demand from the entries, and again after a change.
    const std::vector<TSZVMSotrRec>& Employees() const;
    // The same people without building records: Count() of them, EmployeeAt(0..Count()-1).
    std::size_t Count() const;
    TSZVMSotrView EmployeeAt(std::size_t i) const;
    // Position in Employees() of the first entry with exactly this СНИЛС, or -1.
    int FindBySnils(std::string_view snils) const;
    // Appends the record {fileNo, row.Number, the row's texts} unless an entry with its СНИЛС is
    // in the month; answers whether it did. So a СНИЛС is in the month at most once. The row is
    // referred to, not copied: it must stay in place and unchanged while the list is used.
    bool AddNewRow(int fileNo, const szvm::TSZVMFileRec& row);
    // Appends a ПСВ or section 3 record, kept by address like a row, whose СНИЛС (as SZV-M keeps
    // it, the 11 digits, whichever way the report writes them) no entry of the month has: one of
    // a list already made distinct by СНИЛС. No look-up is made: the index is let go, and the
    // next look-up or addition builds it again.
    void AddDistinctRecord(int fileNo, const psv2023::TPSVPersonRec& record);
    void AddDistinctRecord(int fileNo, const rsv2017::TRSVPersonRec& record);
    // A hint that the row will be added soon (a few rows ahead): its look-up is started early.
    void ExpectRow(const szvm::TSZVMFileRec& row) const { m_index.Prefetch(row.Snils); }
    // Room for this many entries in all, so that a large file does not grow the month step by step;
    // the pages of those about to be added are put in place at once.
    void Reserve(std::size_t count);
    // Lets go of the look-up index by СНИЛС, which the next look-up or addition builds again:
    // a month kept to the end of the run is then little more than its entries.
    void ReleaseIndex();
    // Withdraws the entry with this СНИЛС (all codes but Absent; the others keep their order).
    // Old is empty for Same and Absent, the entry's joined name for NameDiffers, its ИНН for
    // InnDiffers, and its joined name with " (ИНН ", the ИНН or "не указан", and ")" for
    // BothDiffer.
    TCancelResult CancelEmployee(std::string_view snils, std::string_view surname,
                                 std::string_view firstName, std::string_view patronymic,
                                 std::string_view inn);

private:
    // What an entry's Row points to.
    enum class TRowKind : std::uint8_t { SZVM, PSV, RSV };
    // One person of the month: an SZV-M row, a ПСВ or a section 3 record, by address.
    struct TEntry {
        const void* Row = nullptr;
        int FileNo = 0;
        TRowKind Kind = TRowKind::SZVM;
    };
    bool AddEntry(const TEntry& entry, std::string_view snils);
    void AddDistinctEntry(const TEntry& entry);

    // Raw position of the first live entry with this СНИЛС, or npos.
    std::size_t FindLive(std::string_view snils) const;
    // Builds the index again after ReleaseIndex.
    void EnsureIndex() const;
    void Compact() const;
    static TSZVMSotrView View(const TEntry& entry);
    static stringfuncs::TSnilsKey SnilsOf(const TEntry& entry);
    stringfuncs::TSnilsKey SnilsAt(std::size_t pos) const { return SnilsOf(m_entries[pos]); }

    // Withdrawn entries stay in m_entries, marked dead, until the next read of the list: a
    // month of many cancellations then costs one pass instead of one shift per person.
    mutable std::vector<TEntry> m_entries;
    mutable std::vector<bool> m_dead;
    mutable std::size_t m_deadCount = 0;
    // СНИЛС -> raw position of its first live entry.
    mutable posindex::TPositionIndex m_index;
    mutable bool m_indexReleased = false;
    mutable std::vector<TSZVMSotrRec> m_employees;  // what Employees() answers
    mutable bool m_employeesBuilt = false;
};

// One reference from a person and month to the report row it came from.
struct TPresenceRef {
    int FileNo = 0;  // the file's number in the protocol list of its kind
    int RowNo = 0;  // SZV-M: the row's НомерПП; RSV-1: the person's position in the file + 1
    int FormType = 0;
};

// The references of one person and month, in the order added (nearly always one).
using TPresenceRefs = smalllist::TSmallList<TPresenceRef>;

// One person within one quarter of the SZV-M/RSV-1 comparison. Month m of the quarter (1..3)
// sits at index m - 1 of each array.
class TRSVSZVZorvSotrRec {
public:
    // Texts in 16 bytes each: a large insurer's quarter holds one per person.
    smalltext::TSmallText Surname;
    smalltext::TSmallText FirstName;
    smalltext::TSmallText Patronymic;
    smalltext::TSmallText Snils;  // SnilsDigits of the СНИЛС first entered: the key in the quarter
    std::array<bool, 3> InRSV{};
    std::array<bool, 3> InSZVM{};
    std::array<TPresenceRefs, 3> RSVRefs;
    std::array<TPresenceRefs, 3> SZVMRefs;
    // The calculations of contributions (a quarter with HasRSV2017): the person's effective
    // record, its months with payments, and where it stands.
    bool InRSV2017 = false;
    std::array<bool, 3> PaidRSV2017{};
    TPresenceRef RSV2017Ref;
    // Set when the effective calculation lists the СНИЛС twice: the earlier record (RSV2017Ref
    // is the later one). Neither stands for the person, who is shown as a discrepancy.
    std::optional<TPresenceRef> RSV2017Repeat;

    // Records one SZV-M row of calendar month c: present unless the file is cancelling.
    void SetSZVMMonth(int month, int fileNo, int formType, int rowNo);
    // Records one RSV-1 entry of calendar month c: present as given unless the file is
    // cancelling.
    void SetRSVMonth(int month, int fileNo, bool present, int formType, int personNo);
};

// One quarter of one insurer in the SZV-M/RSV-1 comparison.
class TRSVSZVZorvRec {
public:
    int Year = 0;
    int Quarter = 0;              // 1..4
    std::array<int, 3> Months{};  // calendar month recorded per position; 0 until recorded
    // Compared with the calculations of contributions instead of RSV-1: the calculations
    // applied (positions in the run's list of calculations, in order) and the latest one's
    // headcount.
    bool HasRSV2017 = false;
    std::vector<int> RSV2017FileIdx;
    std::vector<int> RSV1FileIdx;  // the RSV-1 files acting on the quarter, in file order
    bool HasRSVCount = false;
    std::array<std::int64_t, 3> RSVCount{};

    const std::vector<TRSVSZVZorvSotrRec>& Persons() const { return m_persons; }
    // Frees the persons and their index once nothing reads them any more; the quarter's other
    // fields stay.
    void ReleasePersons();
    // A hint before a file's rows are entered: room for that many people, and some to spare
    // for those who come and go within the quarter, so that the list rarely grows.
    void ExpectPersons(std::size_t count);
    // A hint that a row with this СНИЛС will be entered soon: its look-up is started early.
    void ExpectSnils(std::string_view snils) const;
    // Position of the first person whose key equals SnilsDigits(snils), or -1.
    int FindPerson(std::string_view snils) const;
    void AddSZVMPerson(int fileNo, int rowNo, std::string_view surname, std::string_view firstName,
                       std::string_view patronymic, std::string_view snils, int month,
                       int formType);
    // Enters the person for all three months of the quarter. The month span of each stage is
    // read from characters 4-5 of its dates; the year part is not looked at.
    void AddRSVPerson(int fileNo, int personNo, std::string_view surname,
                      std::string_view firstName, std::string_view patronymic,
                      std::string_view snils, const std::vector<std::string>& startDates,
                      const std::vector<std::string>& endDates, std::string_view infoType);
    // Enters the person's effective record of the calculations of contributions: the reference
    // (file number, person number, 1 primary or 2 corrective) and the months paid.
    void AddRSV2017Person(const TPresenceRef& ref, std::string_view surname,
                          std::string_view firstName, std::string_view patronymic,
                          std::string_view snils, const std::array<bool, 3>& paid,
                          const std::optional<TPresenceRef>& repeat = std::nullopt);

private:
    int PersonFor(std::string_view snils, std::string_view surname, std::string_view firstName,
                  std::string_view patronymic);

    std::string_view SnilsAt(std::size_t pos) const { return m_persons[pos].Snils; }

    std::vector<TRSVSZVZorvSotrRec> m_persons;  // in order of first entry
    posindex::TPositionIndex m_index;           // key -> position
    // The position entered last: the next row is most often the person after it, as files list
    // the same people in the same order month after month.
    std::size_t m_lastPos = 0;
};

// A reporting month: year and month 1..12.
using stringfuncs::TPeriod;

// Why an insurer's two latest months were not compared.
enum class TNotCompared {
    Duplicates,       // an SZV-M file of the insurer repeats a СНИЛС or an ИНН
    RepeatedRow,      // a person reported twice for one month
    CancelledAbsent,  // a cancelling file withdraws a person the month does not hold
    FewMonths,        // SZV-M reports of fewer than two months
    MonthMissing,     // no report of the month before the latest one
};

struct TNotComparedReason {
    TNotCompared Kind = TNotCompared::FewMonths;
    // What the summary says, windows-1251: "в файле X повторяются СНИЛС", ... Built only with
    // the extra checks; without them only the first reason of each kind is kept, with no text.
    std::string Text;
};

// What a quarter's people were compared with.
enum class TQuarterSource {
    SZVMOnly,  // nothing: the quarter has SZV-M reports alone
    RSV1,      // RSV-1 section 6 files
    RSV2017,   // the effective section 3 of the calculations of contributions
};

// One quarter of an insurer as the comparison left it.
struct TQuarterResult {
    int Year = 0;
    int Quarter = 0;              // 1..4
    std::array<int, 3> Months{};  // calendar month seen per position of the quarter; 0 when none
    TQuarterSource Against = TQuarterSource::SZVMOnly;
    // The files compared with: positions of the RSV-1 files acting on the quarter, or of the
    // calculations in the order applied, in the run's sorted lists of their kind.
    std::vector<int> Files;
    int DiffCount = 0;  // people whose rows show a difference in some month
    // Per month of the quarter: people of the month's final SZV-M set; people of the other side
    // (RSV-1: with service in the month; calculations: their stated headcount, else the people
    // paid for the month).
    std::array<int, 3> SZVMCount{};
    std::array<std::int64_t, 3> RSVCount{};
};

// One person in one month of a quarter compared ПСВ against РСВ. One is kept per person and
// month of every quarter compared, to the end of the run: what the records hold is read from
// them (the run's files outlive the results), not copied.
struct TPSVMonthResult {
    // The month's effective ПСВ record of the person; null when not in it.
    const psv2023::TPSVPersonRec* PSVRecord = nullptr;
    std::int64_t RSVSum = 0;  // the sum of the month's section 3 rows, kopecks
    int PSVFile = -1;         // position of the record's file in the run's sorted ПСВ files
    psv::TDiscrepancy Discrepancy = psv::TDiscrepancy::None;
    bool HasRSVRow = false;  // a section 3 row for the month, zero or not
    // Warnings: the ПСВ record names the person otherwise than section 3 (ignoring letter case),
    // or gives another ИНН.
    bool NameDiffers = false;
    bool InnDiffers = false;

    bool InPSV() const { return PSVRecord != nullptr; }
    std::int64_t PSVSum() const { return PSVRecord != nullptr ? PSVRecord->Sum : 0; }  // kopecks
    int PSVNumber() const { return PSVRecord != nullptr ? PSVRecord->Number : 0; }
};

// One person of a quarter compared ПСВ against РСВ: named by the section 3 record, else by the
// latest ПСВ record of the quarter (the record is kept, not its texts).
struct TPSVPersonResult {
    const rsv2017::TRSVPersonRec* RSVRecord = nullptr;  // the section 3 record, if any
    const psv2023::TPSVPersonRec* LatestPSV = nullptr;  // names the person without one
    int RSVFile = -1;  // the section 3 record: position in the run's sorted calculations
    std::array<TPSVMonthResult, 3> Months;

    int RSVNumber() const { return RSVRecord != nullptr ? RSVRecord->Number : 0; }
    // The naming record's texts; both kinds of record hold them alike.
    std::string_view Snils() const { return RSVRecord ? RSVRecord->Snils : LatestPSV->Snils; }
    std::string_view Surname() const { return RSVRecord ? RSVRecord->Surname : LatestPSV->Surname; }
    std::string_view FirstName() const {
        return RSVRecord ? RSVRecord->FirstName : LatestPSV->FirstName;
    }
    std::string_view Patronymic() const {
        return RSVRecord ? RSVRecord->Patronymic : LatestPSV->Patronymic;
    }
    bool HasDiscrepancy() const;
    bool HasWarning() const;
};

// One quarter of an insurer whose РСВ was compared with its ПСВ months.
struct TPSVQuarterResult {
    int Year = 0;
    int Quarter = 0;                           // 1..4
    std::vector<int> RSVFiles;                 // the calculations, in the order applied
    std::array<std::vector<int>, 3> PSVFiles;  // per month its ПСВ files, in the order applied
    std::array<psv::TMonthHeadcount, 3> Headcounts;
    std::vector<TPSVPersonResult> Persons;  // section 3 order, then the others as met
    int DiffCount = 0;                      // persons with a discrepancy in some month

    bool HasPSV(std::size_t m) const { return !PSVFiles[m].empty(); }
};

// What the run decided about one insurer, recorded where it was decided. The protocol documents
// and the summary are built from it.
struct TInsurerResult {
    std::string Inn;
    std::string Name;                     // the insurer's name in its latest SZV-M file
    std::vector<std::string> Names;       // distinct, in order of first appearance
    std::vector<std::string> Kpps;        // distinct (the empty text counts)
    std::vector<std::string> RegNumbers;  // distinct (the empty text counts)
    bool HasSZVM = false;                 // the insurer has an SZV-M file (a protocol block)
    bool HasPSV = false;                  // the insurer has a ПСВ file (a protocol block too)
    // The two latest months were compared; otherwise the reasons, in the order found.
    bool Compared = true;
    std::vector<TNotComparedReason> NotCompared;
    TPeriod Prev;  // the two months compared, when Compared
    TPeriod Last;
    psv::TListSource PrevSource = psv::TListSource::SZVM;  // where their lists come from
    psv::TListSource LastSource = psv::TListSource::SZVM;
    int LastCount = 0;  // people of Last, without those a cancelling file withdrew
    int Hired = 0;
    int Dismissed = 0;
    int Changed = 0;
    std::vector<TQuarterResult> Quarters;  // in order of creation
    // The quarters from 2023 of an insurer with ПСВ files: its РСВ against its ПСВ months.
    std::vector<TPSVQuarterResult> PSVQuarters;  // ascending
    // With the extra checks: the months without SZV-M between the first and the last one
    // reported and in the quarters compared (ascending), the reports missing from the folder,
    // and the persons of the compared months with a discrepancy (see zorvan_fix.cpp).
    std::vector<TPeriod> MissingMonths;
    std::vector<std::string> MissingReports;
    std::vector<fixlist::TFix> Fixes;
    // The extra checks: warnings on the insurer and its persons (check digits, deadlines), each
    // text once, in the order found; and the persons its quarterly reports name otherwise than
    // its SZV-M.
    std::vector<std::string> Warnings;
    std::vector<summary::TNameDiff> NameDiffs;

    bool Has(TNotCompared kind) const;
};

// A report file or subfolder that was found but could not be read; both protocols and the
// command line name them.
struct TUnreadFile {
    std::filesystem::path Path;
    std::string Shown;   // windows-1251: the path relative to the chosen folder
    std::string Reason;  // windows-1251, one line
    // Where the XML layer found the file unreadable (Ok when it was not the XML).
    xmlwork::TXMLStatus XMLStatus = xmlwork::TXMLStatus::Ok;
    std::size_t XMLOffset = 0;
};

// One record of an effective section 3: person Person of calculation Calc (positions in the
// list given and in that calculation's Persons).
struct TRSVEffectiveRec {
    std::size_t Calc = 0;
    std::size_t Person = 0;
    // The calculation lists the СНИЛС twice (TRSVPersonRec::RepeatOf): the earlier record's
    // position; the person then has no record to be compared by.
    std::optional<std::size_t> RepeatOf;
};

// The section 3 that stands for one insurer's quarter after its calculations were applied.
struct TRSVEffectiveSection {
    std::vector<std::size_t> Order;         // the calculations given, in the order applied
    std::vector<TRSVEffectiveRec> Persons;  // in order of first entry
    bool HasHeadcount = false;
    std::array<std::int64_t, 3> Headcount{};  // the latest calculation's that gives one
};

// The order calculations of one quarter are applied in: correction number, date, file name.
bool RSV2017CalcLess(const rsv2017::TRSV2017File& a, const rsv2017::TRSV2017File& b);

// The calculations of one insurer, year and quarter applied in ascending correction number,
// then date, then file name: each record replaces the earlier one of the same СНИЛС digits, an
// annulling record removes it, a person a later calculation does not mention keeps the record.
// Within one calculation the annulments come first: they withdraw the earlier calculations'
// records, never the new record beside them.
TRSVEffectiveSection EffectiveSection3(const std::vector<const rsv2017::TRSV2017File*>& calcs);

// Form type code of an RSV-1 file from its ТипСведений (compared exactly): codes::RSVInitial,
// RSVCorrective, RSVCancelling, or RSVOther for any other text.
int RSVFormType(std::string_view infoType);

// The quarter (year, 1..4) an RSV-1 file acts on: a corrective or cancelling file acts on the
// quarter it corrects. Nothing for a period code other than 3, 6, 9, 12 (a corrective file
// naming no corrected period).
std::optional<std::pair<int, int>> RSVQuarterActedOn(const rsv1_062016::TRSV1File& file);

// An SZV-M file's period fits the month sets and quarters: month 1..12, year 2016..2022 (the
// form existed from April 2016 to December 2022; a year far off would spread the full protocol
// over centuries).
bool HasValidPeriod(const szvm::TSZVMFile& file);
// Why a calculation of contributions cannot be compared for its period (windows-1251), or empty:
// its year is before 2017, when the form began, or after the year of its date, or that date is
// not a date.
std::string RSV2017PeriodProblem(const rsv2017::TRSV2017File& file);

// The error (kind 1) a file out of period gets right after its entry, before its duplicate
// messages: "Отчётный период указан неверно (месяц или год). Файл в сверке не участвует."
const std::string& OutOfPeriodText();
// The error on one group of rows of an SZV-M file that repeat a СНИЛС (bySnils) or an ИНН:
// "СНИЛС <formatted> дублируется у сотрудников: name (ИНН x), ..." or
// "ИНН <as given> дублируется у сотрудников: name (СНИЛС <as stored>), ...".
std::string DuplicateMessage(const szvm::TSZVMFile& file, const szvm::TDblSnils& group,
                             bool bySnils);

// TZorvanApp::ProtType: ShortForm; any other value is the full form.
inline constexpr int ShortForm = 0;
inline constexpr int FullForm = 1;
// TZorvanApp::ProtFormat: HTMLFormat, XlsxFormat (an .xlsx workbook, where the build has
// xlsxbook::Available); any other value is the Excel 2003 XML workbook.
inline constexpr int HTMLFormat = 0;
inline constexpr int WorkbookFormat = 1;
inline constexpr int XlsxFormat = 2;

// An SZV-M file entered into a protocol document: its insurer's block and its file entry.
struct TEnteredFile {
    int Strakh = -1;
    int Entry = -1;
};
// Enters the file and its insurer into the document, then the file's errors: an impossible
// period (OutOfPeriodText) and the groups of repeated СНИЛС and ИНН (DuplicateMessage), which it
// builds. Both protocol forms enter their files this way.
TEnteredFile EnterSZVMFile(prot::TSZVMZorvanProt& doc, szvm::TSZVMFile& file);
TEnteredFile EnterSZVMFile(fullprot::TSZVMZorvanFullProt& doc, szvm::TSZVMFile& file);

// The stages a run reports, in the order it goes through them.
enum class TStep { Reading, Reconciling, Writing };

// How a run tells its caller how far it is and learns that it should stop. Both are called on
// the run's own thread; either may be left empty.
struct TProgress {
    // Reading: done of total report files read (first with done 0); the others: 0 and 0.
    std::function<void(TStep step, int done, int total)> Report;
    // Asked between files and between stages; true ends the run without writing anything.
    std::function<bool()> StopRequested;
};

// The status line of a step, windows-1251: "Чтение файлов: 37 из 120", "Сверка",
// "Запись протокола".
std::string StepText(TStep step, int done, int total);

// Why a run wrote nothing, beyond ErrorText.
enum class TFailure {
    None,
    FolderMissing,    // the folder does not exist
    PathTooLong,      // the folder's path, or a name in it, is longer than the system takes
    NotAFolder,       // the path names something else
    FolderNotOpened,  // the folder could not be listed
    NoReports,        // no file is named like an SZV-M or a ПСВ report
    NoneReadable,     // SZV-M or ПСВ files were found, but none could be read
    Stopped,          // the caller asked the run to stop
};

// Where a run writes its protocol when no file is chosen: "tarvello.html" for the page,
// "tarvello.xlsx" for XlsxFormat, else "tarvello.xml", in the folder of TEMP when it is set and not
// empty, else in the system's temporary folder (never the current folder); absolute. On POSIX, when
// no variable names that folder, in the user's own folder in it: /tmp/tarvello-<uid>.
std::filesystem::path DefaultOutputPath(int protFormat);

// "Протокол нельзя записать поверх файла отчётности: " (UTF-8), followed in the message by the
// protocol's path.
const std::string& ReportAsOutputText();

// The report files of one run, in the order read until the run sorts them.
struct TReportFiles {
    std::vector<std::unique_ptr<szvm::TSZVMFile>> SZVM;
    std::vector<std::unique_ptr<rsv1_062016::TRSV1File>> RSV1;
    std::vector<std::unique_ptr<rsv2017::TRSV2017File>> RSV2017;  // calculations (РСВ)
    std::vector<std::unique_ptr<psv2023::TPSVFile>> PSV;          // monthly personal data (ПСВ)
};

class TZorvanApp {
public:
    // ---- Inputs, set by the caller before Run ----
    std::filesystem::path Directory;
    bool SubDirs = false;
    TProgress Progress;
    int ProtType = ShortForm;  // any other value: the full form
    // The protocol file the user chose. Empty: DefaultOutputPath, which Run fills in before it
    // writes; that file is made readable by its owner only (protwriter::TOutputKind::Private,
    // or OwnFolder in /tmp).
    std::filesystem::path OutputPath;
    int ProtFormat = HTMLFormat;  // XlsxFormat, or any other value: the Excel 2003 XML workbook
    // The short form adds check digits and deadlines as warnings, and the summary. Off, the run
    // does none of that work and the protocol is what it always was.
    bool ExtraChecks = false;
    // How many threads read the folder's files: 0, as many as the machine has cores for (two
    // at most, one on a single core); 1, the run's own thread alone; 2 or more, two, whatever
    // the cores. The outcome is the same either way.
    int ReadingThreads = 0;

    // Report files read elsewhere (tests, fuzzing), taken as if the folder had held them; then
    // Reconcile. Reset lets them go.
    void AddReport(std::unique_ptr<szvm::TSZVMFile> file);
    void AddReport(std::unique_ptr<rsv1_062016::TRSV1File> file);
    void AddReport(std::unique_ptr<rsv2017::TRSV2017File> file);
    void AddReport(std::unique_ptr<psv2023::TPSVFile> file);

    // ---- The run ----
    // Lets go of everything a run produced; keeps the inputs and ErrorText.
    void Reset();
    // The whole reconciliation. False (with ErrorText) when no monthly report (SZV-M or ПСВ)
    // could be read or the
    // caller stopped the run; then nothing is written. A protocol file that cannot be written
    // throws the writer's error (protwriter::TWriteError) to the caller; so does a protocol file
    // that is one of the report files found (the same file, whatever the links), which is never
    // written over.
    bool Run();
    // The reading step of Run alone: the report files of Directory into the run.
    void ReadFolder();
    // Everything after the files are read, for the form ProtType names, without writing the
    // protocol: the stages in Run's order. False when Progress asked it to stop.
    bool Reconcile();

    // ---- The outcome ----
    std::string ErrorText;  // windows-1251; set only when Run answers false
    // Set with ErrorText: what made the run fail, and a line saying it in the folder's terms
    // (windows-1251; empty when the run was stopped).
    TFailure Failure = TFailure::None;
    std::string FailureText;
    const std::vector<TUnreadFile>& UnreadFiles() const { return m_unreadFiles; }
    // The files read, sorted once Reconcile has run. Without the extra checks the short form
    // frees the persons of the RSV-1 files and calculations once the quarters hold them.
    const TReportFiles& Files() const { return m_files; }
    // One result per insurer, in order of first appearance (SZV-M files, then RSV-1 files).
    const std::vector<TInsurerResult>& Results() const { return m_results; }
    // The result of the insurer with this ИНН, or nullptr.
    const TInsurerResult* ResultFor(std::string_view inn) const;
    // The final set of people of one month of an insurer, or nullptr when it has none.
    const TStrakhSotrListByPer* MonthSet(std::string_view inn, TPeriod month) const;
    // The months with sets, ascending.
    std::vector<TPeriod> Months(std::string_view inn) const;
    // The documents, for reading.
    const prot::TSZVMZorvanProt& ShortProt() const { return m_shortProt; }
    const fullprot::TSZVMZorvanFullProt& FullProt() const { return m_fullProt; }

private:
    // The working state of one insurer during a run: its files, monthly sets and quarters.
    struct TInsurerRun {
        std::vector<int> SZVMFileIdx;               // positions in m_files.SZVM, ascending
        std::vector<int> RSV1FileIdx;               // positions in m_files.RSV1, ascending
        std::vector<int> RSV2017FileIdx;            // positions in m_files.RSV2017, ascending
        std::vector<int> PSVFileIdx;                // positions in m_files.PSV, ascending
        std::vector<TStrakhSotrListByPer> Periods;  // one per reporting month, ascending
        std::vector<TRSVSZVZorvRec> Quarters;       // in order of creation
        // The effective ПСВ months and the effective section 3 of the quarters from 2023 (of
        // an insurer with ПСВ files); they point into the files and the calculations' persons,
        // and are let go once every insurer's comparisons and monthly sets are made.
        psv::TEmployerData PSVData;
    };

    bool StopRequested() const { return Progress.StopRequested && Progress.StopRequested(); }
    void Report(TStep step, int done = 0, int total = 0) const {
        if (Progress.Report) Progress.Report(step, done, total);
    }
    // Ends a stopped run: false, with Failure and ErrorText saying so.
    bool Stop();
    // Failure and FailureText of a run that read no monthly report.
    void DescribeFailure();
    // Some folder below Directory holds a file named like an SZV-M report.
    bool SubfoldersHoldSZVMFiles() const;
    void AddUnread(const std::filesystem::path& path, const std::filesystem::path& shown,
                   std::string reason);
    void FindFiles(const std::filesystem::path& folder);

    // Stages, in the order Reconcile calls them. An insurer is addressed by its position d in
    // m_results and m_insurers.
    int FindInsurer(std::string_view inn) const;
    // The insurer of this ИНН has an SZV-M or a ПСВ file (known once GroupByInsurer has run).
    bool HasMonthlyReportsOf(std::string_view inn) const;
    void GroupByInsurer();
    void SortFiles();
    void RegisterSZVMFiles();
    void RegisterRSV1Files();
    void RegisterRSV2017Files();
    void RegisterPSVFiles();
    void IndexFilesByInsurer();
    void BuildPeriods(std::size_t d);
    // One SZV-M file (m_files.SZVM[i]) into its month p: the file-set check, then its rows.
    void ReplayFile(std::size_t d, TStrakhSotrListByPer& p, int i);
    void CheckFileSet(TStrakhSotrListByPer& p, int i, int formType);
    void ApplyCancellingRow(std::size_t d, TStrakhSotrListByPer& p, int i, const szvm::TSZVMFile& f,
                            const szvm::TSZVMFileRec& r);
    void CollectRSV(std::size_t d);
    // The effective section 3 of each quarter of the insurer's calculations of contributions.
    void CollectRSV2017(std::size_t d);
    // The quarters from 2023 of an insurer with ПСВ files: the РСВ against the ПСВ months.
    bool ComparesWithPSV(std::size_t d, const rsv2017::TRSV2017File& calc) const;
    void ComparePSV(std::size_t d);
    // The compared quarters into the short protocol's block.
    void HandOverPSVQuarters(std::size_t d);
    // The monthly sets from 2023, after those of SZV-M: each ПСВ month, and a quarter's last
    // month without ПСВ from its section 3.
    void BuildPSVMonths(std::size_t d);
    // The last month's people into the short protocol's current list.
    void ListCurrent(std::size_t d);
    void CompareLastMonths(std::size_t d);
    // The people of prev against those of last: dismissed, hired and changed.
    void CompareMonths(std::size_t d, const TStrakhSotrListByPer& prev,
                       const TStrakhSotrListByPer& last);
    // Position of the insurer's quarter, created when it has none yet.
    std::size_t QuarterFor(std::size_t d, int year, int quarter);
    std::size_t QuarterForMonth(std::size_t d, TPeriod month);
    void BuildComparisonRows(std::size_t d);
    // What the quarter was compared with and its headcounts (before its persons are freed).
    TQuarterResult QuarterResult(std::size_t d, const TRSVSZVZorvRec& quarter) const;
    // Hands one quarter compared with the calculations of contributions over to the short
    // protocol; answers the number of people that differ.
    int BuildRSV2017Rows(std::size_t d, const TRSVSZVZorvRec& quarter);
    // The insurer's decisions into the short protocol: compared or not, the months compared.
    void HandOverResult(std::size_t d);
    // With no extra checks to follow: frees the persons of the RSV-1 files and calculations
    // (after the stages that collect them into quarters, before the rows are built; not those of
    // calculations compared with ПСВ, which the ПСВ results refer to) and, with quarter set, the
    // persons of that quarter once its rows are built. A large run then holds the same people
    // fewer times over at once.
    void ReleaseComparedPersons();
    void ReleaseComparedPersons(TRSVSZVZorvRec& quarter);
    // Fills the full protocol from the SZV-M files (the full form).
    void BuildFullProt();
    // The extra checks, after all the stages above: warnings on wrong check digits of СНИЛС and
    // ИНН and on files filled after their deadline, then the summary of the short protocol.
    void AddCheckDigitMsgs();
    void AddDeadlineMsgs();
    void BuildSummary();
    // With the extra checks (zorvan_fix.cpp): an insurer whose SZV-M files repeat a СНИЛС or an
    // ИНН still gets the quarters the months of those files do not touch.
    void CompareUnblockedQuarters(std::size_t d);
    // The persons of a compared quarter to correct, into the result; the quarter's months
    // without SZV-M are left out, and rows (the quarter's, person for person) say so. Answers
    // how many persons differ.
    int NoteQuarterFixes(std::size_t d, const TRSVSZVZorvRec& quarter,
                         std::vector<zorvrsvprot::TSZVRSVDiff>& rows);
    // The missing months and reports, and the persons of the ПСВ quarters to correct.
    void NoteMissingReports(std::size_t d);
    void NotePSVFixes(std::size_t d);
    summary::TStrakhSummary InsurerSummary(std::size_t d) const;
    // Records that insurer d is not compared, and why (see TNotComparedReason).
    void NoteNotCompared(std::size_t d, TNotCompared kind,
                         const std::function<std::string()>& text);
    // Throws protwriter::TWriteError when the protocol file is one of m_reportPaths.
    void RefuseReportAsOutput() const;
    void SaveProtocol();

    TReportFiles m_files;
    std::vector<TUnreadFile> m_unreadFiles;  // in the order they were met
    std::vector<TInsurerResult> m_results;
    std::vector<TInsurerRun> m_insurers;     // beside m_results, position for position
    TTextIndex<std::size_t> m_insurerIndex;  // ИНН -> position in m_results
    prot::TSZVMZorvanProt m_shortProt;
    fullprot::TSZVMZorvanFullProt m_fullProt;
    // Every report file found, read or not, in the order met: the protocol must not replace any.
    std::vector<std::filesystem::path> m_reportPaths;
    // What FindFiles met: the chosen folder could not be listed; files named like reports.
    bool m_folderFailed = false;
    int m_szvmNamed = 0;
    int m_psvNamed = 0;
    bool m_stopped = false;
};

}  // namespace tarvello::zorvan
