/*
 * Drives the folder dialog over a real folder tree made afresh for each test. Most tests build the
 * dialog directly, act on its tree or buttons and compare the selected folder, the answer or the
 * status line. The tree's file system model lists folders in the background, so tests that depend
 * on its rows run the event loop until they arrive. BrowseForFolder blocks until its dialog
 * closes, so there a timer started beforehand plays the user.
 */
#include "app/dirselect.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace tarvello::dirselect {
namespace {

const QString Request = QStringLiteral("Пожалуйста, выберите папку.");

// Qt builds paths with forward slashes, while the dialog answers with the platform's separators,
// so expected paths are converted before comparing.
QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

// A folder "Отчёты" with a subfolder "2017" and a report file, in a fresh temporary folder.
class FolderDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        // Creates both levels in one call. A failed assertion in SetUp keeps the test body from
        // running on an incomplete tree.
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("Отчёты/2017")));
        QFile report(Reports() + QStringLiteral("/ПФР_1.xml"));
        // Opening for writing is enough to create the file; it stays empty and is closed when the
        // object goes out of scope.
        ASSERT_TRUE(report.open(QIODevice::WriteOnly));
    }
    QString Reports() const { return m_root.path() + QStringLiteral("/Отчёты"); }
    QString Year() const { return Reports() + QStringLiteral("/2017"); }

    QTemporaryDir m_root;
};

TEST_F(FolderDialogTest, IsTitledAndAsksForAFolderFromTheStart) {
    TFolderDialog dialog(nullptr, Reports());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Выбор папки"));
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.StatusLine()->text(), Request);
}

TEST_F(FolderDialogTest, ButtonsSpeakRussian) {
    const TFolderDialog dialog(nullptr, QString());
    EXPECT_EQ(dialog.Buttons()->button(QDialogButtonBox::Ok)->text(), QStringLiteral("ОК"));
    EXPECT_EQ(dialog.Buttons()->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
}

TEST_F(FolderDialogTest, SelectsAnExistingInitialFolder) {
    TFolderDialog dialog(nullptr, Reports());
    EXPECT_EQ(dialog.SelectedFolder(), Native(Reports()));
    EXPECT_TRUE(dialog.Buttons()->button(QDialogButtonBox::Ok)->isEnabled());
}

TEST_F(FolderDialogTest, KeepsTheInitialFolderInSightWhileTheTreeFillsIn) {
    // Many folders sort before the chosen one and are listed only after the dialog opens.
    for (int i = 0; i < 80; ++i) {
        // The numbers are padded to two digits, giving 2016-00 to 2016-79, which all sort before
        // 2017 and push the chosen folder down to the last row.
        ASSERT_TRUE(
            QDir(Reports()).mkdir(QStringLiteral("2016-%1").arg(i, 2, 10, QLatin1Char('0'))));
    }
    TFolderDialog dialog(nullptr, Year());
    dialog.show();
    QTreeView* tree = dialog.Tree();
    const auto inSight = [tree] {
        return tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex()));
    };
    // Counts the rows beside the current folder, that is, the children of its parent.
    const auto below = [tree] { return tree->model()->rowCount(tree->currentIndex().parent()); };
    // The 80 new folders and 2017 make 81. Waiting for all of them first matters: in a half-filled
    // list the folder could be in sight without any scrolling.
    ASSERT_TRUE(QTest::qWaitFor([&] { return below() == 81; }));
    // Scrolling may follow the arrival of the rows, so this is waited for as well.
    EXPECT_TRUE(QTest::qWaitFor(inSight));
    EXPECT_EQ(dialog.SelectedFolder(), Native(Year()));
}

TEST_F(FolderDialogTest, StartsAtTheDesktopOrHomeWithoutAUsableInitialFolder) {
    const QByteArray oldHome = qgetenv("HOME");
    // On Unix Qt takes the home folder from HOME, so the test can decide whether a Desktop exists
    // there.
    qputenv("HOME", m_root.path().toLocal8Bit());
    // No folder and a folder that does not exist are treated alike: without a Desktop, both lead
    // to home.
    for (const QString& initial : {QString(), m_root.path() + QStringLiteral("/нет такой")}) {
        SCOPED_TRACE(initial.toStdString());
        EXPECT_EQ(TFolderDialog(nullptr, initial).SelectedFolder(), Native(m_root.path()));
    }
    // Made only after the checks above, since a Desktop takes precedence over home once it exists.
    ASSERT_TRUE(QDir(m_root.path()).mkdir(QStringLiteral("Desktop")));
    EXPECT_EQ(TFolderDialog(nullptr, QString()).SelectedFolder(),
              Native(m_root.path() + QStringLiteral("/Desktop")));
    // The environment belongs to the whole process, so later tests would otherwise see the
    // temporary home.
    qputenv("HOME", oldHome);
}

TEST_F(FolderDialogTest, AsksForAFolderAgainAfterEveryChangeOfSelection) {
    TFolderDialog dialog(nullptr, Reports());
    // A marker text: finding the request again afterwards proves that the change of selection
    // wrote it.
    dialog.StatusLine()->setText(QStringLiteral("прежний текст"));
    ASSERT_TRUE(dialog.SelectFolder(Year()));
    EXPECT_EQ(dialog.StatusLine()->text(), Request);
    EXPECT_EQ(dialog.SelectedFolder(), Native(Year()));
}

TEST_F(FolderDialogTest, ShowsFoldersButNoFiles) {
    TFolderDialog dialog(nullptr, Reports());
    auto* model = qobject_cast<QFileSystemModel*>(dialog.Tree()->model());
    ASSERT_NE(model, nullptr);
    // Watching starts before the folder is expanded, so that its loading signal cannot be missed.
    QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
    const QModelIndex reports = model->index(Reports());
    dialog.Tree()->expand(reports);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        for (const auto& args : loaded) {
            // The signal comes once per folder loaded, parents included, so the recorded ones are
            // searched for this folder. Comparing as QDir ignores differences in how the path is
            // written.
            if (QDir(args.at(0).toString()) == QDir(Reports())) return true;
        }
        return false;
    }));
    // The folder holds a subfolder and a report, so a single row means the file was filtered out.
    ASSERT_EQ(model->rowCount(reports), 1);
    EXPECT_EQ(model->index(0, 0, reports).data().toString(), QStringLiteral("2017"));
    EXPECT_FALSE(dialog.SelectFolder(Reports() + QStringLiteral("/ПФР_1.xml")));
}

TEST_F(FolderDialogTest, AnswersTheFolderOnOkAndNothingOnCancel) {
    TFolderDialog confirmed(nullptr, Year());
    // Shown without exec, which would block; the click is handled before mouseClick returns, so
    // the result can be read straight away.
    confirmed.show();
    QTest::mouseClick(confirmed.Buttons()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(confirmed.result(), QDialog::Accepted);
    EXPECT_EQ(confirmed.Answer(), Native(Year()));

    TFolderDialog cancelled(nullptr, Year());
    cancelled.show();
    QTest::mouseClick(cancelled.Buttons()->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    // The folder was still selected in the tree, but a cancelled dialog must not answer it.
    EXPECT_EQ(cancelled.Answer(), QString());
}

// The dialog is closed from a timer the moment it is open, as a user would close it.
QString BrowseAndClose(const QString& initial, bool confirm) {
    QTimer closer;
    closer.setInterval(20);
    int ticks = 0;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        // Null while no modal window is open, and also when the modal window is of another type.
        auto* dialog = qobject_cast<TFolderDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr) {
            confirm ? dialog->accept() : dialog->reject();
        } else if (++ticks > 250) {
            // With a tick every 20 ms, 250 ticks allow about five seconds for the dialog to open.
            // After that the failure is recorded and the event loops are told to end, so the test
            // does not hang.
            ADD_FAILURE() << "the folder dialog did not open";
            QApplication::exit();
        }
    });
    // Must start before the blocking call below; the dialog's own event loop then delivers the
    // ticks. The timer ends with this function.
    closer.start();
    return BrowseForFolder(nullptr, initial);
}

TEST_F(FolderDialogTest, BrowseForFolderAnswersTheChoiceOrAnEmptyTextOnCancel) {
    EXPECT_EQ(BrowseAndClose(Year(), true), Native(Year()));
    EXPECT_EQ(BrowseAndClose(Year(), false), QString());
}

}  // namespace
}  // namespace tarvello::dirselect
