/*
 * Writes the short and the full protocol as xlsx workbooks through libxlsxwriter; a build without
 * that library keeps the same three functions, but saving throws. SaveShort and SaveFull sort the
 * document, open a TBook, add the sheets in the order of their tabs and call Close. Sheets write
 * through TSheet, which converts windows-1251 to UTF-8 and turns the library's error codes into
 * exceptions. The book runs in constant memory mode, so each sheet has to be filled row by row
 * downwards. The library writes its zip into a nameless scratch file, and Close copies that into
 * the protocol file.
 */
#include "protocol/xlsxbook.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#ifdef TARVELLO_HAVE_XLSXWRITER
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "protocol/codes.h"
#include "protocol/constants.h"
#include "protocol/fixlist.h"
#include "protocol/summary.h"
#include "text/cp1251.h"
#include "text/stringfuncs.h"
#endif

namespace tarvello::xlsxbook {

#ifdef TARVELLO_HAVE_XLSXWRITER

namespace {

// Literals in this source are UTF-8 while the document's texts are windows-1251. Literals are
// brought to windows-1251 first, so that both can be joined in one string; CellText converts the
// whole back at the end.
std::string C(std::string_view utf8) { return cp1251::FromUtf8(utf8); }

// The document's texts go into the workbook as they are; libxlsxwriter escapes them.
std::string AsIs(std::string_view text) { return std::string(text); }

// The most characters a cell holds.
constexpr std::size_t CellLimit = 32767;

// Texts written more than once, windows-1251.
struct TTexts {
    std::string Title = C("Титул");
    std::string ProtocolHeading = C("Протокол сверки форм СЗВ-М");
    // The version is joined in without conversion, between two converted pieces, so it has to
    // consist of bytes that mean the same in windows-1251.
    std::string ShortProgramLine = C("Программа QZ:Tarvello ") +
                                   std::string(constants::ProgramVersion) +
                                   C(" от 22 января 2017 г.");
    std::string FullProgramLine =
        C("Программа QZ:Tarvello ") + std::string(constants::ProgramVersion);
    std::string PublicTest = C("Версия для публичного тестирования");
    std::string FilesHeading = C("Сведения о проверяемых файлах");
    std::string SZVMNoErrors =
        C("Проверка комплектности файлов, дублирования СНИЛС и ИНН: ошибок не найдено");
    std::string SZVMCheck = C("Проверка комплектности файлов, дублирования СНИЛС и ИНН:");
    std::string RSV1Heading = C("Сведения о файлах разделов 6 формы РСВ-1 для сверки");
    std::string RSV1NoErrors = C("Проверка на грубые ошибки: ошибок не обнаружено.");
    std::string RSV1Check = C("Проверка на грубые ошибки:");
    std::string RSV2017Heading = C("Расчёты по страховым взносам (раздел 3) для сверки");
    std::string RSV2017NoRemarks = C("Раздел 3 прочитан без замечаний");
    std::string RSV2017Remarks = C("Замечания при чтении раздела 3:");
    std::string UnreadHeading = C("Не удалось прочитать");
    std::string ResultsPrefix = C("Результаты - ");
    std::string ComparisonPrefix = C("РСВ-СЗВ - ");
    std::string NotCompared = C("Сверка не проводилась из-за ошибок или отсутствия данных.");
    std::string Absent = C("нет");
    std::string Yes = C("Есть");
    std::string No = C("Нет");
    std::string Unchanged = C("Без изменений");
    std::string NoInn = C("Не указан");
    std::string Number = C("№");
    std::string NumberPP = C("№ п/п");
    std::string Snils = C("СНИЛС");
    std::string FIO = C("Фамилия, имя, отчество");
    std::string Inn = C("ИНН");
    std::string YearWord = C(" г.");
    std::string QuarterWord = C(" кв. ");
};

const TTexts& Texts() {
    static const TTexts texts;
    return texts;
}

// A cell's text: the bytes the Excel 2003 workbook replaces with "?" (controls other than TAB,
// LF and CR) replaced the same way, cut to what a cell holds, in UTF-8.
std::string CellText(std::string_view text) {
    // The cut comes before the conversion: windows-1251 has one byte per character, so 32767 bytes
    // are 32767 characters and no character is split. After conversion a Cyrillic letter takes two
    // bytes and the same cut would be wrong. A longer text would be refused by the library, and
    // Check would then end the whole save.
    std::string clean(text.substr(0, CellLimit));
    for (char& c : clean) {
        // Without the cast a Cyrillic letter would be negative where char is signed, pass as less
        // than 0x20 and turn into a question mark.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') c = '?';
    }
    return cp1251::ToUtf8(clean);
}

// libxlsxwriter writes the zip file by its name: a file without a name in the file system
// (O_TMPFILE, else memory), reached through /proc, is never seen by another program and goes
// with the process however it ends.
class TScratchFile {
public:
    // The path passed in is the protocol's and serves error messages alone; the scratch file
    // itself goes to the temporary folder.
    explicit TScratchFile(const std::filesystem::path& shown) {
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
#ifdef O_TMPFILE
        // O_TMPFILE fails on file systems that do not support it. The descriptor is then still
        // negative, which leads on to the file in memory below.
        if (!error) m_fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
#ifdef MFD_CLOEXEC
        if (m_fd < 0) m_fd = ::memfd_create("tarvello-xlsx", MFD_CLOEXEC);
#endif
        if (m_fd < 0) {
            throw protwriter::TWriteError(
                shown, "no scratch file for the workbook: " + std::string(std::strerror(errno)));
        }
        // Opening this path reaches the open file behind the descriptor, which has no name of its
        // own. The path is good for as long as the descriptor stays open and within this process.
        m_name = "/proc/self/fd/" + std::to_string(m_fd);
    }
    // Closing the last descriptor also frees the file's space. When the constructor throws, this
    // destructor does not run, so it is not reached with a descriptor of -1.
    ~TScratchFile() { ::close(m_fd); }
    // A copy would close the same descriptor a second time, perhaps after the number had been
    // given to another file.
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;

    const std::string& Name() const { return m_name; }

    // Its bytes, block by block, into the protocol file.
    void CopyTo(protwriter::TLineWriter& out, const std::filesystem::path& shown) const {
        // Blocks of 1 MiB, so that a large workbook is not held in memory as a whole.
        std::vector<char> block(std::size_t{1} << 20);
        for (off_t at = 0;;) {
            // pread takes its own offset, so the read starts at byte 0 whatever position the
            // descriptor has. A short read is fine, as the offset moves on by what was really
            // read: after 1000 bytes the next read starts at 1000.
            const ssize_t n = ::pread(m_fd, block.data(), block.size(), at);
            // A signal interrupted the read before it got any data; the same offset is tried
            // again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                throw protwriter::TWriteError(shown, "the workbook could not be read back: " +
                                                         std::string(std::strerror(errno)));
            }
            // Zero bytes is the end of the file, the one way out of the loop without an exception.
            if (n == 0) return;
            out << std::string_view(block.data(), static_cast<std::size_t>(n));
            at += n;
        }
    }

private:
    int m_fd = -1;
    std::string m_name;
};

// Frees a workbook that did not reach Close, as when a sheet throws halfway. A closed one is freed
// by the library itself.
struct TWorkbookFree {
    void operator()(lxw_workbook* book) const { lxw_workbook_free(book); }
};

// The cell formats of both protocols.
struct TFormats {
    // All these pointers belong to the workbook and die with it. One format is shared by many
    // cells, so a property changed later would change each cell that uses it.
    lxw_format* Heading = nullptr;       // bold
    lxw_format* ErrorHeading = nullptr;  // bold red
    lxw_format* Good = nullptr;          // bold green
    lxw_format* Warning = nullptr;       // bold blue
    lxw_format* Note = nullptr;          // wrapped, bold navy
    lxw_format* TableHeading = nullptr;  // bold, centred, wrapped, framed
    lxw_format* Cell = nullptr;          // framed
    lxw_format* NumberCell = nullptr;    // framed, a whole number
    lxw_format* RedNumberCell = nullptr;
    lxw_format* RedCell = nullptr;
    lxw_format* GreenCell = nullptr;
    lxw_format* Present = nullptr;       // centred, framed, black
    lxw_format* PresentGreen = nullptr;  // centred, framed, green
    lxw_format* Absent = nullptr;        // centred, framed, red
    lxw_format* AbsentBlue = nullptr;    // centred, framed, blue
};

// Colours are written as 0xRRGGBB.
constexpr lxw_color_t Red = 0xFF0000;
constexpr lxw_color_t Green = 0x008000;
constexpr lxw_color_t Blue = 0x0000FF;
constexpr lxw_color_t Navy = 0x000080;

class TBook;

// One worksheet, written top to bottom (the workbook keeps one row of each sheet in memory).
class TSheet {
public:
    // Adds the sheet to the book at once: the order in which TSheet objects are made is the order
    // of the tabs. The object owns nothing, the library keeps the sheet, so it may go out of scope
    // when its sheet is filled.
    TSheet(TBook& book, std::string_view name);

    // Rows and columns count from 0 in all these methods, so row 0 here is row 1 in Excel.
    void Text(int row, int col, std::string_view text, lxw_format* format = nullptr);
    void Number(int row, int col, double value, lxw_format* format);
    void Blank(int row, int col, lxw_format* format);
    // A text across columns first..last of one row.
    void Merge(int row, int first, int last, std::string_view text, lxw_format* format);
    void Width(int first, int last, double characters);
    void Height(int row, double points);
    // Rows above `rows` and columns left of `cols` stay in view.
    void Freeze(int rows, int cols);
    void Filter(int firstRow, int lastRow, int firstCol, int lastCol);
    lxw_worksheet* Raw() const { return m_sheet; }

private:
    // Each library call that answers an error code goes through here, so a failed cell stops the
    // save and does not leave a gap in the protocol.
    void Check(lxw_error error) const;

    TBook& m_book;
    lxw_worksheet* m_sheet = nullptr;
};

class TBook {
public:
    // The members are made in the order of their declaration: the output, then the scratch file,
    // then in the body the workbook, which needs the scratch file's name, and last the formats,
    // which need the workbook.
    TBook(const std::filesystem::path& path, protwriter::TOutputKind kind)
        : m_path(path), m_out(path, kind), m_scratch(path) {
        lxw_workbook_options options{};
        // Each row goes to the sheet's temporary file once the next one starts: a workbook of
        // a hundred thousand persons takes little memory.
        options.constant_memory = LXW_TRUE;
        // The older zip layout ends at 4 GB for a part or for the archive; the ZIP64 extensions
        // lift that limit.
        options.use_zip64 = LXW_TRUE;
        m_book.reset(workbook_new_opt(m_scratch.Name().c_str(), &options));
        if (!m_book) throw protwriter::TWriteError(path, "the workbook could not be started");
        // Done before any sheet exists, since sheets take their formats from F().
        MakeFormats();
    }

    const std::filesystem::path& Path() const { return m_path; }
    lxw_workbook* Raw() const { return m_book.get(); }
    const TFormats& F() const { return m_formats; }
    protwriter::TSheetNames& Names() { return m_names; }

    // Does not return, so callers need no code after it. Running out of rows gets a message of its
    // own, as it is the limit a very large document can meet; other errors use the library's
    // wording.
    [[noreturn]] void Fail(lxw_error error) const {
        if (error == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE) {
            throw protwriter::TWriteError(m_path, "a sheet would have more than 1048576 rows");
        }
        throw protwriter::TWriteError(m_path, std::string("libxlsxwriter: ") + lxw_strerror(error));
    }

    // Writes the zip file, then puts it in place through the protocol's writer.
    void Close() {
        // workbook_close frees the workbook whether it succeeds or fails, so the pointer is
        // released first; otherwise the deleter would free it a second time. The sheets' temporary
        // data is packed into the zip here, so a full disk may show up as late as this call.
        const lxw_error error = workbook_close(m_book.release());
        if (error != LXW_NO_ERROR) Fail(error);
        // The zip is complete only once the workbook is closed, and it is copied only when that
        // went well. A failure up to here leaves no partial workbook in the output.
        m_scratch.CopyTo(m_out, m_path);
        m_out.Close();
    }

private:
    // The new format is registered with the workbook, which frees it; nothing here has to delete
    // it.
    lxw_format* Format() { return workbook_add_format(m_book.get()); }
    // The base of the table formats. Vertical and horizontal alignment are separate properties of
    // a format, so Centred can add the horizontal one without undoing this.
    lxw_format* Framed() {
        lxw_format* format = Format();
        format_set_border(format, LXW_BORDER_THIN);
        format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
        return format;
    }
    lxw_format* Centred(lxw_color_t colour) {
        lxw_format* format = Framed();
        format_set_align(format, LXW_ALIGN_CENTER);
        format_set_font_color(format, colour);
        return format;
    }

    void MakeFormats() {
        TFormats& f = m_formats;
        f.Heading = Format();
        format_set_bold(f.Heading);
        f.ErrorHeading = Format();
        format_set_bold(f.ErrorHeading);
        format_set_font_color(f.ErrorHeading, Red);
        f.Good = Format();
        format_set_bold(f.Good);
        format_set_font_color(f.Good, Green);
        f.Warning = Format();
        format_set_bold(f.Warning);
        format_set_font_color(f.Warning, Blue);
        f.Note = Format();
        format_set_bold(f.Note);
        format_set_font_color(f.Note, Navy);
        format_set_text_wrap(f.Note);
        format_set_align(f.Note, LXW_ALIGN_VERTICAL_TOP);
        f.TableHeading = Framed();
        format_set_bold(f.TableHeading);
        format_set_align(f.TableHeading, LXW_ALIGN_CENTER);
        format_set_text_wrap(f.TableHeading);
        f.Cell = Framed();
        f.NumberCell = Framed();
        // Shows whole numbers without decimals; the cell still holds a number, so sums and number
        // filters work on it.
        format_set_num_format(f.NumberCell, "0");
        f.RedNumberCell = Framed();
        format_set_num_format(f.RedNumberCell, "0");
        format_set_font_color(f.RedNumberCell, Red);
        f.RedCell = Framed();
        format_set_font_color(f.RedCell, Red);
        f.GreenCell = Framed();
        format_set_font_color(f.GreenCell, Green);
        f.Present = Centred(LXW_COLOR_BLACK);
        f.PresentGreen = Centred(Green);
        f.Absent = Centred(Red);
        f.AbsentBlue = Centred(Blue);
    }

    std::filesystem::path m_path;
    // Made first: a protocol file that cannot be put in place fails before the work.
    protwriter::TLineWriter m_out;
    TScratchFile m_scratch;
    // Declared after the scratch file and so destroyed before it: the library lets go of the
    // workbook while the descriptor behind its file name is still open.
    std::unique_ptr<lxw_workbook, TWorkbookFree> m_book;
    TFormats m_formats;
    // One set of names for the whole book, through which the sheets named after an insurer's INN
    // get their names.
    protwriter::TSheetNames m_names;
};

TSheet::TSheet(TBook& book, std::string_view name) : m_book(book) {
    // The library answers null for a name Excel would refuse: over 31 characters, with a character
    // such as a slash or an asterisk, or already used in the book. The fixed names above meet
    // these rules; names made from data have to be brought to them beforehand.
    m_sheet = workbook_add_worksheet(book.Raw(), CellText(name).c_str());
    if (m_sheet == nullptr) {
        throw protwriter::TWriteError(
            book.Path(), "the sheet \"" + cp1251::ToUtf8(name) + "\" could not be added");
    }
}

void TSheet::Check(lxw_error error) const {
    if (error != LXW_NO_ERROR) m_book.Fail(error);
}

// The text has to be windows-1251: CellText converts it, so a text already in UTF-8 would come out
// garbled. An empty text with a format gives an empty cell with its frame. Rows must not go
// backwards, since the library has already written out and dropped the earlier ones.
void TSheet::Text(int row, int col, std::string_view text, lxw_format* format) {
    const std::string utf8 = CellText(text);
    Check(worksheet_write_string(m_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                 utf8.c_str(), format));
}

// For values that are to be summed or sorted as numbers. INN and SNILS go through Text, which
// keeps leading zeros.
void TSheet::Number(int row, int col, double value, lxw_format* format) {
    Check(worksheet_write_number(m_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                 value, format));
}

// An empty cell that still carries its frame and colours, so that a table has no holes.
void TSheet::Blank(int row, int col, lxw_format* format) {
    Check(worksheet_write_blank(m_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                format));
}

void TSheet::Merge(int row, int first, int last, std::string_view text, lxw_format* format) {
    // The library refuses to merge a single cell. This happens in the full form when there is one
    // month: the heading over the months then spans columns 3 to 3 and is written as a plain cell.
    if (first == last) {
        Text(row, first, text, format);
        return;
    }
    const std::string utf8 = CellText(text);
    Check(worksheet_merge_range(m_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(first),
                                static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(last),
                                utf8.c_str(), format));
}

// The width is in characters of the default font and holds for the whole column, so tables one
// below another on a sheet share it.
void TSheet::Width(int first, int last, double characters) {
    Check(worksheet_set_column(m_sheet, static_cast<lxw_col_t>(first), static_cast<lxw_col_t>(last),
                               characters, nullptr));
}

// The height is in points. It has to be set before the sheet has moved on to a later row, as a
// finished row cannot be changed any more.
void TSheet::Height(int row, double points) {
    Check(worksheet_set_row(m_sheet, static_cast<lxw_row_t>(row), points, nullptr));
}

// Both arguments are counts, not indexes: to keep a heading in row 3 visible, callers pass 4.
void TSheet::Freeze(int rows, int cols) {
    worksheet_freeze_panes(m_sheet, static_cast<lxw_row_t>(rows), static_cast<lxw_col_t>(cols));
}

// Takes both rows first and then both columns, while the library wants them corner by corner,
// hence the changed order below. The first row is the heading that gets the buttons. A sheet has
// one such filter, so a second call would replace the first.
void TSheet::Filter(int firstRow, int lastRow, int firstCol, int lastCol) {
    Check(worksheet_autofilter(m_sheet, static_cast<lxw_row_t>(firstRow),
                               static_cast<lxw_col_t>(firstCol), static_cast<lxw_row_t>(lastRow),
                               static_cast<lxw_col_t>(lastCol)));
}

// A frozen heading taller than this would hide the table below it on a laptop's screen.
constexpr int MostFrozenRows = 20;

// ---- Title sheet --------------------------------------------------------------------------

void WriteMsgs(TSheet& sheet, int& row, const std::vector<zorvrsvprot::TMsg>& msgs,
               lxw_format* error, lxw_format* warning) {
    // Whatever is not codes::Warning counts as an error, so an unknown kind shows up as the graver
    // one. The row moves on by one per message, in the caller's variable.
    for (const zorvrsvprot::TMsg& msg : msgs) {
        sheet.Text(row++, 0, msg.Text, msg.Kind != codes::Warning ? error : warning);
    }
}

// The title sheet's start, up to its first file; answers the next row.
int WriteTitleStart(TSheet& sheet, const TFormats& f, std::string_view programLine) {
    const TTexts& t = Texts();
    // Wide enough for a file's line, printed one page wide.
    sheet.Width(0, 0, 160);
    worksheet_set_paper(sheet.Raw(), 9);  // A4
    worksheet_set_landscape(sheet.Raw());
    // One page wide and, by the zero, as many pages high as needed.
    worksheet_fit_to_pages(sheet.Raw(), 1, 0);
    // Makes the title the sheet shown when the workbook is opened.
    worksheet_activate(sheet.Raw());
    sheet.Text(0, 0, t.ProtocolHeading, f.Heading);
    sheet.Text(1, 0, programLine, f.Heading);
    sheet.Text(2, 0, t.PublicTest, f.ErrorHeading);
    sheet.Text(4, 0, t.FilesHeading, f.Heading);
    // Rows 3 and 5 stay empty around the heading in row 4, so the first file goes to row 6.
    return 6;
}

// Takes the next free row by reference and leaves it after the last file's empty line. The full
// form passes the error format as the one for warnings, so there both kinds come out red.
void WriteTitleSZVMFiles(TSheet& sheet, int& row, const TFormats& f,
                         const std::vector<zorvrsvprot::TSZVMFileRec>& files, lxw_format* warning) {
    const TTexts& t = Texts();
    int number = 0;
    for (const zorvrsvprot::TSZVMFileRec& file : files) {
        // AsIs stands where the other writers pass their encoder. Encoding here as well would show
        // the reader "&amp;" in place of "&", because the library escapes the text once more.
        sheet.Text(row++, 0,
                   std::to_string(++number) + ". " + protwriter::SZVMFileText(file, AsIs));
        if (file.Msgs.empty()) {
            sheet.Text(row++, 0, t.SZVMNoErrors, f.Good);
        } else {
            sheet.Text(row++, 0, t.SZVMCheck);
            WriteMsgs(sheet, row, file.Msgs, f.ErrorHeading, warning);
        }
        ++row;
    }
}

void WriteTitleUnread(TSheet& sheet, int& row, const TFormats& f,
                      const std::vector<zorvrsvprot::TUnreadRec>& files) {
    // Without unread files not even the heading is written, so the title ends with the last file.
    if (files.empty()) return;
    ++row;
    sheet.Text(row++, 0, Texts().UnreadHeading, f.Heading);
    ++row;
    int number = 0;
    for (const zorvrsvprot::TUnreadRec& file : files) {
        sheet.Text(row++, 0, std::to_string(++number) + ". " + file.Path);
        sheet.Text(row++, 0, file.Reason, f.ErrorHeading);
    }
}

// Sections follow one another through the shared row variable, each numbering its files from 1. A
// section on quarterly reports, heading included, is left out when the document has no files of
// that kind.
void WriteShortTitle(TBook& book, const prot::TSZVMZorvanProt& doc) {
    const TTexts& t = Texts();
    const TFormats& f = book.F();
    TSheet sheet(book, t.Title);
    int row = WriteTitleStart(sheet, f, t.ShortProgramLine);
    WriteTitleSZVMFiles(sheet, row, f, doc.SZVMFiles(), f.Warning);
    if (!doc.RSV1Files().empty()) {
        ++row;
        sheet.Text(row++, 0, t.RSV1Heading, f.Heading);
        ++row;
        int number = 0;
        for (const zorvrsvprot::TRSV1FileRec& file : doc.RSV1Files()) {
            std::string text = std::to_string(++number) + ". " + file.FileName + " -  " +
                               protwriter::RSVFormTypeText(file.FormType) + C(" за ") +
                               std::to_string(file.Quarter) + C(" кв-л ") +
                               std::to_string(file.Year) + t.YearWord + C(", страхователь - ") +
                               file.StrakhName + C(", ИНН ") + file.INN;
            // The label goes in together with its value, so a file without a KPP does not leave an
            // empty label in the line.
            if (!file.KPP.empty()) text += C(", КПП ") + file.KPP;
            text += C(", рег. № ") + file.RegNum + C("; кол-во застрахованных лиц - ") +
                    std::to_string(file.PersonCount) + C(", дата заполнения - ") + file.FillDate;
            sheet.Text(row++, 0, text);
            if (file.Msgs.empty()) {
                sheet.Text(row++, 0, t.RSV1NoErrors, f.Good);
            } else {
                sheet.Text(row++, 0, t.RSV1Check);
                WriteMsgs(sheet, row, file.Msgs, f.ErrorHeading, f.Warning);
            }
            // An empty row after each file keeps its messages apart from the next file's line.
            ++row;
        }
    }
    if (!doc.RSV2017Files().empty()) {
        ++row;
        sheet.Text(row++, 0, t.RSV2017Heading, f.Heading);
        ++row;
        int number = 0;
        for (const zorvrsvprot::TRSV2017FileRec& file : doc.RSV2017Files()) {
            sheet.Text(row++, 0,
                       std::to_string(++number) + ". " + protwriter::RSV2017FileText(file, AsIs));
            if (file.Msgs.empty()) {
                sheet.Text(row++, 0, t.RSV2017NoRemarks, f.Good);
            } else {
                sheet.Text(row++, 0, t.RSV2017Remarks);
                WriteMsgs(sheet, row, file.Msgs, f.ErrorHeading, f.Warning);
            }
            ++row;
        }
    }
    WriteTitleUnread(sheet, row, f, doc.UnreadFiles());
}

// ---- Summary sheet ------------------------------------------------------------------------

std::string MonthYear(const summary::TMonthKey& key) {
    return protwriter::MonthText(key.Month) + " " + std::to_string(key.Year) + Texts().YearWord;
}

std::string MonthsText(const summary::TStrakhSummary& s) {
    // Has to come first: First and Last are used only when the insurer has months at all. A single
    // month is then written alone, and different ones as a range such as "январь 2017 г. - март
    // 2017 г.", the spelling of the month being MonthText's.
    if (!s.HasMonths) return Texts().Absent;
    if (s.First.Year == s.Last.Year && s.First.Month == s.Last.Month) return MonthYear(s.First);
    return MonthYear(s.First) + " - " + MonthYear(s.Last);
}

std::string MissingText(const summary::TStrakhSummary& s) {
    if (s.Missing.empty()) return Texts().Absent;
    std::string text;
    for (const summary::TMonthKey& key : s.Missing) {
        // The separator goes before each month but the first, so the list has none at its end.
        if (!text.empty()) text += ", ";
        text += MonthYear(key);
    }
    return text;
}

// Reasons are read only when no comparison was made. They are joined with "; " because a reason is
// free text that may hold commas.
std::string ComparisonText(const summary::TStrakhSummary& s) {
    if (s.Compared) return C("проведена");
    std::string text = C("не проведена: ");
    for (std::size_t i = 0; i < s.Reasons.size(); ++i) {
        if (i != 0) text += "; ";
        text += s.Reasons[i];
    }
    return text;
}

std::string QuarterText(int year, int quarter) {
    return std::to_string(quarter) + Texts().QuarterWord + std::to_string(year) + Texts().YearWord;
}

// Fills one row from column 0 on, one cell per heading, so the order of the list has to match the
// columns the caller fills below. The height comes first and leaves room for headings that wrap.
void WriteHeadingRow(TSheet& sheet, int row, const TFormats& f,
                     const std::vector<std::string>& headings) {
    sheet.Height(row, 30);
    int col = 0;
    for (const std::string& heading : headings) sheet.Text(row, col++, heading, f.TableHeading);
}

// «Что исправить»: the missing reports and the persons to correct, filtered.
void WriteFixSheet(TBook& book, const summary::TSummary& s) {
    // The heading row and the filter are written even when there is nothing to fix; the line
    // saying so then stands in row 1. It goes out before the heading row because rows cannot be
    // written backwards.
    const TFormats& f = book.F();
    TSheet sheet(book, fixlist::Heading());
    sheet.Width(0, 0, 5);
    sheet.Width(1, 1, 30);
    sheet.Width(2, 2, 14);
    sheet.Width(3, 3, 30);
    sheet.Width(4, 4, 16);
    sheet.Width(5, 5, 60);
    sheet.Width(6, 6, 40);
    sheet.Text(0, 0, fixlist::Heading(), f.Heading);
    const std::vector<fixlist::TRow> rows = fixlist::Rows(s);
    if (rows.empty()) sheet.Text(1, 0, fixlist::NothingText(), f.Heading);
    int row = 3;
    const fixlist::TRow& headings = fixlist::Headings();
    WriteHeadingRow(sheet, row, f, std::vector<std::string>(headings.begin(), headings.end()));
    sheet.Freeze(row + 1, 0);
    const int filterFirst = row;
    for (const fixlist::TRow& line : rows) {
        ++row;
        // The number is derived from the position: with the heading in row 3, the first line is in
        // row 4 and gets 4 - 3 = 1.
        sheet.Number(row, 0, static_cast<double>(row - filterFirst), f.NumberCell);
        // Starts at 1 because column 0 holds the number just written, so the line's own first text
        // is not used. Column 5 is the wide one and is set off in red.
        for (std::size_t c = 1; c < fixlist::Columns; ++c) {
            sheet.Text(row, static_cast<int>(c), line[c], c == 5 ? f.RedCell : f.Cell);
        }
    }
    sheet.Filter(filterFirst, row, 0, static_cast<int>(fixlist::Columns) - 1);
}

// Holds two tables, one row per insurer and below it one row per insurer, quarter and month. They
// share the column widths, so a width changed for one changes the other.
void WriteSummarySheet(TBook& book, const summary::TSummary& s) {
    const TTexts& t = Texts();
    const TFormats& f = book.F();
    TSheet sheet(book, C("Сводка"));
    sheet.Width(0, 0, 5);
    sheet.Width(1, 1, 36);
    sheet.Width(2, 2, 14);
    sheet.Width(3, 4, 30);
    sheet.Width(5, 5, 40);
    sheet.Width(6, 9, 14);
    sheet.Text(0, 0, C("Сводка"), f.Heading);
    // Shown even when it is zero, in red only when some file could not be read.
    sheet.Text(1, 0, C("Не удалось прочитать файлов: ") + std::to_string(s.UnreadCount),
               s.UnreadCount > 0 ? f.ErrorHeading : f.Heading);
    int row = 3;
    WriteHeadingRow(sheet, row, f,
                    {t.Number, C("Страхователь"), t.Inn, C("Месяцы СЗВ-М"), C("Пропущенные месяцы"),
                     C("Сверка двух последних месяцев"), C("Сотрудников в последнем месяце"),
                     C("Принято"), C("Уволено"), C("Изменены данные")});
    sheet.Freeze(row + 1, 0);
    // Writes a dash where there was no comparison, so that a count nobody made is not taken for
    // zero. It is a text and is therefore left out of sums.
    const auto count = [&](int r, int col, bool shown, int value) {
        if (shown) {
            sheet.Number(r, col, value, f.NumberCell);
        } else {
            sheet.Text(r, col, "-", f.Cell);
        }
    };
    int number = 0;
    for (const summary::TStrakhSummary& strakh : s.Strakhs) {
        // Moves on before writing: row holds the last row used, first that of the heading. After
        // the loop it is the last insurer's row, or still the heading's if there are none.
        ++row;
        sheet.Number(row, 0, ++number, f.NumberCell);
        sheet.Text(row, 1, strakh.Name, f.Cell);
        sheet.Text(row, 2, strakh.INN, f.Cell);
        sheet.Text(row, 3, MonthsText(strakh), f.Cell);
        sheet.Text(row, 4, MissingText(strakh), strakh.Missing.empty() ? f.Cell : f.RedCell);
        sheet.Text(row, 5, ComparisonText(strakh), strakh.Compared ? f.GreenCell : f.RedCell);
        count(row, 6, strakh.Compared, strakh.LastCount);
        count(row, 7, strakh.Compared, strakh.Hired);
        count(row, 8, strakh.Compared, strakh.Dismissed);
        count(row, 9, strakh.Compared, strakh.Changed);
    }
    // Leaves one empty row between the tables: with three insurers in rows 4 to 6, this title goes
    // to row 8 and its headings to row 9.
    row += 2;
    sheet.Text(row, 0, C("Сверка СЗВ-М и РСВ-1 по кварталам"), f.Heading);
    ++row;
    WriteHeadingRow(sheet, row, f,
                    {t.Number, C("Страхователь"), t.Inn, C("Квартал"),
                     C("Расхождений по сотрудникам"), C("Месяц"), C("Численность по СЗВ-М"),
                     C("Численность по РСВ-1"), C("Численность различается")});
    // The filter is put on this table, the longer one, as a sheet can have just one. The frozen
    // heading, on the other hand, is that of the first table.
    const int filterFirst = row;
    number = 0;
    for (const summary::TStrakhSummary& strakh : s.Strakhs) {
        // Counted up for an insurer without quarters too, so that the numbers here match those in
        // the first table. If the second of three has no quarters, the rows here carry 1 and 3.
        ++number;
        for (const summary::TQuarterSummary& q : strakh.Quarters) {
            for (std::size_t m = 0; m < q.Months.size(); ++m) {
                const summary::TMonthHeadcount& month = q.Months[m];
                ++row;
                sheet.Number(row, 0, number, f.NumberCell);
                sheet.Text(row, 1, strakh.Name, f.Cell);
                sheet.Text(row, 2, strakh.INN, f.Cell);
                sheet.Text(row, 3, QuarterText(q.Year, q.Quarter), f.Cell);
                // The quarter's count once, on its first month: a sum of the column counts
                // each person once.
                if (!q.HasRSV) {
                    sheet.Text(row, 4, C("РСВ-1 за квартал не представлен"), f.RedCell);
                } else if (m == 0) {
                    sheet.Number(row, 4, q.DiffCount,
                                 q.DiffCount > 0 ? f.RedNumberCell : f.NumberCell);
                } else {
                    sheet.Blank(row, 4, f.Cell);
                }
                sheet.Text(row, 5, protwriter::MonthText(month.Month), f.Cell);
                sheet.Number(row, 6, month.SZVMCount, f.NumberCell);
                count(row, 7, q.HasRSV, month.RSVCount);
                // Three cases: without a report there is nothing to compare, so a dash; otherwise
                // the headcounts of the month decide. A difference is in red, equal numbers are in
                // green.
                if (!q.HasRSV) {
                    sheet.Text(row, 8, "-", f.Cell);
                } else if (month.SZVMCount != month.RSVCount) {
                    sheet.Text(row, 8, t.Yes, f.Absent);
                } else {
                    sheet.Text(row, 8, t.No, f.PresentGreen);
                }
            }
        }
    }
    sheet.Filter(filterFirst, row, 0, 8);
}

// The warnings of the extra checks, one row each; none, no sheet.
void WriteWarningsSheet(TBook& book, const summary::TSummary& s) {
    // Counts the same texts that WarningTexts lists below, so the total in row 0 equals the number
    // of rows in the table.
    const int total = summary::WarningCount(s);
    if (total == 0) return;
    const TTexts& t = Texts();
    const TFormats& f = book.F();
    TSheet sheet(book, C("Предупреждения"));
    sheet.Width(0, 0, 36);
    sheet.Width(1, 1, 14);
    sheet.Width(2, 2, 110);
    sheet.Text(0, 0, C("Всего предупреждений: ") + std::to_string(total), f.Heading);
    int row = 2;
    WriteHeadingRow(sheet, row, f, {C("Страхователь"), t.Inn, C("Предупреждение")});
    sheet.Freeze(row + 1, 0);
    const int filterFirst = row;
    for (const summary::TStrakhSummary& strakh : s.Strakhs) {
        // The list is built afresh for each insurer and lives until the loop over it ends. The
        // texts come in the same order as in the HTML page and the Excel 2003 sheet.
        for (const std::string& text : summary::WarningTexts(strakh)) {
            ++row;
            sheet.Text(row, 0, strakh.Name, f.Cell);
            sheet.Text(row, 1, strakh.INN, f.Cell);
            sheet.Text(row, 2, text, f.Cell);
        }
    }
    sheet.Filter(filterFirst, row, 0, 2);
}

// ---- Results sheet of the short form -------------------------------------------------------

// The table of a list of people; answers the row after it. Its heading row goes to headingRow.
template <typename TRec>
int WritePersonTable(TSheet& sheet, int row, const TFormats& f, const std::vector<TRec>& people) {
    // Serves the dismissed, hired and current lists: any record with SNILS, FIO and INN fits.
    // Column 0 is the position in this list, starting at 1, so the order is the one the document
    // was sorted into.
    const TTexts& t = Texts();
    sheet.Text(row, 0, t.NumberPP, f.TableHeading);
    sheet.Text(row, 1, t.Snils, f.TableHeading);
    sheet.Text(row, 2, t.FIO, f.TableHeading);
    sheet.Text(row, 3, t.Inn, f.TableHeading);
    int number = 0;
    for (const TRec& person : people) {
        ++row;
        sheet.Number(row, 0, ++number, f.NumberCell);
        sheet.Text(row, 1, stringfuncs::FormatSnils(person.SNILS), f.Cell);
        sheet.Text(row, 2, person.FIO, f.Cell);
        sheet.Text(row, 3, protwriter::PersonInnText(person.INN, AsIs), f.Cell);
    }
    // With the heading in row 8 and three people in rows 9 to 11, the answer is 12. A caller that
    // needs the last person's row takes one off.
    return row + 1;
}

int WriteChangedTable(TSheet& sheet, int row, const TFormats& f,
                      const std::vector<prot::TEmpChangedRec>& changed) {
    const TTexts& t = Texts();
    // The upper heading row has nothing over the number and the SNILS; framed blanks close the
    // table's outline there.
    sheet.Blank(row, 0, f.TableHeading);
    sheet.Blank(row, 1, f.TableHeading);
    sheet.Merge(row, 2, 3, C("Старые данные"), f.TableHeading);
    sheet.Merge(row, 4, 5, C("Изменившиеся данные"), f.TableHeading);
    ++row;
    sheet.Text(row, 0, t.NumberPP, f.TableHeading);
    sheet.Text(row, 1, t.Snils, f.TableHeading);
    sheet.Text(row, 2, t.FIO, f.TableHeading);
    sheet.Text(row, 3, t.Inn, f.TableHeading);
    sheet.Text(row, 4, t.FIO, f.TableHeading);
    sheet.Text(row, 5, t.Inn, f.TableHeading);
    // Used for the old INN and for a changed new one, so an INN that was removed reads as not
    // given and not as an empty cell.
    const auto inn = [&](const std::string& value) { return value.empty() ? t.NoInn : value; };
    int number = 0;
    for (const prot::TEmpChangedRec& entry : changed) {
        ++row;
        sheet.Number(row, 0, ++number, f.NumberCell);
        sheet.Text(row, 1, stringfuncs::FormatSnils(entry.SNILS), f.Cell);
        sheet.Text(row, 2, entry.OldFIO, f.Cell);
        sheet.Text(row, 3, inn(entry.OldINN), f.Cell);
        sheet.Text(row, 4, entry.NewFIO != entry.OldFIO ? entry.NewFIO : t.Unchanged, f.Cell);
        // The comparison is made on the stored values before the wording is chosen. Two empty INNs
        // are therefore unchanged, while a given INN that became empty is shown as not given.
        sheet.Text(row, 5, entry.NewINN == entry.OldINN ? t.Unchanged : inn(entry.NewINN), f.Cell);
    }
    return row + 1;
}

// Both sheets of an insurer in the short form start with this line, so they cannot come to differ
// in it.
std::string ShortHeading(const prot::TZorvanStrakhRec& block) {
    return protwriter::StrakhHeadingText(block.Name, block.INN, block.KPPs, block.RegNums, AsIs,
                                         protwriter::TListJoin::EveryPair);
}

void WriteResultsSheet(TBook& book, const prot::TZorvanStrakhRec& block) {
    const TTexts& t = Texts();
    const TFormats& f = book.F();
    TSheet sheet(book, book.Names().Take(t.ResultsPrefix, block.INN));
    sheet.Width(0, 0, 7);
    sheet.Width(1, 1, 15);
    sheet.Width(2, 2, 40);
    sheet.Width(3, 3, 14);
    sheet.Width(4, 4, 40);
    sheet.Width(5, 5, 14);
    sheet.Text(0, 0, ShortHeading(block), f.Heading);
    if (!block.Compared) {
        // Without a comparison the periods and lists below have no meaning, so the sheet ends with
        // this sentence.
        sheet.Text(2, 0, t.NotCompared, f.Heading);
        return;
    }
    sheet.Text(2, 0,
               C("Сверяемые периоды: ") + protwriter::MonthName(block.PrevMonth) + " " +
                   std::to_string(block.PrevYear) + C(" г., ") +
                   protwriter::MonthName(block.LastMonth) + " " + std::to_string(block.LastYear) +
                   t.YearWord,
               f.Heading);
    sheet.Text(3, 0,
               C("Общее количество сотрудников за последний отчётный период: ") +
                   std::to_string(block.LastCount),
               f.Heading);
    int row = 5;
    // Moves the shared row past the heading, the note if there is one, and an empty row. From row
    // 5, a heading with a note leaves row at 8; without a note it would be 7. The views passed in
    // point at temporary strings, which last until the call is over.
    const auto section = [&](std::string_view heading, std::string_view note) {
        sheet.Text(row++, 0, heading, f.Heading);
        if (!note.empty()) sheet.Text(row++, 0, note);
        ++row;
    };
    section(C("Уволенные сотрудники"),
            C("Примечание: Отображается список сотрудников, отсутствующих в СЗВ-М за последний "
              "отчётный период, но указанных в СЗВ-М за предыдущий отчётный период."));
    if (block.Dismissed.empty()) {
        // The sentence takes one row where a table would stand, and both branches leave row at the
        // next free one. The step after them then gives the empty line before the next section.
        sheet.Text(row++, 0, C("Уволенные сотрудники отсутствуют."));
    } else {
        row = WritePersonTable(sheet, row, f, block.Dismissed);
    }
    ++row;
    section(C("Принятые сотрудники"),
            C("Примечание: Отображается список сотрудников, появившихся в СЗВ-М за последний "
              "отчётный период, которых нет в СЗВ-М за предыдущий отчётный период."));
    if (block.Hired.empty()) {
        sheet.Text(row++, 0, C("Новые сотрудники отсутствуют."));
    } else {
        row = WritePersonTable(sheet, row, f, block.Hired);
    }
    ++row;
    section(C("Сотрудники с изменившимися данными (ФИО, ИНН)"), {});
    if (block.Changed.empty()) {
        sheet.Text(row++, 0, C("Сотрудники с изменившимися данными отсутствуют."));
    } else {
        row = WriteChangedTable(sheet, row, f, block.Changed);
    }
    ++row;
    section(C("Список сотрудников за последний отчётный период"), {});
    if (block.Current.empty()) {
        sheet.Text(row, 0, C("Сотрудники отсутствуют."), f.Heading);
        // No table, so no filter either, which would otherwise need a heading row to sit on.
        return;
    }
    // The sheet's longest list, and its last: the one filtered.
    const int heading = row;
    row = WritePersonTable(sheet, row, f, block.Current);
    // WritePersonTable answers the row after the table, so its last person is in row - 1.
    sheet.Filter(heading, row - 1, 0, 3);
}

// ---- Comparison sheet of the short form ---------------------------------------------------

// One table for all quarters of the insurer, the quarter its first column: one heading row to
// freeze and one filter over every person of every quarter.
void WriteComparisonSheet(TBook& book, const prot::TZorvanStrakhRec& block, bool extras) {
    const TTexts& t = Texts();
    const TFormats& f = book.F();
    // All groups are checked before the sheet is added or any text is made from a quarter's
    // number. The exception ends the save, and the workbook is not copied into the protocol file.
    for (const zorvrsvprot::TSZVRSVDiffs& group : block.SZVRSVGroups) {
        if (group.Quarter < 1 || group.Quarter > 4) throw std::out_of_range("quarter outside 1..4");
    }
    constexpr int LastCol = 10;
    TSheet sheet(book, book.Names().Take(t.ComparisonPrefix, block.INN));
    sheet.Width(0, 0, 14);
    sheet.Width(1, 1, 7);
    sheet.Width(2, 2, 40);
    sheet.Width(3, 3, 15);
    sheet.Width(4, 9, 11);
    sheet.Width(10, 10, 13);
    sheet.Text(0, 0, ShortHeading(block), f.Heading);
    // Excel does not fit a row's height to the text of merged cells, so the long note gets room
    // for several wrapped lines by hand.
    sheet.Height(2, 48);
    sheet.Merge(2, 0, LastCol,
                C("В графах присутствия зелёным цветом показывается наличие сотрудника в форме "
                  "отчётности за данный период, а красным - отсутствие. Под отсутствием "
                  "подразумевается как непосредственно отсутствие сотрудника в сведениях, так и "
                  "отсутствие стажа в РСВ за конкретный месяц с учётом корректирующих, "
                  "дополняющих и отменяющих форм."),
                f.Note);
    int row = 3;
    // What each quarter compared with the calculations of contributions rests on.
    for (const zorvrsvprot::TSZVRSVDiffs& group : block.SZVRSVGroups) {
        // Groups compared with the older report have no such note and add no row here, so the
        // table's position depends on how many quarters do have one.
        if (!group.RSV2017) continue;
        const zorvrsvprot::TRSV2017QuarterNote& note = *group.RSV2017;
        std::string text = C("Отчётный период: ") + std::to_string(group.Quarter) + C(" квартал ") +
                           std::to_string(group.Year) + C(" г. РСВ: ");
        for (std::size_t i = 0; i < note.FileNames.size(); ++i) {
            if (i > 0) text += ", ";
            text += note.FileNames[i];
        }
        text += C(". Численность застрахованных лиц, СЗВ-М / РСВ: ");
        bool differs = false;
        for (int m = 0; m < 3; ++m) {
            const protwriter::THeadcountText month =
                protwriter::RSV2017HeadcountText(note, group.Quarter, m);
            if (m > 0) text += ", ";
            text += month.Text;
            // One month that differs is enough to turn the whole quarter's line red; a later month
            // that agrees does not undo it.
            differs = differs || month.Differs;
        }
        sheet.Text(row++, 0, text, differs ? f.ErrorHeading : f.Heading);
    }
    ++row;
    // The two merged headings cover columns 4 to 6 and 7 to 9; the blanks frame the other five
    // columns of this upper heading row.
    for (int col = 0; col < 4; ++col) sheet.Blank(row, col, f.TableHeading);
    sheet.Merge(row, 4, 6, C("Присутствие в СЗВ-М"), f.TableHeading);
    sheet.Merge(row, 7, 9, C("Присутствие в РСВ"), f.TableHeading);
    sheet.Blank(row, LastCol, f.TableHeading);
    ++row;
    const std::string months[3] = {C("1-й месяц"), C("2-й месяц"), C("3-й месяц")};
    WriteHeadingRow(sheet, row, f,
                    {C("Квартал"), t.Number, t.FIO, t.Snils, months[0], months[1], months[2],
                     months[0], months[1], months[2], C("Расхождения")});
    const int heading = row;
    // With n quarter notes from row 3 on, the heading lands in row 5 + n: two notes give row 7 and
    // 8 frozen rows. From 15 notes on it would be 21 rows, more than the limit, and nothing is
    // frozen.
    if (heading + 1 <= MostFrozenRows) sheet.Freeze(heading + 1, 0);
    // Presence is green when the document has a summary and black otherwise; absence is red in
    // both cases.
    lxw_format* present = extras ? f.PresentGreen : f.Present;
    for (const zorvrsvprot::TSZVRSVDiffs& group : block.SZVRSVGroups) {
        const std::string quarter = QuarterText(group.Year, group.Quarter);
        // Numbering starts again in each quarter, while the quarter in column 0 is repeated on
        // every row so that the filter can pick one out.
        int number = 0;
        for (const zorvrsvprot::TSZVRSVDiff& item : group.Items) {
            ++row;
            sheet.Text(row, 0, quarter, f.Cell);
            sheet.Number(row, 1, ++number, f.NumberCell);
            sheet.Text(row, 2, item.FIO, f.Cell);
            sheet.Text(row, 3, stringfuncs::FormatSnils(item.SNILS), f.Cell);
            for (std::size_t m = 0; m < 3; ++m) {
                // Text and colour come from different fields: the text decides the wording, the
                // flag the colour. Month m goes to column 4 + m for the SZV-M and 7 + m for the
                // report, so the third month is in columns 6 and 9.
                sheet.Text(row, 4 + static_cast<int>(m),
                           item.SZVMText[m].empty() ? t.Absent : item.SZVMText[m],
                           item.InSZVM[m] ? present : f.Absent);
                sheet.Text(row, 7 + static_cast<int>(m),
                           item.RSVText[m].empty() ? t.Absent : item.RSVText[m],
                           item.InRSV[m] ? present : f.Absent);
            }
            // A verdict stored with the person wins over the presence flags. Without one, the
            // person differs if any of the three months is flagged in one report and not in the
            // other.
            const bool differs = item.Differs.value_or(item.InSZVM != item.InRSV);
            sheet.Text(row, LastCol, differs ? t.Yes : t.No, differs ? f.Absent : present);
        }
    }
    // Starts at the lower heading row, since the upper one has merged cells and belongs to no
    // single column. With no persons at all the range is the heading alone.
    sheet.Filter(heading, row, 0, LastCol);
}

// ---- Full form ------------------------------------------------------------------------------

void WriteFullTitle(TBook& book, const fullprot::TSZVMZorvanFullProt& doc) {
    // The full form lists the SZV-M files and the unread ones, with no sections on quarterly
    // reports.
    const TFormats& f = book.F();
    TSheet sheet(book, Texts().Title);
    int row = WriteTitleStart(sheet, f, Texts().FullProgramLine);
    WriteTitleSZVMFiles(sheet, row, f, doc.SZVMFiles(), f.ErrorHeading);
    WriteTitleUnread(sheet, row, f, doc.UnreadFiles());
}

void WriteFullResultsSheet(TBook& book, const fullprot::TZorvanFullStrakhRec& block) {
    const TTexts& t = Texts();
    const TFormats& f = book.F();
    // A block whose only files were out of period has nobody to show: no month columns, no table.
    const std::vector<stringfuncs::TPeriod> span =
        block.Emps.empty() ? std::vector<stringfuncs::TPeriod>{} : block.MonthSpan();
    const int months = static_cast<int>(span.size());
    TSheet sheet(book, book.Names().Take(t.ResultsPrefix, block.INN));
    sheet.Width(0, 0, 15);
    sheet.Width(1, 1, 40);
    sheet.Width(2, 2, 14);
    // Month columns run from 3 to 2 + months: four months take 3 to 6. Without months the range
    // would end before it starts, hence the check.
    if (months > 0) sheet.Width(3, 2 + months, 15);
    sheet.Text(0, 0,
               protwriter::StrakhHeadingText(block.Name, block.INN, block.KPPs, block.RegNums, AsIs,
                                             protwriter::TListJoin::SkipEmptyStart),
               f.Heading);
    // An insurer with nobody to show still has its sheet with the heading line, so it is not
    // missing from the workbook.
    if (block.Emps.empty()) return;
    sheet.Text(2, 0,
               C("Примечание: Данные из файлов исходных сведений предваряются буквой И, из "
                 "дополняющих сведений - буквой Д, из отменяющих - буквой О."),
               f.Heading);
    sheet.Text(3, 0, C("Отображение в формате: № файла в списке/порядковый № сотрудника в файле"),
               f.Heading);
    int row = 5;
    for (int col = 0; col < 3; ++col) sheet.Blank(row, col, f.TableHeading);
    if (months > 0)
        sheet.Merge(row, 3, 2 + months, C("Присутствие в файлах СЗВ-М"), f.TableHeading);
    ++row;
    // Built from the same span as the cells below, in the same order, which keeps each month's
    // heading above its column.
    std::vector<std::string> headings = {t.Snils, t.FIO, t.Inn};
    for (const stringfuncs::TPeriod& per : span) {
        headings.push_back(protwriter::MonthName(per.Month) + " " + std::to_string(per.Year) +
                           t.YearWord);
    }
    WriteHeadingRow(sheet, row, f, headings);
    // The lower of the two heading rows, the one the filter needs. Two columns are frozen, the
    // SNILS and the name; the INN scrolls away with the months.
    const int heading = row;
    // The heading and the person stay in view while the months scroll.
    sheet.Freeze(heading + 1, 2);
    for (const fullprot::TFullProtEmpRec& emp : block.Emps) {
        ++row;
        sheet.Text(row, 0, stringfuncs::FormatSnils(emp.SNILS), f.Cell);
        sheet.Text(row, 1, emp.FIO, f.Cell);
        sheet.Text(row, 2, emp.INN.empty() ? t.NoInn : emp.INN, f.Cell);
        int col = 3;
        for (const stringfuncs::TPeriod& per : span) {
            // Answers an index into the person's periods, negative when there is none for this
            // month. The sign has to be checked before the cast, which would turn -1 into a huge
            // index.
            const int p = emp.FindPeriod(per.Year, per.Month);
            if (p < 0) {
                sheet.Text(row, col++, t.Absent, f.AbsentBlue);
            } else {
                sheet.Text(row, col++,
                           fullprot::ExcelPresenceText(emp.Periods[static_cast<std::size_t>(p)]),
                           f.Cell);
            }
        }
    }
    sheet.Filter(heading, row, 0, 2 + months);
}

}  // namespace

// Lets a caller find out whether this build can write workbooks before it asks for one and gets an
// exception.
bool Available() { return true; }

void SaveShort(prot::TSZVMZorvanProt& doc, const std::filesystem::path& path,
               protwriter::TOutputKind kind) {
    // Reorders the document itself, which is why it is taken by non-const reference. It has to
    // come before the first sheet, as the numbering in the tables follows this order.
    doc.SortForOutput();
    TBook book(path, kind);
    WriteShortTitle(book, doc);
    // Null when the document has no summary. The three sheets made from it are then left out, and
    // the comparison sheets show presence in black.
    const summary::TSummary* s = doc.Summary();
    if (s != nullptr) {
        WriteFixSheet(book, *s);
        WriteSummarySheet(book, *s);
        WriteWarningsSheet(book, *s);
    }
    for (const prot::TZorvanStrakhRec& block : doc.Strakhs()) {
        WriteResultsSheet(book, block);
        // The comparison sheet directly follows the results of the same insurer and exists only if
        // some quarter was compared.
        if (!block.SZVRSVGroups.empty()) WriteComparisonSheet(book, block, s != nullptr);
    }
    // Has to be called explicitly: destroying the book just frees the workbook, and nothing would
    // reach the protocol file. When a sheet throws, this line is skipped for the same effect.
    book.Close();
}

// Takes the same steps as SaveShort, with a title and one results sheet per insurer. The document
// is sorted in place here too, before any sheet reads it.
void SaveFull(fullprot::TSZVMZorvanFullProt& doc, const std::filesystem::path& path,
              protwriter::TOutputKind kind) {
    doc.SortForOutput();
    TBook book(path, kind);
    WriteFullTitle(book, doc);
    for (const fullprot::TZorvanFullStrakhRec& block : doc.Strakhs()) {
        WriteFullResultsSheet(book, block);
    }
    book.Close();
}

#else

namespace {

// Reports through the same exception type as a failed write, so callers need no separate handling
// for such a build.
[[noreturn]] void Unavailable(const std::filesystem::path& path) {
    throw protwriter::TWriteError(path, "this build writes no xlsx workbooks");
}

}  // namespace

bool Available() { return false; }

// Throws at once: the document is not sorted and no file is opened at the path.
void SaveShort(prot::TSZVMZorvanProt&, const std::filesystem::path& path, protwriter::TOutputKind) {
    Unavailable(path);
}

void SaveFull(fullprot::TSZVMZorvanFullProt&, const std::filesystem::path& path,
              protwriter::TOutputKind) {
    Unavailable(path);
}

#endif

}  // namespace tarvello::xlsxbook
