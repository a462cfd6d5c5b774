/*
 * Drives the program's main window with simulated keys, clicks and drops, then checks the widgets,
 * the stored settings and the protocol written to disk. Platform calls go through a TShell that
 * notes them in a TShellLog and returns prepared answers, so no box, picker or browser opens,
 * while the reconciliation itself really runs. The fixture points TEMP, PATH and the XDG variables
 * at temporary folders before a test builds its form. A typical test prepares the form, starts a
 * run, waits for its end and compares the log; TGate holds a run midway for tests that act during
 * it.
 */
#include "app/mainform.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <future>
#include <optional>
#include <vector>

#include "app_test_main.h"
#include "protocol/constants.h"
#include "protocol/xlsxbook.h"
#include "text/cp1251.h"

namespace tarvello::mainform {
namespace {

using apptest::ClearSettings;
using apptest::DataPath;
using apptest::OpenSettings;

// The closing line of the error shown when no СЗВ-М file was read. The form puts a reason and a
// line break before it, so tests compare either the whole text or just its ending.
const QString NoSZVMText =
    QStringLiteral("Не удалось прочитать ни одного файла СЗВ-М. Сверка невозможна.");

// Sets an environment variable for the life of a test and puts the old value back.
class TEnvironment {
public:
    // The old value is saved in the initialiser list, which runs before the body overwrites the
    // variable. An unset variable is kept as nullopt, apart from one set to an empty string. Only
    // the pointer to the name is stored, so the name must outlive the object, as a string literal
    // does.
    TEnvironment(const char* name, const QByteArray& value)
        : m_name(name),
          m_old(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt) {
        qputenv(name, value);
    }
    // A variable that was unset becomes unset again instead of empty. Objects for the same name
    // may be nested: each puts back the value it found, and the reverse order of destruction ends
    // with the first one.
    ~TEnvironment() { m_old ? qputenv(m_name, *m_old) : qunsetenv(m_name); }
    // A copy would restore the old value a second time, possibly over a value set in between.
    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_old;
};

// What the window asked of the platform, and what the platform answers.
struct TShellLog {
    std::vector<QString> Errors;
    std::vector<QString> Details;
    std::vector<QString> Questions;
    // The reply to the next question, true meaning yes. It is read at the moment of the call, so a
    // test may change it while the form is alive.
    bool Answer = true;
    std::vector<QString> BrowseStarts;
    // The folder the picker returns. Left null, it plays a user who cancelled the picker.
    QString BrowseAnswer;
    std::vector<TProgram> Started;
    bool StartSucceeds = true;
    std::vector<QUrl> Opened;
    bool OpenSucceeds = true;
};

// Builds a shell whose functions hold the log by reference. The log must therefore outlive every
// form given the shell, and assigning a fresh TShellLog to it in the middle of a test clears the
// records and resets the answers without cutting the form off.
TShell RecordingShell(TShellLog& log) {
    TShell shell;
    shell.ShowError = [&log](QWidget*, const QString& text) { log.Errors.push_back(text); };
    shell.ShowDetails = [&log](QWidget*, const QString& text) { log.Details.push_back(text); };
    shell.Ask = [&log](QWidget*, const QString& question) {
        log.Questions.push_back(question);
        return log.Answer;
    };
    shell.BrowseForFolder = [&log](QWidget*, const QString& initial) {
        log.BrowseStarts.push_back(initial);
        return log.BrowseAnswer;
    };
    shell.StartProgram = [&log](const QString& program, const QStringList& arguments) {
        log.Started.push_back({program, arguments});
        return log.StartSucceeds;
    };
    shell.OpenUrl = [&log](const QUrl& url) {
        log.Opened.push_back(url);
        return log.OpenSucceeds;
    };
    // The run is executed on the thread that calls this function. The form calls it away from the
    // GUI thread: otherwise a run held by TGate would block the very test that has to open the
    // gate.
    shell.Run = [](zorvan::TZorvanApp& run) { run.Run(); };
    return shell;
}

// Holds a run at the step of reconciling until the test lets it go on.
class TGate {
public:
    // Replaces the shell's Run, so it has to be called before the form is built from that shell.
    // The lambda keeps a pointer to the gate, which must live until the run is over; the tests
    // declare the gate before the form for that reason.
    void Wrap(TShell& shell) {
        shell.Run = [this](zorvan::TZorvanApp& run) {
            // The form's own reporter is copied first, because the next assignment overwrites it.
            // Calling run.Progress.Report from inside the new function would call itself without
            // end.
            const auto report = run.Progress.Report;
            run.Progress.Report = [this, report](zorvan::TStep step, int done, int total) {
                report(step, done, total);
                // The step is passed on before the wait, so the form can show it while the run
                // stands still. Once the gate is open the wait returns at once, and later reports
                // of the same step pass without stopping.
                if (step == zorvan::TStep::Reconciling) m_open.wait();
            };
            run.Run();
        };
    }
    // May be called once per gate: a second set_value on the same promise throws. Until it is
    // called, a run that has reached the reconciling step cannot end.
    void Open() { m_promise.set_value(); }

private:
    std::promise<void> m_promise;
    // Taken from the promise above it, so the order of these two members matters: members are
    // initialised in the order of declaration. It is shared because a plain future is not meant to
    // be waited on again after its value is taken.
    std::shared_future<void> m_open = m_promise.get_future().share();
};

// Keeps handling events while it waits, so what the run posts to the GUI thread can arrive; a
// plain sleep would hold the end of the run back. Returns false if the form is still running after
// 30 seconds.
bool WaitForRunEnd(const TMain_Form& form) {
    return QTest::qWaitFor([&form] { return !form.IsRunning(); }, 30000);
}

// Handles every event posted so far (and those they post), so that whatever the end of a run
// set off has happened before the test looks.
void FlushEvents() {
    // One round may post new events, which the next round picks up. Three rounds reach events that
    // lie up to two such steps behind those already waiting.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

// Starts a run with the button and waits for its end.
void StartAndWait(TMain_Form& form) {
    // If the click starts nothing, the form is not running at the first look and the wait ends
    // immediately. A failed ASSERT here leaves this helper only; the calling test records the
    // failure and goes on.
    QTest::mouseClick(form.Start_Button, Qt::LeftButton);
    ASSERT_TRUE(WaitForRunEnd(form));
}

// Types a text key by key, as a user would (keyClicks refuses non-ASCII text).
void TypeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        // Click sends a press and a release. The character travels as the text of the event, so
        // the key code can stay unknown. QChar is one UTF-16 unit, enough for the Cyrillic texts
        // typed here.
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
}

// Clicks near the left edge, on the round mark. The centre of a wide button may lie to the right
// of its caption, where Qt does not take the click.
void ClickRadio(QRadioButton* button) {
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
}

// Every test starts as on a machine where the program never ran, with TEMP naming a fresh
// folder and programs searched only where the test says.
class MainFormTest : public ::testing::Test {
protected:
    // The folders and variables are members and already exist by now, so the checks only confirm
    // that the folders could be created. A failed ASSERT in SetUp keeps the test body from
    // running. Settings are cleared here because an earlier test may have stored some by closing
    // its form.
    void SetUp() override {
        ClearSettings();
        ASSERT_TRUE(m_temp.isValid());
        ASSERT_TRUE(m_bin.isValid());
        ASSERT_TRUE(m_data.isValid());
    }

    // Gives the path under which a run is expected to leave its protocol. Tests compare it with
    // error texts and program arguments character by character, hence the native separators.
    QString TempFile(const QString& name) const {
        return QDir::toNativeSeparators(m_temp.path() + QLatin1Char('/') + name);
    }

    // Shows the window, puts a folder into its field and makes the choices.
    void Prepare(TMain_Form& form, const QString& folder, int protType, int protFormat,
                 bool subDirs = false) {
        // Showing comes first because it loads the stored choices into the controls and would
        // overwrite values set earlier. On a form already visible the call changes nothing, so
        // Prepare can be used again between runs. The extra checks box is left as it is.
        form.show();
        form.Directory_Edit->setText(folder);
        // click() sends the signals of a user's click, so the form's reactions to a changed choice
        // run too, such as enabling or disabling the extra checks.
        form.ProtForm_Group->Item(protType)->click();
        form.ProtFormat_Group->Item(protFormat)->click();
        form.SubDirs_CheckBox->setChecked(subDirs);
    }

    // The folders stand before the variables that use their paths. Construction needs that order,
    // and destruction runs it backwards: the environment is restored first and the folders are
    // deleted afterwards.
    QTemporaryDir m_temp;
    QTemporaryDir m_bin;
    QTemporaryDir m_data;
    TEnvironment m_tempVariable{"TEMP", m_temp.path().toLocal8Bit()};
    // An empty folder as the whole search path hides any office suite installed on the machine.
    // Tests that need a program put a file with its name into this folder.
    TEnvironment m_path{"PATH", m_bin.path().toLocal8Bit()};
    // Both places for desktop entries lead to one folder, so an installed Calc entry is not seen
    // until a test creates one there.
    TEnvironment m_dataHome{"XDG_DATA_HOME", m_data.path().toLocal8Bit()};
    TEnvironment m_dataDirs{"XDG_DATA_DIRS", m_data.path().toLocal8Bit()};
    TShellLog m_log;
};

// Relies on SetUp having cleared the settings. Item 0 is the first choice in each radio group,
// here the short form and HTML.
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
    EXPECT_EQ(form.size(), QSize(447, 424));
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
}

// Uses mouse and keyboard for each choice, then closes the form without starting a run, so closing
// is the one step that can have stored the values.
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

    // A separate config object reads the values back from the settings, which shows that they were
    // stored and not merely kept in the form.
    config::TConfig stored;
    stored.Load();
    EXPECT_EQ(stored.Directory, folder);
    EXPECT_TRUE(stored.SubDirs);
    EXPECT_TRUE(stored.ExtraChecks);
    EXPECT_EQ(stored.ProtType, 1);
    EXPECT_EQ(stored.ProtFormat, 1);
    EXPECT_TRUE(m_log.Errors.empty());
}

// Covers stored numbers outside the range of the radio groups. Format 5 is above the last index
// and selects the last item; type -2 is below zero and selects item 0. Valid pairs such as 0 and 1
// are shown unchanged.
TEST_F(MainFormTest, ShowingAppliesTheStoredChoices) {
    const struct {
        int protType, protFormat, wantType, wantFormat;
    } cases[] = {{1, 1, 1, 1}, {0, 1, 0, 1}, {1, 5, 1, -1}, {-2, 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.protType << " " << c.protFormat);
        config::TConfig{QStringLiteral("/srv/отчёты"), true, c.protType, c.protFormat}.Save();
        TMain_Form form(RecordingShell(m_log));
        form.show();
        // The -1 in the third case stands for an index worked out from the group itself: with
        // three formats offered, Count() - 1 gives 2.
        EXPECT_EQ(form.Directory_Edit->text(), QStringLiteral("/srv/отчёты"));
        EXPECT_TRUE(form.SubDirs_CheckBox->isChecked());
        EXPECT_TRUE(form.ProtForm_Group->Item(c.wantType)->isChecked());
        // -1: the last item.
        const int want = c.wantFormat < 0 ? form.ProtFormat_Group->Count() - 1 : c.wantFormat;
        EXPECT_TRUE(form.ProtFormat_Group->Item(want)->isChecked());
    }
}

TEST_F(MainFormTest, StoredKeyWithoutProtTypeShowsTheDefaults) {
    {
        // The handle goes out of scope before the form is built, so the form reads the stored
        // values through its own access. ProtType is left out on purpose: without it the other
        // stored values are ignored as well, and the folder, subfolder flag and format all come up
        // as defaults.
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
    // Blanks and quotes around nothing are no folder either.
    for (const QString& text : {QString(), QStringLiteral("   "), QStringLiteral(" \"  \" ")}) {
        // In the third text the outer blanks go first, then the quotes, and what is left is again
        // two blanks. One pass of trimming would take them for a folder name.
        SCOPED_TRACE(text.toStdString());
        m_log = TShellLog();
        TMain_Form form(RecordingShell(m_log));
        form.show();
        form.Directory_Edit->setText(text);
        StartAndWait(form);
        // Comparing the whole vector also proves that exactly one box was shown.
        EXPECT_EQ(m_log.Errors,
                  std::vector<QString>{QStringLiteral("Не указана папка с файлами для проверки.")});
        EXPECT_TRUE(m_log.Opened.empty());
        EXPECT_FALSE(QFile::exists(TempFile(QStringLiteral("tarvello.html"))));
    }
}

// Each case fails for a different reason, and the first line of the error must name it along with
// the path as cleaned of blanks and quotes. The part kept in names begins with the closing
// quotation mark because it is appended directly to a path.
TEST_F(MainFormTest, RunThatReadsNoSzvmFileSaysWhyInItsOwnWords) {
    const QString noSzvm = DataPath(QStringLiteral("no_szvm"));
    const QString inSubfolder = DataPath(QStringLiteral("in_subfolder"));
    const QString missing = m_temp.path() + QStringLiteral("/нет такой папки");
    const QString file = DataPath(QStringLiteral("no_szvm/readme.txt"));
    const QString names = QStringLiteral(
        "» нет файлов СЗВ-М с именами вида ПФР_*.xml (файлы раздела 6 РСВ-1: PFR-700-Y-*.xml, "
        "расчёты РСВ: NO_RASCHSV_*.xml).");
    // The last two cases differ by what lies below the folder. Neither has matching files at the
    // top level, but in_subfolder has some deeper down, so its message also advises ticking the
    // subfolder box. Prepare leaves that box unticked.
    const struct {
        QString field;
        QString why;
    } cases[] = {
        {missing, QStringLiteral("Папка «") + missing + QStringLiteral("» не найдена.")},
        {QStringLiteral(" \"") + file + QStringLiteral("\" "),
         QStringLiteral("«") + file + QStringLiteral("» не является папкой.")},
        {noSzvm, QStringLiteral("В папке «") + noSzvm + names},
        {inSubfolder, QStringLiteral("В папке «") + inSubfolder + names +
                          QStringLiteral(" Такие файлы есть в подпапках: отметьте «Включая "
                                         "подпапки».")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        m_log = TShellLog();
        TMain_Form form(RecordingShell(m_log));
        Prepare(form, c.field, 0, 0);
        StartAndWait(form);
        EXPECT_EQ(m_log.Errors, std::vector<QString>{c.why + QLatin1Char('\n') + NoSZVMText});
        EXPECT_TRUE(m_log.Opened.empty());
        EXPECT_TRUE(m_log.Started.empty());
        // The button lists files that were found but not read. Here none were found, so there is
        // nothing to list.
        EXPECT_FALSE(form.Details_Button->isVisible());
    }
}

// Works on a copy of the test data, since it adds a damaged file and later deletes the good ones.
// Two readable files and one damaged file must give the counts 2 and 1.
TEST_F(MainFormTest, ResultLineCountsTheFilesAndListsThoseNotRead) {
    const QString folder = m_temp.path() + QStringLiteral("/отчёты");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& name :
         QDir(DataPath(QStringLiteral("two_months"))).entryList(QDir::Files)) {
        ASSERT_TRUE(QFile::copy(DataPath(QStringLiteral("two_months/")) + name,
                                folder + QLatin1Char('/') + name));
    }
    // The name fits the pattern ПФР_*.xml, so the file is picked up as a СЗВ-М report, but its
    // root element is not closed and reading it fails. It is closed before the run so that its
    // content is on disk.
    QFile broken(folder + QStringLiteral("/ПФР_обрезан.xml"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("<?xml version=\"1.0\"?><ЭДПФР>");
    broken.close();

    TMain_Form form(RecordingShell(m_log));
    Prepare(form, folder, 0, 0);
    StartAndWait(form);
    const QString page = TempFile(QStringLiteral("tarvello.html"));
    EXPECT_TRUE(m_log.Errors.empty());
    EXPECT_EQ(m_log.Opened, std::vector<QUrl>{QUrl::fromLocalFile(page)});
    EXPECT_EQ(
        form.Status_Label->text(),
        QStringLiteral("Прочитано файлов СЗВ-М: 2, РСВ-1: 0, РСВ: 0. Не удалось прочитать: 1. "
                       "Протокол: ") +
            page);
    EXPECT_TRUE(form.Status_Label->textInteractionFlags() & Qt::TextSelectableByMouse);
    ASSERT_TRUE(form.Details_Button->isVisible());
    QTest::mouseClick(form.Details_Button, Qt::LeftButton);
    EXPECT_EQ(m_log.Details,
              std::vector<QString>{QStringLiteral("ПФР_обрезан.xml — Не удалось прочитать файл.")});

    // Nothing readable: the same line and list, and the run's error.
    QFile::remove(folder + QStringLiteral("/") +
                  QDir(folder).entryList({QStringLiteral("*201701.xml")}).front());
    QFile::remove(folder + QStringLiteral("/") +
                  QDir(folder).entryList({QStringLiteral("*201702.xml")}).front());
    // Only the damaged file is left now: one found, none read. The status line then ends after the
    // counts, because no protocol was written whose path it could name.
    m_log = TShellLog();
    StartAndWait(form);
    EXPECT_EQ(m_log.Errors,
              std::vector<QString>{
                  QStringLiteral("Найдено файлов СЗВ-М: 1, но ни один не удалось прочитать.\n") +
                  NoSZVMText});
    EXPECT_EQ(
        form.Status_Label->text(),
        QStringLiteral("Прочитано файлов СЗВ-М: 0, РСВ-1: 0, РСВ: 0. Не удалось прочитать: 1."));
    EXPECT_TRUE(form.Details_Button->isVisible());

    // Another folder: the line and its list were about the last one.
    TypeText(form.Directory_Edit, QStringLiteral("2"));
    // Typing one more character is enough to make the field name another folder. The old counts
    // and the button for the list vanish at once, before a new run.
    EXPECT_EQ(form.Status_Label->text(), QString());
    EXPECT_FALSE(form.Details_Button->isVisible());

    // Calculations of contributions are counted as such.
    m_log = TShellLog();
    // The form is still the same one, which shows that the counts start afresh with each run. The
    // text is compared by its beginning because the protocol's path follows.
    Prepare(form, DataPath(QStringLiteral("../../../tests/data/zorvan/rsv2017")), 0, 0);
    StartAndWait(form);
    EXPECT_TRUE(form.Status_Label->text().startsWith(
        QStringLiteral("Прочитано файлов СЗВ-М: 7, РСВ-1: 0, РСВ: 2. Протокол: ")))
        << form.Status_Label->text().toStdString();
}

TEST_F(MainFormTest, ExtraChecksCanBeChangedForTheShortFormOnly) {
    TMain_Form form(RecordingShell(m_log));
    form.show();
    EXPECT_TRUE(form.ExtraChecks_CheckBox->isEnabled());
    // The box is ticked while it is enabled; a disabled check box ignores clicks. The tick has to
    // survive the switch to the full form and back.
    QTest::mouseClick(form.ExtraChecks_CheckBox, Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    ClickRadio(form.ProtForm_Group->Item(1));
    EXPECT_FALSE(form.ExtraChecks_CheckBox->isEnabled());
    // The choice is kept for the short form.
    EXPECT_TRUE(form.ExtraChecks_CheckBox->isChecked());
    ClickRadio(form.ProtForm_Group->Item(0));
    EXPECT_TRUE(form.ExtraChecks_CheckBox->isEnabled());
    EXPECT_TRUE(form.ExtraChecks_CheckBox->isChecked());

    // A stored full form shows it disabled from the start.
    ClickRadio(form.ProtForm_Group->Item(1));
    // Closing stores both the full form and the tick. The second form reads them when shown and
    // must disable the box itself, since nobody clicks a radio button there.
    form.close();
    TMain_Form again(RecordingShell(m_log));
    again.show();
    ASSERT_TRUE(again.ProtForm_Group->Item(1)->isChecked());
    EXPECT_FALSE(again.ExtraChecks_CheckBox->isEnabled());
    EXPECT_TRUE(again.ExtraChecks_CheckBox->isChecked());
}

TEST_F(MainFormTest, XlsxRunOpensTheWorkbookInCalcWithoutTheXmlFilter) {
    // The third format is offered by builds that can write xlsx, so the test is skipped in others
    // instead of failing.
    if (!xlsxbook::Available()) GTEST_SKIP() << "this build writes no xlsx workbooks";
    QFile localc(m_bin.path() + QStringLiteral("/localc"));
    ASSERT_TRUE(localc.open(QIODevice::WriteOnly));
    // The content does not matter, as the recording shell notes the start and launches nothing.
    // The file needs the right name, a place on PATH and the executable bit.
    localc.write("#!/bin/sh\n");
    localc.setPermissions(localc.permissions() | QFileDevice::ExeOwner);
    localc.close();
    TMain_Form form(RecordingShell(m_log));
    ASSERT_EQ(form.ProtFormat_Group->Count(), 3);
    EXPECT_EQ(form.ProtFormat_Group->Item(2)->text(), QStringLiteral("Excel (xlsx)"));
    // The format constant serves as the index of the radio item as well, so the order of the items
    // and the numbering of formats have to agree.
    Prepare(form, DataPath(QStringLiteral("two_months")), 0, zorvan::XlsxFormat);
    StartAndWait(form);
    const QString book = TempFile(QStringLiteral("tarvello.xlsx"));
    EXPECT_TRUE(m_log.Errors.empty());
    ASSERT_EQ(m_log.Started.size(), 1u);
    EXPECT_EQ(m_log.Started[0].Program, m_bin.path() + QStringLiteral("/localc"));
    // The book is the sole argument. A workbook in XML is started with an import filter before it,
    // which an xlsx file does without.
    EXPECT_EQ(m_log.Started[0].Arguments, QStringList{book});
    QFile file(book);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // An xlsx workbook is a zip archive, and those begin with the letters PK. This tells it from
    // the XML workbook under a wrong extension.
    EXPECT_EQ(file.read(2), QByteArray("PK"));
}

// The gate wraps the shell before the form receives it, and stands before the form so that it is
// destroyed later.
TEST_F(MainFormTest, DuringARunTheFormIsDisabledAndInputIsNotReplayed) {
    TShell shell = RecordingShell(m_log);
    TGate gate;
    gate.Wrap(shell);
    TMain_Form form(shell);
    Prepare(form, DataPath(QStringLiteral("two_months")), 0, 0);
    QTest::mouseClick(form.Start_Button, Qt::LeftButton);
    ASSERT_TRUE(form.IsRunning());
    // Once the label shows this step, the run has reached the gate and cannot go past it. The
    // checks below thus look at a running form however fast the machine is.
    ASSERT_TRUE(QTest::qWaitFor(
        [&form] { return form.Status_Label->text() == QStringLiteral("Сверка"); }, 30000));
    EXPECT_TRUE(form.Progress_Bar->isVisible());
    EXPECT_EQ(form.cursor().shape(), Qt::BusyCursor);
    // The list type is spelled out because the controls have different classes, and plain braces
    // would give the loop no common type.
    for (const QWidget* input : std::initializer_list<const QWidget*>{
             form.Directory_Edit, form.Browse_Button, form.SubDirs_CheckBox, form.ProtForm_Group,
             form.Start_Button, form.ProtFormat_Group, form.ExtraChecks_CheckBox}) {
        SCOPED_TRACE(input->objectName().toStdString());
        EXPECT_FALSE(input->isEnabled());
    }
    // What the user does meanwhile is neither done now nor later.
    ClickRadio(form.ProtForm_Group->Item(1));
    // Each of these would have an effect if it were queued and delivered after the run: a second
    // run, a folder picker, an extra letter in the field.
    QTest::mouseClick(form.Start_Button, Qt::LeftButton);
    QTest::mouseClick(form.Browse_Button, Qt::LeftButton);
    TypeText(form.Directory_Edit, QStringLiteral("x"));
    QTest::keyClick(form.Directory_Edit, Qt::Key_Return);

    gate.Open();
    ASSERT_TRUE(WaitForRunEnd(form));
    // Gives any input held back a chance to take effect before the checks. A replayed start would
    // make two opened pages instead of one.
    FlushEvents();
    EXPECT_FALSE(form.IsRunning());
    EXPECT_EQ(m_log.Opened.size(), 1u);
    EXPECT_TRUE(m_log.BrowseStarts.empty());
    EXPECT_TRUE(form.ProtForm_Group->Item(0)->isChecked());
    EXPECT_EQ(form.Directory_Edit->text(), DataPath(QStringLiteral("two_months")));
    EXPECT_TRUE(form.Start_Button->isEnabled());
    EXPECT_TRUE(form.ExtraChecks_CheckBox->isEnabled());
    EXPECT_FALSE(form.Progress_Bar->isVisible());
    EXPECT_NE(form.cursor().shape(), Qt::BusyCursor);
}

// Plays both answers to the question. After a no, the run goes on, writes its page and opens it in
// a window still there. After a yes, the window closes once the run has stopped, with no page
// written and none opened.
TEST_F(MainFormTest, ClosingDuringARunAsksAndStopsCleanly) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop);
        m_log = TShellLog();
        m_log.Answer = stop;
        // Both passes use the same file name. Without this the page left by the first pass would
        // look like one written by the stopped run.
        QFile::remove(TempFile(QStringLiteral("tarvello.html")));
        TShell shell = RecordingShell(m_log);
        TGate gate;
        gate.Wrap(shell);
        TMain_Form form(shell);
        Prepare(form, DataPath(QStringLiteral("two_months")), 0, 0);
        QTest::mouseClick(form.Start_Button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor(
            [&form] { return form.Status_Label->text() == QStringLiteral("Сверка"); }, 30000));
        form.close();
        // The window stays in either case at first. Even after a yes it waits for the run to end,
        // and the run is still held at the gate.
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(
            m_log.Questions,
            std::vector<QString>{QStringLiteral("Сверка ещё идёт. Остановить её и закрыть окно?")});
        gate.Open();
        ASSERT_TRUE(WaitForRunEnd(form));
        FlushEvents();
        EXPECT_EQ(form.isVisible(), !stop);
        EXPECT_EQ(QFile::exists(TempFile(QStringLiteral("tarvello.html"))), !stop);
        EXPECT_EQ(m_log.Opened.size(), stop ? 0u : 1u);
        EXPECT_TRUE(m_log.Errors.empty());
    }
}

// Covers blanks, straight quotes and Russian quotes around the path, alone or combined. The run
// must start from the Enter key, so the test does not use StartAndWait, which clicks the button.
TEST_F(MainFormTest, EnterStartsARunWithTheFieldTrimmedOfBlanksAndQuotes) {
    const QString folder = DataPath(QStringLiteral("two_months"));
    for (const QString& field : {QStringLiteral("  ") + folder + QStringLiteral(" "),
                                 QStringLiteral("\"") + folder + QStringLiteral("\""),
                                 QStringLiteral(" «") + folder + QStringLiteral("» ")}) {
        SCOPED_TRACE(field.toStdString());
        m_log = TShellLog();
        TMain_Form form(RecordingShell(m_log));
        Prepare(form, field, 0, 0);
        QTest::keyClick(form.Directory_Edit, Qt::Key_Return);
        ASSERT_TRUE(WaitForRunEnd(form));
        EXPECT_TRUE(m_log.Errors.empty());
        EXPECT_EQ(m_log.Opened.size(), 1u);
        // The cleaned path is written back into the field as well as being used for the run.
        EXPECT_EQ(form.Directory_Edit->text(), folder);
    }
}

// A dropped file stands for the folder that holds it. A web address is refused and leaves the
// field alone; its want value is not used, because the last check expects the earlier text for
// addresses that are not local.
TEST_F(MainFormTest, DroppedFolderOrFileFillsTheFolderField) {
    const QString folder = DataPath(QStringLiteral("no_szvm"));
    TMain_Form form(RecordingShell(m_log));
    form.show();
    const struct {
        QList<QUrl> urls;
        QString want;
    } cases[] = {
        {{QUrl::fromLocalFile(folder)}, folder},
        {{QUrl::fromLocalFile(folder + QStringLiteral("/readme.txt"))}, folder},
        {{QUrl(QStringLiteral("https://example.org/"))}, folder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.urls.front().toString().toStdString());
        form.Directory_Edit->setText(QStringLiteral("/before"));
        QMimeData data;
        data.setUrls(c.urls);
        const QPoint at = form.Directory_Edit->geometry().center();
        // The events are sent straight to the form, so this tests its own handling and not that of
        // the line edit lying at that point.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&form, &enter);
        const bool accepted = enter.isAccepted();
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Qt delivers a drop only where the preceding enter event was accepted, and the test keeps
        // to that. A refused enter therefore ends the case without a drop.
        if (accepted) QApplication::sendEvent(&form, &drop);
        EXPECT_EQ(form.Directory_Edit->text(),
                  c.urls.front().isLocalFile() ? c.want : QStringLiteral("/before"));
    }
}

// The first folder yields a protocol and the second does not. After a restart only the first is
// suggested, although the second was the last in the field and is what the Directory setting
// holds.
TEST_F(MainFormTest, FoldersOfRunsThatWroteAProtocolAreOfferedLater) {
    const QString good = DataPath(QStringLiteral("two_months"));
    const QString bad = DataPath(QStringLiteral("no_szvm"));
    {
        TMain_Form form(RecordingShell(m_log));
        form.show();
        for (const QString& folder : {good, bad}) {
            form.Directory_Edit->setText(folder);
            StartAndWait(form);
        }
        form.close();
    }
    TMain_Form form(RecordingShell(m_log));
    form.show();
    // The list is read by a new form, so it must have passed through the settings. The completer
    // has to offer the same single entry.
    EXPECT_EQ(form.Config.RecentDirs, QStringList{good});
    const QCompleter* completer = form.Directory_Edit->completer();
    ASSERT_NE(completer, nullptr);
    EXPECT_EQ(completer->model()->rowCount(), 1);
    EXPECT_EQ(completer->model()->index(0, 0).data().toString(), good);
    // The other four keep their names and types.
    const auto settings = OpenSettings();
    EXPECT_EQ(settings->value(QStringLiteral("Directory")).toString(), bad);
    EXPECT_EQ(settings->value(QStringLiteral("ProtType")).toString(), QStringLiteral("0"));
}

// Runs the same form twice, first with a working default application and then without one.
TEST_F(MainFormTest, HtmlRunWritesThePageIntoTempAndOpensItWithTheDefaultApplication) {
    TMain_Form form(RecordingShell(m_log));
    Prepare(form, DataPath(QStringLiteral("two_months")), 0, 0);
    StartAndWait(form);
    const QString page = TempFile(QStringLiteral("tarvello.html"));
    // The message after << is evaluated only if the check fails. Then there is at least one error
    // and front() is valid.
    EXPECT_TRUE(m_log.Errors.empty()) << m_log.Errors.front().toStdString();
    EXPECT_EQ(m_log.Opened, std::vector<QUrl>{QUrl::fromLocalFile(page)});
    EXPECT_TRUE(m_log.Started.empty());
    EXPECT_GT(QFileInfo(page).size(), 0);
    // The employees' data in a shared temporary folder is for the user's eyes only.
    EXPECT_EQ(QFileInfo(page).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                               QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    // No application to show it: a box with the path.
    m_log = TShellLog();
    m_log.OpenSucceeds = false;
    // The form sees the changed answer because its shell refers to m_log itself. The protocol is
    // still written when it cannot be opened, so the box can name the file.
    StartAndWait(form);
    EXPECT_EQ(m_log.Errors,
              std::vector<QString>{
                  QStringLiteral("Не удалось открыть протокол в браузере.\nПротокол записан в "
                                 "файл:\n") +
                  page});
}

// The stages build on each other and must stay in this order. Each adds a file and removes none:
// first soffice, then the desktop entry, then localc. The last stages thus show that localc wins
// while soffice is still there.
TEST_F(MainFormTest, WorkbookRunOpensTheWorkbookWithCalcOrTheDefaultApplication) {
    const QString filter = QStringLiteral("--infilter=MS Excel 2003 XML");
    const QString book = TempFile(QStringLiteral("tarvello.xml"));
    // The file is closed when the lambda returns, so it is complete on disk before the next run
    // looks for it.
    const auto makeExecutable = [this](const QString& name) {
        QFile file(m_bin.path() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    };
    // The entry may stay empty, since the file's presence under this name is enough for the form
    // to take Calc as installed.
    const auto installCalcEntry = [this] {
        ASSERT_TRUE(QDir(m_data.path()).mkpath(QStringLiteral("applications")));
        QFile entry(m_data.path() + QStringLiteral("/applications/libreoffice-calc.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    };
    // A new form is built for each stage, so nothing an earlier form knew about the installed
    // programs is carried over. Format 1 is the XML workbook.
    const auto run = [&](bool startSucceeds = true) {
        m_log = TShellLog();
        m_log.StartSucceeds = startSucceeds;
        TMain_Form form(RecordingShell(m_log));
        Prepare(form, DataPath(QStringLiteral("two_months")), 0, 1);
        StartAndWait(form);
        EXPECT_GT(QFileInfo(book).size(), 0);
    };
    // Checks just the ending, which is what these failures have in common: the user must learn
    // where the workbook was written.
    const auto errorNamesTheBook = [&] {
        ASSERT_EQ(m_log.Errors.size(), 1u);
        EXPECT_TRUE(m_log.Errors[0].endsWith(QStringLiteral("Протокол записан в файл:\n") + book))
            << m_log.Errors[0].toStdString();
    };

    // No Calc at all, or a suite without Calc's window: a box with the path, never the
    // workbook's XML in a browser.
    makeExecutable(QStringLiteral("soffice"));
    run();
    EXPECT_TRUE(m_log.Started.empty());
    EXPECT_TRUE(m_log.Opened.empty());
    errorNamesTheBook();

    // Calc registered on the desktop, started through the suite's launcher.
    installCalcEntry();
    run();
    ASSERT_EQ(m_log.Started.size(), 1u);
    EXPECT_EQ(m_log.Started[0].Program, m_bin.path() + QStringLiteral("/soffice"));
    // The launcher serves the whole suite and needs --calc to choose the program. localc is Calc
    // already and gets the filter and the book alone.
    EXPECT_EQ(m_log.Started[0].Arguments, (QStringList{QStringLiteral("--calc"), filter, book}));
    EXPECT_TRUE(m_log.Opened.empty());

    // Debian's own Calc command comes first.
    makeExecutable(QStringLiteral("localc"));
    run();
    ASSERT_EQ(m_log.Started.size(), 1u);
    EXPECT_EQ(m_log.Started[0].Program, m_bin.path() + QStringLiteral("/localc"));
    EXPECT_EQ(m_log.Started[0].Arguments, (QStringList{filter, book}));
    EXPECT_TRUE(m_log.Errors.empty());

    // Calc that cannot be started.
    run(false);
    // A single attempt: after localc fails to start, soffice is not tried although it is present,
    // and the error box follows.
    EXPECT_EQ(m_log.Started.size(), 1u);
    errorNamesTheBook();
}

// Each option is shown to reach the run by its effect: without subfolders there is an error, with
// them a page, and the two protocol forms give different pages.
TEST_F(MainFormTest, RunHandsOverTheSubfolderFlagAndTheProtocolForm) {
    const QString folder = DataPath(QStringLiteral("in_subfolder"));
    TMain_Form form(RecordingShell(m_log));
    Prepare(form, folder, 0, 0, false);
    StartAndWait(form);
    ASSERT_EQ(m_log.Errors.size(), 1u);
    EXPECT_TRUE(m_log.Errors[0].endsWith(NoSZVMText));

    const QString page = TempFile(QStringLiteral("tarvello.html"));
    // Each run writes to the same file name, so the content is read and returned before the next
    // call overwrites it. Prepare does not touch the extra checks box, which lets the test set it
    // between calls.
    const auto pageFor = [&](int protType) {
        m_log = TShellLog();
        Prepare(form, folder, protType, 0, true);
        StartAndWait(form);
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
    // The text is searched as windows-1251 bytes, the encoding of the page. The earlier short
    // page, made from the same folder without the tick, serves for comparison.
    EXPECT_TRUE(pageFor(0).contains(summary));
    EXPECT_FALSE(shortPage.contains(summary));
}

TEST_F(MainFormTest, ProtocolThatCannotBeWrittenShowsTheErrorAndTheWindowStaysUsable) {
    const QString missing = m_temp.path() + QStringLiteral("/нет такой папки");
    TMain_Form form(RecordingShell(m_log));
    Prepare(form, DataPath(QStringLiteral("two_months")), 0, 0);
    {
        // Sets TEMP for one run only and puts the fixture's value back at the end of the block.
        // The form is already built, so this also shows that the protocol's path is worked out for
        // each run and not once at the start.
        const TEnvironment temp("TEMP", missing.toLocal8Bit());
        StartAndWait(form);
    }
    ASSERT_EQ(m_log.Errors.size(), 1u);
    EXPECT_EQ(m_log.Errors[0],
              QStringLiteral("Не удалось записать протокол в файл\n") + missing +
                  QStringLiteral("/tarvello.html\nПричина: не удалось создать файл: папка не "
                                 "найдена.\nПроверьте, что папка существует и в неё можно "
                                 "записывать."));
    EXPECT_TRUE(m_log.Opened.empty());
    EXPECT_EQ(form.Status_Label->text(), QStringLiteral("Протокол не записан."));

    // The log is not cleared before this second run. One error still means that the run added
    // none, and one opened page that it succeeded.
    StartAndWait(form);
    EXPECT_EQ(m_log.Errors.size(), 1u);
    EXPECT_EQ(m_log.Opened.size(), 1u);
}

// A protocol name in TEMP that leads to one of the reports read: the report stays as it was and
// the error box says why.
TEST_F(MainFormTest, ProtocolThatWouldReplaceAReportShowsTheErrorBox) {
    // The reports lie outside the folder that TEMP names, so the link alone connects the
    // protocol's path with them.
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
    // Closed here so that the same object can be opened again after the run and read from the
    // beginning.
    original.close();
    const QString page = TempFile(QStringLiteral("tarvello.html"));
    // Creates a link at the protocol's path that points to the report. Writing through that path
    // would overwrite the report.
    ASSERT_TRUE(QFile::link(report, page));

    TMain_Form form(RecordingShell(m_log));
    Prepare(form, folder, 0, 0);
    StartAndWait(form);
    EXPECT_EQ(m_log.Errors,
              std::vector<QString>{
                  QStringLiteral("Протокол нельзя записать поверх файла отчётности: ") + page});
    EXPECT_TRUE(m_log.Opened.empty());
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before);
    // The link must still be a link: it was neither deleted nor replaced by a new file.
    EXPECT_TRUE(QFileInfo(page).isSymLink());
}

// The picker is opened twice, cancelled the first time and answered the second.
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
    // Both starts are the old folder: cancelling kept it in the field, and the second picker was
    // opened before its answer replaced it.
    EXPECT_EQ(m_log.BrowseStarts,
              (std::vector<QString>{QStringLiteral("/srv/отчёты"), QStringLiteral("/srv/отчёты")}));
}

TEST_F(MainFormTest, SiteLabelOpensTheProgramsPage) {
    TMain_Form form(RecordingShell(m_log));
    form.show();
    QTest::mouseClick(form.Site_Label, Qt::LeftButton);
    // The constant is converted to UTF-8 before comparing, since it is held in windows-1251.
    EXPECT_EQ(
        m_log.Opened,
        std::vector<QUrl>{QUrl(QString::fromStdString(cp1251::ToUtf8(constants::SiteAddress)))});
}

// Guards the fixed layout against clipped texts, using the metrics of the fonts in effect. A
// longer caption or a larger font fails here before a user sees it cut off.
TEST_F(MainFormTest, SingleLineTextsFitTheirControls) {
    TMain_Form form(RecordingShell(m_log));
    form.show();
    for (const QLabel* label : std::initializer_list<const QLabel*>{
             form.Label2, form.Label3, form.Version_Label, form.Debug_Label, form.Directory_Caption,
             form.Label4, form.Site_Label}) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
        // One pixel of excess line height is tolerated.
        EXPECT_LE(label->fontMetrics().height(), label->height() + 1);
    }
    // The instruction wraps: all its lines must fit the label's height.
    EXPECT_LE(form.Label1->heightForWidth(form.Label1->width()), form.Label1->height());
    for (const QCheckBox* box : {form.SubDirs_CheckBox, form.ExtraChecks_CheckBox}) {
        SCOPED_TRACE(box->objectName().toStdString());
        EXPECT_LE(box->sizeHint().width(), box->width());
        // bottom() is the last row of pixels inside the box, so equality with the group's top
        // would mean an overlap of one pixel at most.
        EXPECT_LE(box->geometry().bottom(), form.ProtForm_Group->y());
    }
    for (const TRadioGroup* group : {form.ProtForm_Group, form.ProtFormat_Group}) {
        for (int i = 0; i < group->Count(); ++i) {
            const QRadioButton* item = group->Item(i);
            SCOPED_TRACE(item->text().toStdString());
            EXPECT_LE(item->sizeHint().width(), item->width());
            // Keeps the item below the title in the group's frame, which takes one line of the
            // group's font. The next check keeps it within the group at the other end.
            EXPECT_GE(item->y(), group->fontMetrics().height());
            EXPECT_LE(item->geometry().bottom(), group->height() - 1);
            EXPECT_GE(item->height(), item->sizeHint().height());
        }
    }
}

// The darkness of a text drawn black on white, at a scaling of the screen.
double Ink(const QFont& font, const QString& text, qreal scale) {
    // At a scale of 1.5 the image has 450 by 45 pixels, while the painter goes on using 300 by 30
    // units because of the pixel ratio. Sums are therefore comparable only between texts drawn at
    // the same scale.
    QImage image(QSize(300, 30) * scale, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(2, 20, text);
    // Painting has to be finished before the pixels are read.
    painter.end();
    double ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        // A white pixel adds 0 and a black one 255, with the grey of smoothed edges in between.
        // width() and height() count real pixels, so the scaled image is covered whole.
        for (int x = 0; x < image.width(); ++x) ink += 255 - qGray(image.pixel(x, y));
    }
    return ink;
}

TEST_F(MainFormTest, TitleIsDrawnInARealBoldFace) {
    TMain_Form form(RecordingShell(m_log));
    form.show();
    for (const qreal scale : {1.0, 1.5}) {
        SCOPED_TRACE(scale);
        const double bold = Ink(form.Label2->font(), form.Label2->text(), scale);
        // Draws the title's text again in the font of another label. With the same letters in
        // both, the difference in darkness comes from the fonts.
        const double regular = Ink(form.Label3->font(), form.Label2->text(), scale);
        // If the regular text sums to 100000, for example, the bold one must exceed 140000. The
        // second scale checks that the difference holds on a scaled screen too.
        EXPECT_GT(bold, 1.4 * regular);
    }
}

// Tries a small and a large font to show that the placement follows the font and does not depend
// on fixed positions.
TEST_F(MainFormTest, RadioItemsStayInsideTheirFramesAtLargerFonts) {
    TMain_Form form(RecordingShell(m_log));
    form.show();
    for (TRadioGroup* group : {form.ProtForm_Group, form.ProtFormat_Group}) {
        for (const int pixels : {11, 17}) {
            SCOPED_TRACE(group->title().toStdString() + " " + std::to_string(pixels));
            QFont font = group->font();
            font.setPixelSize(pixels);
            group->setFont(font);
            // Asks for the new placement after the font has changed, so the geometry read below
            // belongs to the new size.
            group->PlaceItems();
            const QRect inside = group->ContentsRect();
            for (int i = 0; i < group->Count(); ++i) {
                const QRadioButton* item = group->Item(i);
                EXPECT_TRUE(inside.contains(item->geometry())) << item->text().toStdString();
                EXPECT_GE(item->height(), item->sizeHint().height());
            }
        }
    }
    // At the window's own font both groups end above the note below them.
    TMain_Form fresh(RecordingShell(m_log));
    // Uses a new form, as the groups of the first one still have the large font. This form is not
    // shown, so the placement must already be right after construction.
    for (const TRadioGroup* group : {fresh.ProtForm_Group, fresh.ProtFormat_Group}) {
        EXPECT_LT(group->geometry().bottom(), fresh.Label4->y());
    }
}

// The box is only built and inspected. Showing it modally would block the test until someone
// pressed the button.
TEST(ErrorBox, IsCaptionedErrorWithTheErrorIcon) {
    const auto box = CreateErrorBox(nullptr, QStringLiteral("Не указана папка"));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Ошибка"));
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->text(), QStringLiteral("Не указана папка"));
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(box->button(QMessageBox::Ok)->text(), QStringLiteral("ОК"));
}

TEST(Translations, QtsOwnButtonsSpeakRussian) {
    // The test main installs them as the program's main does.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Сверка"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // The & that marks a keyboard shortcut is removed before comparing, so the check depends on
    // the word alone and not on which letter is marked.
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Да"));
    EXPECT_EQ(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Нет"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')),
              QStringLiteral("Отмена"));
}

TEST(ErrorMessage, ShowsTheUtf8TextAsItIs) {
    // «РЁ» is D0 A8 in windows-1251, a valid UTF-8 sequence: nothing is guessed.
    const std::string utf8 = "Не удалось записать протокол в файл «/tmp/РЁ.html»: это папка";
    // The text must come through unchanged even where its bytes could be read in another encoding.
    EXPECT_EQ(ErrorMessage(std::runtime_error(utf8)), QString::fromStdString(utf8));
    const protwriter::TWriteError error("/tmp/РЁ.html", "это папка");
    // A write error built from a path and a reason must give exactly the sentence above: the path
    // in Russian quotes, a colon and the reason.
    EXPECT_EQ(ErrorMessage(error), QString::fromStdString(utf8));
}

}  // namespace
}  // namespace tarvello::mainform
