/*
 * Looks up top-level windows by their object name, raises one, and gives the engine a function
 * that reports the primary screen's size.
 */
#include "Mdl_Forms.h"

#include "Mdl_Main.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace tvl {

bool IsFormLoaded(const QString& FormName)
{
    return FindForm(FormName) != nullptr;
}

QWidget* FindForm(const QString& FormName)
{
    // Without a QApplication there are no top-level widgets to search, so the answer is null; an
    // empty name never matches.
    if (FormName.isEmpty() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        if (w->objectName() == FormName)
            return w;
    return nullptr;
}

void TakeFocus(QWidget* w)
{
    w->raise();
    w->activateWindow();
}

namespace {
QSizeF screenSizeFromGui()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? QSizeF(screen->size()) : QSizeF();
}
} // namespace

void installScreenSizeHook()
{
    setScreenSizeHook(&screenSizeFromGui);
}

} // namespace tvl
