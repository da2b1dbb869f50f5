/*
 * Picks a folder in a modal dialog built on a file-system tree, with helpers that create a whole
 * folder path and run the program-wide picker. The tree's current item drives a single path,
 * selectionChanged, which copies it into m_selected, the status text, the optional path box and
 * the button states. selectFolder, the rename handler and the new-folder button all end there. OK
 * either accepts m_selected or, when a different path was typed, accepts an existing folder or
 * offers to create it and then selects it for confirmation. Controls sit at fixed coordinates that
 * are recomputed on every resize.
 */
#include "Frm_BrowseFolder.h"

#include "Frm_cMsgBox.h"
#include "Prompter.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

namespace tvl {

namespace {
const QString kCreateFailed = QStringLiteral("Could not Create Destination Folder.");
} // namespace

bool CreateFolderPath(const QString& path)
{
    // mkpath walks the path level by level and creates each missing folder in turn; a path
    // that is empty or blocked by a file fails without touching anything beside it.
    const QString clean = QDir::cleanPath(path.trimmed());
    // Relative paths are refused, so the result never depends on the working folder; the last
    // check confirms a folder really exists there after mkpath.
    if (clean.isEmpty() || !QDir::isAbsolutePath(clean) || !QDir().mkpath(clean) || !QFileInfo(clean).isDir()) {
        prompter().message(kCreateFailed, MsgIcon::Exclamation);
        return false;
    }
    return true;
}

QString SelectFolder(QWidget* owner, const QString& title, QString& initialFolder, bool offerCreate)
{
    Q_UNUSED(owner); // the prompter knows the program's owner window
    // Callers pass options: a picker the user cancelled must leave them as they were.
    const QString start = initialFolder.isEmpty() ? QDir::currentPath() : initialFolder;
    const QString chosen = prompter().selectFolder(title, start, offerCreate);
    if (!chosen.isEmpty())
        initialFolder = start;
    return chosen;
}

Frm_BrowseFolder::Frm_BrowseFolder(const QString& instruction, const QString& startDir, bool offerCreate,
                                   QWidget* parent)
    : QDialog(parent), m_offerCreate(offerCreate)
{
    setObjectName(QStringLiteral("Frm_BrowseFolder"));
    setWindowTitle(QStringLiteral("Browse For Folder"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    Lbl_Instruction = new QLabel(instruction, this);
    Lbl_Instruction->setObjectName(QStringLiteral("Lbl_Instruction"));
    Lbl_Instruction->setTextFormat(Qt::PlainText);
    Lbl_Instruction->setWordWrap(true);
    Lbl_Instruction->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Lbl_Status = new QLabel(this);
    Lbl_Status->setObjectName(QStringLiteral("Lbl_Status"));
    Lbl_Status->setTextFormat(Qt::PlainText);

    m_model = new QFileSystemModel(this);
    // Only folders and drives are listed, and the '.' and '..' entries are left out.
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    m_model->setReadOnly(false); // lets a made folder be renamed in place
    m_model->setRootPath(QStringLiteral("/"));

    Tree_Folders = new QTreeView(this);
    Tree_Folders->setObjectName(QStringLiteral("Tree_Folders"));
    Tree_Folders->setModel(m_model);
    // Columns past the first (size, type, date) are hidden, leaving only folder names.
    for (int c = 1; c < m_model->columnCount(); ++c)
        Tree_Folders->hideColumn(c);
    Tree_Folders->header()->hide();
    // Renaming starts only from the edit key or from the explicit edit call in
    // Cmd_NewFolder_Click, not from clicks.
    Tree_Folders->setEditTriggers(QAbstractItemView::EditKeyPressed);
    connect(Tree_Folders->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &Frm_BrowseFolder::selectionChanged);
    connect(m_model, &QFileSystemModel::fileRenamed, this,
            [this](const QString& dir, const QString& oldName, const QString& newName) {
                // When the selected folder itself is renamed, the selection follows it to the new
                // path, so m_selected names the renamed folder.
                if (QDir::cleanPath(dir + QLatin1Char('/') + oldName) == m_selected)
                    selectFolder(dir + QLatin1Char('/') + newName);
            });

    Lbl_Folder = new QLabel(QStringLiteral("F&older:"), this);
    Txt_Folder = new QLineEdit(this);
    Txt_Folder->setObjectName(QStringLiteral("Txt_Folder"));
    Lbl_Folder->setBuddy(Txt_Folder);
    // The path box and its label always exist but are shown only when creating is offered;
    // placeControls positions them only then.
    Lbl_Folder->setVisible(offerCreate);
    Txt_Folder->setVisible(offerCreate);

    Cmd_NewFolder = new QPushButton(QStringLiteral("&Make New Folder"), this);
    Cmd_NewFolder->setObjectName(QStringLiteral("Cmd_NewFolder"));
    Cmd_NewFolder->setAutoDefault(false);
    connect(Cmd_NewFolder, &QPushButton::clicked, this, &Frm_BrowseFolder::Cmd_NewFolder_Click);

    Cmd_Ok = new QPushButton(QStringLiteral("OK"), this);
    Cmd_Ok->setObjectName(QStringLiteral("Cmd_Ok"));
    Cmd_Ok->setDefault(true);
    connect(Cmd_Ok, &QPushButton::clicked, this, &Frm_BrowseFolder::Cmd_Ok_Click);

    Cmd_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    Cmd_Cancel->setObjectName(QStringLiteral("Cmd_Cancel"));
    Cmd_Cancel->setAutoDefault(false);
    connect(Cmd_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    setMinimumSize(300, 300);
    resize(320, 380);
    placeControls();

    // A start folder that has gone away opens at its nearest folder that still exists.
    QString start = startDir.isEmpty() ? QDir::homePath() : QDir::cleanPath(startDir);
    // Climbs one parent at a time; for example '/a/b/gone' becomes '/a/b' if that exists. The loop
    // stops at the root, whose absolute path is itself.
    while (!QFileInfo(start).isDir() && QFileInfo(start).absolutePath() != start)
        start = QFileInfo(start).absolutePath();
    if (QFileInfo(start).isDir())
        selectFolder(start);
    else
        selectionChanged();
}

void Frm_BrowseFolder::placeControls()
{
    // Fixed places rather than a layout: the tutorial clicks OK by its distance from the
    // bottom-right corner, which must not depend on the style or the font.
    const int w = width(), h = height();
    // bottom is 13 pixels above the lower edge, and buttons are 23 high, so their top is 36 pixels
    // above it.
    const int margin = 12, bh = 23, bottom = h - 13;
    Lbl_Instruction->setGeometry(margin, 8, w - 2 * margin, 34);
    Lbl_Status->setGeometry(margin, 44, w - 2 * margin, 17);
    // The path row takes 32 pixels above the buttons only when it is shown, and the tree shrinks
    // by that much.
    const int editSpace = m_offerCreate ? 32 : 0;
    Tree_Folders->setGeometry(margin, 64, w - 2 * margin, bottom - bh - 10 - editSpace - 64);
    if (m_offerCreate) {
        Lbl_Folder->setGeometry(margin, bottom - bh - 10 - 25, 46, 22);
        Txt_Folder->setGeometry(margin + 48, bottom - bh - 10 - 25, w - 2 * margin - 48, 22);
    }
    Cmd_Cancel->setGeometry(w - margin - 75, bottom - bh, 75, bh);
    // OK sits left of Cancel with a 6-pixel gap. With a margin of 12 it spans w-168 to w-93 across
    // and h-36 to h-13 down, so the point (w-140, h-25) falls on it.
    Cmd_Ok->setGeometry(w - margin - 75 - 6 - 75, bottom - bh, 75, bh);
    Cmd_NewFolder->setGeometry(margin, bottom - bh, 115, bh);
}

void Frm_BrowseFolder::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placeControls();
}

void Frm_BrowseFolder::selectFolder(const QString& path)
{
    // Paths the model cannot resolve are ignored, and the current selection stays as it was.
    const QModelIndex idx = m_model->index(QDir::cleanPath(path));
    if (!idx.isValid())
        return;
    Tree_Folders->setCurrentIndex(idx);
    Tree_Folders->scrollTo(idx);
    selectionChanged();
}

void Frm_BrowseFolder::selectionChanged()
{
    const QModelIndex idx = Tree_Folders->currentIndex();
    // An invalid index (nothing current) clears m_selected, which disables both OK and Make New
    // Folder.
    m_selected = idx.isValid() ? m_model->filePath(idx) : QString();
    Lbl_Status->setText(m_selected);
    if (m_offerCreate)
        Txt_Folder->setText(m_selected);
    Cmd_Ok->setEnabled(!m_selected.isEmpty());
    Cmd_NewFolder->setEnabled(!m_selected.isEmpty());
}

void Frm_BrowseFolder::Cmd_Ok_Click()
{
    if (m_offerCreate) {
        const QString typed = Txt_Folder->text().trimmed();
        // Empty text, or text equal to the selection, falls through to accepting m_selected.
        if (!typed.isEmpty() && typed != m_selected) {
            // A relative entry is taken under the selected folder: with '/data' selected, 'out/x'
            // becomes '/data/out/x'.
            const QString path = QDir::cleanPath(QDir::isAbsolutePath(typed) ? typed : m_selected + QLatin1Char('/') + typed);
            if (QFileInfo(path).isDir()) {
                m_selected = path;
                accept();
                return;
            }
            const MsgAnswer a = prompter().message(
                QStringLiteral("The Path You Typed Does Not Exist!\r\nWould you like to create it?"), MsgIcon::Question,
                MsgButtons::YesNo);
            // Either way the dialog stays open: after a creation the new folder is selected for
            // the user to confirm.
            if (a == MsgAnswer::Yes && CreateFolderPath(path))
                selectFolder(path);
            return;
        }
    }
    if (!m_selected.isEmpty())
        accept();
}

void Frm_BrowseFolder::Cmd_NewFolder_Click()
{
    if (m_selected.isEmpty())
        return;
    const QDir parent(m_selected);
    QString name = QStringLiteral("New Folder");
    // Picks the first free name: 'New Folder', then 'New Folder (2)', '(3)' and so on.
    for (int n = 2; parent.exists(name); ++n)
        name = QStringLiteral("New Folder (%1)").arg(n);
    const QModelIndex parentIdx = m_model->index(m_selected);
    // Creating through the model keeps the tree in step and returns the new item's index for
    // selecting and renaming.
    const QModelIndex made = m_model->mkdir(parentIdx, name);
    if (!made.isValid()) {
        prompter().message(kCreateFailed, MsgIcon::Exclamation);
        return;
    }
    Tree_Folders->expand(parentIdx);
    Tree_Folders->setCurrentIndex(made);
    selectionChanged();
    // Opens the name for editing at once. The model is writable, so the rename reaches disk and
    // fileRenamed moves the selection along.
    Tree_Folders->edit(made);
}

QString Frm_BrowseFolder::browse(QWidget* owner, const QString& instruction, const QString& startDir,
                                 bool offerCreate)
{
    // Lives on the stack, so the dialog and its model are destroyed when browse returns.
    Frm_BrowseFolder dlg(instruction, startDir, offerCreate);
    attachToOwner(&dlg, owner);
    if (dlg.exec() != QDialog::Accepted)
        return {};
    return dlg.selectedFolder();
}

} // namespace tvl
