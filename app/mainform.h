// The program's one window: the user's choices, the start of a run and the opening of its protocol.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/config.h"
#include "engine/zorvan.h"

class QButtonGroup;
class QCheckBox;
class QCompleter;
class QLineEdit;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStringListModel;
class QThread;

namespace tarvello::mainform {

// The platform services the window calls, and the run itself. The window holds its own copy,
// so tests hand it recorders and never wait on a modal dialog or start a viewer.
struct TShell {
    // The modal box with the error icon captioned "Ошибка".
    std::function<void(QWidget* owner, const QString& text)> ShowError;
    // A modal box with a list to read (the files not read).
    std::function<void(QWidget* owner, const QString& text)> ShowDetails;
    // A modal question answered yes (true) or no.
    std::function<bool(QWidget* owner, const QString& question)> Ask;
    // The folder picker: the chosen folder, or an empty text on cancel.
    std::function<QString(QWidget* owner, const QString& initialFolder)> BrowseForFolder;
    // Starts a program with arguments, maximised where the platform allows; not waited for.
    // False when it could not be started.
    std::function<bool(const QString& program, const QStringList& arguments)> StartProgram;
    // Opens a document or a web page with the desktop's default application; false when no
    // application could be asked to.
    std::function<bool(const QUrl& url)> OpenUrl;
    // Carries out a prepared run; called on the run's own thread.
    std::function<void(zorvan::TZorvanApp& run)> Run;
};

// The real services of the platform.
TShell PlatformShell();

// The error box the platform shell shows (modal, Critical icon, caption "Ошибка", one OK button).
std::unique_ptr<QMessageBox> CreateErrorBox(QWidget* owner, const QString& text);

// A program with its arguments.
struct TProgram {
    QString Program;
    QStringList Arguments;
};

// The program that opens a protocol workbook of the format (zorvan::WorkbookFormat or
// XlsxFormat): "excel.exe" with the path on Windows; elsewhere LibreOffice Calc when it is
// installed, told the Excel 2003 workbook's filter. Nothing when the desktop's default
// application must do.
std::optional<TProgram> SpreadsheetProgram(const QString& path,
                                           int protFormat = zorvan::WorkbookFormat);

// Opens a protocol that a run wrote: a workbook with SpreadsheetProgram, a page with the
// default application. When there is no such program or it cannot be started, an error box
// names the protocol's path instead: a workbook is never shown as raw XML.
void OpenProtocol(const TShell& shell, QWidget* owner, const QString& path, int protFormat);

// The folder named in the folder field: without blanks around it and without the quotes a
// path copied from elsewhere often carries ("…", '…', «…»).
QString FolderFromField(const QString& text);

// The folder a dropped path stands for: the path itself when it is a folder, else the folder
// that holds it. Empty for anything that is not a local path.
QString FolderOfDrop(const QUrl& url);

// Installs Qt's own Russian texts (buttons and dialogs) when the system has them; false when not.
bool InstallRussianTranslations();

// A native path from the text of the folder field.
std::filesystem::path ToPath(const QString& text);
// The text of a native path, as the window shows and hands it on.
QString FromPath(const std::filesystem::path& path);

// The text of an error thrown by a run, for display: what() as UTF-8, which every exception
// of the system carries. A protocol that was not written is shown from TWriteError's path and
// reason, never from its text.
QString ErrorMessage(const std::exception& error);

// Makes the regular Tahoma of fonts-wine known to the program where the system has none
// (Linux); the window then uses it. Without it the window falls back to a similar sans-serif
// font.
void LoadFonts();

// A radio group with a caption, its items one below the other inside its frame.
class TRadioGroup : public QGroupBox {
    Q_OBJECT

public:
    TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent);

    // The checked item, 0-based.
    int ItemIndex() const;
    // Checks an item. A number beyond the items checks the nearest one: a stored setting out of
    // range still shows a valid choice.
    void SetItemIndex(int index);
    QRadioButton* Item(int index) const;
    int Count() const { return static_cast<int>(m_items.size()); }
    // The room inside the frame, below the caption, as the style draws them.
    QRect ContentsRect() const;
    // Places the items evenly inside ContentsRect, first making the group taller when they
    // would not fit at the current font (larger fonts, scaled screens).
    void PlaceItems();

private:
    QButtonGroup* m_group = nullptr;
    std::vector<QRadioButton*> m_items;
};

// A label that acts as a link: it reports a click of the left mouse button.
class TLinkLabel : public QLabel {
    Q_OBJECT

public:
    TLinkLabel(const QString& text, QWidget* parent);

signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class TMain_Form : public QWidget {
    Q_OBJECT

public:
    explicit TMain_Form(TShell shell = PlatformShell(), QWidget* parent = nullptr);

    // The controls, named as in the window's design.
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Version_Label = nullptr;
    QLabel* Debug_Label = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Directory_Caption = nullptr;  // the caption above Directory_Edit
    QLineEdit* Directory_Edit = nullptr;
    QPushButton* Browse_Button = nullptr;
    QCheckBox* SubDirs_CheckBox = nullptr;
    QCheckBox* ExtraChecks_CheckBox = nullptr;
    TRadioGroup* ProtForm_Group = nullptr;
    QPushButton* Start_Button = nullptr;
    TRadioGroup* ProtFormat_Group = nullptr;
    QLabel* Label4 = nullptr;
    TLinkLabel* Site_Label = nullptr;
    // Below the design: the progress of a run, and the result line with its list of files
    // not read.
    QProgressBar* Progress_Bar = nullptr;
    QLabel* Status_Label = nullptr;
    QPushButton* Details_Button = nullptr;

    // The settings, kept for the life of the window.
    config::TConfig Config;

    // Loads the settings into the controls.
    void OnShow();
    // Collects the settings from the controls and stores them.
    void OnClose();
    void Browse_ButtonClick();
    void Site_LabelClick();
    // Starts the reconciliation on a worker thread; the form stays disabled until it ends,
    // then shows its error or opens its protocol.
    void Start_ButtonClick();
    // Lists the files the last run could not read, with the reasons.
    void Details_ButtonClick();
    bool IsRunning() const { return m_thread != nullptr; }

    ~TMain_Form() override;

protected:
    void showEvent(QShowEvent* event) override;
    // While a run goes on, asks whether to stop it; the window closes once it has stopped.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void SetBusy(bool busy);
    // «Дополнительные проверки» can be changed for the short form only, and not during a run;
    // its check stays as the user left it.
    void UpdateExtraChecks();
    void ShowStep(zorvan::TStep step, int done, int total);
    void RunFinished();
    void ShowRecentDirs();

    TShell m_shell;
    QStringListModel* m_recentModel = nullptr;
    QCompleter* m_completer = nullptr;
    // The run under way (owned; read by the window only once its thread has ended).
    std::unique_ptr<zorvan::TZorvanApp> m_run;
    QThread* m_thread = nullptr;
    std::atomic<bool> m_stopRequested{false};
    bool m_closeWhenStopped = false;
    bool m_written = false;
    QString m_runError;  // a failure the run threw, in words for the user
    QString m_folder;
    QString m_outputPath;
    int m_protFormat = 0;
    bool m_busy = false;
    QString m_details;  // the list of files not read, for Details_Button
};

}  // namespace tarvello::mainform
