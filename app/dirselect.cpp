/*
 * Shows a modal tree of folders over a QFileSystemModel and answers the one picked. The tree's
 * current index is the state the rest derives from: SelectFolder sets it, SelectedFolder turns it
 * into a path and SelectionChanged allows OK by it. The model lists folders in the background, so
 * the view is centred again on that index as rows arrive, until a mouse press, wheel turn or key
 * clears m_following.
 */
#include "app/dirselect.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTreeView>
#include <QVBoxLayout>

namespace tarvello::dirselect {

namespace {

QString TitleText() { return QStringLiteral("Выбор папки"); }
QString StatusText() { return QStringLiteral("Пожалуйста, выберите папку."); }

}  // namespace

TFolderDialog::TFolderDialog(QWidget* owner, const QString& initialFolder) : QDialog(owner) {
    setWindowTitle(TitleText());
    setModal(true);
    resize(380, 440);

    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setReadOnly(true);
    // With an empty root here and no root index set on the tree, the whole file system is shown,
    // all drives included.
    m_model->setRootPath(QString());

    m_status = new QLabel(StatusText(), this);
    m_status->setObjectName(QStringLiteral("Status_Label"));
    m_status->setWordWrap(true);

    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("Folder_Tree"));
    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    // Column 0 holds the name; size, type and date are hidden.
    for (int column = 1; column < m_model->columnCount(); ++column) m_tree->hideColumn(column);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Qt's Russian texts keep a Latin "OK"; the rest of the dialog comes from them.
    m_buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Must follow setModel, which gives the tree a new selection model; a later setModel would
    // lose this connection.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TFolderDialog::SelectionChanged);
    // Folders are listed in the background: rows arriving above the initial selection push it
    // out of sight, so the view follows it until the user takes over.
    const auto follow = [this] {
        if (m_following && m_tree->currentIndex().isValid()) {
            m_tree->scrollTo(m_tree->currentIndex(), QAbstractItemView::PositionAtCenter);
        }
    };
    // Queued, so the view has taken in the new rows before it is asked to scroll.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, follow, Qt::QueuedConnection);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, follow, Qt::QueuedConnection);
    // Presses and wheel turns arrive at the viewport or the scroll bar, keys at the tree itself,
    // hence three filters.
    m_tree->viewport()->installEventFilter(this);
    m_tree->verticalScrollBar()->installEventFilter(this);
    m_tree->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_buttons);

    if (!SelectFolder(initialFolder)) {
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        if (!SelectFolder(desktop)) SelectFolder(QDir::homePath());
    }
    // When no folder could be selected, no signal has come, and OK would still be enabled.
    SelectionChanged();
}

QString TFolderDialog::SelectedFolder() const {
    const QModelIndex current = m_tree->currentIndex();
    if (!current.isValid()) return QString();
    return QDir::toNativeSeparators(m_model->filePath(current));
}

QString TFolderDialog::Answer() const {
    // The result of a dialog not yet accepted is Rejected, so this is empty before OK as well as
    // after Cancel.
    return result() == QDialog::Accepted ? SelectedFolder() : QString();
}

bool TFolderDialog::SelectFolder(const QString& folder) {
    if (folder.isEmpty()) return false;
    const QFileInfo info(folder);
    if (!info.isDir()) return false;
    // A relative name is resolved against the working directory, as the model is asked by absolute
    // path.
    const QModelIndex index = m_model->index(info.absoluteFilePath());
    if (!index.isValid()) return false;
    m_tree->setCurrentIndex(index);
    m_tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
    return true;
}

bool TFolderDialog::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::KeyPress:
            // Nothing sets this back: once the user has acted, late rows no longer move the view.
            // The event itself goes on to its widget.
            m_following = false;
            break;
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

void TFolderDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The constructor scrolled before the view had its final size, so the selection is centred
    // again on showing.
    if (m_tree->currentIndex().isValid()) {
        m_tree->scrollTo(m_tree->currentIndex(), QAbstractItemView::PositionAtCenter);
    }
}

// Every change of selection, as the first one, asks for a folder again.
void TFolderDialog::SelectionChanged() {
    m_status->setText(StatusText());
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(m_tree->currentIndex().isValid());
}

QString BrowseForFolder(QWidget* owner, const QString& initialFolder) {
    TFolderDialog dialog(owner, initialFolder);
    dialog.exec();
    return dialog.Answer();
}

}  // namespace tarvello::dirselect
