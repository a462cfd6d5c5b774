/*
 * Turns a filled TSummary into two presentations, an HTML fragment and a spreadsheet worksheet,
 * both written line by line through a TLineWriter. The insurer data is only read: what is decided
 * here is the wording, the highlighting of problems and which blocks appear. Both outputs take
 * their phrases from one shared text table and the same small formatting functions, so page and
 * sheet word a result alike. Insurer names, numbers and comparison reasons are encoded by the
 * writing functions just before output, with HtmlEncode for the page and XmlEncode for the sheet.
 * The sheet uses a style that WriteExcelStyles declares, so a workbook needs both calls.
 */
#include "protocol/summary.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/cp1251.h"

namespace tarvello::summary {

namespace {

using protwriter::HtmlEncode;
using protwriter::StringCell;
using protwriter::TLineWriter;
using protwriter::XmlEncode;

// Literals here are UTF-8, while strings such as Reasons arrive in windows-1251. Converting each
// literal keeps joined text in one encoding.
std::string C(std::string_view utf8) { return cp1251::FromUtf8(utf8); }

// The page writes its headings from here without encoding, so a text added with & or < would be
// read as markup.
struct TTexts {
    std::string Heading = C("Сводка");
    std::string Unread = C("Не удалось прочитать файлов: ");
    std::string UncomparedCalcs =
        C("Расчётов по страховым взносам без сведений СЗВ-М страхователя (не сверялись): ");
    std::string Number = C("№");
    std::string Strakh = C("Страхователь");
    std::string Inn = C("ИНН");
    std::string Months = C("Месяцы СЗВ-М");
    std::string Missing = C("Пропущенные месяцы");
    std::string Comparison = C("Сверка двух последних месяцев");
    std::string LastCount = C("Сотрудников в последнем месяце");
    std::string Hired = C("Принято");
    std::string Dismissed = C("Уволено");
    std::string Changed = C("Изменены данные");
    // By the reports of the quarters shown: RSV-1 only, calculations only, or both.
    std::string QuartersHeading[3] = {C("Сверка СЗВ-М и РСВ-1 по кварталам"),
                                      C("Сверка СЗВ-М и РСВ по кварталам"),
                                      C("Сверка СЗВ-М с РСВ-1 и РСВ по кварталам")};
    std::string Quarter = C("Квартал");
    std::string Diffs = C("Расхождений по сотрудникам");
    std::string Month = C("Месяц");
    std::string SZVMCount = C("Численность по СЗВ-М");
    // Indexed by the result of ReportsOf, like QuartersHeading; the two arrays must keep the same
    // order.
    std::string RSVCount[3] = {C("Численность по РСВ-1"), C("Численность по РСВ"),
                               C("Численность по РСВ-1 и РСВ")};
    std::string CountDiffers = C("Численность различается");
    std::string NoRSV = C("РСВ-1 за квартал не представлен");
    std::string NoRSV2017 = C("РСВ за квартал не представлен");
    // Serves two cases: an insurer with no months at all, and one with no gaps between its months.
    std::string NoMonths = C("нет");
    std::string Compared = C("проведена");
    std::string NotCompared = C("не проведена: ");
    std::string Yes = C("Есть");
    std::string No = C("Нет");
    std::string PSVHeading = C("Сверка ПСВ и РСВ по кварталам");
    std::string PSVDiffs = C("Расхождений по лицам");
    std::string PSVCounts = C("Месяцев с различной численностью");
    // The spaces belong to the text because callers join the parts directly: 3, this and 2016 with
    // YearWord give "3 кв. 2016 г.".
    std::string QuarterWord = C(" кв. ");
    std::string YearWord = C(" г.");
};

// Built on the first call and kept until the program ends, so the heading loops can hold pointers
// to its members and NoRSVText can return a reference.
const TTexts& Texts() {
    static const TTexts texts;
    return texts;
}

std::string MonthYear(const TMonthKey& key) {
    return protwriter::MonthText(key.Month) + " " + std::to_string(key.Year) + Texts().YearWord;
}

// HasMonths has to be tested first: without months First and Last keep their zero defaults, which
// compare equal and would be printed as a month of year 0.
std::string MonthsText(const TStrakhSummary& s) {
    if (!s.HasMonths) return Texts().NoMonths;
    // A single reported month is shown once rather than as a range from itself to itself.
    if (s.First.Year == s.Last.Year && s.First.Month == s.Last.Month) return MonthYear(s.First);
    return MonthYear(s.First) + " - " + MonthYear(s.Last);
}

std::string MissingText(const TStrakhSummary& s) {
    if (s.Missing.empty()) return Texts().NoMonths;
    std::string text;
    for (const TMonthKey& key : s.Missing) {
        // The text is empty only before the first month, so the comma goes between months and
        // never leads or trails.
        if (!text.empty()) text += ", ";
        text += MonthYear(key);
    }
    return text;
}

// Not encoded.
std::string ComparisonText(const TStrakhSummary& s) {
    if (s.Compared) return Texts().Compared;
    // A copy, since the reasons are appended to it and the shared text must stay unchanged. Two
    // reasons a and b give "не проведена: a; b".
    std::string text = Texts().NotCompared;
    for (std::size_t i = 0; i < s.Reasons.size(); ++i) {
        if (i != 0) text += "; ";
        text += s.Reasons[i];
    }
    return text;
}

std::string QuarterText(const TQuarterSummary& q) {
    return std::to_string(q.Quarter) + Texts().QuarterWord + std::to_string(q.Year) +
           Texts().YearWord;
}

// Index into the texts that name the quarters' reports: 0 RSV-1 only (also for none), 1 the
// calculations only, 2 both.
template <typename TQuarters>
std::size_t ReportsOf(const TQuarters& lists) {
    // Takes a range of pointers to quarter lists, so one function serves a page table of one
    // insurer and the sheet's table of all insurers.
    bool rsv1 = false;
    bool rsv2017 = false;
    for (const std::vector<TQuarterSummary>* quarters : lists) {
        // The conditional picks which flag to set. HasRSV is not consulted: a quarter whose report
        // is absent still counts towards the kind of report it should have had.
        for (const TQuarterSummary& q : *quarters) (q.IsRSV2017 ? rsv2017 : rsv1) = true;
    }
    return rsv2017 ? (rsv1 ? 2 : 1) : 0;
}

// Meant for a quarter with HasRSV false; the result names the kind of report that is absent.
const std::string& NoRSVText(const TQuarterSummary& q) {
    return q.IsRSV2017 ? Texts().NoRSV2017 : Texts().NoRSV;
}

// The dash keeps "not compared" apart from a real count of 0, which is also the default of the
// count fields.
std::string CountText(bool shown, std::int64_t count) {
    return shown ? std::to_string(count) : "-";
}

// ---- page ----

void Th(TLineWriter& out, std::string_view text) {
    out << "    <th>" << text << "</th>";
    out.EndLine();
}

// The text goes out as it is, because WriteHtml passes a ready link through here. Callers must
// encode whatever comes from the data.
void Td(TLineWriter& out, std::string_view cls, std::string_view text) {
    out << "    <td class=\"" << cls << "\">" << text << "</td>";
    out.EndLine();
}

// The caller skips insurers without quarters, so the table has at least one body row.
void WriteHtmlQuarters(TLineWriter& out, const TStrakhSummary& s) {
    const TTexts& texts = Texts();
    // A one-element array, so the headings follow this insurer's own reports and can differ from
    // the next insurer's.
    const std::size_t reports = ReportsOf(std::array{&s.Quarters});
    out << "  <h4>" << texts.QuartersHeading[reports] << ": " << HtmlEncode(s.Name) << ", "
        << texts.Inn << " " << HtmlEncode(s.INN) << "</h4>";
    out.EndLine();
    out.Line("  <table cellpadding=\"0\" cellspacing=\"0\">");
    out.Line("   <tr>");
    for (const std::string* h : {&texts.Quarter, &texts.Diffs, &texts.Month, &texts.SZVMCount,
                                 &texts.RSVCount[reports], &texts.CountDiffers}) {
        Th(out, *h);
    }
    out.Line("   </tr>");
    for (const TQuarterSummary& q : s.Quarters) {
        // The three rows match both the size of Months and the rowspan of 3 below; changing one
        // means changing all.
        for (std::size_t m = 0; m < 3; ++m) {
            const TMonthHeadcount& month = q.Months[m];
            out.Line("   <tr>");
            // The quarter and discrepancy cells span all three rows, so only the first row writes
            // them. The other two rows have four cells under six headings.
            if (m == 0) {
                out << "    <td rowspan=\"3\" class=\"texttd\">" << QuarterText(q) << "</td>";
                out.EndLine();
                // An absent report is highlighted just as a discrepancy is. DiffCount is shown
                // only when there was a report to compare with.
                out << "    <td rowspan=\"3\" class=\""
                    << (!q.HasRSV || q.DiffCount > 0 ? "error" : "normal") << "\">"
                    << (q.HasRSV ? std::to_string(q.DiffCount) : NoRSVText(q)) << "</td>";
                out.EndLine();
            }
            Td(out, "texttd", protwriter::MonthText(month.Month));
            Td(out, "summtd", std::to_string(month.SZVMCount));
            Td(out, "summtd", CountText(q.HasRSV, month.RSVCount));
            // Without a report RSVCount means nothing, and comparing it would announce a
            // difference that was never checked.
            if (!q.HasRSV) {
                Td(out, "counttd", "-");
            } else if (month.SZVMCount != month.RSVCount) {
                Td(out, "error", texts.Yes);
            } else {
                Td(out, "normal", texts.No);
            }
            out.Line("   </tr>");
        }
    }
    out.Line("  </table>");
}

// One row for each quarter, as the PSV summary holds totals rather than separate months.
void WriteHtmlPSVQuarters(TLineWriter& out, const TStrakhSummary& s) {
    const TTexts& texts = Texts();
    out << "  <h4>" << texts.PSVHeading << ": " << HtmlEncode(s.Name) << ", " << texts.Inn << " "
        << HtmlEncode(s.INN) << "</h4>";
    out.EndLine();
    out.Line("  <table cellpadding=\"0\" cellspacing=\"0\">");
    out.Line("   <tr>");
    for (const std::string* h : {&texts.Quarter, &texts.PSVDiffs, &texts.PSVCounts}) Th(out, *h);
    out.Line("   </tr>");
    for (const TPSVQuarterSummary& q : s.PSVQuarters) {
        out.Line("   <tr>");
        Td(out, "texttd",
           std::to_string(q.Quarter) + texts.QuarterWord + std::to_string(q.Year) + texts.YearWord);
        Td(out, q.DiffCount > 0 ? "error" : "normal", std::to_string(q.DiffCount));
        // Counts months, unlike the cell before it, which counts persons.
        Td(out, q.CountsDiffer > 0 ? "error" : "normal", std::to_string(q.CountsDiffer));
        out.Line("   </tr>");
    }
    out.Line("  </table>");
}

// ---- workbook ----

constexpr int QuarterColumns = 9;

// Typed as Number so that the spreadsheet sorts and filters the values numerically rather than as
// text.
void NumberCell(TLineWriter& out, std::string_view style, std::int64_t value) {
    out << "    <Cell ss:StyleID=\"" << style << "\"><Data ss:Type=\"Number\">"
        << std::to_string(value) << "</Data></Cell>";
    out.EndLine();
}

// A dash is not valid content for a Number cell, so the hidden case has to become a string cell.
void CountCell(TLineWriter& out, bool shown, std::int64_t value) {
    if (shown) {
        NumberCell(out, "s65", value);
    } else {
        out.Line(StringCell("s65", "-"));
    }
}

}  // namespace

// The links in WriteHtml are built from this, so the target section must carry exactly the same
// id.
std::string AnchorId(int anchor) { return "strakh" + std::to_string(anchor); }

void WriteHtml(TLineWriter& out, const TSummary& summary) {
    const TTexts& texts = Texts();
    out << "  <h2>" << texts.Heading << "</h2>";
    out.EndLine();
    // Written even when the count is 0, which tells the reader that every file was read; only the
    // highlighting depends on the count.
    out << "  <p" << (summary.UnreadCount > 0 ? " class=\"error\"" : "") << ">" << texts.Unread
        << summary.UnreadCount << "</p>";
    out.EndLine();
    if (summary.UncomparedCalcCount > 0) {
        out << "  <p class=\"error\">" << texts.UncomparedCalcs << summary.UncomparedCalcCount
            << "</p>";
        out.EndLine();
    }
    out.Line("  <table cellpadding=\"0\" cellspacing=\"0\">");
    out.Line("   <tr>");
    for (const std::string* h :
         {&texts.Number, &texts.Strakh, &texts.Inn, &texts.Months, &texts.Missing,
          &texts.Comparison, &texts.LastCount, &texts.Hired, &texts.Dismissed, &texts.Changed}) {
        Th(out, *h);
    }
    out.Line("   </tr>");
    int number = 0;
    for (const TStrakhSummary& s : summary.Strakhs) {
        out.Line("   <tr>");
        // The row's position in this table, kept separate from Anchor, which only serves the link.
        Td(out, "summtd", std::to_string(++number));
        // Only the name is encoded; encoding the whole string would show the link's markup as
        // text.
        Td(out, "texttd", "<a href=\"#" + AnchorId(s.Anchor) + "\">" + HtmlEncode(s.Name) + "</a>");
        Td(out, "texttd", HtmlEncode(s.INN));
        Td(out, "texttd", MonthsText(s));
        Td(out, s.Missing.empty() ? "texttd" : "error", MissingText(s));
        // Encoded because it can contain Reasons. The month texts beside it are built from fixed
        // words and numbers.
        Td(out, s.Compared ? "normal" : "error", HtmlEncode(ComparisonText(s)));
        Td(out, "summtd", CountText(s.Compared, s.LastCount));
        Td(out, "summtd", CountText(s.Compared, s.Hired));
        Td(out, "summtd", CountText(s.Compared, s.Dismissed));
        Td(out, "summtd", CountText(s.Compared, s.Changed));
        out.Line("   </tr>");
    }
    out.Line("  </table>");
    // Two separate passes, so the SZV-M tables of all insurers come before the first PSV table.
    for (const TStrakhSummary& s : summary.Strakhs) {
        if (!s.Quarters.empty()) WriteHtmlQuarters(out, s);
    }
    for (const TStrakhSummary& s : summary.Strakhs) {
        if (!s.PSVQuarters.empty()) WriteHtmlPSVQuarters(out, s);
    }
    WriteHtmlWarnings(out, summary);
}

// Declares just PresentStyle. The sheet's other ids, such as s65 and s79, have to be declared
// elsewhere in the same workbook.
void WriteExcelStyles(TLineWriter& out) {
    protwriter::WriteStyle(out, PresentStyle, {"A4", "B4", "FA+g", "NS"});
}

// Writes only the inner elements, so the caller must open and close WorksheetOptions around it.
void WriteFrozenRows(TLineWriter& out, int rows) {
    out.Line("   <FreezePanes/>");
    out.Line("   <FrozenNoSplit/>");
    out << "   <SplitHorizontal>" << rows << "</SplitHorizontal>";
    out.EndLine();
    // The same number fits both elements: the split counts the rows above it, while the top row of
    // the lower pane is counted from zero. With 5 frozen rows, index 5 is the sixth row.
    out << "   <TopRowBottomPane>" << rows << "</TopRowBottomPane>";
    out.EndLine();
    // Pane 2 is the lower one and 3 the upper, so the selection starts in the scrolling part.
    out.Line("   <ActivePane>2</ActivePane>");
    out.Line("   <Panes>");
    out.Line("    <Pane>");
    out.Line("     <Number>3</Number>");
    out.Line("    </Pane>");
    out.Line("    <Pane>");
    out.Line("     <Number>2</Number>");
    out.Line("    </Pane>");
    out.Line("   </Panes>");
}

// The range is in R1C1 notation: first 10, last 40 and columns 9 give R10C1:R40C9. The first row
// should be the heading row, where the filter buttons appear.
void WriteAutoFilter(TLineWriter& out, int first, int last, int columns) {
    out << "  <AutoFilter x:Range=\"R" << first << "C1:R" << last << "C" << columns
        << "\" xmlns=\"urn:schemas-microsoft-com:office:excel\">";
    out.EndLine();
    out.Line("  </AutoFilter>");
}

void WriteExcelSheet(TLineWriter& out, const TSummary& summary) {
    const TTexts& texts = Texts();
    protwriter::WriteSheetStart(out, texts.Heading);
    // Ten widths for the ten columns of the insurer table. The tables below share these columns,
    // so a change here affects them too.
    for (const std::string_view width :
         {"35", "200", "80", "200", "150", "250", "90", "70", "70", "90"}) {
        protwriter::WriteColumn(out, width);
    }
    protwriter::WriteOneCellRow(out, StringCell("s84", texts.Heading));
    protwriter::WriteOneCellRow(out,
                                StringCell(summary.UnreadCount > 0 ? "s85" : "s84",
                                           texts.Unread + std::to_string(summary.UnreadCount)));
    if (summary.UncomparedCalcCount > 0) {
        protwriter::WriteOneCellRow(
            out,
            StringCell("s85", texts.UncomparedCalcs + std::to_string(summary.UncomparedCalcCount)));
    }
    protwriter::WriteEmptyRow(out, "s84");
    out.RowLine("   <Row>");
    for (const std::string* h :
         {&texts.Number, &texts.Strakh, &texts.Inn, &texts.Months, &texts.Missing,
          &texts.Comparison, &texts.LastCount, &texts.Hired, &texts.Dismissed, &texts.Changed}) {
        out.Line(StringCell("s64", *h));
    }
    out.Line("   </Row>");
    // Read from the writer because the position varies: the optional line about uncompared
    // calculations moves the headings down by one row.
    const int headingRows = out.SheetRow();
    int number = 0;
    for (const TStrakhSummary& s : summary.Strakhs) {
        out.RowLine("   <Row>");
        NumberCell(out, "s65", ++number);
        out.Line(StringCell("s65", XmlEncode(s.Name)));
        out.Line(StringCell("s65", XmlEncode(s.INN)));
        out.Line(StringCell("s65", MonthsText(s)));
        out.Line(StringCell(s.Missing.empty() ? "s65" : "s79", MissingText(s)));
        // The styles s90 and s79 play the part that the classes normal and error play on the page.
        out.Line(StringCell(s.Compared ? "s90" : "s79", XmlEncode(ComparisonText(s))));
        CountCell(out, s.Compared, s.LastCount);
        CountCell(out, s.Compared, s.Hired);
        CountCell(out, s.Compared, s.Dismissed);
        CountCell(out, s.Compared, s.Changed);
        out.Line("   </Row>");
    }
    protwriter::WriteEmptyRow(out, "s84");
    // Holds pointers into the summary, which stays unchanged while the sheet is written, so no
    // quarter list is copied.
    std::vector<const std::vector<TQuarterSummary>*> allQuarters;
    for (const TStrakhSummary& s : summary.Strakhs) allQuarters.push_back(&s.Quarters);
    // The sheet has one quarter table for all insurers, so its headings must cover them all: one
    // insurer with RSV-1 only and another with calculations only give 2, though on the page they
    // get 0 and 1.
    const std::size_t reports = ReportsOf(allQuarters);
    protwriter::WriteOneCellRow(out, StringCell("s84", texts.QuartersHeading[reports]));
    out.RowLine("   <Row>");
    // Nine headings, the number QuarterColumns holds. A column added here needs the constant
    // raised as well, or the filter leaves it out.
    for (const std::string* h :
         {&texts.Number, &texts.Strakh, &texts.Inn, &texts.Quarter, &texts.Diffs, &texts.Month,
          &texts.SZVMCount, &texts.RSVCount[reports], &texts.CountDiffers}) {
        out.Line(StringCell("s64", *h));
    }
    out.Line("   </Row>");
    // Taken right after the heading row, so that the filter's range begins with the headings.
    const int filterFirst = out.SheetRow();
    number = 0;
    for (const TStrakhSummary& s : summary.Strakhs) {
        // Advances for insurers without quarters too, so a number means the same insurer as in the
        // first table. If insurer 1 has no quarters, the first rows here show 2.
        ++number;
        for (const TQuarterSummary& q : s.Quarters) {
            for (const TMonthHeadcount& month : q.Months) {
                out.RowLine("   <Row>");
                // Insurer and quarter are repeated in every month's row instead of merged, so a
                // row stays complete when filtering hides its neighbours.
                NumberCell(out, "s65", number);
                out.Line(StringCell("s65", XmlEncode(s.Name)));
                out.Line(StringCell("s65", XmlEncode(s.INN)));
                out.Line(StringCell("s65", QuarterText(q)));
                // The column mixes types: a number when there is a report, otherwise a highlighted
                // text naming the absent one.
                if (q.HasRSV) {
                    NumberCell(out, q.DiffCount > 0 ? "s79" : "s65", q.DiffCount);
                } else {
                    out.Line(StringCell("s79", NoRSVText(q)));
                }
                out.Line(StringCell("s65", protwriter::MonthText(month.Month)));
                NumberCell(out, "s65", month.SZVMCount);
                CountCell(out, q.HasRSV, month.RSVCount);
                if (!q.HasRSV) {
                    out.Line(StringCell("s65", "-"));
                } else if (month.SZVMCount != month.RSVCount) {
                    out.Line(StringCell("s79", texts.Yes));
                } else {
                    out.Line(StringCell(PresentStyle, texts.No));
                }
                out.Line("   </Row>");
            }
        }
    }
    // The quarters compared ПСВ against РСВ, after the filtered table.
    const bool psv = std::any_of(summary.Strakhs.begin(), summary.Strakhs.end(),
                                 [](const TStrakhSummary& s) { return !s.PSVQuarters.empty(); });
    // This block disappears entirely when no insurer has PSV quarters, whereas the table above
    // keeps its headings even with no rows.
    if (psv) {
        protwriter::WriteEmptyRow(out, "s84");
        protwriter::WriteOneCellRow(out, StringCell("s84", texts.PSVHeading));
        out.Line("   <Row>");
        for (const std::string* h : {&texts.Number, &texts.Strakh, &texts.Inn, &texts.Quarter,
                                     &texts.PSVDiffs, &texts.PSVCounts}) {
            out.Line(StringCell("s64", *h));
        }
        out.Line("   </Row>");
        number = 0;
        for (const TStrakhSummary& s : summary.Strakhs) {
            // Counted as in the quarter table, including insurers that get no row here.
            ++number;
            for (const TPSVQuarterSummary& q : s.PSVQuarters) {
                out.Line("   <Row>");
                NumberCell(out, "s65", number);
                out.Line(StringCell("s65", XmlEncode(s.Name)));
                out.Line(StringCell("s65", XmlEncode(s.INN)));
                out.Line(StringCell("s65", std::to_string(q.Quarter) + texts.QuarterWord +
                                               std::to_string(q.Year) + texts.YearWord));
                NumberCell(out, q.DiffCount > 0 ? "s79" : "s65", q.DiffCount);
                NumberCell(out, q.CountsDiffer > 0 ? "s79" : "s65", q.CountsDiffer);
                out.Line("   </Row>");
            }
        }
    }
    // The table has to be closed first, since the options and the filter are its siblings inside
    // the worksheet.
    out.Line("  </Table>");
    out.Line("  <WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\">");
    // Freezes everything down to the insurer table's headings; those of the lower tables scroll
    // with the data.
    WriteFrozenRows(out, headingRows);
    out.Line("  </WorksheetOptions>");
    WriteAutoFilter(out, filterFirst, out.SheetRow(), QuarterColumns);
    out.Line(" </Worksheet>");
}

}  // namespace tarvello::summary
