#pragma once

#include <QString>
#include <QStringList>

namespace tvl {

// The platform tarvelon asks Qt for when the user chose none (no "-platform" option, no
// QT_QPA_PLATFORM): "xcb" wherever an X display exists (DISPLAY is set), also in a Wayland
// session, where it runs through XWayland. The lessons move the pointer and their helper finds
// and clicks dialogs on the X server: a window that is a Wayland client is out of their reach.
// Empty: Qt decides.
QString PlatformWhereNoneChosen(const QStringList& qtOptions);

// Why no graphical display can be opened for these Qt options and this environment, or empty
// when one may be. Only what is certain before trying: no display named for X11 (and none for
// Wayland where the user chose no platform).
QString MissingDisplayReason(const QStringList& qtOptions);

// "<program>: needs a graphical display: <reason>" and a hint, on standard error.
void SayDisplayNeeded(const char* program, const QString& reason);

// While it lives (around the making of the application object), Qt's failure to open its
// display ends the program with the message above and exit status 1, instead of an abort with
// advice to reinstall. Any other fatal message of Qt keeps its own text.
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
