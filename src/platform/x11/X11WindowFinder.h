#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace tvl {

// A top-level window on the screen: its id and its outer rectangle in screen pixels (the
// frame the window manager draws included when it tells us its size). right and bottom lie
// just outside the window: right = left + width.
struct ScreenWindow {
    quint64 id = 0;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The topmost viewable top-level window whose title is exactly `title` (_NET_WM_NAME, else
// WM_NAME). The stacking order comes from the window manager's _NET_CLIENT_LIST_STACKING when
// there is one, else from the root window's children.
std::optional<ScreenWindow> findWindowByTitle(const QString& title);

// The top-level windows as the window manager lists them, and the root's other children that
// are mapped or named (its frames among them), top first, one line each: id, title, map state, place and
// size. For whoever reads why a window was not found.
QStringList describeTopLevelWindows();

// The rectangle of a window given by id; nothing when it is not (or no longer) a window.
std::optional<ScreenWindow> windowById(quint64 id);

// Whether a key typed now goes to the window given by id (or to a window inside it): the
// keyboard focus is there, or it is on an ancestor (the root window, "pointer root") and the
// pointer is inside the window. A window that has just been mapped is viewable before its
// program has given it the focus. True without an X server, where there is nothing to wait for.
bool keysReachWindow(quint64 id);

} // namespace tvl
