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

#include "protocol/codes.h"
#include "protocol/fullprot.h"
#include "protocol/prot.h"
#include "readers/rsv1_062016.h"
#include "readers/rsv2017.h"
#include "readers/szvm.h"
#include "text/posindex.h"
#include "text/smalllist.h"
#include "text/texthash.h"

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
    std::string_view Snils;
    std::string_view Inn;
};

// One insurer's employees of one reporting month.
class TStrakhSotrListByPer {
public:
    int Month = 0;
    int Year = 0;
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
    // A hint that the row will be added soon (a few rows ahead): its look-up is started early.
    void ExpectRow(const szvm::TSZVMFileRec& row) const { m_index.Prefetch(row.Snils); }
    // Room for this many entries in all, so that a large file does not grow the month step by step.
    void Reserve(std::size_t count);
    // Withdraws the entry with this СНИЛС (all codes but Absent; the others keep their order).
    // Old is empty for Same and Absent, the entry's joined name for NameDiffers, its ИНН for
    // InnDiffers, and its joined name with " (ИНН ", the ИНН or "не указан", and ")" for
    // BothDiffer.
    TCancelResult CancelEmployee(std::string_view snils, std::string_view surname,
                                 std::string_view firstName, std::string_view patronymic,
                                 std::string_view inn);

private:
    // One person of the month: a report row, by address.
    struct TEntry {
        const szvm::TSZVMFileRec* Row = nullptr;
        int FileNo = 0;
    };

    // Raw position of the first live entry with this СНИЛС, or npos.
    std::size_t FindLive(std::string_view snils) const;
    void Compact() const;
    static TSZVMSotrView View(const TEntry& entry);
    std::string_view SnilsAt(std::size_t pos) const { return m_entries[pos].Row->Snils; }

    // Withdrawn entries stay in m_entries, marked dead, until the next read of the list: a
    // month of many cancellations then costs one pass instead of one shift per person.
    mutable std::vector<TEntry> m_entries;
    mutable std::vector<bool> m_dead;
    mutable std::size_t m_deadCount = 0;
    // СНИЛС -> raw position of its first live entry.
    mutable posindex::TPositionIndex m_index;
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
    std::string Surname;
    std::string FirstName;
    std::string Patronymic;
    std::string Snils;  // SnilsDigits of the СНИЛС first entered: the key within the quarter
    std::array<bool, 3> InRSV{};
    std::array<bool, 3> InSZVM{};
    std::array<TPresenceRefs, 3> RSVRefs;
    std::array<TPresenceRefs, 3> SZVMRefs;
    // The calculations of contributions (a quarter with HasRSV2017): the person's effective
    // record, its months with payments, and where it stands.
    bool InRSV2017 = false;
    std::array<bool, 3> PaidRSV2017{};
    TPresenceRef RSV2017Ref;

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
    // applied (positions in RSV2017Files, in order) and the latest one's headcount.
    bool HasRSV2017 = false;
    std::vector<int> RSV2017FileIdx;
    bool HasRSVCount = false;
    std::array<int, 3> RSVCount{};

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
                          std::string_view snils, const std::array<bool, 3>& paid);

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

// The engine's working record of one insurer, keyed by ИНН.
struct TSZVMStrakhData {
    std::vector<std::string> Names;  // distinct, in order of first appearance
    std::string Inn;
    std::vector<std::string> Kpps;              // distinct (the empty text counts)
    std::vector<std::string> RegNumbers;        // distinct (the empty text counts)
    std::vector<int> SZVMFileIdx;               // positions in SZVMFiles, ascending
    std::vector<int> RSV1FileIdx;               // positions in RSV1Files, ascending
    std::vector<int> RSV2017FileIdx;            // positions in RSV2017Files, ascending
    std::vector<TStrakhSotrListByPer> Periods;  // one per reporting month, ascending
    std::vector<TRSVSZVZorvRec> Quarters;       // in order of creation
    bool HasDuplicates = false;  // some SZV-M file of the insurer repeats a СНИЛС or an ИНН
    // Why the two latest months cannot be compared, as the stages found it (windows-1251); kept
    // only with the extra checks.
    std::vector<std::string> NotComparedWhy;
};

// A report file or subfolder that was found but could not be read; both protocols and the
// command line name them.
struct TUnreadFile {
    std::filesystem::path Path;
    std::string Shown;   // windows-1251: the path relative to the chosen folder
    std::string Reason;  // windows-1251, one line
};

// One record of an effective section 3: person Person of calculation Calc (positions in the
// list given and in that calculation's Persons).
struct TRSVEffectiveRec {
    std::size_t Calc = 0;
    std::size_t Person = 0;
};

// The section 3 that stands for one insurer's quarter after its calculations were applied.
struct TRSVEffectiveSection {
    std::vector<std::size_t> Order;         // the calculations given, in the order applied
    std::vector<TRSVEffectiveRec> Persons;  // in order of first entry
    bool HasHeadcount = false;
    std::array<int, 3> Headcount{};  // the latest calculation's that gives one
};

// The order calculations of one quarter are applied in: correction number, date, file name.
bool RSV2017CalcLess(const rsv2017::TRSV2017File& a, const rsv2017::TRSV2017File& b);

// The calculations of one insurer, year and quarter applied in ascending correction number,
// then date, then file name: each record replaces the earlier one of the same СНИЛС digits, an
// annulling record removes it, a person a later calculation does not mention keeps the record.
TRSVEffectiveSection EffectiveSection3(const std::vector<const rsv2017::TRSV2017File*>& calcs);

// Form type code of an RSV-1 file from its ТипСведений (compared exactly): codes::RSVInitial,
// RSVCorrective, RSVCancelling, or RSVOther for any other text.
int RSVFormType(std::string_view infoType);

// The quarter (year, 1..4) an RSV-1 file acts on: a corrective or cancelling file acts on the
// quarter it corrects. Nothing for a period code other than 3, 6, 9, 12 (a corrective file
// naming no corrected period).
std::optional<std::pair<int, int>> RSVQuarterActedOn(const rsv1_062016::TRSV1File& file);

// An SZV-M file's period fits the month sets and quarters: month 1..12, year 2016..2099 (the
// form exists from April 2016; a year far off would spread the full protocol over centuries).
bool HasValidPeriod(const szvm::TSZVMFile& file);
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
    NoReports,        // no file is named like an SZV-M report
    NoneReadable,     // SZV-M files were found, but none could be read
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

class TZorvanApp {
public:
    // Inputs, set by the caller between Reset and Run.
    std::filesystem::path Directory;
    bool SubDirs = false;
    std::string ErrorText;  // windows-1251; set only when Run answers false
    // Set with ErrorText: what made the run fail, and a line saying it in the folder's terms
    // (windows-1251; empty when the run was stopped).
    TFailure Failure = TFailure::None;
    std::string FailureText;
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

    // Produced by the run. Without the extra checks the short form frees the persons of the
    // RSV-1 files and calculations once the quarters hold them, and each quarter's persons once
    // its comparison rows are built (ReleaseComparedPersons): the protocol document holds what
    // it shows.
    std::vector<std::unique_ptr<szvm::TSZVMFile>> SZVMFiles;
    std::vector<std::unique_ptr<rsv1_062016::TRSV1File>> RSV1Files;
    std::vector<std::unique_ptr<rsv2017::TRSV2017File>> RSV2017Files;  // calculations (РСВ)
    std::vector<TSZVMStrakhData> Insurers;
    prot::TSZVMZorvanProt ShortProt;
    fullprot::TSZVMZorvanFullProt FullProt;
    std::vector<TUnreadFile> UnreadFiles;  // in the order they were met

    // Releases the files, the insurers and what both documents hold; keeps the inputs and
    // ErrorText.
    void Reset();
    // The whole reconciliation. False (with ErrorText) when no SZV-M file could be read or the
    // caller stopped the run; then nothing is written. A protocol file that cannot be written
    // throws the writer's error (protwriter::TWriteError) to the caller; so does a protocol file
    // that is one of the report files found (the same file, whatever the links), which is never
    // written over.
    bool Run();
    // Everything after the files are read, for the form ProtType names, without writing the
    // protocol: the stages below in Run's order. False when Progress asked it to stop.
    bool Reconcile();

    // Stages, in the order Reconcile calls them.
    void FindFiles(const std::filesystem::path& folder);
    int FindInsurer(std::string_view inn) const;
    void GroupByInsurer();
    void SortFiles();
    void RegisterSZVMFiles();
    void RegisterRSV1Files();
    void RegisterRSV2017Files();
    void IndexFilesByInsurer();
    void BuildPeriods(int d);
    // One SZV-M file (SZVMFiles[i]) into its month p: the file-set check, then its rows.
    void ReplayFile(int d, TStrakhSotrListByPer& p, int i);
    void CheckFileSet(TStrakhSotrListByPer& p, int i, int formType);
    void ApplyCancellingRow(int d, TStrakhSotrListByPer& p, int i, const szvm::TSZVMFile& f,
                            const szvm::TSZVMFileRec& r);
    void CollectRSV(int d);
    // The effective section 3 of each quarter of the insurer's calculations of contributions.
    void CollectRSV2017(int d);
    void CompareLastMonths(int d);
    void CompareMonths(int lastYear, int lastMonth, int d, int prevMonth, int prevYear);
    int QuarterFor(int d, int year, int quarter);
    int QuarterForMonth(int d, int year, int month);
    void BuildComparisonRows(int d);
    // With no extra checks to follow: frees the persons of the RSV-1 files and calculations
    // (after the stages that collect them into quarters, before the rows are built) and, with
    // quarter set, the persons of that quarter once its rows are built. A large run then holds
    // the same people fewer times over at once.
    void ReleaseComparedPersons();
    void ReleaseComparedPersons(TRSVSZVZorvRec& quarter);
    // Fills FullProt from SZVMFiles (the full form).
    void BuildFullProt();
    // The extra checks, after all the stages above: warnings on wrong check digits of СНИЛС and
    // ИНН and on files filled after their deadline, then the summary of the short protocol.
    void AddCheckDigitMsgs();
    void AddDeadlineMsgs();
    void BuildSummary();

private:
    bool StopRequested() const { return Progress.StopRequested && Progress.StopRequested(); }
    void Report(TStep step, int done = 0, int total = 0) const {
        if (Progress.Report) Progress.Report(step, done, total);
    }
    // Ends a stopped run: false, with Failure and ErrorText saying so.
    bool Stop();
    // Failure and FailureText of a run that read no SZV-M file.
    void DescribeFailure();
    // Some folder below Directory holds a file named like an SZV-M report.
    bool SubfoldersHoldSZVMFiles() const;
    void AddUnread(const std::filesystem::path& path, const std::filesystem::path& shown,
                   std::string reason);
    void LoadSZVMFile(const std::filesystem::path& path, const std::filesystem::path& shown);
    void LoadRSV1File(const std::filesystem::path& path, const std::filesystem::path& shown);
    void LoadRSV2017File(const std::filesystem::path& path, const std::filesystem::path& shown);
    // Hands one quarter compared with the calculations of contributions over to ShortProt.
    void BuildRSV2017Rows(const TSZVMStrakhData& insurer, const TRSVSZVZorvRec& quarter);
    // Throws protwriter::TWriteError when the protocol file is one of m_reportPaths.
    void RefuseReportAsOutput() const;
    void SaveProtocol();
    // Keeps a reason why insurer d is not compared, with the extra checks only.
    void NoteNotCompared(int d, const std::function<std::string()>& reason);

    // Every report file found, read or not, in the order met: the protocol must not replace any.
    std::vector<std::filesystem::path> m_reportPaths;

    TTextIndex<int> m_insurerIndex;  // ИНН -> position in Insurers
    // What FindFiles met: the chosen folder could not be listed; files named like reports.
    bool m_folderFailed = false;
    int m_szvmNamed = 0;
    bool m_stopped = false;
};

}  // namespace tarvello::zorvan
