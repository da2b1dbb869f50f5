#pragma once

#include <QPoint>
#include <QRect>
#include <QtGlobal>

#include <optional>
#include <vector>

class QObject;

namespace tvl {

// How far a window's outer rectangle must move to lie on the screen; one larger than the
// screen keeps its top-left corner (title bar, menus) in view.
QPoint ShiftIntoScreen(const QRect& outer, const QRect& screen);

// Brings the top-level window that holds window `id` to the front, for the tutorial lesson,
// which acts for the user: a window manager is asked, as a pager asks (which it grants as a
// user's request), to give the window back when it has put it away (iconified, hidden or
// shaded) and to activate it (raise and focus); without one, the window is raised. A window that
// reaches beyond the screen is moved onto it, but only from a place read while it had settled:
// before the request, or, for a window given back or mapped, once its manager is done with it
// (looked at on the event loop for a few seconds at most); never from one read while a manager
// restores or maps it. That look is made by a watch that belongs to `owner` (the window's
// widget; the application when none is named) and goes with it. Nothing without an X server.
void bringToFront(quint64 id, QObject* owner = nullptr);

// Raises the top-level window that holds window `id` above the others of its layer, leaving the
// keyboard focus where it is: a window manager is asked to restack it as a pager would; without
// one, the window is raised. Nothing without an X server.
void raiseWindow(quint64 id);

// Brings the top-level window that holds window `id` back before the user who started the
// program again: a window on another desktop is moved to the one shown now, and the window is
// given back and activated as above, asked as an application at `userTime`, the server's time of
// the user's action that started the program (from its startup id), or, without one or with one
// ahead of the server's clock, at the server's time now (the moment the user's start reached
// us). A manager showing the desktop leaves that mode for this window; `owner` as above. Nothing
// without an X server.
void presentToUser(quint64 id, std::optional<quint32> userTime = std::nullopt, QObject* owner = nullptr);

// Names the startup of the program's launch that window `id` (a top-level window of ours) now
// answers: its _NET_STARTUP_ID (UTF-8), which a window manager reads when the window is
// activated next. Nothing without an X server.
void setStartupId(quint64 id, const QByteArray& utf8);

// Sends a startup-notification message (UTF-8, without its closing nul) to every client of the
// screen: client messages on the root window, 20 bytes each, the first of type
// _NET_STARTUP_INFO_BEGIN and the others _NET_STARTUP_INFO, from a window made for it alone.
// False without an X server.
bool broadcastStartupMessage(const QByteArray& message);

// Gives the top-level window that holds window `id` back when its window manager has put it
// away (iconified, hidden or shaded), without activating it: the keyboard focus stays where it
// is. A manager showing the desktop brings back only the window a later start activates, and
// leaves the program's other windows put away. Nothing when the window is not put away, or
// without a window manager or an X server.
void giveBackUnactivated(quint64 id);

// Takes the top-level window that holds window `id` out of the layer above the others (a window
// kept on top for a while gives that place up): the window manager is asked as for the
// lesson's windows above. Nothing without a window manager or an X server.
void dropKeptAbove(quint64 id);

// Whether window `id` is viewable: mapped, everything that holds it mapped too, and not
// iconified or hidden by its window manager. A window manager unmaps the windows of other
// desktops and those put away by "show desktop"; a compositing one (mutter) may keep the
// windows it minimises mapped. True without an X server, where nothing can be put away.
bool windowViewable(quint64 id);

// Whether a click at p goes to window `id` or a window inside it: the window on top at p, as
// the server finds it with every window's shapes, is the top-level that holds it. A few round
// trips to the server, however many windows there are. True without an X server, where
// nothing can be covered.
bool clickReaches(quint64 id, QPoint p);

// Whether the top-level window that holds window `upper` lies above the one that holds window
// `lower` in the server's stacking order. False when either is no window; true without an X
// server, where nothing is stacked.
bool stackedAbove(quint64 upper, quint64 lower);

// Where the top-level windows that hold windows `ids` stand in the server's stacking order,
// all read at one moment: 0 at the bottom, higher above, one place for windows that share
// their top-level; -1 for one that is no window. Empty without an X server.
std::vector<int> stackingPlaces(const std::vector<quint64>& ids);

// The child of the root that holds window `id` (the window manager's frame around it, or the
// window itself when unframed); 0 when `id` is no window or without an X server.
quint64 topLevelWindowOf(quint64 id);

// Whether window `id` is viewable with its top-left corner (inside any frame) at `origin`:
// a window just shown, or placed anew by a window manager, is not there yet.
bool windowShownAt(quint64 id, QPoint origin);

// Where window `id` (inside any frame) is on the screen and how large the server has it, when
// it is viewable as above; nothing when it is not (or is no window). Without an X server:
// nothing.
std::optional<QRect> windowPlace(quint64 id);

} // namespace tvl
