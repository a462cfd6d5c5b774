// The short protocol as an Excel 2003 XML workbook.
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

using protwriter::StringCell;
using protwriter::TLineWriter;
using protwriter::WriteEmptyRow;
using protwriter::WriteOneCellRow;
using protwriter::XmlEncode;

// Converts UTF-8 literals to the Windows-1251 bytes of the output. Names and messages from the
// document are written without this step, so they must hold that encoding already. A new Cyrillic
// literal has to go through here, or the file would mix two encodings.
std::string C(std::string_view utf8) { return cp1251::FromUtf8(utf8); }

// Warnings on the title sheet: blue bold, like the page's warnings.
constexpr std::string_view WarningStyle = "s89";

// Texts written once per row.
struct TExcelTexts {
    std::string DiffYes = C("Есть");
    std::string DiffNo = C("Нет");
    std::string Unchanged = C("Без изменений");
    std::string NoInn = C("Не указан");
};

// A function-local static: the texts are converted on the first call and then shared, so long
// tables do not repeat the conversion for each row.
const TExcelTexts& Texts() {
    static const TExcelTexts texts;
    return texts;
}

// A merged heading row of a results sheet in the given style.
void WriteMergedRow(TLineWriter& out, std::string_view style, std::string_view text) {
    // MergeAcross counts the additional cells, so 10 makes the heading 11 columns wide. The text
    // goes in raw, so callers must encode it for XML. Rows are opened with RowLine rather than
    // Line; keep to that, as the sheet functions read SheetRow() to place frozen rows and filters.
    out.RowLine("   <Row>");
    out << "    <Cell ss:MergeAcross=\"10\" ss:StyleID=\"" << style
        << "\"><Data ss:Type=\"String\">" << text << "</Data></Cell>";
    out.EndLine();
    out.Line("   </Row>");
}

// The closing tag is written here, so a new style has to be added before it. A cell that names an
// undeclared style makes the workbook invalid for Excel.
void WriteStyles(TLineWriter& out, bool extras) {
    protwriter::WriteBaseStyles(out);
    protwriter::WriteStyle(out, "s83", {"A5", "FN"});
    protwriter::WriteTextStyles(out);
    protwriter::WriteStyle(out, WarningStyle, {"FC+blb"});
    if (extras) summary::WriteExcelStyles(out);
    out.Line(" </Styles>");
}

void WriteMsgRows(TLineWriter& out, const std::vector<zorvrsvprot::TMsg>& msgs) {
    for (const zorvrsvprot::TMsg& msg : msgs) {
        // Only the Warning kind gets the warning style. Other kinds, including a value added
        // later, fall into s85.
        out.Row("   <Row><Cell ss:StyleID=\"")
            << (msg.Kind != codes::Warning ? "s85" : WarningStyle) << "\"><Data ss:Type=\"String\">"
            << XmlEncode(msg.Text) << "</Data></Cell></Row>";
        out.EndLine();
    }
}

void WriteTitleRSV1File(TLineWriter& out, int number, const zorvrsvprot::TRSV1FileRec& file) {
    out.RowLine("   <Row>");
    out.Line("    <Cell>");
    // XmlEncode is handed to the text builder so that it can encode the file's own values, while
    // the finished text goes into the cell as it is.
    out << "    <Data ss:Type=\"String\">" << number << ". "
        << protwriter::RSV1FileText(file, XmlEncode, " -  ") << "</Data></Cell>";
    out.EndLine();
    out.Line("   </Row>");
    // A file without messages gets an explicit line saying that no errors were found, so that it
    // differs visibly from a file that was not checked.
    if (file.Msgs.empty()) {
        out.RowLine(
            C("   <Row><Cell ss:StyleID=\"s88\"><Data ss:Type=\"String\">Проверка на грубые "
              "ошибки: ошибок не обнаружено.</Data></Cell></Row>"));
    } else {
        out.RowLine(
            C("   <Row><Cell><Data ss:Type=\"String\">Проверка на грубые "
              "ошибки:</Data></Cell></Row>"));
        WriteMsgRows(out, file.Msgs);
    }
    WriteEmptyRow(out, "s85");
}

void WriteTitleRSV2017File(TLineWriter& out, int number, const zorvrsvprot::TRSV2017FileRec& file) {
    out.RowLine("   <Row>");
    out.Line("    <Cell>");
    // The number comes from the caller, so this section counts its files independently of the
    // others.
    out << "    <Data ss:Type=\"String\">" << number << ". "
        << protwriter::RSV2017FileText(file, XmlEncode) << "</Data></Cell>";
    out.EndLine();
    out.Line("   </Row>");
    if (file.Msgs.empty()) {
        out.RowLine(
            C("   <Row><Cell ss:StyleID=\"s88\"><Data ss:Type=\"String\">Раздел 3 прочитан без "
              "замечаний</Data></Cell></Row>"));
    } else {
        out.RowLine(
            C("   <Row><Cell><Data ss:Type=\"String\">Замечания при чтении раздела "
              "3:</Data></Cell></Row>"));
        WriteMsgRows(out, file.Msgs);
    }
    WriteEmptyRow(out, "s85");
}

// Writes the title sheet in a fixed order: SZV-M files, PSV files, RSV-1 files, the 2017
// calculations, then whatever could not be read. The two RSV sections appear with their headings
// only when they have files.
void WriteTitleSheet(TLineWriter& out, const std::vector<zorvrsvprot::TSZVMFileRec>& szvmFiles,
                     const std::vector<zorvrsvprot::TPSVFileRec>& psvFiles,
                     const std::vector<zorvrsvprot::TRSV1FileRec>& rsv1Files,
                     const std::vector<zorvrsvprot::TRSV2017FileRec>& rsv2017Files,
                     const std::vector<zorvrsvprot::TUnreadRec>& unreadFiles, bool extras) {
    const bool psv = !psvFiles.empty();
    // The first flag of FormsText is true with SZV-M files or without PSV files. No files at all
    // gives (true, false), PSV files alone (false, true), and both kinds (true, true).
    protwriter::WriteTitleSheetStart(out,
                                     C("Программа QZ:Tarvello ") +
                                         std::string(constants::ProgramVersion) +
                                         C(" от 22 января 2017 г."),
                                     protwriter::FormsText(!szvmFiles.empty() || !psv, psv));
    int number = 0;
    for (const zorvrsvprot::TSZVMFileRec& file : szvmFiles) {
        protwriter::WriteTitleSZVMFile(out, ++number, file, WarningStyle);
    }
    // The last argument tells the PSV section whether SZV-M entries stand above it.
    protwriter::WriteTitlePSVFiles(out, psvFiles, WarningStyle, !szvmFiles.empty());
    if (!rsv1Files.empty()) {
        WriteEmptyRow(out, "s85");
        WriteOneCellRow(
            out, StringCell("s86", C("Сведения о файлах разделов 6 формы РСВ-1 для сверки")));
        WriteEmptyRow(out, "s85");
        // Numbering starts again at 1 in this section, because the counter is raised before it is
        // used.
        number = 0;
        for (const zorvrsvprot::TRSV1FileRec& file : rsv1Files) {
            WriteTitleRSV1File(out, ++number, file);
        }
    }
    if (!rsv2017Files.empty()) {
        WriteEmptyRow(out, "s85");
        WriteOneCellRow(out,
                        StringCell("s86", C("Расчёты по страховым взносам (раздел 3) для сверки")));
        WriteEmptyRow(out, "s85");
        number = 0;
        for (const zorvrsvprot::TRSV2017FileRec& file : rsv2017Files) {
            WriteTitleRSV2017File(out, ++number, file);
        }
    }
    protwriter::WriteTitleUnreadFiles(out, unreadFiles);
    protwriter::WriteTitleSheetEnd(out, extras);
}

// Header and data cells take text that is already encoded for XML and converted to Windows-1251;
// neither function does it for the caller.
void WriteHeaderCell(TLineWriter& out, std::string_view text) { out.Line(StringCell("s64", text)); }

void WriteDataCell(TLineWriter& out, std::string_view text) { out.Line(StringCell("s65", text)); }

// Works for any record with SNILS, FIO and INN, which covers both the hired or dismissed and the
// current employees. It writes one header row and one row per person, so 5 people take 6 rows; the
// filter range of the results sheet relies on this.
template <typename TRec>
void WritePersonTable(TLineWriter& out, const std::vector<TRec>& people) {
    out.RowLine("   <Row>");
    WriteHeaderCell(out, C("№ п/п"));
    WriteHeaderCell(out, C("СНИЛС"));
    WriteHeaderCell(out, C("Фамилия, имя, отчество"));
    WriteHeaderCell(out, C("ИНН"));
    out.Line("   </Row>");
    int number = 0;
    for (const TRec& person : people) {
        out.RowLine("   <Row>");
        WriteDataCell(out, std::to_string(++number));
        WriteDataCell(out, stringfuncs::FormatSnils(XmlEncode(person.SNILS)));
        WriteDataCell(out, XmlEncode(person.FIO));
        WriteDataCell(out, protwriter::PersonInnText(person.INN, XmlEncode));
        out.Line("   </Row>");
    }
}

// The heading takes two rows. Number and SNILS span both, while the old and the new data each span
// two columns, which makes six columns in total.
void WriteChangedTable(TLineWriter& out, const std::vector<TEmpChangedRec>& changed) {
    const TExcelTexts& texts = Texts();
    out.RowLine("   <Row>");
    out.Line(
        C("    <Cell ss:MergeDown=\"1\" ss:StyleID=\"s64\"><Data ss:Type=\"String\">№ "
          "п/п</Data></Cell>"));
    out.Line(
        C("    <Cell ss:MergeDown=\"1\" ss:StyleID=\"s64\"><Data "
          "ss:Type=\"String\">СНИЛС</Data></Cell>"));
    out.Line(
        C("    <Cell ss:MergeAcross=\"1\" ss:StyleID=\"s64\"><Data ss:Type=\"String\">Старые "
          "данные</Data></Cell>"));
    out.Line(
        C("    <Cell ss:MergeAcross=\"1\" ss:StyleID=\"s64\"><Data "
          "ss:Type=\"String\">Изменившиеся данные</Data></Cell>"));
    out.Line("   </Row>");
    out.RowLine("   <Row>");
    // The index puts this cell in column 3, because columns 1 and 2 are occupied by the cells
    // merged down from the row above.
    out.Line(
        C("    <Cell  ss:Index=\"3\" ss:StyleID=\"s64\"><Data ss:Type=\"String\">Фамилия, "
          "имя, отчество</Data></Cell>"));
    WriteHeaderCell(out, C("ИНН"));
    WriteHeaderCell(out, C("Фамилия, имя, отчество"));
    WriteHeaderCell(out, C("ИНН"));
    out.Line("   </Row>");
    int number = 0;
    for (const TEmpChangedRec& entry : changed) {
        out.RowLine("   <Row>");
        WriteDataCell(out, std::to_string(++number));
        WriteDataCell(out, XmlEncode(stringfuncs::FormatSnils(entry.SNILS)));
        WriteDataCell(out, XmlEncode(entry.OldFIO));
        WriteDataCell(out, entry.OldINN.empty() ? texts.NoInn : XmlEncode(entry.OldINN));
        WriteDataCell(out,
                      entry.NewFIO != entry.OldFIO ? XmlEncode(entry.NewFIO) : texts.Unchanged);
        // Equality is tested before emptiness. An INN missing in both periods reads "Не указан" in
        // the old column and "Без изменений" in the new one, while one that disappeared reads "Не
        // указан" in the new column.
        if (entry.NewINN == entry.OldINN) {
            WriteDataCell(out, texts.Unchanged);
        } else {
            WriteDataCell(out, entry.NewINN.empty() ? texts.NoInn : XmlEncode(entry.NewINN));
        }
        out.Line("   </Row>");
    }
}

// The end of a table sheet with the extra checks: its first frozenRows rows frozen, an
// autofilter over rows filterFirst..filterLast when filterFirst > 0.
void WriteTableSheetEnd(TLineWriter& out, int frozenRows, int filterFirst, int filterLast,
                        int columns) {
    // Takes the place of protwriter::WriteSheetEnd, so a sheet must end with one of the two and
    // not both. A filterFirst of 0 can mean "no filter" because sheet rows are counted from 1.
    out.Line("  </Table>");
    out.Line("  <WorksheetOptions xmlns=\"urn:schemas-microsoft-com:office:excel\">");
    summary::WriteFrozenRows(out, frozenRows);
    out.Line("  </WorksheetOptions>");
    if (filterFirst > 0) summary::WriteAutoFilter(out, filterFirst, filterLast, columns);
    out.Line(" </Worksheet>");
}

void WriteResultsSheet(TLineWriter& out, protwriter::TSheetNames& names,
                       const TZorvanStrakhRec& block, bool extras) {
    protwriter::WriteSheetStart(out, names.Take(C("Результаты - "), block.INN));
    // Six widths for number, SNILS, name, INN, new name and new INN. The person tables use the
    // first four, the table of changed data all six.
    for (const std::string_view width : {"35", "69.75", "200", "90", "200", "90"}) {
        protwriter::WriteColumn(out, width);
    }
    protwriter::WriteStrakhHeadingRows(out, block.Name, block.INN, block.KPPs, block.RegNums,
                                       protwriter::TListJoin::EveryPair);
    // With the extra checks the insurer heading is frozen and the list of the last month's
    // employees (the sheet's last table) filtered.
    const int headingRows = out.SheetRow();
    // This branch must return before the periods are written: an insurer that was not compared may
    // still have month 0, and a month outside 1..12 makes the save throw. The sheet is closed here
    // as well, so it stays complete.
    if (!block.Compared) {
        WriteMergedRow(out, "s84", C("Сверка не проводилась из-за ошибок или отсутствия данных."));
        if (extras) {
            WriteTableSheetEnd(out, headingRows, 0, 0, 0);
        } else {
            protwriter::WriteSheetEnd(out);
        }
        return;
    }
    // The previous period is named first, then the last one, the same order as in SetPeriods.
    WriteMergedRow(out, "s84",
                   C("Сверяемые периоды: ") + protwriter::MonthName(block.PrevMonth) + " " +
                       std::to_string(block.PrevYear) + C(" г., ") +
                       protwriter::MonthName(block.LastMonth) + " " +
                       std::to_string(block.LastYear) + C(" г."));
    WriteMergedRow(out, "s84",
                   C("Общее количество сотрудников за последний отчётный период: ") +
                       std::to_string(block.LastCount));

    WriteEmptyRow(out, "s84");
    WriteMergedRow(out, "s84", C("Уволенные сотрудники"));
    const std::string szvm = C("СЗВ-М");
    // An empty form name stands for SZV-M. Both branches are std::string lvalues, so the
    // references bind without a copy, and szvm lives until the end of the function.
    const std::string& prevForm = block.PrevForm.empty() ? szvm : block.PrevForm;
    const std::string& lastForm = block.LastForm.empty() ? szvm : block.LastForm;
    // Dismissed means present in the previous period and absent from the last, so the last form is
    // named first here. The note on hired people below uses the forms in the same order with the
    // opposite meaning.
    WriteMergedRow(out, "s77",
                   C("Примечание: Отображается список сотрудников, отсутствующих в ") + lastForm +
                       C(" за последний отчётный период, но указанных в ") + prevForm +
                       C(" за предыдущий отчётный период."));
    WriteEmptyRow(out, "s84");
    // An empty list gets a sentence instead of a table with a bare header; the lists below follow
    // the same pattern.
    if (block.Dismissed.empty()) {
        WriteMergedRow(out, "s77", C("Уволенные сотрудники отсутствуют."));
    } else {
        WritePersonTable(out, block.Dismissed);
    }

    WriteEmptyRow(out, "s84");
    WriteMergedRow(out, "s84", C("Принятые сотрудники"));
    WriteMergedRow(out, "s77",
                   C("Примечание: Отображается список сотрудников, появившихся в ") + lastForm +
                       C(" за последний отчётный период, которых нет в ") + prevForm +
                       C(" за предыдущий отчётный период."));
    WriteEmptyRow(out, "s84");
    if (block.Hired.empty()) {
        WriteMergedRow(out, "s77", C("Новые сотрудники отсутствуют."));
    } else {
        WritePersonTable(out, block.Hired);
    }

    WriteEmptyRow(out, "s84");
    WriteMergedRow(out, "s84", C("Сотрудники с изменившимися данными (ФИО, ИНН)"));
    WriteEmptyRow(out, "s84");
    if (block.Changed.empty()) {
        WriteMergedRow(out, "s77", C("Сотрудники с изменившимися данными отсутствуют."));
    } else {
        WriteChangedTable(out, block.Changed);
    }

    WriteEmptyRow(out, "s84");
    WriteMergedRow(out, "s84", C("Список сотрудников за последний отчётный период"));
    WriteEmptyRow(out, "s84");
    // The next row to be written is the table's header, hence the + 1. If 30 rows are written so
    // far, the header is row 31, and with 5 employees SheetRow() ends at 36, so the filter covers
    // 31..36.
    const int currentFirst = out.SheetRow() + 1;
    if (block.Current.empty()) {
        WriteMergedRow(out, "s84", C("Сотрудники отсутствуют."));
    } else {
        WritePersonTable(out, block.Current);
    }
    if (extras) {
        // Without employees the row at currentFirst is a sentence and not a header, so the zeros
        // switch the filter off. The 4 is the column count of the person table.
        const bool filtered = !block.Current.empty();
        WriteTableSheetEnd(out, headingRows, filtered ? currentFirst : 0,
                           filtered ? out.SheetRow() : 0, filtered ? 4 : 0);
    } else {
        protwriter::WriteSheetEnd(out);
    }
}

// presentStyle: black or, with the extra checks, green text.
void WritePresenceCell(TLineWriter& out, bool present, std::string_view text,
                       std::string_view presentStyle) {
    // The flag picks the style and the text is passed on separately, so a cell can carry its own
    // wording whichever way the flag stands.
    out << "    <Cell ss:StyleID=\"" << (present ? presentStyle : "s79")
        << "\"><Data ss:Type=\"String\">" << protwriter::PresenceText(text, XmlEncode)
        << "</Data></Cell>";
    out.EndLine();
}

// The calculations of the quarter and the headcount per month; red when a month differs.
void WriteRSV2017Note(TLineWriter& out, const zorvrsvprot::TSZVRSVDiffs& group) {
    // The note is optional and is dereferenced without a test, so this may be called only for a
    // group whose RSV2017 is set.
    const zorvrsvprot::TRSV2017QuarterNote& note = *group.RSV2017;
    std::string text = C("РСВ: ");
    for (std::size_t i = 0; i < note.FileNames.size(); ++i) {
        if (i > 0) text += ", ";
        text += XmlEncode(note.FileNames[i]);
    }
    text += C(". Численность застрахованных лиц, СЗВ-М / РСВ: ");
    // One differing month is enough to turn the whole row to s85, since the three months share one
    // cell. The months are counted from 0 here.
    bool differs = false;
    for (int m = 0; m < 3; ++m) {
        const protwriter::THeadcountText month =
            protwriter::RSV2017HeadcountText(note, group.Quarter, m);
        if (m > 0) text += ", ";
        text += month.Text;
        differs = differs || month.Differs;
    }
    WriteOneCellRow(out, StringCell(differs ? "s85" : "s84", text));
}

// Answers the number of the group's month row, the last of its heading.
int WriteComparisonGroup(TLineWriter& out, const zorvrsvprot::TSZVRSVDiffs& group,
                         std::string_view presentStyle) {
    // Checked before the group writes anything, because the month numbers below are computed from
    // the quarter: 5 would ask for month 13.
    if (group.Quarter < 1 || group.Quarter > 4) throw std::out_of_range("quarter outside 1..4");
    const TExcelTexts& texts = Texts();
    WriteEmptyRow(out, "s84");
    WriteOneCellRow(out,
                    StringCell("s84", C("Отчётный период: ") + std::to_string(group.Quarter) +
                                          C(" квартал ") + std::to_string(group.Year) + C(" г.")));
    // The note adds a row only in some groups, which is one reason why the month row is read from
    // SheetRow() and not computed.
    if (group.RSV2017) WriteRSV2017Note(out, group);
    // Number, name and SNILS, three months for each of the two forms, and the result make 3 + 3 +
    // 3 + 1 = 10 columns. The sheet's widths, the merged legend and the filter all depend on this
    // count.
    out.RowLine("   <Row>");
    out.Line(
        C("    <Cell ss:StyleID=\"s64\" ss:MergeDown=\"1\"><Data "
          "ss:Type=\"String\">№</Data></Cell>"));
    out.Line(
        C("    <Cell ss:StyleID=\"s64\" ss:MergeDown=\"1\"><Data ss:Type=\"String\">Фамилия, "
          "имя, отчество</Data></Cell>"));
    out.Line(
        C("    <Cell ss:StyleID=\"s64\" ss:MergeDown=\"1\"><Data "
          "ss:Type=\"String\">СНИЛС</Data></Cell>"));
    out.Line(
        C("    <Cell ss:StyleID=\"s64\" ss:MergeAcross=\"2\"><Data "
          "ss:Type=\"String\">Присутствие в СЗВ-М</Data></Cell>"));
    out.Line(
        C("    <Cell ss:StyleID=\"s64\" ss:MergeAcross=\"2\"><Data "
          "ss:Type=\"String\">Присутствие в РСВ</Data></Cell>"));
    out.Line(
        C("    <Cell ss:StyleID=\"s64\" ss:MergeDown=\"1\"><Data "
          "ss:Type=\"String\">Расхождения</Data></Cell>"));
    out.Line("   </Row>");
    out.RowLine("   <Row>");
    bool first = true;
    for (int side = 0; side < 2; ++side) {
        for (int m = 1; m <= 3; ++m) {
            // Only the first month cell needs an index: columns 1 to 3 are covered by the cells
            // merged down, and the rest follow on. Quarter 3 gives months 3 * 2 + 1 = 7 to 9,
            // written once for each form.
            out << "    <Cell ss:StyleID=\"s64\"" << (first ? " ss:Index=\"4\"" : "")
                << "><Data ss:Type=\"String\">"
                << protwriter::MonthName(3 * (group.Quarter - 1) + m) << "</Data></Cell>";
            out.EndLine();
            first = false;
        }
    }
    out.Line("   </Row>");
    // Read after the month row and before the first data row, so it is the heading row on which
    // the filter buttons belong.
    const int monthRow = out.SheetRow();
    int number = 0;
    for (const zorvrsvprot::TSZVRSVDiff& row : group.Items) {
        out.RowLine("   <Row>");
        // The row number is a numeric cell here, while the person tables write theirs as text.
        out << "    <Cell ss:StyleID=\"s65\"><Data ss:Type=\"Number\">" << ++number
            << "</Data></Cell>";
        out.EndLine();
        WriteDataCell(out, XmlEncode(row.FIO));
        WriteDataCell(out, XmlEncode(stringfuncs::FormatSnils(row.SNILS)));
        // The SZV-M months come before the RSV months, matching the two merged headings above;
        // swapping the loops would put the data under the wrong form.
        for (std::size_t m = 0; m < 3; ++m) {
            WritePresenceCell(out, row.InSZVM[m], row.SZVMText[m], presentStyle);
        }
        for (std::size_t m = 0; m < 3; ++m) {
            WritePresenceCell(out, row.InRSV[m], row.RSVText[m], presentStyle);
        }
        // A verdict stored in the row wins. Without one the month flags of the two forms are
        // compared: present, present, absent against three times present counts as a difference.
        // The cell texts play no part in it.
        const bool differs = row.Differs.value_or(row.InSZVM != row.InRSV);
        out.Line(
            StringCell(differs ? "s79" : presentStyle, differs ? texts.DiffYes : texts.DiffNo));
        out.Line("   </Row>");
    }
    return monthRow;
}

void WriteComparisonSheet(TLineWriter& out, protwriter::TSheetNames& names,
                          const TZorvanStrakhRec& block, bool extras) {
    protwriter::WriteSheetStart(out, names.Take(C("РСВ-СЗВ - "), block.INN));
    // Ten widths in the column order of WriteComparisonGroup: number, name, SNILS, six months,
    // result.
    for (const std::string_view width :
         {"35", "200", "100", "70", "70", "70", "70", "70", "70", "90"}) {
        protwriter::WriteColumn(out, width);
    }
    protwriter::WriteStrakhHeadingRows(out, block.Name, block.INN, block.KPPs, block.RegNums,
                                       protwriter::TListJoin::EveryPair);
    // Taken before the legend is written, so only the insurer heading is frozen and the tall
    // legend scrolls away with the table.
    const int headingRows = out.SheetRow();
    // The height is fixed because Excel does not fit a row's height to the text of merged cells,
    // and the legend would be cut off.
    out.RowLine("   <Row ss:Height=\"50\">");
    out.Line(
        C("    <Cell ss:StyleID=\"s83\" ss:MergeAcross=\"9\"><Data ss:Type=\"String\">"
          "В графах присутствия зелёным цветом показывается наличие сотрудника в форме "
          "отчётности за данный период, а красным - отсутствие. Под отсутствием "
          "подразумевается как непосредственно отсутствие сотрудника в сведениях, так и "
          "отсутствие стажа в РСВ за конкретный месяц с учётом корректирующих, дополняющих "
          "и отменяющих форм.</Data></Cell>"));
    out.Line("   </Row>");
    // Present and matching cells share this style, so it is chosen once for the whole sheet and
    // handed down.
    const std::string_view presentStyle = extras ? summary::PresentStyle : "s78";
    // The quarters share their columns: one filter from the first one's month row on.
    int filterFirst = 0;
    for (const zorvrsvprot::TSZVRSVDiffs& group : block.SZVRSVGroups) {
        const int monthRow = WriteComparisonGroup(out, group, presentStyle);
        // Only the first group sets the value. With month rows 9 and 25 the filter starts at 9 and
        // runs to the last row, taking in the later groups' headings. Excel allows one such filter
        // range per sheet, so the quarters cannot have their own.
        if (filterFirst == 0) filterFirst = monthRow;
    }
    if (!extras) {
        protwriter::WriteSheetEnd(out);
        return;
    }
    WriteTableSheetEnd(out, headingRows, filterFirst, out.SheetRow(), 10);
}

}  // namespace

// Writes the sheets in the order in which they appear in the workbook. Sorting comes first and
// reorders the document itself, so the accessors show the sorted lists after a save.
void TSZVMZorvanProt::SaveExcelXML(const std::filesystem::path& path,
                                   protwriter::TOutputKind kind) {
    SortForOutput();
    TLineWriter out(path, kind);
    protwriter::WriteWorkbookPreamble(out);
    // This flag stands for the presence of the summary, and the places that dereference m_summary
    // below depend on it.
    const bool extras = m_summary != nullptr;
    WriteStyles(out, extras);
    WriteTitleSheet(out, m_szvmFiles, m_psvFiles, m_rsv1Files, m_rsv2017Files, m_unreadFiles,
                    extras);
    // One object serves all insurer sheets because Excel requires sheet names to be unique within
    // the workbook.
    protwriter::TSheetNames names;
    if (extras) {
        fixlist::WriteExcelSheet(out, *m_summary);
        summary::WriteExcelSheet(out, *m_summary);
        summary::WriteExcelWarningsSheet(out, *m_summary);
    }
    // Insurers keep the order in which they were added, and each one's sheets stand together. The
    // comparison sheets depend on their groups and not on Compared, so an insurer whose months
    // were not compared can still have them.
    for (const TZorvanStrakhRec& block : m_strakhs) {
        WriteResultsSheet(out, names, block, extras);
        if (!block.SZVRSVGroups.empty()) WriteComparisonSheet(out, names, block, extras);
        if (!block.PSVGroups.empty()) WritePSVSheet(out, names, block, extras);
    }
    out.Line("</Workbook>");
    // Close comes after the closing tag, as the last step once the workbook text is complete.
    out.Close();
}

}  // namespace tarvello::prot
