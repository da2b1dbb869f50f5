/*
 * Works out where on screen each lesson target lies, and which window holds it, so the tutorial
 * player can point at it. Widgets are found by object name, either as visible top-level windows
 * (the image converter, the options window) or as children of those windows or of the main window;
 * a missing or hidden widget gives no rectangle. logicalRect works in the program's logical
 * coordinates, and rect turns that into device pixels using the scale of the target's window. The
 * converter's close box is the exception: it is placed in device pixels straight from the frame.
 * reveal scrolls the encrypted-contents list to the row a target names.
 */
#include "TutorialTargets.h"

#include "Frm_Main.h"
#include "ScreenPixels.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QTreeView>
#include <QTreeWidget>

namespace tvl {

namespace {

// Only a visible window counts, so a converter or options window that exists but is hidden is
// treated as absent.
QWidget* topLevelNamed(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return w;
    return nullptr;
}

template <typename W> W* childNamed(QWidget* parent, const char* name)
{
    // A null parent gives null, so lookups can be chained without first checking that the window
    // is open.
    return parent ? parent->findChild<W*>(QLatin1String(name)) : nullptr;
}

std::optional<QRect> screenRect(const QWidget* w)
{
    if (!w || !w->isVisible())
        return std::nullopt;
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

// visualRect is in viewport coordinates, hence the mapping through viewport(); an empty rectangle
// gives no target.
std::optional<QRect> itemRect(const QAbstractItemView* view, const QModelIndex& index)
{
    if (!view || !view->isVisible() || !index.isValid())
        return std::nullopt;
    const QRect r = view->visualRect(index);
    if (r.isEmpty())
        return std::nullopt;
    return QRect(view->viewport()->mapToGlobal(r.topLeft()), r.size());
}

// Matches on the key kept in column 0's UserRole data, not on the shown text; the first match in
// tree order wins.
QTreeWidgetItem* optionsNode(QTreeWidget* tree, const QString& key)
{
    if (!tree)
        return nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->data(0, Qt::UserRole).toString() == key)
            return *it;
    return nullptr;
}

// The row of the opened preset list that shows this text.
std::optional<QRect> presetItem(const QString& text)
{
    auto* combo = childNamed<QComboBox>(TutorialTargets::optionsWindow(), "Cmb_Presets");
    // Only while the drop-down list is shown; a closed combo box has no row to point at.
    if (!combo || !combo->view() || !combo->view()->isVisible())
        return std::nullopt;
    const int row = combo->findText(text);
    if (row < 0)
        return std::nullopt;
    return itemRect(combo->view(), combo->model()->index(row, combo->modelColumn()));
}

} // namespace

namespace {

// The open menu that offers "Select All" of the encrypted-contents list.
QMenu* selectAllMenu(Frm_Main* w)
{
    // The menu is recognised by holding the mnu_SelectAll action; without that action no menu
    // matches.
    auto* action = w->findChild<QAction*>(QStringLiteral("mnu_SelectAll"));
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(top);
        if (menu && menu->isVisible() && action && menu->actions().contains(action))
            return menu;
    }
    return nullptr;
}

} // namespace

QWidget* TutorialTargets::imageConverter()
{
    return topLevelNamed("Frm_ImgConverter");
}

QWidget* TutorialTargets::optionsWindow()
{
    return topLevelNamed("Frm_Options");
}

QWidget* TutorialTargets::toolbarButton(Command command) const
{
    auto* bar = m_window->findChild<QToolBar*>(QStringLiteral("Tlbr"));
    QAction* action = m_window->toolbarButton(command);
    // The button is the widget the toolbar made for the command's action; null if the bar, the
    // action or that widget is missing.
    return bar && action ? bar->widgetForAction(action) : nullptr;
}

void TutorialTargets::reveal(LessonTarget t) const
{
    // Targets other than the three encrypted-list ones leave row at -1, and nothing scrolls.
    int row = -1;
    if (t == LessonTarget::EncryptedList)
        row = 0;
    else if (t == LessonTarget::EncryptedRow1)
        row = 1;
    else if (t == LessonTarget::EncryptedRow2)
        row = 2;
    auto* list = childNamed<QTreeView>(m_window, "LstView_Contents(1)");
    // The row-count check keeps scrollTo off rows that do not exist, for example EncryptedRow2 in
    // a two-row list.
    if (row >= 0 && list && row < list->model()->rowCount())
        list->scrollTo(list->model()->index(row, 0));
}

std::optional<QRect> TutorialTargets::rect(LessonTarget t) const
{
    if (t == LessonTarget::ConverterClose) {
        // The close box belongs to the window manager, which draws its frame in the screen's
        // own pixels whatever the program's scale: the frame's top-right corner, there.
        QWidget* conv = imageConverter();
        if (!conv)
            return std::nullopt;
        // Example: a frame at device (100, 50) to (899, 649) gives a 13 by 16 box from (879, 54),
        // 20 pixels in from the right edge and 4 down.
        const QRect f = ScreenScaleOf(conv).toDevice(conv->frameGeometry());
        return QRect(f.right() - 20, f.top() + 4, 13, 16);
    }
    const std::optional<QRect> r = logicalRect(t);
    if (!r)
        return r;
    // The scale comes from the window holding the target, which may be on another screen than the
    // main window; without such a window the main window's scale is used.
    QWidget* holder = window(t);
    return ScreenScaleOf(holder ? holder : m_window).toDevice(*r);
}

std::optional<QRect> TutorialTargets::logicalRect(LessonTarget t) const
{
    Frm_Main* w = m_window;
    QWidget* conv = imageConverter();
    QWidget* opts = optionsWindow();
    auto encryptedRow = [w](int row) -> std::optional<QRect> {
        auto* list = childNamed<QTreeView>(w, "LstView_Contents(1)");
        if (!list || row >= list->model()->rowCount())
            return std::nullopt;
        return itemRect(list, list->model()->index(row, 0));
    };
    switch (t) {
    case LessonTarget::ToolbarImageConverter:
        return screenRect(toolbarButton(Command::ImgConverter));
    case LessonTarget::ToolbarOptions:
        return screenRect(toolbarButton(Command::Options));
    case LessonTarget::ToolbarPreview:
        return screenRect(toolbarButton(Command::StegoSysPreview));
    case LessonTarget::ToolbarSaveSession:
        return screenRect(toolbarButton(Command::SaveSession));
    case LessonTarget::ToolbarLoadSession:
        return screenRect(toolbarButton(Command::LoadSession));
    case LessonTarget::ConverterAdd:
        return screenRect(childNamed<QPushButton>(conv, "Cmd_Add"));
    case LessonTarget::ConverterConvert:
        return screenRect(childNamed<QPushButton>(conv, "Cmd_Convert"));
    case LessonTarget::ConverterClose:
        // rect returns before it asks logicalRect for this target.
        return std::nullopt; // in the screen's pixels only, above
    case LessonTarget::KeyImgLoad:
        return screenRect(childNamed<QPushButton>(w, "Cmd_KeyImgLoad"));
    case LessonTarget::EncImgLoad:
        return screenRect(childNamed<QPushButton>(w, "Cmd_EncImgLoad"));
    case LessonTarget::OptionsStegosystemNode:
    case LessonTarget::OptionsEncryptionNode: {
        auto* tree = childNamed<QTreeWidget>(opts, "TreeView_Options");
        QTreeWidgetItem* node =
            optionsNode(tree, t == LessonTarget::OptionsStegosystemNode ? QStringLiteral("stegosystem")
                                                                        : QStringLiteral("encryption"));
        if (!node)
            return std::nullopt;
        // Scrolling first gives a node below the visible part of the tree a rectangle; asking for
        // this target therefore moves the tree's scroll position.
        tree->scrollToItem(node);
        return itemRect(tree, tree->indexFromItem(node));
    }
    // Example: a combo box at x 100 to 299, y 40 to 61 gives an arrow box at x 281 to 294, y 42 to
    // 59.
    case LessonTarget::OptionsPresetsButton: {
        auto* combo = childNamed<QComboBox>(opts, "Cmb_Presets");
        const std::optional<QRect> r = screenRect(combo);
        if (!r)
            return r;
        // Its drop-down arrow, where a user would click.
        return QRect(r->right() - 18, r->top() + 2, 14, r->height() - 4);
    }
    case LessonTarget::OptionsPresetMaxPerformance:
        // Preset rows are found by their shown text, so a preset with other text gives no target.
        return presetItem(QStringLiteral("Max. Performance"));
    case LessonTarget::OptionsPresetBalanced:
        return presetItem(QStringLiteral("Balanced"));
    case LessonTarget::OptionsBrowseKeyFile:
        return screenRect(childNamed<QPushButton>(opts, "Cmd_BrowseKeyFile"));
    case LessonTarget::OptionsOk:
        return screenRect(childNamed<QPushButton>(opts, "Cmd_Ok"));
    case LessonTarget::CalcSpace:
        return screenRect(childNamed<QPushButton>(w, "Cmd_CalcSpace"));
    case LessonTarget::AddContents:
        return screenRect(childNamed<QPushButton>(w, "Cmd_Add"));
    // Example: a box starting at x 10 gives a strip 6 pixels wide from x 12, over the box's full
    // height.
    case LessonTarget::KeyBox: {
        const std::optional<QRect> r = screenRect(childNamed<QLineEdit>(w, "Txt_Key"));
        if (!r)
            return r;
        // Its left end, where the text starts.
        return QRect(r->left() + 2, r->top(), 6, r->height());
    }
    case LessonTarget::Encrypt:
        return screenRect(childNamed<QPushButton>(w, "Cmd_Encrypt"));
    case LessonTarget::Decrypt:
        return screenRect(childNamed<QPushButton>(w, "Cmd_Decrypt"));
    case LessonTarget::EncImgSave:
        return screenRect(childNamed<QPushButton>(w, "Cmd_EncImgSave"));
    case LessonTarget::SaveContents:
        return screenRect(childNamed<QPushButton>(w, "Cmd_SaveContents"));
    case LessonTarget::EncryptedList:
        // The list as a target is its first row, so an empty list gives no target.
        return encryptedRow(0);
    case LessonTarget::EncryptedListSelectAll: {
        QMenu* menu = selectAllMenu(w);
        if (!menu)
            return std::nullopt;
        // actionGeometry is relative to the menu, hence the mapping to global coordinates.
        const QRect r = menu->actionGeometry(w->findChild<QAction*>(QStringLiteral("mnu_SelectAll")));
        return QRect(menu->mapToGlobal(r.topLeft()), r.size());
    }
    case LessonTarget::EncryptedRow1:
        return encryptedRow(1);
    case LessonTarget::EncryptedRow2:
        return encryptedRow(2);
    case LessonTarget::RemoveSelected:
        return screenRect(childNamed<QPushButton>(w, "Cmd_RemoveSelected(1)"));
    }
    return std::nullopt;
}

// Uses the same lookups as logicalRect, so a closed converter or options window gives null here as
// well as no rectangle there.
QWidget* TutorialTargets::window(LessonTarget t) const
{
    switch (t) {
    case LessonTarget::ConverterAdd:
    case LessonTarget::ConverterConvert:
    case LessonTarget::ConverterClose:
        return imageConverter();
    case LessonTarget::OptionsStegosystemNode:
    case LessonTarget::OptionsEncryptionNode:
    case LessonTarget::OptionsPresetsButton:
    case LessonTarget::OptionsBrowseKeyFile:
    case LessonTarget::OptionsOk:
        return optionsWindow();
    case LessonTarget::OptionsPresetMaxPerformance:
    case LessonTarget::OptionsPresetBalanced: {
        // The opened list is a window of its own, over the options window.
        auto* combo = childNamed<QComboBox>(optionsWindow(), "Cmb_Presets");
        // view()->window() is the drop-down's own top-level container, not the options window.
        return combo && combo->view() && combo->view()->isVisible() ? combo->view()->window() : nullptr;
    }
    case LessonTarget::EncryptedListSelectAll:
        return selectAllMenu(m_window);
    default:
        // Every main-window target, toolbar buttons included, falls here; a hidden main window
        // gives null.
        return m_window->isVisible() ? m_window : nullptr;
    }
}

} // namespace tvl
