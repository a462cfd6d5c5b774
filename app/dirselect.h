// The folder picker behind the window's "Обзор" button.
#pragma once

#include <QDialog>
#include <QString>

class QFileSystemModel;
class QLabel;
class QTreeView;
class QDialogButtonBox;

namespace tarvello::dirselect {

// A modal chooser of one file-system folder: a tree of folders (files are not shown), a status
// line and OK / Cancel. Shown by BrowseForFolder; tests drive it without exec().
class TFolderDialog : public QDialog {
    Q_OBJECT

public:
    // Selects initialFolder when it names an existing folder, else the user's desktop (or home
    // folder when there is no desktop folder).
    TFolderDialog(QWidget* owner, const QString& initialFolder);

    // The full native path of the folder selected in the tree; empty when none is.
    QString SelectedFolder() const;
    // What the dialog answers: the selected folder after OK, an empty text otherwise.
    QString Answer() const;

    // Selects a folder in the tree, unfolding its parents; false when it is not an existing
    // folder.
    bool SelectFolder(const QString& folder);

    QTreeView* Tree() const { return m_tree; }
    QLabel* StatusLine() const { return m_status; }
    QDialogButtonBox* Buttons() const { return m_buttons; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SelectionChanged();

    QFileSystemModel* m_model = nullptr;
    QTreeView* m_tree = nullptr;
    QLabel* m_status = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    bool m_following = true;  // the view keeps the selection in sight until the user acts
};

// Lets the user choose a folder, starting at initialFolder (which may be empty or name no
// folder). Answers the chosen folder's full path, or an empty text when the user cancels.
QString BrowseForFolder(QWidget* owner, const QString& initialFolder);

}  // namespace tarvello::dirselect
