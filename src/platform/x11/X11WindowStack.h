#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QtGlobal>

#include <optional>

namespace tvl {

// A window directly below the root window, as the X server stacks them. With a window manager
// these are its frames (the program's window lies inside one), and the menus and drop-down
// lists that bypass it.
struct StackedWindow {
    quint64 id = 0;
    bool viewable = false;
    // The outer rectangle, border included, in screen pixels.
    QRect box;
    // The parts of the box the window is made of and takes clicks in, when it has a shape
    // (the assistant's figure, a balloon that lets clicks through); none: the whole box.
    std::optional<QList<QRect>> bounding;
    std::optional<QList<QRect>> input;
};

// The window a click at p goes to: the topmost viewable one whose box and shapes hold p.
// bottomToTop is the server's stacking order; -1 when p lies on no window (the bare root).
qsizetype WindowTakingClick(const QList<StackedWindow>& bottomToTop, QPoint p);

// How far a window's outer rectangle must move to lie on the screen; one larger than the
// screen keeps its top-left corner (title bar, menus) in view.
QPoint ShiftIntoScreen(const QRect& outer, const QRect& screen);

// Brings the top-level window that holds window `id` to the front: a window manager is asked
// to activate it as a pager would (raise and focus, which it grants as a user's request);
// without one, the window is raised. A window that reaches beyond the screen is moved onto
// it. Nothing without an X server.
void bringToFront(quint64 id);

// Brings the top-level window that holds window `id` back before the user, wherever a window
// manager has put it away: "show desktop" is left when it is on, a window on another desktop is
// moved to the one shown now, and the window is then brought to the front as above (which also
// restores it when it was iconified). Nothing without an X server.
void presentToUser(quint64 id);

// Whether window `id` is viewable: mapped, and everything that holds it mapped too. A window
// manager unmaps the windows of other desktops and those put away by "show desktop". True
// without an X server, where nothing can be put away.
bool windowViewable(quint64 id);

// Whether a click at p goes to window `id` or a window inside it: the window on top at p is
// the top-level that holds it. True without an X server, where nothing can be covered.
bool clickReaches(quint64 id, QPoint p);

// Whether window `id` is viewable with its top-left corner (inside any frame) at `origin`:
// a window just shown, or placed anew by a window manager, is not there yet.
bool windowShownAt(quint64 id, QPoint origin);

} // namespace tvl
