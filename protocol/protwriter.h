// Pieces shared by the protocol writers: the line writer, the encoders, the value rules and the
// workbook and page parts that the short and the full protocol have in common.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "protocol/zorvrsvprot.h"

namespace tarvello::protwriter {

// A protocol file could not be created or written, or may not be. what() is UTF-8 and names
// the file and the reason.
class TWriteError : public std::runtime_error {
public:
    enum class TKind {
        CannotWrite,  // the file could not be created, written or put in place
        ReportFile,   // the file is one of the report files read, and is never written over
    };

    // what() (UTF-8): "Не удалось записать протокол в файл «<path>»: <reason>".
    TWriteError(const std::filesystem::path& path, const std::string& reason);
    // A report file named as the protocol: what() is the message as given (UTF-8), which names
    // the file itself.
    static TWriteError ReportFile(const std::filesystem::path& path, const std::string& message);

    TKind Kind() const noexcept { return m_kind; }
    const std::filesystem::path& Path() const noexcept { return m_path; }
    // Why, in Russian (UTF-8, lower case, no full stop): "не удалось создать файл: нет прав на
    // запись".
    const std::string& Reason() const noexcept { return m_reason; }

private:
    TWriteError(const std::string& message, const std::filesystem::path& path,
                const std::string& reason, TKind kind);

    std::filesystem::path m_path;
    std::string m_reason;
    TKind m_kind = TKind::CannotWrite;
};

// How a protocol file is put in place.
enum class TOutputKind {
    // A file the user named: created as the umask allows; links at the name are followed to the
    // path they finally name, and the file is put there, the links kept; a link that leads to
    // no path in a folder (a pipe, a socket or a terminal behind /proc/self/fd/N) is refused,
    // and so is anything but a regular file (a folder, a device, a pipe).
    Chosen,
    // The protocol under its fixed name in a shared temporary folder: readable and writable by
    // its owner only; whatever is at the name (a link, a pipe) is replaced, never followed or
    // opened.
    Private,
    // As Private, in a folder of the user's own (OwnFolderName) inside the system's temporary
    // folder that all users share: the folder is created, open to its owner only, when it is
    // missing, and refused when it is a link, no folder, another user's or open to others.
    OwnFolder,
};

// "tarvello-<user id>": the folder of the user's own for protocols in a temporary folder all
// users share (POSIX; "tarvello" on Windows, whose temporary folder is the user's).
std::string OwnFolderName();

// Removes the temporary files of the writers open now. For a handler of a signal that ends the
// program: it only unlinks paths stored beforehand, which is safe inside a signal handler.
void RemoveTemporaryFilesOnSignal() noexcept;

// Called once by each writer when its first block has reached its temporary file; none by
// default. The command line's signal tests hold the program there.
using TWritingHook = void (*)();
void SetWritingHook(TWritingHook hook) noexcept;

// Writes a protocol file through a buffer into a new temporary file beside the target, created
// exclusively, never through a link and open to its owner only, and on Close gives it the mode
// of its kind and renames it over the target: a reader sees the earlier file or the whole new
// one, never a part. Lines end with "\r\n" only where the caller says so. Every failure throws
// TWriteError and removes the temporary file; Close reports a failure of the last writes too. A
// writer destroyed without Close (an exception on the way) removes its temporary file and
// leaves the target as it was; so does RemoveTemporaryFilesOnSignal.
class TLineWriter {
public:
    explicit TLineWriter(const std::filesystem::path& path, TOutputKind kind = TOutputKind::Chosen);
    ~TLineWriter();
    TLineWriter(const TLineWriter&) = delete;
    TLineWriter& operator=(const TLineWriter&) = delete;

    TLineWriter& operator<<(std::string_view piece) {
        // Nearly every piece fits in the block's room: copied there without a call of its own.
        if (piece.size() < BlockSize - m_used && m_file != nullptr) {
            std::copy(piece.begin(), piece.end(), m_block.get() + m_used);
            m_used += piece.size();
            return *this;
        }
        return Append(piece);
    }
    TLineWriter& operator<<(int number);  // decimal, no leading zeros
    void EndLine();                       // "\r\n"
    void Line(std::string_view line);     // line + "\r\n"
    void Close();

    // The rows of the worksheet being written, counted as they are written: RowLine writes a
    // line that begins a row ("   <Row>", or a whole row on one line), Row the piece that begins
    // one, the rest of it following. SheetRow is the number of the row begun last (1-based), 0
    // after StartSheet, which WriteSheetStart and WriteTitleSheetStart call. Frozen rows and
    // filters take their ranges from it, never from a count of their own.
    void RowLine(std::string_view line) {
        ++m_sheetRow;
        Line(line);
    }
    TLineWriter& Row(std::string_view piece) {
        ++m_sheetRow;
        return *this << piece;
    }
    void StartSheet() { m_sheetRow = 0; }
    int SheetRow() const { return m_sheetRow; }

    const std::filesystem::path& Path() const noexcept { return m_path; }

private:
    // The writer gathers this much before it hands a block to the system, unbuffered: one call
    // per block, in whole blocks (through the C library's own small buffer each block was split
    // in two).
    static constexpr std::size_t BlockSize = std::size_t{1} << 18;

    // A piece that fills the block: the block is written as it fills, as often as it does.
    TLineWriter& Append(std::string_view piece);
    void Flush();
    // Closes and removes the temporary file, quietly.
    void Discard() noexcept;
    // Stores the temporary file's path for RemoveTemporaryFilesOnSignal, and forgets it.
    void RememberTemp() noexcept;
    void ForgetTemp() noexcept;

    std::filesystem::path m_path;    // as the caller named it, for messages
    std::filesystem::path m_target;  // what the temporary file replaces
    std::filesystem::path m_temp;
    std::FILE* m_file = nullptr;
    std::unique_ptr<char[]> m_block;  // BlockSize bytes
    std::size_t m_used = 0;           // of the block, not yet written
    bool m_ownerOnly = false;         // the finished file too
    int m_tempSlot = -1;              // where RememberTemp stored the path
    bool m_firstBlockDone = false;
    int m_sheetRow = 0;
};

// Turns a text into its form inside a protocol.
using TEncoder = std::string (*)(std::string_view);

// Text for XML content and attribute values: "&" first, then '"', ">", "<", "'" become
// references; « and » stay plain; other bytes below 0x20 except TAB, LF and CR become "?".
std::string XmlEncode(std::string_view text);
// The page encoder (stringfuncs::EncodeEntities), as a TEncoder.
std::string HtmlEncode(std::string_view text);

// ---- Value rules -------------------------------------------------------------------------

// Entry month (1..12) of the month names; throws std::out_of_range for any other month.
const std::string& MonthName(int month);
// The month name, or "неизвестный месяц".
const std::string& MonthText(int month);
// "исходная", "дополняющая", "отменяющая", or "неизвестный тип".
const std::string& SZVMFormTypeText(int formType);
// "исходная", "корректирующая", "отменяющая", or "неизвестный тип".
const std::string& RSVFormTypeText(int formType);
// A calculation of contributions: "первичный", or "корректирующий № " and its number.
std::string RSV2017KindText(int corrNumber);
// "<file> - <kind> за <q> кв-л <year> г., страхователь - <name>, ИНН <inn>[, КПП <kpp>]; кол-во
// застрахованных лиц - <n>, дата - <date>", every text encoded.
std::string RSV2017FileText(const zorvrsvprot::TRSV2017FileRec& file, TEncoder encode);
// A ПСВ file: "<file> - ПСВ за <month> <year> г., первичные (or корректирующие № <n>),
// страхователь - <name>, ИНН <inn>[, КПП <kpp>]; кол-во застрахованных лиц - <n>, дата -
// <date>", every text encoded.
std::string PSVFileText(const zorvrsvprot::TPSVFileRec& file, TEncoder encode);
// One month of a quarter's headcount line: "январь 7 / 8 (расхождение)", "нет" for a side
// without data; Differs when the SZV-M set (none counts as 0) and the calculation's count differ.
struct THeadcountText {
    std::string Text;
    bool Differs = false;
};
// Month m (0..2) of quarter 1..4.
THeadcountText RSV2017HeadcountText(const zorvrsvprot::TRSV2017QuarterNote& note, int quarter,
                                    int m);
// The encoded ИНН of a person, or "Не указан" when it is empty.
std::string PersonInnText(std::string_view inn, TEncoder encode);
// How the short and the full protocol join a list of values.
enum class TListJoin {
    EveryPair,       // ", " between every two values, empty ones included
    SkipEmptyStart,  // no ", " while nothing has been written yet
};

// The encoded values joined with ", ".
std::string JoinEncoded(const std::vector<std::string>& values, TEncoder encode, TListJoin join);

// "Страхователь: <name>; ИНН <inn>; [КПП <kpps>; ]  рег. № <regnums>", all encoded; without
// registration numbers (an insurer of ПСВ files alone) it ends after the ИНН or the КПП.
std::string StrakhHeadingText(std::string_view name, std::string_view inn,
                              const std::vector<std::string>& kpps,
                              const std::vector<std::string>& regNums, TEncoder encode,
                              TListJoin join);
// "<file> - СЗВ-М за <month> <year> г., <type>, страхователь - ..., дата заполнения
// (гггг-мм-дд) - <date>", every text encoded.
std::string SZVMFileText(const zorvrsvprot::TSZVMFileRec& file, TEncoder encode);
// "<file><afterName><type> за <quarter> кв-л <year> г., страхователь - ..., дата заполнения -
// <date>", every text encoded. The page separates the name by " - ", the workbook by " -  ".
std::string RSV1FileText(const zorvrsvprot::TRSV1FileRec& file, TEncoder encode,
                         std::string_view afterName);
// A presence cell of the comparison: the references encoded, or "нет" when there are none.
std::string PresenceText(std::string_view references, TEncoder encode);

// ---- HTML page ----------------------------------------------------------------------------

// The forms a protocol's title names (windows-1251): "СЗВ-М" for a folder without ПСВ, else
// "ПСВ и РСВ", or "СЗВ-М, ПСВ и РСВ" with SZV-M files too.
const std::string& FormsText(bool szvm, bool psv);

// The page head and header up to and including the line saying the version is a debug one.
// The full protocol's style sheet has one more rule, for table bodies. forms: what the title
// names (FormsText), "СЗВ-М" when empty.
void WriteHtmlHead(TLineWriter& out, bool withTbodyRule, std::string_view forms = {});
// One list item of an SZV-M file with the results of its checks.
void WriteHtmlSZVMFile(TLineWriter& out, const zorvrsvprot::TSZVMFileRec& file);
// The "<h3>" heading of an insurer block.
void WriteHtmlStrakhHeading(TLineWriter& out, std::string_view name, std::string_view inn,
                            const std::vector<std::string>& kpps,
                            const std::vector<std::string>& regNums, TListJoin join);
// The list of files and folders that could not be read, headed "Не удалось прочитать:";
// nothing when the list is empty.
void WriteHtmlUnreadFiles(TLineWriter& out, const std::vector<zorvrsvprot::TUnreadRec>& files);
// The list of ПСВ files with their messages, headed "Проверяемые файлы ПСВ (...):"; nothing when
// the list is empty.
void WriteHtmlPSVFiles(TLineWriter& out, const std::vector<zorvrsvprot::TPSVFileRec>& files);
// " </body>" and the last line "</html>", which has no line end.
void WriteHtmlEnd(TLineWriter& out);

// ---- Excel 2003 XML workbook ----------------------------------------------------------------

// The XML declaration up to and including " <Styles>".
void WriteWorkbookPreamble(TLineWriter& out);
// One style: its opening line, the body lines named by keys, "  </Style>". Keys: A1..A5, B0, B2,
// B4, FN, I0, N0, NR, NS, P0, and FC or FA joined by "+" with the second font line: k, kb, r, rb,
// g, gb, b, bl, gr, blb (blue bold). An unknown key throws std::invalid_argument.
void WriteStyle(TLineWriter& out, std::string_view id,
                std::initializer_list<std::string_view> body);
// The styles both workbooks declare first: Default, m40037684, s64..s73, s76..s80.
void WriteBaseStyles(TLineWriter& out);
// The heading and message styles both workbooks declare: s84..s88.
void WriteTextStyles(TLineWriter& out);

// "   <Row>", "    <Cell ss:StyleID="<style>"/>", "   </Row>".
void WriteEmptyRow(TLineWriter& out, std::string_view style);
// "   <Row>", the cell line, "   </Row>".
void WriteOneCellRow(TLineWriter& out, std::string_view cellLine);
// "    <Cell ss:StyleID="<style>"><Data ss:Type="String"><text></Data></Cell>"; text as given.
std::string StringCell(std::string_view style, std::string_view text);

// The title sheet's start and its six fixed rows; programLine is the second row's text. forms:
// what the first row names (FormsText), "СЗВ-М" when empty.
void WriteTitleSheetStart(TLineWriter& out, std::string_view programLine,
                          std::string_view forms = {});
// The rows of one SZV-M file on the title sheet (number, entry, check results, spacer row).
// Errors use "s85", warnings warningStyle.
void WriteTitleSZVMFile(TLineWriter& out, int number, const zorvrsvprot::TSZVMFileRec& file,
                        std::string_view warningStyle);
// The title sheet's rows of the ПСВ files with their messages (warnings in warningStyle),
// after a spacer row when afterFiles; nothing when the list is empty.
void WriteTitlePSVFiles(TLineWriter& out, const std::vector<zorvrsvprot::TPSVFileRec>& files,
                        std::string_view warningStyle, bool afterFiles);
// The title sheet's rows of the files and folders that could not be read; nothing when the list
// is empty.
void WriteTitleUnreadFiles(TLineWriter& out, const std::vector<zorvrsvprot::TUnreadRec>& files);
// "  </Table>", the title sheet's options, " </Worksheet>". fitToWidth: printed one page wide.
void WriteTitleSheetEnd(TLineWriter& out, bool fitToWidth = false);
// The worksheet names of one workbook. Excel refuses a whole workbook over one bad name: more
// than 31 characters, one of []:*?/\ or a control character, an apostrophe at the end, or a
// name used before (letter case aside).
class TSheetNames {
public:
    // prefix + inn with every character Excel refuses in a name replaced by "_", cut to 31
    // characters (windows-1251: one byte each); a name already given gets " (2)", " (3)", ...
    // with the name cut before it. A well-formed ИНН gives prefix + inn.
    std::string Take(std::string_view prefix, std::string_view inn);

private:
    std::unordered_set<std::string> m_taken;  // folded to lower case: a workbook of many insurers
};

// " <Worksheet ss:Name="<name>">" and "  <Table ss:DefaultRowHeight="15">".
void WriteSheetStart(TLineWriter& out, std::string_view name);
// "   <Column ss:AutoFitWidth="0" ss:Width="<width>"/>".
void WriteColumn(TLineWriter& out, std::string_view width);
// The insurer heading row of a results sheet, then an empty "s84" row.
void WriteStrakhHeadingRows(TLineWriter& out, std::string_view name, std::string_view inn,
                            const std::vector<std::string>& kpps,
                            const std::vector<std::string>& regNums, TListJoin join);
// "  </Table>" and " </Worksheet>".
void WriteSheetEnd(TLineWriter& out);

}  // namespace tarvello::protwriter
