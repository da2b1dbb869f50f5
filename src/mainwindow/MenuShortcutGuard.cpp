/*
 * Gives the main window's enabled menu-bar shortcuts priority over a focused control inside that
 * window. An application-wide event filter looks at each ShortcutOverride event aimed at a widget
 * of the window. When the pressed combination belongs to an enabled, non-separator action of a
 * menu under the menu bar, the filter leaves the event unaccepted, so Qt hands the key to the
 * shortcut and not to the control. Text boxes keep the standard editing keys.
 */
#include "MenuShortcutGuard.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace tvl {

namespace {

class MenuShortcutGuard final : public QObject {
public:
    explicit MenuShortcutGuard(QMainWindow* w) : QObject(w), m_w(w) {}

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (e->type() != QEvent::ShortcutOverride)
            return false;
        auto* widget = qobject_cast<QWidget*>(obj);
        // Events for other top-level windows, dialogs included, and for the main window itself
        // pass through untouched.
        if (!widget || widget == m_w || widget->window() != m_w)
            return false;
        auto* key = static_cast<QKeyEvent*>(e);
        // In a text box the standard editing keys are the box's: Ctrl+A selects its text there
        // and saves the session elsewhere.
        if (isTextBox(widget) && isEditingKey(key))
            return false;
        const QKeySequence pressed(key->keyCombination());
        if (!isMenuShortcut(pressed))
            return false;
        // Left unaccepted, the key goes to the shortcut instead of the control.
        e->ignore();
        return true;
    }

private:
    static bool isTextBox(const QWidget* w)
    {
        return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
               qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w);
    }

    static bool isEditingKey(const QKeyEvent* key)
    {
        for (QKeySequence::StandardKey k : {QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut,
                                            QKeySequence::Paste, QKeySequence::Undo, QKeySequence::Redo})
            if (key->matches(k))
                return true;
        return false;
    }

    bool isMenuShortcut(const QKeySequence& pressed) const
    {
        // findChildren searches recursively, so actions of nested submenus count too.
        for (const QMenu* menu : m_w->menuBar()->findChildren<QMenu*>())
            for (const QAction* a : menu->actions())
                if (a->isEnabled() && !a->isSeparator() && a->shortcuts().contains(pressed))
                    return true;
        return false;
    }

    QMainWindow* m_w;
};

} // namespace

void KeepMenuShortcuts(QMainWindow* window)
{
    // The guard is parented to the window, so its lifetime ends with the window's.
    qApp->installEventFilter(new MenuShortcutGuard(window));
}

} // namespace tvl
