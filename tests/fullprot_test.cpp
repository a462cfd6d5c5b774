// The full protocol document and its two writers.
#include "protocol/fullprot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/protwriter.h"
#include "tests/testkit.h"
#include "text/cp1251.h"

namespace fs = std::filesystem;
using tarvello::cp1251::FromUtf8;
using tarvello::cp1251::ToUtf8;
using tarvello::fullprot::TFullProtEmpPerRec;
using tarvello::fullprot::TFullProtEmpRec;
using tarvello::fullprot::TSZVMZorvanFullProt;
using tarvello::fullprot::TZorvanFullStrakhRec;
using tarvello::stringfuncs::TPeriod;
using tarvello::testkit::ExpectSameBytes;
using tarvello::testkit::ReadBytes;
using tarvello::testkit::TTempDir;

namespace {

// The document keeps its texts in Windows-1251 while these sources are UTF-8, so Cyrillic literals
// pass through here both as input and as expected values. Plain ASCII has the same bytes in both
// encodings and can go in as it is.
std::string W(std::string_view utf8) { return FromUtf8(utf8); }

// The lines of a text, split at LF, each without its CR.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without LF still counts: end becomes the text size, and start then moves
        // past it and ends the loop. A text that does end in LF yields no extra empty line, so
        // "a\r\nb" and "a\r\nb\r\n" both give "a" and "b".
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

fs::path DataFile(const char* name) { return fs::path(TARVELLO_TEST_DATA) / "fullprot" / name; }

// Five files of three insurers: two months with a gap month between them, a cancelling file, an
// unknown form type, a file out of period whose insurer keeps no people, texts that need escaping.
TSZVMZorvanFullProt SmallDocument() {
    // The stored small.html and small.xml and the cell checks of the LibreOffice test all rest on
    // this content, so a change here has to be carried into all three. Note the argument order:
    // AddSZVMFile takes the form type, then month before year, while AddEmpPresence takes year,
    // month, file number, row number and the form type last.
    TSZVMZorvanFullProt doc;
    const std::string romashka = W("ООО «Ромашка» & Co");
    doc.AddSZVMFile(W("ПФР_1.xml"), 1, 12, 2016, romashka, "7701000001", "770101001",
                    "087-101-000001", 3, "2017-01-10");
    // The returned index counts from 0 and is what AddSZVMFileMsg expects, whereas the file
    // numbers given to AddEmpPresence below count from 1: this file is index 1 here and file 2
    // there.
    const int second = doc.AddSZVMFile(W("ПФР_2.xml"), 1, 2, 2017, romashka, "7701000001",
                                       "770102002", "087-101-000001", 2, "2017-03-01");
    doc.AddSZVMFileMsg(
        second, 1,
        W("СНИЛС 112-233-445 95 дублируется у сотрудников: Яковлева Анна Сергеевна (ИНН "
          "770000000001), Яковлева Анна (ИНН <нет>)"));
    doc.AddSZVMFile(W("ПФР_3.xml"), 3, 2, 2017, W("ООО Ромашка"), "7701000001", "",
                    "087-101-000001", 1, "2017-03-05");
    doc.AddSZVMFile(W("ПФР_4.xml"), 0, 1, 2017, W("ИП Смирнов О. О."), "500100732259", "", "", 3,
                    "2017-02-01");
    // Month 0 is stored as given; the title sheet then shows it as an unknown month of 2017
    // instead of a month name.
    const int fifth = doc.AddSZVMFile(W("ПФР_5 <&>.xml"), 1, 0, 2017, W("АО \"Пустое\""),
                                      "9999999999", "", "087-999-000009", 1, "2017-02-01");
    doc.AddSZVMFileMsg(
        fifth, 1, W("Отчётный период указан неверно (месяц или год). Файл в сверке не участвует."));
    doc.AddSZVMFileMsg(fifth, 0, W("Проверьте файл <ПФР_5>"));

    // Insurers are keyed by ИНН. The second call with the same ИНН returns the same block and
    // replaces its name, so the old name must not appear in the sheet heading.
    const int r = doc.AddStrakh(W("Старое название"), "7701000001");
    EXPECT_EQ(doc.AddStrakh(romashka, "7701000001"), r);
    doc.AddStrakhKPP(r, "770101001");
    doc.AddStrakhKPP(r, "770102002");
    doc.AddStrakhKPP(r, "770101001");
    // The same number three times must leave one entry, just as the repeated КПП above leaves two
    // КПП and not three.
    for (int i = 0; i < 3; ++i) doc.AddStrakhRegNum(r, "087-101-000001");
    // This person comes back in February under a fuller name. The СНИЛС ties the two together, and
    // the single row shows the later name.
    doc.AddEmpPresence(r, W("Яковлева Анна"), "11223344595", "770000000001", 2016, 12, 1, 1, 1);
    doc.AddEmpPresence(r, W("Ёлкин Иван"), "12345678901", "770000000002", 2016, 12, 1, 2, 1);
    doc.AddEmpPresence(r, W("Абрамов Олег Олегович"), "123-456", "7700", 2016, 12, 1, 3, 1);
    // Same СНИЛС, now without an ИНН: the empty value replaces the earlier one, and the row is
    // printed with "Не указан".
    doc.AddEmpPresence(r, W("Ёлкин Иван"), "12345678901", "", 2017, 2, 2, 1, 1);
    doc.AddEmpPresence(r, W("Яковлева Анна Сергеевна"), "11223344595", "770000000001", 2017, 2, 2,
                       2, 1);
    // A second file for a month the person already has adds to the same cell, which then reads
    // "И2/1, О3/1".
    doc.AddEmpPresence(r, W("Ёлкин Иван"), "12345678901", "", 2017, 2, 3, 1, 3);

    const int s = doc.AddStrakh(W("ИП Смирнов О. О."), "500100732259");
    doc.AddStrakhRegNum(s, "");
    // The two rows of file 4 carry form types 0 and 2 although the file itself was added with type
    // 0. The letter comes from the type of the appearance, so the cell reads "4/1, Д4/2".
    doc.AddEmpPresence(s, W("Смирнов Олег Олегович"), "98765432100", "500100732259", 2017, 1, 4, 1,
                       0);
    doc.AddEmpPresence(s, W("Смирнов Олег Олегович"), "98765432100", "500100732259", 2017, 1, 4, 2,
                       2);
    doc.AddEmpPresence(s, W("Иванов <Без СНИЛС>"), "", "", 2017, 1, 4, 3, 0);

    // No appearances are added for this insurer, so it has no months to span, yet it must still
    // get a sheet with its heading.
    const int e = doc.AddStrakh(W("АО \"Пустое\""), "9999999999");
    doc.AddStrakhRegNum(e, "087-999-000009");
    return doc;
}

bool HasLineStartingWith(const std::vector<std::string>& lines, const std::string& start) {
    for (const std::string& line : lines) {
        // With a start position of 0, rfind can match only at the beginning of the line. Comparing
        // prefixes leaves out whatever the CSV export puts after the checked cells.
        if (line.rfind(start, 0) == 0) return true;
    }
    return false;
}

}  // namespace

// ---- The model ----

TEST(FullProtAddEmpPresence, OneRowPerSnilsShowingTheLatestNameAndInn) {
    TZorvanFullStrakhRec block;
    block.AddEmpPresence(W("Петров Пётр"), "11111111111", "500000000001", 2017, 1, 1, 4, 1);
    block.AddEmpPresence(W("Петров Пётр Петрович"), "11111111111", "", 2017, 1, 2, 7, 2);
    block.AddEmpPresence(W("Сидоров"), "22222222222", "7", 2017, 2, 3, 1, 1);
    ASSERT_EQ(block.Emps.size(), 2u);
    // A reference into the vector: take it only after the last AddEmpPresence, since adding a row
    // may move the elements.
    const TFullProtEmpRec& p = block.Emps[0];
    EXPECT_EQ(p.FIO, W("Петров Пётр Петрович"));
    EXPECT_EQ(p.INN, "");  // a later empty ИНН empties the row's ИНН
    // Both appearances fall in January 2017, so they share one period and keep the order in which
    // they were added.
    ASSERT_EQ(p.Periods.size(), 1u);
    ASSERT_EQ(p.Periods[0].Presence.size(), 2u);
    EXPECT_EQ(p.Periods[0].Presence[0].FileNo, 1);
    EXPECT_EQ(p.Periods[0].Presence[0].RowNo, 4);
    EXPECT_EQ(p.Periods[0].Presence[1].FileNo, 2);
    EXPECT_EQ(p.Periods[0].Presence[1].FormType, 2);
    // The answer is a position in Emps, with -1 for a СНИЛС that has no row.
    EXPECT_EQ(block.FindEmp("22222222222"), 1);
    EXPECT_EQ(block.FindEmp("33333333333"), -1);
}

TEST(FullProtAddEmpPresence, RepeatedRowsAndEmptySnilsAreKeptAsAppearances) {
    TZorvanFullStrakhRec block;
    block.AddEmpPresence(W("А"), "", "", 2017, 3, 1, 2, 3);
    block.AddEmpPresence(W("Б"), "", "", 2017, 3, 1, 5, 3);
    block.AddEmpPresence(W("Б"), "", "", 2017, 4, 2, 1, 1);
    ASSERT_EQ(block.Emps.size(), 1u);  // the empty СНИЛС is a key like any other
    const TFullProtEmpRec& p = block.Emps[0];
    ASSERT_EQ(p.Periods.size(), 2u);
    EXPECT_EQ(p.FindPeriod(2017, 4), 1);
    // Year and month must both match: April exists, but only in 2017.
    EXPECT_EQ(p.FindPeriod(2016, 4), -1);
    // Rows 2 and 5 come from the same file and month and both stay. Appearances are not merged,
    // which is how a person listed twice in one file remains visible.
    ASSERT_EQ(p.Periods[0].Presence.size(), 2u);
    EXPECT_EQ(p.Periods[0].Presence[0].RowNo, 2);
    EXPECT_EQ(p.Periods[0].Presence[1].RowNo, 5);
    EXPECT_EQ(p.Periods[0].Presence[1].FileNo, 1);
}

TEST(FullProtDocument, KeepsBlocksKppsAndRegNumsFreeOfRepeats) {
    TSZVMZorvanFullProt doc;
    const int a = doc.AddStrakh(W("Первое имя"), "7701");
    const int b = doc.AddStrakh(W("Другой"), "5001");
    EXPECT_EQ(doc.AddStrakh(W("Второе имя"), "7701"), a);
    EXPECT_EQ(doc.FindStrakh("5001"), b);
    EXPECT_EQ(doc.FindStrakh("0000"), -1);
    doc.AddStrakhKPP(a, "1");
    doc.AddStrakhKPP(a, "2");
    doc.AddStrakhKPP(a, "1");
    // An empty registration number is kept as a value of its own, and its repeat is dropped like
    // any other.
    doc.AddStrakhRegNum(a, "");
    doc.AddStrakhRegNum(a, "");
    doc.AddEmpPresence(a, "X", "11111111111", "", 2017, 1, 1, 1, 1);
    doc.AddEmpPresence(b, "Y", "11111111111", "", 2017, 1, 2, 1, 1);
    ASSERT_EQ(doc.Strakhs().size(), 2u);
    EXPECT_EQ(doc.Strakhs()[0].Name, W("Второе имя"));
    EXPECT_EQ(doc.Strakhs()[0].KPPs, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(doc.Strakhs()[0].RegNums, (std::vector<std::string>{""}));
    // The same СНИЛС under two insurers is one row in each block.
    EXPECT_EQ(doc.Strakhs()[0].Emps.size(), 1u);
    EXPECT_EQ(doc.Strakhs()[1].Emps.size(), 1u);
    // Unlike insurers, files are not checked for repeats: two identical calls take indexes 0 and
    // 1.
    EXPECT_EQ(doc.AddSZVMFile("f", 1, 1, 2017, "n", "7701", "", "", 1, "d"), 0);
    EXPECT_EQ(doc.AddSZVMFile("f", 1, 1, 2017, "n", "7701", "", "", 1, "d"), 1);
    doc.Clear();
    EXPECT_TRUE(doc.Strakhs().empty());
    EXPECT_TRUE(doc.SZVMFiles().empty());
    // Clearing must also make look-ups forget the old ИНН; a remembered position would now point
    // into an empty list.
    EXPECT_EQ(doc.FindStrakh("7701"), -1);
}

TEST(FullProtDocument, BadIndexThrowsAndChangesNothing) {
    TSZVMZorvanFullProt doc;
    doc.AddSZVMFile("f", 1, 1, 2017, "n", "7701", "", "", 1, "d");
    const int a = doc.AddStrakh("n", "7701");
    // One file was added, so 1 is the first index past the end; -1 covers the other side of the
    // range.
    EXPECT_THROW(doc.AddSZVMFileMsg(1, 1, "x"), std::out_of_range);
    EXPECT_THROW(doc.AddSZVMFileMsg(-1, 1, "x"), std::out_of_range);
    EXPECT_THROW(doc.AddStrakhKPP(a + 1, "1"), std::out_of_range);
    EXPECT_THROW(doc.AddStrakhRegNum(-1, "1"), std::out_of_range);
    EXPECT_THROW(doc.AddEmpPresence(a + 1, "X", "1", "", 2017, 1, 1, 1, 1), std::out_of_range);
    EXPECT_TRUE(doc.SZVMFiles()[0].Msgs.empty());
    EXPECT_TRUE(doc.Strakhs()[0].KPPs.empty());
    EXPECT_TRUE(doc.Strakhs()[0].RegNums.empty());
    EXPECT_TRUE(doc.Strakhs()[0].Emps.empty());
    // The failed calls left the block without people, so there is no month to answer with and both
    // ends of the period throw.
    EXPECT_THROW(doc.Strakhs()[0].MinPeriod(), std::out_of_range);
    EXPECT_THROW(doc.Strakhs()[0].MaxPeriod(), std::out_of_range);
}

TEST(FullProtSortForOutput, OrdersByWindows1251BytesAndKeepsEqualNamesInOrder) {
    TZorvanFullStrakhRec block;
    block.AddEmpPresence(W("Яков"), "1", "", 2017, 1, 1, 1, 1);
    block.AddEmpPresence(W("Анна"), "2", "", 2017, 1, 1, 2, 1);
    block.AddEmpPresence(W("Ёлкин"), "3", "", 2017, 1, 1, 3, 1);
    block.AddEmpPresence(W("Анна"), "4", "", 2017, 1, 1, 4, 1);
    block.SortForOutput();
    std::vector<std::string> snils;
    // The СНИЛС serves as a marker here: the two rows named "Анна" can be told apart only by it,
    // and "2" before "4" shows that equal names keep the order they were added in.
    for (const TFullProtEmpRec& e : block.Emps) snils.push_back(e.SNILS);
    EXPECT_EQ(snils, (std::vector<std::string>{"3", "2", "4", "1"}));  // Ё (0xA8) before А (0xC0)
    // Look-ups follow the new order.
    EXPECT_EQ(block.FindEmp("1"), 3);
    // The row of "1" has moved from position 0 to 3. The new month has to land there, neither
    // opening a fifth row nor going to whoever now stands at 0.
    block.AddEmpPresence(W("Яков"), "1", "", 2017, 2, 2, 1, 1);
    EXPECT_EQ(block.Emps.size(), 4u);
    EXPECT_EQ(block.Emps[3].Periods.size(), 2u);
}

TEST(FullProtFindEmp, AnswersTheFirstMatchAfterTheListWasChangedByHand) {
    TZorvanFullStrakhRec block;
    block.AddEmpPresence("A", "1", "", 2017, 1, 1, 1, 1);
    block.AddEmpPresence("B", "2", "", 2017, 1, 1, 2, 1);
    // Emps is changed directly, without the block being told, so FindEmp must not rely on a
    // position it remembered before the swap.
    std::swap(block.Emps[0], block.Emps[1]);
    EXPECT_EQ(block.FindEmp("1"), 1);
    EXPECT_EQ(block.FindEmp("2"), 0);
    TFullProtEmpRec extra;
    extra.SNILS = "3";
    block.Emps.push_back(extra);
    block.Emps.push_back(extra);
    EXPECT_EQ(block.FindEmp("3"), 2);
    block.Emps.clear();
    EXPECT_EQ(block.FindEmp("1"), -1);
}

TEST(FullProtPeriods, MinMaxAndMonthSpanCrossTheYear) {
    const struct {
        std::vector<TPeriod> months;  // one person each, in this order
        TPeriod min, max;
        std::vector<TPeriod> span;
    } cases[] = {
        {{{2017, 1}, {2016, 12}}, {2016, 12}, {2017, 1}, {{2016, 12}, {2017, 1}}},
        {{{2017, 2}, {2016, 11}},
         {2016, 11},
         {2017, 2},
         {{2016, 11}, {2016, 12}, {2017, 1}, {2017, 2}}},
        {{{2017, 3}, {2017, 1}}, {2017, 1}, {2017, 3}, {{2017, 1}, {2017, 2}, {2017, 3}}},
        {{{2017, 5}}, {2017, 5}, {2017, 5}, {{2017, 5}}},
        // A month outside 1..12 takes no column (stepping from it would never reach the end).
        {{{2017, 13}, {2017, 2}}, {2017, 2}, {2017, 13}, {{2017, 2}}},
        // Keys compare as texts: "100001" sorts before "99905".
        {{{999, 5}, {1000, 1}}, {1000, 1}, {999, 5}, {{1000, 1}}},
    };
    for (const auto& c : cases) {
        TZorvanFullStrakhRec block;
        int n = 0;
        for (const TPeriod& m : c.months) {
            ++n;
            // The running number doubles as the СНИЛС, so each month belongs to a different person
            // and the minimum and maximum have to be found across rows, not within one.
            block.AddEmpPresence("X", std::to_string(n), "", m.Year, m.Month, n, 1, 1);
        }
        SCOPED_TRACE(n);
        EXPECT_EQ(block.MinPeriod(), c.min);
        // In the case with month 13 the maximum is still that month, since "201713" sorts after
        // "201702"; only MonthSpan leaves it out.
        EXPECT_EQ(block.MaxPeriod(), c.max);
        EXPECT_EQ(block.MonthSpan(), c.span);
    }
}

TEST(FullProtPresenceText, LettersAndColoursByFormType) {
    TFullProtEmpPerRec per;
    // The fields here are form type, file number, row number, not the argument order of
    // AddEmpPresence: {1, 1, 4} is printed as "И1/4". Types 0 and 9 have neither a letter nor a
    // colour and show the bare numbers.
    per.Presence = {{1, 1, 4}, {2, 2, 7}, {3, 3, 2}, {0, 4, 1}, {9, 12, 30}};
    EXPECT_EQ(tarvello::fullprot::ExcelPresenceText(per), W("И1/4, Д2/7, О3/2, 4/1, 12/30"));
    EXPECT_EQ(tarvello::fullprot::HtmlPresenceText(per),
              "<span class=\"normal\">1/4</span>, <span class=\"warning\">2/7</span>, "
              "<span class=\"error\">3/2</span>, 4/1, 12/30");
}

// ---- The writers ----

TEST(FullProtSaveHTML, WritesTheSmallDocumentByteForByte) {
    TTempDir dir;
    TSZVMZorvanFullProt doc = SmallDocument();
    doc.SaveHTML(dir.Path() / "full.html");
    ExpectSameBytes(ReadBytes(dir.Path() / "full.html"), ReadBytes(DataFile("small.html")));
}

TEST(FullProtSaveExcelXML, WritesTheSmallDocumentByteForByte) {
    TTempDir dir;
    TSZVMZorvanFullProt doc = SmallDocument();
    doc.SaveExcelXML(dir.Path() / "full.xml");
    ExpectSameBytes(ReadBytes(dir.Path() / "full.xml"), ReadBytes(DataFile("small.xml")));
}

TEST(FullProtSaveExcelXML, EmptyDocumentIsTheTitleSheetAlone) {
    TTempDir dir;
    TSZVMZorvanFullProt doc;
    doc.SaveExcelXML(dir.Path() / "empty.xml");
    const std::string bytes = ReadBytes(dir.Path() / "empty.xml");
    const std::string tail = " </Worksheet>\r\n</Workbook>";
    // Guards the subtraction below: with unsigned sizes, a file shorter than the tail would wrap
    // around and make substr throw instead of failing the test plainly.
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    EXPECT_EQ(bytes.find(W("Результаты")), std::string::npos);
}

TEST(FullProtWriters, ThrowTheWriteErrorWhenTheFileCannotBeCreated) {
    TTempDir dir;
    TSZVMZorvanFullProt doc = SmallDocument();
    // The folder "missing" is not created, so neither writer can open its file.
    const fs::path path = dir.Path() / "missing" / "full.html";
    EXPECT_THROW(doc.SaveHTML(path), tarvello::protwriter::TWriteError);
    EXPECT_THROW(doc.SaveExcelXML(path), tarvello::protwriter::TWriteError);
}

TEST(FullProtSaveExcelXML, WorkbookIsWellFormedXml) {
    if (!tarvello::testkit::HasProgram("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    TTempDir dir;
    TSZVMZorvanFullProt doc = SmallDocument();
    // Every text that can break XML, in every field that is written.
    const std::string nasty = W("<«a» & 'b' \"c\">\x01");
    const int f = doc.AddSZVMFile(nasty, 1, 1, 2017, nasty, nasty, nasty, nasty, 1, nasty);
    doc.AddSZVMFileMsg(f, 1, nasty);
    // As the ИНН, the same text also goes into the name of the insurer's sheet, which is written
    // as an attribute.
    const int s = doc.AddStrakh(nasty, nasty);
    doc.AddStrakhKPP(s, nasty);
    doc.AddStrakhRegNum(s, nasty);
    doc.AddEmpPresence(s, nasty, nasty, nasty, 2017, 1, 6, 1, 1);
    const fs::path path = dir.Path() / "nasty.xml";
    doc.SaveExcelXML(path);
    EXPECT_EQ(std::system(("xmllint --noout '" + path.string() + "'").c_str()), 0);
}

TEST(FullProtSaveExcelXML, SheetNamesOfOddInnAreValidAndUnique) {
    if (!tarvello::testkit::HasProgram("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    TTempDir dir;
    TSZVMZorvanFullProt doc;
    // Characters not allowed in a sheet name become "_", so "[1]*?" turns into "_1___" and
    // collides with the next ИНН, which gets " (2)". The last one is cut to 18 characters: with
    // the 13 of "Результаты - " that makes 31, the longest name Excel accepts.
    for (const std::string_view inn : {"7701000001", "[1]*?", "_1___", "1234567890123456789'x"}) {
        const int s = doc.AddStrakh(W("ООО"), inn);
        doc.AddEmpPresence(s, W("Иванов"), "12345678901", "", 2017, 1, 1, 1, 1);
    }
    const fs::path path = dir.Path() / "book.xml";
    doc.SaveExcelXML(path);
    EXPECT_EQ(
        tarvello::testkit::WorksheetNames(path),
        (std::vector<std::string>{"Титул", "Результаты - 7701000001", "Результаты - _1___",
                                  "Результаты - _1___ (2)", "Результаты - 123456789012345678"}));
}

TEST(FullProtSaveExcelXML, OpensInLibreOfficeCalcWithTheExpectedCells) {
    if (!tarvello::testkit::HasProgram("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    TTempDir dir;
    TSZVMZorvanFullProt doc = SmallDocument();
    const fs::path book = dir.Path() / "book.xml";
    doc.SaveExcelXML(book);
    const fs::path out = dir.Path() / "csv";
    ASSERT_TRUE(tarvello::testkit::WorkbookToCsv(book, out));

    // soffice answers 0 even when it could not load the workbook: the sheets must be there.
    const fs::path title = out / fs::path(u8"book-Титул.csv");
    const fs::path first = out / fs::path(u8"book-Результаты - 7701000001.csv");
    const fs::path second = out / fs::path(u8"book-Результаты - 500100732259.csv");
    const fs::path empty = out / fs::path(u8"book-Результаты - 9999999999.csv");
    ASSERT_TRUE(fs::exists(title));
    ASSERT_TRUE(fs::exists(first));
    ASSERT_TRUE(fs::exists(second));
    ASSERT_TRUE(fs::exists(empty));

    // The exported CSV is compared with the literals as they stand, in UTF-8, so W is not used on
    // the expected lines from here on.
    const std::vector<std::string> titleLines = LinesOf(ReadBytes(title));
    EXPECT_TRUE(HasLineStartingWith(titleLines, "Протокол сверки форм СЗВ-М"));
    EXPECT_TRUE(HasLineStartingWith(titleLines, "Программа QZ:Tarvello 0.1.0.5"));
    // The expected text opens with a quote because the cell contains a comma, and CSV then puts
    // the whole cell in quotes.
    EXPECT_TRUE(HasLineStartingWith(
        titleLines,
        "\"1. ПФР_1.xml - СЗВ-М за декабрь 2016 г., исходная, страхователь - ООО «Ромашка» & Co,"));
    EXPECT_TRUE(
        HasLineStartingWith(titleLines, "\"5. ПФР_5 <&>.xml - СЗВ-М за неизвестный месяц 2017 г."));
    EXPECT_TRUE(HasLineStartingWith(titleLines, "Проверьте файл <ПФР_5>"));

    const std::vector<std::string> rows = LinesOf(ReadBytes(first));
    EXPECT_TRUE(HasLineStartingWith(rows,
                                    "\"Страхователь: ООО «Ромашка» & Co; ИНН 7701000001; КПП "
                                    "770101001, 770102002;   рег. № 087-101-000001"));
    EXPECT_TRUE(HasLineStartingWith(
        rows, "СНИЛС,\"Фамилия, имя, отчество\",ИНН,Присутствие в файлах СЗВ-М"));
    // January 2017 has no file for this insurer but still takes a column between December and
    // February. The three empty cells in front stand under СНИЛС, name and ИНН.
    EXPECT_TRUE(HasLineStartingWith(rows, ",,,декабрь 2016 г.,январь 2017 г.,февраль 2017 г."));
    // December has row 2 of file 1, January has nothing and says "нет", and February joins files 2
    // and 3. The joined cell holds a comma and is therefore quoted.
    EXPECT_TRUE(
        HasLineStartingWith(rows, "123-456-789 01,Ёлкин Иван,Не указан,И1/2,нет,\"И2/1, О3/1\""));
    EXPECT_TRUE(HasLineStartingWith(
        rows, "112-233-445 95,Яковлева Анна Сергеевна,770000000001,И1/1,нет,И2/2"));

    const std::vector<std::string> smirnov = LinesOf(ReadBytes(second));
    // An empty СНИЛС gives an empty first cell, not a formatted number with nothing in it.
    EXPECT_TRUE(HasLineStartingWith(smirnov, ",Иванов <Без СНИЛС>,Не указан,4/3"));
    EXPECT_TRUE(HasLineStartingWith(
        smirnov, "987-654-321 00,Смирнов Олег Олегович,500100732259,\"4/1, Д4/2\""));
    const std::vector<std::string> emptyRows = LinesOf(ReadBytes(empty));
    // CSV doubles the quotes inside a quoted cell, so the name АО "Пустое" appears with two on
    // each side.
    EXPECT_TRUE(
        HasLineStartingWith(emptyRows, "\"Страхователь: АО \"\"Пустое\"\"; ИНН 9999999999;"));
}
