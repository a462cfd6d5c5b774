#include "readers/rsv2017.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "text/cp1251.h"

namespace tarvello::rsv2017 {
namespace {

std::string W(const char* utf8) { return cp1251::FromUtf8(utf8); }

std::filesystem::path Data(const char* name) {
    return std::filesystem::path(TARVELLO_TEST_DATA) / "rsv2017" / name;
}

// "Смирнова 1:paid 3:paid": the person's name and rows as one line, for whole-record checks.
std::string Describe(const TRSVPersonRec& p) {
    std::string text = cp1251::ToUtf8(p.Surname + "|" + p.FirstName + "|" + p.Patronymic) + "|" +
                       p.Snils + "|" + p.Inn + "|#" + std::to_string(p.Number) +
                       (p.Annulled ? "|annulled" : "");
    for (const TRSVPayRec& row : p.Payments) {
        text += ' ';
        text += std::to_string(row.Month);
        text += row.Paid ? ":paid" : ":zero";
    }
    return text;
}

std::vector<std::string> DescribeAll(const TRSV2017File& f) {
    std::vector<std::string> all;
    for (const TRSVPersonRec& p : f.Persons) all.push_back(Describe(p));
    return all;
}

TEST(TRSV2017FileLoad, ReadsHeaderEmployerHeadcountAndPersonsOfEachShape) {
    struct TCase {
        const char* file;
        const char* name;  // UTF-8
        int corr, period, year, quarter;
        const char* docDate;
        const char* inn;
        const char* kpp;
        std::array<int, 3> headcount;
        bool hasHeadcount;
        std::vector<std::string> persons;  // UTF-8, as Describe writes them
    };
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
        // for the year, two rows of one month, an annulling record.
        {"individual_508.xml",
         "Гусева Вера Павловна",
         0,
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
        TRSV2017File f;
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
        EXPECT_TRUE(f.Errors.empty());
        EXPECT_TRUE(f.Warnings.empty());
    }
}

// A month's sum is the sum of all its rows, whatever their categories; a zero row is a row.
TEST(TRSVPersonRec, SumsEveryRowOfAMonth) {
    TRSV2017File f;
    ASSERT_TRUE(f.LoadFromFile(Data("individual_508.xml")));
    ASSERT_EQ(f.Persons.size(), 3u);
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
    for (int i = 0; i < 100; ++i)
        huge.Payments.push_back(TRSVPayRec{1, true, 99'999'999'999'999'999});
    EXPECT_EQ(huge.SumIn(1), std::numeric_limits<std::int64_t>::max());
}

TEST(QuarterOfPeriodCode, KnowsEveryQuarterCode) {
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

TEST(TRSV2017FileLoad, LeavesOutAPersonItCannotReadAndNamesThem) {
    TRSV2017File f;
    ASSERT_TRUE(f.LoadFromFile(Data("bad_person.xml")));
    EXPECT_EQ(DescribeAll(f),
              std::vector<std::string>{"Зайцева|Полина||126-807-439 69||#3 2:paid"});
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
        TRSV2017File f;
        EXPECT_FALSE(f.LoadFromFile(Data(c.file)));
        EXPECT_EQ(cp1251::ToUtf8(f.ErrorText), c.reason);
    }
}

}  // namespace
}  // namespace tarvello::rsv2017
