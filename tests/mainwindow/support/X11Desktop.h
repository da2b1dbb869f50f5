#pragma once

#include <QList>
#include <QPair>
#include <QPoint>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tvl::test {

// A 32-bit cardinal of a window (the root window when `window` is 0) on the display of
// $DISPLAY, or -1 when it is not set.
long windowCardinal(const char* name, unsigned long window = 0);

// What a pager, `wmctrl -s n` or `wmctrl -k on` sends the window manager about the whole screen:
// _NET_CURRENT_DESKTOP switches to desktop n, _NET_SHOWING_DESKTOP shows the bare desktop.
void sendToRoot(const char* message, long value);

// What a pager or a title bar's menu sends the window manager about window `window`: adds or
// removes `state` (an atom's name, _NET_WM_STATE_SHADED) in its _NET_WM_STATE.
void changeWindowState(unsigned long window, bool add, const char* state);

// Whether the window manager has put `state` in window `window`'s _NET_WM_STATE.
bool windowHasState(unsigned long window, const char* state);

// Asks the window manager to close window `window`, as its close button does: it sends the
// window the close request of its own protocol. False when the request could not be sent.
bool askWindowManagerToClose(unsigned long window);

// Asks the window manager to activate window `window` (raise it and give it the focus), as a
// task list does. False when the request could not be sent.
bool askWindowManagerToActivate(unsigned long window);

// Where the close button of the window manager's frame around window `window` lies on the
// screen (its centre): the rightmost button-sized window of the frame's title bar, as openbox
// lays out its titles (the close button last); nothing while the frame is not shown.
std::optional<QPoint> closeButtonOf(unsigned long window);

// A click of the left button at `at` (the screen's pixels), as the user's hand makes it:
// pressed and released there, on a connection of its own, without waiting for anyone.
void clickAt(QPoint at);

// The named windows in the server's stacking order as the program reads it (its own
// connection), top first ("box > cover > main"); a window the server does not show as a child
// of the root is left out.
QString stackingOf(const QList<QPair<QString, unsigned long>>& windows);

// Whether the window manager has handled every request that reached the server before this
// call: a window of ours mapped now is managed (it carries WM_STATE) only once the manager has
// read everything that came before its map request. The probe window is gone afterwards.
bool windowManagerCaughtUp(int timeoutMs = 10000);

// An X server of its own at the given size, with a window manager on it: openbox unless told
// otherwise (mutter, GNOME's, as an X11 manager in a session bus of its own; icewm, with its
// taskbar). openbox's own key bindings are
// left out: keys a test types (Escape, Alt+C, Enter) must reach the program, as on a desktop
// whose manager binds none of them. Its available area is the whole screen (no panels).
class X11Desktop {
public:
    ~X11Desktop() { stop(); }

    // configDir receives openbox's configuration.
    bool start(QSize size, const QString& configDir, QString* error);
    // "openbox" (the default), "mutter" or "icewm"; before start().
    void setWindowManager(const QString& name) { m_manager = name; }
    void stop();
    QString display() const { return m_display; }

private:
    static bool writeConfig(const QString& path, QString* error);

    QProcess m_server;
    QProcess m_wm;
    QString m_display;
    QString m_manager = QStringLiteral("openbox");
};

// The programs a desktop needs that are not installed, named in a sentence; empty when all are.
QString missingDesktopPrograms();

// A child's own settings, data, cache and runtime folders, made below `home` (the runtime
// folder private, as the desktop makes it) and named in its environment.
void useHomeFolders(QProcessEnvironment& env, const QString& home);

// This test program started again in a child mode, on a desktop of its own: the desktop, the
// child's own home (its settings, data, cache and runtime folders), the child, and why it could
// not start.
struct DesktopRun {
    QString name; // what the test's rows call the run by
    QTemporaryDir home;
    X11Desktop desktop;
    QProcess child;
    QString startError;
    QString windowManager = QStringLiteral("openbox");

    ~DesktopRun() { end(); }
    // Starts a desktop of the given size and the child with `args` on it: on xcb, at the
    // scale `scaleFactor` names (none: unscaled, whatever the test was given).
    void start(QSize screen, const QStringList& args, QProcess::ProcessChannelMode channels,
               const QString& scaleFactor = QString());
    // A child still running is ended, then the desktop.
    void end();
    // Waits up to `boundMs` for the child to end, then stops the desktop; fails the running
    // test, with what the child printed (and `more()`, read once the child has ended, where
    // given), unless it started and ended by itself with 0. The child's lines of output.
    QStringList finish(int boundMs, const std::function<QString()>& more = {});

    // The run called `name` among `runs` (a test's own kind of run); nullptr when none is.
    template <typename R> static R* named(const std::vector<std::unique_ptr<R>>& runs, const QString& name)
    {
        for (const std::unique_ptr<R>& r : runs)
            if (r->name == name)
                return r.get();
        return nullptr;
    }
};

} // namespace tvl::test
