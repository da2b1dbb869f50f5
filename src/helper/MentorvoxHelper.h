#pragma once

#include "KeyboardDevice.h"
#include "KeysRead.h"
#include "PointerDevice.h"
#include "X11WindowFinder.h"
#include "X11WindowStack.h"

#include <QString>

#include <functional>
#include <optional>

namespace tvl {

// What the helper program acts on; tests put recorders in place of the X server.
struct HelperEnvironment {
    std::function<std::optional<ScreenWindow>(const QString& caption)> FindByCaption = findWindowByTitle;
    std::function<std::optional<ScreenWindow>(quint64 id)> FindById = windowById;
    PointerDevice* Pointer = &x11Pointer();
    KeyboardDevice* Keyboard = &x11Keyboard();
    // Whether keys typed now reach the window with this id. A window is viewable a moment
    // before its program has given it the focus; keys sent then go elsewhere, so a key command
    // waits for this up to FocusTimeoutMs and, when it never comes, ends the run instead of
    // typing into some other window.
    std::function<bool(quint64 id)> KeysReach = keysReachWindow;
    // Waits until the program that received the keys has handled them, before the key codes
    // borrowed for them are given back; false when it does not say so within its bound.
    std::function<bool()> KeysRead = [] { return awaitKeysRead(5000); };
    // A window of the main program may lie under another one (a window manager raises a
    // dialog's owner with the dialog). Before the pointer goes to a command's window the
    // window is brought to the front, and a click goes out only once it reaches that window;
    // when something still covers the point after CoverTimeoutMs, the run ends instead of
    // clicking whatever lies on top.
    // The window is the main program's: the watch that keeps it on the screen is the helper's.
    std::function<void(quint64 id)> BringToFront = [](quint64 id) { bringToFront(id); };
    std::function<bool(quint64 id, QPoint at)> ClickReaches = clickReaches;
    // The windows on the screen, one line each, for the log of a run that found no window by its
    // caption.
    std::function<QStringList()> DescribeWindows = describeTopLevelWindows;
    // Lets pending events through once, briefly.
    std::function<void()> Pump;
    // The main program gives its own (HelperFindTimeFromEnvironment).
    qint32 FindTimeoutMs = 5000;
    qint32 FocusTimeoutMs = 3000;
    qint32 CoverTimeoutMs = 5000;
    // Why the run ended early, for the log; empty after a normal end.
    QString* Reason = nullptr;
};

// Plays a helper command line (the whole text after the program name): writes "hStatus" = "1",
// finds each command's window by caption or id, waits, moves, clicks, drags or types, and
// writes "2" at the end, also when a stop is requested or the main program ends the run. A run
// that gives up (a window not found within FindTimeoutMs, a command that cannot be read or
// played) writes "3" and returns 1. An empty command line leaves "1". Returns the program's
// exit code.
int RunMentorvoxHelper(const QString& commandLine, const HelperEnvironment& env);

// "hStatus" = "2": the main program's wait for this run ends.
void EndHelper();

// The main program ends a helper that is still at work when it starts the next one (only one
// may run). From then on SIGTERM makes the run end as a stop does: borrowed key codes go back
// and "2" is written before the program ends.
void EndRunOnTerminate();

// Whether the main program has asked this run to end (EndRunOnTerminate).
bool HelperEndRequested();

// "hStatus" = "4": this run could not take its turn, the lesson's wait ends on it.
void ReportNotAlone();

// Holds the helper's one-instance lock while it lives; false when another helper of this user
// runs already. The lock is an earlier helper's for as long as that one lives, however long
// it has been at work.
class HelperInstance {
public:
    HelperInstance();
    ~HelperInstance();
    bool isFirst() const { return m_first; }
    // Waits up to ms for the helper holding the lock to end, letting `pump` run between looks;
    // true once the lock is this one's. Gives up early when the main program asks this run to
    // end.
    bool waitFirst(qint32 ms, const std::function<void()>& pump);

private:
    bool m_first = false;
    void* m_lock = nullptr;
};

} // namespace tvl
