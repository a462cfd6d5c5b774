#include "readers/rsv2017.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/testkit.h"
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

TEST(TRSV2017FileLoad, ReadsBytesAsTheFileAndSaysWhereItsXMLFails) {
    TRSV2017File fromFile;
    ASSERT_TRUE(fromFile.LoadFromFile(Data("primary_501.xml")));
    TRSV2017File f;
    ASSERT_TRUE(f.LoadFromBytes(testkit::ReadBytes(Data("primary_501.xml")), "primary_501.xml"));
    EXPECT_EQ(f.FileName, fromFile.FileName);
    EXPECT_EQ(f.Persons.size(), fromFile.Persons.size());
    EXPECT_EQ(f.Headcount, fromFile.Headcount);

    const std::string broken = "<?xml version=\"1.0\"?><Файл><Документ></Файл>";
    EXPECT_FALSE(f.LoadFromBytes(W(broken.c_str()), "broken.xml"));
    EXPECT_EQ(cp1251::ToUtf8(f.ErrorText), "Файл содержит форматные ошибки. Чтение невозможно.");
    EXPECT_EQ(f.XMLStatus, xmlwork::TXMLStatus::EndElementMissing);
    EXPECT_EQ(f.XMLOffset, W(broken.c_str()).find(W("<Документ>")));
}

}  // namespace
}  // namespace tarvello::rsv2017
