#include "AutoRename.h"
#include "ContentsAndOperations.h"
#include "FileDrops.h"
#include "ImageSlots.h"
#include "MainServices.h"
#include "Mdl_Container.h"
#include "Mdl_Main.h"
#include "Mdl_Opts.h"
#include "Prompter.h"
#include "SettingsStore.h"
#include "TextCodec.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <algorithm>

namespace tvl {

std::vector<quint64> road::selectedRowIds(const QTreeView* view)
{
    const auto* model = static_cast<const ContentsModel*>(view->model());
    const QItemSelectionModel* selection = view->selectionModel();
    std::vector<quint64> out;
    for (int i = 0; i < model->count(); ++i)
        if (selection->isRowSelected(i, QModelIndex()))
            out.push_back(model->at(i).id);
    return out;
}

void road::setListSorted(QTreeView* view, bool on)
{
    static_cast<ContentsModel*>(view->model())->setKeepSorted(on);
    view->setSortingEnabled(on);
}

using namespace road;

namespace {

const QString kSelectCaption = QStringLiteral("Chec&k All");
const QString kSelectShiftCaption = QStringLiteral("&Select All");
const QString kDeselectCaption = QStringLiteral("&Uncheck All");
const QString kDeselectShiftCaption = QStringLiteral("Deselec&t All");
const QString kRemoveCaption = QStringLiteral("Re&move");
const QString kRemainCaption = QStringLiteral("Re&main");

void sayCannotAddNow()
{
    prompter().message(
        QStringLiteral("The file(s) cannot be added to the Contents now.\n"
                       "Please wait until the current action is complete, and then try again."),
        MsgIcon::Exclamation, MsgButtons::Ok, ProductTitle);
}

// Keys anywhere in the window (Escape, Shift, Delete in a list), drops and the right button on
// the lists. The window sees the keys before its controls do.
class RoadWatcher final : public QObject {
public:
    explicit RoadWatcher(Frm_Main* w) : QObject(w), m_w(w) {}

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            keyEvent(obj, static_cast<QKeyEvent*>(e));
            break;
        case QEvent::WindowDeactivate:
            // A Shift released in another window is never seen here.
            if (obj == m_w)
                m_w->Form_KeyUp(0, Qt::NoModifier);
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove:
            // The cursor promises a copy while files hang over a list, also when adding is not
            // possible now: the drop is where the user hears why.
            if (listOfViewport(obj) >= 0 && drops::offerCopy(static_cast<QDropEvent*>(e)))
                return true;
            break;
        case QEvent::Drop:
            if (int i = listOfViewport(obj); i >= 0) {
                auto* d = static_cast<QDropEvent*>(e);
                const QStringList paths = drops::filesToCopy(d);
                if (paths.isEmpty())
                    break;
                // The source learns at once whether the files were taken, so the answer is the
                // one the Add button would give now; the adding itself, and the word when it
                // cannot be done, wait until the drag-and-drop machinery is left.
                const bool taken = m_w->canAddContents();
                drops::answerDrop(d, taken);
                if (taken)
                    QMetaObject::invokeMethod(
                        m_w, [w = m_w, i, paths] { w->LstView_Contents_OLEDragDrop(i, paths); },
                        Qt::QueuedConnection);
                else
                    QMetaObject::invokeMethod(
                        m_w, [] { sayCannotAddNow(); }, Qt::QueuedConnection);
                return true;
            }
            break;
        case QEvent::Resize:
            if (int i = listOfViewport(obj); i >= 0)
                m_w->scheduleColumnFit(i);
            break;
        case QEvent::MouseButtonRelease:
            if (int i = listOfViewport(obj); i >= 0) {
                auto* m = static_cast<QMouseEvent*>(e);
                if (m->button() == Qt::RightButton)
                    m_w->LstView_Contents_MouseUp(i, true, m->position().toPoint());
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    int listOfViewport(QObject* obj) const
    {
        for (int i = 0; i < 2; ++i)
            if (obj == m_w->LstView_Contents[i]->viewport())
                return i;
        return -1;
    }

    void keyEvent(QObject* obj, QKeyEvent* k)
    {
        auto* widget = qobject_cast<QWidget*>(obj);
        if (!widget || widget->window() != m_w)
            return;
        // A key event that a control ignores climbs to its parents and passes here again;
        // what the window does with it is the same however often it does it.
        const int code = windowsKeyCode(k->key());
        if (k->type() == QEvent::KeyPress) {
            m_w->Form_KeyDown(code, k->modifiers());
            return;
        }
        if (k->isAutoRepeat())
            return;
        // The modifier being released may still be reported as held.
        Qt::KeyboardModifiers mods = k->modifiers();
        switch (k->key()) {
        case Qt::Key_Shift:
            mods &= ~Qt::ShiftModifier;
            break;
        case Qt::Key_Control:
            mods &= ~Qt::ControlModifier;
            break;
        case Qt::Key_Alt:
            mods &= ~Qt::AltModifier;
            break;
        case Qt::Key_Meta:
            mods &= ~Qt::MetaModifier;
            break;
        default:
            break;
        }
        m_w->Form_KeyUp(code, mods);
        for (int i = 0; i < 2; ++i)
            if (obj == m_w->LstView_Contents[i])
                m_w->LstView_Contents_KeyUp(i, code);
    }

    static int windowsKeyCode(int key)
    {
        switch (key) {
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Delete:
            return 46;
        case Qt::Key_Shift:
            return 16;
        default:
            return key;
        }
    }

    Frm_Main* m_w;
};

} // namespace

// ---------------------------------------------------------------------------------------------

void Frm_Main::initContents()
{
    m_road = std::make_shared<MainRoadState>();
    auto* watcher = new RoadWatcher(this);
    m_road->KeyWatcher = watcher;
    qApp->installEventFilter(watcher);
    for (int i = 0; i < 2; ++i) {
        QTreeView* list = LstView_Contents[i];
        list->setAcceptDrops(true);
        list->viewport()->setAcceptDrops(true);
        list->setDragDropMode(QAbstractItemView::DropOnly);
        list->viewport()->installEventFilter(watcher);
        list->setIconSize(QSize(16, 16));
        connect(list, &QTreeView::clicked, this, [this, i] { LstView_Contents_ItemClick(i); });
        connect(&contents(i), &ContentsModel::checkChanged, this,
                [this, i] { LstView_Contents_ItemCheck(i); });
        // Whatever empties or fills a list (a new key image, a failed decryption), its buttons
        // follow: nothing under an empty list may look usable.
        const auto followRows = [this, i] {
            m_columnNeeds[size_t(i)].clear();
            setListButtonsEnabled(i);
            scheduleColumnFit(i);
        };
        connect(&contents(i), &QAbstractItemModel::rowsInserted, this, followRows);
        connect(&contents(i), &QAbstractItemModel::rowsRemoved, this, followRows);
        connect(&contents(i), &QAbstractItemModel::modelReset, this, followRows);
        // A new text or icon (a flag, the icons that follow an add) can want a wider column; a
        // check mark cannot, and leaves widths the user chose alone.
        connect(&contents(i), &QAbstractItemModel::dataChanged, this,
                [this, i](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                    m_columnNeeds[size_t(i)].clear();
                    if (roles.isEmpty() || roles.contains(Qt::DisplayRole) ||
                        roles.contains(Qt::DecorationRole))
                        scheduleColumnFit(i);
                });
        connect(list, &QTreeView::doubleClicked, this, [this, i] { LstView_Contents_DblClick(i); });
        connect(Cmd_SelectAll[i], &QPushButton::clicked, this, [this, i] { Cmd_SelectAll_Click(i); });
        connect(Cmd_DeselectAll[i], &QPushButton::clicked, this, [this, i] { Cmd_DeselectAll_Click(i); });
        connect(Cmd_RemoveSelected[i], &QPushButton::clicked, this,
                [this, i] { Cmd_RemoveSelected_Click(i); });
    }
    connect(Cmd_Add, &QPushButton::clicked, this, &Frm_Main::Cmd_Add_Click);
    connect(Cmd_SaveContents, &QPushButton::clicked, this, &Frm_Main::Cmd_SaveContents_Click);
    connect(mnu_CheckSel, &QAction::triggered, this, &Frm_Main::mnu_CheckSel_Click);
    connect(mnu_UncheckSelected, &QAction::triggered, this, &Frm_Main::mnu_UncheckSelected_Click);
    connect(mnu_SelectAll, &QAction::triggered, this, &Frm_Main::mnu_SelectAll_Click);
    connect(mnu_UnselectAll, &QAction::triggered, this, &Frm_Main::mnu_UnselectAll_Click);
    connect(mnu_RemoveSel, &QAction::triggered, this, &Frm_Main::mnu_RemoveSel_Click);
    connect(mnu_RemainSel, &QAction::triggered, this, &Frm_Main::mnu_RemainSel_Click);
    connect(mnu_ExtractSel, &QAction::triggered, this, &Frm_Main::mnu_ExtractSel_Click);
    connect(mnu_ExecuteSel, &QAction::triggered, this, &Frm_Main::mnu_ExecuteSel_Click);
}

bool Frm_Main::isUsableContentName(const QString& Name, bool Show)
{
    if (IsStorableName(toAnsi(Name)))
        return true;
    if (Show)
        prompter().message(
            QStringLiteral("The name \"%1\" cannot be used for a file in the Contents.\n"
                           "A name must not be empty, \".\" or \"..\", must not hold \"/\", \"\\\" or \":\", "
                           "and may be at most 255 bytes long.")
                .arg(VisibleText(Name)),
            MsgIcon::Exclamation, MsgButtons::Ok, ProductTitle);
    return false;
}

bool Frm_Main::IsNameInContents(const QString& Name) const
{
    return contents(0).hasName(Name) || contents(1).hasName(Name);
}

quint64 Frm_Main::appendContentRow(const QString& Name, const QString& Path, qint64 Size, bool Checked)
{
    // A name the image cannot store would make the whole image unreadable at the next
    // encryption: it is refused here, where it enters.
    if (!isUsableContentName(Name, true))
        return 0;
    ContentRow row;
    row.Text = Name;
    row.Size = Size;
    row.Path = Path;
    row.Checked = Checked;
    return contents(0).append(std::move(row));
}

void Frm_Main::scheduleColumnFit(int Index)
{
    // Many rows arrive one by one: the columns are fitted once, when they are all there.
    if (m_columnFitPending[size_t(Index)])
        return;
    m_columnFitPending[size_t(Index)] = true;
    QTimer::singleShot(0, this, [this, Index] {
        m_columnFitPending[size_t(Index)] = false;
        fitContentColumns(Index);
    });
}

void Frm_Main::fitContentColumns(int Index)
{
    // The File column shows whole names first: it takes what its names need, as far as the
    // other columns' titles leave room; the middle columns then take what their texts need of
    // the rest, and the last one (Path, Extracted) what remains.
    QTreeView* view = LstView_Contents[Index];
    QHeaderView* header = view->header();
    const int columns = header->count();
    if (columns < 2)
        return;
    // What each column but the last needs, measured once for the rows there are, not at every
    // resize: the widest text by the font (the first few thousand rows are enough to know),
    // and for that row the width the list's own drawing asks for, with the check box, the
    // icon and the margins. A row without an icon needs less room for the same text, so the
    // widest row with an icon and the widest without one are both asked.
    QList<int>& needed = m_columnNeeds[size_t(Index)];
    if (needed.size() != columns - 1) {
        needed.clear();
        const QAbstractItemModel* model = view->model();
        const QFontMetrics fm(view->font());
        const int rows = std::min(model->rowCount(), 4000);
        for (int c = 0; c < columns - 1; ++c) {
            std::array<int, 2> widest{-1, -1};
            std::array<QModelIndex, 2> widestRow;
            for (int r = 0; r < rows; ++r) {
                const QModelIndex cell = model->index(r, c);
                const size_t decorated = cell.data(Qt::DecorationRole).isValid() ? 1 : 0;
                const int width = fm.horizontalAdvance(cell.data().toString());
                if (width > widest[decorated]) {
                    widest[decorated] = width;
                    widestRow[decorated] = cell;
                }
            }
            int need = header->sectionSizeHint(c);
            for (const QModelIndex& cell : widestRow)
                if (cell.isValid())
                    need = std::max(need, view->sizeHintForIndex(cell).width());
            needed << need;
        }
    }
    int room = view->viewport()->width();
    for (int c = 1; c < columns; ++c)
        room -= header->sectionSizeHint(c);
    header->resizeSection(0, std::max(header->sectionSizeHint(0), std::min(needed[0], room)));
    room = view->viewport()->width() - header->sectionSize(0);
    for (int c = 1; c < columns - 1; ++c) {
        int later = 0;
        for (int d = c + 1; d < columns; ++d)
            later += header->sectionSizeHint(d);
        header->resizeSection(c, std::max(header->sectionSizeHint(c), std::min(needed[c], room - later)));
        room -= header->sectionSize(c);
    }
}

bool Frm_Main::canAddContents() const
{
    if (m_addingDepth > 0 || m_sessionDepth > 0 || m_busyDepth > 0)
        return false;
    if (m_lockHeld || m_operationDepth > 0)
        return m_operationDepth > 0 && m_addSafeOperation;
    return true;
}

void Frm_Main::Cmd_Add_Click()
{
    if (!canAddContents()) {
        sayCannotAddNow();
        return;
    }
    QStringList chosen;
    {
        BusyScope busy(this);
        chosen = prompter().openFiles(QStringLiteral("Add File(s) in Contents"), Opts.LoadContents,
                                      QStringLiteral("All Files (*)"), true);
    }
    // A cancelled dialog still goes through the file check, which says that nothing was chosen.
    QStringList files{QString()};
    if (chosen.isEmpty())
        files << QString();
    else
        files << chosen;
    AddFilesInListTBE(files);
}

void Frm_Main::AddFilesInListTBE(const QStringList& Files)
{
    // Adding asks questions and lets events through: a second add, a session load or an image
    // load meanwhile would change the rows under it. A calculation or an encryption does not.
    if (!canAddContents()) {
        sayCannotAddNow();
        return;
    }
    BusyScope busy(this);
    ++m_addingDepth;
    const auto done = qScopeGuard([this] { --m_addingDepth; });
    ContentsModel& list = contents(0);
    // One set of names for the whole batch, and one sort, one label refresh at the end: adding
    // thousands of files stays linear.
    QSet<QString> names;
    for (int l = 0; l < 2; ++l)
        for (const ContentRow& row : contents(l).rows())
            names.insert(row.Text);
    list.beginBatch();
    bool added = false;

    for (qsizetype f = 1; f < Files.size(); ++f) {
        const QString& path = Files[f];
        // An empty file is content like any other: the container carries it.
        const FileCheckResult check = CheckFile(path, false);
        if (check != FileOk && check != FileEmpty) {
            if (check != FileIsFolder && !QFileInfo(path).isDir())
                CheckFile(path, true);
            continue;
        }
        const QFileInfo fi(path);
        if (fi.isDir())
            continue;
        const qint64 size = fi.size();
        if (size > kMaxContentSize) {
            prompter().message(
                QStringLiteral("The file %1 is too large to be Encrypted.\n"
                               "Files of 2 GB (2,147,483,648 bytes) or more cannot be stored in an Image.")
                    .arg(VisibleText(mw::getFileName(path))),
                MsgIcon::Exclamation, MsgButtons::Ok, ProductTitle);
            continue;
        }
        const QString arrived = mw::getFileName(path);
        QString name = arrived;
        if (!isUsableContentName(name, true))
            continue;
        bool skip = false;
        while (!skip && names.contains(name)) {
            const int choice = prompter().customBox(
                ProductTitle,
                QStringLiteral("The file ") + VisibleText(name) +
                    QStringLiteral(" already exists in the Contents List.\nWhat would you like to do?"),
                {{1, QStringLiteral("A&uto Rename")},
                 {0, QStringLiteral("&Rename")},
                 {0, QStringLiteral("&Add")},
                 {2, QStringLiteral("&Skip")}},
                MsgIcon::Question, nullptr, false);
            if (choice == 0) {
                name = AutoRename(name, [&names](const QString& n) { return names.contains(n); });
                // A long name can outgrow what a stored name may hold.
                if (!isUsableContentName(name, true))
                    skip = true;
            } else if (choice == 1) {
                // The box asks again while the typed name is taken; a name that cannot be stored
                // is refused at once.
                for (;;) {
                    const std::optional<QString> typed = prompter().input(
                        QStringLiteral("Rename of the file ") + VisibleText(arrived),
                        QStringLiteral("The file ") + VisibleText(name) +
                            QStringLiteral(
                                " already exists in the Contents List.\nPlease enter a new file name..."),
                        name, false);
                    if (!typed || typed->isEmpty()) {
                        skip = true;
                        break;
                    }
                    if (!isUsableContentName(*typed, true))
                        continue;
                    name = *typed;
                    if (!names.contains(name))
                        break;
                }
            } else if (choice == 2) {
                break;
            } else {
                skip = true;
            }
        }
        if (skip)
            continue;
        appendContentRow(name, path, size);
        names.insert(name);
        added = true;
        SessionModified = true;
    }

    list.endBatch();
    LstView_Contents_Click(0);
    if (added)
        RefreshContentIcons();
}

// ---------------------------------------------------------------------------------------------

namespace {

// Check All / Uncheck All, or with Shift (and always in list 1 or from the popup menu) Select All
// / Deselect All.
void setAllRows(Frm_Main* w, int Index, bool on)
{
    const bool select =
        w->Cmd_SelectAll[0]->text().startsWith(QLatin1Char('&')) || Index == 1 || w->FromPopupMenu;
    ContentsModel& rows = w->contents(Index);
    if (select) {
        if (on)
            w->LstView_Contents[Index]->selectAll();
        else
            w->LstView_Contents[Index]->clearSelection();
    } else {
        for (int i = rows.count() - 1; i >= 0; --i)
            rows.setChecked(rows.at(i).id, on);
    }
    w->LstView_Contents_Click(Index);
    w->setSessionModified(true);
    w->FromPopupMenu = false;
}

} // namespace

void Frm_Main::Cmd_SelectAll_Click(int Index)
{
    if (Index >= 0 && Index <= 1)
        setAllRows(this, Index, true);
}

void Frm_Main::Cmd_DeselectAll_Click(int Index)
{
    if (Index >= 0 && Index <= 1)
        setAllRows(this, Index, false);
}

void Frm_Main::mnu_CheckSel_Click()
{
    for (const quint64 id : selectedRowIds(LstView_Contents[0]))
        contents(0).setChecked(id, true);
    LstView_Contents_Click(0);
    SessionModified = true;
}

void Frm_Main::mnu_UncheckSelected_Click()
{
    for (const quint64 id : selectedRowIds(LstView_Contents[0]))
        contents(0).setChecked(id, false);
    LstView_Contents_Click(0);
    SessionModified = true;
}

void Frm_Main::mnu_SelectAll_Click()
{
    FromPopupMenu = true;
    Cmd_SelectAll_Click(PopupListIndex);
}

void Frm_Main::mnu_UnselectAll_Click()
{
    FromPopupMenu = true;
    Cmd_DeselectAll_Click(PopupListIndex);
}

void Frm_Main::mnu_RemoveSel_Click()
{
    Cmd_RemoveSelected_Click(PopupListIndex);
}

void Frm_Main::mnu_RemainSel_Click()
{
    FromPopupMenu = true;
    Cmd_RemoveSelected_Click(1);
}

void Frm_Main::Cmd_RemoveSelected_Click(int Index)
{
    if (Index < 0 || Index > 1)
        return;
    ContentsModel& rows = contents(Index);
    const bool flag = Index == 1 && Cmd_RemoveSelected[1]->text() == kRemoveCaption && !FromPopupMenu;
    const std::vector<quint64> selected = selectedRowIds(LstView_Contents[Index]);
    if (!selected.empty())
        SessionModified = true;
    if (Index == 0)
        rows.remove(QSet<quint64>(selected.begin(), selected.end()));
    else
        for (const quint64 id : selected)
            rows.setTag(id, flag ? 1 : 0);
    if (flag && !InTutorial &&
        SettingsStore::text(Setting::RemoveFlagMsg) == QLatin1String("yes")) {
        bool doNotShow = false;
        prompter().customBox(
            ProductTitle,
            QStringLiteral(
                "This only Flags the selected contents, to be Removed in the next Encrypt that occurs.\n"
                "You may Unflag them by holding down the Shift key, which will transform the Remove button, "
                "to Remain..."),
            {{1, QStringLiteral("OK")}}, MsgIcon::Information, &doNotShow, false);
        if (doNotShow)
            SettingsStore::setValue(Setting::RemoveFlagMsg, QStringLiteral("no"));
    }
    FromPopupMenu = false;
    LstView_Contents_Click(Index);
}

// ---------------------------------------------------------------------------------------------

void Frm_Main::Form_KeyDown(int KeyCode, Qt::KeyboardModifiers Shift)
{
    if (KeyCode == 27)
        AbortRequest = true;
    if (Shift == Qt::ShiftModifier) {
        Cmd_SelectAll[0]->setText(kSelectShiftCaption);
        Cmd_DeselectAll[0]->setText(kDeselectShiftCaption);
        Cmd_RemoveSelected[1]->setText(kRemainCaption);
    }
}

void Frm_Main::Form_KeyUp(int KeyCode, Qt::KeyboardModifiers Shift)
{
    Q_UNUSED(KeyCode);
    if (Shift == Qt::NoModifier) {
        Cmd_SelectAll[0]->setText(kSelectCaption);
        Cmd_DeselectAll[0]->setText(kDeselectCaption);
        Cmd_RemoveSelected[1]->setText(kRemoveCaption);
    }
}

void Frm_Main::LstView_Contents_ItemClick(int Index)
{
    LstView_Contents_Click(Index);
}

void Frm_Main::LstView_Contents_ItemCheck(int Index)
{
    Q_UNUSED(Index);
    SessionModified = true;
}

void Frm_Main::LstView_Contents_KeyUp(int Index, int KeyCode)
{
    if (KeyCode == 46)
        Cmd_RemoveSelected_Click(Index);
}

void Frm_Main::LstView_Contents_OLEDragDrop(int Index, const QStringList& Paths)
{
    Q_UNUSED(Index);
    // The same road as the Add button: during a calculation or an encryption the files go to
    // list 0, and whatever cannot take them now says so instead of dropping them unseen.
    if (!canAddContents()) {
        sayCannotAddNow();
        return;
    }
    QStringList files{QString()};
    for (const QString& path : Paths) {
        if (QFileInfo(path).isDir())
            continue;
        const FileCheckResult check = CheckFile(path, false);
        if (check != FileOk && check != FileEmpty) {
            CheckFile(path, true);
            continue;
        }
        files << path;
    }
    AddFilesInListTBE(files);
}

void Frm_Main::LstView_Contents_MouseUp(int Index, bool RightButton, const QPoint& PosInList)
{
    if (!RightButton || Index < 0 || Index > 1)
        return;
    PopupListIndex = Index;
    mnu_SelectAll->setEnabled(Cmd_SelectAll[Index]->isEnabled());
    mnu_UnselectAll->setEnabled(Cmd_DeselectAll[Index]->isEnabled());
    mnu_RemoveSel->setEnabled(Cmd_RemoveSelected[Index]->isEnabled());
    mnu_RemainSel->setEnabled(Cmd_RemoveSelected[1]->isEnabled());
    mnu_CheckSel->setEnabled(Cmd_SelectAll[0]->isEnabled());
    mnu_UncheckSelected->setEnabled(Cmd_SelectAll[0]->isEnabled());
    mnu_ExtractSel->setEnabled(Cmd_SaveContents->isEnabled());
    mnu_ExecuteSel->setEnabled(Cmd_SaveContents->isEnabled());
    // The separators sit after the check items and before the extract items.
    QAction* afterCheck = nullptr;
    QAction* beforeExtract = nullptr;
    const QList<QAction*> items = mnu_PopMenu[2]->actions();
    for (int i = 0; i < items.size(); ++i) {
        if (!items[i]->isSeparator())
            continue;
        if (i > 0 && items[i - 1] == mnu_UncheckSelected)
            afterCheck = items[i];
        if (i + 1 < items.size() && items[i + 1] == mnu_ExtractSel)
            beforeExtract = items[i];
    }
    const bool one = Index == 1;
    for (QAction* a : {mnu_CheckSel, mnu_UncheckSelected, afterCheck})
        if (a)
            a->setVisible(!one);
    for (QAction* a : {mnu_RemainSel, beforeExtract, mnu_ExtractSel, mnu_ExecuteSel})
        if (a)
            a->setVisible(one);
    mnu_PopMenu[2]->popup(LstView_Contents[Index]->viewport()->mapToGlobal(PosInList));
}

// ---------------------------------------------------------------------------------------------

int Frm_Main::FindIconIndex(const QString& Key) const
{
    return m_road->IconIndex.value(Key, 0);
}

int Frm_Main::GetFileIcon(const QString& FilePath)
{
    if (const int idx = FindIconIndex(FilePath))
        return idx;
    // Looked up by name only: reading thousands of files to guess their type would make
    // adding them slow.
    const QMimeType type = m_road->Mime.mimeTypeForFile(FilePath, QMimeDatabase::MatchExtension);
    auto it = m_road->TypeIcons.constFind(type.name());
    if (it == m_road->TypeIcons.constEnd()) {
        QIcon icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        if (icon.isNull())
            icon = m_road->IconProvider.icon(QAbstractFileIconProvider::File);
        it = m_road->TypeIcons.insert(type.name(), icon);
    }
    if (it->isNull())
        return 0;
    ImgLst_FileIcons.append(*it);
    const int idx = int(ImgLst_FileIcons.size());
    m_road->IconIndex.insert(FilePath, idx);
    return idx;
}

void Frm_Main::RefreshContentIcons()
{
    ImgLst_FileIcons.clear();
    m_road->IconIndex.clear();
    for (int l = 0; l < 2; ++l) {
        ContentsModel& rows = contents(l);
        for (int i = 0; i < rows.count(); ++i) {
            const QString path = l == 0 ? rows.at(i).Path : DecryptedDir + rows.at(i).Text;
            const int idx = GetFileIcon(path);
            rows.setIcon(i, idx > 0 ? ImgLst_FileIcons[idx - 1] : QIcon());
        }
    }
    QCoreApplication::processEvents();
}

} // namespace tvl
