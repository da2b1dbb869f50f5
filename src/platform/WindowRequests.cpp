#include "WindowRequests.h"

#include "ScreenPixels.h"
#include "StartupId.h"
#include "X11CloseRequests.h"
#include "X11WindowStack.h"

#include <QGuiApplication>
#include <QPointer>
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

// The watch of a window's close requests, kept by the window.
class CloseRequestsWatched final : public QObject {
public:
    CloseRequestsWatched(QWidget* w, std::function<bool()> take)
        : QObject(w), m_watch(
                          [window = QPointer<QWidget>(w)]() -> quint64 {
                              // The id the server has now; none before the window is made (no
                              // request can come then), and none is made here.
                              const QWindow* handle = window ? window->windowHandle() : nullptr;
                              return handle && handle->handle() ? quint64(handle->winId()) : 0;
                          },
                          std::move(take))
    {
    }

private:
    X11CloseRequestWatch m_watch;
};

} // namespace

bool WindowRequests::onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

void WindowRequests::bringToFront(QWidget* w)
{
    if (inStacking(w))
        tvl::bringToFront(serverId(w), w);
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

void WindowRequests::presentToUser(QWidget* w, const QString& startupId)
{
    if (!w)
        return;
    if (inStacking(w)) {
        std::optional<quint32> userTime;
        if (StartupIdUsable(startupId)) {
            setStartupId(serverId(w), startupId.toUtf8());
            userTime = StartupIdTime(startupId);
        }
        // Qt's requests neither bring a window back from another desktop or from "show
        // desktop", nor keep their order with ours: only the window manager is asked.
        tvl::presentToUser(serverId(w), userTime, w);
    } else {
        w->raise();
        w->activateWindow();
    }
}

void WindowRequests::endStartup(const QString& startupId)
{
    if (onX11() && StartupIdUsable(startupId))
        broadcastStartupMessage(StartupRemoveMessage(startupId));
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

void WindowRequests::watchCloseRequests(QWidget* w, std::function<bool()> take)
{
    if (inStacking(w) && take)
        new CloseRequestsWatched(w, std::move(take));
}

} // namespace tvl
