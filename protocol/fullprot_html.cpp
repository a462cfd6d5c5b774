// The full protocol as an HTML page: the checked files, then one table per insurer with a column
// per month of its span.
#include <string>
#include <vector>

#include "protocol/codes.h"
#include "protocol/fullprot.h"
#include "protocol/protwriter.h"
#include "text/cp1251.h"
#include "text/stringfuncs.h"

namespace tarvello::fullprot {

namespace {

struct THtmlTexts {
    std::string FilesHeading = cp1251::FromUtf8("  <h2>Проверяемые файлы форм СЗВ-М:</h2>");
    std::string ResultsHeading = cp1251::FromUtf8("      <h2>Результаты сверки</h2>");
    // The colours explained here depend on the class names, so normal, warning and error must
    // stand for the same forms as in HtmlPresenceText.
    std::string Note = cp1251::FromUtf8(
        "      <p>Примечание: <span class=\"normal\">Зелёным цветом</span> показаны данные из "
        "файлов "
        "исходных сведений, <span class=\"warning\">синим</span> - из дополняющих, <span "
        "class=\"error\">красным</span> - из отменяющих.</p>");
    // Like the two headings after it, this one covers both heading rows, which leaves the second
    // row to the months.
    std::string NameHeader = cp1251::FromUtf8("         <th rowspan=\"2\">Ф. И. О.</th>");
    std::string SnilsHeader = cp1251::FromUtf8("         <th rowspan=\"2\">СНИЛС</th>");
    std::string InnHeader = cp1251::FromUtf8("         <th rowspan=\"2\">ИНН</th>");
    // Begins inside a tag: WriteTable writes the colspan number just before it, and the first
    // quote here closes that attribute.
    std::string PresenceHeader = cp1251::FromUtf8(
        "\">Присутствие в файлах СЗВ-М (№ файла в списке/№ п/п сотрудника в файле)</th>");
    std::string PSVPresenceHeader = cp1251::FromUtf8(
        "\">Присутствие в файлах СЗВ-М, ПСВ и РСВ (№ файла в списке/№ лица в файле)</th>");
    std::string YearSuffix = cp1251::FromUtf8(" г.</th>");
    std::string InnNotGiven = cp1251::FromUtf8("Не указан");
    std::string Absent = cp1251::FromUtf8("нет");
    // One mark serves ordinary and annulling records; the page tells them apart by colour, whereas
    // the workbook has a mark for each.
    std::string PSV = cp1251::FromUtf8("ПСВ ");
    std::string RSV = cp1251::FromUtf8("РСВ ");
    std::string PSVNote = cp1251::FromUtf8(
        "      <p>Месяцы из ПСВ показаны как ПСВ № файла в списке ПСВ/№ сведений о лице в файле "
        "(<span class=\"error\">красным</span> - аннулирующие сведения), месяцы из раздела 3 "
        "РСВ - как РСВ № расчёта в списке/№ лица в расчёте.</p>");
    std::string RSVHeading =
        cp1251::FromUtf8("  <h2>Расчёты по страховым взносам (раздел 3):</h2>");
};

// Built on first use: the code page tables of another unit are ready by then.
const THtmlTexts& Texts() {
    static const THtmlTexts texts;
    return texts;
}

void WriteTable(protwriter::TLineWriter& out, const TZorvanFullStrakhRec& block, bool psv) {
    const THtmlTexts& t = Texts();
    // Can be empty although the block has persons, when none of their months is a real one; the
    // table then keeps only its three fixed columns.
    const std::vector<stringfuncs::TPeriod> span = block.MonthSpan();

    out.Line(t.Note);
    if (psv) out.Line(t.PSVNote);
    out.Line("      <table cellpadding=\"0\" cellspacing=\"0\">");
    out.Line("       <thead>");
    out.Line("        <tr>");
    out.Line(t.NameHeader);
    out.Line(t.SnilsHeader);
    out.Line(t.InnHeader);
    if (!span.empty()) {
        // Unlike MergeAcross in the workbook, colspan counts all the columns covered: 3 months
        // give 3.
        out << "         <th colspan=\"" << static_cast<int>(span.size())
            << (psv ? t.PSVPresenceHeader : t.PresenceHeader);
        out.EndLine();
    }
    out.Line("        </tr>");
    out.Line("        <tr>");
    // These cells need no column number: the headings with a rowspan already occupy the first
    // three places, and the browser puts the months after them.
    for (const stringfuncs::TPeriod& per : span) {
        out << "         <th>" << protwriter::MonthName(per.Month) << " " << per.Year
            << t.YearSuffix;
        out.EndLine();
    }
    out.Line("        </tr>");
    out.Line("       </thead>");
    out.Line("       <tbody>");
    for (const TFullProtEmpRec& emp : block.Emps) {
        out.Line("        <tr>");
        // The name comes before the SNILS, the other way round than in the workbook; the cells
        // must keep the order of the heading row above.
        out << "         <td class=\"texttd\">" << protwriter::HtmlEncode(emp.FIO) << "</td>";
        out.EndLine();
        out << "         <td class=\"counttd\">"
            << protwriter::HtmlEncode(stringfuncs::FormatSnils(emp.SNILS)) << "</td>";
        out.EndLine();
        out << "         <td class=\"counttd\">"
            << (emp.INN.empty() ? t.InnNotGiven : protwriter::HtmlEncode(emp.INN)) << "</td>";
        out.EndLine();
        // Each month of the span gives exactly one cell, found or not, which keeps the row in line
        // with the headings.
        for (const stringfuncs::TPeriod& per : span) {
            const int p = emp.FindPeriod(per.Year, per.Month);
            // HtmlPresenceText answers with finished markup, so it is not encoded again;
            // HtmlEncode would make its tags visible on the page.
            out << "         <td class=\"texttd\">"
                << (p < 0 ? t.Absent : HtmlPresenceText(emp.Periods[static_cast<std::size_t>(p)]))
                << "</td>";
            out.EndLine();
        }
        out.Line("        </tr>");
    }
    out.Line("       </tbody>");
    out.Line("      </table>");
}

}  // namespace

// Puts the mark, if there is one, before the coloured part, so only the numbers take the colour.
// An annulling ПСВ record of file 2, person 9 reads "ПСВ 2/9" with 2/9 in the class error.
std::string HtmlPresenceText(const TFullProtEmpPerRec& period) {
    std::string text;
    for (const TFullProtPresenceRec& entry : period.Presence) {
        if (!text.empty()) {
            text += ", ";
        }
        // Stays null for РСВ entries and for unknown form types, whose numbers are shown without a
        // colour.
        const char* spanClass = nullptr;
        switch (entry.FormType) {
            case codes::PSVRecord:
                text += Texts().PSV;
                spanClass = "normal";
                break;
            case codes::PSVAnnulling:
                text += Texts().PSV;
                spanClass = "error";
                break;
            case codes::RSVSection3:
                text += Texts().RSV;
                break;
            case codes::SZVMInitial:
                spanClass = "normal";
                break;
            case codes::SZVMSupplementary:
                spanClass = "warning";
                break;
            case codes::SZVMCancelling:
                spanClass = "error";
                break;
            default:
                break;
        }
        if (spanClass != nullptr) {
            text += "<span class=\"";
            text += spanClass;
            text += "\">";
        }
        text += std::to_string(entry.FileNo);
        text += '/';
        text += std::to_string(entry.RowNo);
        // The same test as at the opening, so the two tags come in pairs.
        if (spanClass != nullptr) {
            text += "</span>";
        }
    }
    return text;
}

void TSZVMZorvanFullProt::SaveHTML(const std::filesystem::path& path,
                                   protwriter::TOutputKind kind) {
    // Sorts the stored document and not a copy, which is why saving is not const.
    SortForOutput();
    const THtmlTexts& t = Texts();
    protwriter::TLineWriter out(path, kind);
    const bool psv = !m_psvFiles.empty();
    // True as well when there are no ПСВ files either, so an empty run still shows the СЗВ-М
    // heading with an empty list.
    const bool szvm = !m_szvmFiles.empty() || !psv;
    protwriter::WriteHtmlHead(out, true, protwriter::FormsText(szvm, psv));
    if (szvm) {
        out.Line(t.FilesHeading);
        // An ordered list: the browser counts its items from 1, as FileNo does, so the files must
        // appear in the order they were added.
        out.Line("  <ol>");
        for (const zorvrsvprot::TSZVMFileRec& file : m_szvmFiles) {
            protwriter::WriteHtmlSZVMFile(out, file);
        }
        out.Line("      </ol>");
    }
    protwriter::WriteHtmlPSVFiles(out, m_psvFiles);
    if (!m_rsv2017Files.empty()) {
        out.Line(t.RSVHeading);
        // A list of its own, so its numbers begin at 1 again and agree with the РСВ entries in the
        // tables.
        out.Line("  <ol>");
        for (const zorvrsvprot::TRSV2017FileRec& file : m_rsv2017Files) {
            // One item per calculation, even if its text is short: a skipped or doubled item would
            // shift the numbers that the tables cite.
            out << "   <li><p>" << protwriter::RSV2017FileText(file, protwriter::HtmlEncode)
                << "</p></li>";
            out.EndLine();
        }
        out.Line("  </ol>");
    }
    protwriter::WriteHtmlUnreadFiles(out, m_unreadFiles);
    out.Line(t.ResultsHeading);
    for (const TZorvanFullStrakhRec& block : m_strakhs) {
        // Written for each insurer, with persons or without, so one whose files gave no rows is
        // still named on the page.
        protwriter::WriteHtmlStrakhHeading(out, block.Name, block.INN, block.KPPs, block.RegNums,
                                           protwriter::TListJoin::SkipEmptyStart);
        // A block whose only files were out of period has nobody to show: its heading stands alone.
        if (!block.Emps.empty()) {
            WriteTable(out, block, psv);
        }
    }
    protwriter::WriteHtmlEnd(out);
    // Comes after the last piece of the page, since nothing can be added to the file once it is
    // closed.
    out.Close();
}

}  // namespace tarvello::fullprot
