#pragma once

#include <QPoint>
#include <QString>

#include <functional>

class QWidget;

namespace tvl {

// What this program asks of the window manager about its own windows, and what stands in for
// each request where the windows are not an X server's (a Wayland compositor's own, offscreen):
// the tutorial lesson and a later start of the program both ask here. Only windows of an X
// server (X11, or XWayland) have a place in a manager's stacking; their requests go to
// X11WindowStack, always for the window the server has now (a widget keeps the id its window
// was first made with after Qt has made that window anew, as a dialog does on its way to the
// screen). A null widget asks nothing, and the lesson's checks pass for it.
class WindowRequests {
public:
    // Whether this program's windows are an X server's.
    static bool onX11();

    // The lesson's own windows, which it works with for the user, as a pager asks: brought to
    // the front (given back when put away, activated, moved onto the screen); raised above
    // the others, the keyboard focus left where it is; taken out of the layer above every
    // window. Nothing elsewhere.
    static void bringToFront(QWidget* w);
    static void raise(QWidget* w);
    static void dropKeptAbove(QWidget* w);
    // Whether the server shows the window where and as large as Qt has placed it (a window
    // just shown, or placed anew by a window manager, is not there yet); whether a click at
    // `at` (the screen's own pixels) reaches it, nothing covering it there. True elsewhere.
    static bool shownWhereQtHasIt(QWidget* w);
    static bool clickReaches(QWidget* w, QPoint at);
    // Whether the server stacks window `upper` above window `lower`. True elsewhere.
    static bool stackedAbove(QWidget* upper, QWidget* lower);

    // A later start of the program: the window comes back before the user who started it, from
    // another desktop or "show desktop" too, asked as the application at the time of the user's
    // action, which the later start's startup id (DESKTOP_STARTUP_ID) tells, or at the time the
    // start reached us when it has none (or none usable). The window is named as the answer to
    // that startup first, as the window manager expects of a program already running. Elsewhere
    // Qt raises and activates it.
    static void presentToUser(QWidget* w, const QString& startupId = QString());
    // Ends the desktop's launch feedback (its busy cursor) for a later start's startup id: the
    // "remove" message of the startup-notification protocol. Nothing for an id not usable, or
    // away from an X server.
    static void endStartup(const QString& startupId);
    // A window of the program that comes back with the one a later start presents, without
    // taking the focus (the assistant's figure): given back when the manager has put it away.
    // Elsewhere a minimised one is shown normally.
    static void giveBack(QWidget* w);
    // Whether the user can see the window: a manager may have put it away (another desktop,
    // "show desktop", iconified) without Qt knowing it. Elsewhere: not minimized. False for
    // a null widget.
    static bool viewable(const QWidget* w);

    // A close asked of window `w` by the window manager (its close button, a task list's
    // Close) goes to `take` first, also while a modal dialog holds the program, where Qt drops
    // it; one `take` does not take goes on to Qt (a closeEvent when nothing blocks the window).
    // Requests for other windows are not looked at. The watch lasts as long as `w`. Nothing
    // where the windows are not an X server's: there Qt's closeEvent is all there is.
    static void watchCloseRequests(QWidget* w, std::function<bool()> take);
};

} // namespace tvl
