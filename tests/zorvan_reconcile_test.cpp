// The reconciliation of an insurer's files: monthly sets with their file-set checks, cancelling
// files, the month-to-month comparison and the SZV-M/RSV-1 comparison. Files are built in memory
// and run through the stages in the order of a short-form run.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/zorvan.h"
#include "readers/psv2023.h"
#include "readers/rsv2017.h"
#include "text/cp1251.h"

namespace tarvello {
namespace {

using zorvan::TZorvanApp;

// Test texts are written here as UTF-8 literals, while the records hold cp1251. Input goes through
// this function; results come back through cp1251::ToUtf8, or the expected text is converted
// instead. A Cyrillic literal compared with a record's field without either step would not match.
std::string U(std::string_view utf8) { return cp1251::FromUtf8(utf8); }

// Only the three name parts are converted. The СНИЛС and ИНН are passed on as given, which suits
// digits. An omitted ИНН becomes an empty string, which the tests use for a person reported
// without one.
szvm::TSZVMFileRec Row(int number, std::string_view surname, std::string_view firstName,
                       std::string_view patronymic, std::string snils, std::string inn = "") {
    return szvm::TSZVMFileRec{number,        U(surname),       U(firstName),
                              U(patronymic), std::move(snils), std::move(inn)};
}

// The defaults describe an initial file for July 2016, so a test states only what differs. Tests
// fill it with designated initializers, which C++ accepts only in declaration order: month,
// formType, fillDate, year, inn, rows. Moving a field breaks the calls that name it.
struct TSzvm {
    int month = 7;
    int formType = 1;
    std::string fillDate = "2016-08-03";
    int year = 2016;
    std::string inn = "7701000001";
    std::vector<szvm::TSZVMFileRec> rows;
};

// Both dates are text in the form dd.mm.yyyy and go into the record unparsed, so a test can pass
// an impossible month such as 30.13.2016.
struct TStage {
    std::string start, end;
};

// The СНИЛС may be written with separators, 123-456-789 01, or as bare digits. Tests use both
// forms to show that either one meets the SZV-M row of the same person.
struct TRsvPerson {
    std::string surname, firstName, patronymic, snils;
    std::vector<TStage> stages;
};

// The quarter is given by its last month: 9 ends up in the group of quarter 3, and 3 in that of
// quarter 1. A correcting or cancelling file also fills corrYear and corrQuarter, and those decide
// the quarter it acts on. Zeros mean that no corrected period is named.
struct TRsv {
    std::string infoType = "ИСХОДНАЯ";
    int year = 2016;
    int quarter = 9;
    int corrYear = 0;
    int corrQuarter = 0;
    std::string compileDate = "28.10.2016";
    std::vector<TRsvPerson> persons;
    std::string inn = "7701000001";
};

// The parameters are taken by value so that the rows can be moved into the file. The app then owns
// the file. The order of these calls is not the numbering in the protocol, which follows the
// sorted files: a January file added after an April one gets the lower number.
void AddSzvm(TZorvanApp& app, TSzvm params) {
    auto file = std::make_unique<szvm::TSZVMFile>();
    file->FileName = "F";
    file->Inn = params.inn;
    file->Year = params.year;
    file->Month = params.month;
    file->FormType = params.formType;
    file->FillDate = params.fillDate;
    file->InsurerName = U("ООО Ромашка");
    file->Persons = std::move(params.rows);
    app.AddReport(std::move(file));
}

// The name parts and the information type are converted to cp1251; dates and СНИЛС are copied as
// they stand. The reference to the new person is used only until the next emplace_back, which
// could move the list's elements.
void AddRsv(TZorvanApp& app, const TRsv& params) {
    auto file = std::make_unique<rsv1_062016::TRSV1File>();
    file->Inn = params.inn;
    file->InfoType = U(params.infoType);
    file->Year = params.year;
    file->Quarter = params.quarter;
    file->CorrYear = params.corrYear;
    file->CorrQuarter = params.corrQuarter;
    file->CompileDate = params.compileDate;
    for (const TRsvPerson& p : params.persons) {
        rsv1_062016::TRSVSotrRec& person = file->Persons.emplace_back();
        person.Surname = U(p.surname);
        person.FirstName = U(p.firstName);
        person.Patronymic = U(p.patronymic);
        person.Snils = p.snils;
        for (const TStage& stage : p.stages) person.Stages.push_back({stage.start, stage.end});
    }
    app.AddReport(std::move(file));
}

// The stages of a short-form run after the files are read, without writing the page.
void Reconcile(TZorvanApp& app) {
    // The protocol type is set before the run because the tests read their results from the
    // short-form protocol.
    app.ProtType = zorvan::ShortForm;
    app.Reconcile();
}

// Kind 1 marks errors, such as a second initial file or a cancelled person who was not reported.
// Kind 0 goes with a cancelling row that found its person under other data. In the cancelling
// tests, kind 0 leaves the month-to-month comparison possible and kind 1 rules it out.
struct TMsgText {
    int kind;
    std::string text;  // UTF-8
    friend bool operator==(const TMsgText&, const TMsgText&) = default;
};

// GoogleTest finds this function by the argument's type and uses it in failure output. Without it
// a mismatch would be shown as raw bytes instead of readable Cyrillic text.
void PrintTo(const TMsgText& msg, std::ostream* out) { *out << msg.kind << " " << msg.text; }

// The outer index is the file's place in the protocol, starting from 0, so [2] is the file
// numbered 3. A file without messages still gets an empty list; dropping it would shift the files
// after it.
std::vector<std::vector<TMsgText>> AllMessages(const TZorvanApp& app) {
    std::vector<std::vector<TMsgText>> result;
    for (const auto& entry : app.ShortProt().SZVMFiles()) {
        auto& texts = result.emplace_back();
        for (const auto& msg : entry.Msgs) texts.push_back({msg.Kind, cp1251::ToUtf8(msg.Text)});
    }
    return result;
}

// The order of the set is kept, so comparing the result checks where people stand as well as who
// is there.
std::vector<std::string> Snilses(const std::vector<zorvan::TSZVMSotrRec>& employees) {
    std::vector<std::string> result;
    for (const auto& e : employees) result.push_back(e.Snils);
    return result;
}

// Works for any record with a cp1251 field FIO, so one helper serves the current, dismissed and
// hired lists.
template <class TRec>
std::vector<std::string> Fios(const std::vector<TRec>& list) {
    std::vector<std::string> result;
    for (const auto& e : list) result.push_back(cp1251::ToUtf8(e.FIO));
    return result;
}

// The final set of one month of the insurer the files default to.
const zorvan::TStrakhSotrListByPer& MonthSet(const TZorvanApp& app, int month) {
    // EXPECT_NE does not stop the test, and ASSERT_NE cannot be used in a function that returns a
    // value. The empty static set gives the caller something valid to refer to after a failure.
    // Being static, it outlives the call.
    static const zorvan::TStrakhSotrListByPer none;
    // The insurer and the year 2016 are fixed here. A test with files of another insurer or year
    // has to ask the app itself.
    const zorvan::TStrakhSotrListByPer* set = app.MonthSet("7701000001", {2016, month});
    EXPECT_NE(set, nullptr) << "no set of month " << month;
    return set != nullptr ? *set : none;
}

const prot::TZorvanStrakhRec& Block(const TZorvanApp& app) {
    // A wrong number of insurers is reported, yet the function goes on to return the first block.
    // The result is a reference into the app's protocol, so the app must outlive it.
    EXPECT_EQ(app.ShortProt().Strakhs().size(), 1U);
    return app.ShortProt().Strakhs().at(0);
}

// People used throughout.
szvm::TSZVMFileRec Ivanov(int number = 1) {
    return Row(number, "Иванов", "Иван", "Иванович", "12345678901", "770100000001");
}
// Unlike the other two, this person has no ИНН. The tests rely on that for messages about a
// missing one, so giving him an ИНН here would change their expected texts.
szvm::TSZVMFileRec Petrov(int number = 2) {
    return Row(number, "Петров", "Пётр", "Петрович", "11122233344");
}
szvm::TSZVMFileRec Sidorov(int number = 3) {
    return Row(number, "Сидоров", "Сидор", "Сидорович", "22233344455", "770100000003");
}

// The text starts with a space because it is joined straight after the СНИЛС. It is a std::string
// rather than a literal so that a literal can be added in front of it with +.
const std::string TwiceText =
    " присутствует в ранее поданных сведениях СЗВ-М за указанный отчётный период.";

// ---- Monthly sets and file-set checks --------------------------------------------------------

TEST(BuildPeriods, ChecksEachMonthsFileSetInFileOrder) {
    const struct {
        const char* name;
        std::vector<TSzvm> files;
        // The position here can differ from that in files. A supplementary file filled on
        // 2016-08-01 sorts before the initial one of 2016-08-05, so it stands first, is reported
        // as having no initial file before it, and its Петров heads the month's set.
        std::vector<std::vector<TMsgText>> messages;  // per file in sorted order
        std::vector<std::string> month;               // СНИЛС of the month's set
    } cases[] = {
        {"initial and two supplementary files",
         {{.formType = 1, .rows = {Ivanov()}},
          {.formType = 2, .rows = {Petrov()}},
          {.formType = 2, .rows = {Sidorov()}}},
         {{}, {}, {}},
         {"12345678901", "11122233344", "22233344455"}},
        {"three initial files",
         {{.formType = 1, .rows = {Ivanov(), Petrov()}},
          {.formType = 1, .rows = {Petrov(7), Sidorov()}},
          {.formType = 1, .rows = {Row(1, "Орлов", "Олег", "", "99988877766")}}},
         {{},
          {{1, "За отчётный период допускается наличие только одного файла исходных сведений."},
           {1, "Сотрудник Петров Пётр Петрович со СНИЛС 111-222-333 44" + TwiceText}},
          {{1, "За отчётный период допускается наличие только одного файла исходных сведений."}}},
         {"12345678901", "11122233344", "22233344455", "99988877766"}},
        {"supplementary file alone",
         {{.formType = 2, .rows = {Ivanov()}}},
         {{{1,
            "За отчётный период присутствует файл дополняющих сведений при отсутствии исходных."}}},
         {"12345678901"}},
        {"supplementary file filled before the initial one",
         {{.formType = 1, .fillDate = "2016-08-05", .rows = {Ivanov()}},
          {.formType = 2, .fillDate = "2016-08-01", .rows = {Petrov()}}},
         {{{1,
            "За отчётный период присутствует файл дополняющих сведений при отсутствии исходных."}},
          {}},
         {"11122233344", "12345678901"}},
        {"cancelling file alone",
         {{.formType = 3, .rows = {Ivanov()}}},
         {{{1, "За отчётный период присутствует файл отменяющих сведений при отсутствии исходных."},
           {1,
            "Сотрудник Иванов Иван Иванович со СНИЛС 123-456-789 01, указанный в отменяющих "
            "сведениях, отсутствует в ранее поданных сведениях СЗВ-М за данный отчётный период."}}},
         {}},
        {"files of unknown form type change nothing",
         {{.formType = 1, .rows = {Ivanov()}},
          {.formType = 4, .rows = {Petrov(), Ivanov()}},
          {.formType = 0, .rows = {Sidorov()}}},
         {{}, {}, {}},
         {"12345678901"}},
    };
    for (const auto& c : cases) {
        // The trace adds the case name to any failure below, which is otherwise reported with the
        // same line for all cases.
        SCOPED_TRACE(c.name);
        TZorvanApp app;
        for (const TSzvm& params : c.files) AddSzvm(app, params);
        Reconcile(app);
        EXPECT_EQ(AllMessages(app), c.messages);
        // A month exists even when a cancelling file is all it has: its set is then empty, not
        // absent. The check is fatal because the next line needs the set of July.
        ASSERT_EQ(app.Months("7701000001").size(), 1U);
        EXPECT_EQ(Snilses(MonthSet(app, 7).Employees()), c.month);
    }
}

// The same person is recognised by the СНИЛС alone, so the later row is refused although its
// patronymic differs. The message quotes the refused row, Иваныч, while the set keeps Иванович
// from the earlier one.
TEST(BuildPeriods, KeepsTheFirstReportOfAPersonReportedTwice) {
    TZorvanApp app;
    AddSzvm(app, {.month = 6, .rows = {Ivanov()}});
    AddSzvm(app, {.formType = 1, .rows = {Ivanov(5)}});
    AddSzvm(app, {.formType = 2, .rows = {Row(9, "Иванов", "Иван", "Иваныч", "12345678901")}});
    Reconcile(app);
    const auto& july = MonthSet(app, 7).Employees();
    ASSERT_EQ(july.size(), 1U);
    // The June file takes number 1, so the first July file is number 2, and its row keeps its own
    // number 5.
    EXPECT_EQ(july[0].FileNo, 2);
    EXPECT_EQ(july[0].Number, 5);
    EXPECT_EQ(july[0].Patronymic, U("Иванович"));
    EXPECT_EQ(AllMessages(app)[2],
              (std::vector<TMsgText>{
                  {1, "Сотрудник Иванов Иван Иваныч со СНИЛС 123-456-789 01" + TwiceText}}));
    // A month that cannot be trusted rules out the month-to-month comparison only.
    const auto& block = Block(app);
    EXPECT_FALSE(block.Compared);
    EXPECT_TRUE(block.Hired.empty());
    // July does hold one person, but the count is filled only when the months are compared, so it
    // stays 0 here.
    EXPECT_EQ(block.LastCount, 0);
    // June falls in quarter 2 and July in quarter 3, and both groups are still built in spite of
    // the error in July.
    EXPECT_EQ(block.SZVRSVGroups.size(), 2U);
}

// Files are added as April, January, February and month 13 to show that the result follows the
// periods and not the order of adding. February is added third but becomes file 2, and the file
// with the impossible month comes last.
TEST(BuildPeriods, BuildsOneSetPerMonthAndListsTheLastMonthsPeople) {
    TZorvanApp app;
    AddSzvm(app, {.month = 4, .rows = {Sidorov(), Row(4, "Кузнецов", "", "Ильич", "33344455566")}});
    AddSzvm(app, {.month = 1, .rows = {Ivanov()}});
    AddSzvm(app, {.month = 2, .rows = {Petrov(17)}});
    AddSzvm(app, {.month = 13, .rows = {Ivanov()}});
    Reconcile(app);
    EXPECT_EQ(app.Months("7701000001"),
              (std::vector<zorvan::TPeriod>{{2016, 1}, {2016, 2}, {2016, 4}}));
    const auto& february = MonthSet(app, 2);
    EXPECT_EQ(february.InitialCount, 1);
    // The row keeps the file's own НомерПП and the file's number in the protocol.
    EXPECT_EQ(february.Employees()[0].Number, 17);
    EXPECT_EQ(february.Employees()[0].FileNo, 2);

    const auto& block = Block(app);
    // This name joins the three parts with single spaces even when one is empty, so a missing
    // first name leaves two spaces in a row. The SZV-M/RSV-1 rows further down drop the extra
    // space.
    EXPECT_EQ(Fios(block.Current),
              (std::vector<std::string>{"Сидоров Сидор Сидорович", "Кузнецов  Ильич"}));
    EXPECT_EQ(block.Current[0].SNILS, "22233344455");
    EXPECT_EQ(block.Current[0].INN, "770100000003");
    // The file out of period has its registration error only, and no month or quarter.
    EXPECT_EQ(
        AllMessages(app)[3],
        (std::vector<TMsgText>{
            {1, "Отчётный период указан неверно (месяц или год). Файл в сверке не участвует."}}));
    const auto& quarters = app.ResultFor("7701000001")->Quarters;
    ASSERT_EQ(quarters.size(), 2U);
    EXPECT_EQ(quarters[0].Quarter, 1);
    // January and February were reported and March was not, so the last slot holds 0. April alone
    // gives 4 and two zeros in the same way.
    EXPECT_EQ(quarters[0].Months, (std::array<int, 3>{1, 2, 0}));
    EXPECT_EQ(quarters[1].Quarter, 2);
    EXPECT_EQ(quarters[1].Months, (std::array<int, 3>{4, 0, 0}));
    // The two latest months are February and April. March lies between them, so there is nothing
    // to compare.
    EXPECT_FALSE(block.Compared);
}

// ---- Cancelling files ------------------------------------------------------------------------

TEST(CancelEmployee, AnswersWhatTheMonthHeldAndWithdrawsThePerson) {
    // The three rows are declared outside the loop because the month refers to them instead of
    // holding copies. They must live longer than every month built from them.
    const szvm::TSZVMFileRec ivanov =
        Row(1, "Иванов", "Иван", "Иванович", "12345678901", "770100000001");
    // This row lacks a patronymic, unlike the shared Петров, so the cases can cover an empty name
    // part as well as an empty ИНН.
    const szvm::TSZVMFileRec petrov = Row(2, "Петров", "Пётр", "", "11122233344");
    const szvm::TSZVMFileRec sidorov = Row(3, "Сидоров", "Сидор", "Сидорович", "22233344455");
    const struct {
        const char* name;
        std::string snils, surname, firstName, patronymic, inn;
        int code;
        // What the month held, limited to what differed: the name for code 2, the ИНН for 3, both
        // for 4. An absent ИНН gives an empty string for code 3 but the words in brackets for code
        // 4. With no patronymic, two spaces stand before the bracket.
        std::string old;  // UTF-8
        std::vector<std::string> left;
    } cases[] = {
        {"same person",
         "12345678901",
         "Иванов",
         "Иван",
         "Иванович",
         "770100000001",
         0,
         "",
         {"11122233344", "22233344455"}},
        {"nobody with this СНИЛС",
         "99988877766",
         "Иванов",
         "Иван",
         "Иванович",
         "",
         1,
         "",
         {"12345678901", "11122233344", "22233344455"}},
        {"patronymic differs",
         "12345678901",
         "Иванов",
         "Иван",
         "Иваныч",
         "770100000001",
         2,
         "Иванов Иван Иванович",
         {"11122233344", "22233344455"}},
        {"case differs",
         "12345678901",
         "ИВАНОВ",
         "Иван",
         "Иванович",
         "770100000001",
         2,
         "Иванов Иван Иванович",
         {"11122233344", "22233344455"}},
        {"ИНН left out",
         "12345678901",
         "Иванов",
         "Иван",
         "Иванович",
         "",
         3,
         "770100000001",
         {"11122233344", "22233344455"}},
        {"ИНН given where the month had none",
         "11122233344",
         "Петров",
         "Пётр",
         "",
         "7701",
         3,
         "",
         {"12345678901", "22233344455"}},
        {"name and ИНН differ",
         "12345678901",
         "Петров",
         "Иван",
         "Иванович",
         "7701",
         4,
         "Иванов Иван Иванович (ИНН 770100000001)",
         {"11122233344", "22233344455"}},
        {"name and ИНН differ, no ИНН before",
         "11122233344",
         "Петров",
         "Пётр",
         "Петрович",
         "7701",
         4,
         "Петров Пётр  (ИНН не указан)",
         {"12345678901", "22233344455"}},
        {"last of three",
         "22233344455",
         "Сидоров",
         "Сидор",
         "Сидорович",
         "",
         0,
         "",
         {"12345678901", "11122233344"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new month is built for each case, since a cancellation changes the set and would
        // affect the cases after it.
        zorvan::TStrakhSotrListByPer month;
        ASSERT_TRUE(month.AddNewRow(1, ivanov));
        ASSERT_TRUE(month.AddNewRow(1, petrov));
        ASSERT_TRUE(month.AddNewRow(1, sidorov));
        const zorvan::TCancelResult result =
            month.CancelEmployee(c.snils, U(c.surname), U(c.firstName), U(c.patronymic), c.inn);
        EXPECT_EQ(result.Code, c.code);
        EXPECT_EQ(result.Old, U(c.old));
        EXPECT_EQ(Snilses(month.Employees()), c.left);
        // Withdrawing a person moves those after him one place down, and the look-up must give the
        // new places. After Иванов is cancelled, Петров goes from 1 to 0 and Сидоров from 2 to 1.
        for (std::size_t i = 0; i < c.left.size(); ++i) {
            EXPECT_EQ(month.FindBySnils(c.left[i]), static_cast<int>(i));
        }
        // Codes 2, 3 and 4 must remove the person just as 0 does. With code 1 there was nobody to
        // remove, and the list compared above already shows the set unchanged.
        if (c.code != 1) {
            EXPECT_EQ(month.FindBySnils(c.snils), -1);
        }
    }
}

TEST(CancelEmployee, ManyWithdrawalsKeepTheOrderOfTheOthers) {
    // The rows stay in place while the month refers to them; the last one reports the first
    // person again.
    std::vector<szvm::TSZVMFileRec> rows;
    // The СНИЛС run from 10000 to 10999 and the row number equals the offset, which lets the
    // checks below work out who is left. Names stay empty so that a cancellation with empty data
    // matches in full and gives code 0.
    for (int i = 0; i < 1000; ++i) rows.push_back(Row(i, "", "", "", std::to_string(10000 + i)));
    rows.push_back(Row(0, "", "", "", "10000"));
    // The month lets go of its index between the steps: each step builds it again.
    zorvan::TStrakhSotrListByPer month;
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(month.AddNewRow(1, rows[static_cast<std::size_t>(i)]));
    month.ReleaseIndex();
    // The index built anew must contain the people entered before it was released; otherwise 10000
    // would be accepted a second time.
    EXPECT_FALSE(month.AddNewRow(1, rows[1000]));
    month.ReleaseIndex();
    // Withdraws the 500 people with even numbers, 10000, 10002 and so on up to 10998, from all
    // over the list, the first place included.
    for (int i = 0; i < 1000; i += 2) {
        EXPECT_EQ(month.CancelEmployee(std::to_string(10000 + i), "", "", "", "").Code, 0);
    }
    month.ReleaseIndex();
    // An index rebuilt after the withdrawals must leave out those who were withdrawn. If 10000
    // were still found, this would give 0, and the row on the next line would be refused.
    EXPECT_EQ(month.CancelEmployee("10000", "", "", "", "").Code, 1);
    EXPECT_TRUE(month.AddNewRow(1, rows[1000]));
    const auto& left = month.Employees();
    // 500 people with odd numbers remain, and the one reported again makes 501.
    ASSERT_EQ(left.size(), 501U);
    // Place i holds number 2i + 1: place 0 has 1 and place 499 has 999. The person reported again
    // stands behind them at place 500, which is why 10999 is found at 499 and 10000 at 500.
    for (std::size_t i = 0; i < 500; ++i) EXPECT_EQ(left[i].Number, static_cast<int>(2 * i + 1));
    EXPECT_EQ(month.FindBySnils("10999"), 499);
    EXPECT_EQ(month.FindBySnils("10000"), 500);
}

// A month drawn from ПСВ and section 3 records, entered without look-ups, finds them by the
// СНИЛС as SZV-M writes it, and refuses an SZV-M row of a person it holds.
TEST(AddDistinctRecord, EntersRecordsThatLaterLookUpsFind) {
    psv2023::TPSVPersonRec fromPSV;
    // The two records write the СНИЛС with different separators, dashes here and spaces below. The
    // look-ups use bare digits, so both forms must be reduced to the digits.
    fromPSV.Snils = "123-456-789 01";
    rsv2017::TRSVPersonRec fromRSV;
    fromRSV.Snils = "111 222 333 44";
    zorvan::TStrakhSotrListByPer month;
    month.Reserve(2);
    // Nothing checks for a repeated person on this path, so the caller must see to it that each
    // person is entered once.
    month.AddDistinctRecord(1, fromPSV);
    month.AddDistinctRecord(2, fromRSV);
    EXPECT_EQ(month.FindBySnils("11122233344"), 1);
    EXPECT_EQ(month.FindBySnils("12345678901"), 0);
    // The month refers to the rows: they stay in place.
    const szvm::TSZVMFileRec held = Row(1, "", "", "", "11122233344");
    const szvm::TSZVMFileRec added = Row(2, "", "", "", "22233344455");
    // The refusal shows that rows added the usual way are checked against the records entered
    // without look-ups: these digits belong to the second record.
    EXPECT_FALSE(month.AddNewRow(3, held));
    EXPECT_TRUE(month.AddNewRow(3, added));
    // A record without a СНИЛС still takes a place and is counted, making four. It must not
    // disturb the look-ups of the others, so the row added before it is still found at 2.
    const rsv2017::TRSVPersonRec withoutSnils;
    month.AddDistinctRecord(4, withoutSnils);
    EXPECT_EQ(month.Count(), 4U);
    EXPECT_EQ(month.FindBySnils("22233344455"), 2);
}

TEST(ApplyCancellingRow, ReportsWhatDoesNotMatchTheEarlierReport) {
    // The middle part shared by the mismatch messages. It starts with a comma and ends with a
    // space because the person's details go before it and what the month held goes after it, with
    // no separator added.
    const std::string middle =
        ", указанному в отменяющих сведениях, в ранее поданных сведениях СЗВ-М за данный отчётный "
        "период ";
    const struct {
        const char* name;
        szvm::TSZVMFileRec row;
        std::vector<TMsgText> messages;
        std::vector<std::string> left;
        // A difference in the name or ИНН does not stop the comparison of June with July. A
        // cancelled person whom July never had does.
        bool compared;
    } cases[] = {
        {"same person", Ivanov(), {}, {"11122233344", "22233344455"}, true},
        {"nobody with this СНИЛС",
         Row(4, "Орлов", "Олег", "Олегович", "99988877766"),
         {{1,
           "Сотрудник Орлов Олег Олегович со СНИЛС 999-888-777 66, указанный в отменяющих "
           "сведениях, отсутствует в ранее поданных сведениях СЗВ-М за данный отчётный период."}},
         {"12345678901", "11122233344", "22233344455"},
         false},
        {"patronymic differs",
         Row(1, "Иванов", "Иван", "Иваныч", "12345678901", "770100000001"),
         {{0, "По сотруднику Иванов Иван Иваныч со СНИЛС 123-456-789 01" + middle +
                  "указаны ФИО Иванов Иван Иванович."}},
         {"11122233344", "22233344455"},
         true},
        {"ИНН left out",
         Row(1, "Иванов", "Иван", "Иванович", "12345678901"),
         {{0, "По сотруднику Иванов Иван Иванович со СНИЛС 123-456-789 01(ИНН не указан)" + middle +
                  "указан ИНН 770100000001."}},
         {"11122233344", "22233344455"},
         true},
        {"ИНН given where the month had none",
         Row(2, "Петров", "Пётр", "Петрович", "11122233344", "770100000002"),
         {{0, "По сотруднику Петров Пётр Петрович со СНИЛС 111-222-333 44(ИНН 770100000002)" +
                  middle + "указан ИНН <не указан>."}},
         {"12345678901", "22233344455"},
         true},
        {"name and ИНН differ",
         Row(3, "Сидоров", "Сидор", "Петрович", "22233344455", "770100000009"),
         {{0, "По сотруднику Сидоров Сидор Петрович со СНИЛС 222-333-444 55(ИНН 770100000009)" +
                  middle + "указано: Сидоров Сидор Сидорович (ИНН 770100000003)."}},
         {"12345678901", "11122233344"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TZorvanApp app;
        // June is there only so that July has a month before it. Without it the comparison would
        // be impossible in every case, and the check of Compared would prove nothing.
        AddSzvm(app, {.month = 6, .rows = {Ivanov(), Petrov(), Sidorov()}});
        AddSzvm(app, {.formType = 1, .rows = {Ivanov(), Petrov(), Sidorov()}});
        AddSzvm(app, {.formType = 3, .rows = {c.row}});
        Reconcile(app);
        // The first two lists are those of June and of July's initial file, which are in order.
        // Whatever the cancelling row causes is reported on the cancelling file, the third.
        EXPECT_EQ(AllMessages(app), (std::vector<std::vector<TMsgText>>{{}, {}, c.messages}));
        EXPECT_EQ(Snilses(MonthSet(app, 7).Employees()), c.left);
        EXPECT_EQ(Block(app).Compared, c.compared);
    }
}

// The fill dates put the two cancelling files after the initial one of 2016-08-03 and in a fixed
// order. The first withdraws Иванов without a message, so the second looks in a set that no longer
// holds him.
TEST(ApplyCancellingRow, SecondCancellingOfOnePersonFindsNobody) {
    TZorvanApp app;
    AddSzvm(app, {.formType = 1, .rows = {Ivanov(), Petrov()}});
    AddSzvm(app, {.formType = 3, .fillDate = "2016-08-04", .rows = {Ivanov()}});
    AddSzvm(app, {.formType = 3, .fillDate = "2016-08-05", .rows = {Ivanov()}});
    Reconcile(app);
    EXPECT_TRUE(AllMessages(app)[1].empty());
    EXPECT_EQ(AllMessages(app)[2],
              (std::vector<TMsgText>{
                  {1,
                   "Сотрудник Иванов Иван Иванович со СНИЛС 123-456-789 01, указанный в "
                   "отменяющих сведениях, отсутствует в ранее поданных сведениях СЗВ-М за "
                   "данный отчётный период."}}));
    EXPECT_EQ(Snilses(MonthSet(app, 7).Employees()), (std::vector<std::string>{"11122233344"}));
}

// A repeat is judged against the set as it stands at that moment, not against all earlier files.
// Once Иванов is withdrawn, the supplementary row is accepted without a message, goes to the end
// of the list and carries its own file and row numbers.
TEST(ApplyCancellingRow, WithdrawnPersonMayBeReportedAgain) {
    TZorvanApp app;
    AddSzvm(app, {.formType = 1, .fillDate = "2016-08-01", .rows = {Ivanov(), Petrov()}});
    AddSzvm(app, {.formType = 3, .fillDate = "2016-08-02", .rows = {Ivanov()}});
    AddSzvm(app, {.formType = 2, .fillDate = "2016-08-03", .rows = {Ivanov(8)}});
    Reconcile(app);
    EXPECT_EQ(AllMessages(app), (std::vector<std::vector<TMsgText>>{{}, {}, {}}));
    const auto& july = MonthSet(app, 7).Employees();
    EXPECT_EQ(Snilses(july), (std::vector<std::string>{"11122233344", "12345678901"}));
    EXPECT_EQ(july[1].FileNo, 3);
    EXPECT_EQ(july[1].Number, 8);
}

// The comparison takes July as it is after cancelling. Петров is in June's set and gone from
// July's, so he counts as dismissed although the initial July file did report him.
TEST(ApplyCancellingRow, PersonCancelledInTheLastMonthLeavesTheCurrentList) {
    TZorvanApp app;
    AddSzvm(app, {.month = 6, .rows = {Ivanov(), Petrov()}});
    AddSzvm(app, {.month = 7, .rows = {Ivanov(), Petrov()}});
    AddSzvm(app, {.month = 7, .formType = 3, .rows = {Petrov()}});
    Reconcile(app);
    const auto& block = Block(app);
    EXPECT_TRUE(block.Compared);
    EXPECT_EQ(block.LastCount, 1);
    EXPECT_EQ(Fios(block.Current), (std::vector<std::string>{"Иванов Иван Иванович"}));
    EXPECT_EQ(Fios(block.Dismissed), (std::vector<std::string>{"Петров Пётр Петрович"}));
    EXPECT_TRUE(block.Hired.empty());
    EXPECT_TRUE(block.Changed.empty());
}

// Петров appears in three files of July but has one row in the final set. He must therefore be
// counted once, and being in both months he is neither dismissed nor hired.
TEST(ApplyCancellingRow, PersonCancelledAndReportedAgainIsListedOnce) {
    TZorvanApp app;
    AddSzvm(app, {.month = 6, .rows = {Ivanov(), Petrov()}});
    AddSzvm(app, {.month = 7, .rows = {Ivanov(), Petrov()}});
    AddSzvm(app, {.month = 7, .formType = 3, .fillDate = "2016-08-04", .rows = {Petrov()}});
    AddSzvm(app, {.month = 7, .formType = 2, .fillDate = "2016-08-05", .rows = {Petrov()}});
    Reconcile(app);
    const auto& block = Block(app);
    EXPECT_EQ(block.LastCount, 2);
    EXPECT_EQ(Fios(block.Current),
              (std::vector<std::string>{"Иванов Иван Иванович", "Петров Пётр Петрович"}));
    EXPECT_TRUE(block.Dismissed.empty());
}

// ---- Month-to-month comparison --------------------------------------------------------------

struct TPeriods {
    // The compared pair of months, the earlier first. All four fields are 0 when no comparison was
    // made.
    int prevYear, prevMonth, lastYear, lastMonth;
    friend bool operator==(const TPeriods&, const TPeriods&) = default;
};

void PrintTo(const TPeriods& p, std::ostream* out) {
    *out << p.prevYear << "-" << p.prevMonth << " " << p.lastYear << "-" << p.lastMonth;
}

// Only the two latest months count: with March, April and May the pair is April and May. The turn
// of the year is no gap, so December 2016 and January 2017 are compared, while July 2015 and July
// 2016 are not, despite the equal month number.
TEST(CompareLastMonths, ComparesOnlyTwoConsecutiveLatestMonths) {
    const struct {
        const char* name;
        std::vector<std::pair<int, int>> months;  // year, month
        bool compared;
        TPeriods periods;
    } cases[] = {
        {"one month", {{2016, 7}}, false, {0, 0, 0, 0}},
        {"December and January", {{2017, 1}, {2016, 12}}, true, {2016, 12, 2017, 1}},
        {"March and May", {{2016, 3}, {2016, 5}}, false, {0, 0, 0, 0}},
        {"March, April and May", {{2016, 3}, {2016, 4}, {2016, 5}}, true, {2016, 4, 2016, 5}},
        {"same month of another year", {{2015, 7}, {2016, 7}}, false, {0, 0, 0, 0}},
        {"July and January", {{2016, 7}, {2017, 1}}, false, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TZorvanApp app;
        // The case of December and January lists the later month first, so the pair must come from
        // the periods and not from the order of adding.
        for (const auto& [year, month] : c.months) {
            AddSzvm(app, {.month = month, .year = year, .rows = {Ivanov()}});
        }
        Reconcile(app);
        const auto& block = Block(app);
        EXPECT_EQ(block.Compared, c.compared);
        EXPECT_EQ((TPeriods{block.PrevYear, block.PrevMonth, block.LastYear, block.LastMonth}),
                  c.periods);
        EXPECT_EQ(block.LastCount, c.compared ? 1 : 0);
    }
}

// People are matched between the months by СНИЛС. Иванов and Петров keep theirs and are listed as
// changed, one for the name and the other for the lost ИНН. Орлов is the same in both months and
// must appear in none of the three lists.
TEST(CompareMonths, ListsDismissedHiredAndChangedPeople) {
    TZorvanApp app;
    AddSzvm(app,
            {.month = 6,
             .rows = {Ivanov(), Row(2, "Петров", "Пётр", "Петрович", "11122233344", "770100000002"),
                      Sidorov(), Row(4, "Орлов", "Олег", "Олегович", "44455566677")}});
    AddSzvm(app, {.month = 7,
                  .rows = {Row(1, "Иванова", "Мария", "Ивановна", "12345678901", "770100000001"),
                           Row(2, "Петров", "Пётр", "Петрович", "11122233344"),
                           Row(3, "Сидоров", "Сидор", "Сидорович", "22233344456", "770100000003"),
                           Row(4, "Орлов", "Олег", "Олегович", "44455566677"),
                           Row(5, "Новиков", "Нил", "", "55566677788")}});
    Reconcile(app);
    const auto& block = Block(app);
    ASSERT_TRUE(block.Compared);
    EXPECT_EQ(block.LastCount, 5);
    // A changed СНИЛС is a dismissal and a hiring.
    EXPECT_EQ(Fios(block.Dismissed), (std::vector<std::string>{"Сидоров Сидор Сидорович"}));
    // The last digit went from 5 to 6. The dismissed entry shows the СНИЛС of June, and the hired
    // one below shows that of July.
    EXPECT_EQ(block.Dismissed[0].SNILS, "22233344455");
    EXPECT_EQ(block.Dismissed[0].INN, "770100000003");
    EXPECT_EQ(Fios(block.Hired),
              (std::vector<std::string>{"Сидоров Сидор Сидорович", "Новиков Нил "}));
    EXPECT_EQ(block.Hired[0].SNILS, "22233344456");
    ASSERT_EQ(block.Changed.size(), 2U);
    EXPECT_EQ(block.Changed[0].SNILS, "12345678901");
    EXPECT_EQ(block.Changed[0].OldFIO, U("Иванов Иван Иванович"));
    EXPECT_EQ(block.Changed[0].NewFIO, U("Иванова Мария Ивановна"));
    EXPECT_EQ(block.Changed[0].OldINN, "770100000001");
    EXPECT_EQ(block.Changed[0].NewINN, "770100000001");
    EXPECT_EQ(block.Changed[1].SNILS, "11122233344");
    // The name is the same on both sides, so the missing ИНН alone is enough to put a person on
    // this list.
    EXPECT_EQ(block.Changed[1].OldFIO, block.Changed[1].NewFIO);
    EXPECT_EQ(block.Changed[1].OldINN, "770100000002");
    EXPECT_EQ(block.Changed[1].NewINN, "");
}

// ---- SZV-M and RSV-1 comparison ---------------------------------------------------------------

struct TRowView {
    std::string fio;
    std::string snils;
    // The index is the month's place in the quarter: for quarter 3, 0 is July, 1 August and 2
    // September.
    std::array<bool, 3> inRsv, inSzvm;
    // The rows that mention the person, as form letter, file number, slash and row number, in file
    // order. О3/4 is row 4 of file 3, a cancelling one; И, Д and К stand for initial,
    // supplementary and corrective files.
    std::array<std::string, 3> rsvText, szvmText;  // UTF-8
    friend bool operator==(const TRowView&, const TRowView&) = default;
};

void PrintTo(const TRowView& row, std::ostream* out) {
    *out << row.fio << " " << row.snils << " RSV " << row.inRsv[0] << row.inRsv[1] << row.inRsv[2]
         << " [" << row.rsvText[0] << "|" << row.rsvText[1] << "|" << row.rsvText[2] << "] SZVM "
         << row.inSzvm[0] << row.inSzvm[1] << row.inSzvm[2] << " [" << row.szvmText[0] << "|"
         << row.szvmText[1] << "|" << row.szvmText[2] << "]";
}

struct TGroupView {
    int year, quarter;
    std::vector<TRowView> rows;
    friend bool operator==(const TGroupView&, const TGroupView&) = default;
};

// The rows are printed by calling their own PrintTo, so a failed comparison shows whole groups
// with one person per line.
void PrintTo(const TGroupView& group, std::ostream* out) {
    *out << group.year << "/" << group.quarter << ":";
    for (const auto& row : group.rows) {
        *out << "\n  ";
        PrintTo(row, out);
    }
}

// Copies the groups of one insurer into plain structures with UTF-8 text that compare as a whole,
// so a surplus group, row or reference fails the test too. The block number is the insurer's place
// in the protocol, and at() checks it.
std::vector<TGroupView> Groups(const TZorvanApp& app, std::size_t block = 0) {
    std::vector<TGroupView> result;
    for (const auto& group : app.ShortProt().Strakhs().at(block).SZVRSVGroups) {
        TGroupView& view = result.emplace_back(TGroupView{group.Year, group.Quarter, {}});
        for (const auto& diff : group.Items) {
            TRowView& row = view.rows.emplace_back();
            row.fio = cp1251::ToUtf8(diff.FIO);
            row.snils = diff.SNILS;
            row.inRsv = diff.InRSV;
            row.inSzvm = diff.InSZVM;
            for (std::size_t m = 0; m < 3; ++m) {
                row.rsvText[m] = cp1251::ToUtf8(diff.RSVText[m]);
                row.szvmText[m] = cp1251::ToUtf8(diff.SZVMText[m]);
            }
        }
    }
    return result;
}

constexpr std::array<bool, 3> All{true, true, true};
constexpr std::array<bool, 3> None{false, false, false};

// The СНИЛС has dashes here and none in the SZV-M rows. A single row for Иванов in the expected
// groups therefore also proves that the two forms were joined. The one stage covers the whole
// third quarter.
const TRsvPerson IvanovRsv{
    "Иванов", "Иван", "Иванович", "123-456-789 01", {{"01.07.2016", "30.09.2016"}}};

// Иванов is reported for July, August and September (files 1, 2, 3).
void AddThirdQuarter(TZorvanApp& app) {
    AddSzvm(app, {.month = 7, .rows = {Ivanov()}});
    AddSzvm(app, {.month = 8, .rows = {Ivanov()}});
    AddSzvm(app, {.month = 9, .rows = {Ivanov()}});
}

TEST(SZVMRSVComparison, FollowsTheLatestRsvFileOfTheQuarter) {
    // SZV-M and RSV-1 files are numbered separately. The three monthly files take 1 to 3, and the
    // first RSV-1 file is again 1.
    const std::array<std::string, 3> szvm{"И1/1", "И2/1", "И3/1"};
    const struct {
        const char* name;
        // The corrective and cancelling files belong to quarter 12 but name 9 as corrected, so
        // they change quarter 3 and no group for quarter 4 appears. A corrective file that names
        // no period leaves no trace. The lower-case исходная is not recognised as a type, so its
        // references have no letter.
        std::vector<TRsv> files;
        // The latest file replaces the marks instead of adding to them: after a whole quarter, a
        // correction to July and August clears September. A stage covering part of a month marks
        // it, so 01.07 to 10.07 and 05.09 to 30.09 give July and September without August.
        std::array<bool, 3> inRsv;
        // References are written for all three months whether or not the month is marked. That is
        // why a person with no stages, or with unusable dates, has them beside empty marks.
        std::array<std::string, 3> rsvText;
    } cases[] = {
        {"whole quarter", {{.persons = {IvanovRsv}}}, All, {"И1/1", "И1/1", "И1/1"}},
        {"July only",
         {{.persons =
               {{"Иванов", "Иван", "Иванович", "123-456-789 01", {{"01.07.2016", "31.07.2016"}}}}}},
         {true, false, false},
         {"И1/1", "И1/1", "И1/1"}},
        {"two stages",
         {{.persons = {{"Иванов",
                        "Иван",
                        "Иванович",
                        "123-456-789 01",
                        {{"01.07.2016", "10.07.2016"}, {"05.09.2016", "30.09.2016"}}}}}},
         {true, false, true},
         {"И1/1", "И1/1", "И1/1"}},
        {"corrected to July and August",
         {{.persons = {IvanovRsv}},
          {.infoType = "КОРРЕКТИРУЮЩАЯ",
           .quarter = 12,
           .corrYear = 2016,
           .corrQuarter = 9,
           .persons =
               {{"Иванов", "Иван", "Иванович", "123-456-789 01", {{"01.07.2016", "31.08.2016"}}}}}},
         {true, true, false},
         {"И1/1, К2/1", "И1/1, К2/1", "И1/1, К2/1"}},
        {"cancelled",
         {{.persons = {IvanovRsv}},
          {.infoType = "ОТМЕНЯЮЩАЯ",
           .quarter = 12,
           .corrYear = 2016,
           .corrQuarter = 9,
           .persons = {IvanovRsv}}},
         None,
         {"И1/1, О2/1", "И1/1, О2/1", "И1/1, О2/1"}},
        {"without stages",
         {{.persons = {{"Иванов", "Иван", "Иванович", "12345678901", {}}}}},
         None,
         {"И1/1", "И1/1", "И1/1"}},
        {"month not a number 1..12",
         {{.persons =
               {{"Иванов", "Иван", "Иванович", "12345678901", {{"01.00.2016", "30.13.2016"}}}}}},
         None,
         {"И1/1", "И1/1", "И1/1"}},
        {"corrective file naming no corrected period",
         {{.infoType = "КОРРЕКТИРУЮЩАЯ", .persons = {IvanovRsv}}},
         None,
         {"", "", ""}},
        {"unknown information type acts on its corrected period",
         {{.infoType = "исходная", .corrYear = 2016, .corrQuarter = 9, .persons = {IvanovRsv}}},
         All,
         {"1/1", "1/1", "1/1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TZorvanApp app;
        AddThirdQuarter(app);
        for (const TRsv& params : c.files) AddRsv(app, params);
        Reconcile(app);
        EXPECT_EQ(Groups(app), (std::vector<TGroupView>{{2016,
                                                         3,
                                                         {{"Иванов Иван Иванович", "12345678901",
                                                           c.inRsv, All, c.rsvText, szvm}}}}));
    }
}

TEST(SZVMRSVComparison, FollowsTheLatestSzvmRowOfEachMonth) {
    TZorvanApp app;
    AddSzvm(app, {.month = 7, .rows = {Ivanov()}});
    AddSzvm(app, {.month = 8, .rows = {Ivanov()}});
    // Cancelling clears the mark for August but keeps both references, so the expected text is
    // И2/1, О3/4. The later fill date places this file after the August file it cancels.
    AddSzvm(app, {.month = 8, .formType = 3, .fillDate = "2016-09-01", .rows = {Ivanov(4)}});
    AddSzvm(app, {.month = 8, .formType = 2, .fillDate = "2016-09-02", .rows = {Petrov(6)}});
    // The second row has the СНИЛС of Петров but gives a first name only. The latest row replaces
    // the whole name, empty parts included, so no surname is left over from August.
    AddSzvm(app, {.month = 9, .rows = {Ivanov(), Row(2, "", "Анна", "", "11122233344")}});
    // Орлов is known from RSV-1 alone, so his SZV-M side stays empty and he comes after the people
    // from SZV-M. He has no first name, and his row shows the other two parts with one space
    // between them.
    AddRsv(app, {.persons = {
                     IvanovRsv,
                     {"Орлов", "", "Олегович", "999-888-777 66", {{"01.07.2016", "30.09.2016"}}}}});
    Reconcile(app);
    // Files: 1 July, 2 August, 3 August cancelling, 4 August supplementary, 5 September.
    // Names follow the latest entry: Петров's September row gives a name alone.
    EXPECT_EQ(Groups(app), (std::vector<TGroupView>{{2016,
                                                     3,
                                                     {{"Иванов Иван Иванович",
                                                       "12345678901",
                                                       All,
                                                       {true, false, true},
                                                       {"И1/1", "И1/1", "И1/1"},
                                                       {"И1/1", "И2/1, О3/4", "И5/1"}},
                                                      {"Анна",
                                                       "11122233344",
                                                       None,
                                                       {false, true, true},
                                                       {"", "", ""},
                                                       {"", "Д4/6", "И5/2"}},
                                                      {"Орлов Олегович",
                                                       "99988877766",
                                                       All,
                                                       None,
                                                       {"И1/2", "И1/2", "И1/2"},
                                                       {"", "", ""}}}}}));
}

// SZV-M files are sorted by month, so June opens quarter 2 before July opens quarter 3, although
// July is added first. The RSV-1 file then opens quarter 1, which is why the earliest quarter
// stands last.
TEST(SZVMRSVComparison, KeepsQuartersApartInOrderOfCreation) {
    TZorvanApp app;
    AddSzvm(app, {.month = 7, .rows = {Ivanov()}});
    AddSzvm(app, {.month = 6, .rows = {Ivanov()}});
    // A stage across the turn of the year marks no month at all.
    AddRsv(app,
           {.quarter = 3,
            .persons = {
                {"Иванов", "Иван", "Иванович", "123-456-789 01", {{"01.12.2015", "31.03.2016"}}}}});
    Reconcile(app);
    // June is the last month of its quarter and sets the third mark; July is the first of its own.
    // In quarter 1 the RSV-1 references are present although no month is marked.
    EXPECT_EQ(Groups(app), (std::vector<TGroupView>{{2016,
                                                     2,
                                                     {{"Иванов Иван Иванович",
                                                       "12345678901",
                                                       None,
                                                       {false, false, true},
                                                       {"", "", ""},
                                                       {"", "", "И1/1"}}}},
                                                    {2016,
                                                     3,
                                                     {{"Иванов Иван Иванович",
                                                       "12345678901",
                                                       None,
                                                       {true, false, false},
                                                       {"", "", ""},
                                                       {"И2/1", "", ""}}}},
                                                    {2016,
                                                     1,
                                                     {{"Иванов Иван Иванович",
                                                       "12345678901",
                                                       None,
                                                       None,
                                                       {"И1/1", "И1/1", "И1/1"},
                                                       {"", "", ""}}}}}));
}

// An insurer without SZV-M files still gets a result with its quarter, but no block in the
// protocol. The first insurer's row shows no RSV-1 marks, so files of different insurers are not
// mixed even for the same person.
TEST(SZVMRSVComparison, InsurerWithRsvFilesOnlyGetsNoRows) {
    TZorvanApp app;
    AddThirdQuarter(app);
    AddRsv(app, {.persons = {IvanovRsv}, .inn = "7701000002"});
    Reconcile(app);
    ASSERT_EQ(app.Results().size(), 2U);
    EXPECT_EQ(app.Results()[1].Quarters.size(), 1U);
    EXPECT_EQ(app.Results()[1].Quarters[0].Against, zorvan::TQuarterSource::RSV1);
    ASSERT_EQ(app.ShortProt().Strakhs().size(), 1U);
    ASSERT_EQ(Groups(app).size(), 1U);
    EXPECT_EQ(Groups(app)[0].rows[0].inRsv, None);
}

TEST(TRSVSZVZorvRec, FindsAPersonByTheDigitsOfTheSnils) {
    zorvan::TRSVSZVZorvRec quarter;
    // The quarter is set before people are added, so that month 7 and the dates of the stages can
    // be placed: in quarter 3 of 2016, July and August are the first two months.
    quarter.Year = 2016;
    quarter.Quarter = 3;
    quarter.AddSZVMPerson(1, 1, "A", "B", "C", "12345678901", 7, 1);
    // These digits are the same as in the call above, so the existing person is extended and takes
    // over the name D, E, F. No second person appears.
    quarter.AddRSVPerson(1, 1, "D", "E", "F", "123-456-789 01", {"01.07.2016"}, {"31.08.2016"},
                         U("ИСХОДНАЯ"));
    // A shorter СНИЛС is a person of its own, although the longer one starts with the same nine
    // digits.
    quarter.AddSZVMPerson(1, 2, "G", "", "", "123-456-789", 7, 1);
    ASSERT_EQ(quarter.Persons().size(), 2U);
    EXPECT_EQ(quarter.FindPerson("123-456-789 01"), 0);
    EXPECT_EQ(quarter.FindPerson("12345678901"), 0);
    EXPECT_EQ(quarter.FindPerson("123-456-789"), 1);
    // Ten digits: one fewer than the first person has and one more than the second. The digits
    // must agree in full, so nobody is found.
    EXPECT_EQ(quarter.FindPerson("1234567890"), -1);
    EXPECT_EQ(quarter.Persons()[0].Surname, "D");
    EXPECT_EQ(quarter.Persons()[0].InRSV, (std::array<bool, 3>{true, true, false}));
    // A stage without an end date marks nothing.
    quarter.AddRSVPerson(2, 1, "D", "E", "F", "12345678901", {"01.07.2016", "01.09.2016"},
                         {"31.07.2016"}, U("КОРРЕКТИРУЮЩАЯ"));
    // August was marked by the earlier file and is cleared, because this file's one complete stage
    // covers July only.
    EXPECT_EQ(quarter.Persons()[0].InRSV, (std::array<bool, 3>{true, false, false}));
    // Neither file covers September, yet both left a reference there. References are gathered from
    // file to file, while the marks are replaced.
    EXPECT_EQ(quarter.Persons()[0].RSVRefs[2].size(), 2U);
    EXPECT_EQ(quarter.Persons()[0].RSVRefs[2][1].FormType, 2);
}

}  // namespace
}  // namespace tarvello
