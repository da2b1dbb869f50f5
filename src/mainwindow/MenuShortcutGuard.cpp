#include "MenuShortcutGuard.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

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
        if (!widget || widget == m_w || widget->window() != m_w)
            return false;
        const QKeySequence pressed(static_cast<QKeyEvent*>(e)->keyCombination());
        if (!isMenuShortcut(pressed))
            return false;
        // Left unaccepted, the key goes to the shortcut instead of the control.
        e->ignore();
        return true;
    }

private:
    bool isMenuShortcut(const QKeySequence& pressed) const
    {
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
    qApp->installEventFilter(new MenuShortcutGuard(window));
}

} // namespace tvl
