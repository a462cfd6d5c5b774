// The short protocol as an HTML page.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/codes.h"
#include "protocol/constants.h"
#include "protocol/fixlist.h"
#include "protocol/prot.h"
#include "protocol/prot_psv.h"
#include "protocol/protwriter.h"
#include "protocol/summary.h"
#include "text/cp1251.h"
#include "text/stringfuncs.h"

namespace tarvello::prot {

namespace {

using protwriter::HtmlEncode;
using protwriter::TLineWriter;

// Cyrillic literals pass through here, turning the source's UTF-8 into the page's CP1251. A
// literal written without it would put UTF-8 bytes among CP1251 ones.
std::string C(std::string_view utf8) { return cp1251::FromUtf8(utf8); }

// Texts written once per row.
struct THtmlTexts {
    std::string NoInn = C("Не указан");
    // Carries its own tags, so it is written raw; passing it through HtmlEncode would show the
    // tags as text.
    std::string Unchanged = "<i>" + C("Без изменений") + "</i>";
    std::string DiffYes = C("Есть");
    std::string DiffNo = C("Нет");
};

// The static is built on the first call and then shared, so the conversions in THtmlTexts run once
// however many rows a table has. The returned reference can be held for the whole of a table.
const THtmlTexts& Texts() {
    static const THtmlTexts texts;
    return texts;
}

// Writes only the items; the caller opens and closes the list around them. Any Kind other than
// codes::Warning gets the error class, so a newly added kind shows as an error until it is handled
// here.
void WriteMsgs(TLineWriter& out, const std::vector<zorvrsvprot::TMsg>& msgs) {
    for (const zorvrsvprot::TMsg& msg : msgs) {
        out << "     <li class=\"" << (msg.Kind != codes::Warning ? "error" : "warning") << "\">"
            << HtmlEncode(msg.Text) << "</li>";
        out.EndLine();
    }
}

void WriteRSV1File(TLineWriter& out, const zorvrsvprot::TRSV1FileRec& file) {
    // The list item opened here is closed separately on both paths below: at the end of the "no
    // errors" paragraph, or after the nested message list. A new early return must close it too.
    out << "   <li><p>" << protwriter::RSV1FileText(file, HtmlEncode, " - ") << "</p>";
    out.EndLine();
    if (file.Msgs.empty()) {
        out << C("    <p class=\"normal\">Проверка на грубые ошибки: ошибок не обнаружено</p>")
            << "</li>";
        out.EndLine();
        return;
    }
    out.Line(C("    <h4>Проверка на грубые ошибки:</h4>"));
    out.Line("    <p><ul>");
    WriteMsgs(out, file.Msgs);
    out << "    </ul></p>"
        << "</li>";
    out.EndLine();
}

void WriteRSV2017File(TLineWriter& out, const zorvrsvprot::TRSV2017FileRec& file) {
    // Same shape as WriteRSV1File: the item stays open until either the "no remarks" paragraph or
    // the end of the message list closes it.
    out << "   <li><p>" << protwriter::RSV2017FileText(file, HtmlEncode) << "</p>";
    out.EndLine();
    if (file.Msgs.empty()) {
        out << C("    <p class=\"normal\">Раздел 3 прочитан без замечаний</p>") << "</li>";
        out.EndLine();
        return;
    }
    out.Line(C("    <h4>Замечания при чтении раздела 3:</h4>"));
    out.Line("    <p><ul>");
    WriteMsgs(out, file.Msgs);
    out << "    </ul></p>"
        << "</li>";
    out.EndLine();
}

// The calculations of the quarter and the headcount per month, a differing month in red.
void WriteRSV2017Note(TLineWriter& out, const zorvrsvprot::TSZVRSVDiffs& group) {
    // The caller must have checked that group.RSV2017 holds a value, since it is dereferenced
    // without a test. WriteStrakhQuarters makes that check for each quarter.
    const zorvrsvprot::TRSV2017QuarterNote& note = *group.RSV2017;
    out << C("<p>РСВ: ");
    for (std::size_t i = 0; i < note.FileNames.size(); ++i) {
        out << (i == 0 ? "" : ", ") << HtmlEncode(note.FileNames[i]);
    }
    out << C(". Численность застрахованных лиц, СЗВ-М / РСВ: ");
    // Here m counts the months of the quarter from 0 to 2, unlike the header of
    // WriteComparisonTable, which counts them from 1 to 3. Only the differing month is wrapped in
    // the red span, so one line can mix both looks.
    for (int m = 0; m < 3; ++m) {
        const protwriter::THeadcountText month =
            protwriter::RSV2017HeadcountText(note, group.Quarter, m);
        if (m > 0) out << ", ";
        if (month.Differs) {
            out << "<span class=\"error\">" << month.Text << "</span>";
        } else {
            out << month.Text;
        }
    }
    out << "</p>";
    out.EndLine();
}

// Works for any record with FIO, SNILS and INN, which lets the current, dismissed and hired lists
// share one layout. nameHeader is written as given, so the caller passes it already converted to
// CP1251 and fit for HTML.
template <typename TRec>
void WritePersonTable(TLineWriter& out, const std::vector<TRec>& people,
                      std::string_view nameHeader) {
    out.Line("      <table cellpadding=\"0\" cellspacing=\"0\">");
    out.Line("       <tr>");
    out.Line(C("        <th>№</th>"));
    out << "        <th>" << nameHeader << "</th>";
    out.EndLine();
    out.Line(C("        <th>СНИЛС</th>"));
    out.Line(C("        <th>ИНН</th>"));
    out.Line("       </tr>");
    int number = 0;
    for (const TRec& person : people) {
        out.Line("       <tr>");
        out << "        <td class=\"summtd\">" << ++number << "</td>";
        out.EndLine();
        out << "        <td class=\"texttd\">" << HtmlEncode(person.FIO) << "</td>";
        out.EndLine();
        out << "        <td class=\"counttd\">"
            << stringfuncs::FormatSnils(HtmlEncode(person.SNILS)) << "</td>";
        out.EndLine();
        out << "        <td class=\"texttd\">" << protwriter::PersonInnText(person.INN, HtmlEncode)
            << "</td>";
        out.EndLine();
        out.Line("       </tr>");
    }
    out.Line("      </table>");
}

void WriteChangedTable(TLineWriter& out, const std::vector<TEmpChangedRec>& changed) {
    const THtmlTexts& texts = Texts();
    out.Line("      <table cellpadding=\"0\" cellspacing=\"0\">");
    out.Line("       <tr>");
    // Two columns span both header rows and two groups span two columns each, making six columns.
    // Each row below must therefore write six cells, in the order number, SNILS, old name, old
    // INN, new name, new INN.
    out.Line(C("        <th rowspan=\"2\">№</th>"));
    out.Line(C("        <th rowspan=\"2\">СНИЛС</th>"));
    out.Line(C("        <th colspan=\"2\">Старые данные</th>"));
    out.Line(C("        <th colspan=\"2\">Изменившиеся данные</th>"));
    out.Line("       </tr>");
    out.Line("       <tr>");
    out.Line(C("        <th>Фамилия, имя, отчество</th>"));
    out.Line(C("        <th>ИНН</th>"));
    out.Line(C("        <th>Фамилия, имя, отчество</th>"));
    out.Line(C("        <th>ИНН</th>"));
    out.Line("       </tr>");
    int number = 0;
    for (const TEmpChangedRec& entry : changed) {
        out.Line("       <tr>");
        out << "        <td class=\"summtd\">" << ++number << "</td>";
        out.EndLine();
        out << "        <td class=\"counttd\">" << HtmlEncode(stringfuncs::FormatSnils(entry.SNILS))
            << "</td>";
        out.EndLine();
        out << "        <td class=\"texttd\">" << HtmlEncode(entry.OldFIO) << "</td>";
        out.EndLine();
        out << "        <td class=\"texttd\">"
            << (entry.OldINN.empty() ? texts.NoInn : HtmlEncode(entry.OldINN)) << "</td>";
        out.EndLine();
        out << "        <td class=\"texttd\">"
            << (entry.NewFIO != entry.OldFIO ? HtmlEncode(entry.NewFIO) : texts.Unchanged)
            << "</td>";
        out.EndLine();
        out << "        <td class=\"texttd\">";
        // Equality is tested before emptiness, so an INN missing on both sides reads "Не указан"
        // in the old column and "Без изменений" in the new one. An INN that was "123" and is now
        // empty reads "Не указан" in the new column.
        if (entry.NewINN == entry.OldINN) {
            out << texts.Unchanged;
        } else {
            out << (entry.NewINN.empty() ? texts.NoInn : HtmlEncode(entry.NewINN));
        }
        out << "</td>";
        out.EndLine();
        out.Line("       </tr>");
    }
    out.Line("      </table>");
}

// The engine's own references, which the page writes as they are.
std::string AsWritten(std::string_view text) { return std::string(text); }

// The colour follows the flag alone and the wording follows the text alone, so the two have to be
// passed for the same month and the same side.
void WritePresenceCell(TLineWriter& out, bool present, std::string_view text) {
    out << "        <td class=\"" << (present ? "normal" : "error") << "\">"
        << protwriter::PresenceText(text, AsWritten) << "</td>";
    out.EndLine();
}

// A verdict already stored in Differs wins; without one, the monthly flags of the two sides are
// compared. Presence of yes, yes, no against yes, yes, yes then counts as a difference. The count,
// the row filter and the last column all ask this function, which keeps them in agreement.
bool RowDiffers(const zorvrsvprot::TSZVRSVDiff& row) {
    return row.Differs.value_or(row.InSZVM != row.InRSV);
}

// discrepanciesOnly (the extra checks): the rows that agree are left out and counted in a line
// above the table, which is written only when some row differs; a quarter of a large employer
// then stays a table one can open.
void WriteComparisonTable(TLineWriter& out, const zorvrsvprot::TSZVRSVDiffs& group,
                          bool discrepanciesOnly) {
    // Checked before the table writes anything, because the header derives month numbers from the
    // quarter: 0 would give -2 to 0, and 5 would give 13 to 15. SaveHTML does not catch the
    // exception, so it ends the whole page.
    if (group.Quarter < 1 || group.Quarter > 4) throw std::out_of_range("quarter outside 1..4");
    const THtmlTexts& texts = Texts();
    if (discrepanciesOnly) {
        // The cast from count_if's signed result keeps the subtraction below in one unsigned type.
        // With 500 rows of which 3 differ, the line reports 3 and 497 in the error class; with
        // none differing, or no rows at all, it takes the normal class and the table is skipped.
        const auto differing = static_cast<std::size_t>(
            std::count_if(group.Items.begin(), group.Items.end(), RowDiffers));
        out << "<p class=\"" << (differing > 0 ? "error" : "normal") << "\">"
            << C("Сотрудников с расхождениями: ") << differing
            << C("; сотрудников без расхождений (в таблице не показаны): ")
            << group.Items.size() - differing << "</p>";
        out.EndLine();
        if (differing == 0) return;
    }
    out.Line("      <table cellpadding=\"0\" cellspacing=\"0\">");
    out.Line("       <tr>");
    out.Line(C("        <th rowspan=\"2\">№</th>"));
    out.Line(C("        <th rowspan=\"2\">ФИО</th>"));
    out.Line(C("        <th rowspan=\"2\">СНИЛС</th>"));
    out.Line(C("        <th colspan=\"3\">Присутствие в СЗВ-М</th>"));
    out.Line(C("        <th colspan=\"3\">Присутствие в РСВ</th>"));
    out.Line(C("        <th rowspan=\"2\">Расхождения</th>"));
    out.Line("       </tr>");
    out.Line("       <tr>");
    // The same three months are written twice, once under each form's heading. For quarter 2 the
    // numbers are 3 * (2 - 1) + m, that is 4, 5 and 6. With the four columns spanning both header
    // rows this makes ten, matching the ten cells of each row.
    for (int side = 0; side < 2; ++side) {
        for (int m = 1; m <= 3; ++m) {
            out << "        <th>" << protwriter::MonthName(3 * (group.Quarter - 1) + m) << "</th>";
            out.EndLine();
        }
    }
    out.Line("       </tr>");
    int number = 0;
    for (const zorvrsvprot::TSZVRSVDiff& row : group.Items) {
        // Skipped before the number is raised, so the rows shown are numbered 1, 2, 3 without
        // gaps.
        if (discrepanciesOnly && !RowDiffers(row)) continue;
        out.Line("       <tr>");
        out << "        <td>" << ++number << "</td>";
        out.EndLine();
        out << "        <td>" << HtmlEncode(row.FIO) << "</td>";
        out.EndLine();
        out << "        <td>" << HtmlEncode(stringfuncs::FormatSnils(row.SNILS)) << "</td>";
        out.EndLine();
        // The SZV-M months come before the RSV months, as in the header; swapping these two loops
        // would put each form's presence under the other's name.
        for (std::size_t m = 0; m < 3; ++m) WritePresenceCell(out, row.InSZVM[m], row.SZVMText[m]);
        for (std::size_t m = 0; m < 3; ++m) WritePresenceCell(out, row.InRSV[m], row.RSVText[m]);
        const bool differs = RowDiffers(row);
        out << "        <td class=\"" << (differs ? "error" : "normal") << "\">"
            << (differs ? texts.DiffYes : texts.DiffNo) << "</td>";
        out.EndLine();
        out.Line("       </tr>");
    }
    out.Line("      </table>");
}

// Declared ahead because WriteStrakhSZVM calls it on both of its paths, while the definition
// stands below.
void WriteStrakhQuarters(TLineWriter& out, const TZorvanStrakhRec& block, bool extras);

void WriteCurrent(TLineWriter& out, const std::vector<TCurrentEmpRec>& current) {
    out.Line(C("      <h4>Список сотрудников за последний отчётный период</h4>"));
    if (current.empty()) {
        out.Line(C("      <p>Сотрудники отсутствуют.</p>"));
    } else {
        WritePersonTable(out, current, C("ФИО"));
    }
}

// The list folded under its heading: the page of a large employer opens without laying it out.
void WriteFoldedCurrent(TLineWriter& out, const std::vector<TCurrentEmpRec>& current) {
    // The caller has ruled out an empty list, so there is no wording for that case here. The count
    // sits in the summary element and stays visible while the list is folded.
    out << C("      <details><summary><strong>Список сотрудников за последний отчётный период "
             "(")
        << current.size() << ")</strong></summary>";
    out.EndLine();
    WritePersonTable(out, current, C("ФИО"));
    out.Line("      </details>");
}

// The block's month-to-month comparison and its SZV-M comparison of quarters. extras: the extra
// checks' layout (current list folded, quarter tables of discrepancies only,
// and the quarters of a block not compared month to month).
void WriteStrakhSZVM(TLineWriter& out, const TZorvanStrakhRec& block, bool extras) {
    // Returns before the periods, counts and staff lists are used. The quarters still follow under
    // extras, but only when there are some; otherwise WriteStrakhQuarters could add its own
    // heading and a "no data" line.
    if (!block.Compared) {
        out.Line(C("      <h4>Сверка не проводилась из-за ошибок или отсутствия данных.</h4>"));
        if (extras && !block.SZVRSVGroups.empty()) WriteStrakhQuarters(out, block, extras);
        return;
    }
    out << C("      <h4>Сверяемые периоды: ") << protwriter::MonthName(block.PrevMonth) << " "
        << block.PrevYear << C(" г., ") << protwriter::MonthName(block.LastMonth) << " "
        << block.LastYear << C(" г.</h4>");
    out.EndLine();
    out << C("      <p>Общее количество сотрудников за последний отчётный период: ")
        << block.LastCount << "</p>";
    out.EndLine();

    const std::string fullName = C("Фамилия, имя, отчество");
    out.Line(C("      <h4>Уволенные сотрудники</h4>"));
    const std::string szvm = C("СЗВ-М");
    // An empty form name stands for СЗВ-М. Each side falls back separately, so the notes can name
    // two different forms. The references avoid a copy and may point at szvm, which has to stay
    // declared before them.
    const std::string& prevForm = block.PrevForm.empty() ? szvm : block.PrevForm;
    const std::string& lastForm = block.LastForm.empty() ? szvm : block.LastForm;
    out << C("      <p><i><strong>Примечание: </strong>Отображается список сотрудников, "
             "отсутствующих в ")
        << lastForm << C(" за последний отчётный период, но указанных в ") << prevForm
        << C(" за предыдущий отчётный период.</i></p>");
    out.EndLine();
    if (block.Dismissed.empty()) {
        out.Line(C("      <p>Уволенные сотрудники отсутствуют.</p>"));
    } else {
        WritePersonTable(out, block.Dismissed, fullName);
    }

    out.Line(C("      <h4>Принятые сотрудники</h4>"));
    out << C("      <p><i><strong>Примечание: </strong>Отображается список сотрудников, "
             "появившихся в ")
        << lastForm << C(" за последний отчётный период, которых нет в ") << prevForm
        << C(" за предыдущий отчётный период.</i></p>");
    out.EndLine();
    if (block.Hired.empty()) {
        out.Line(C("      <p>Новые сотрудники отсутствуют.</p>"));
    } else {
        WritePersonTable(out, block.Hired, fullName);
    }

    out.Line(C("      <h4>Сотрудники с изменившимися данными (ФИО, ИНН)</h4>"));
    if (block.Changed.empty()) {
        out.Line(C("      <p>Сотрудники с изменившимися данными отсутствуют.</p>"));
    } else {
        WriteChangedTable(out, block.Changed);
    }

    // An empty list goes to WriteCurrent even under extras, because only that function has the "no
    // employees" sentence.
    if (extras && !block.Current.empty()) {
        WriteFoldedCurrent(out, block.Current);
    } else {
        WriteCurrent(out, block.Current);
    }
    WriteStrakhQuarters(out, block, extras);
}

// The SZV-M comparison of the block's quarters.
void WriteStrakhQuarters(TLineWriter& out, const TZorvanStrakhRec& block, bool extras) {
    // An insurer of ПСВ files alone has no SZV-M quarters to speak of.
    if (block.SZVRSVGroups.empty() && !block.PSVGroups.empty()) return;
    // Named by what the quarters were compared with; RSV-1 alone, or no quarter, as always.
    const auto rsv2017 = std::count_if(
        block.SZVRSVGroups.begin(), block.SZVRSVGroups.end(),
        [](const zorvrsvprot::TSZVRSVDiffs& group) { return group.RSV2017.has_value(); });
    // The zero case must come first: with no quarters at all the count also equals the size, and
    // the heading would change to РСВ. For four quarters, a count of 0 names РСВ-1, 4 names РСВ,
    // and 1 to 3 names both.
    if (rsv2017 == 0) {
        out.Line(C("      <h4>Сверка СЗВ-М и РСВ-1</h4>"));
    } else if (static_cast<std::size_t>(rsv2017) == block.SZVRSVGroups.size()) {
        out.Line(C("      <h4>Сверка СЗВ-М и РСВ</h4>"));
    } else {
        out.Line(C("      <h4>Сверка СЗВ-М с РСВ-1 и РСВ</h4>"));
    }
    // Reached only by a block with no ПСВ groups either, given the return at the top, so the
    // heading above is followed by a plain statement and not by nothing.
    if (block.SZVRSVGroups.empty()) {
        out.Line(C("      <p>Данные для сверки отсутствуют.</p>"));
        return;
    }
    out.Line(
        C("      <p class=\"warning\"><i><strong>Примечание: </strong>В графах присутствия "
          "зелёным цветом показывается наличие сотрудника в форме отчётности за данный "
          "период, а красным - отсутствие. Под отсутствием подразумевается как "
          "непосредственно отсутствие сотрудника в сведениях, так и отсутствие стажа в РСВ "
          "за конкретный месяц с учётом корректирующих, дополняющих и отменяющих "
          "форм.</i></p>"));
    for (const zorvrsvprot::TSZVRSVDiffs& group : block.SZVRSVGroups) {
        out << C("<p>Отчётный период: ") << group.Quarter << C(" квартал ") << group.Year
            << C(" г.</p>");
        out.EndLine();
        // This test is what allows WriteRSV2017Note to dereference the note; quarters without one
        // go straight to their table.
        if (group.RSV2017) WriteRSV2017Note(out, group);
        WriteComparisonTable(out, group, extras);
    }
}

// anchor: the section's number the summary links to, 0 for none (no summary: no extra checks).
void WriteStrakh(TLineWriter& out, const TZorvanStrakhRec& block, int anchor) {
    if (anchor > 0) {
        out << "      <a id=\"" << summary::AnchorId(anchor) << "\"></a>";
        out.EndLine();
    }
    protwriter::WriteHtmlStrakhHeading(out, block.Name, block.INN, block.KPPs, block.RegNums,
                                       protwriter::TListJoin::EveryPair);
    // The anchor doubles as the switch for the extra checks' layout: a positive number turns on
    // the folding and the discrepancies-only tables, so a caller cannot ask for one without the
    // other.
    WriteStrakhSZVM(out, block, anchor > 0);
    if (!block.PSVGroups.empty()) WritePSVHtml(out, block);
}

}  // namespace

void TSZVMZorvanProt::SaveHTML(const std::filesystem::path& path, protwriter::TOutputKind kind) {
    // Has to precede all output, since the sections below are written and numbered in the order of
    // m_strakhs; changing that order afterwards would shift the anchor numbers.
    SortForOutput();
    TLineWriter out(path, kind);
    // A folder without ПСВ keeps the page it always had; with ПСВ alone no SZV-M heading stands
    // over an empty list.
    const bool psv = !m_psvFiles.empty();
    // With no files of either kind this is still true, so the page shows the SZV-M heading over an
    // empty list. It is false only when there are ПСВ files and no SZV-M ones.
    const bool szvm = !m_szvmFiles.empty() || !psv;
    protwriter::WriteHtmlHead(out, false, protwriter::FormsText(szvm, psv));
    out << "  <p><a href=\"" << constants::SiteAddress
        << C("\" target=\"_blank\">Сайт программы</a></p>");
    out.EndLine();
    if (m_summary) {
        fixlist::WriteHtml(out, *m_summary);
        summary::WriteHtml(out, *m_summary);
    }

    if (szvm) {
        out.Line(C("  <h2>Проверяемые файлы СЗВ-М:</h2>"));
        out.Line("  <ol>");
        for (const zorvrsvprot::TSZVMFileRec& file : m_szvmFiles) {
            protwriter::WriteHtmlSZVMFile(out, file);
        }
        out.Line("      </ol>");
    }
    protwriter::WriteHtmlPSVFiles(out, m_psvFiles);

    // A folder of today's reports alone has nothing to say of RSV-1.
    if (m_rsv1Files.empty()) {
        if (szvm) out.Line(C("<p>Файлы разделов 6 формы РСВ-1 для сверки отсутствуют.</p>"));
    } else {
        out.Line(C("  <h2>Файлы разделов 6 РСВ-1 (персучёта) для сверки:</h2>"));
        out.Line("  <ol>");
        for (const zorvrsvprot::TRSV1FileRec& file : m_rsv1Files) WriteRSV1File(out, file);
        out.Line("  </ol>");
    }
    // Unlike RSV-1 above, a lack of these files is passed over without a line on the page.
    if (!m_rsv2017Files.empty()) {
        out.Line(C("  <h2>Расчёты по страховым взносам (раздел 3) для сверки:</h2>"));
        out.Line("  <ol>");
        for (const zorvrsvprot::TRSV2017FileRec& file : m_rsv2017Files) {
            WriteRSV2017File(out, file);
        }
        out.Line("  </ol>");
    }

    protwriter::WriteHtmlUnreadFiles(out, m_unreadFiles);
    out.Line(C("      <h2>Результаты сверки</h2>"));
    int anchor = 0;
    for (const TZorvanStrakhRec& block : m_strakhs) {
        // Raised before use, so sections are numbered from 1 and 0 stays free to mean "no anchor".
        // Three blocks get 1, 2, 3 with a summary and 0, 0, 0 without one.
        WriteStrakh(out, block, m_summary ? ++anchor : 0);
    }
    protwriter::WriteHtmlEnd(out);
    // Comes after the closing markup, as the last step; an exception thrown earlier skips this
    // call.
    out.Close();
}

}  // namespace tarvello::prot
