#pragma once

#include <QPoint>
#include <QRect>
#include <QtGlobal>

#include <optional>

namespace tvl {

// How far a window's outer rectangle must move to lie on the screen; one larger than the
// screen keeps its top-left corner (title bar, menus) in view.
QPoint ShiftIntoScreen(const QRect& outer, const QRect& screen);

// Brings the top-level window that holds window `id` to the front: a window manager is asked
// to activate it as a pager would (raise and focus, which it grants as a user's request);
// without one, the window is raised. A window that reaches beyond the screen is moved onto
// it. Nothing without an X server.
void bringToFront(quint64 id);

// Raises the top-level window that holds window `id` above the others of its layer, leaving the
// keyboard focus where it is: a window manager is asked to restack it as a pager would; without
// one, the window is raised. Nothing without an X server.
void raiseWindow(quint64 id);

// Brings the top-level window that holds window `id` back before the user, wherever a window
// manager has put it away: "show desktop" is left when it is on, a window on another desktop is
// moved to the one shown now, and the window is then brought to the front as above (which also
// restores it when it was iconified). Nothing without an X server.
void presentToUser(quint64 id);

// Whether window `id` is viewable: mapped, and everything that holds it mapped too. A window
// manager unmaps the windows of other desktops and those put away by "show desktop". True
// without an X server, where nothing can be put away.
bool windowViewable(quint64 id);

// Whether a click at p goes to window `id` or a window inside it: the window on top at p, as
// the server finds it with every window's shapes, is the top-level that holds it. A few round
// trips to the server, however many windows there are. True without an X server, where
// nothing can be covered.
bool clickReaches(quint64 id, QPoint p);

// Whether window `id` is viewable with its top-left corner (inside any frame) at `origin`:
// a window just shown, or placed anew by a window manager, is not there yet.
bool windowShownAt(quint64 id, QPoint origin);

// Where window `id` (inside any frame) is on the screen and how large the server has it, when
// it is viewable; nothing when it is not (or is no window). Without an X server: nothing.
std::optional<QRect> windowPlace(quint64 id);

} // namespace tvl
