#include "X11WindowStack.h"
#include "X11Display.h"

// Xlib's macros (Bool, Status, None) clash with Qt's headers: Xlib comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tvl {

namespace {

Window parentOf(Display* dpy, Window w, Window* root)
{
    Window parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    const unsigned long errorsBefore = x11ErrorCount();
    if (!XQueryTree(dpy, w, root, &parent, &children, &n) || x11ErrorCount() != errorsBefore)
        return 0;
    if (children)
        XFree(children);
    return parent;
}

// The child of the root that holds w (w itself when it is one); 0 when w is no window.
Window topLevelOf(Display* dpy, Window w)
{
    for (int depth = 0; w != 0 && depth < 64; ++depth) {
        Window root = 0;
        const Window parent = parentOf(dpy, w, &root);
        if (parent == 0)
            return 0;
        if (parent == root)
            return w;
        w = parent;
    }
    return 0;
}

// The window a window manager manages for w (the one carrying WM_STATE), or 0.
Window managedOf(Display* dpy, Window w)
{
    const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    for (int depth = 0; w != 0 && depth < 64; ++depth) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const unsigned long errorsBefore = x11ErrorCount();
        const int got = XGetWindowProperty(dpy, w, wmState, 0, 2, False, AnyPropertyType, &type, &format,
                                           &count, &after, &data);
        if (data)
            XFree(data);
        if (x11ErrorCount() != errorsBefore)
            return 0;
        if (got == Success && type != None)
            return w;
        Window root = 0;
        const Window parent = parentOf(dpy, w, &root);
        if (parent == 0 || parent == root)
            return 0;
        w = parent;
    }
    return 0;
}

// A window manager that speaks the desktop's protocol runs (its check window is alive).
bool windowManagerRuns(Display* dpy)
{
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) != Success ||
        !data)
        return false;
    const Window w = count == 1 && format == 32 ? *reinterpret_cast<Window*>(data) : 0;
    XFree(data);
    if (w == 0)
        return false;
    const unsigned long errorsBefore = x11ErrorCount();
    XWindowAttributes a{};
    return XGetWindowAttributes(dpy, w, &a) && x11ErrorCount() == errorsBefore;
}

void sendToWindowManager(Display* dpy, Window about, const char* message, const long (&data)[5])
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = about;
    e.xclient.message_type = XInternAtom(dpy, message, False);
    e.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        e.xclient.data.l[i] = data[i];
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// A 32-bit cardinal of a window, or nothing when it is not set.
std::optional<unsigned long> cardinalOf(Display* dpy, Window w, const char* name)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const unsigned long errorsBefore = x11ErrorCount();
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) != Success ||
        !data || x11ErrorCount() != errorsBefore) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    std::optional<unsigned long> value;
    if (count == 1 && format == 32)
        value = *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFFUL;
    XFree(data);
    return value;
}

} // namespace

QPoint ShiftIntoScreen(const QRect& outer, const QRect& screen)
{
    int dx = 0, dy = 0;
    if (outer.right() > screen.right())
        dx = screen.right() - outer.right();
    if (outer.left() + dx < screen.left())
        dx = screen.left() - outer.left();
    if (outer.bottom() > screen.bottom())
        dy = screen.bottom() - outer.bottom();
    if (outer.top() + dy < screen.top())
        dy = screen.top() - outer.top();
    return QPoint(dx, dy);
}

namespace {

// Source 2: a pager's request, which a window manager grants like the user's own click; an
// application's request (1) may be refused as focus stealing.
constexpr long kSourcePager = 2;

struct Raised {
    Display* dpy = nullptr;
    Window top = 0;     // the child of the root that holds the window
    Window managed = 0; // the window the manager manages for it; 0 without a manager
};

// Raises the top-level window that holds window `id`: through the window manager, which is
// asked to activate it (raise and focus) or only to restack it; without one, the window itself.
// Nothing when there is no server or `id` is no window.
std::optional<Raised> raiseTopLevel(quint64 id, bool activate)
{
    Display* dpy = x11Display();
    if (!dpy || id == 0)
        return std::nullopt;
    XSync(dpy, False);
    const Window top = topLevelOf(dpy, static_cast<Window>(id));
    if (top == 0)
        return std::nullopt;
    const Window managed = windowManagerRuns(dpy) ? managedOf(dpy, static_cast<Window>(id)) : 0;
    if (managed == 0)
        XRaiseWindow(dpy, top);
    else if (activate)
        sendToWindowManager(dpy, managed, "_NET_ACTIVE_WINDOW", {kSourcePager, CurrentTime, 0, 0, 0});
    else
        sendToWindowManager(dpy, managed, "_NET_RESTACK_WINDOW", {kSourcePager, 0, Above, 0, 0});
    return Raised{dpy, top, managed};
}

} // namespace

void bringToFront(quint64 id)
{
    const std::optional<Raised> raised = raiseTopLevel(id, true);
    if (!raised)
        return;
    Display* dpy = raised->dpy;
    const unsigned long errorsBefore = x11ErrorCount();
    XWindowAttributes root{}, a{};
    if (XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &root) &&
        XGetWindowAttributes(dpy, raised->top, &a) && x11ErrorCount() == errorsBefore) {
        const QRect outer(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width);
        const QPoint d = ShiftIntoScreen(outer, QRect(0, 0, root.width, root.height));
        if (!d.isNull()) {
            if (raised->managed != 0) {
                // North-west gravity: the position is that of the frame's outer corner.
                constexpr long kNorthWest = 1, kX = 1 << 8, kY = 1 << 9;
                sendToWindowManager(dpy, raised->managed, "_NET_MOVERESIZE_WINDOW",
                                    {kNorthWest | kX | kY | (kSourcePager << 12), outer.x() + d.x(),
                                     outer.y() + d.y(), 0, 0});
            } else {
                XMoveWindow(dpy, raised->top, outer.x() + d.x(), outer.y() + d.y());
            }
        }
    }
    XSync(dpy, False);
}

void raiseWindow(quint64 id)
{
    if (const std::optional<Raised> raised = raiseTopLevel(id, false))
        XSync(raised->dpy, False);
}

void presentToUser(quint64 id)
{
    Display* dpy = x11Display();
    if (!dpy || id == 0)
        return;
    XSync(dpy, False);
    if (windowManagerRuns(dpy)) {
        const Window root = DefaultRootWindow(dpy);
        // With the desktop shown every window is put away, ours among them; leaving that mode
        // brings them back as they were.
        if (cardinalOf(dpy, root, "_NET_SHOWING_DESKTOP").value_or(0) != 0)
            sendToWindowManager(dpy, root, "_NET_SHOWING_DESKTOP", {0, 0, 0, 0, 0});
        // A window on another desktop comes over to the one the user is on; asked only to
        // activate it, a manager may leave it there and merely mark it.
        constexpr unsigned long kAllDesktops = 0xFFFFFFFFUL;
        const Window managed = managedOf(dpy, static_cast<Window>(id));
        const std::optional<unsigned long> current = cardinalOf(dpy, root, "_NET_CURRENT_DESKTOP");
        const std::optional<unsigned long> desktop =
            managed ? cardinalOf(dpy, managed, "_NET_WM_DESKTOP") : std::nullopt;
        if (current && desktop && *desktop != kAllDesktops && *desktop != *current)
            sendToWindowManager(dpy, managed, "_NET_WM_DESKTOP", {long(*current), kSourcePager, 0, 0, 0});
    }
    bringToFront(id);
}

bool windowViewable(quint64 id)
{
    Display* dpy = x11Display();
    if (!dpy)
        return true;
    XSync(dpy, False);
    const unsigned long errorsBefore = x11ErrorCount();
    XWindowAttributes a{};
    return XGetWindowAttributes(dpy, static_cast<Window>(id), &a) && x11ErrorCount() == errorsBefore &&
           a.map_state == IsViewable;
}

bool clickReaches(quint64 id, QPoint p)
{
    Display* dpy = x11Display();
    if (!dpy)
        return true;
    XSync(dpy, False);
    const Window top = topLevelOf(dpy, static_cast<Window>(id));
    if (top == 0)
        return false;
    // The server answers which child of the root a click at p goes to: the topmost viewable
    // one that holds p, its bounding and its input shape applied (a figure's transparent
    // parts, a balloon that lets clicks through). One question, however many windows there
    // are.
    const unsigned long errorsBefore = x11ErrorCount();
    const Window root = DefaultRootWindow(dpy);
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(dpy, root, root, p.x(), p.y(), &x, &y, &child) ||
        x11ErrorCount() != errorsBefore)
        return false;
    return child == top;
}

std::optional<QRect> windowPlace(quint64 id)
{
    Display* dpy = x11Display();
    if (!dpy)
        return std::nullopt;
    XSync(dpy, False);
    const unsigned long errorsBefore = x11ErrorCount();
    const auto w = static_cast<Window>(id);
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy, w, &a) || x11ErrorCount() != errorsBefore || a.map_state != IsViewable)
        return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child) ||
        x11ErrorCount() != errorsBefore)
        return std::nullopt;
    return QRect(x, y, a.width, a.height);
}

bool windowShownAt(quint64 id, QPoint origin)
{
    if (!x11Display())
        return true;
    const std::optional<QRect> place = windowPlace(id);
    return place && place->topLeft() == origin;
}

} // namespace tvl
