/*
 * Drives TSZVMFile through sample files and in-memory bytes, and checks what its public fields
 * hold afterwards. A load either fills the header values and Persons or returns false with
 * ErrorText, and for XML faults also a status and a position. Expected Cyrillic text is written as
 * UTF-8 and passed through W, because the reader keeps its strings in windows-1251. The grouping
 * tests load nothing: FileWithPersons fills Persons, a Build call derives groups of row indexes
 * from it, and ExpectGroups compares keys, rows and order. The Find calls search only the groups
 * present at that moment, so they answer -1 until some are built or added.
 */
#include "readers/szvm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/testkit.h"
#include "text/cp1251.h"

namespace tarvello::szvm {
namespace {

std::string W(const char* utf8) { return cp1251::FromUtf8(utf8); }

// Goes through std::u8string so that the path is read as UTF-8 on every platform. A path made from
// the plain char string would use the native narrow encoding, and on Windows a name like
// "ПФР_full.xml" might not be found.
std::filesystem::path Data(const char* name) {
    const std::string utf8(name);
    return std::filesystem::path(TARVELLO_TEST_DATA) / "szvm" /
           std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

const std::string CannotRead = W("Не удалось прочитать файл.");
const std::string NotSzvm =
    W("Формат XML-файла не соответствует формату, предусмотренному для формы СЗВ-М.");
const std::string FormatErrors = W("Файл содержит форматные ошибки. Чтение невозможно.");
const std::string NoPersons = W("Файл не содержит сведений хотя бы об одном сотруднике.");

TEST(TSZVMFileLoad, ReadsEveryFieldOfAFullFile) {
    TSZVMFile f;
    ASSERT_TRUE(f.LoadFromFile(Data("ПФР_full.xml"))) << cp1251::ToUtf8(f.ErrorText);
    EXPECT_EQ(f.ErrorText, "");
    // Only the last part of the path is kept, converted to windows-1251.
    EXPECT_EQ(f.FileName, W("ПФР_full.xml"));
    EXPECT_EQ(f.Guid, " 0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");  // as found
    // The order of the two steps decides whether a blank survives. One that appears only on
    // decoding outlives a trim done before it, as in DateTime and FillDate, while InsurerName is
    // trimmed last and loses it.
    EXPECT_EQ(f.DateTime, "2016-06-10T12:00:00 ");               // trimmed, then decoded
    EXPECT_EQ(f.FillDate, "10.06.2016 ");                        // trimmed, then decoded
    EXPECT_EQ(f.InsurerName, W("ООО \"Ромашка\""));              // decoded, then trimmed
    EXPECT_EQ(f.RegNumber, "087-654-321098");
    EXPECT_EQ(f.Inn, "7701234567");
    EXPECT_EQ(f.Kpp, "770101001");
    EXPECT_EQ(f.FormType, 1);
    EXPECT_EQ(f.Month, 5);
    EXPECT_EQ(f.Year, 2016);
    EXPECT_TRUE(f.DblSnils.empty());
    EXPECT_TRUE(f.DblInn.empty());

    // ASSERT rather than EXPECT: with fewer persons the indexing below would run past the end of
    // the vector.
    ASSERT_EQ(f.Persons.size(), 3u);
    const TSZVMFileRec& p0 = f.Persons[0];
    EXPECT_EQ(p0.Number, 1);
    EXPECT_EQ(p0.Surname, W("Иванов"));
    EXPECT_EQ(p0.FirstName, W("Иван"));
    EXPECT_EQ(p0.Patronymic, W("Иванович"));
    EXPECT_EQ(p0.Snils, "12345678901");  // printed form becomes digits
    EXPECT_EQ(p0.Inn, "770012345678");
    const TSZVMFileRec& p1 = f.Persons[1];
    EXPECT_EQ(p1.Number, 2);
    EXPECT_EQ(p1.Surname, W("Д'Артаньян"));
    EXPECT_EQ(p1.FirstName, W("Шарль"));
    EXPECT_EQ(p1.Patronymic, "");
    EXPECT_EQ(p1.Snils, "98765432100");
    EXPECT_EQ(p1.Inn, "");
    const TSZVMFileRec& p2 = f.Persons[2];  // an empty ФИО is no error
    EXPECT_EQ(p2.Number, 3);
    EXPECT_EQ(p2.Surname, "");
    // The printed form, as in "123-456-789 01", has 14 characters. Without the blank there are 13,
    // and the value is neither converted to digits nor reported as an error.
    EXPECT_EQ(p2.Snils, "123-456-78901");  // 13 characters stay as written
}

TEST(TSZVMFileLoad, AcceptsPrefixesBelowTheBlocksButNotOnTheRoot) {
    TSZVMFile f;
    ASSERT_TRUE(f.LoadFromFile(Data("prefixed_names.xml"))) << cp1251::ToUtf8(f.ErrorText);
    EXPECT_EQ(f.RegNumber, "087-654-321098");
    EXPECT_EQ(f.Inn, "7701234567");
    EXPECT_EQ(f.Month, 5);
    EXPECT_EQ(f.Year, 2016);
    EXPECT_EQ(f.FormType, 2);
    EXPECT_EQ(f.Guid, "abc");
    ASSERT_EQ(f.Persons.size(), 1u);
    EXPECT_EQ(f.Persons[0].Number, 7);
    EXPECT_EQ(f.Persons[0].Surname, W("Иванов"));
    EXPECT_EQ(f.Persons[0].Snils, "12345678901");

    TSZVMFile g;
    EXPECT_FALSE(g.LoadFromFile(Data("prefixed_root.xml")));
    // The file parses as XML, so the message is the one about the wrong form and not the one about
    // an unreadable file.
    EXPECT_EQ(g.ErrorText, NotSzvm);
}

TEST(TSZVMFileLoad, DropsAByteOrderMark) {
    TSZVMFile f;
    ASSERT_TRUE(f.LoadFromFile(Data("with_bom.xml"))) << cp1251::ToUtf8(f.ErrorText);
    ASSERT_EQ(f.Persons.size(), 1u);
    EXPECT_EQ(f.Persons[0].Surname, W("Иванов"));
}

TEST(TSZVMFileLoad, LaterBlocksOverwriteHeaderValuesWhilePersonsAccumulate) {
    TSZVMFile f;
    ASSERT_TRUE(f.LoadFromFile(Data("two_blocks.xml"))) << cp1251::ToUtf8(f.ErrorText);
    EXPECT_EQ(f.InsurerName, W("Второе"));  // the later of the two names
    EXPECT_EQ(f.Inn, "7709999999");
    EXPECT_EQ(f.FormType, 2);
    EXPECT_EQ(f.FillDate, "01.06.2016");
    ASSERT_EQ(f.Persons.size(), 2u);
    EXPECT_EQ(f.Persons[0].Surname, W("Иванов"));
    EXPECT_EQ(f.Persons[1].Surname, W("Петров"));
}

// The blank is accepted on one side only: month_trailing_blank.xml in the table below is a format
// error.
TEST(TSZVMFileLoad, AcceptsAMonthWithALeadingBlank) {
    TSZVMFile f;
    ASSERT_TRUE(f.LoadFromFile(Data("month_leading_blank.xml"))) << cp1251::ToUtf8(f.ErrorText);
    EXPECT_EQ(f.Month, 5);
    EXPECT_EQ(f.Year, 2016);
    EXPECT_EQ(f.FormType, 0);  // absent
}

TEST(TSZVMFileLoad, FailsWithTheMessageOfItsFault) {
    // The messages follow the stages of a load: text that does not parse, then a root that does
    // not fit, then faults inside the blocks. A format error wins over the message about missing
    // persons, which is left for files that are otherwise in order.
    const struct {
        const char* file;
        const std::string& error;
    } cases[] = {
        {"does_not_exist.xml", CannotRead},
        {"not_xml.xml", CannotRead},
        {"windows1251.xml", CannotRead},  // its Cyrillic names do not decode: tags do not match
        {"wrong_root.xml", NotSzvm},
        {"root_without_children.xml", NotSzvm},
        {"no_person_list.xml", NoPersons},
        {"form_type_word.xml", FormatErrors},  // and not the message about persons
        {"month_trailing_blank.xml", FormatErrors},
        {"unknown_period_child.xml", FormatErrors},
        {"empty_period.xml", FormatErrors},
        {"unknown_insurer_child.xml", FormatErrors},
        {"empty_insurer.xml", FormatErrors},
        {"unknown_block_child.xml", FormatErrors},
        {"empty_report_block.xml", FormatErrors},
        {"empty_service_info.xml", FormatErrors},
        {"empty_person_list.xml", FormatErrors},
        {"person_list_other_child.xml", FormatErrors},
        {"person_without_number.xml", FormatErrors},
        {"person_number_word.xml", FormatErrors},
        {"person_extra_attribute.xml", FormatErrors},
        {"person_without_children.xml", FormatErrors},
        {"unknown_person_child.xml", FormatErrors},
        {"unknown_fio_child.xml", FormatErrors},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A new object for each file, so that an ErrorText left by the previous row cannot satisfy
        // the check.
        TSZVMFile f;
        EXPECT_FALSE(f.LoadFromFile(Data(c.file)));
        EXPECT_EQ(f.ErrorText, c.error);
    }
}

TEST(TSZVMFileLoad, ReadsEmptyElementsWithABlankAndPassesOverComments) {
    // Both used to lose data without a word: the insurer's ИНН after "<КПП />", every person
    // after a comment.
    const struct {
        const char* file;
        std::string kpp;
    } cases[] = {{"blank_before_empty_end.xml", ""}, {"comments_between_persons.xml", "770101001"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TSZVMFile f;
        ASSERT_TRUE(f.LoadFromFile(Data(c.file))) << f.ErrorText;
        EXPECT_EQ(f.Inn, "7701234567");
        EXPECT_EQ(f.Kpp, c.kpp);
        // The last of the three persons is the one worth checking, since a reader that stopped at
        // a comment would never reach it.
        ASSERT_EQ(f.Persons.size(), 3U);
        EXPECT_EQ(f.Persons[2].Number, 3);
        EXPECT_EQ(f.Persons[2].Snils, "123-456-78901");
    }
}

TEST(TSZVMFileLoad, ReadsBytesAsTheFileAndSaysWhereItsXMLFails) {
    TSZVMFile fromFile;
    ASSERT_TRUE(fromFile.LoadFromFile(Data("ПФР_full.xml")));
    TSZVMFile f;
    // Bytes carry no name, so it is passed separately, in UTF-8. The comparison below shows that
    // it ends up in the same form as a name taken from a path.
    ASSERT_TRUE(f.LoadFromBytes(testkit::ReadBytes(Data("ПФР_full.xml")), "ПФР_full.xml"));
    EXPECT_EQ(f.FileName, fromFile.FileName);
    EXPECT_EQ(f.Inn, fromFile.Inn);
    ASSERT_EQ(f.Persons.size(), fromFile.Persons.size());
    EXPECT_EQ(f.Persons.back().Surname, fromFile.Persons.back().Surname);
    EXPECT_EQ(f.XMLStatus, xmlwork::TXMLStatus::Ok);

    // The position counts the windows-1251 text, byte-order mark included.
    const std::string broken = "\xEF\xBB\xBF<?xml version=\"1.0\"?><ЭДПФР><СЗВ-М><ТипФормы>1";
    EXPECT_FALSE(f.LoadFromBytes(broken, "ПФР_broken.xml"));
    EXPECT_EQ(f.ErrorText, CannotRead);
    EXPECT_EQ(f.XMLStatus, xmlwork::TXMLStatus::EndElementMissing);
    // Three elements are left open here, and the position reported is that of the outermost one,
    // not of the innermost where the text breaks off.
    EXPECT_EQ(f.XMLOffset, cp1251::FromUtf8(broken).find(W("<ЭДПФР>")));
    EXPECT_FALSE(f.LoadFromFile(Data("no_such_file.xml")));
    EXPECT_EQ(f.ErrorText, CannotRead);
    // ErrorText is the same for a missing file and for broken XML; XMLStatus is what tells them
    // apart.
    EXPECT_EQ(f.XMLStatus, xmlwork::TXMLStatus::FileNotRead);
}

// What stands before the first "<" is dropped, but positions still count it.
TEST(TSZVMFileLoad, CountsWhatStandsBeforeTheFirstLessThanInTheXMLPosition) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        std::string_view name;
        std::string bytes;
        xmlwork::TXMLStatus status;
        // In "ab<r/>" this is the index of the "<". Without any "<" it is the last character, 2 in
        // "abc", not the length. In the third case the mark counts as one character: 1 + 3 for the
        // blank and the line break + 21 for the declaration + 1 blank = 26.
        std::size_t offset;
    } cases[] = {
        {"junk, then no declaration", "ab<r/>", xmlwork::TXMLStatus::NoDeclaration, 2},
        {"no less-than at all", "abc", xmlwork::TXMLStatus::NoDeclaration, 2},
        {"mark and breaks, then a lone less-than", bom + " \r\n<?xml version=\"1.0\"?> <",
         xmlwork::TXMLStatus::UnexpectedContent, 26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSZVMFile f;
        EXPECT_FALSE(f.LoadFromBytes(c.bytes, "ПФР_x.xml"));
        EXPECT_EQ(f.ErrorText, CannotRead);
        EXPECT_EQ(f.XMLStatus, c.status);
        EXPECT_EQ(f.XMLOffset, c.offset);
    }
}

TEST(TSZVMFileLoad, SetsFileNameOnlyOnceTheFileIsParsed) {
    TSZVMFile f;
    // The name is assigned between parsing and the check of the root, so this load leaves it empty
    // and the next one, which also fails, already sets it.
    EXPECT_FALSE(f.LoadFromFile(Data("not_xml.xml")));
    EXPECT_EQ(f.FileName, "");
    EXPECT_FALSE(f.LoadFromFile(Data("wrong_root.xml")));
    EXPECT_EQ(f.FileName, "wrong_root.xml");
}

TEST(TSZVMFileLoad, KeepsWhatWasReadBeforeAFormatError) {
    // A wrong child of the insurer skips the insurer's remaining children, not the block.
    TSZVMFile f;
    EXPECT_FALSE(f.LoadFromFile(Data("unknown_insurer_child.xml")));
    EXPECT_EQ(f.RegNumber, "087-654-321098");
    EXPECT_EQ(f.Inn, "");
    EXPECT_EQ(f.Persons.size(), 1u);

    // A failing person stays in the list; the persons after it are not read.
    TSZVMFile g;
    EXPECT_FALSE(g.LoadFromFile(Data("person_extra_attribute.xml")));
    ASSERT_EQ(g.Persons.size(), 1u);
    EXPECT_EQ(g.Persons[0].Number, 1);
    EXPECT_EQ(g.Persons[0].Surname, W("Иванов"));

    // An empty block is skipped and the next one is still read.
    TSZVMFile h;
    EXPECT_FALSE(h.LoadFromFile(Data("empty_report_block.xml")));
    EXPECT_EQ(h.Persons.size(), 1u);
}

TEST(TSZVMFileLoad, ClearsThePreviousFile) {
    TSZVMFile f;
    ASSERT_TRUE(f.LoadFromFile(Data("ПФР_full.xml")));
    f.BuildDblSnils();
    // This file is useful for what it lacks: it gives neither an insurer name nor a form type, so
    // values left over from the first file would show below.
    ASSERT_TRUE(f.LoadFromFile(Data("month_leading_blank.xml")));
    EXPECT_EQ(f.InsurerName, "");
    EXPECT_EQ(f.FormType, 0);
    EXPECT_EQ(f.Persons.size(), 1u);
    EXPECT_EQ(f.FindDblSnils("12345678901"), -1);
}

// Sets only the two fields that grouping compares. Number stays at its default, because groups
// refer to persons by their index in Persons.
TSZVMFile FileWithPersons(const std::vector<std::pair<std::string, std::string>>& snilsAndInn) {
    TSZVMFile f;
    for (const auto& [snils, inn] : snilsAndInn) {
        TSZVMFileRec rec;
        rec.Snils = snils;
        rec.Inn = inn;
        f.Persons.push_back(rec);
    }
    return f;
}

// An expected group; rows are zero-based indexes into Persons, in the exact order in which they
// must be stored.
struct TGroupWant {
    std::string key;
    std::vector<int> rows;
};

// ASSERT leaves only this helper, which must therefore return void, and the calling test goes on.
// The size check keeps groups[g] within range.
void ExpectGroups(const std::vector<TDblSnils>& groups, const std::vector<TGroupWant>& want) {
    ASSERT_EQ(groups.size(), want.size());
    for (std::size_t g = 0; g < want.size(); ++g) {
        EXPECT_EQ(groups[g].Key, want[g].key) << "group " << g;
        EXPECT_EQ(groups[g].Rows, want[g].rows) << "group " << g;
    }
}

TEST(TSZVMFileBuildDblSnils, GroupsEqualSnilsInTheOrderOfTheirPairs) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> persons;
        // Rows come in the order in which pairs are met, the later row of a pair first. For A at
        // 0, 2 and 5 the pair 0-2 gives 2, 0 and the pair 0-5 adds just 5, as 0 is already there.
        // Groups are ordered by their first row, so B at 0 and 3 precedes A at 1 and 2.
        std::vector<TGroupWant> want;
    } cases[] = {
        {"no repeats", {{"1", ""}, {"2", ""}}, {}},
        {"single person", {{"1", ""}}, {}},
        {"rows 0, 2 and 5",
         {{"A", ""}, {"B", ""}, {"A", ""}, {"C", ""}, {"D", ""}, {"A", ""}},
         {{"A", {2, 0, 5}}}},
        {"three in a row", {{"A", ""}, {"A", ""}, {"A", ""}}, {{"A", {1, 0, 2}}}},
        {"two groups by first row",
         {{"B", ""}, {"A", ""}, {"A", ""}, {"B", ""}},
         {{"B", {3, 0}}, {"A", {2, 1}}}},
        {"empty snils forms a group", {{"", ""}, {"1", ""}, {"", ""}}, {{"", {2, 0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSZVMFile f = FileWithPersons(c.persons);
        f.BuildDblSnils();
        ExpectGroups(f.DblSnils, c.want);
        f.BuildDblSnils();  // a second call adds nothing
        ExpectGroups(f.DblSnils, c.want);
        EXPECT_TRUE(f.DblInn.empty());
    }
}

TEST(TSZVMFileBuildDblInn, GroupsEqualInnButNeverEmptyOnes) {
    TSZVMFile f =
        FileWithPersons({{"1", ""}, {"2", "77"}, {"3", ""}, {"4", "78"}, {"5", "77"}, {"6", "78"}});
    f.BuildDblInn();
    // "77" stands at rows 1 and 4, "78" at 3 and 5. The empty values at rows 0 and 2 form no group
    // here, unlike an empty СНИЛС.
    ExpectGroups(f.DblInn, {{"77", {4, 1}}, {"78", {5, 3}}});
    f.BuildDblInn();
    ExpectGroups(f.DblInn, {{"77", {4, 1}}, {"78", {5, 3}}});
    EXPECT_TRUE(f.DblSnils.empty());
    // The answer is the group's index in DblInn, not a row of Persons.
    EXPECT_EQ(f.FindDblInn("78"), 1);
    EXPECT_EQ(f.FindDblInn(""), -1);
    EXPECT_EQ(f.FindDblSnils("1"), -1);
}

TEST(TSZVMFileFindDblSnils, FindsTheGroupOfAnExactKey) {
    TSZVMFile f = FileWithPersons({{"12345678901", ""}, {"12345678901", ""}, {"", ""}, {"", ""}});
    f.BuildDblSnils();
    EXPECT_EQ(f.FindDblSnils("12345678901"), 0);
    EXPECT_EQ(f.FindDblSnils(""), 1);
    // The key is compared as given. This is the printed form of the same number, but it is not
    // turned into digits as it would be on loading.
    EXPECT_EQ(f.FindDblSnils("123-456-789 01"), -1);
    // Groups added by hand are found too.
    f.DblSnils.push_back(TDblSnils{"999", {}});
    // The lookup sees the list as it is now, so the group pushed after the two built ones is found
    // at index 2.
    EXPECT_EQ(f.FindDblSnils("999"), 2);
}

TEST(TDblSnilsAddRow, AppendsAnIndexOnlyOnce) {
    TDblSnils g{"1", {}};
    g.AddRow(3);
    g.AddRow(1);
    g.AddRow(3);
    // Rows keep the order of insertion and are not sorted; the second 3 is ignored.
    EXPECT_EQ(g.Rows, (std::vector<int>{3, 1}));
    g.Clear();
    EXPECT_EQ(g.Key, "");
    EXPECT_TRUE(g.Rows.empty());
}

}  // namespace
}  // namespace tarvello::szvm
