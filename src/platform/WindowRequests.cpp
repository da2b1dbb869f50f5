#include "WindowRequests.h"

#include "ScreenPixels.h"
#include "X11WindowStack.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <optional>

namespace tvl {

namespace {

// Only windows of an X server have a place in its stacking.
bool inStacking(const QWidget* w)
{
    return w && WindowRequests::onX11();
}

quint64 serverId(const QWidget* w)
{
    const QWindow* handle = w->windowHandle();
    return handle ? quint64(handle->winId()) : quint64(w->winId());
}

} // namespace

bool WindowRequests::onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void WindowRequests::bringToFront(QWidget* w)
{
    if (inStacking(w))
        tvl::bringToFront(serverId(w));
}

void WindowRequests::raise(QWidget* w)
{
    if (inStacking(w))
        raiseWindow(serverId(w));
}

void WindowRequests::dropKeptAbove(QWidget* w)
{
    if (inStacking(w))
        tvl::dropKeptAbove(serverId(w));
}

bool WindowRequests::shownWhereQtHasIt(QWidget* w)
{
    if (!inStacking(w))
        return true;
    // Compared where Qt counts: its place of the window came from the server's in the same
    // way, so a scaled screen's rounding cannot tell them apart. The size counts too: a window
    // the manager has made smaller lays its buttons out anew.
    const std::optional<QRect> at = windowPlace(serverId(w));
    const ScreenScale scale = ScreenScaleOf(w);
    return at && scale.toLogical(at->topLeft()) == w->geometry().topLeft() &&
           scale.toLogical(at->size()) == w->geometry().size();
}

bool WindowRequests::clickReaches(QWidget* w, QPoint at)
{
    return !inStacking(w) || tvl::clickReaches(serverId(w), at);
}

bool WindowRequests::stackedAbove(QWidget* upper, QWidget* lower)
{
    return !inStacking(upper) || !lower || tvl::stackedAbove(serverId(upper), serverId(lower));
}

void WindowRequests::presentToUser(QWidget* w)
{
    if (!w)
        return;
    if (inStacking(w)) {
        // Qt's requests neither bring a window back from another desktop or from "show
        // desktop", nor keep their order with ours: only the window manager is asked.
        tvl::presentToUser(serverId(w));
    } else {
        w->raise();
        w->activateWindow();
    }
}

void WindowRequests::giveBack(QWidget* w)
{
    if (!w)
        return;
    if (inStacking(w))
        tvl::giveBackUnactivated(serverId(w));
    else if (w->isMinimized())
        w->showNormal();
}

bool WindowRequests::viewable(const QWidget* w)
{
    if (!w)
        return false;
    return inStacking(w) ? windowViewable(serverId(w)) : !w->isMinimized();
}

} // namespace tvl
