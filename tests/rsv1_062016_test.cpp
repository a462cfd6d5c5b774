/*
 * Loads РСВ-1 sample files and checks what the reader keeps, what it drops and what it says about
 * it. Three outcomes are told apart: a full read, a read that drops some persons with a message
 * for each, and a failed read. A failure comes from a fatal error in the file or from having no
 * readable person. Expected messages are put together by the helpers at the top, in cp1251 like
 * the reader's own, and compared whole. One object may load several files in turn, each load
 * starting from a cleared state.
 */
#include "readers/rsv1_062016.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/testkit.h"
#include "text/cp1251.h"

namespace tarvello::rsv1_062016 {
namespace {

// Takes UTF-8 source text and gives the cp1251 form in which the reader keeps both values and
// messages.
std::string W(const char* utf8) { return cp1251::FromUtf8(utf8); }

std::filesystem::path Data(const char* name) {
    return std::filesystem::path(TARVELLO_TEST_DATA) / "rsv1_062016" / name;
}

// Messages name the whole path the reader was given.
std::string NoChildren(const char* tag, const std::filesystem::path& path) {
    // The path is converted separately by FromPath, since it is not a UTF-8 literal like the two
    // texts around it.
    return W(tag) + cp1251::FromPath(path) +
           W(" не содержит дочерних элементов. Чтение невозможно.");
}

// The position counts the children of the bundle from 1, the inventory included, so it is not an
// index into Persons.
std::string PersonFailed(int position, const char* detail) {
    return W("Запись о сотруднике с индексом ") + std::to_string(position) +
           W(" прочитать не удалось. ") + W(detail);
}

const char* const BadStart = "Не заполнена или неправильно заполнена дата начала периода.";
const char* const BadEnd = "Не заполнена или неправильно заполнена дата окончания периода.";

std::string ErrorsUtf8(const TRSV1File& f) {
    std::string all;
    // Converted to UTF-8 so that a failing check prints legible text; the comparisons themselves
    // use the cp1251 strings.
    for (const auto& e : f.Errors) all += cp1251::ToUtf8(e) + "\n";
    return all;
}

TEST(TRSV1FileLoad, ReadsTheInventoryAndEveryPerson) {
    TRSV1File f;
    ASSERT_TRUE(f.LoadFromFile(Data("full.xml"))) << ErrorsUtf8(f);
    EXPECT_TRUE(f.HasPersons);
    EXPECT_TRUE(f.Errors.empty());
    // The name comes from inside the document: the file that was opened is called full.xml.
    EXPECT_EQ(f.FileName, "PFR-700-Y-2016-ORG-087-654-321098-DCK-00001-DPT-000000-DCK-00000.XML");
    // The order of the two steps matters for blanks written as character references. Decoding
    // first turns them into plain blanks and trimming removes them; in CompileDate below, trimming
    // comes first and the blank at the end survives.
    EXPECT_EQ(f.OrgName, W("ООО \"Ромашка\""));  // decoded, then trimmed
    EXPECT_EQ(f.RegNumber, "087-654-321098");
    EXPECT_EQ(f.Inn, "7701234567");
    EXPECT_EQ(f.Kpp, "770101001");
    EXPECT_EQ(f.InfoType, W("КОРРЕКТИРУЮЩАЯ"));
    EXPECT_EQ(f.BatchNumber, "00001");
    EXPECT_EQ(f.Quarter, 3);
    EXPECT_EQ(f.Year, 2016);
    EXPECT_EQ(f.CorrQuarter, 2);
    EXPECT_EQ(f.CorrYear, 2016);
    EXPECT_EQ(f.CompileDate, "10.10.2016 ");  // trimmed, then decoded

    ASSERT_EQ(f.Persons.size(), 2u);
    const TRSVSotrRec& p0 = f.Persons[0];
    EXPECT_EQ(p0.Number, "2");
    // The two persons write the СНИЛС differently, and both forms are kept as they are. Code that
    // matches persons has to bring them to one form itself.
    EXPECT_EQ(p0.Snils, "123-456-789 01");  // kept in the printed form
    EXPECT_EQ(p0.Surname, W("Д'Артаньян"));
    EXPECT_EQ(p0.FirstName, W("Шарль"));
    EXPECT_EQ(p0.Patronymic, "");
    EXPECT_EQ(p0.FillDate, " 10.10.2016 ");  // decoded, blanks kept
    ASSERT_EQ(p0.Stages.size(), 2u);
    EXPECT_EQ(p0.Stages[0].StartDate, "01.07.2016");
    EXPECT_EQ(p0.Stages[0].EndDate, "31.07.2016");
    EXPECT_EQ(p0.Stages[1].StartDate, "01.09.2016");
    EXPECT_EQ(p0.Stages[1].EndDate, "30.09.2016");
    const TRSVSotrRec& p1 = f.Persons[1];
    EXPECT_EQ(p1.Surname, W("Петров"));
    EXPECT_EQ(p1.Patronymic, W("Иванович"));
    EXPECT_EQ(p1.Snils, "98765432100");
    // A person without any period of service is accepted: the empty list is not an error.
    EXPECT_TRUE(p1.Stages.empty());
}

TEST(TRSV1FileLoad, DropsAFailingPersonAndKeepsTheOthers) {
    TRSV1File f;
    // The result is true although one person was lost, so a caller that must know about dropped
    // persons has to look at Errors too.
    EXPECT_TRUE(f.LoadFromFile(Data("one_of_three_fails.xml")));
    ASSERT_EQ(f.Persons.size(), 2u);
    EXPECT_EQ(f.Persons[0].Surname, W("Иванов"));
    EXPECT_EQ(f.Persons[1].Surname, W("Сидоров"));
    // The inventory is the bundle's first child, so the second person stands at position 3.
    EXPECT_EQ(f.Errors, std::vector<std::string>{PersonFailed(3, BadStart)});
}

TEST(TRSV1FileLoad, FailsWhenEveryPersonFailsAndNamesEachOne) {
    TRSV1File f;
    // With no person left the whole read fails, and the messages of the single persons are all
    // there is to explain it.
    EXPECT_FALSE(f.LoadFromFile(Data("all_persons_fail.xml")));
    EXPECT_FALSE(f.HasPersons);
    EXPECT_TRUE(f.Persons.empty());
    // There is one entry per person, in file order. The person at position 3 has three faults,
    // joined by line breaks within that entry: checking goes on after the missing name to both
    // dates. The vector therefore has three elements and not five.
    const std::vector<std::string> want = {
        PersonFailed(
            2,
            "В блоке СВЕДЕНИЯ_О_СУММЕ_ВЫПЛАТ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ отсутствуют дочерние элементы."),
        PersonFailed(3, "В блоке ФИО отсутствуют дочерние элементы (фамилия, имя, отчество).") +
            "\r\n" + W(BadStart) + "\r\n" + W(BadEnd),
        PersonFailed(
            4,
            "В блоке СтажевыйПериод должно быть ровно три дочерних элемента: номер строки, "
            "дата начала и дата окончания периода."),
    };
    EXPECT_EQ(f.Errors, want);
}

TEST(TRSV1FileReasonText, GivesTheErrorsAsOneLineOrSaysThereAreNoPersons) {
    TRSV1File f;
    ASSERT_FALSE(f.LoadFromFile(Data("all_persons_fail.xml")));
    // ErrorText is the same content on one line: the line breaks inside an entry and the gaps
    // between entries both become a single blank.
    EXPECT_EQ(f.ErrorText,
              PersonFailed(2,
                           "В блоке СВЕДЕНИЯ_О_СУММЕ_ВЫПЛАТ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ отсутствуют "
                           "дочерние элементы.") +
                  " " +
                  PersonFailed(3,
                               "В блоке ФИО отсутствуют дочерние элементы (фамилия, имя, "
                               "отчество).") +
                  " " + W(BadStart) + " " + W(BadEnd) + " " +
                  PersonFailed(4,
                               "В блоке СтажевыйПериод должно быть ровно три дочерних элемента: "
                               "номер строки, дата начала и дата окончания периода."));

    // A bundle with its inventory and nobody in it fails without an error of its own.
    const testkit::TTempDir dir;
    const std::filesystem::path path = dir.Path() / "inventory_only.xml";
    // The text is converted to cp1251 before writing, so the bytes agree with the encoding named
    // in the declaration.
    testkit::WriteBytes(path, W("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
                                "<ФайлПФР><ПачкаВходящихДокументов>"
                                "<СВЕДЕНИЯ_ПО_ПАЧКЕ_ДОКУМЕНТОВ_РАЗДЕЛА_6>"
                                "<ТипСведений>ИСХОДНАЯ</ТипСведений>"
                                "</СВЕДЕНИЯ_ПО_ПАЧКЕ_ДОКУМЕНТОВ_РАЗДЕЛА_6>"
                                "</ПачкаВходящихДокументов></ФайлПФР>"));
    // The same object is used again, so the empty Errors also shows that the three earlier
    // messages are gone. Here a read fails with nothing in Errors; the reason is in ErrorText
    // alone, and failure has to be told by the return value.
    ASSERT_FALSE(f.LoadFromFile(path));
    EXPECT_TRUE(f.Errors.empty());
    EXPECT_EQ(f.ErrorText, W("Нет сведений о застрахованных лицах."));
}

TEST(TRSV1FileLoad, ReadsBytesAsTheFileAndNamesTheFileGiven) {
    TRSV1File fromFile;
    ASSERT_TRUE(fromFile.LoadFromFile(Data("full.xml")));
    TRSV1File f;
    // The bytes come from the same file, so both ways of loading have to agree. The second
    // argument is just the name for messages; nothing is opened by it.
    ASSERT_TRUE(f.LoadFromBytes(testkit::ReadBytes(Data("full.xml")), "full.xml"));
    EXPECT_EQ(f.Inn, fromFile.Inn);
    EXPECT_EQ(f.Persons.size(), fromFile.Persons.size());
    EXPECT_EQ(f.ErrorText, "");

    // Empty input counts as broken XML: there is no declaration, and the offset of the fault is 0.
    // The given name appears in the message in cp1251.
    EXPECT_FALSE(f.LoadFromBytes("", "в памяти.xml"));
    EXPECT_EQ(f.ErrorText, W("Ошибка разбора XML-файла в памяти.xml"));
    EXPECT_EQ(f.XMLStatus, xmlwork::TXMLStatus::NoDeclaration);
    EXPECT_EQ(f.XMLOffset, 0u);
}

TEST(TRSV1FileLoad, CountsPositionsWithinEachBundle) {
    TRSV1File f;
    EXPECT_TRUE(f.LoadFromFile(Data("two_bundles.xml")));
    ASSERT_EQ(f.Persons.size(), 2u);
    EXPECT_EQ(f.Persons[0].Surname, W("Иванов"));
    EXPECT_EQ(f.Persons[1].Surname, W("Сидоров"));
    // The failing person is the first child of its bundle, hence position 1. As counting starts
    // again with each bundle, the same position may occur more than once in Errors.
    EXPECT_EQ(f.Errors, std::vector<std::string>{PersonFailed(1, BadEnd)});
}

// The inventory is optional. Without it the texts stay empty and the numbers stay 0, so a quarter
// or year of 0 means that none was read.
TEST(TRSV1FileLoad, ReadsPersonsOfABundleWithoutInventory) {
    TRSV1File f;
    EXPECT_TRUE(f.LoadFromFile(Data("no_inventory.xml")));
    EXPECT_EQ(f.Persons.size(), 1u);
    EXPECT_EQ(f.OrgName, "");
    EXPECT_EQ(f.Inn, "");
    EXPECT_EQ(f.InfoType, "");
    EXPECT_EQ(f.Quarter, 0);
    EXPECT_EQ(f.Year, 0);
    EXPECT_EQ(f.CorrQuarter, 0);
    EXPECT_EQ(f.CorrYear, 0);
}

TEST(TRSV1FileLoad, FailsWholeWithOneMessageNamingThePath) {
    const auto path = [](const char* name) { return Data(name); };
    // For messages that do not end in the sentence about missing children, which NoChildren would
    // add.
    const auto plain = [](const char* before, const char* name, const char* after) {
        return W(before) + cp1251::FromPath(Data(name)) + W(after);
    };
    // Each case is fatal and is expected to leave exactly one message. A quarter or year that
    // cannot be read as a number gets the same wording as a tag with no children, so the text
    // alone does not tell the two apart.
    const struct {
        const char* file;
        std::string error;
    } cases[] = {
        {"does_not_exist.xml", plain("Не удалось прочитать файл ", "does_not_exist.xml", "")},
        {"not_xml.xml", plain("Ошибка разбора XML-файла ", "not_xml.xml", "")},
        {"szvm_root.xml",
         plain("XML-файл ", "szvm_root.xml", " не является файлом, относящимся к РСВ-1.")},
        {"utf8.xml", plain("XML-файл ", "utf8.xml", " не является файлом, относящимся к РСВ-1.")},
        {"root_without_children.xml",
         NoChildren("Корневой тэг XML-файла ", path("root_without_children.xml"))},
        {"empty_bundle.xml",
         NoChildren("Тэг ПачкаВходящихДокументов XML-файла ", path("empty_bundle.xml"))},
        {"empty_inventory.xml",
         NoChildren("Тэг СВЕДЕНИЯ_ПО_ПАЧКЕ_ДОКУМЕНТОВ_РАЗДЕЛА_6 (опись пачки) XML-файла ",
                    path("empty_inventory.xml"))},
        {"empty_compiler.xml",
         NoChildren("Тэг СоставительПачки описи пачки в XML-файле ", path("empty_compiler.xml"))},
        {"empty_tax_number.xml",
         NoChildren("Тэг НалоговыйНомер тэга СоставительПачки описи пачки в XML-файле ",
                    path("empty_tax_number.xml"))},
        {"empty_batch_number.xml",
         NoChildren("Тэг НомерПачки описи пачки в XML-файле ", path("empty_batch_number.xml"))},
        {"empty_period.xml",
         NoChildren("Тэг ОтчетныйПериод описи пачки в XML-файле ", path("empty_period.xml"))},
        {"empty_quarter.xml", NoChildren("Тэг Квартал тэга ОтчетныйПериод описи пачки в XML-файле ",
                                         path("empty_quarter.xml"))},
        {"year_word.xml",
         NoChildren("Тэг Год тэга ОтчетныйПериод описи пачки в XML-файле ", path("year_word.xml"))},
        // An empty corrected period is reported under the name of the reporting period.
        {"empty_corrected_period.xml", NoChildren("Тэг ОтчетныйПериод описи пачки в XML-файле ",
                                                  path("empty_corrected_period.xml"))},
        {"corrected_quarter_word.xml",
         NoChildren("Тэг Квартал тэга КорректируемыйОтчетныйПериод описи пачки в XML-файле ",
                    path("corrected_quarter_word.xml"))},
        {"corrected_year_empty.xml",
         NoChildren("Тэг Год тэга КорректируемыйОтчетныйПериод описи пачки в XML-файле ",
                    path("corrected_year_empty.xml"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A new object for every case, so that no state is carried over and a failure points to
        // its own file.
        TRSV1File f;
        EXPECT_FALSE(f.LoadFromFile(Data(c.file)));
        EXPECT_EQ(f.Errors, std::vector<std::string>{c.error}) << ErrorsUtf8(f);
    }
}

TEST(TRSV1FileLoad, AFatalErrorFailsTheReadEvenAfterGoodPersons) {
    TRSV1File f;
    EXPECT_FALSE(f.LoadFromFile(Data("good_person_then_empty_bundle.xml")));
    // A failed read does not empty the list, so Persons may be used only after the return value
    // has been checked.
    EXPECT_EQ(f.Persons.size(), 1u);  // read before the fault
    EXPECT_EQ(f.Errors,
              std::vector<std::string>{NoChildren("Тэг ПачкаВходящихДокументов XML-файла ",
                                                  Data("good_person_then_empty_bundle.xml"))});

    // The inventory with the bad year comes first: the persons after it are not read.
    TRSV1File g;
    EXPECT_FALSE(g.LoadFromFile(Data("year_word.xml")));
    // The quarter is read before the year, so it is already set when the year stops the read.
    // Inventory fields may be partly filled after a failure.
    EXPECT_EQ(g.Quarter, 3);
    EXPECT_TRUE(g.Persons.empty());
}

TEST(TRSV1FileLoad, ClearsThePreviousFile) {
    TRSV1File f;
    // This first load leaves two persons and one error behind, so the checks below have something
    // that must be cleared.
    ASSERT_TRUE(f.LoadFromFile(Data("one_of_three_fails.xml")));
    EXPECT_FALSE(f.LoadFromFile(Data("empty_bundle.xml")));
    EXPECT_FALSE(f.HasPersons);
    EXPECT_TRUE(f.Persons.empty());
    // One message, the new file's own: the earlier person's error has not been carried over.
    EXPECT_EQ(f.Errors.size(), 1u);
    EXPECT_EQ(f.Quarter, 0);
}

}  // namespace
}  // namespace tarvello::rsv1_062016
