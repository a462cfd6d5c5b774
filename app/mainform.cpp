#include "app/mainform.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QStyle>
#include <algorithm>
#include <string>
#include <utility>

#include "app/dirselect.h"
#include "engine/zorvan.h"
#include "protocol/constants.h"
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
QString VersionText() { return QStringLiteral("Версия 0.1.0.5 от 22 января 2017"); }

// The workbook is an Excel 2003 XML spreadsheet; naming the filter keeps LibreOffice from
// guessing the type of an ".xml" file.
QString CalcFilterArgument() { return QStringLiteral("--infilter=MS Excel 2003 XML"); }

QString FromCp1251(const std::string& text) { return QString::fromStdString(cp1251::ToUtf8(text)); }

// The wait cursor for the length of a run. The run blocks the event loop, so the change is
// handed to the window system before the run starts.
class TBusyCursor {
public:
    TBusyCursor() {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

#ifdef Q_OS_WIN
// "open" through the shell, which also finds programs registered outside PATH (excel.exe).
// Every argument is quoted: a temporary folder often has blanks in its path.
void ShellStart(const QString& program, const QStringList& arguments) {
    QStringList quoted;
    for (const QString& argument : arguments)
        quoted << QLatin1Char('"') + argument + QLatin1Char('"');
    const std::wstring file = program.toStdWString();
    const std::wstring parameters = quoted.join(QLatin1Char(' ')).toStdWString();
    ShellExecuteW(nullptr, L"open", file.c_str(), parameters.c_str(), nullptr, SW_SHOWMAXIMIZED);
}
#else
void ShellStart(const QString& program, const QStringList& arguments) {
    QProcess::startDetached(program, arguments);
}
#endif

}  // namespace

// ---- Platform services ---------------------------------------------------------------------

std::unique_ptr<QMessageBox> CreateErrorBox(QWidget* owner, const QString& text) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, ErrorCaption(), text,
                                             QMessageBox::Ok, owner);
    box->setWindowModality(owner != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
}

TShell PlatformShell() {
    TShell shell;
    shell.ShowError = [](QWidget* owner, const QString& text) {
        CreateErrorBox(owner, text)->exec();
    };
    shell.BrowseForFolder = [](QWidget* owner, const QString& initialFolder) {
        return dirselect::BrowseForFolder(owner, initialFolder);
    };
    shell.StartProgram = &ShellStart;
    shell.OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return shell;
}

std::optional<TProgram> SpreadsheetProgram(const QString& path) {
#ifdef Q_OS_WIN
    return TProgram{QStringLiteral("excel.exe"), {path}};
#else
    // Debian's Calc brings "localc"; elsewhere Calc shows itself by its desktop entry and is
    // started through the suite's launcher. A suite without Calc's window (a headless install)
    // has neither.
    const QString localc = QStandardPaths::findExecutable(QStringLiteral("localc"));
    if (!localc.isEmpty()) return TProgram{localc, {CalcFilterArgument(), path}};
    const QString desktopEntry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation,
                                                        QStringLiteral("libreoffice-calc.desktop"));
    if (!desktopEntry.isEmpty()) {
        for (const QString& name : {QStringLiteral("libreoffice"), QStringLiteral("soffice")}) {
            const QString launcher = QStandardPaths::findExecutable(name);
            if (!launcher.isEmpty()) {
                return TProgram{launcher, {QStringLiteral("--calc"), CalcFilterArgument(), path}};
            }
        }
    }
    return std::nullopt;
#endif
}

QString FromPath(const std::filesystem::path& path) {
#ifdef Q_OS_WIN
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

void OpenProtocol(const TShell& shell, const QString& path, int protFormat) {
    if (protFormat != 0) {
        if (const std::optional<TProgram> program = SpreadsheetProgram(path)) {
            shell.StartProgram(program->Program, program->Arguments);
            return;
        }
    }
    shell.OpenUrl(QUrl::fromLocalFile(path));
}

std::filesystem::path ToPath(const QString& text) {
#ifdef Q_OS_WIN
    return std::filesystem::path(text.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(text).toStdString());
#endif
}

QString ErrorMessage(const std::exception& error) {
    const QByteArray bytes(error.what());
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    // Windows-1251 letters are never valid UTF-8 sequences, so the test tells the two apart.
    if (!utf8.hasError()) return text;
    return FromCp1251(bytes.toStdString());
}

void LoadFonts() {
#ifndef Q_OS_WIN
    const QString folder = QStringLiteral("/usr/share/wine/fonts/");
    for (const QString& name : {QStringLiteral("tahoma.ttf"), QStringLiteral("tahomabd.ttf")}) {
        if (QFileInfo::exists(folder + name)) QFontDatabase::addApplicationFont(folder + name);
    }
#endif
}

// ---- Controls ------------------------------------------------------------------------------

TRadioGroup::TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), m_group(new QButtonGroup(this)) {
    for (const QString& text : items) {
        auto* button = new QRadioButton(text, this);
        m_group->addButton(button, static_cast<int>(m_items.size()));
        m_items.push_back(button);
    }
    if (!m_items.empty()) m_items.front()->setChecked(true);
}

int TRadioGroup::ItemIndex() const { return m_group->checkedId(); }

void TRadioGroup::SetItemIndex(int index) {
    if (m_items.empty()) return;
    const int nearest = std::clamp(index, 0, Count() - 1);
    m_items[static_cast<std::size_t>(nearest)]->setChecked(true);
}

QRadioButton* TRadioGroup::Item(int index) const {
    return m_items.at(static_cast<std::size_t>(index));
}

TLinkLabel::TLinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit Clicked();
    }
}

// ---- The window ----------------------------------------------------------------------------

namespace {

// Client area and outer size of the window; the frame itself belongs to the window system.
constexpr int ClientWidth = 447;
constexpr int ClientHeight = 381;
constexpr int OuterWidth = 463;
constexpr int OuterHeight = 420;

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect place,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(place);
    label->setAlignment(alignment);
    return label;
}

// The radio items share the group's height below its caption evenly, as the group's design
// leaves little room for the style's own margins.
void PlaceItems(TRadioGroup* group) {
    const int top = group->fontMetrics().height() + 3;
    const int rowHeight = (group->height() - top - 1) / std::max(group->Count(), 1);
    for (int i = 0; i < group->Count(); ++i) {
        group->Item(i)->setGeometry(8, top + i * rowHeight, group->width() - 12, rowHeight);
    }
}

}  // namespace

TMain_Form::TMain_Form(TShell shell, QWidget* parent) : QWidget(parent), m_shell(std::move(shell)) {
    setObjectName(QStringLiteral("Main_Form"));
    setWindowTitle(QStringLiteral("Программа сверки отчётности СЗВ-М"));
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(ClientWidth, ClientHeight);

    constexpr auto Centred = Qt::AlignHCenter | Qt::AlignTop;
    Label2 =
        MakeLabel(this, "Label2", QStringLiteral("Программа Tarvello"), {16, 8, 409, 13}, Centred);
    QFont bold = font;
    bold.setBold(true);
    Label2->setFont(bold);
    Label3 = MakeLabel(this, "Label3",
                       QStringLiteral("Сверка отчётов СЗВ-М между собой и с разделами 6 РСВ-1"),
                       {16, 27, 409, 17}, Centred);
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
        QStringLiteral("Поместите файлы отчётности по форме СЗВ-М за два или более месяца в "
                       "папку (можно с подпапками), в поле ниже выберите эту папку и щёлкните "
                       "\"Сверка\". Для сверки СЗВ-М и РСВ в папке также должны быть файлы "
                       "разделов 6 формы РСВ-1 за соответствующий квартал."),
        {16, 104, 409, 57});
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
        QStringLiteral("Краткая форма: сводка в начале протокола, контрольные числа СНИЛС и ИНН, "
                       "сроки представления отчётности"));

    ProtForm_Group = new TRadioGroup(
        QStringLiteral("Форма протокола"),
        {QStringLiteral("краткая (в т. ч. с РСВ)"), QStringLiteral("полная")}, this);
    ProtForm_Group->setObjectName(QStringLiteral("ProtForm_Group"));
    ProtForm_Group->setGeometry(8, 255, 153, 50);
    PlaceItems(ProtForm_Group);

    Start_Button = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton),
                                   QStringLiteral("Сверка"), this);
    Start_Button->setObjectName(QStringLiteral("Start_Button"));
    Start_Button->setGeometry(184, 255, 121, 41);

    ProtFormat_Group = new TRadioGroup(QStringLiteral("Формат"),
                                       {QStringLiteral("HTML"), QStringLiteral("Excel")}, this);
    ProtFormat_Group->setObjectName(QStringLiteral("ProtFormat_Group"));
    ProtFormat_Group->setGeometry(320, 255, 113, 50);
    PlaceItems(ProtFormat_Group);

    Label4 =
        MakeLabel(this, "Label4",
                  QStringLiteral(
                      "Сверка СЗВ-М и разделов 6 РСВ-1 пока разработана только для краткой формы."),
                  {16, 319, 423, 13});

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

    // The designer's values, never seen: showing the window applies the loaded settings.
    SubDirs_CheckBox->setChecked(true);
    ProtFormat_Group->SetItemIndex(1);

    connect(Browse_Button, &QPushButton::clicked, this, &TMain_Form::Browse_ButtonClick);
    connect(Start_Button, &QPushButton::clicked, this, &TMain_Form::Start_ButtonClick);
    connect(Site_Label, &TLinkLabel::Clicked, this, &TMain_Form::Site_LabelClick);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - OuterWidth) / 2,
             area.y() + (area.height() - OuterHeight) / 2);
    }
}

void TMain_Form::OnShow() {
    Config.Load();
    Directory_Edit->setText(Config.Directory);
    SubDirs_CheckBox->setChecked(Config.SubDirs);
    ProtForm_Group->SetItemIndex(Config.ProtType);
    ProtFormat_Group->SetItemIndex(Config.ProtFormat);
    ExtraChecks_CheckBox->setChecked(Config.ExtraChecks);
    Version_Label->setText(VersionText());
    Debug_Label->setVisible(true);
}

void TMain_Form::OnClose() {
    Config.Directory = Directory_Edit->text();
    Config.SubDirs = SubDirs_CheckBox->isChecked();
    Config.ProtType = ProtForm_Group->ItemIndex();
    Config.ProtFormat = ProtFormat_Group->ItemIndex();
    Config.ExtraChecks = ExtraChecks_CheckBox->isChecked();
    Config.Save();
}

void TMain_Form::Browse_ButtonClick() {
    const QString folder = m_shell.BrowseForFolder(this, Directory_Edit->text());
    if (!folder.isEmpty()) Directory_Edit->setText(folder);
}

void TMain_Form::Site_LabelClick() { m_shell.OpenUrl(QUrl(FromCp1251(constants::SiteAddress))); }

void TMain_Form::Start_ButtonClick() {
    // Blanks are a folder name like any other: only an empty field is refused.
    const QString folder = Directory_Edit->text();
    if (folder.isEmpty()) {
        m_shell.ShowError(this, NoFolderText());
        return;
    }
    const int protFormat = ProtFormat_Group->ItemIndex();
    QString outputPath;

    bool written = false;
    QString error;
    {
        const TBusyCursor busy;
        auto run = std::make_unique<zorvan::TZorvanApp>();
        run->Reset();
        run->Directory = ToPath(folder);
        run->SubDirs = SubDirs_CheckBox->isChecked();
        run->ProtType = ProtForm_Group->ItemIndex();
        run->ProtFormat = protFormat;
        run->ExtraChecks = ExtraChecks_CheckBox->isChecked();
        // No output path: the run writes to the temporary folder, readable by the user only.
        // A protocol that cannot be written throws; the window tells the user and stays usable.
        try {
            written = run->Run();
            if (!written) error = FromCp1251(run->ErrorText);
            outputPath = QDir::toNativeSeparators(FromPath(run->OutputPath));
        } catch (const std::exception& e) {
            error = ErrorMessage(e);
        }
    }
    if (!written) {
        m_shell.ShowError(this, error);
        return;
    }
    OpenProtocol(m_shell, outputPath, protFormat);
}

void TMain_Form::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) OnShow();
}

void TMain_Form::closeEvent(QCloseEvent* event) {
    OnClose();
    event->accept();
}

}  // namespace tarvello::mainform
