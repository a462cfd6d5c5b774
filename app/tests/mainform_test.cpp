#include "app/mainform.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <vector>

#include "app_test_main.h"
#include "protocol/constants.h"
#include "text/cp1251.h"

namespace tarvello::mainform {
namespace {

using apptest::ClearSettings;
using apptest::DataPath;
using apptest::OpenSettings;

const QString NoSZVMText =
    QStringLiteral("Не удалось прочитать ни одного файла СЗВ-М. Сверка невозможна.");

// Sets an environment variable for the life of a test and puts the old value back.
class TEnvironment {
public:
    TEnvironment(const char* name, const QByteArray& value)
        : m_name(name),
          m_old(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        qputenv(name, value);
    }
    ~TEnvironment() { m_old ? qputenv(m_name, *m_old) : qunsetenv(m_name); }
    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_old;
};

// What the window asked of the platform.
struct TShellLog {
    std::vector<QString> Errors;
    std::vector<QString> BrowseStarts;
    QString BrowseAnswer;
    std::vector<TProgram> Started;
    std::vector<QUrl> Opened;
};

TShell RecordingShell(TShellLog& log) {
    TShell shell;
    shell.ShowError = [&log](QWidget*, const QString& text) { log.Errors.push_back(text); };
    shell.BrowseForFolder = [&log](QWidget*, const QString& initial) {
        log.BrowseStarts.push_back(initial);
        return log.BrowseAnswer;
    };
    shell.StartProgram = [&log](const QString& program, const QStringList& arguments) {
        log.Started.push_back({program, arguments});
    };
    shell.OpenUrl = [&log](const QUrl& url) { log.Opened.push_back(url); };
    return shell;
}

// Types a text key by key, as a user would (keyClicks refuses non-ASCII text).
void TypeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

void ClickRadio(QRadioButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
}

// Every test starts as on a machine where the program never ran, with TEMP naming a fresh
// folder and programs searched only where the test says.
class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearSettings();
        ASSERT_TRUE(m_temp.isValid());
        ASSERT_TRUE(m_bin.isValid());
        ASSERT_TRUE(m_data.isValid());
    }

    QString TempFile(const QString& name) const {
        return QDir::toNativeSeparators(m_temp.path() + QLatin1Char('/') + name);
    }

    // Shows the window, puts a folder into its field and makes the choices.
    void Prepare(TMain_Form& form, const QString& folder, int protType, int protFormat,
                 bool subDirs = false) {
        form.show();
        form.Directory_Edit->setText(folder);
        form.ProtForm_Group->Item(protType)->click();
        form.ProtFormat_Group->Item(protFormat)->click();
        form.SubDirs_CheckBox->setChecked(subDirs);
    }

    QTemporaryDir m_temp;
    QTemporaryDir m_bin;
    QTemporaryDir m_data;
    TEnvironment m_tempVariable{"TEMP", m_temp.path().toLocal8Bit()};
    TEnvironment m_path{"PATH", m_bin.path().toLocal8Bit()};
    TEnvironment m_dataHome{"XDG_DATA_HOME", m_data.path().toLocal8Bit()};
    TEnvironment m_dataDirs{"XDG_DATA_DIRS", m_data.path().toLocal8Bit()};
    TShellLog m_log;
};

TEST_F(MainFormTest, FirstStartShowsEmptyFolderUncheckedShortFormAndHtml) {
    TMain_Form form(RecordingShell(m_log));
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Программа сверки отчётности СЗВ-М"));
    EXPECT_EQ(form.Directory_Edit->text(), QString());
    EXPECT_FALSE(form.SubDirs_CheckBox->isChecked());
    EXPECT_FALSE(form.ExtraChecks_CheckBox->isChecked());
    EXPECT_TRUE(form.ProtForm_Group->Item(0)->isChecked());
    EXPECT_TRUE(form.ProtFormat_Group->Item(0)->isChecked());
    EXPECT_EQ(form.Version_Label->text(), QStringLiteral("Версия 0.1.0.5 от 22 января 2017"));
    EXPECT_TRUE(form.Debug_Label->isVisible());
    EXPECT_EQ(form.size(), QSize(447, 381));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
}

TEST_F(MainFormTest, ClosingStoresTheFourChoicesWithoutARun) {
    TMain_Form form(RecordingShell(m_log));
    form.show();
    const QString folder = QStringLiteral("/home/бухгалтер/СЗВ-М 2017");
    TypeText(form.Directory_Edit, folder);
    QTest::mouseClick(form.SubDirs_CheckBox, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    QTest::mouseClick(form.ExtraChecks_CheckBox, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    ClickRadio(form.ProtForm_Group->Item(1));
    ClickRadio(form.ProtFormat_Group->Item(1));
    form.close();

    config::TConfig stored;
    stored.Load();
    EXPECT_EQ(stored.Directory, folder);
    EXPECT_TRUE(stored.SubDirs);
    EXPECT_TRUE(stored.ExtraChecks);
    EXPECT_EQ(stored.ProtType, 1);
    EXPECT_EQ(stored.ProtFormat, 1);
    EXPECT_TRUE(m_log.Errors.empty());
}

TEST_F(MainFormTest, ShowingAppliesTheStoredChoices) {
    const struct {
        int protType, protFormat, wantType, wantFormat;
    } cases[] = {{1, 1, 1, 1}, {0, 1, 0, 1}, {1, 5, 1, 1}, {-2, 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.protType << " " << c.protFormat);
        config::TConfig{QStringLiteral("/srv/отчёты"), true, c.protType, c.protFormat}.Save();
        TMain_Form form(RecordingShell(m_log));
        form.show();
        EXPECT_EQ(form.Directory_Edit->text(), QStringLiteral("/srv/отчёты"));
        EXPECT_TRUE(form.SubDirs_CheckBox->isChecked());
        EXPECT_TRUE(form.ProtForm_Group->Item(c.wantType)->isChecked());
        EXPECT_TRUE(form.ProtFormat_Group->Item(c.wantFormat)->isChecked());
    }
}

TEST_F(MainFormTest, StoredKeyWithoutProtTypeShowsTheDefaults) {
    {
        const auto settings = OpenSettings();
        settings->setValue(QStringLiteral("Directory"), QStringLiteral("/srv/отчёты"));
        settings->setValue(QStringLiteral("SubDirs"), 1);
        settings->setValue(QStringLiteral("ProtFormat"), 1);
    }
    TMain_Form form(RecordingShell(m_log));
    form.show();
    EXPECT_EQ(form.Directory_Edit->text(), QString());
    EXPECT_FALSE(form.SubDirs_CheckBox->isChecked());
    EXPECT_TRUE(form.ProtForm_Group->Item(0)->isChecked());
    EXPECT_TRUE(form.ProtFormat_Group->Item(0)->isChecked());
}

TEST_F(MainFormTest, EmptyFolderFieldShowsTheErrorBoxAndRunsNothing) {
    TMain_Form form(RecordingShell(m_log));
    form.show();
    QTest::mouseClick(form.Start_Button, Qt::LeftButton);
    EXPECT_EQ(m_log.Errors,
              std::vector<QString>{QStringLiteral("Не указана папка с файлами для проверки.")});
    EXPECT_TRUE(m_log.Opened.empty());
    EXPECT_FALSE(QFile::exists(TempFile(QStringLiteral("tarvello.html"))));
}

TEST_F(MainFormTest, RunThatFindsNoReportShowsTheRunErrorText) {
    // A field of blanks is a folder name, not an empty field.
    for (const QString& folder : {DataPath(QStringLiteral("no_szvm")), QStringLiteral("   ")}) {
        SCOPED_TRACE(folder.toStdString());
        m_log = TShellLog();
        TMain_Form form(RecordingShell(m_log));
        Prepare(form, folder, 0, 0);
        QTest::mouseClick(form.Start_Button, Qt::LeftButton);
        EXPECT_EQ(m_log.Errors, std::vector<QString>{NoSZVMText});
        EXPECT_TRUE(m_log.Opened.empty());
        EXPECT_TRUE(m_log.Started.empty());
    }
}

TEST_F(MainFormTest, HtmlRunWritesThePageIntoTempAndOpensItWithTheDefaultApplication) {
    TMain_Form form(RecordingShell(m_log));
    Prepare(form, DataPath(QStringLiteral("two_months")), 0, 0);
    QTest::mouseClick(form.Start_Button, Qt::LeftButton);
    const QString page = TempFile(QStringLiteral("tarvello.html"));
    EXPECT_TRUE(m_log.Errors.empty()) << m_log.Errors.front().toStdString();
    EXPECT_EQ(m_log.Opened, std::vector<QUrl>{QUrl::fromLocalFile(page)});
    EXPECT_TRUE(m_log.Started.empty());
    EXPECT_GT(QFileInfo(page).size(), 0);
    // The employees' data in a shared temporary folder is for the user's eyes only.
    EXPECT_EQ(QFileInfo(page).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                               QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
}

TEST_F(MainFormTest, WorkbookRunOpensTheWorkbookWithCalcOrTheDefaultApplication) {
    const QString filter = QStringLiteral("--infilter=MS Excel 2003 XML");
    const QString book = TempFile(QStringLiteral("tarvello.xml"));
    const auto makeExecutable = [this](const QString& name) {
        QFile file(m_bin.path() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    };
    const auto installCalcEntry = [this] {
        ASSERT_TRUE(QDir(m_data.path()).mkpath(QStringLiteral("applications")));
        QFile entry(m_data.path() + QStringLiteral("/applications/libreoffice-calc.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    };
    const auto run = [&] {
        m_log = TShellLog();
        TMain_Form form(RecordingShell(m_log));
        Prepare(form, DataPath(QStringLiteral("two_months")), 0, 1);
        QTest::mouseClick(form.Start_Button, Qt::LeftButton);
        EXPECT_TRUE(m_log.Errors.empty());
        EXPECT_GT(QFileInfo(book).size(), 0);
    };

    // No Calc at all, or a suite without Calc's window: the default application.
    makeExecutable(QStringLiteral("soffice"));
    run();
    EXPECT_TRUE(m_log.Started.empty());
    EXPECT_EQ(m_log.Opened, std::vector<QUrl>{QUrl::fromLocalFile(book)});

    // Calc registered on the desktop, started through the suite's launcher.
    installCalcEntry();
    run();
    ASSERT_EQ(m_log.Started.size(), 1u);
    EXPECT_EQ(m_log.Started[0].Program, m_bin.path() + QStringLiteral("/soffice"));
    EXPECT_EQ(m_log.Started[0].Arguments, (QStringList{QStringLiteral("--calc"), filter, book}));
    EXPECT_TRUE(m_log.Opened.empty());

    // Debian's own Calc command comes first.
    makeExecutable(QStringLiteral("localc"));
    run();
    ASSERT_EQ(m_log.Started.size(), 1u);
    EXPECT_EQ(m_log.Started[0].Program, m_bin.path() + QStringLiteral("/localc"));
    EXPECT_EQ(m_log.Started[0].Arguments, (QStringList{filter, book}));
}

TEST_F(MainFormTest, RunHandsOverTheSubfolderFlagAndTheProtocolForm) {
    const QString folder = DataPath(QStringLiteral("in_subfolder"));
    TMain_Form form(RecordingShell(m_log));
    Prepare(form, folder, 0, 0, false);
    QTest::mouseClick(form.Start_Button, Qt::LeftButton);
    EXPECT_EQ(m_log.Errors, std::vector<QString>{NoSZVMText});

    const QString page = TempFile(QStringLiteral("tarvello.html"));
    const auto pageFor = [&](int protType) {
        m_log = TShellLog();
        Prepare(form, folder, protType, 0, true);
        QTest::mouseClick(form.Start_Button, Qt::LeftButton);
        EXPECT_TRUE(m_log.Errors.empty());
        QFile file(page);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    const QByteArray shortPage = pageFor(0);
    const QByteArray fullPage = pageFor(1);
    EXPECT_FALSE(shortPage.isEmpty());
    EXPECT_FALSE(fullPage.isEmpty());
    EXPECT_NE(shortPage, fullPage);

    // The extra checks reach the run: the page starts with the summary.
    const QByteArray summary = QByteArray::fromStdString(cp1251::FromUtf8("<h2>Сводка</h2>"));
    form.ExtraChecks_CheckBox->setChecked(true);
    EXPECT_TRUE(pageFor(0).contains(summary));
    EXPECT_FALSE(shortPage.contains(summary));
}

TEST_F(MainFormTest, ProtocolThatCannotBeWrittenShowsTheErrorAndTheWindowStaysUsable) {
    const QString missing = m_temp.path() + QStringLiteral("/нет такой папки");
    TMain_Form form(RecordingShell(m_log));
    Prepare(form, DataPath(QStringLiteral("two_months")), 0, 0);
    {
        const TEnvironment temp("TEMP", missing.toLocal8Bit());
        QTest::mouseClick(form.Start_Button, Qt::LeftButton);
    }
    ASSERT_EQ(m_log.Errors.size(), 1u);
    EXPECT_TRUE(m_log.Errors[0].contains(QStringLiteral("tarvello.html")))
        << m_log.Errors[0].toStdString();
    EXPECT_TRUE(m_log.Opened.empty());

    QTest::mouseClick(form.Start_Button, Qt::LeftButton);
    EXPECT_EQ(m_log.Errors.size(), 1u);
    EXPECT_EQ(m_log.Opened.size(), 1u);
}

// A protocol name in TEMP that leads to one of the reports read: the report stays as it was and
// the error box says why.
TEST_F(MainFormTest, ProtocolThatWouldReplaceAReportShowsTheErrorBox) {
    const QString folder = m_data.path() + QStringLiteral("/reports");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString report = folder + QStringLiteral("/ПФР_087-101-000001_201701.xml");
    for (const QString& name : {QStringLiteral("ПФР_087-101-000001_201701.xml"),
                                QStringLiteral("ПФР_087-101-000001_201702.xml")}) {
        ASSERT_TRUE(QFile::copy(DataPath(QStringLiteral("two_months")) + QLatin1Char('/') + name,
                                folder + QLatin1Char('/') + name));
    }
    QFile original(report);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    const QString page = TempFile(QStringLiteral("tarvello.html"));
    ASSERT_TRUE(QFile::link(report, page));

    TMain_Form form(RecordingShell(m_log));
    Prepare(form, folder, 0, 0);
    QTest::mouseClick(form.Start_Button, Qt::LeftButton);
    EXPECT_EQ(m_log.Errors,
              std::vector<QString>{
                  QStringLiteral("Протокол нельзя записать поверх файла отчётности: ") + page});
    EXPECT_TRUE(m_log.Opened.empty());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
    EXPECT_TRUE(QFileInfo(page).isSymLink());
}

TEST_F(MainFormTest, FolderPickerStartsAtTheFieldAndCancelKeepsIt) {
    TMain_Form form(RecordingShell(m_log));
    form.show();
    form.Directory_Edit->setText(QStringLiteral("/srv/отчёты"));

    m_log.BrowseAnswer = QString();
    QTest::mouseClick(form.Browse_Button, Qt::LeftButton);
    EXPECT_EQ(form.Directory_Edit->text(), QStringLiteral("/srv/отчёты"));

    m_log.BrowseAnswer = QStringLiteral("/srv/СЗВ-М");
    QTest::mouseClick(form.Browse_Button, Qt::LeftButton);
    EXPECT_EQ(form.Directory_Edit->text(), QStringLiteral("/srv/СЗВ-М"));
    EXPECT_EQ(m_log.BrowseStarts,
              (std::vector<QString>{QStringLiteral("/srv/отчёты"), QStringLiteral("/srv/отчёты")}));
}

TEST_F(MainFormTest, SiteLabelOpensTheProgramsPage) {
    TMain_Form form(RecordingShell(m_log));
    form.show();
    QTest::mouseClick(form.Site_Label, Qt::LeftButton);
    EXPECT_EQ(
        m_log.Opened,
        std::vector<QUrl>{QUrl(QString::fromStdString(cp1251::ToUtf8(constants::SiteAddress)))});
}

TEST_F(MainFormTest, SingleLineTextsFitTheirControls) {
    TMain_Form form(RecordingShell(m_log));
    form.show();
    for (const QLabel* label : std::initializer_list<const QLabel*>{
             form.Label2, form.Label3, form.Version_Label, form.Debug_Label, form.Directory_Caption,
             form.Label4, form.Site_Label}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
        EXPECT_LE(label->fontMetrics().height(), label->height() + 1);
    }
    for (const QCheckBox* box : {form.SubDirs_CheckBox, form.ExtraChecks_CheckBox}) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_LE(box->sizeHint().width(), box->width());
        EXPECT_LE(box->geometry().bottom(), form.ProtForm_Group->y());
    }
    for (const TRadioGroup* group : {form.ProtForm_Group, form.ProtFormat_Group}) {
        for (int i = 0; i < group->Count(); ++i) {
            const QRadioButton* item = group->Item(i);
            SCOPED_TRACE(item->text().toStdString());
            EXPECT_LE(item->sizeHint().width(), item->width());
            EXPECT_GE(item->y(), group->fontMetrics().height());
            EXPECT_LE(item->geometry().bottom(), group->height() - 1);
            EXPECT_GE(item->height(), item->sizeHint().height());
        }
    }
}

TEST(ErrorBox, IsCaptionedErrorWithTheErrorIcon) {
    const auto box = CreateErrorBox(nullptr, QStringLiteral("Не указана папка"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Ошибка"));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->text(), QStringLiteral("Не указана папка"));
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
}

TEST(ErrorMessage, ShowsUtf8AndWindows1251TextsAlike) {
    const std::string utf8 = "Не удалось создать файл /tmp/tarvello.html";
    const QString want = QString::fromStdString(utf8);
    EXPECT_EQ(ErrorMessage(std::runtime_error(utf8)), want);
    EXPECT_EQ(ErrorMessage(std::runtime_error(cp1251::FromUtf8(utf8))), want);
}

}  // namespace
}  // namespace tarvello::mainform
