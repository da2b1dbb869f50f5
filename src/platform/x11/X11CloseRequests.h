#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace tvl {

// A window manager asks a window to close (its close button, a task list's Close, a pager's,
// `wmctrl -c`) by sending it WM_DELETE_WINDOW. Qt drops that request while a modal dialog
// holds the application, so a window that must hear it then watches for it here, on the
// server's events before Qt handles them.
class X11CloseRequestWatch {
public:
    // `window` gives the server's id of the watched window as it is now (0 while it has none):
    // Qt may make a window anew under another id. `take` runs for every close request sent to
    // that window and says whether it took the request; one taken never reaches Qt. Requests
    // to any other window, and the manager's other messages, are left alone. Needs an X server
    // (`x11Display()`) and an application; without them nothing is watched.
    X11CloseRequestWatch(std::function<quint64()> window, std::function<bool()> take);
    ~X11CloseRequestWatch();
    X11CloseRequestWatch(const X11CloseRequestWatch&) = delete;
    X11CloseRequestWatch& operator=(const X11CloseRequestWatch&) = delete;

    bool watching() const { return m_filter != nullptr; }

private:
    class Filter;
    std::unique_ptr<Filter> m_filter;
};

} // namespace tvl
