/*
 * Turns the warnings kept per insurer in a TSummary into plain texts, a count, a block of the HTML
 * page and a sheet of the Excel 2003 workbook. ForEachWarning fixes the order of the texts and
 * CountOf their number, and the rest builds on these two, so a new kind of warning has to go into
 * both. Texts stay unencoded windows-1251 until a writer puts them out, where HtmlEncode or
 * XmlEncode is applied. Both writers first ask WarningCount and put out nothing when it is zero.
 */
#include "protocol/warnings.h"

#include <string>
#include <string_view>
#include <vector>

#include "protocol/summary.h"
#include "text/cp1251.h"

namespace tarvello::summary {

namespace {

using protwriter::HtmlEncode;
using protwriter::StringCell;
using protwriter::TLineWriter;
using protwriter::XmlEncode;

std::string C(std::string_view utf8) { return cp1251::FromUtf8(utf8); }

struct TTexts {
    std::string Heading = C("Предупреждения");
    std::string Total = C("Всего предупреждений: ");
    std::string Show = C("Показать предупреждения: ");
    std::string Inn = C("ИНН");
    std::string Strakh = C("Страхователь");
    std::string Warning = C("Предупреждение");
    std::string Person = C("Сотрудник со СНИЛС ");
    std::string InSZVM = C(": ФИО в СЗВ-М «");
    std::string InRSV1 = C(", в РСВ-1 «");
    std::string InRSV2017 = C(", в РСВ «");
    std::string Close = C("»");
    std::string Latin = C(" (латиницей)");
};

// Built on the first call, so the conversions from UTF-8 to windows-1251 run once and not for each
// warning.
const TTexts& Texts() {
    static const TTexts texts;
    return texts;
}

// More than this many warnings of one insurer are folded: a list of tens of thousands of lines
// would hold the page up.
constexpr std::size_t OpenListLimit = 50;

// Works byte by byte: in windows-1251 Cyrillic letters lie above 0x7F, so they cannot match these
// ranges. One Latin letter among Cyrillic ones, such as a Latin "o" in a surname, is enough.
bool HasLatin(std::string_view text) {
    for (const char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    }
    return false;
}

// Has to equal the number of calls ForEachWarning makes: the totals, the counts in the headings
// and the folding limit rest on it.
std::size_t CountOf(const TStrakhSummary& s) { return s.Warnings.size() + s.NameDiffs.size(); }

// Every warning text of the insurer, not encoded: the others first, then the name differences.
template <typename TEach>
void ForEachWarning(const TStrakhSummary& s, TEach each) {
    for (const std::string& text : s.Warnings) each(text);
    for (const TNameDiff& diff : s.NameDiffs) each(NameDiffText(diff));
}

}  // namespace

// The Latin note follows the closing quote of the spelling it belongs to, so the text may carry it
// twice, once or not at all. It shows why two spellings that look alike on the screen are reported
// as different.
std::string NameDiffText(const TNameDiff& diff) {
    const TTexts& texts = Texts();
    std::string text = texts.Person + diff.Snils + texts.InSZVM + diff.SZVMName + texts.Close;
    if (HasLatin(diff.SZVMName)) text += texts.Latin;
    text += (diff.RSV2017 ? texts.InRSV2017 : texts.InRSV1) + diff.RSVName + texts.Close;
    if (HasLatin(diff.RSVName)) text += texts.Latin;
    return text + ".";
}

std::vector<std::string> WarningTexts(const TStrakhSummary& s) {
    std::vector<std::string> texts;
    texts.reserve(CountOf(s));
    ForEachWarning(s, [&](const std::string& text) { texts.push_back(text); });
    return texts;
}

int WarningCount(const TSummary& summary) {
    std::size_t count = 0;
    for (const TStrakhSummary& s : summary.Strakhs) count += CountOf(s);
    return static_cast<int>(count);
}

void WriteHtmlWarnings(TLineWriter& out, const TSummary& summary) {
    const int total = WarningCount(summary);
    if (total == 0) return;
    const TTexts& texts = Texts();
    out << "  <h3>" << texts.Heading << "</h3>";
    out.EndLine();
    out << "  <p class=\"warning\">" << texts.Total << total << "</p>";
    out.EndLine();
    for (const TStrakhSummary& s : summary.Strakhs) {
        const std::size_t count = CountOf(s);
        // An insurer without warnings gets no heading and no empty list.
        if (count == 0) continue;
        out << "  <h4>" << texts.Heading << ": " << HtmlEncode(s.Name) << ", " << texts.Inn << " "
            << HtmlEncode(s.INN) << " (" << count << ")</h4>";
        out.EndLine();
        // Decided per insurer, not on the total: 50 warnings stay open, 51 are folded. The same
        // flag closes the details element below, which keeps the tags paired.
        const bool folded = count > OpenListLimit;
        if (folded) {
            out << "  <details><summary>" << texts.Show << count << "</summary>";
            out.EndLine();
        }
        out.Line("  <ul>");
        ForEachWarning(s, [&](const std::string& text) {
            out << "   <li class=\"warning\">" << HtmlEncode(text) << "</li>";
            out.EndLine();
        });
        out.Line("  </ul>");
        if (folded) out.Line("  </details>");
    }
}

void WriteExcelWarningsSheet(TLineWriter& out, const TSummary& summary) {
    if (WarningCount(summary) == 0) return;
    const TTexts& texts = Texts();
    protwriter::WriteSheetStart(out, texts.Heading);
    for (const std::string_view width : {"200", "80", "600"}) protwriter::WriteColumn(out, width);
    protwriter::WriteOneCellRow(
        out, StringCell("s84", texts.Total + std::to_string(WarningCount(summary))));
    protwriter::WriteEmptyRow(out, "s84");
    out.RowLine("   <Row>");
    for (const std::string* h : {&texts.Strakh, &texts.Inn, &texts.Warning})
        out.Line(StringCell("s64", *h));
    out.Line("   </Row>");
    // Read before the first data row, since the frozen part and the start of the filter are both
    // set from the heading's position. SheetRow is read again after the data for the filter's end.
    const int headingRows = out.SheetRow();
    for (const TStrakhSummary& s : summary.Strakhs) {
        // Name and INN are repeated on each row, so that a filtered or sorted row still tells
        // whose warning it is.
        ForEachWarning(s, [&](const std::string& text) {
            out.RowLine("   <Row>");
            out.Line(StringCell("s65", XmlEncode(s.Name)));
            out.Line(StringCell("s65", XmlEncode(s.INN)));
            out.Line(StringCell("s65", XmlEncode(text)));
            out.Line("   </Row>");
        });
    }
    out.Line("  </Table>");
    out.Line("  <WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\">");
    WriteFrozenRows(out, headingRows);
    out.Line("  </WorksheetOptions>");
    WriteAutoFilter(out, headingRows, out.SheetRow(), 3);
    out.Line(" </Worksheet>");
}

}  // namespace tarvello::summary
