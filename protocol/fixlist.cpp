/*
 * Turns a finished summary into the list of what to correct, as an HTML section and as an Excel
 * sheet. Both follow the summary's order of insurers and put missing reports before the fixes of
 * persons. The sheet takes its lines from Rows, which flattens everything into one table, while
 * the HTML reads the summary itself and groups by insurer. Values from the summary are encoded
 * only when written.
 */
#include "protocol/fixlist.h"

#include <string>
#include <string_view>
#include <vector>

#include "protocol/summary.h"
#include "text/cp1251.h"

namespace tarvello::fixlist {

namespace {

using protwriter::HtmlEncode;
using protwriter::StringCell;
using protwriter::TLineWriter;
using protwriter::XmlEncode;

std::string C(std::string_view utf8) { return cp1251::FromUtf8(utf8); }

// C converts each text from the UTF-8 of the source to CP1251 during construction. The headings
// and sentences are written without encoding, so they must stay free of markup characters such as
// & and <.
struct TTexts {
    std::string Heading = C("Что исправить");
    std::string Nothing =
        C("Исправлять нечего: все отчёты на месте, расхождений по сотрудникам нет.");
    std::string Note =
        C("Сначала недостающие отчёты: пока их нет в папке, сотрудники их периодов не "
          "сверяются. Затем сотрудники с расхождением, каждый с тем, что исправить.");
    std::string Strakh = C("Страхователь: ");
    std::string Inn = C("ИНН ");
    std::string Agree = C("Расхождений по сотрудникам нет.");
    std::string MissingReport = C("нет отчёта");
    TRow Headings = {C("№"),   C("Страхователь"), C("ИНН"),
                     C("ФИО"), C("СНИЛС"),        C("Что не так и что сделать"),
                     C("Где")};
};

// Built on the first call and kept until exit, so the references that Headings, Heading and
// NothingText hand out stay valid.
const TTexts& Texts() {
    static const TTexts texts;
    return texts;
}

// Missing reports alone are enough: such an insurer still gets its section, though without a
// table.
bool HasFixes(const summary::TStrakhSummary& s) {
    return !s.MissingReports.empty() || !s.Fixes.empty();
}

// Writes the text as given, so callers pass HtmlEncode output or plain digits.
void Td(TLineWriter& out, std::string_view cls, std::string_view text) {
    out << "    <td class=\"" << cls << "\">" << text << "</td>";
    out.EndLine();
}

}  // namespace

const TRow& Headings() { return Texts().Headings; }
const std::string& Heading() { return Texts().Heading; }
const std::string& NothingText() { return Texts().Nothing; }

// The number is the row count before adding plus one and runs on across insurers: one missing
// report and two fixes give 1, 2 and 3, and the next insurer starts at 4. Cells stay unencoded
// here.
std::vector<TRow> Rows(const summary::TSummary& summary) {
    std::vector<TRow> rows;
    for (const summary::TStrakhSummary& s : summary.Strakhs) {
        for (const std::string& line : s.MissingReports) {
            rows.push_back({std::to_string(rows.size() + 1), s.Name, s.INN, "", "", line,
                            Texts().MissingReport});
        }
        for (const TFix& fix : s.Fixes) {
            rows.push_back({std::to_string(rows.size() + 1), s.Name, s.INN, fix.FIO, fix.Snils,
                            fix.Text, fix.Where});
        }
    }
    return rows;
}

void WriteHtml(TLineWriter& out, const summary::TSummary& summary) {
    const TTexts& texts = Texts();
    out << "  <h2>" << texts.Heading << "</h2>";
    out.EndLine();
    bool any = false;
    for (const summary::TStrakhSummary& s : summary.Strakhs) any = any || HasFixes(s);
    if (!any) {
        out << "  <p class=\"normal\">" << texts.Nothing << "</p>";
        out.EndLine();
        return;
    }
    out << "  <p><i>" << texts.Note << "</i></p>";
    out.EndLine();
    for (const summary::TStrakhSummary& s : summary.Strakhs) {
        if (!HasFixes(s)) continue;
        out << "  <h4><a href=\"#" << summary::AnchorId(s.Anchor) << "\">" << texts.Strakh
            << HtmlEncode(s.Name) << "</a>, " << texts.Inn << HtmlEncode(s.INN) << "</h4>";
        out.EndLine();
        if (!s.MissingReports.empty()) {
            out.Line("  <ul>");
            for (const std::string& line : s.MissingReports) {
                out << "   <li class=\"error\">" << HtmlEncode(line) << "</li>";
                out.EndLine();
            }
            out.Line("  </ul>");
        }
        // Only missing reports brought this insurer past HasFixes, so one line takes the place of
        // the table.
        if (s.Fixes.empty()) {
            out << "  <p class=\"normal\">" << texts.Agree << "</p>";
            out.EndLine();
            continue;
        }
        out.Line("  <table cellpadding=\"0\" cellspacing=\"0\">");
        out.Line("   <tr>");
        // Columns 1 and 2, insurer and ИНН, are left out because the h4 above shows both. The
        // order must match the five Td calls below.
        for (const std::size_t column : {0u, 3u, 4u, 5u, 6u}) {
            out << "    <th>" << texts.Headings[column] << "</th>";
            out.EndLine();
        }
        out.Line("   </tr>");
        // Restarts for each insurer, unlike the running number in Rows.
        int number = 0;
        for (const TFix& fix : s.Fixes) {
            out.Line("   <tr>");
            Td(out, "summtd", std::to_string(++number));
            Td(out, "texttd", HtmlEncode(fix.FIO));
            Td(out, "counttd", HtmlEncode(fix.Snils));
            Td(out, "error", HtmlEncode(fix.Text));
            Td(out, "texttd", HtmlEncode(fix.Where));
            out.Line("   </tr>");
        }
        out.Line("  </table>");
    }
}

void WriteExcelSheet(TLineWriter& out, const summary::TSummary& summary) {
    const TTexts& texts = Texts();
    protwriter::WriteSheetStart(out, texts.Heading);
    for (const std::string_view width : {"35", "200", "80", "200", "90", "400", "250"}) {
        protwriter::WriteColumn(out, width);
    }
    const std::vector<TRow> rows = Rows(summary);
    protwriter::WriteOneCellRow(out, StringCell("s84", texts.Heading));
    if (rows.empty()) protwriter::WriteOneCellRow(out, StringCell("s84", texts.Nothing));
    protwriter::WriteEmptyRow(out, "s84");
    out.RowLine("   <Row>");
    for (const std::string& h : texts.Headings) out.Line(StringCell("s64", h));
    out.Line("   </Row>");
    // Read before the data rows go out; SheetRow is asked again after them for the end of the
    // filter.
    const int headingRow = out.SheetRow();
    for (const TRow& row : rows) {
        out.RowLine("   <Row>");
        for (std::size_t c = 0; c < Columns; ++c) {
            // The running number is digits from std::to_string, so it needs no XmlEncode and can
            // be a Number cell.
            if (c == 0) {
                out << "    <Cell ss:StyleID=\"s65\"><Data ss:Type=\"Number\">" << row[c]
                    << "</Data></Cell>";
                out.EndLine();
            } else {
                out.Line(StringCell(c == 5 ? "s79" : "s65", XmlEncode(row[c])));
            }
        }
        out.Line("   </Row>");
    }
    out.Line("  </Table>");
    out.Line("  <WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\">");
    summary::WriteFrozenRows(out, headingRow);
    out.Line("  </WorksheetOptions>");
    summary::WriteAutoFilter(out, headingRow, out.SheetRow(), static_cast<int>(Columns));
    out.Line(" </Worksheet>");
}

}  // namespace tarvello::fixlist
