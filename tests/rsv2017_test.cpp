/*
 * Checks what TRSV2017File takes from a report. Stored data files cover whole documents, while
 * TCalcText and PersonXml build small ones in which a case changes only the part it is about.
 * LoadCalc converts such a text to windows-1251, writes it to disk and reads it back through
 * LoadFromFile, so both kinds take the same path. Literals here are UTF-8 and the reader's texts
 * are windows-1251, so texts with Russian letters are converted on one side before they are
 * compared. A refused file is judged by ErrorText, an accepted one by its fields and its Errors
 * and Warnings.
 */
#include "readers/rsv2017.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "tests/testkit.h"
#include "text/cp1251.h"

namespace tarvello::rsv2017 {
namespace {

// Expected messages passed through W compare directly with the reader's windows-1251 texts. Utf8
// and cp1251::ToUtf8 go the other way, where a mismatch should print readably.
std::string W(const char* utf8) { return cp1251::FromUtf8(utf8); }

// TARVELLO_TEST_DATA has to be defined by the build as the root of the test data; it is not set
// here.
std::filesystem::path Data(const char* name) {
    return std::filesystem::path(TARVELLO_TEST_DATA) / "rsv2017" / name;
}

// "Смирнова 1:paid 3:paid": the person's name and rows as one line, for whole-record checks.
std::string Describe(const TRSVPersonRec& p) {
    // An absent part still leaves its bar, so a missing patronymic and ИНН show as
    // "Asanov|Bakyt||194-310-857-72||#2" and a value cannot slip unnoticed into its neighbour's
    // place.
    std::string text =
        cp1251::ToUtf8(p.Surname.str() + "|" + p.FirstName.str() + "|" + p.Patronymic.str()) + "|" +
        p.Snils.str() + "|" + p.Inn.str() + "|#" + std::to_string(p.Number) +
        (p.Annulled ? "|annulled" : "");
    // Rows keep their order and repeats: two rows of November give "11:paid 11:paid", so merging
    // or sorting them in the reader would change the text. Sums are left out and have tests of
    // their own.
    for (const TRSVPayRec& row : p.Payments) {
        text += ' ';
        text += std::to_string(row.Month);
        text += row.Paid ? ":paid" : ":zero";
    }
    return text;
}

std::vector<std::string> DescribeAll(const TRSV2017File& f) {
    std::vector<std::string> all;
    // Comparing the whole list checks the number and order of persons as well as what each one
    // holds.
    for (const TRSVPersonRec& p : f.Persons) all.push_back(Describe(p));
    return all;
}

TEST(TRSV2017FileLoad, ReadsHeaderEmployerHeadcountAndPersonsOfEachShape) {
    struct TCase {
        const char* file;
        const char* name;  // UTF-8
        // The period is the code as the file gives it and the quarter is what the reader derives
        // from it: 21 gives 1, 52 gives 2, 86 gives 4.
        int corr, period, year, quarter;
        const char* docDate;
        const char* inn;
        const char* kpp;
        std::array<std::int64_t, 3> headcount;
        // Tells a file without headcounts from one whose counts are zero, since Headcount is {0,
        // 0, 0} in both.
        bool hasHeadcount;
        std::vector<std::string> persons;  // UTF-8, as Describe writes them
    };
    // Expected months are calendar months even where a file gives the place within the quarter: in
    // quarter 2, places 1 and 3 are months 4 and 6.
    const TCase cases[] = {
        // Calendar months, both СНИЛС forms, a zero row, a person without payments, two tariffs
        // summed (the health insurance count and the social insurance block are not counted).
        {"primary_501.xml",
         "ООО \"Ромашка\" & Ко",
         0,
         21,
         2017,
         1,
         "28.04.2017",
         "7701234567",
         "770101001",
         {4, 3, 3},
         true,
         {"Смирнова|Алла|Викторовна|105-728-364 52|770200451395|#1 1:paid 3:paid",
          "Asanov|Bakyt||194-310-857-72||#2 1:zero 2:paid",
          "Зайцева|Полина|Игоревна|126-807-439 69|371100382630|#7"}},
        // Positions within the quarter, a calendar month too, no "Номер" (positions count),
        // an annulling record, the later headcount path, a reorganisation period code.
        {"later_shape.xml",
         "ООО Ромашка",
         2,
         52,
         2024,
         2,
         "22.07.2024",
         "7701234567",
         "770101001",
         {3, 4, 4},
         true,
         {"Смирнова|Алла|Викторовна|105-728-364 52||#1 4:paid 6:paid",
          "Белоусова|Кира||187-625-031 94||#2|annulled",
          "Ершова|Ирина||119-874-306 93||#3 5:paid"}},
        // An entrepreneur: a person's ИНН, the name as the employer's, no КПП, no headcount.
        {"entrepreneur.xml",
         "Смирнова Алла Викторовна",
         1,
         33,
         2017,
         3,
         "30.10.2017",
         "370200451395",
         "",
         {0, 0, 0},
         false,
         {"Гусев|Константин|Петрович|112-963-078 48||#1 8:paid"}},
        // The 2023+ shape of an individual employer ("НПФЛ" with "ФИО"), its deregistration code
        // for the year, two rows of one month, an annulling record (of a corrective).
        {"individual_508.xml",
         "Гусева Вера Павловна",
         1,
         86,
         2025,
         4,
         "20.01.2026",
         "370200451395",
         "",
         {1, 2, 2},
         true,
         {"Рахимов|Бахтиёр|Алишерович|176-259-041 88|352524193106|#1 10:paid 11:paid 11:paid "
          "12:zero",
          "Белоусова|Кира||187-625-031-94||#2|annulled",
          "Ершова|Ирина||119-874-306 93||#3 12:paid"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.file);
        // A new object for each file, so that nothing expected here can be left over from the case
        // before.
        TRSV2017File f;
        // A failed load ends the whole test, because the fields compared below would then mean
        // nothing; the reader's own reason is printed with the failure.
        ASSERT_TRUE(f.LoadFromFile(Data(c.file))) << cp1251::ToUtf8(f.ErrorText);
        EXPECT_EQ(cp1251::ToUtf8(f.OrgName), c.name);
        EXPECT_EQ(f.CorrNumber, c.corr);
        EXPECT_EQ(f.PeriodCode, c.period);
        EXPECT_EQ(f.Year, c.year);
        EXPECT_EQ(f.Quarter, c.quarter);
        EXPECT_EQ(f.DocDate, c.docDate);
        EXPECT_EQ(f.Inn, c.inn);
        EXPECT_EQ(f.Kpp, c.kpp);
        EXPECT_EQ(f.Headcount, c.headcount);
        EXPECT_EQ(f.HasHeadcount, c.hasHeadcount);
        EXPECT_EQ(DescribeAll(f), c.persons);
        // Annulling records in a corrective, zero rows and two rows of one month are all
        // legitimate, so none of them may produce a message.
        EXPECT_TRUE(f.Errors.empty());
        EXPECT_TRUE(f.Warnings.empty());
    }
}

// A month's sum is the sum of all its rows, whatever their categories; a zero row is a row.
TEST(TRSVPersonRec, SumsEveryRowOfAMonth) {
    TRSV2017File f;
    ASSERT_TRUE(f.LoadFromFile(Data("individual_508.xml")));
    // The cases index Persons directly, up to 2, so a shorter list has to stop the test before it
    // is read out of range.
    ASSERT_EQ(f.Persons.size(), 3u);
    // Sums are in kopecks: 1760000 is 17600.00. The flag separates a zero row from no row at all:
    // person 0 has a sum of 0 in both month 12 and month 9, but a row only in month 12.
    const struct {
        std::size_t person;
        int month;
        bool hasRow;
        std::int64_t sum;
    } cases[] = {{0, 10, true, 1760000}, {0, 11, true, 4400050}, {0, 12, true, 0},
                 {0, 9, false, 0},       {1, 10, false, 0},      {2, 11, false, 0},
                 {2, 12, true, 4700000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.person) + " " + std::to_string(c.month));
        EXPECT_EQ(f.Persons[c.person].HasRowIn(c.month), c.hasRow);
        EXPECT_EQ(f.Persons[c.person].SumIn(c.month), c.sum);
    }
    // Sums too large to add up stay at the limit instead of wrapping round.
    TRSVPersonRec huge;
    // Each row is just under 10^17 kopecks and the 64-bit limit is about 9.22 * 10^18, so 92 rows
    // still fit and the 93rd would pass it. The remaining rows check that the total stays at the
    // limit once it is reached.
    for (int i = 0; i < 100; ++i)
        huge.Payments.push_back(TRSVPayRec{1, true, 99'999'999'999'999'999});
    EXPECT_EQ(huge.SumIn(1), std::numeric_limits<std::int64_t>::max());
}

TEST(QuarterOfPeriodCode, KnowsEveryQuarterCode) {
    // Zero stands for a code that belongs to no quarter. Codes 22, 82 and 87 lie right beside
    // known ones, so a check by range would let them through, and 1 shows that a bare quarter
    // number is not a code.
    const struct {
        int code;
        int quarter;
    } cases[] = {{21, 1}, {51, 1}, {83, 1}, {31, 2}, {52, 2}, {84, 2}, {33, 3}, {53, 3}, {85, 3},
                 {34, 4}, {90, 4}, {86, 4}, {22, 0}, {82, 0}, {87, 0}, {0, 0},  {1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(QuarterOfPeriodCode(c.code), c.quarter);
    }
}

// An unreadable person costs only that person: the load still succeeds, the reason goes to Errors,
// and the persons after it are read.
TEST(TRSV2017FileLoad, LeavesOutAPersonItCannotReadAndNamesThem) {
    TRSV2017File f;
    ASSERT_TRUE(f.LoadFromFile(Data("bad_person.xml")));
    // The one person left keeps number 3 instead of becoming 1, so the number in the list and the
    // one in its warning point to the same record.
    EXPECT_EQ(DescribeAll(f),
              std::vector<std::string>{"Зайцева|Полина||126-807-439 69||#3 2:paid"});
    // A message names the person as far as the file allows: the first has a name and a СНИЛС to
    // quote, the second only its number. The first СНИЛС has all eleven digits but lacks the
    // separator before the last two, which is enough to refuse it.
    EXPECT_EQ(f.Errors,
              (std::vector<std::string>{
                  W("Сведения о лице № 1 (Смирнова Алла, СНИЛС 105-728-36452) не прочитаны: "
                    "СНИЛС не указан или указан неверно."),
                  W("Сведения о лице № 2 не прочитаны: нет сведений о физическом лице "
                    "(ДанФЛПолуч).")}));
    // A month outside the quarter is a problem of that row only.
    EXPECT_EQ(f.Warnings, std::vector<std::string>{W(
                              "Сведения о лице № 3 (Зайцева Полина, СНИЛС 126-807-439 69): строка "
                              "выплат пропущена, месяц \"07\" не относится к кварталу.")});
}

TEST(TRSV2017FileLoad, RefusesAFileThatIsNotThisReport) {
    // Each reason tells what stopped the reading, with the offending value where there is one.
    // Period code 22 is refused because QuarterOfPeriodCode gives 0 for it, and without a quarter
    // the months could not be checked.
    const struct {
        const char* file;
        const char* reason;
    } cases[] = {
        {"other_form.xml",
         "Файл не является расчётом по страховым взносам: форма по КНД 1151006 вместо 1151111."},
        {"wrong_root.xml", "Файл не является расчётом по страховым взносам (КНД 1151111)."},
        {"unknown_period.xml", "Неизвестный код отчётного периода \"22\". Чтение невозможно."},
        {"no_such_file.xml", "Не удалось прочитать файл."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // ErrorText starts fresh for each file, so a reason cannot be carried over from the
        // previous refusal.
        TRSV2017File f;
        EXPECT_FALSE(f.LoadFromFile(Data(c.file)));
        EXPECT_EQ(cp1251::ToUtf8(f.ErrorText), c.reason);
    }
}

TEST(TRSV2017FileLoad, ReadsBytesAsTheFileAndSaysWhereItsXMLFails) {
    // The load from disk serves as the expected result for the load from memory.
    TRSV2017File fromFile;
    ASSERT_TRUE(fromFile.LoadFromFile(Data("primary_501.xml")));
    TRSV2017File f;
    // Bytes carry no name of their own, so the caller passes the one that LoadFromFile takes from
    // the path.
    ASSERT_TRUE(f.LoadFromBytes(testkit::ReadBytes(Data("primary_501.xml")), "primary_501.xml"));
    EXPECT_EQ(f.FileName, fromFile.FileName);
    EXPECT_EQ(f.Persons.size(), fromFile.Persons.size());
    EXPECT_EQ(f.Headcount, fromFile.Headcount);

    // <Документ> is opened and never closed, so the parser meets </Файл> while it still waits for
    // </Документ>.
    const std::string broken = "<?xml version=\"1.0\"?><Файл><Документ></Файл>";
    // The object already holds a successful load, so this also checks that a second load on it
    // reports its own failure.
    EXPECT_FALSE(f.LoadFromBytes(W(broken.c_str()), "broken.xml"));
    EXPECT_EQ(cp1251::ToUtf8(f.ErrorText), "Файл содержит форматные ошибки. Чтение невозможно.");
    EXPECT_EQ(f.XMLStatus, xmlwork::TXMLStatus::EndElementMissing);
    // The offset counts bytes from zero and points to the tag left open, not to the </Файл> where
    // the mismatch shows. The search has to run on the converted text: <Файл> takes 6 bytes in
    // windows-1251 and 10 in UTF-8, so the offset is 21 + 6 = 27 and not 31.
    EXPECT_EQ(f.XMLOffset, W(broken.c_str()).find(W("<Документ>")));
}

// A calculation of ООО Ромашка for the 1st quarter: its header attributes, section 3 and the
// headcount blocks given (UTF-8), written as windows-1251 and read.
struct TCalcText {
    // "0" makes a primary calculation and a higher number a corrective, which decides how an
    // annulling mark is treated.
    std::string corr = "0";
    // Persons and tariffs may both stay empty: the calculation still loads, with nobody in it.
    std::string persons;
    std::string tariffs;
    std::string payer = R"(<НПЮЛ НаимОрг="ООО Ромашка" ИННЮЛ="7701234567" КПП="770101001"/>)";
    // Kept apart from the name on disk, which LoadCalc takes as its own argument, so a test can
    // make the two differ.
    std::string fileId = "NO_RASCHSV_id";
};

TRSV2017File LoadCalc(const TCalcText& c, const char* fileName = "NO_RASCHSV_test.xml") {
    // The period is fixed at code 21 of 2017, so rows have to use months 01 to 03 to belong to the
    // quarter. The fields are pasted in without escaping and must already be valid XML.
    const std::string text = R"(<?xml version="1.0" encoding="windows-1251"?>
<Файл ИдФайл=")" + c.fileId + R"(" ВерсФорм="5.01">
  <Документ КНД="1151111" ДатаДок="28.04.2017" НомКорр=")" +
                             c.corr + R"(" Период="21" ОтчетГод="2017">
    <СвНП>)" + c.payer + R"(</СвНП>
    <РасчетСВ>
      <ОбязПлатСВ>)" + c.tariffs +
                             R"(</ОбязПлатСВ>
)" + c.persons + R"(
    </РасчетСВ>
  </Документ>
</Файл>
)";
    testkit::TTempDir dir;
    // The text declares windows-1251, so its bytes must be in that encoding; written as UTF-8, the
    // Russian element names would not match.
    testkit::WriteBytes(dir.Path() / fileName, cp1251::FromUtf8(text));
    TRSV2017File f;
    // An ASSERT would return without a value, which a function returning an object cannot do, so a
    // failed load is recorded and the caller goes on with what was read.
    EXPECT_TRUE(f.LoadFromFile(dir.Path() / fileName)) << cp1251::ToUtf8(f.ErrorText);
    return f;
}

// One person of section 3: its СНИЛС, surname, rows "month=sum" and the annulling mark.
std::string PersonXml(const char* snils, const char* surname,
                      std::vector<std::pair<const char*, const char*>> rows = {},
                      bool annulling = false) {
    // The first name is fixed as Анна, and the expected messages rely on it. The annulling
    // attribute is left out altogether unless asked for, instead of being written as 0.
    std::string text = std::string("<ПерсСвСтрахЛиц") + (annulling ? R"( ПрАннулир="1")" : "") +
                       R"(><ДанФЛПолуч СНИЛС=")" + snils + R"("><ФИО Фамилия=")" + surname +
                       R"(" Имя="Анна"/></ДанФЛПолуч>)";
    // Without rows the whole payment block is absent, not present and empty.
    if (!rows.empty()) {
        text += "<СвВыплСВОПС><СвВыпл>";
        for (const auto& [month, sum] : rows) {
            // Month and sum stay texts all the way into the XML, so that values such as "abc" or
            // an empty sum reach the reader unchanged.
            text += std::string(R"(<СвВыплМК Месяц=")") + month + R"(" КодКатЛиц="НР" СумВыпл=")" +
                    sum + R"("/>)";
        }
        text += "</СвВыпл></СвВыплСВОПС>";
    }
    return text + "</ПерсСвСтрахЛиц>\n";
}

std::vector<std::string> Utf8(const std::vector<std::string>& texts) {
    std::vector<std::string> result;
    for (const std::string& text : texts) result.push_back(cp1251::ToUtf8(text));
    return result;
}

TEST(TRSV2017FileLoad, CountsOnlyAPlainDecimalSumAboveZeroAsAPaymentAndNamesTheOthers) {
    // Starts with the quote that closes the refused value, so each case ends its own part right
    // after that value.
    const char* const notASum =
        "\" за месяц \"01\" не является десятичным числом, выплата не учтена.";
    // A negative sum is kept with its sign but does not count as paid: "-1000.00" gives -100000
    // and a warning. A text that is not a number gives 0 and a warning, while a plain zero gives 0
    // silently. A single decimal digit means tens of kopecks, so "45000.5" is 4500050.
    const struct {
        const char* sum;
        bool paid;
        std::int64_t kopecks;
        std::string warning;  // UTF-8, after the person's title; empty for none
    } cases[] = {
        {"45000", true, 4500000, ""},
        {"45000.5", true, 4500050, ""},
        {" 0.01 ", true, 1, ""},
        {"0.00", false, 0, ""},
        {"-0.00", false, 0, ""},
        {"-1000.00", false, -100000,
         ": отрицательная сумма выплат \"-1000.00\" за месяц \"01\", выплата не учтена."},
        {"abc", false, 0, std::string(": сумма выплат \"abc") + notASum},
        {"", false, 0, std::string(": сумма выплат \"") + notASum},
        {"1e5", false, 0, std::string(": сумма выплат \"1e5") + notASum},
        {"0x10", false, 0, std::string(": сумма выплат \"0x10") + notASum},
        {"+5", false, 0, std::string(": сумма выплат \"+5") + notASum},
        {"–100.00", false, 0, std::string(": сумма выплат \"–100.00") + notASum},
        {"100.005", false, 0, std::string(": сумма выплат \"100.005") + notASum},
        {"1,5", false, 0, std::string(": сумма выплат \"1,5") + notASum},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sum);
        TCalcText text;
        text.persons = PersonXml("105-728-364 52", "Смирнова", {{"01", c.sum}});
        const TRSV2017File f = LoadCalc(text);
        ASSERT_EQ(f.Persons.size(), 1u);
        // The row stays in the list even when its sum is refused; only its flag and sum show the
        // refusal.
        ASSERT_EQ(f.Persons[0].Payments.size(), 1u);
        EXPECT_EQ(f.Persons[0].Payments[0].Paid, c.paid);
        EXPECT_EQ(f.Persons[0].Payments[0].Sum, c.kopecks);
        // With a single row in the month, the month's answer has to agree with the flag of that
        // row.
        EXPECT_EQ(f.Persons[0].PaidIn(1), c.paid);
        std::vector<std::string> want;
        // An empty warning means that no message at all is expected, so the list stays empty
        // instead of holding the bare title.
        if (!c.warning.empty()) {
            want.push_back("Сведения о лице № 1 (Смирнова Анна, СНИЛС 105-728-364 52)" + c.warning);
        }
        EXPECT_EQ(Utf8(f.Warnings), want);
    }
}

TEST(TRSV2017FileLoad, SumsHeadcountsInSixtyFourBitsAndNamesACountThatIsNotOne) {
    // Builds one tariff block with its three monthly counts. The tariff code matters because
    // warnings quote it to tell the blocks apart.
    const auto block = [](const char* tariff, const char* m1, const char* m2, const char* m3) {
        return std::string(R"(<РасчСВ_ОПС_ОМС ТарифПлат=")") + tariff +
               R"("><РасчСВ_ОПС><КолСтрахЛицВс Кол1Посл3М=")" + m1 + R"(" Кол2Посл3М=")" + m2 +
               R"(" Кол3Посл3М=")" + m3 + R"("/></РасчСВ_ОПС></РасчСВ_ОПС_ОМС>)";
    };
    // Nine digits is the longest count accepted. Three blocks of 999999999 add up to 2999999997,
    // above the 32-bit limit of 2147483647. They share one tariff code, so this also shows that
    // equal codes are added and not merged.
    const std::string big = block("01", "999999999", "999999999", "1");
    // In the second case five of the six values are refused and count as 0, so only the "2" of the
    // third month is left. The warnings follow the file: block by block, and month by month within
    // a block.
    const struct {
        const char* what;
        std::string tariffs;
        std::array<std::int64_t, 3> want;
        std::vector<std::string> warnings;  // UTF-8
    } cases[] = {
        {"three large blocks", big + big + big, {2999999997, 2999999997, 3}, {}},
        {"not whole numbers",
         block("01", "abc", "-1", "2") + block("02", "1.0", "", "+3"),
         {0, 0, 2},
         {"Численность застрахованных лиц Кол1Посл3М \"abc\" (тариф \"01\") не является целым "
          "неотрицательным числом (до 9 цифр) и принята равной 0.",
          "Численность застрахованных лиц Кол2Посл3М \"-1\" (тариф \"01\") не является целым "
          "неотрицательным числом (до 9 цифр) и принята равной 0.",
          "Численность застрахованных лиц Кол1Посл3М \"1.0\" (тариф \"02\") не является целым "
          "неотрицательным числом (до 9 цифр) и принята равной 0.",
          "Численность застрахованных лиц Кол2Посл3М \"\" (тариф \"02\") не является целым "
          "неотрицательным числом (до 9 цифр) и принята равной 0.",
          "Численность застрахованных лиц Кол3Посл3М \"+3\" (тариф \"02\") не является целым "
          "неотрицательным числом (до 9 цифр) и принята равной 0."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TCalcText text;
        text.tariffs = c.tariffs;
        const TRSV2017File f = LoadCalc(text);
        // The flag tells that headcount blocks are present, not that their values are good: it
        // stays true even with five counts refused.
        EXPECT_TRUE(f.HasHeadcount);
        EXPECT_EQ(f.Headcount, c.want);
        EXPECT_EQ(Utf8(f.Warnings), c.warnings);
    }
}

TEST(TRSV2017FileLoad, NamesARepeatedSnilsWithBothRecordsAndKeepsAPrimarysAnnulledPerson) {
    const char* const repeats =
        ". Ни одни из этих сведений не сверяются: лицо показано как расхождение.";
    const char* const annulInPrimary =
        ": признак аннулирования (ПрАннулир) в первичном расчёте недопустим, сведения учтены.";
    // Repeats are found by the digits of the СНИЛС, so "112-963-078 48" and "112-963-078-48" are
    // one person, though each message quotes the form its record uses. An annulled record takes no
    // part in the search, which lets a corrective hold the old and the new record side by side.
    const struct {
        const char* what;
        const char* corr;
        std::string persons;
        // The index of the first record with the same СНИЛС, or -1. Indexes start at 0 and the
        // numbers in messages at 1, so 0 reads as "№ 1". A third record points to the first one,
        // not to the second.
        std::vector<int> repeatOf;
        // The flag as the reader leaves it, not as the file has it: in a primary the mark is
        // dropped with a warning, so the record is false here.
        std::vector<bool> annulled;
        std::vector<std::string> errors;    // UTF-8
        std::vector<std::string> warnings;  // UTF-8
    } cases[] = {
        {"one СНИЛС in both forms",
         "0",
         PersonXml("112-963-078 48", "Гусева", {{"01", "100"}}) +
             PersonXml("105-728-364 52", "Смирнова") +
             PersonXml("112-963-078-48", "Гусева", {{"02", "100"}}),
         {-1, -1, 0},
         {false, false, false},
         {std::string("Сведения о лице № 3 (Гусева Анна, СНИЛС 112-963-078-48): СНИЛС повторяет "
                      "сведения о лице № 1") +
          repeats},
         {}},
        {"three times",
         "1",
         PersonXml("112-963-078 48", "Гусева") + PersonXml("112-963-078 48", "Гусева") +
             PersonXml("112-963-078 48", "Гусева"),
         {-1, 0, 0},
         {false, false, false},
         {std::string("Сведения о лице № 2 (Гусева Анна, СНИЛС 112-963-078 48): СНИЛС повторяет "
                      "сведения о лице № 1") +
              repeats,
          std::string("Сведения о лице № 3 (Гусева Анна, СНИЛС 112-963-078 48): СНИЛС повторяет "
                      "сведения о лице № 1") +
              repeats},
         {}},
        // A corrective withdraws the old record and gives the new one, in either order.
        {"annulment beside the new record",
         "1",
         PersonXml("112-963-078 48", "Гусева", {{"01", "100"}}) +
             PersonXml("112-963-078 48", "Гусева", {}, true),
         {-1, -1},
         {false, true},
         {},
         {}},
        // A primary has nothing to annul: the mark is named and the record counts, so it repeats.
        {"annulment in a primary",
         "0",
         PersonXml("112-963-078 48", "Гусева", {}, true) +
             PersonXml("112-963-078 48", "Гусева", {{"01", "100"}}),
         {-1, 0},
         {false, false},
         {std::string("Сведения о лице № 2 (Гусева Анна, СНИЛС 112-963-078 48): СНИЛС повторяет "
                      "сведения о лице № 1") +
          repeats},
         {std::string("Сведения о лице № 1 (Гусева Анна, СНИЛС 112-963-078 48)") + annulInPrimary}},
        {"annulled paid person of a primary",
         "0",
         PersonXml("112-963-078 48", "Гусева", {{"01", "100"}}, true),
         {-1},
         {false},
         {},
         {std::string("Сведения о лице № 1 (Гусева Анна, СНИЛС 112-963-078 48)") + annulInPrimary}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TCalcText text;
        text.corr = c.corr;
        text.persons = c.persons;
        const TRSV2017File f = LoadCalc(text);
        // Gathered into lists so that one comparison covers every person and also catches a
        // missing or extra one.
        std::vector<int> repeatOf;
        std::vector<bool> annulled;
        for (const TRSVPersonRec& p : f.Persons) {
            repeatOf.push_back(p.RepeatOf);
            annulled.push_back(p.Annulled);
        }
        EXPECT_EQ(repeatOf, c.repeatOf);
        EXPECT_EQ(annulled, c.annulled);
        EXPECT_EQ(Utf8(f.Errors), c.errors);
        EXPECT_EQ(Utf8(f.Warnings), c.warnings);
    }
}

TEST(TRSV2017FileLoad, IsNamedByItsFileNameAndRefusesTwoPayers) {
    // The internal identifier may be empty or copied from another file: the name on disk counts.
    for (const char* fileId : {"", "NO_RASCHSV_other"}) {
        TCalcText text;
        text.fileId = fileId;
        // The name keeps its capital extension, so it is taken as it stands on disk and not
        // normalised.
        EXPECT_EQ(LoadCalc(text, "NO_RASCHSV_mine.XML").FileName, "NO_RASCHSV_mine.XML");
    }
    const std::string org = R"(<НПЮЛ НаимОрг="ООО Ромашка" ИННЮЛ="7701234567" КПП="770101001"/>)";
    const std::string person =
        R"(<НПИП ИННФЛ="370200451395"><ФИОИП Фамилия="Смирнова" Имя="Алла"/></НПИП>)";
    // Two payers of different kinds in both orders, and one kind twice: the reader has to count
    // payers, since checking for a mix of kinds would miss the last case.
    for (const std::string& payer : {org + person, person + org, org + org}) {
        SCOPED_TRACE(payer);
        TCalcText text;
        text.payer = payer;
        testkit::TTempDir dir;
        // Written out here because LoadCalc expects every load to succeed, and this one has to be
        // refused. There is no РасчетСВ element, yet the reason given is the repeated payer.
        const std::string xml = R"(<?xml version="1.0" encoding="windows-1251"?>
<Файл ИдФайл="x"><Документ КНД="1151111" ДатаДок="28.04.2017" НомКорр="0" Период="21" ОтчетГод="2017"><СвНП>)" +
                                payer + "</СвНП></Документ></Файл>";
        testkit::WriteBytes(dir.Path() / "NO_RASCHSV_two.xml", cp1251::FromUtf8(xml));
        TRSV2017File f;
        EXPECT_FALSE(f.LoadFromFile(dir.Path() / "NO_RASCHSV_two.xml"));
        EXPECT_EQ(cp1251::ToUtf8(f.ErrorText),
                  "Плательщик страховых взносов указан более одного раза (НПЮЛ, НПИП, НПФЛ). "
                  "Чтение невозможно.");
    }
}

}  // namespace
}  // namespace tarvello::rsv2017
