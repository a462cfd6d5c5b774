/*
 * Feeds report files built in memory, and one on disk, to TPSVFile and compares the header,
 * employer, persons and messages it fills in. ErrorText goes with a false result and a refused
 * file; Errors tells of persons left out and Warnings of persons kept with a sum of zero, both
 * with a true result. PSV sets the parts that vary into a fixed frame of windows-1251 bytes, and
 * the Describe helpers flatten the loaded persons to UTF-8 strings, so that a whole list is
 * compared at once.
 */
#include "readers/psv2023.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/testkit.h"
#include "text/cp1251.h"

namespace tarvello::psv2023 {
namespace {

std::string W(std::string_view utf8) { return cp1251::FromUtf8(utf8); }

// A whole file as windows-1251 bytes: the document's attributes, the employer block and the
// persons, all written in UTF-8 here.
std::string PSV(std::string_view docAttrs, std::string_view payer, std::string_view persons) {
    // The parts are pasted in as raw XML, so a quote or ampersand inside a value must arrive
    // escaped, as in Org. The file identifier is the same for each call, even with the
    // entrepreneur as employer, so an INN taken from it instead of the employer block would be
    // noticed. Conversion comes last, over the whole text, to agree with the encoding declared in
    // its first line.
    std::string text = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";
    text +=
        "<Файл ИдФайл=\"NO_PERSSVFL_7701_7701_7701234567770101001_20260216_0001\" "
        "ВерсПрог=\"Зарплата 3.1\" ВерсФорм=\"5.01\">\r\n\t<Документ ";
    text += docAttrs;
    text += ">\r\n\t\t<СвНП>";
    text += payer;
    text +=
        "</СвНП>\r\n\t\t<Подписант ПрПодп=\"1\"><ФИО Фамилия=\"Орлов\" Имя=\"Илья\"/></Подписант>";
    text += persons;
    text += "\r\n\t</Документ>\r\n</Файл>\r\n";
    return W(text);
}

// A header that loads: code 01 for January, year 2026, correction number 0. Tests about employers
// and persons use it so that a failure there does not come from the header.
constexpr std::string_view Primary =
    "КНД=\"1151162\" ДатаДок=\"16.02.2026\" НомКорр=\"0\" Период=\"01\" ОтчетГод=\"2026\" "
    "КодНО=\"7701\" ПоМесту=\"214\"";
constexpr std::string_view Org =
    "<НПЮЛ НаимОрг=\"ООО &quot;Ромашка&quot;\" ИННЮЛ=\"7701234567\" КПП=\"770101001\"/>";

// Surname|FirstName|Patronymic|СНИЛС|ИНН|#number sum[|annulled], for whole-record checks.
std::string Describe(const TPSVPersonRec& p) {
    // The name parts are converted because they can hold Cyrillic. The sum is printed as stored, a
    // whole number of hundredths, so 45000.50 appears as 4500050.
    return cp1251::ToUtf8(p.Surname.str() + "|" + p.FirstName.str() + "|" + p.Patronymic.str()) +
           "|" + p.Snils.str() + "|" + p.Inn.str() + "|#" + std::to_string(p.Number) + " " +
           std::to_string(p.Sum) + (p.Annulled ? "|annulled" : "");
}

std::vector<std::string> DescribeAll(const TPSVFile& f) {
    std::vector<std::string> all;
    for (const TPSVPersonRec& p : f.Persons) all.push_back(Describe(p));
    return all;
}

// Messages are held in windows-1251; converting them lets the expectations stay plain literals and
// keeps a failed comparison readable.
std::vector<std::string> ToUtf8(const std::vector<std::string>& texts) {
    std::vector<std::string> all;
    for (const std::string& text : texts) all.push_back(cp1251::ToUtf8(text));
    return all;
}

TEST(TPSVFileLoad, ReadsHeaderEmployerAndPersonsOfBothEmployerKinds) {
    struct TCase {
        const char* what;
        std::string bytes;
        bool person;  // an individual employer
        const char* inn;
        const char* kpp;
        const char* ogrnip;
        const char* name;
        int corr;
        const char* period;
        int month;
        std::vector<std::string> persons;
    };
    // The period does not come from the document date: the second case is dated January 2027 and
    // still gives month 12 of 2026, from DE and the year attribute. Two records with one SNILS
    // both stay in the list, and a first name without a surname is enough to keep a person. A
    // report without persons loads without error.
    const TCase cases[] = {
        // Both СНИЛС forms, a zero sum written "0", a person without ИНН or patronymic, a sum
        // without decimals, blanks around values.
        {"organisation",
         PSV(Primary, Org,
             "<ПерсСвФЛ ИННФЛ=\"770200451395\" СНИЛС=\"105-728-364 52\" СумВыпл=\"45000.50\">"
             "<ФИО Фамилия=\"Смирнова\" Имя=\"Алла\" Отчество=\"Викторовна\"/></ПерсСвФЛ>"
             "<ПерсСвФЛ СНИЛС=\"194-310-857-72\" СумВыпл=\"0\"><ФИО Фамилия=\"Asanov\" "
             "Имя=\"Bakyt\"/></ПерсСвФЛ>"
             "<ПерсСвФЛ СНИЛС=\" 126-807-439 69 \" СумВыпл=\" 1200 \"><ФИО Фамилия=\"Зайцева\" "
             "Имя=\"Полина\"/></ПерсСвФЛ>"),
         false,
         "7701234567",
         "770101001",
         "",
         "ООО \"Ромашка\"",
         0,
         "01",
         1,
         {"Смирнова|Алла|Викторовна|105-728-364 52|770200451395|#1 4500050",
          "Asanov|Bakyt||194-310-857-72||#2 0", "Зайцева|Полина||126-807-439 69||#3 120000"}},
        // An entrepreneur: a person's ИНН, ОГРНИП, the name as the employer's; a corrective with
        // an annulled record (its sum kept as written) and a deregistration period code.
        {"individual",
         PSV("КНД=\"1151162\" ДатаДок=\"10.01.2027\" НомКорр=\"2\" Период=\"DE\" "
             "ОтчетГод=\"2026\"",
             "<НПФЛ ИННФЛ=\"370200451395\" ОГРНИП=\"304370234500012\"><ФИО Фамилия=\"Гусева\" "
             "Имя=\"Вера\" Отчество=\"Павловна\"/></НПФЛ>",
             "<ПерсСвФЛ ПрАннулир=\"1\" СНИЛС=\"112-963-078 48\" СумВыпл=\"15000.00\">"
             "<ФИО Фамилия=\"Гусев\" Имя=\"Константин\"/></ПерсСвФЛ>"
             "<ПерсСвФЛ СНИЛС=\"112-963-078 48\" СумВыпл=\"0.00\"><ФИО Имя=\"Константин\"/>"
             "</ПерсСвФЛ>"),
         true,
         "370200451395",
         "",
         "304370234500012",
         "Гусева Вера Павловна",
         2,
         "DE",
         12,
         {"Гусев|Константин||112-963-078 48||#1 1500000|annulled",
          "|Константин||112-963-078 48||#2 0"}},
        // No persons at all, a reorganisation period code.
        {"empty",
         PSV("КНД=\"1151162\" ДатаДок=\"01.06.2026\" НомКорр=\"0\" Период=\"75\" "
             "ОтчетГод=\"2026\"",
             Org, ""),
         false,
         "7701234567",
         "770101001",
         "",
         "ООО \"Ромашка\"",
         0,
         "75",
         5,
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TPSVFile f;
        ASSERT_TRUE(f.LoadFromBytes(c.bytes, "NO_PERSSVFL_test.xml"))
            << cp1251::ToUtf8(f.ErrorText);
        EXPECT_EQ(f.FileName, "NO_PERSSVFL_test.xml");
        EXPECT_EQ(f.FileId, "NO_PERSSVFL_7701_7701_7701234567770101001_20260216_0001");
        EXPECT_EQ(cp1251::ToUtf8(f.ProgramVersion), "Зарплата 3.1");
        EXPECT_EQ(f.FormatVersion, "5.01");
        EXPECT_EQ(f.Knd, "1151162");
        EXPECT_EQ(f.EmployerIsPerson, c.person);
        EXPECT_EQ(f.Inn, c.inn);
        EXPECT_EQ(f.Kpp, c.kpp);
        EXPECT_EQ(f.Ogrnip, c.ogrnip);
        EXPECT_EQ(cp1251::ToUtf8(f.OrgName), c.name);
        EXPECT_EQ(f.CorrNumber, c.corr);
        EXPECT_EQ(f.PeriodCode, c.period);
        EXPECT_EQ(f.Month, c.month);
        EXPECT_EQ(f.Year, 2026);
        // Values are trimmed but not rewritten: the SNILS with a hyphen before its last two digits
        // keeps it, while the one padded with blanks loses the blanks.
        EXPECT_EQ(DescribeAll(f), c.persons);
        EXPECT_TRUE(f.Errors.empty());
        EXPECT_TRUE(f.Warnings.empty());
        EXPECT_TRUE(f.ErrorText.empty());
    }
}

TEST(MonthOfPeriodCode, KnowsEveryCodeFamilyAndNothingElse) {
    // Three families give a month: 01 to 12 directly, 71 to 82 less 70, and letter pairs, where
    // the first letter counts quarters from A and the second the month within the quarter from C.
    // So CD is 2 * 3 + 2 = 8 and DE is 3 * 3 + 3 = 12. Zero means an unknown code; length and
    // letter case must match, so 1, 001 and ac give 0.
    const struct {
        std::string_view code;
        int month;
    } cases[] = {{"01", 1},  {"09", 9}, {"12", 12}, {"71", 1}, {"76", 6}, {"82", 12},
                 {"AC", 1},  {"AD", 2}, {"AE", 3},  {"BC", 4}, {"CD", 8}, {"DE", 12},
                 {"00", 0},  {"13", 0}, {"70", 0},  {"83", 0}, {"21", 0}, {"1", 0},
                 {"001", 0}, {"", 0},   {"AF", 0},  {"EC", 0}, {"ac", 0}, {"AB", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(MonthOfPeriodCode(c.code), c.month);
    }
    // Cyrillic letters that look like the Latin ones are not the code.
    EXPECT_EQ(MonthOfPeriodCode(W("АС")), 0);
}

TEST(TPSVFileLoad, LeavesOutAPersonItCannotReadAndCountsABadSumAsNoPayment) {
    // A true result does not mean that everyone was read. The first three records are dropped, for
    // a SNILS without its last separator, for no SNILS at all and for a patronymic standing alone,
    // and a caller learns of them only from Errors.
    TPSVFile f;
    ASSERT_TRUE(f.LoadFromBytes(
        PSV(Primary, Org,
            "<ПерсСвФЛ СНИЛС=\"105-728-36452\" СумВыпл=\"1.00\"><ФИО Фамилия=\"Смирнова\" "
            "Имя=\"Алла\"/></ПерсСвФЛ>"
            "<ПерсСвФЛ СумВыпл=\"1.00\"/>"
            "<ПерсСвФЛ СНИЛС=\"126-807-439 69\" СумВыпл=\"1.00\"><ФИО Отчество=\"Игоревна\"/>"
            "</ПерсСвФЛ>"
            "<ПерсСвФЛ СНИЛС=\"119-874-306 93\" СумВыпл=\"-5.00\"><ФИО Фамилия=\"Ершова\" "
            "Имя=\"Ирина\"/></ПерсСвФЛ>"
            "<ПерсСвФЛ СНИЛС=\"187-625-031 94\" СумВыпл=\"12,50\"><ФИО Фамилия=\"Белоусова\"/>"
            "</ПерсСвФЛ>"
            "<ПерсСвФЛ СНИЛС=\"112-963-078 48\"><ФИО Фамилия=\"Гусев\"/></ПерсСвФЛ>"
            "<ПерсСвФЛ ПрАннулир=\"1\" СНИЛС=\"105-728-364 52\" СумВыпл=\"x\"><ФИО "
            "Фамилия=\"Смирнова\"/></ПерсСвФЛ>"),
        "f.xml"));
    // Numbers count the records of the file and not the persons kept, so the first one here is 4
    // and matches the number in its message. A negative sum, a decimal comma, a missing attribute
    // and the annulled record's x all become 0.
    EXPECT_EQ(DescribeAll(f), (std::vector<std::string>{
                                  "Ершова|Ирина||119-874-306 93||#4 0",
                                  "Белоусова|||187-625-031 94||#5 0",
                                  "Гусев|||112-963-078 48||#6 0",
                                  "Смирнова|||105-728-364 52||#7 0|annulled",
                              }));
    // The brackets hold what could be read of the person: name and SNILS for the first, patronymic
    // and SNILS for the third. The second record has neither, so its message has no brackets.
    EXPECT_EQ(ToUtf8(f.Errors),
              (std::vector<std::string>{
                  "Сведения о лице № 1 (Смирнова Алла, СНИЛС 105-728-36452) не прочитаны: "
                  "СНИЛС не указан или указан неверно.",
                  "Сведения о лице № 2 не прочитаны: СНИЛС не указан или указан неверно.",
                  "Сведения о лице № 3 (Игоревна, СНИЛС 126-807-439 69) не прочитаны: не "
                  "указаны ни фамилия, ни имя."}));
    // The annulled record's sum is never used, so it draws no warning.
    EXPECT_EQ(ToUtf8(f.Warnings),
              (std::vector<std::string>{
                  "Сведения о лице № 4 (Ершова Ирина, СНИЛС 119-874-306 93): сумма выплат "
                  "\"-5.00\" указана неверно, выплаты месяца считаются равными нулю.",
                  "Сведения о лице № 5 (Белоусова, СНИЛС 187-625-031 94): сумма выплат "
                  "\"12,50\" указана неверно, выплаты месяца считаются равными нулю.",
                  "Сведения о лице № 6 (Гусев, СНИЛС 112-963-078 48): сумма выплат \"\" "
                  "указана неверно, выплаты месяца считаются равными нулю."}));
}

TEST(TPSVFileLoad, RefusesAFileThatIsNotThisReport) {
    // Builds a header with the right form code in which a case changes the period, year or
    // correction number alone, so that a refusal can be put down to that one value.
    const auto doc = [](std::string_view period, std::string_view year, std::string_view corr) {
        return "КНД=\"1151162\" ДатаДок=\"16.02.2026\" НомКорр=\"" + std::string(corr) +
               "\" Период=\"" + std::string(period) + "\" ОтчетГод=\"" + std::string(year) + "\"";
    };
    // The form code is judged before the period: the first case also has period 21, which is
    // refused further down, yet the reason names the code 1151111. The right code does not help
    // under another root element. An empty employer block and one without an INN give the same
    // reason. A correction number of -1 is refused just as text would be, while 0 and 2 load
    // elsewhere.
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"another form",
         PSV("КНД=\"1151111\" ДатаДок=\"16.02.2026\" НомКорр=\"0\" Период=\"21\" "
             "ОтчетГод=\"2026\"",
             Org, ""),
         "Файл не является персонифицированными сведениями о физических лицах: форма по КНД "
         "1151111 вместо 1151162."},
        {"wrong root", W("<?xml version=\"1.0\"?><ЭДПФР><Документ КНД=\"1151162\"/></ЭДПФР>"),
         "Файл не является персонифицированными сведениями о физических лицах (КНД 1151162)."},
        {"no document", W("<?xml version=\"1.0\"?><Файл/>"),
         "Файл не является персонифицированными сведениями о физических лицах (КНД 1151162)."},
        {"not XML", W("<?xml version=\"1.0\"?><Файл><Документ></Файл>"),
         "Файл содержит форматные ошибки. Чтение невозможно."},
        {"no employer ИНН", PSV(Primary, "<НПЮЛ НаимОрг=\"ООО\" КПП=\"770101001\"/>", ""),
         "Не указан ИНН плательщика страховых взносов. Чтение невозможно."},
        {"no employer", PSV(Primary, "", ""),
         "Не указан ИНН плательщика страховых взносов. Чтение невозможно."},
        {"a quarter's code", PSV(doc("21", "2026", "0"), Org, ""),
         "Неизвестный код отчётного периода \"21\". Чтение невозможно."},
        {"month 13", PSV(doc("13", "2026", "0"), Org, ""),
         "Неизвестный код отчётного периода \"13\". Чтение невозможно."},
        {"before the report existed", PSV(doc("12", "2022", "0"), Org, ""),
         "Неверно указан отчётный год \"2022\". Чтение невозможно."},
        {"year not a number", PSV(doc("01", "20x6", "0"), Org, ""),
         "Неверно указан отчётный год \"20x6\". Чтение невозможно."},
        {"correction not a number", PSV(doc("01", "2026", "-1"), Org, ""),
         "Неверно указан номер корректировки \"-1\". Чтение невозможно."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TPSVFile f;
        EXPECT_FALSE(f.LoadFromBytes(c.bytes, "f.xml"));
        EXPECT_EQ(cp1251::ToUtf8(f.ErrorText), c.reason);
        EXPECT_TRUE(f.Persons.empty());
    }
}

TEST(TPSVFileLoad, ReadsAFileByPathAndStartsAfreshEachTime) {
    testkit::TTempDir dir;
    // The upper-case extension does not hinder loading, and FileName takes the last part of the
    // path without its folder.
    const std::filesystem::path path = dir.Path() / "NO_PERSSVFL_x.XML";
    testkit::WriteBytes(path, PSV(Primary, Org,
                                  "<ПерсСвФЛ СНИЛС=\"105-728-364 52\" СумВыпл=\"1.00\"><ФИО "
                                  "Фамилия=\"Смирнова\"/></ПерсСвФЛ>"));
    TPSVFile f;
    ASSERT_TRUE(f.LoadFromFile(path)) << cp1251::ToUtf8(f.ErrorText);
    EXPECT_EQ(f.FileName, "NO_PERSSVFL_x.XML");
    EXPECT_EQ(f.Persons.size(), 1u);
    // The object still holds the first file here. Its persons and INN must be gone once the second
    // load fails, or a caller would find one file's data beside another file's error.
    EXPECT_FALSE(f.LoadFromFile(dir.Path() / "missing.xml"));
    EXPECT_EQ(cp1251::ToUtf8(f.ErrorText), "Не удалось прочитать файл.");
    EXPECT_TRUE(f.Persons.empty());
    EXPECT_TRUE(f.Inn.empty());
}

}  // namespace
}  // namespace tarvello::psv2023
