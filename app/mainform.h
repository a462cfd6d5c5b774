// The program's one window: the user's choices, the start of a run and the opening of its protocol.
#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/config.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QRadioButton;

namespace tarvello::mainform {

// The platform services the window calls. The window holds its own copy, so tests hand it
// recorders and never wait on a modal dialog or start a viewer.
struct TShell {
    // The modal box with the error icon captioned "Ошибка".
    std::function<void(QWidget* owner, const QString& text)> ShowError;
    // The folder picker: the chosen folder, or an empty text on cancel.
    std::function<QString(QWidget* owner, const QString& initialFolder)> BrowseForFolder;
    // Starts a program with arguments, maximised where the platform allows; not waited for,
    // and a failure to start goes unreported.
    std::function<void(const QString& program, const QStringList& arguments)> StartProgram;
    // Opens a document or a web page with the desktop's default application; outcome unreported.
    std::function<void(const QUrl& url)> OpenUrl;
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

// The program that opens a protocol workbook: "excel.exe" with the path on Windows; elsewhere
// LibreOffice Calc when it is installed. Nothing when the desktop's default application must
// do.
std::optional<TProgram> SpreadsheetProgram(const QString& path);

// Opens a protocol that a run wrote: a workbook with SpreadsheetProgram (or the default
// application when there is none), a page with the default application.
void OpenProtocol(const TShell& shell, const QString& path, int protFormat);

// A native path from the text of the folder field.
std::filesystem::path ToPath(const QString& text);
// The text of a native path, as the window shows and hands it on.
QString FromPath(const std::filesystem::path& path);

// The text of an error thrown by a run, for display. Writers name the file in UTF-8 or in
// windows-1251; either is shown correctly.
QString ErrorMessage(const std::exception& error);

// Makes the Tahoma of fonts-wine known to the program where the system has none (Linux); the
// window then uses it. Without it the window falls back to a similar sans-serif font.
void LoadFonts();

// A radio group with a caption, its items one below the other.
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

    // The settings, kept for the life of the window.
    config::TConfig Config;

    // Loads the settings into the controls.
    void OnShow();
    // Collects the settings from the controls and stores them.
    void OnClose();
    void Browse_ButtonClick();
    void Site_LabelClick();
    // Runs the reconciliation synchronously, then shows its error or opens its protocol.
    void Start_ButtonClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TShell m_shell;
};

}  // namespace tarvello::mainform
