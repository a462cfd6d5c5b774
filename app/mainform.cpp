/*
 * The main window: it takes a folder and options, runs the reconciliation on a worker thread and
 * opens the protocol written. Start_ButtonClick prepares m_run and starts m_thread; the worker
 * leaves its outcome in m_written or m_runError, and RunFinished reads them on the window's thread
 * after waiting for the worker. Progress comes back as queued calls to ShowStep, while a stop goes
 * the other way through m_stopRequested. Message boxes, the folder picker, other programs and
 * links are reached through the functions of TShell. Settings are loaded by OnShow and saved by
 * OnClose.
 */
#include "app/mainform.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCompleter>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStringListModel>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QThread>
#include <QTranslator>
#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "app/dirselect.h"
#include "engine/zorvan.h"
#include "protocol/constants.h"
#include "protocol/protwriter.h"
#include "protocol/xlsxbook.h"
#include "text/cp1251.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>
#endif

namespace tarvello::mainform {

namespace {

QString ErrorCaption() { return QStringLiteral("Ошибка"); }
QString NoFolderText() { return QStringLiteral("Не указана папка с файлами для проверки."); }
QString StopQuestion() { return QStringLiteral("Сверка ещё идёт. Остановить её и закрыть окно?"); }
QString StoppingText() { return QStringLiteral("Сверка останавливается…"); }
QString ProtocolIsAt(const QString& path) {
    return QStringLiteral("Протокол записан в файл:\n%1").arg(path);
}
QString VersionText() {
    return QStringLiteral("Версия %1 от 22 января 2017")
        .arg(QLatin1String(constants::ProgramVersion.data(),
                           static_cast<qsizetype>(constants::ProgramVersion.size())));
}

// The Excel 2003 workbook is an XML spreadsheet; naming the filter keeps LibreOffice from
// guessing the type of an ".xml" file. An .xlsx workbook needs no such help.
QStringList CalcFilterArguments(int protFormat) {
    if (protFormat == zorvan::XlsxFormat) return {};
    return {QStringLiteral("--infilter=MS Excel 2003 XML")};
}

// StepText, ErrorText and the names of unread files come in code page 1251 and must pass through
// here. ReportAsOutputText() and TWriteError's Reason() are taken as UTF-8 and would be garbled by
// it.
QString FromCp1251(const std::string& text) { return QString::fromStdString(cp1251::ToUtf8(text)); }

#ifdef Q_OS_WIN
// "open" through the shell, which also finds programs registered outside PATH (excel.exe).
// Every argument is quoted: a temporary folder often has blanks in its path.
bool ShellStart(const QString& program, const QStringList& arguments) {
    QStringList quoted;
    for (const QString& argument : arguments)
        quoted << QLatin1Char('"') + argument + QLatin1Char('"');
    // Named locals keep the buffers behind c_str() alive during the call.
    const std::wstring file = program.toStdWString();
    const std::wstring parameters = quoted.join(QLatin1Char(' ')).toStdWString();
    // Values above 32 mean success.
    const auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, L"open", file.c_str(), parameters.c_str(), nullptr, SW_SHOWMAXIMIZED));
    return result > 32;
}
#else
bool ShellStart(const QString& program, const QStringList& arguments) {
    // The arguments go over as a list, so blanks need no quoting, and the program outlives this
    // window. True means that it started, not that it could open the file.
    return QProcess::startDetached(program, arguments);
}
#endif

// The text of a run that threw, for the user.
QString RunErrorText(const std::exception& error) {
    // Called in the worker's catch block, so it builds text and touches no widget. The special
    // kinds are tested first; what is left falls through to the general text with what().
    if (const auto* write = dynamic_cast<const protwriter::TWriteError*>(&error)) {
        const QString path = QDir::toNativeSeparators(FromPath(write->Path()));
        if (write->Kind() == protwriter::TWriteError::TKind::ReportFile) {
            return QString::fromStdString(zorvan::ReportAsOutputText()) + path;
        }
        // Both values go into one arg() call, which replaces them in a single pass. Chained calls
        // would also replace a "%2" that happens to be part of the path.
        return QStringLiteral(
                   "Не удалось записать протокол в файл\n%1\nПричина: %2.\nПроверьте, что папка "
                   "существует и в неё можно записывать.")
            .arg(path, QString::fromStdString(write->Reason()));
    }
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
        return QStringLiteral("Не хватило памяти для сверки.");
    }
    return QStringLiteral("Сверка прервана из-за ошибки: %1").arg(ErrorMessage(error));
}

}  // namespace

// ---- Platform services ---------------------------------------------------------------------

std::unique_ptr<QMessageBox> CreateErrorBox(QWidget* owner, const QString& text) {
    // The box is returned without being shown; it blocks nothing until the caller runs exec().
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, ErrorCaption(), text,
                                             QMessageBox::Ok, owner);
    // With an owner the box blocks that window alone; without one there is no window to tie it to,
    // so it blocks the application.
    box->setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    // Qt's Russian texts keep a Latin "OK".
    box->button(QMessageBox::Ok)->setText(QStringLiteral("ОК"));
    return box;
}

// The real services behind the window. TMain_Form reaches them through its m_shell, so a TShell
// filled with other functions changes what the window does without any change to the window.
TShell PlatformShell() {
    TShell shell;
    shell.ShowError = [](QWidget* owner, const QString& text) {
        CreateErrorBox(owner, text)->exec();
    };
    shell.ShowDetails = [](QWidget* owner, const QString& text) {
        QMessageBox box(QMessageBox::Information,
                        QStringLiteral("Файлы, которые не удалось прочитать"), text,
                        QMessageBox::Ok, owner);
        // Lets the user mark and copy the names of the files.
        box.setTextInteractionFlags(Qt::TextSelectableByMouse);
        box.button(QMessageBox::Ok)->setText(QStringLiteral("ОК"));
        box.exec();
    };
    shell.Ask = [](QWidget* owner, const QString& question) {
        // Closing the box with Esc counts as No.
        return QMessageBox::question(owner, QStringLiteral("Сверка"), question) == QMessageBox::Yes;
    };
    // Start_ButtonClick calls this one on the worker thread, so a replacement must not touch
    // widgets; the window calls the others on its own thread.
    shell.Run = [](zorvan::TZorvanApp& run) { run.Run(); };
    shell.BrowseForFolder = [](QWidget* owner, const QString& initialFolder) {
        return dirselect::BrowseForFolder(owner, initialFolder);
    };
    shell.StartProgram = &ShellStart;
    shell.OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return shell;
}

std::optional<TProgram> SpreadsheetProgram(const QString& path, int protFormat) {
#ifdef Q_OS_WIN
    (void)protFormat;
    // Nothing is searched for here: that Excel is missing shows when StartProgram returns false.
    return TProgram{QStringLiteral("excel.exe"), {path}};
#else
    // Debian's Calc brings "localc"; elsewhere Calc shows itself by its desktop entry and is
    // started through the suite's launcher. A suite without Calc's window (a headless install)
    // has neither.
    const QString localc = QStandardPaths::findExecutable(QStringLiteral("localc"));
    // The options stand before the path. For the Excel 2003 format the list is the filter option,
    // then the file; for .xlsx it is the file alone.
    if (!localc.isEmpty()) return TProgram{localc, CalcFilterArguments(protFormat) << path};
    const QString desktopEntry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation,
                                                        QStringLiteral("libreoffice-calc.desktop"));
    if (!desktopEntry.isEmpty()) {
        // The first launcher found wins. As it serves the whole suite, "--calc" selects the
        // spreadsheet. A desktop entry with neither launcher on PATH still ends in nullopt.
        for (const QString& name : {QStringLiteral("libreoffice"), QStringLiteral("soffice")}) {
            const QString launcher = QStandardPaths::findExecutable(name);
            if (!launcher.isEmpty()) {
                return TProgram{launcher, QStringList{QStringLiteral("--calc")}
                                              << CalcFilterArguments(protFormat) << path};
            }
        }
    }
    return std::nullopt;
#endif
}

QString FromPath(const std::filesystem::path& path) {
#ifdef Q_OS_WIN
    // The wide form keeps every character; a narrow string on Windows would be limited to the ANSI
    // code page.
    return QString::fromStdWString(path.native());
#else
    // The bytes of a file name are decoded as Qt itself does it, the reverse of encodeName in
    // ToPath.
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

// HTML goes to the browser as a URL, any other format to a spreadsheet program. The protocol
// already exists by now, so each failure message ends with its path and the user can open it by
// hand.
void OpenProtocol(const TShell& shell, QWidget* owner, const QString& path, int protFormat) {
    if (protFormat != zorvan::HTMLFormat) {
        const std::optional<TProgram> program = SpreadsheetProgram(path, protFormat);
        if (!program) {
            shell.ShowError(owner, QStringLiteral("Не найдена программа электронных таблиц "
                                                  "(Excel или LibreOffice Calc), чтобы открыть "
                                                  "протокол.\n") +
                                       ProtocolIsAt(path));
        } else if (!shell.StartProgram(program->Program, program->Arguments)) {
            shell.ShowError(owner,
                            QStringLiteral("Не удалось запустить %1.\n").arg(program->Program) +
                                ProtocolIsAt(path));
        }
        return;
    }
    // fromLocalFile escapes characters that mean something in a URL: a "#" in a folder name stays
    // part of the path.
    if (!shell.OpenUrl(QUrl::fromLocalFile(path))) {
        shell.ShowError(owner, QStringLiteral("Не удалось открыть протокол в браузере.\n") +
                                   ProtocolIsAt(path));
    }
}

// Undoes the quotes and blanks that come with a pasted path: ' "C:\Data " ' gives 'C:\Data'. One
// outer pair is removed at most, and '""' gives an empty text, which Start_ButtonClick refuses.
QString FolderFromField(const QString& text) {
    QString folder = text.trimmed();
    static const QString pairs[] = {QStringLiteral("\"\""), QStringLiteral("''"),
                                    QStringLiteral("«»")};
    for (const QString& pair : pairs) {
        // The size test comes first because front() and back() need a character, and because a
        // lone quote would otherwise count as both ends of a pair.
        if (folder.size() >= 2 && folder.front() == pair[0] && folder.back() == pair[1]) {
            return folder.mid(1, folder.size() - 2).trimmed();
        }
    }
    return folder;
}

// A dropped file stands for the folder that holds it. An address that is not local gives an empty
// text, which the drag and drop handlers take as a refusal.
QString FolderOfDrop(const QUrl& url) {
    if (!url.isLocalFile()) return QString();
    const QFileInfo info(url.toLocalFile());
    if (info.isDir()) return QDir::toNativeSeparators(info.absoluteFilePath());
    return QDir::toNativeSeparators(info.absolutePath());
}

bool InstallRussianTranslations() {
    // Held by the unique_ptr until it has loaded, so the early return frees it and leaves the
    // default locale unchanged.
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                          QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // The application owns it from here on.
    translator->setParent(QCoreApplication::instance());
    // Call this after QApplication has been created: before that instance() is null, and the
    // released translator would have no owner.
    return QCoreApplication::installTranslator(translator.release());
}

std::filesystem::path ToPath(const QString& text) {
#ifdef Q_OS_WIN
    return std::filesystem::path(text.toStdWString());
#else
    // Uses the encoding that FromPath decodes with, so a folder name survives the way to the
    // engine and back.
    return std::filesystem::path(QFile::encodeName(text).toStdString());
#endif
}

QString ErrorMessage(const std::exception& error) {
    // The system's exceptions carry UTF-8 (TWriteError) or the library's English.
    return QString::fromUtf8(error.what());
}

void LoadFonts() {
#ifndef Q_OS_WIN
    // Only the regular face: the bold one of fonts-wine draws strokes as thin as the regular
    // one at the window's sizes, so bold text looked merely spaced out.
    const QString tahoma = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
    // Needs a running QApplication. Without the file nothing is added, and the family list in the
    // window's constructor falls back to its next entry.
    if (QFileInfo::exists(tahoma)) QFontDatabase::addApplicationFont(tahoma);
#endif
}

// ---- Controls ------------------------------------------------------------------------------

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this)) {
    // Each button's id is the size of m_items before the button is added, so ids run 0, 1, 2 and
    // checkedId() can serve as the item index.
    for (const QString& text : items) {
        auto* button = new QRadioButton(text, this);
        m_group->addButton(button, static_cast<int>(m_items.size()));
        m_items.push_back(button);
    }
    // One item is checked from the start, and an exclusive group does not let its checked button
    // be switched off, so ItemIndex() is -1 only for a group without items.
    if (!m_items.empty()) m_items.front()->setChecked(true);
}

int TRadioGroup::ItemIndex() const { return m_group->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
    if (m_items.empty()) return;
    // Stored settings may lie outside the list: with two items 2 becomes 1, and -1 becomes 0. The
    // return above is needed because clamp must not get an upper bound of -1.
    const int nearest = std::clamp(index, 0, Count() - 1);
    m_items[static_cast<std::size_t>(nearest)]->setChecked(true);
}

QRadioButton* TRadioGroup::Item(int index) const {
    // at() throws std::out_of_range for a bad index, a negative one too, since the cast turns it
    // into a huge number.
    return m_items.at(static_cast<std::size_t>(index));
}

QRect TRadioGroup::ContentsRect() const {
    // The style is asked because the room taken by the caption and the frame differs from style to
    // style.
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents, this);
}

// Spreads the items evenly over the inside of the box, first making the box taller if they do not
// fit. It works from the current size, so the geometry must be set before the call.
void TRadioGroup::PlaceItems() {
    if (m_items.empty()) return;
    int itemHeight = 0;
    for (const QRadioButton* item : m_items) {
        itemHeight = std::max(itemHeight, item->sizeHint().height());
    }
    constexpr int Gap = 2;  // above the first item and below the last
    const int needed = Count() * itemHeight + 2 * Gap;
    // Two items 17 high need 2 * 17 + 2 * 2 = 38. If a box 50 high has 32 inside, 6 are missing
    // and it becomes 56 high.
    if (const int missing = needed - ContentsRect().height(); missing > 0) {
        setFixedHeight(height() + missing);
    }
    // Asked anew, as the height may just have changed.
    const QRect room = ContentsRect().adjusted(4, Gap, -2, -Gap);
    // Count() is at least 1 here. Pixels lost in the division stay free below the last item.
    const int rowHeight = room.height() / Count();
    for (int i = 0; i < Count(); ++i) {
        m_items[static_cast<std::size_t>(i)]->setGeometry(room.left(), room.top() + i * rowHeight,
                                                          room.width(), rowHeight);
    }
}

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // The release must fall inside the label: dragging off it before letting go cancels the click,
    // as with a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit Clicked();
    }
}

// ---- The window ----------------------------------------------------------------------------

namespace {

// Client area and outer size of the window; the frame itself belongs to the window system.
constexpr int ClientWidth = 447;
// The designed 381 pixels, and below them the progress and the result line.
constexpr int ClientHeight = 424;
// Used for centring alone, when there is no frame to measure yet: 16 pixels more than the client
// width, and 39 more than its height.
constexpr int OuterWidth = 463;
constexpr int OuterHeight = 463;

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect place,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop) {
    // The parent owns the label and deletes it, so the window's fields can be plain pointers.
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setAlignment(alignment);
    return label;
}

}  // namespace

TMain_Form::TMain_Form(TShell shell, QWidget* parent) : QWidget(parent), m_shell(std::move(shell)) {
    setObjectName(QStringLiteral("Main_Form"));
    setWindowTitle(QStringLiteral("Программа сверки отчётности СЗВ-М"));
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    // Sized in pixels, not points, because every control below is placed in pixels; with a size in
    // points the text would outgrow its place at a higher screen resolution.
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(ClientWidth, ClientHeight);

    constexpr auto Centred = Qt::AlignHCenter | Qt::AlignTop;
    Label2 =
        MakeLabel(this, "Label2", QStringLiteral("Программа Tarvello"), {16, 8, 409, 13}, Centred);
    QFont bold = font;
#ifndef Q_OS_WIN
    // The Tahoma found elsewhere (fonts-wine) has no usable bold face, and one drawn by
    // thickening its outlines is faint on scaled screens: a sans-serif with a bold face of its
    // own instead.
    bold.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial")});
#endif
    bold.setBold(true);
    Label2->setFont(bold);
    Label3 = MakeLabel(this, "Label3",
                       QStringLiteral("Сверка СЗВ-М между собой, с разделами 6 РСВ-1 и с РСВ"),
                       {16, 27, 409, 17}, Centred);
    // Empty until OnShow puts the version in.
    Version_Label = MakeLabel(this, "Version_Label", QString(), {16, 56, 409, 13}, Centred);
    Debug_Label = MakeLabel(this, "Debug_Label",
                            QStringLiteral("Данная версия программы является отладочной."),
                            {8, 75, 409, 14}, Centred);
    QPalette debugColours = Debug_Label->palette();
    debugColours.setColor(QPalette::WindowText, Qt::red);
    Debug_Label->setPalette(debugColours);
    Debug_Label->setAutoFillBackground(true);
    Label1 = MakeLabel(
        this, "Label1",
        QStringLiteral("Поместите файлы отчётности СЗВ-М (до 2022 года) или ПСВ "
                       "NO_PERSSVFL_*.xml (с 2023 года) за два или более месяца в папку (можно с "
                       "подпапками), в поле ниже выберите эту папку и щёлкните \"Сверка\". Для "
                       "сверки по кварталам в папке также должны быть файлы за квартал: разделы "
                       "6 формы РСВ-1 (2016 год) или расчёты по страховым взносам "
                       "NO_RASCHSV_*.xml (с 2017 года)."),
        {16, 104, 409, 70});
    Label1->setWordWrap(true);

    Directory_Caption = MakeLabel(this, "Directory_Caption",
                                  QStringLiteral("Путь к файлам для сверки"), {8, 178, 257, 13});
    Directory_Edit = new QLineEdit(this);
    Directory_Edit->setObjectName(QStringLiteral("Directory_Edit"));
    Directory_Edit->setGeometry(8, 194, 257, 21);
    Directory_Caption->setBuddy(Directory_Edit);

    Browse_Button = new QPushButton(style()->standardIcon(QStyle::SP_DirOpenIcon),
                                    QStringLiteral("Обзор"), this);
    Browse_Button->setObjectName(QStringLiteral("Browse_Button"));
    Browse_Button->setGeometry(296, 194, 129, 33);

    SubDirs_CheckBox = new QCheckBox(QStringLiteral("Включая подпапки"), this);
    SubDirs_CheckBox->setObjectName(QStringLiteral("SubDirs_CheckBox"));
    SubDirs_CheckBox->setGeometry(8, 221, 137, 17);

    ExtraChecks_CheckBox = new QCheckBox(QStringLiteral("Дополнительные проверки"), this);
    ExtraChecks_CheckBox->setObjectName(QStringLiteral("ExtraChecks_CheckBox"));
    ExtraChecks_CheckBox->setGeometry(8, 237, 257, 17);
    ExtraChecks_CheckBox->setToolTip(
        QStringLiteral("Краткая форма: «Что исправить» и сводка в начале протокола, контрольные "
                       "числа СНИЛС и ИНН, сроки представления отчётности, разные ФИО в СЗВ-М и "
                       "РСВ; в сверке по кварталам только строки с расхождениями"));

    ProtForm_Group = new TRadioGroup(
        QStringLiteral("Форма протокола"),
        {QStringLiteral("краткая (в т. ч. с РСВ)"), QStringLiteral("полная")}, this);
    ProtForm_Group->setObjectName(QStringLiteral("ProtForm_Group"));
    ProtForm_Group->setGeometry(8, 255, 153, 50);
    // Comes after setGeometry, since PlaceItems measures the box and may enlarge it.
    ProtForm_Group->PlaceItems();

    Start_Button = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton),
                                   QStringLiteral("Сверка"), this);
    Start_Button->setObjectName(QStringLiteral("Start_Button"));
    Start_Button->setGeometry(184, 255, 121, 41);

    // The .xlsx workbook where the build writes it (zorvan::XlsxFormat, the third item).
    QStringList formats = {QStringLiteral("HTML"), QStringLiteral("Excel")};
    // The items must stand in the order of the engine's format numbers, because ItemIndex() is
    // handed on as ProtFormat unchanged.
    if (xlsxbook::Available()) formats << QStringLiteral("Excel (xlsx)");
    ProtFormat_Group = new TRadioGroup(QStringLiteral("Формат"), formats, this);
    ProtFormat_Group->setObjectName(QStringLiteral("ProtFormat_Group"));
    // 17 pixels for each item and 16 for the caption: 50 for two formats, 67 for three. The third
    // item thus ends at 322, still above Label4 at 334.
    ProtFormat_Group->setGeometry(320, 255, 113, 16 + 17 * ProtFormat_Group->Count());
    ProtFormat_Group->PlaceItems();

    Label4 = MakeLabel(
        this, "Label4",
        QStringLiteral("Сверка СЗВ-М с РСВ-1 и РСВ пока разработана только для краткой формы."),
        {16, 334, 423, 13});

    Site_Label = new TLinkLabel(QStringLiteral("Сайт программы"), this);
    Site_Label->setObjectName(QStringLiteral("Site_Label"));
    Site_Label->setGeometry(24, 348, 409, 13);
    Site_Label->setAlignment(Centred);
    QFont underlined = font;
    underlined.setUnderline(true);
    Site_Label->setFont(underlined);
    QPalette linkColours = Site_Label->palette();
    linkColours.setColor(QPalette::WindowText, Qt::blue);
    Site_Label->setPalette(linkColours);
    Site_Label->setCursor(Qt::PointingHandCursor);

    Progress_Bar = new QProgressBar(this);
    Progress_Bar->setObjectName(QStringLiteral("Progress_Bar"));
    Progress_Bar->setGeometry(16, 370, 415, 14);
    Progress_Bar->setTextVisible(false);
    // SetBusy shows the bar while a run goes on.
    Progress_Bar->hide();
    Status_Label = MakeLabel(this, "Status_Label", QString(), {16, 388, 322, 30});
    Status_Label->setWordWrap(true);
    // Lets the user copy the protocol's path out of the line.
    Status_Label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Details_Button = new QPushButton(QStringLiteral("Подробнее"), this);
    Details_Button->setObjectName(QStringLiteral("Details_Button"));
    Details_Button->setGeometry(344, 388, 87, 23);
    Details_Button->hide();

    // The last folders used, offered while typing and all at once by the field's own button.
    m_recentModel = new QStringListModel(this);
    // The completer works on m_recentModel itself, so a later setStringList renews what it offers.
    m_completer = new QCompleter(m_recentModel, this);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    // Any part of a path finds it: typing "2022" offers "D:\Reports\2022".
    m_completer->setFilterMode(Qt::MatchContains);
    Directory_Edit->setCompleter(m_completer);
    QAction* recent = Directory_Edit->addAction(style()->standardIcon(QStyle::SP_ArrowDown),
                                                QLineEdit::TrailingPosition);
    recent->setObjectName(QStringLiteral("Recent_Action"));
    recent->setToolTip(QStringLiteral("Недавние папки"));
    connect(recent, &QAction::triggered, this, &TMain_Form::ShowRecentDirs);
    // A folder dropped on the field lands on the window, which takes it as the folder.
    Directory_Edit->setAcceptDrops(false);
    setAcceptDrops(true);

    // The designer's values, never seen: showing the window applies the loaded settings.
    SubDirs_CheckBox->setChecked(true);
    ProtFormat_Group->SetItemIndex(zorvan::WorkbookFormat);

    connect(Browse_Button, &QPushButton::clicked, this, &TMain_Form::Browse_ButtonClick);
    // The extra checks act on the short form only.
    for (int i = 0; i < ProtForm_Group->Count(); ++i) {
        // A change of form signals twice, from the item left and from the item chosen.
        // UpdateExtraChecks works out the state afresh each time, so the repeat does no harm.
        connect(ProtForm_Group->Item(i), &QRadioButton::toggled, this,
                &TMain_Form::UpdateExtraChecks);
    }
    // The result line speaks of the folder of the last run: another folder, no result yet.
    connect(Directory_Edit, &QLineEdit::textChanged, this, [this] {
        // During a run the line shows the progress, which a change of text must not wipe.
        if (IsRunning()) return;
        Status_Label->clear();
        Details_Button->hide();
        m_details.clear();
    });
    connect(Start_Button, &QPushButton::clicked, this, &TMain_Form::Start_ButtonClick);
    connect(Site_Label, &TLinkLabel::Clicked, this, &TMain_Form::Site_LabelClick);
    connect(Details_Button, &QPushButton::clicked, this, &TMain_Form::Details_ButtonClick);
    connect(Directory_Edit, &QLineEdit::returnPressed, this, [this] {
        // Enter that picks an offered folder only fills the field.
        if (!m_completer->popup()->isVisible()) Start_ButtonClick();
    });

    // The available area leaves out the taskbar. With 1920 x 1040 at 0, 0 the window goes to (1920
    // - 463) / 2 = 728 and (1040 - 463) / 2 = 288. Without a screen the position is left to the
    // window system.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - OuterWidth) / 2,
             area.y() + (area.height() - OuterHeight) / 2);
    }
}

TMain_Form::~TMain_Form() {
    // A run still going when the window goes (the program quits) is stopped and waited for:
    // it refers to nothing of the window but the flag.
    if (m_thread != nullptr) {
        // Set before the wait, which would otherwise last for the whole of the run.
        m_stopRequested = true;
        // Also keeps m_shell, m_written and m_runError alive for the worker's function. The thread
        // is a child of the window, and Qt aborts the program when a QThread is destroyed while
        // still running.
        m_thread->wait();
    }
}

void TMain_Form::OnShow() {
    Config.Load();
    // A text that differs from the field's sets off textChanged, which clears the result of an
    // earlier run.
    Directory_Edit->setText(Config.Directory);
    SubDirs_CheckBox->setChecked(Config.SubDirs);
    ProtForm_Group->SetItemIndex(Config.ProtType);
    ProtFormat_Group->SetItemIndex(Config.ProtFormat);
    ExtraChecks_CheckBox->setChecked(Config.ExtraChecks);
    // Needed besides the toggled signals: when the stored form is the one already checked, none is
    // sent.
    UpdateExtraChecks();
    m_recentModel->setStringList(Config.RecentDirs);
    Version_Label->setText(VersionText());
    Debug_Label->setVisible(true);
}

void TMain_Form::OnClose() {
    // Saved as typed, quotes and blanks included; FolderFromField cleans the text where it is
    // used.
    Config.Directory = Directory_Edit->text();
    Config.SubDirs = SubDirs_CheckBox->isChecked();
    // What SetItemIndex clamped on loading is stored in its clamped form from now on.
    Config.ProtType = ProtForm_Group->ItemIndex();
    Config.ProtFormat = ProtFormat_Group->ItemIndex();
    // The tick is kept while the full form disables the box, so the choice survives for the next
    // short run.
    Config.ExtraChecks = ExtraChecks_CheckBox->isChecked();
    Config.Save();
}

void TMain_Form::Browse_ButtonClick() {
    // The picker starts from the cleaned text, so a quoted path still leads to its folder. An
    // empty answer means cancelled and leaves the field alone.
    const QString folder = m_shell.BrowseForFolder(this, FolderFromField(Directory_Edit->text()));
    if (!folder.isEmpty()) Directory_Edit->setText(folder);
}

void TMain_Form::Site_LabelClick() {
    const QUrl site(FromCp1251(constants::SiteAddress));
    if (!m_shell.OpenUrl(site)) {
        m_shell.ShowError(
            this,
            QStringLiteral("Не удалось открыть страницу программы:\n%1").arg(site.toString()));
    }
}

void TMain_Form::ShowRecentDirs() {
    // The field is disabled while a run goes on, and its list must not open then.
    if (Config.RecentDirs.isEmpty() || !Directory_Edit->isEnabled()) return;
    // An empty prefix matches every entry; one left over from typing would shorten the list.
    m_completer->setCompletionPrefix(QString());
    m_completer->complete();
}

void TMain_Form::UpdateExtraChecks() {
    // Tests both conditions at once, so neither a change of form during a run nor the end of a run
    // in the full form can enable the box wrongly.
    ExtraChecks_CheckBox->setEnabled(!m_busy && ProtForm_Group->ItemIndex() == zorvan::ShortForm);
}

void TMain_Form::SetBusy(bool busy) {
    // Set first, because UpdateExtraChecks below reads it.
    m_busy = busy;
    // The extra checks box is left out, as it depends on the chosen form too; UpdateExtraChecks
    // handles it.
    for (QWidget* input : std::initializer_list<QWidget*>{
             Directory_Edit, Browse_Button, SubDirs_CheckBox, ProtForm_Group, Start_Button,
             ProtFormat_Group, Details_Button}) {
        input->setEnabled(!busy);
    }
    UpdateExtraChecks();
    if (busy) {
        setCursor(Qt::BusyCursor);
        // An empty range makes a moving bar until ShowStep brings a count.
        Progress_Bar->setRange(0, 0);
        Progress_Bar->show();
        // Hidden at the start of a run and not shown again here: RunFinished does that if there
        // were unread files.
        Details_Button->hide();
        Status_Label->clear();
    } else {
        unsetCursor();
        Progress_Bar->hide();
    }
}

void TMain_Form::ShowStep(zorvan::TStep step, int done, int total) {
    // A step shown with no run under way, or after a stop was asked for, would overwrite the
    // result line or StoppingText.
    if (m_thread == nullptr || m_stopRequested) return;
    Status_Label->setText(FromCp1251(zorvan::StepText(step, done, total)));
    // Reading file 3 of 12 sets the range to 0..12 and the value to 3, a quarter of the bar.
    if (step == zorvan::TStep::Reading && total > 0) {
        Progress_Bar->setRange(0, total);
        Progress_Bar->setValue(done);
    } else {
        Progress_Bar->setRange(0, 0);  // a moving bar: no count to show
    }
}

void TMain_Form::Start_ButtonClick() {
    if (IsRunning()) return;
    const QString folder = FolderFromField(Directory_Edit->text());
    // Nothing but emptiness is tested here; a folder that does not exist goes on to the run.
    if (folder.isEmpty()) {
        m_shell.ShowError(this, NoFolderText());
        return;
    }
    // Puts the cleaned text back into the field. An unchanged text sends no signal, so the remains
    // of the last run are reset below and by SetBusy as well.
    Directory_Edit->setText(folder);
    // The folder and format are kept for RunFinished, which adds the one to the recent folders and
    // opens the protocol by the other.
    m_folder = folder;
    m_protFormat = ProtFormat_Group->ItemIndex();
    m_outputPath.clear();
    m_written = false;
    m_runError.clear();
    m_details.clear();
    // Must be cleared before the thread starts: a true left from an earlier run would stop this
    // one.
    m_stopRequested = false;
    m_closeWhenStopped = false;

    m_run = std::make_unique<zorvan::TZorvanApp>();
    // Goes first, so that it cannot undo the choices set below.
    m_run->Reset();
    m_run->Directory = ToPath(folder);
    m_run->SubDirs = SubDirs_CheckBox->isChecked();
    m_run->ProtType = ProtForm_Group->ItemIndex();
    m_run->ProtFormat = m_protFormat;
    m_run->ExtraChecks = ExtraChecks_CheckBox->isChecked();
    // No output path: the run writes to the temporary folder, readable by the user only.
    // Reports cross to the window's thread; those that arrive after the window is gone are
    // dropped with it.
    m_run->Progress.Report = [this](zorvan::TStep step, int done, int total) {
        QMetaObject::invokeMethod(
            this, [this, step, done, total] { ShowStep(step, done, total); }, Qt::QueuedConnection);
    };
    // Read on the worker thread while the window sets it, hence the atomic load.
    m_run->Progress.StopRequested = [this] { return m_stopRequested.load(); };

    // The worker borrows the object. m_run owns it until RunFinished, which takes it over after
    // the worker has ended.
    zorvan::TZorvanApp* run = m_run.get();
    m_thread = QThread::create([this, run] {
        // A protocol that cannot be written throws; the window tells the user and stays usable.
        try {
            m_shell.Run(*run);
            // Needs no lock: the window reads it after wait(). If Run throws, this line is skipped
            // and m_written stays false.
            m_written = run->Failure == zorvan::TFailure::None;
        } catch (const std::exception& error) {
            m_runError = RunErrorText(error);
        }
    });
    m_thread->setParent(this);
    // Connected before start(), so that even a very short run is noticed. The window belongs to
    // the main thread, so RunFinished runs there although the signal comes from the worker.
    connect(m_thread, &QThread::finished, this, &TMain_Form::RunFinished);
    SetBusy(true);
    m_thread->start();
}

void TMain_Form::RunFinished() {
    // The signal comes shortly before the thread really ends. Waiting makes it fit for deletion
    // and the worker's results ready to read.
    m_thread->wait();
    m_thread->deleteLater();
    // Cleared early, so that ShowStep and the destructor no longer see a run.
    m_thread = nullptr;
    // Moved into a local, which frees the run on every way out of this method while its results
    // stay readable until then.
    const std::unique_ptr<zorvan::TZorvanApp> run = std::move(m_run);
    m_outputPath = QDir::toNativeSeparators(FromPath(run->OutputPath));
    SetBusy(false);

    // Tested first because a stop the user asked for is no error and needs no message box. The new
    // close() passes through closeEvent again, which this time saves the settings.
    if (run->Failure == zorvan::TFailure::Stopped) {
        Status_Label->setText(FromCp1251(run->ErrorText));
        if (m_closeWhenStopped) close();
        return;
    }
    // Filled only when the run threw, in which case its Failure need not tell of the error.
    if (!m_runError.isEmpty()) {
        Status_Label->setText(QStringLiteral("Протокол не записан."));
        m_shell.ShowError(this, m_runError);
        return;
    }

    // The result line: what was read and what was not, and where the protocol went.
    QString line = QStringLiteral("Прочитано файлов СЗВ-М: %1, РСВ-1: %2, РСВ: %3.")
                       .arg(run->Files().SZVM.size())
                       .arg(run->Files().RSV1.size())
                       .arg(run->Files().RSV2017.size());
    // A folder with ПСВ files names them too; one without keeps its line.
    if (!run->Files().PSV.empty()) {
        // Drops the full stop so the sentence can go on: "РСВ: 3." becomes "РСВ: 3, ПСВ: 5."
        line.chop(1);
        line += QStringLiteral(", ПСВ: %1.").arg(run->Files().PSV.size());
    }
    // Unread files do not make the run a failure: they are counted in the line, and
    // Details_ButtonClick shows the names with their reasons.
    if (!run->UnreadFiles().empty()) {
        line += QStringLiteral(" Не удалось прочитать: %1.").arg(run->UnreadFiles().size());
        QStringList lines;
        for (const zorvan::TUnreadFile& unread : run->UnreadFiles()) {
            lines << FromCp1251(unread.Shown) + QStringLiteral(" — ") + FromCp1251(unread.Reason);
        }
        m_details = lines.join(QLatin1Char('\n'));
        Details_Button->show();
    }
    if (m_written) line += QStringLiteral(" Протокол: ") + m_outputPath;
    // Set before a message box can open, so the counts can be read behind it.
    Status_Label->setText(line);

    // The run ended without throwing and was not stopped, but reported a failure. FailureText, if
    // there is one, goes above ErrorText.
    if (!m_written) {
        QString text = FromCp1251(run->ErrorText);
        if (!run->FailureText.empty()) text = FromCp1251(run->FailureText) + '\n' + text;
        m_shell.ShowError(this, text);
        return;
    }
    // Only a folder whose run gave a protocol is remembered. The list is stored when OnClose saves
    // Config.
    Config.AddRecentDir(m_folder);
    m_recentModel->setStringList(Config.RecentDirs);
    // Left to the end, as it may open a message box that waits for the user; the recent folders
    // are up to date by then.
    OpenProtocol(m_shell, this, m_outputPath, m_protFormat);
}

void TMain_Form::Details_ButtonClick() {
    if (!m_details.isEmpty()) m_shell.ShowDetails(this, m_details);
}

void TMain_Form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimized window is restored.
    // Loading again at that point would replace the user's unsaved choices with the stored ones.
    if (!event->spontaneous()) OnShow();
}

void TMain_Form::closeEvent(QCloseEvent* event) {
    if (IsRunning()) {
        event->ignore();
        // After a yes, further attempts to close are ignored without asking again. After a no the
        // run goes on, and the next attempt asks once more.
        if (!m_closeWhenStopped && m_shell.Ask(this, StopQuestion())) {
            m_closeWhenStopped = true;
            // The worker sees this through Progress.StopRequested. The window stays open until
            // RunFinished finds the run stopped and calls close().
            m_stopRequested = true;
            Status_Label->setText(StoppingText());
        }
        return;
    }
    // Reached only when the window really closes, so a refused close saves nothing.
    OnClose();
    event->accept();
}

void TMain_Form::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* mime = event->mimeData();
    // Asks what dropEvent asks, so the cursor promises no more than the drop will do. Without the
    // acceptance here Qt would not deliver the drop. Of several items the first one counts.
    if (!IsRunning() && mime->hasUrls() && !mime->urls().isEmpty() &&
        !FolderOfDrop(mime->urls().front()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void TMain_Form::dropEvent(QDropEvent* event) {
    const QMimeData* mime = event->mimeData();
    if (IsRunning() || !mime->hasUrls() || mime->urls().isEmpty()) return;
    const QString folder = FolderOfDrop(mime->urls().front());
    if (folder.isEmpty()) return;
    // Fills in the field without starting a run; a changed text also clears the last result.
    Directory_Edit->setText(folder);
    event->acceptProposedAction();
}

}  // namespace tarvello::mainform
