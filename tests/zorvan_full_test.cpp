// Filling the full protocol from the loaded SZV-M files, and full-form runs end to end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/zorvan.h"
#include "tests/testkit.h"
#include "text/cp1251.h"

namespace fs = std::filesystem;
using tarvello::cp1251::FromUtf8;
using tarvello::cp1251::ToUtf8;
using tarvello::szvm::TSZVMFile;
using tarvello::testkit::ReadBytes;
using tarvello::testkit::TTempDir;
using tarvello::zorvan::TZorvanApp;

namespace {

// The engine's records and messages hold windows-1251 text, while the literals here are UTF-8, so
// Cyrillic test data passes through this first.
std::string W(std::string_view utf8) { return FromUtf8(utf8); }

// The lines of a windows-1251 text as UTF-8, split at CR LF.
std::vector<std::string> Utf8Lines(const std::string& text) {
    // Text that ends in CR LF yields a last empty line, and empty text yields one empty line. For
    // "a\r\nb" the start goes 0, 3, 6 and the lines are "a" and "b".
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find("\r\n", start);
        // Without this, npos + 2 would wrap round to 1 and the loop would start over near the
        // beginning of the text.
        if (end == std::string::npos) end = text.size();
        lines.push_back(ToUtf8(text.substr(start, end - start)));
        start = end + 2;
    }
    return lines;
}

// True when the wanted lines stand one after another somewhere in the lines.
bool HasRun(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    // The sizes are added, not subtracted, because lines.size() - wanted.size() would wrap to a
    // huge number when more lines are wanted than exist. An empty list of wanted lines counts as
    // found if there are no lines or more.
    for (std::size_t i = 0; i + wanted.size() <= lines.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < wanted.size() && same; ++k) same = lines[i + k] == wanted[k];
        if (same) return true;
    }
    return false;
}

// One row of a test file. The names are UTF-8 and are converted by AddFile; СНИЛС and ИНН are
// digits and go in unchanged. An empty string stands for a value the report leaves out.
struct TPerson {
    int Number;
    const char* Surname;
    const char* FirstName;
    const char* Patronymic;
    const char* Snils;
    const char* Inn;
};

// Builds a report in memory and gives it to the app, so no XML is read. КПП, registration number
// and insurer name are the same for each file; a test that needs others changes them through the
// returned reference before Reconcile. Year and month are not checked here, which lets a test pass
// month 13.
TSZVMFile& AddFile(TZorvanApp& app, const char* inn, int year, int month, int formType,
                   const std::vector<TPerson>& persons) {
    auto file = std::make_unique<TSZVMFile>();
    // Two files of one insurer get the same name, so the tests tell files apart by position.
    file->FileName = W("ПФР_") + inn + ".xml";
    file->InsurerName = W("ООО Ромашка");
    file->Inn = inn;
    file->Kpp = "770101001";
    file->RegNumber = "087-101-000001";
    file->FillDate = "2017-02-05";
    file->Year = year;
    file->Month = month;
    file->FormType = formType;
    for (const TPerson& p : persons) {
        tarvello::szvm::TSZVMFileRec rec;
        rec.Number = p.Number;
        rec.Surname = W(p.Surname);
        rec.FirstName = W(p.FirstName);
        rec.Patronymic = W(p.Patronymic);
        rec.Snils = p.Snils;
        rec.Inn = p.Inn;
        file->Persons.push_back(rec);
    }
    // Taken before the move, after which the local pointer is empty. The object itself stays where
    // it is on the heap, so the reference holds for as long as the app keeps the report.
    TSZVMFile& added = *file;
    app.AddReport(std::move(file));
    return added;
}

// Returns the messages of one file, counted from zero in loading order, and checks on the way that
// each has kind 1. A position past the end throws from at() and fails the test.
std::vector<std::string> MessagesOf(const TZorvanApp& app, std::size_t file) {
    std::vector<std::string> texts;
    for (const auto& msg : app.FullProt().SZVMFiles().at(file).Msgs) {
        EXPECT_EQ(msg.Kind, 1);
        texts.push_back(ToUtf8(msg.Text));
    }
    return texts;
}

}  // namespace

// Rows 2 and 5 share a СНИЛС, and rows 2 and 3 share an ИНН. Rows 4 and 5 both lack an ИНН, which
// must not be reported as a repeat.
TEST(BuildFullProt, NamesRepeatedSnilsAndInnAndKeepsBothRowsAsAppearances) {
    TZorvanApp app;
    AddFile(app, "7701000001", 2017, 1, 1,
            {{1, "Орлов", "Олег", "Олегович", "33333333333", "770000000003"},
             {2, "Иванов", "Иван", "", "11223344595", "770000000001"},
             {3, "Петров", "Пётр", "Петрович", "44444444444", "770000000001"},
             {4, "Сидоров", "Сидор", "Сидорович", "55555555555", ""},
             {5, "Иванов", "Иван", "Иванович", "11223344595", ""}});
    app.ProtType = tarvello::zorvan::FullForm;
    app.Reconcile();

    // The later row is named first: 5 before 2 for the СНИЛС, 3 before 2 for the ИНН. The СНИЛС
    // message leads although the ИНН repeat is complete sooner, at row 3. The double space after
    // Иванов Иван is the place of the empty patronymic.
    EXPECT_EQ(
        MessagesOf(app, 0),
        (std::vector<std::string>{
            "СНИЛС 112-233-445 95 дублируется у сотрудников: Иванов Иван Иванович (ИНН не указан), "
            "Иванов Иван  (ИНН 770000000001)",
            "ИНН 770000000001 дублируется у сотрудников: Петров Пётр Петрович (СНИЛС 44444444444), "
            "Иванов Иван  (СНИЛС 11223344595)"}));
    const auto& block = app.FullProt().Strakhs().at(0);
    // Five rows hold four different СНИЛС, and people are joined by СНИЛС, not by ИНН.
    ASSERT_EQ(block.Emps.size(), 4u);
    // The person is looked up because the test does not fix the order of the people. A negative
    // index means not found and must be ruled out before the cast to an unsigned type.
    const int ivanov = block.FindEmp("11223344595");
    ASSERT_GE(ivanov, 0);
    const auto& person = block.Emps[static_cast<std::size_t>(ivanov)];
    // The last row wins as a whole: row 5 supplies the patronymic, and its empty ИНН replaces the
    // 770000000001 of row 2.
    EXPECT_EQ(ToUtf8(person.FIO), "Иванов Иван Иванович");
    EXPECT_EQ(person.INN, "");
    ASSERT_EQ(person.Periods.size(), 1u);
    // Both rows fall in January, so there is one period with two appearances, in row order. File
    // numbers count from 1.
    ASSERT_EQ(person.Periods[0].Presence.size(), 2u);
    EXPECT_EQ(person.Periods[0].Presence[0].RowNo, 2);
    EXPECT_EQ(person.Periods[0].Presence[1].RowNo, 5);
    EXPECT_EQ(person.Periods[0].Presence[1].FileNo, 1);
}

// Loads two files with a valid period and two without: one has month 13, the other year 999. The
// invalid ones must stay in the file list and name their insurer, yet add no people.
TEST(BuildFullProt, FileOutOfPeriodIsListedWithItsErrorAndKeepsNobody) {
    TZorvanApp app;
    AddFile(app, "7701000001", 2017, 1, 1, {{1, "Орлов", "Олег", "", "33333333333", ""}});
    TSZVMFile& odd = AddFile(app, "7701000001", 2017, 13, 1,
                             {{1, "Орлов", "Олег", "", "22222222222", ""},
                              {2, "Орлова", "Ольга", "", "22222222222", ""}});
    // The report already belongs to the app, but Reconcile has not run, so these changes still
    // reach the protocol.
    odd.Kpp = "";
    odd.RegNumber = "";
    odd.InsurerName = W("ООО Ромашка-2");
    AddFile(app, "9001000001", 999, 3, 2, {{7, "Зайцев", "Заяц", "", "66666666666", ""}});
    AddFile(app, "9001000002", 2017, 2, 3, {{4, "Волков", "Волк", "", "77777777777", ""}});
    app.ProtType = tarvello::zorvan::FullForm;
    app.Reconcile();

    const auto& files = app.FullProt().SZVMFiles();
    ASSERT_EQ(files.size(), 4u);
    // The rows are counted even though none of these people enter the comparison.
    EXPECT_EQ(files[1].RowCount, 2);
    EXPECT_TRUE(MessagesOf(app, 0).empty());
    // The period error comes first, and the repeat check still runs on a file that is otherwise
    // left out.
    EXPECT_EQ(MessagesOf(app, 1),
              (std::vector<std::string>{
                  "Отчётный период указан неверно (месяц или год). Файл в сверке не участвует.",
                  "СНИЛС 222-222-222 22 дублируется у сотрудников: Орлова Ольга  (ИНН не указан), "
                  "Орлов Олег  "
                  "(ИНН не указан)"}));
    EXPECT_EQ(MessagesOf(app, 2).size(), 1u);

    const auto& strakhs = app.FullProt().Strakhs();
    // Four files carry three different ИНН; the first two share one block.
    ASSERT_EQ(strakhs.size(), 3u);
    // The out-of-period file still names the insurer, its registration number and КПП rules apply.
    EXPECT_EQ(ToUtf8(strakhs[0].Name), "ООО Ромашка-2");
    // An empty КПП adds nothing to the list, while an empty registration number is kept as an
    // entry of its own.
    EXPECT_EQ(strakhs[0].KPPs, (std::vector<std::string>{"770101001"}));
    EXPECT_EQ(strakhs[0].RegNums, (std::vector<std::string>{"087-101-000001", ""}));
    // Only the person of the valid January file is here; the 22222222222 of the month 13 file is
    // absent.
    ASSERT_EQ(strakhs[0].Emps.size(), 1u);
    EXPECT_EQ(strakhs[0].Emps[0].SNILS, "33333333333");
    // An insurer whose only file is out of period has a block without people.
    EXPECT_TRUE(strakhs[1].Emps.empty());
    ASSERT_EQ(strakhs[2].Emps.size(), 1u);
    // The two invalid files still take up numbers, so this one is file 4. The row number is the
    // person's own number in the report, also 4, not the position, which would be 1.
    const auto& presence = strakhs[2].Emps[0].Periods.at(0).Presence.at(0);
    EXPECT_EQ(presence.FileNo, 4);
    EXPECT_EQ(presence.RowNo, 4);
    EXPECT_EQ(presence.FormType, 3);
}

// A folder of five SZV-M files of three insurers, run end to end in both formats.
class FullRun : public ::testing::Test {
protected:
    // Format 0 gives the page and 1 the workbook. The checks are EXPECT because a gtest ASSERT
    // cannot be used in a function that returns a value; the app's error text is shown in UTF-8 if
    // the run fails.
    std::string RunFull(int format) {
        TZorvanApp app;
        app.Directory = fs::path(TARVELLO_TEST_DATA) / "fullprot" / "folder";
        app.ProtType = 1;
        app.ProtFormat = format;
        app.OutputPath = m_dir.Path() / (format == 0 ? "tarvello.html" : "tarvello.xml");
        EXPECT_TRUE(app.Run()) << ToUtf8(app.ErrorText);
        EXPECT_TRUE(app.UnreadFiles().empty());
        return ReadBytes(app.OutputPath);
    }
    // Each test gets its own fixture and so its own folder, which outlives RunFull; the workbook
    // test reads the file again afterwards.
    TTempDir m_dir;
};

TEST_F(FullRun, PageListsFilesInOrderAndEveryPersonMonthByMonth) {
    const std::string page = RunFull(0);
    const std::vector<std::string> lines = Utf8Lines(page);
    // An insurer without a КПП has that part dropped from the line, while an empty registration
    // number still leaves its label.
    EXPECT_TRUE(HasRun(lines, {
                                  "  <h2>Проверяемые файлы форм СЗВ-М:</h2>",
                                  "  <ol>",
                                  "   <li><p>ПФР_5001_2017-02.xml - СЗВ-М за февраль 2017 г., "
                                  "исходная, страхователь - ИП Кузнецов, ИНН "
                                  "5001000001, рег. № ; кол-во строк в СЗВ-М - 1, дата заполнения "
                                  "(гггг-мм-дд) - 2017-03-01</p>",
                                  "    <p class=\"normal\">Проверка комплектности файлов, "
                                  "дублирования СНИЛС и ИНН: ошибок не найдено</p></li>",
                                  "   <li><p>ПФР_087-101-000001_2017-01_исх.xml - СЗВ-М за январь "
                                  "2017 г., исходная, страхователь - ООО "
                                  "Ромашка, ИНН 7701000001, КПП 770101001, рег. № 087-101-000001; "
                                  "кол-во строк в СЗВ-М - 2, дата "
                                  "заполнения (гггг-мм-дд) - 2017-02-05</p>",
                              }));
    // Here the quotes in the name are escaped as they stand; in the insurer's heading further down
    // they become guillemets.
    EXPECT_TRUE(HasRun(lines, {
                                  "   <li><p>ПФР_087-101-000001_2017-01_доп.xml - СЗВ-М за январь "
                                  "2017 г., дополняющая, страхователь - "
                                  "ООО &quot;Ромашка&quot;, ИНН 7701000001, рег. № 087-101-000001; "
                                  "кол-во строк в СЗВ-М - 1, дата "
                                  "заполнения (гггг-мм-дд) - 2017-02-10</p>",
                              }));
    // The lines run without a gap from the errors of one file, through the last file, to the first
    // insurer's heading, so anything extra between the list and the results would fail this. Month
    // 13 is shown as an unknown month.
    EXPECT_TRUE(
        HasRun(lines, {
                          "    <h4>Проверка комплектности файлов, дублирования СНИЛС и ИНН:</h4>",
                          "    <p><ul>",
                          "     <li class=\"error\">СНИЛС 987-654-321 00 дублируется у "
                          "сотрудников: Сидоров Сидор  (ИНН "
                          "770000000001), Сидоров Сидор Сидорович (ИНН 770000000009)</li>",
                          "     <li class=\"error\">ИНН 770000000001 дублируется у сотрудников: "
                          "Сидоров Сидор  (СНИЛС 98765432100), "
                          "Яковлев Яков Яковлевич (СНИЛС 11223344595)</li>",
                          "    </ul></p></li>",
                          "   <li><p>ПФР_9001_2017-13.xml - СЗВ-М за неизвестный месяц 2017 г., "
                          "исходная, страхователь - АО Север, "
                          "ИНН 9001000001, КПП 900101001, рег. № 087-900-000001; кол-во строк в "
                          "СЗВ-М - 2, дата заполнения "
                          "(гггг-мм-дд) - 2017-03-01</p>",
                          "    <h4>Проверка комплектности файлов, дублирования СНИЛС и ИНН:</h4>",
                          "    <p><ul>",
                          "     <li class=\"error\">Отчётный период указан неверно (месяц или "
                          "год). Файл в сверке не участвует.</li>",
                          "     <li class=\"error\">СНИЛС 222-222-222 22 дублируется у "
                          "сотрудников: Орлова Ольга  (ИНН не указан), "
                          "Орлов Олег  (ИНН не указан)</li>",
                          "    </ul></p></li>",
                          "      </ol>",
                          "      <h2>Результаты сверки</h2>",
                          "      <h3>Страхователь: ИП Кузнецов; ИНН 5001000001;   рег. № </h3>",
                      }));
    // The block shows the name of its last file; January to March with February in between.
    EXPECT_TRUE(HasRun(lines, {
                                  "      <h3>Страхователь: ООО &laquo;Ромашка&raquo;; ИНН "
                                  "7701000001; КПП 770101001;   рег. № "
                                  "087-101-000001</h3>",
                              }));
    // A cell holds file number/row number, with files numbered over the whole list and not per
    // insurer. So 2/2 is row 2 of the initial January file and 3/1 is row 1 of the supplementary
    // one, which gets the warning class. Сидоров stands twice in file 4, hence 4/2 and 4/3, and
    // his name and ИНН are those of the later row.
    EXPECT_TRUE(
        HasRun(lines, {
                          "         <th>январь 2017 г.</th>",
                          "         <th>февраль 2017 г.</th>",
                          "         <th>март 2017 г.</th>",
                          "        </tr>",
                          "       </thead>",
                          "       <tbody>",
                          "        <tr>",
                          "         <td class=\"texttd\">Петров Пётр Петрович</td>",
                          "         <td class=\"counttd\">123-456-789 01</td>",
                          "         <td class=\"counttd\">770000000002</td>",
                          "         <td class=\"texttd\"><span class=\"normal\">2/2</span>, <span "
                          "class=\"warning\">3/1</span></td>",
                          "         <td class=\"texttd\">нет</td>",
                          "         <td class=\"texttd\">нет</td>",
                          "        </tr>",
                          "        <tr>",
                          "         <td class=\"texttd\">Сидоров Сидор </td>",
                          "         <td class=\"counttd\">987-654-321 00</td>",
                          "         <td class=\"counttd\">770000000001</td>",
                          "         <td class=\"texttd\">нет</td>",
                          "         <td class=\"texttd\">нет</td>",
                          "         <td class=\"texttd\"><span class=\"normal\">4/2</span>, <span "
                          "class=\"normal\">4/3</span></td>",
                          "        </tr>",
                      }));
    // The insurer whose only file is out of period: its heading, and nothing else.
    EXPECT_TRUE(HasRun(lines, {
                                  "      <h3>Страхователь: АО Север; ИНН 9001000001; КПП "
                                  "900101001;   рег. № 087-900-000001</h3>",
                                  " </body>",
                                  "</html>",
                              }));
    // The nine characters are CR LF and the closing tag: the page ends without a line break.
    EXPECT_EQ(page.substr(page.size() - 9), "\r\n</html>");
}

// Checks the same folder's data as a workbook, where numbering and file kinds must be spelled out
// in the text.
TEST_F(FullRun, WorkbookHasAResultsSheetPerInsurerAndIsWellFormed) {
    const std::string book = RunFull(1);
    const std::vector<std::string> lines = Utf8Lines(book);
    EXPECT_TRUE(
        HasRun(lines, {
                          "    <Data ss:Type=\"String\">3. ПФР_087-101-000001_2017-01_доп.xml - "
                          "СЗВ-М за январь 2017 г., "
                          "дополняющая, страхователь - ООО &quot;Ромашка&quot;, ИНН 7701000001, "
                          "рег. № 087-101-000001; кол-во "
                          "строк в СЗВ-М - 1, дата заполнения (гггг-мм-дд) - 2017-02-10</Data>",
                      }));
    // The columns start with the СНИЛС, where the page starts with the name. A letter replaces the
    // page's colour class: И for the initial file 2, Д for the supplementary file 3.
    EXPECT_TRUE(HasRun(
        lines,
        {
            "   <Row>",
            "    <Cell ss:StyleID=\"s65\"><Data ss:Type=\"String\">123-456-789 01</Data></Cell>",
            "    <Cell ss:StyleID=\"s65\"><Data ss:Type=\"String\">Петров Пётр "
            "Петрович</Data></Cell>",
            "    <Cell ss:StyleID=\"s65\"><Data ss:Type=\"String\">770000000002</Data></Cell>",
            "    <Cell ss:StyleID=\"s65\"><Data ss:Type=\"String\">И2/2, Д3/1</Data></Cell>",
            "    <Cell ss:StyleID=\"s98\"><Data ss:Type=\"String\">нет</Data></Cell>",
            "    <Cell ss:StyleID=\"s98\"><Data ss:Type=\"String\">нет</Data></Cell>",
            "   </Row>",
        }));
    // The insurer whose only file is out of period still gets a sheet, named by its ИНН, with a
    // heading, one empty row and no month columns. It is the last sheet, so the run goes on to the
    // end of the workbook.
    EXPECT_TRUE(
        HasRun(lines, {
                          " <Worksheet ss:Name=\"Результаты - 9001000001\">",
                          "  <Table ss:DefaultRowHeight=\"15\">",
                          "   <Column ss:AutoFitWidth=\"0\" ss:Width=\"69.75\"/>",
                          "   <Column ss:AutoFitWidth=\"0\" ss:Width=\"200\"/>",
                          "   <Column ss:AutoFitWidth=\"0\" ss:Width=\"90\"/>",
                          "   <Row>",
                          "    <Cell ss:MergeAcross=\"10\" ss:StyleID=\"s84\"><Data "
                          "ss:Type=\"String\">Страхователь: АО Север; ИНН "
                          "9001000001; КПП 900101001;   рег. № 087-900-000001</Data></Cell>",
                          "   </Row>",
                          "   <Row>",
                          "    <Cell ss:StyleID=\"s84\"/>",
                          "   </Row>",
                          "  </Table>",
                          " </Worksheet>",
                          "</Workbook>",
                      }));
    // In a shorter text the unsigned subtraction below would wrap and substr would throw.
    ASSERT_GE(book.size(), 13u);
    EXPECT_EQ(book.substr(book.size() - 13), "\r\n</Workbook>");

    // The skip leaves the test at once, so it stands after the checks that do not need xmllint.
    if (!tarvello::testkit::HasProgram("xmllint")) GTEST_SKIP() << "xmllint is not installed";
    // Must match the name RunFull gives the output for format 1.
    const fs::path path = m_dir.Path() / "tarvello.xml";
    // With --noout xmllint only parses, and exit status 0 means the workbook is well-formed XML.
    // The quotes keep a path with spaces in one piece.
    EXPECT_EQ(std::system(("xmllint --noout '" + path.string() + "'").c_str()), 0);
}
