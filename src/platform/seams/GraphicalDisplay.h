#pragma once

#include <QString>
#include <QStringList>

namespace tvl {

// The platforms tarvelon asks Qt for, in order, when the user chose none (no "-platform"
// option, no QT_QPA_PLATFORM): "xcb;wayland". An X display comes first, also in a Wayland
// session, where it runs through XWayland: the lessons move the pointer and their helper finds
// and clicks dialogs on the X server, and a window that is a Wayland client is out of their
// reach. Where no X server answers (XWayland off or broken), the window still opens on Wayland.
// Empty: the user's choice stands.
QString PlatformWhereNoneChosen(const QStringList& qtOptions);

// The display named by Qt's "-display" option becomes DISPLAY before the application object
// is made, so that everything else that opens the X server (the lesson's pointer and keys, the
// stop-key watcher, the window lookup of a hand-over) and every program started from here (the
// tutorial helper, the fault courier, a document's viewer) use the display Qt uses. Nothing
// changes without the option.
void ShareDisplayOption(const QStringList& qtOptions);

// Why no graphical display can be opened for these Qt options and this environment, or empty
// when one may be. Only what is certain before trying: no display named for X11 (and none for
// Wayland where the user chose no platform).
QString MissingDisplayReason(const QStringList& qtOptions);

// "<program>: needs a graphical display: <reason>" and a hint, on standard error.
void SayDisplayNeeded(const char* program, const QString& reason);

// While it lives (around the making of the application object), Qt's failure to open its
// display ends the program with the message above and exit status 1, instead of an abort with
// advice to reinstall; the reason names every display tried. A platform that failed before the
// next one of the list opened is no news to the user, and is not told. Any other fatal message
// of Qt keeps its own text.
class DisplayFailureGuard {
public:
    explicit DisplayFailureGuard(const char* program);
    ~DisplayFailureGuard();
    DisplayFailureGuard(const DisplayFailureGuard&) = delete;
    DisplayFailureGuard& operator=(const DisplayFailureGuard&) = delete;
};

// The exit status of a program that found no display.
inline constexpr int kNoDisplayExitCode = 1;

} // namespace tvl
