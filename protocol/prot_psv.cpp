// The ПСВ against РСВ comparison of the short protocol, on the page and in the workbook.
#include "protocol/prot_psv.h"

#include <stdexcept>
#include <string>

#include "protocol/summary.h"
#include "text/cp1251.h"
#include "text/stringfuncs.h"

namespace tarvello::prot {

namespace {

using protwriter::HtmlEncode;
using protwriter::StringCell;
using protwriter::TEncoder;
using protwriter::TLineWriter;
using protwriter::WriteEmptyRow;
using protwriter::WriteOneCellRow;
using protwriter::XmlEncode;

// Each literal below goes through this one conversion from UTF-8 to windows-1251. The page and the
// workbook are declared in that charset, and the texts from MonthName that get joined to these are
// in it too, so one raw UTF-8 literal in the same string would mix two encodings.
std::string C(std::string_view utf8) { return cp1251::FromUtf8(utf8); }

// Labels shared by the page and the workbook, already in windows-1251. They are written without
// passing through an encoder, so a new text here must not hold a markup character such as an
// ampersand or an angle bracket. Leading and trailing spaces belong to the texts, because the
// callers join them with no separator of their own.
struct TTexts {
    std::string Heading = C("Сверка ПСВ и РСВ");
    std::string Note =
        C("В графах ПСВ и РСВ показывается сумма выплат лица за месяц: в ПСВ с учётом "
          "корректирующих сведений, в РСВ по разделу 3 с учётом корректирующих расчётов (строки "
          "месяца по всем категориям вместе). Красным цветом отмечены месяцы с расхождением: лицо "
          "есть в ПСВ, но нет в разделе 3 РСВ; в разделе 3 РСВ есть ненулевая сумма, но лица нет "
          "в ПСВ; суммы различаются. Месяцы без ПСВ не сверяются (за них сведения - раздел 3 "
          "РСВ).");
    std::string Period = C("Отчётный период: ");
    std::string QuarterWord = C(" квартал ");
    std::string YearWord = C(" г.");
    std::string PSVFiles = C("ПСВ: ");
    std::string NoPSVFiles = C("ПСВ: нет");
    std::string RSVFiles = C(". РСВ: ");
    std::string Headcount = C(". Численность застрахованных лиц, ПСВ / РСВ: ");
    std::string FromRSV = C(" (раздел 3 РСВ)");
    std::string Absent = C("нет");
    std::string Differs = C(" (расхождение)");
    std::string Number = C("№");
    std::string FIO = C("ФИО");
    std::string Snils = C("СНИЛС");
    std::string InPSV = C("ПСВ, сумма выплат");
    std::string InRSV = C("РСВ, сумма выплат");
    std::string Diffs = C("Расхождения");
    std::string Yes = C("Есть");
    std::string No = C("Нет");
    std::string Warning = C("предупреждение: ");
    std::string SheetPrefix = C("ПСВ-РСВ - ");
    std::string NoPSV = C("нет ПСВ");
    std::string NotInPSV = C("нет в ПСВ");
    std::string NotInRSV = C("нет в РСВ");
    std::string PSVSide = C("ПСВ ");
    std::string RSVSide = C("РСВ ");
};

const TTexts& Texts() {
    // Built on the first call and then shared, so the conversions run once. C++ makes the
    // initialization of a local static thread-safe, and the returned reference stays valid for the
    // rest of the run.
    static const TTexts texts;
    return texts;
}

// One month of the headcount line: "январь 8 / 9 (расхождение)", "март 9 (раздел 3 РСВ) / 9".
std::string HeadcountText(const zorvrsvprot::TPSVHeadcount& count, int quarter, int m) {
    // The count after the slash is that of the РСВ, the one before it that of the list. A missing
    // count reads "нет", which keeps it apart from a real 0. The mismatch mark follows
    // count.Differs as given; nothing is compared here.
    const TTexts& t = Texts();
    // Here m is 0, 1 or 2 within the quarter, while MonthName wants 1 to 12. Quarter 2 with m = 1
    // gives 3 * 1 + 1 + 1 = 5, which is "май".
    std::string text = protwriter::MonthName(3 * (quarter - 1) + m + 1) + " ";
    text += count.HasList ? std::to_string(count.ListCount) : t.Absent;
    if (count.HasList && count.FromRSV) text += t.FromRSV;
    text += " / ";
    text += count.HasRSVCount ? std::to_string(count.RSVCount) : t.Absent;
    if (count.Differs) text += t.Differs;
    return text;
}

// The files used and the headcounts; differs: some month's headcount differs.
std::string CaptionText(const zorvrsvprot::TPSVRSVGroup& group, TEncoder encode, bool html,
                        bool& differs) {
    // File names come from outside and go through the encoder of the output. Labels, month names
    // and numbers hold no markup and are added as they are. The result is therefore ready to
    // write, and encoding it again would spoil both the names and the span tags.
    const TTexts& t = Texts();
    // With no ПСВ files the label itself says so, and the loop below adds nothing after it.
    std::string text = group.PSVFileNames.empty() ? t.NoPSVFiles : t.PSVFiles;
    for (std::size_t i = 0; i < group.PSVFileNames.size(); ++i) {
        if (i > 0) text += ", ";
        text += encode(group.PSVFileNames[i]);
    }
    text += t.RSVFiles;
    for (std::size_t i = 0; i < group.RSVFileNames.size(); ++i) {
        if (i > 0) text += ", ";
        text += encode(group.RSVFileNames[i]);
    }
    text += t.Headcount;
    // Reset here, so the caller gets the answer for this group alone whatever the variable held
    // before.
    differs = false;
    for (int m = 0; m < 3; ++m) {
        const zorvrsvprot::TPSVHeadcount& count = group.Headcounts[static_cast<std::size_t>(m)];
        if (m > 0) text += ", ";
        const std::string month = HeadcountText(count, group.Quarter, m);
        // The page can colour one month inside the line, so a differing month gets its own span. A
        // workbook cell takes one style as a whole; its caller passes html = false and colours the
        // cell by the differs answer.
        if (html && count.Differs) {
            text += "<span class=\"error\">" + month + "</span>";
        } else {
            text += month;
        }
        differs = differs || count.Differs;
    }
    return text;
}

// A month's ПСВ cell: the sum, "нет" for a person not in the month's ПСВ, "нет ПСВ" for a
// month without one.
std::string PSVText(const zorvrsvprot::TPSVRSVGroup& group, const zorvrsvprot::TPSVRSVRow& row,
                    std::size_t m) {
    const TTexts& t = Texts();
    // Compared is tested first: in a month without ПСВ a person's absence means nothing, so InPSV
    // must not be allowed to turn it into "нет". A person who is present with a zero sum still
    // gets the formatted sum, not "нет".
    return !group.Compared[m] ? t.NoPSV
           : row.InPSV[m]     ? stringfuncs::FormatSum(row.PSVSum[m])
                              : t.Absent;
}

// A month's РСВ cell: the sum of the month's rows, or "нет".
std::string RSVText(const zorvrsvprot::TPSVRSVRow& row, std::size_t m) {
    // HasRSVRow decides, not the sum, so a person whose rows add up to zero is still shown with a
    // sum.
    return row.HasRSVRow[m] ? stringfuncs::FormatSum(row.RSVSum[m]) : Texts().Absent;
}

// The differing months: "май - ПСВ x, РСВ y", "; " between.
std::string Differences(const zorvrsvprot::TPSVRSVGroup& group,
                        const zorvrsvprot::TPSVRSVRow& row) {
    // Returns plain windows-1251 text that has not been encoded; DiffText encodes the whole of it
    // once. The result is empty when no month is marked as differing.
    const TTexts& t = Texts();
    std::string text;
    for (std::size_t m = 0; m < 3; ++m) {
        // MonthDiffers also selects the red cells of the same row, so the months listed here are
        // the ones coloured in the table.
        if (!row.MonthDiffers[m]) continue;
        if (!text.empty()) text += "; ";
        text += protwriter::MonthName(3 * (group.Quarter - 1) + static_cast<int>(m) + 1);
        text += " - ";
        // Each side names its own absence, so a month can read "май - нет в ПСВ, РСВ x". The sums
        // are formatted by the same function as in the cells and therefore look the same in both
        // places.
        text += row.InPSV[m] ? t.PSVSide + stringfuncs::FormatSum(row.PSVSum[m]) : t.NotInPSV;
        text += ", ";
        text += row.HasRSVRow[m] ? t.RSVSide + stringfuncs::FormatSum(row.RSVSum[m]) : t.NotInRSV;
    }
    return text;
}

// «Нет» or «Есть: ...», then the warnings.
std::string DiffText(const zorvrsvprot::TPSVRSVGroup& group, const zorvrsvprot::TPSVRSVRow& row,
                     TEncoder encode) {
    const TTexts& t = Texts();
    // Differences and Warnings are encoded here, so callers must write the result as it stands.
    // Warnings are added even after "Нет", as "Нет; предупреждение: ...", because a row may agree
    // in its sums and still carry one.
    std::string text = !row.Differs() ? t.No : t.Yes + ": " + encode(Differences(group, row));
    if (!row.Warnings.empty()) text += "; " + t.Warning + encode(row.Warnings);
    return text;
}

// Both group writers call this before writing anything of the group. Months are computed as 3 *
// (Quarter - 1) + 1 to 3, so quarter 5 would ask MonthName for month 13, and the exception would
// come with half a table already written.
void CheckQuarter(const zorvrsvprot::TPSVRSVGroup& group) {
    if (group.Quarter < 1 || group.Quarter > 4) throw std::out_of_range("quarter outside 1..4");
}

// ---- Page ---------------------------------------------------------------------------------

void WriteHtmlCell(TLineWriter& out, std::string_view cls, const std::string& text) {
    // Neither the class nor the text is encoded here; the caller passes text that is ready for the
    // page.
    out << "        <td class=\"" << cls << "\">" << text << "</td>";
    out.EndLine();
}

void WriteHtmlGroup(TLineWriter& out, const zorvrsvprot::TPSVRSVGroup& group) {
    CheckQuarter(group);
    const TTexts& t = Texts();
    out << "<p>" << t.Period << group.Quarter << t.QuarterWord << group.Year << t.YearWord
        << "</p>";
    out.EndLine();
    bool differs = false;
    // CaptionText demands the differs argument, but its answer is not used on the page, where the
    // differing months carry their own spans.
    out << "<p>" << CaptionText(group, HtmlEncode, true, differs) << "</p>";
    out.EndLine();
    out.Line("      <table cellpadding=\"0\" cellspacing=\"0\">");
    out.Line("       <tr>");
    out << "        <th rowspan=\"2\">" << t.Number << "</th>";
    out.EndLine();
    out << "        <th rowspan=\"2\">" << t.FIO << "</th>";
    out.EndLine();
    out << "        <th rowspan=\"2\">" << t.Snils << "</th>";
    out.EndLine();
    out << "        <th colspan=\"3\">" << t.InPSV << "</th>";
    out.EndLine();
    out << "        <th colspan=\"3\">" << t.InRSV << "</th>";
    out.EndLine();
    out << "        <th rowspan=\"2\">" << t.Diffs << "</th>";
    out.EndLine();
    out.Line("       </tr>");
    out.Line("       <tr>");
    // The second header row holds the three months twice, first under the ПСВ heading and then
    // under the РСВ one. The cells with rowspan 2 already fill the other columns of this row.
    for (int side = 0; side < 2; ++side) {
        for (int m = 1; m <= 3; ++m) {
            out << "        <th>" << protwriter::MonthName(3 * (group.Quarter - 1) + m) << "</th>";
            out.EndLine();
        }
    }
    out.Line("       </tr>");
    // Numbering starts again at 1 in each quarter's table.
    int number = 0;
    for (const zorvrsvprot::TPSVRSVRow& row : group.Items) {
        out.Line("       <tr>");
        out << "        <td>" << ++number << "</td>";
        out.EndLine();
        out << "        <td>" << HtmlEncode(row.FIO) << "</td>";
        out.EndLine();
        out << "        <td>" << HtmlEncode(stringfuncs::FormatSnils(row.SNILS)) << "</td>";
        out.EndLine();
        for (std::size_t m = 0; m < 3; ++m) {
            // A month without ПСВ gets the neutral centred class, as it was not compared and
            // should look neither right nor wrong. The test comes before MonthDiffers for that
            // reason.
            WriteHtmlCell(out,
                          !group.Compared[m]    ? "counttd"
                          : row.MonthDiffers[m] ? "error"
                                                : "normal",
                          HtmlEncode(PSVText(group, row, m)));
        }
        for (std::size_t m = 0; m < 3; ++m) {
            WriteHtmlCell(out, row.MonthDiffers[m] ? "error" : "normal",
                          HtmlEncode(RSVText(row, m)));
        }
        // A difference outranks a warning: a row with both is red, and its text still names the
        // warning. DiffText has already encoded its parts, hence no HtmlEncode around it, unlike
        // the cells above.
        WriteHtmlCell(out,
                      row.Differs()           ? "error"
                      : !row.Warnings.empty() ? "warning"
                                              : "normal",
                      DiffText(group, row, HtmlEncode));
        out.Line("       </tr>");
    }
    out.Line("      </table>");
}

// ---- Workbook -----------------------------------------------------------------------------

void WriteSheetCell(TLineWriter& out, std::string_view style, const std::string& text) {
    // StringCell puts the text in unchanged, so it must have gone through XmlEncode before it gets
    // here.
    out.Line(StringCell(style, text));
}

void WriteSheetGroup(TLineWriter& out, const zorvrsvprot::TPSVRSVGroup& group,
                     std::string_view presentStyle) {
    CheckQuarter(group);
    const TTexts& t = Texts();
    WriteEmptyRow(out, "s84");
    WriteOneCellRow(out,
                    StringCell("s84", t.Period + std::to_string(group.Quarter) + t.QuarterWord +
                                          std::to_string(group.Year) + t.YearWord));
    bool differs = false;
    // A statement of its own, because the style on the next line depends on differs. Placed inside
    // the StringCell call, the two arguments could be evaluated in either order and the style
    // might be chosen before differs is set.
    const std::string caption = CaptionText(group, XmlEncode, false, differs);
    WriteOneCellRow(out, StringCell(differs ? "s85" : "s84", caption));
    // Writes a heading cell that spans rows or columns according to the merge attribute. MergeDown
    // 1 covers both header rows, and MergeAcross 2 covers the three months of one side.
    const auto header = [&out](std::string_view merge, const std::string& text) {
        out << "    <Cell ss:StyleID=\"s64\" " << merge << "><Data ss:Type=\"String\">" << text
            << "</Data></Cell>";
        out.EndLine();
    };
    out.Line("   <Row>");
    header("ss:MergeDown=\"1\"", t.Number);
    header("ss:MergeDown=\"1\"", t.FIO);
    header("ss:MergeDown=\"1\"", t.Snils);
    header("ss:MergeAcross=\"2\"", t.InPSV);
    header("ss:MergeAcross=\"2\"", t.InRSV);
    header("ss:MergeDown=\"1\"", t.Diffs);
    out.Line("   </Row>");
    out.Line("   <Row>");
    bool first = true;
    for (int side = 0; side < 2; ++side) {
        for (int m = 1; m <= 3; ++m) {
            // The first three columns of this row are covered by cells merged down from the row
            // above, so the first month has to name column 4. The five cells after it follow on
            // without an index.
            out << "    <Cell ss:StyleID=\"s64\"" << (first ? " ss:Index=\"4\"" : "")
                << "><Data ss:Type=\"String\">"
                << protwriter::MonthName(3 * (group.Quarter - 1) + m) << "</Data></Cell>";
            out.EndLine();
            first = false;
        }
    }
    out.Line("   </Row>");
    int number = 0;
    for (const zorvrsvprot::TPSVRSVRow& row : group.Items) {
        out.Line("   <Row>");
        out << "    <Cell ss:StyleID=\"s65\"><Data ss:Type=\"Number\">" << ++number
            << "</Data></Cell>";
        out.EndLine();
        WriteSheetCell(out, "s65", XmlEncode(row.FIO));
        WriteSheetCell(out, "s65", XmlEncode(stringfuncs::FormatSnils(row.SNILS)));
        for (std::size_t m = 0; m < 3; ++m) {
            // Same choice as on the page: plain s65 for a month that was not compared, red s79 for
            // a difference, and presentStyle otherwise.
            WriteSheetCell(out,
                           !group.Compared[m]    ? "s65"
                           : row.MonthDiffers[m] ? "s79"
                                                 : presentStyle,
                           XmlEncode(PSVText(group, row, m)));
        }
        for (std::size_t m = 0; m < 3; ++m) {
            WriteSheetCell(out, row.MonthDiffers[m] ? "s79" : presentStyle,
                           XmlEncode(RSVText(row, m)));
        }
        // A row that has warnings but no difference keeps presentStyle here; there is no separate
        // warning colour as on the page.
        WriteSheetCell(out, row.Differs() ? "s79" : presentStyle, DiffText(group, row, XmlEncode));
        out.Line("   </Row>");
    }
}

}  // namespace

void WritePSVHtml(TLineWriter& out, const TZorvanStrakhRec& block) {
    // The heading and the note are written even when the block has no groups, so a caller that
    // wants no empty section has to check PSVGroups first.
    const TTexts& t = Texts();
    out << "      <h4>" << t.Heading << "</h4>";
    out.EndLine();
    out << "      <p class=\"warning\"><i><strong>" << C("Примечание: ") << "</strong>" << t.Note
        << "</i></p>";
    out.EndLine();
    for (const zorvrsvprot::TPSVRSVGroup& group : block.PSVGroups) WriteHtmlGroup(out, group);
}

void WritePSVSheet(TLineWriter& out, protwriter::TSheetNames& names, const TZorvanStrakhRec& block,
                   bool extras) {
    // Take reserves the name as well as building it, so it must be called once for each sheet. The
    // INN keeps the sheets of different insurers apart, and a repeated one gets a number.
    protwriter::WriteSheetStart(out, names.Take(Texts().SheetPrefix, block.INN));
    // Ten widths for the ten columns of WriteSheetGroup: number, name, СНИЛС, three months of ПСВ,
    // three of РСВ, and the differences. A column added there needs a width here and a wider merge
    // for the note below.
    for (const std::string_view width :
         {"35", "200", "100", "80", "80", "80", "80", "80", "80", "300"}) {
        protwriter::WriteColumn(out, width);
    }
    protwriter::WriteStrakhHeadingRows(out, block.Name, block.INN, block.KPPs, block.RegNums,
                                       protwriter::TListJoin::EveryPair);
    // The height is fixed because Excel does not fit a row to wrapped text in merged cells.
    // MergeAcross 9 stretches the note over all ten columns.
    out.Line("   <Row ss:Height=\"50\">");
    out << "    <Cell ss:StyleID=\"s83\" ss:MergeAcross=\"9\"><Data ss:Type=\"String\">"
        << Texts().Note << "</Data></Cell>";
    out.EndLine();
    out.Line("   </Row>");
    // Picks the style of sums that agree, once for the whole sheet; differing sums are s79 in
    // either case.
    const std::string_view presentStyle = extras ? summary::PresentStyle : "s78";
    for (const zorvrsvprot::TPSVRSVGroup& group : block.PSVGroups) {
        WriteSheetGroup(out, group, presentStyle);
    }
    protwriter::WriteSheetEnd(out);
}

}  // namespace tarvello::prot
