#include "Mdl_Forms.h"

#include "Mdl_Main.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace tvl {

bool IsFormLoaded(const QString& FormName)
{
    if (FormName.isEmpty() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget* w : windows)
        if (w->objectName() == FormName)
            return true;
    return false;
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
