// The .xlsx workbooks read back: unzipped, their sheets' XML parsed (names, cells and their
// types, frozen panes, filters, page set-up), and opened by LibreOffice.
#include "protocol/xlsxbook.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "engine/zorvan.h"
#include "tests/testkit.h"

namespace tarvello {
namespace {

namespace fs = std::filesystem;
using testkit::ReadBytes;
using testkit::ShellQuote;
using testkit::TTempDir;

// The sheet names, cell references and texts expected below all come from the contents of these
// two folders, so changing a file there shifts them.
const fs::path ExtraFolder = fs::path(TARVELLO_TEST_DATA) / "extra_checks" / "folder";
const fs::path RealisticFolder = fs::path(TARVELLO_TEST_DATA) / "zorvan" / "realistic";

// A macro and not a function, because GTEST_SKIP returns from the function it stands in; inside a
// helper it would end only the helper, and the test would run on. The do-while makes it a single
// statement.
#define SKIP_WITHOUT_XLSX()                                                                \
    do {                                                                                   \
        if (!xlsxbook::Available()) GTEST_SKIP() << "this build writes no xlsx workbooks"; \
        if (!testkit::HasProgram("unzip")) GTEST_SKIP() << "unzip is not installed";       \
    } while (false)

// Runs the whole application once and leaves the report at output. Reset goes before the
// assignments so that the caller's settings are the ones that stand. A failed ASSERT ends only
// this function, so the caller then goes on to read a report that may not exist.
void Reconcile(const fs::path& folder, const fs::path& output, int form, int format, bool extras) {
    zorvan::TZorvanApp app;
    app.Reset();
    app.Directory = folder;
    app.ProtType = form;
    app.ProtFormat = format;
    app.ExtraChecks = extras;
    app.OutputPath = output;
    ASSERT_TRUE(app.Run());
}

std::string Unescape(std::string text) {
    // The ampersand has to be last. Decoded first, "&amp;lt;" would become "&lt;" and then "<",
    // although the text it stands for is "&lt;".
    static const std::pair<std::string, std::string> refs[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [ref, c] : refs) {
        // The search resumes after the inserted character, so a replacement is never decoded again
        // by the same pass: "&amp;amp;" gives "&amp;".
        for (std::size_t at = 0; (at = text.find(ref, at)) != std::string::npos; at += c.size()) {
            text.replace(at, ref.size(), c);
        }
    }
    return text;
}

// One cell as the sheet's XML stores it.
struct TCell {
    // True when the value stands in a v element, false for inline text. This tells the number 3
    // from a "3" stored as text.
    bool IsNumber = false;
    std::string Text;  // the number's digits, or the text, UTF-8
};

// A workbook unzipped: its sheets by name, each sheet's XML.
class TXlsx {
public:
    explicit TXlsx(const fs::path& book) : m_book(book) {
        // Kept in a named variable, as is the regex below, because the iterators refer to both and
        // would dangle over temporaries.
        const std::string workbook = Member("xl/workbook.xml");
        const std::regex sheet("<sheet name=\"([^\"]*)\"");
        for (auto it = std::sregex_iterator(workbook.begin(), workbook.end(), sheet);
             it != std::sregex_iterator(); ++it) {
            Names.push_back(Unescape((*it)[1]));
        }
    }

    // In the order of the workbook and already unescaped. Sheet turns an index here into a file
    // number (Names[0] is sheet1.xml), so the list must not be sorted or filtered.
    std::vector<std::string> Names;

    // The XML of the sheet of this name.
    std::string Sheet(const std::string& name) const {
        for (std::size_t i = 0; i < Names.size(); ++i) {
            if (Names[i] == name) {
                return Member("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml");
            }
        }
        // Records a failure but does not stop the test. The empty result then gives an empty cell
        // map, in which every lookup finds nothing.
        ADD_FAILURE() << "no sheet " << name;
        return std::string();
    }

    // The cells of a sheet by reference ("A1").
    std::map<std::string, TCell> Cells(const std::string& name) const {
        const std::string xml = Sheet(name);
        std::map<std::string, TCell> cells;
        // Group 1 is the reference, group 4 the inline text and group 5 the number. A self-closed
        // cell matches through the "/>" branch with neither 4 nor 5, so it enters the map as an
        // empty text.
        const std::regex cell(
            "<c r=\"([A-Z]+[0-9]+)\"[^>]*?(/>|>(<is><t[^>]*>([^<]*)</t></is>|<v>([^<]*)</v>)"
            "</c>)");
        for (auto it = std::sregex_iterator(xml.begin(), xml.end(), cell);
             it != std::sregex_iterator(); ++it) {
            const std::smatch& m = *it;
            TCell& c = cells[m[1]];
            c.IsNumber = m[5].matched;
            c.Text = Unescape(m[5].matched ? m[5].str() : m[4].str());
        }
        return cells;
    }

private:
    // Lets unzip write one member of the archive to the pipe. If the book or the member is
    // missing, its message is dropped and the result is an empty string.
    std::string Member(const std::string& member) const {
        const std::string command =
            "unzip -p " + ShellQuote(m_book.string()) + " " + ShellQuote(member) + " 2>/dev/null";
        std::string output;
        if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
            char block[4096];
            for (std::size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) {
                output.append(block, n);
            }
            ::pclose(pipe);
        }
        return output;
    }

    fs::path m_book;
};

// The first match's group 1 in the text, or "".
std::string Find(const std::string& text, const std::string& pattern) {
    // The pattern must have a group 1. No match and an empty group both give "", so compare the
    // result with a text that is not empty.
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
}

std::string Text(const std::map<std::string, TCell>& cells, const std::string& ref) {
    const auto found = cells.find(ref);
    return found == cells.end() ? std::string("<none>") : found->second.Text;
}

TEST(XlsxBook, HasTheSheetsOfTheExcel2003Workbook) {
    SKIP_WITHOUT_XLSX();
    const struct {
        fs::path folder;
        int form;
        bool extras;
    } cases[] = {{ExtraFolder, zorvan::ShortForm, true},
                 {ExtraFolder, zorvan::ShortForm, false},
                 {ExtraFolder, zorvan::FullForm, false},
                 {RealisticFolder, zorvan::ShortForm, false},
                 {RealisticFolder, zorvan::FullForm, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.filename().string() + " form " + std::to_string(c.form) +
                     (c.extras ? " extras" : ""));
        TTempDir dir;
        Reconcile(c.folder, dir.Path() / "book.xml", c.form, zorvan::WorkbookFormat, c.extras);
        Reconcile(c.folder, dir.Path() / "book.xlsx", c.form, zorvan::XlsxFormat, c.extras);
        // "PK" opens a ZIP archive, so this tells a real .xlsx from XML written under that name.
        EXPECT_EQ(ReadBytes(dir.Path() / "book.xlsx").substr(0, 2), "PK");
        const std::vector<std::string> names = testkit::WorksheetNames(dir.Path() / "book.xml");
        // Without this check two empty lists would compare equal, for instance when xmllint is not
        // installed and WorksheetNames returns nothing.
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(TXlsx(dir.Path() / "book.xlsx").Names, names);
    }
}

TEST(XlsxBook, ShortFormFreezesAndFiltersItsTablesWithNumbersAsNumbers) {
    SKIP_WITHOUT_XLSX();
    TTempDir dir;
    Reconcile(ExtraFolder, dir.Path() / "book.xlsx", zorvan::ShortForm, zorvan::XlsxFormat, true);
    const TXlsx book(dir.Path() / "book.xlsx");

    // The title: printed one page wide, however many pages tall.
    const std::string title = book.Sheet("Титул");
    EXPECT_NE(title.find("<pageSetUpPr fitToPage=\"1\"/>"), std::string::npos);
    EXPECT_EQ(Find(title, "<pageSetup [^>]*fitToHeight=\"([0-9]+)\""), "0");

    // The comparison: every quarter in one table under one frozen heading row (row 6), whose
    // filter runs to the last person; № a number, the quarter a column.
    const std::string comparison = book.Sheet("РСВ-СЗВ - 7723643863");
    EXPECT_EQ(Find(comparison, "<pane [^>]*ySplit=\"([0-9]+)\""), "6");
    EXPECT_EQ(Find(comparison, "<pane [^>]*state=\"([a-z]+)\""), "frozen");
    // The heading in row 6 and six rows of persons, 7 to 12.
    EXPECT_EQ(Find(comparison, "<autoFilter ref=\"([A-Z0-9:]+)\""), "A6:K12");
    const auto cells = book.Cells("РСВ-СЗВ - 7723643863");
    EXPECT_EQ(Text(cells, "A6"), "Квартал");
    EXPECT_EQ(Text(cells, "K6"), "Расхождения");
    // Rows 9 and 10 lie on either side of a change of quarter: the person's number falls from 3
    // back to 1 while the table runs on without a second heading.
    const struct {
        const char* ref;
        const char* text;
        bool number;
    } rows[] = {{"A9", "3 кв. 2016 г.", false},
                {"B9", "3", true},
                {"C9", "Сидоров Семён Ильич", false},
                {"E9", "нет", false},
                {"F9", "И6/3", false},
                {"K9", "Есть", false},
                {"A10", "4 кв. 2016 г.", false},
                {"B10", "1", true},
                {"K8", "Нет", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.ref);
        // Stops the test here with the reference in the trace; at() below would throw on a missing
        // cell.
        ASSERT_TRUE(cells.contains(r.ref));
        EXPECT_EQ(cells.at(r.ref).Text, r.text);
        EXPECT_EQ(cells.at(r.ref).IsNumber, r.number);
    }
    // Readable widths: the name column holds a full name.
    EXPECT_NE(comparison.find("<col min=\"3\" max=\"3\" width=\"40."), std::string::npos);

    // The summary: its insurer table's heading frozen, the quarter table filtered; a quarter's
    // count of discrepancies once, on its first month, as a number.
    const std::string summary = book.Sheet("Сводка");
    EXPECT_EQ(Find(summary, "<pane [^>]*ySplit=\"([0-9]+)\""), "4");
    EXPECT_EQ(Find(summary, "<autoFilter ref=\"([A-Z0-9:]+)\""), "A11:I23");
    const auto s = book.Cells("Сводка");
    EXPECT_EQ(Text(s, "B7"), "ООО Альфа");
    EXPECT_TRUE(s.at("G7").IsNumber);
    EXPECT_EQ(Text(s, "G7"), "3");
    EXPECT_EQ(Text(s, "E15"), "1");
    EXPECT_TRUE(s.at("E15").IsNumber);
    // The second month of the same quarter. The cell is present but empty, so adding up the column
    // counts the quarter's discrepancy once.
    EXPECT_EQ(Text(s, "E16"), "");
    EXPECT_EQ(Text(s, "I16"), "Есть");

    // The results: the last month's employees filtered, the sheet's last table.
    const std::string results = book.Sheet("Результаты - 7723643863");
    // A worksheet holds at most one filter of its own, so only one of the tables on this sheet can
    // have it. The range is the heading in row 23 and three employees.
    EXPECT_EQ(Find(results, "<autoFilter ref=\"([A-Z0-9:]+)\""), "A23:D26");
    const auto r = book.Cells("Результаты - 7723643863");
    EXPECT_EQ(Text(r, "A23"), "№ п/п");
    EXPECT_EQ(Text(r, "C26"), "Сидоров Семён Ильич");
    EXPECT_TRUE(r.at("A26").IsNumber);
}

TEST(XlsxBook, FullFormKeepsThePersonInViewWhileTheMonthsScroll) {
    SKIP_WITHOUT_XLSX();
    TTempDir dir;
    Reconcile(RealisticFolder, dir.Path() / "book.xlsx", zorvan::FullForm, zorvan::XlsxFormat,
              false);
    const TXlsx book(dir.Path() / "book.xlsx");
    // The sheet is taken by its position below, so there must be a second one.
    ASSERT_GE(book.Names.size(), 2u);
    const std::string sheet = book.Sheet(book.Names[1]);
    EXPECT_EQ(Find(sheet, "<pane [^>]*xSplit=\"([0-9]+)\""), "2");
    EXPECT_EQ(Find(sheet, "<pane [^>]*ySplit=\"([0-9]+)\""), "7");
    // The pattern itself requires the filter to start at A7; one starting elsewhere would give "".
    // Rows 8 to 11 are the persons.
    EXPECT_EQ(Find(sheet, "<autoFilter ref=\"(A7:[A-Z]+[0-9]+)\""), "A7:F11");
    const auto cells = book.Cells(book.Names[1]);
    EXPECT_EQ(Text(cells, "A7"), "СНИЛС");
    // The heading takes two rows: a common caption in row 6, and in row 7 the months, which is the
    // row that carries the filter.
    EXPECT_EQ(Text(cells, "D6"), "Присутствие в файлах СЗВ-М");
    EXPECT_EQ(Text(cells, "D7"), "июль 2016 г.");
    EXPECT_EQ(Text(cells, "F7"), "сентябрь 2016 г.");
    for (const auto& [ref, cell] : cells) {
        // Picks the month cells below the heading. The table ends at column F, so a single letter
        // is the whole column and the rest of the reference is the row: "E9" gives E and 9.
        if (ref.size() > 1 && ref[0] >= 'D' && std::stoi(ref.substr(1)) > 7) {
            // A month holds either "нет" or one or more references like "И6/3", separated by a
            // comma and a blank.
            EXPECT_TRUE(cell.Text == "нет" ||
                        std::regex_match(cell.Text, std::regex("(((И|Д|О)[0-9]+/[0-9]+)(, )?)+")))
                << ref << ": " << cell.Text;
        }
    }
}

TEST(XlsxBook, FileThatCannotBeWrittenThrowsAndLeavesNothing) {
    if (!xlsxbook::Available()) GTEST_SKIP() << "this build writes no xlsx workbooks";
    TTempDir dir;
    zorvan::TZorvanApp app;
    app.Reset();
    app.Directory = ExtraFolder;
    app.ProtFormat = zorvan::XlsxFormat;
    // The folder "missing" is deliberately not created, which is what makes the write fail. The
    // last check shows that the program does not create it either.
    app.OutputPath = dir.Path() / "missing" / "book.xlsx";
    EXPECT_THROW(app.Run(), protwriter::TWriteError);
    EXPECT_FALSE(fs::exists(dir.Path() / "missing"));
}

TEST(XlsxBook, CommandLineWritesTheWorkbookUnderItsDefaultName) {
    TTempDir dir;
    // RunProgram points TEMP at this folder but does not create it, and the report goes there
    // because no output path is given.
    fs::create_directories(dir.Path() / "temp");
    const testkit::TRunResult result = testkit::RunProgram(
        TARVELLO_CLI, {"--format", "xlsx", RealisticFolder.string()}, dir.Path());
    // A build without the xlsx writer is tested too instead of being skipped: the program must
    // refuse with exit code 2 and say why.
    if (!xlsxbook::Available()) {
        EXPECT_EQ(result.Exit, 2);
        EXPECT_NE(result.Err.find("формат xlsx в этой сборке программы недоступен"),
                  std::string::npos);
        return;
    }
    EXPECT_EQ(result.Exit, 0) << result.Err;
    EXPECT_EQ(result.Out, (dir.Path() / "temp" / "tarvello.xlsx").string() + "\n");
    EXPECT_EQ(ReadBytes(dir.Path() / "temp" / "tarvello.xlsx").substr(0, 2), "PK");
}

// LibreOffice loads the workbook: the title sheet reads as the Excel 2003 one does, and the
// comparison is one table.
TEST(XlsxBook, OpensInLibreOfficeLikeTheExcel2003Workbook) {
    SKIP_WITHOUT_XLSX();
    if (!testkit::HasProgram("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    TTempDir dir;
    Reconcile(ExtraFolder, dir.Path() / "old.xml", zorvan::ShortForm, zorvan::WorkbookFormat, true);
    Reconcile(ExtraFolder, dir.Path() / "new.xlsx", zorvan::ShortForm, zorvan::XlsxFormat, true);
    // The CSV names start with the workbook's stem, so "old-" and "new-" files can share one
    // output folder.
    ASSERT_TRUE(testkit::WorkbookToCsv(dir.Path() / "old.xml", dir.Path() / "out"));
    // The empty filter lets LibreOffice recognise the format by itself; the default one is for
    // Excel 2003 XML.
    ASSERT_TRUE(testkit::WorkbookToCsv(dir.Path() / "new.xlsx", dir.Path() / "out", ""));
    const std::string title = ReadBytes(dir.Path() / "out" / "new-Титул.csv");
    // soffice reports success even when it loaded nothing, and ReadBytes returns "" for a missing
    // file, so two absent sheets would otherwise pass as equal.
    ASSERT_FALSE(title.empty()) << "LibreOffice wrote no title sheet";
    EXPECT_EQ(title, ReadBytes(dir.Path() / "out" / "old-Титул.csv"));
    const std::string comparison = ReadBytes(dir.Path() / "out" / "new-РСВ-СЗВ - 7723643863.csv");
    // The line breaks at both ends pin each expected text to a complete row, so an extra or
    // missing column makes the search fail.
    for (const char* line : {
             "\nКвартал,№,\"Фамилия, имя, отчество\",СНИЛС,1-й месяц,2-й месяц,3-й месяц,"
             "1-й месяц,2-й месяц,3-й месяц,Расхождения\n",
             "\n3 кв. 2016 г.,3,Сидоров Семён Ильич,112-233-445 96,нет,И6/3,И7/2,И1/3,И1/3,И1/3,"
             "Есть\n",
             "\n4 кв. 2016 г.,2,Козлов Кирилл Олегович,001-001-998 17,И8/3,нет,нет,нет,нет,нет,"
             "Есть\n",
         }) {
        EXPECT_NE(comparison.find(line), std::string::npos) << line;
    }
    const std::string summary = ReadBytes(dir.Path() / "out" / "new-Сводка.csv");
    EXPECT_NE(summary.find("\n3,ООО Альфа,7723643863,июль 2016 г. - октябрь 2016 г.,нет,"
                           "проведена,3,1,0,0\n"),
              std::string::npos);
}

}  // namespace
}  // namespace tarvello
