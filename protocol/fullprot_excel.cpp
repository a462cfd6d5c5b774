// The full protocol as an Excel 2003 XML workbook: the title sheet with the checked files, then a
// results sheet per insurer with a column per month of its span.
#include <string>
#include <vector>

#include "protocol/codes.h"
#include "protocol/constants.h"
#include "protocol/fullprot.h"
#include "protocol/protwriter.h"
#include "text/cp1251.h"
#include "text/stringfuncs.h"

namespace tarvello::fullprot {

namespace {

// Ready windows-1251 texts. Several are whole cells or pieces of cells with their own markup, so
// they are written as they stand; passing them through XmlEncode would turn the markup into
// visible text.
struct TExcelTexts {
    std::string ProgramLine =
        cp1251::FromUtf8("Программа QZ:Tarvello ") + std::string(constants::ProgramVersion);
    std::string SheetPrefix = cp1251::FromUtf8("Результаты - ");
    // MergeAcross counts the cells joined to the first one, so 10 makes the note 11 columns wide.
    std::string LetterNote = cp1251::FromUtf8(
        "    <Cell ss:MergeAcross=\"10\" ss:StyleID=\"s84\"><Data ss:Type=\"String\">Примечание: "
        "Данные из "
        "файлов исходных сведений предваряются буквой И, из дополняющих сведений - буквой Д, из "
        "отменяющих "
        "- буквой О.</Data></Cell>");
    std::string FormatNote = cp1251::FromUtf8(
        "    <Cell ss:MergeAcross=\"10\" ss:StyleID=\"s84\"><Data ss:Type=\"String\">Отображение в "
        "формате: "
        "№ файла в списке/порядковый № сотрудника в файле</Data></Cell>");
    // MergeDown stretches this heading over both heading rows, as it does for the name and the
    // INN; the row with the months must therefore begin at column 4.
    std::string SnilsHeader = cp1251::FromUtf8(
        "    <Cell ss:MergeDown=\"1\" ss:StyleID=\"s64\"><Data "
        "ss:Type=\"String\">СНИЛС</Data></Cell>");
    std::string NameHeader = cp1251::FromUtf8(
        "    <Cell ss:MergeDown=\"1\" ss:StyleID=\"s64\"><Data ss:Type=\"String\">Фамилия, имя, "
        "отчество</Data></Cell>");
    std::string InnHeader = cp1251::FromUtf8(
        "    <Cell ss:MergeDown=\"1\" ss:StyleID=\"s64\"><Data "
        "ss:Type=\"String\">ИНН</Data></Cell>");
    // Begins inside a tag: WriteResultsSheet writes the MergeAcross number just before it, and the
    // first quote here closes that attribute.
    std::string PresenceHeader = cp1251::FromUtf8(
        "\" ss:StyleID=\"s64\"><Data ss:Type=\"String\">Присутствие в файлах СЗВ-М</Data></Cell>");
    std::string PSVPresenceHeader = cp1251::FromUtf8(
        "\" ss:StyleID=\"s64\"><Data ss:Type=\"String\">Присутствие в файлах СЗВ-М, ПСВ и "
        "РСВ</Data></Cell>");
    std::string YearSuffix = cp1251::FromUtf8(" г.</Data></Cell>");
    std::string InnNotGiven = cp1251::FromUtf8("Не указан");
    // A middle piece: the start of the Cell tag comes before it and the closing tag after it, both
    // from WriteResultsSheet.
    std::string AbsentCell =
        cp1251::FromUtf8(" ss:StyleID=\"s98\"><Data ss:Type=\"String\">нет</Data>");
    std::string Initial = cp1251::FromUtf8("И");
    std::string Supplementary = cp1251::FromUtf8("Д");
    std::string Cancelling = cp1251::FromUtf8("О");
    // The blank at the end parts the mark from the file number, as in "ПСВ 2/15"; the single
    // letters stand right against it, as in "И2/15".
    std::string PSV = cp1251::FromUtf8("ПСВ ");
    std::string PSVAnnulling = cp1251::FromUtf8("ПСВ-А ");
    std::string RSV = cp1251::FromUtf8("РСВ ");
    std::string RSVHeading = cp1251::FromUtf8("Расчёты по страховым взносам (раздел 3)");
};

// Built on first use: the code page tables of another unit are ready by then.
const TExcelTexts& Texts() {
    static const TExcelTexts texts;
    return texts;
}

// The Styles element closed at the end was opened by an earlier call, so a further style has to be
// written before that last line.
void WriteStyles(protwriter::TLineWriter& out) {
    protwriter::WriteBaseStyles(out);
    protwriter::WriteTextStyles(out);
    protwriter::WriteStyle(out, "s99", {"A4", "B4", "FA+r", "I0", "NS"});
    // The style AbsentCell refers to, for a month in which the person has no appearance.
    protwriter::WriteStyle(out, "s98", {"A4", "B4", "FA+bl", "I0", "NS"});
    protwriter::WriteStyle(out, "s97", {"A4", "B4", "FA+gr", "I0", "NS"});
    out.Line(" </Styles>");
}

// psv: the run has ПСВ files, whose months the sheet shows too.
void WriteResultsSheet(protwriter::TLineWriter& out, protwriter::TSheetNames& names,
                       const TZorvanFullStrakhRec& block, bool psv) {
    const TExcelTexts& t = Texts();
    // A block whose only files were out of period has nobody to show: no month columns, no table.
    const std::vector<stringfuncs::TPeriod> span =
        block.Emps.empty() ? std::vector<stringfuncs::TPeriod>{} : block.MonthSpan();

    // Sheet names must differ within a workbook, so one TSheetNames is handed through all the
    // results sheets.
    protwriter::WriteSheetStart(out, names.Take(t.SheetPrefix, block.INN));
    // SNILS, name and INN, then one column per month; the widths must follow the order of the
    // cells below.
    protwriter::WriteColumn(out, "69.75");
    protwriter::WriteColumn(out, "200");
    protwriter::WriteColumn(out, "90");
    for (std::size_t i = 0; i < span.size(); ++i) {
        protwriter::WriteColumn(out, "90");
    }
    protwriter::WriteStrakhHeadingRows(out, block.Name, block.INN, block.KPPs, block.RegNums,
                                       protwriter::TListJoin::SkipEmptyStart);
    // Both ways out of this function must end the sheet, or the workbook would not be well-formed
    // XML.
    if (block.Emps.empty()) {
        protwriter::WriteSheetEnd(out);
        return;
    }

    protwriter::WriteOneCellRow(out, t.LetterNote);
    protwriter::WriteOneCellRow(out, t.FormatNote);
    protwriter::WriteEmptyRow(out, "s84");

    out.RowLine("   <Row>");
    out.Line(t.SnilsHeader);
    out.Line(t.NameHeader);
    out.Line(t.InnHeader);
    // The span can be empty even with persons in the block, when none of their months is a real
    // one. The merge count would then be -1, so the cell is left out.
    if (!span.empty()) {
        // One less than the number of months, as the first cell is not counted: 3 months give 2.
        out << "    <Cell ss:MergeAcross=\"" << static_cast<int>(span.size()) - 1
            << (psv ? t.PSVPresenceHeader : t.PresenceHeader);
        out.EndLine();
    }
    out.Line("   </Row>");
    // Written even for an empty span, because the three headings above reach down into this row.
    out.RowLine("   <Row>");
    bool first = true;
    for (const stringfuncs::TPeriod& per : span) {
        // Columns 1 to 3 are taken by the merged headings, so the first month is placed at column
        // 4 by its index and the others follow it.
        out << "    <Cell" << (first ? " ss:Index=\"4\"" : "")
            << " ss:StyleID=\"s64\"><Data ss:Type=\"String\">" << protwriter::MonthName(per.Month)
            << " " << per.Year << t.YearSuffix;
        out.EndLine();
        first = false;
    }
    out.Line("   </Row>");

    for (const TFullProtEmpRec& emp : block.Emps) {
        out.RowLine("   <Row>");
        // Formatted for display only; the stored SNILS stays as it is, being the key of the row.
        out << "    <Cell ss:StyleID=\"s65\"><Data ss:Type=\"String\">"
            << protwriter::XmlEncode(stringfuncs::FormatSnils(emp.SNILS)) << "</Data></Cell>";
        out.EndLine();
        out << "    <Cell ss:StyleID=\"s65\"><Data ss:Type=\"String\">"
            << protwriter::XmlEncode(emp.FIO) << "</Data></Cell>";
        out.EndLine();
        out << "    <Cell ss:StyleID=\"s65\"><Data ss:Type=\"String\">"
            << (emp.INN.empty() ? t.InnNotGiven : protwriter::XmlEncode(emp.INN))
            << "</Data></Cell>";
        out.EndLine();
        // Goes by the span and not by the person's own months, which stand in order of first
        // appearance; so each cell falls under its heading, and a gap is filled with the absent
        // cell.
        for (const stringfuncs::TPeriod& per : span) {
            const int p = emp.FindPeriod(per.Year, per.Month);
            out << "    <Cell";
            if (p < 0) {
                out << t.AbsentCell;
            } else {
                out << " ss:StyleID=\"s65\"><Data ss:Type=\"String\">"
                    << protwriter::XmlEncode(
                           ExcelPresenceText(emp.Periods[static_cast<std::size_t>(p)]))
                    << "</Data>";
            }
            out << "</Cell>";
            out.EndLine();
        }
        out.Line("   </Row>");
    }
    protwriter::WriteSheetEnd(out);
}

}  // namespace

// Joins the appearances in the order they were added. An initial form in file 2, row 15 and a
// cancelling one in file 4, row 7 give "И2/15, О4/7".
std::string ExcelPresenceText(const TFullProtEmpPerRec& period) {
    const TExcelTexts& t = Texts();
    std::string text;
    for (const TFullProtPresenceRec& entry : period.Presence) {
        // Each entry adds at least its two numbers, so the text is empty only before the first
        // one.
        if (!text.empty()) {
            text += ", ";
        }
        switch (entry.FormType) {
            case codes::SZVMInitial:
                text += t.Initial;
                break;
            case codes::SZVMSupplementary:
                text += t.Supplementary;
                break;
            case codes::SZVMCancelling:
                text += t.Cancelling;
                break;
            case codes::PSVRecord:
                text += t.PSV;
                break;
            case codes::PSVAnnulling:
                text += t.PSVAnnulling;
                break;
            case codes::RSVSection3:
                text += t.RSV;
                break;
            // A form type read with another value gets no mark and shows its numbers alone, as in
            // "3/8".
            default:
                break;
        }
        text += std::to_string(entry.FileNo);
        text += '/';
        text += std::to_string(entry.RowNo);
    }
    return text;
}

void TSZVMZorvanFullProt::SaveExcelXML(const std::filesystem::path& path,
                                       protwriter::TOutputKind kind) {
    // Changes the document itself, so Strakhs() shows the persons in the new order afterwards.
    SortForOutput();
    const TExcelTexts& t = Texts();
    protwriter::TLineWriter out(path, kind);
    protwriter::WriteWorkbookPreamble(out);
    WriteStyles(out);
    // Unlike the short workbook, the program line carries no date.
    const bool psv = !m_psvFiles.empty();
    // With neither СЗВ-М nor ПСВ files the first flag is still true, so the title has a form to
    // name; with ПСВ files alone it is false.
    protwriter::WriteTitleSheetStart(out, t.ProgramLine,
                                     protwriter::FormsText(!m_szvmFiles.empty() || !psv, psv));
    // The cells of the results sheets cite these numbers as FileNo, so the files must be listed
    // from 1 in the order they were added.
    int number = 1;
    for (const zorvrsvprot::TSZVMFileRec& file : m_szvmFiles) {
        protwriter::WriteTitleSZVMFile(out, number++, file, "s85");
    }
    protwriter::WriteTitlePSVFiles(out, m_psvFiles, "s85", !m_szvmFiles.empty());
    if (!m_rsv2017Files.empty()) {
        protwriter::WriteOneCellRow(out, protwriter::StringCell("s86", t.RSVHeading));
        protwriter::WriteEmptyRow(out, "s85");
        // Starts from 1 again, as FileNo counts within the list of its kind; the mark РСВ in a
        // cell tells which list is meant.
        number = 1;
        for (const zorvrsvprot::TRSV2017FileRec& file : m_rsv2017Files) {
            // The encoder is an argument, so the page can use the same text with HtmlEncode.
            out << "   <Row><Cell><Data ss:Type=\"String\">" << number++ << ". "
                << protwriter::RSV2017FileText(file, protwriter::XmlEncode)
                << "</Data></Cell></Row>";
            out.EndLine();
        }
        protwriter::WriteEmptyRow(out, "s85");
    }
    protwriter::WriteTitleUnreadFiles(out, m_unreadFiles);
    protwriter::WriteTitleSheetEnd(out);
    protwriter::TSheetNames names;
    // Insurers keep the order in which they were first added; only the persons within each are
    // sorted.
    for (const TZorvanFullStrakhRec& block : m_strakhs) {
        WriteResultsSheet(out, names, block, psv);
    }
    out << "</Workbook>";  // the workbook's last line has no line end
    // Called by hand once the whole text is written: a destructor would be a poor place to report
    // a failed write by an exception.
    out.Close();
}

}  // namespace tarvello::fullprot
