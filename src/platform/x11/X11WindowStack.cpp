#include "X11WindowStack.h"
#include "X11Display.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Xlib's macros (Bool, Status, None) clash with Qt's headers: Xlib comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace tvl {

namespace {

struct XFreeDeleter {
    void operator()(void* p) const
    {
        if (p)
            XFree(p);
    }
};

// Where a window stands in the tree: its root, its parent and its children, bottom to top.
struct TreeNode {
    Window root = 0;
    Window parent = 0;
    std::vector<Window> children;
};

// The server's word on window w's place in the tree; nothing when w is no window (the query
// failed, or raised an error on the way).
std::optional<TreeNode> treeNodeOf(Display* dpy, Window w)
{
    TreeNode node;
    Window* children = nullptr;
    unsigned int n = 0;
    const unsigned long errorsBefore = x11ErrorCount();
    const bool answered = XQueryTree(dpy, w, &node.root, &node.parent, &children, &n) != 0;
    // The list is ours to free even when an error was counted while it came.
    const std::unique_ptr<Window, XFreeDeleter> held(children);
    if (!answered || x11ErrorCount() != errorsBefore)
        return std::nullopt;
    if (children)
        node.children.assign(children, children + n);
    return node;
}

Window parentOf(Display* dpy, Window w, Window* root)
{
    const std::optional<TreeNode> node = treeNodeOf(dpy, w);
    if (!node)
        return 0;
    *root = node->root;
    return node->parent;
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

// The 32-bit items (at most `most`) of a window's property of this type; nothing when it is not
// set, has another format, or the window has gone.
std::optional<std::vector<unsigned long>> items32Of(Display* dpy, Window w, const char* name, Atom type,
                                                    long most)
{
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const unsigned long errorsBefore = x11ErrorCount();
    std::optional<std::vector<unsigned long>> items;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, most, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data && format == 32 && x11ErrorCount() == errorsBefore) {
        const auto* first = reinterpret_cast<const unsigned long*>(data);
        items.emplace(first, first + count);
    }
    if (data)
        XFree(data);
    return items;
}

// A 32-bit cardinal of a window, or nothing when it is not set.
std::optional<unsigned long> cardinalOf(Display* dpy, Window w, const char* name)
{
    const std::optional<std::vector<unsigned long>> items = items32Of(dpy, w, name, XA_CARDINAL, 1);
    if (!items || items->size() != 1)
        return std::nullopt;
    return items->front() & 0xFFFFFFFFUL;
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

// Who asks (EWMH's source indication): 1 is an application, whose request a manager checks
// against the user's latest input elsewhere (it may refuse it as focus stealing); 2 is a pager,
// which a manager grants like the user's own click.
constexpr long kSourceApplication = 1;
constexpr long kSourcePager = 2;

// A request as the window manager is to take it: from whom, at what server time.
struct Asker {
    long source = kSourcePager;
    unsigned long time = CurrentTime;
};

// The server's time now, read from a property change on a window of our own: the moment a
// later start reaches us is the moment the user started it, well after their last click
// elsewhere.
unsigned long serverTime(Display* dpy)
{
    const Window root = DefaultRootWindow(dpy);
    XSetWindowAttributes attrs{};
    attrs.event_mask = PropertyChangeMask;
    const Window probe = XCreateWindow(dpy, root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                                       CopyFromParent, CWEventMask, &attrs);
    const Atom name = XInternAtom(dpy, "_TVL_TIME", False);
    XChangeProperty(dpy, probe, name, XA_CARDINAL, 32, PropModeAppend, nullptr, 0);
    XSync(dpy, False);
    unsigned long time = CurrentTime;
    XEvent e{};
    while (XCheckTypedWindowEvent(dpy, probe, PropertyNotify, &e))
        time = e.xproperty.time;
    XDestroyWindow(dpy, probe);
    return time;
}

std::vector<Atom> atomsOf(Display* dpy, Window w, const char* name)
{
    const std::optional<std::vector<unsigned long>> items = items32Of(dpy, w, name, XA_ATOM, 64);
    return items ? std::vector<Atom>(items->begin(), items->end()) : std::vector<Atom>();
}

bool hasAtom(Display* dpy, const std::vector<Atom>& atoms, const char* name)
{
    return std::find(atoms.begin(), atoms.end(), XInternAtom(dpy, name, False)) != atoms.end();
}

// How a manager has put a managed window away: iconified (minimised, or hidden by "show
// desktop") or shaded to its title bar.
struct PutAway {
    bool iconic = false;
    bool shaded = false;
};

PutAway putAwayOf(Display* dpy, Window managed)
{
    constexpr unsigned long kIconicState = 3;
    PutAway p;
    const std::vector<Atom> states = atomsOf(dpy, managed, "_NET_WM_STATE");
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    if (XGetWindowProperty(dpy, managed, wmState, 0, 1, False, wmState, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && count == 1)
        p.iconic = *reinterpret_cast<unsigned long*>(data) == kIconicState;
    if (data)
        XFree(data);
    p.iconic = p.iconic || hasAtom(dpy, states, "_NET_WM_STATE_HIDDEN");
    p.shaded = hasAtom(dpy, states, "_NET_WM_STATE_SHADED");
    return p;
}

// Whether a window's manager has it iconified or hidden, though the server still has it mapped:
// a compositing manager (mutter) keeps the windows it minimises mapped and merely leaves them
// out of the picture it draws.
bool hiddenByManager(Display* dpy, Window w)
{
    const Window managed = windowManagerRuns(dpy) ? managedOf(dpy, w) : 0;
    return managed != 0 && putAwayOf(dpy, managed).iconic;
}

// Asks the manager to give a window back that it has put away: an iconic window is mapped
// again (a client's own way from the iconic to the normal state), a shaded one unshaded. The
// activation that follows also de-iconifies where a manager reads it so; a manager that keeps
// an activated window iconified (mutter) still maps it on the client's request.
PutAway restoreManaged(Display* dpy, Window managed, const Asker& asker)
{
    const PutAway p = putAwayOf(dpy, managed);
    if (p.shaded) {
        constexpr long kRemove = 0;
        sendToWindowManager(
            dpy, managed, "_NET_WM_STATE",
            {kRemove, long(XInternAtom(dpy, "_NET_WM_STATE_SHADED", False)), 0, asker.source, 0});
    }
    if (p.iconic)
        XMapWindow(dpy, managed);
    return p;
}

// The outer rectangle of a window's frame as the user sees it (the window itself without a
// manager), but only once it has settled: viewable, in the normal state, and the frame lying
// around the window as the manager's frame extents say. A manager animating a restore or a map
// moves and sizes the frame alone, and a place read then is nowhere the window will be. The
// frame window may reach beyond the extents (mutter's invisible borders, for resizing by
// dragging): what counts is the frame the extents name, which is also the rectangle a manager
// places by the frame's outer corner.
std::optional<QRect> settledFrame(Display* dpy, Window top, Window managed)
{
    const unsigned long errorsBefore = x11ErrorCount();
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy, top, &a) || x11ErrorCount() != errorsBefore || a.map_state != IsViewable)
        return std::nullopt;
    const QRect outer(a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width);
    if (managed == 0 || managed == top)
        return outer;
    const PutAway p = putAwayOf(dpy, managed);
    XWindowAttributes c{};
    int x = 0, y = 0;
    Window child = 0;
    if (p.iconic || p.shaded || !XGetWindowAttributes(dpy, managed, &c) || c.map_state != IsViewable ||
        !XTranslateCoordinates(dpy, managed, DefaultRootWindow(dpy), 0, 0, &x, &y, &child) ||
        x11ErrorCount() != errorsBefore)
        return std::nullopt;
    const QRect client(x, y, c.width, c.height);
    const std::optional<std::vector<unsigned long>> e = // left, right, top, bottom
        items32Of(dpy, managed, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    const QRect framed = e && e->size() == 4
                             ? client.adjusted(-int((*e)[0]), -int((*e)[2]), int((*e)[1]), int((*e)[3]))
                             : client;
    if (!outer.contains(framed))
        return std::nullopt;
    return e && e->size() == 4 ? framed : outer;
}

struct Raised {
    Display* dpy = nullptr;
    Window top = 0;               // the child of the root that holds the window
    Window managed = 0;           // the window the manager manages for it; 0 without a manager
    std::optional<QRect> settled; // its frame, read before anything was asked, when settled
};

// Raises the top-level window that holds window `id`: through the window manager, which is
// asked to give it back when put away and then to activate it (raise and focus) or only to
// restack it; without one, the window itself. Nothing when there is no server or `id` is no
// window.
std::optional<Raised> raiseTopLevel(quint64 id, bool activate, const Asker& asker)
{
    Display* dpy = x11Display();
    if (!dpy || id == 0)
        return std::nullopt;
    XSync(dpy, False);
    const Window top = topLevelOf(dpy, static_cast<Window>(id));
    if (top == 0)
        return std::nullopt;
    const Window managed = windowManagerRuns(dpy) ? managedOf(dpy, static_cast<Window>(id)) : 0;
    // Read before any request: once asked, the manager may be moving the frame about.
    Raised raised{dpy, top, managed, settledFrame(dpy, top, managed)};
    if (managed == 0) {
        XRaiseWindow(dpy, top);
    } else if (activate) {
        restoreManaged(dpy, managed, asker);
        sendToWindowManager(dpy, managed, "_NET_ACTIVE_WINDOW", {asker.source, long(asker.time), 0, 0, 0});
    } else {
        sendToWindowManager(dpy, managed, "_NET_RESTACK_WINDOW", {asker.source, 0, Above, 0, 0});
    }
    return raised;
}

// Moves a window whose settled frame reaches beyond the screen onto it.
void keepOnScreen(Display* dpy, Window top, Window managed, const QRect& outer, long source)
{
    const unsigned long errorsBefore = x11ErrorCount();
    XWindowAttributes root{};
    if (!XGetWindowAttributes(dpy, DefaultRootWindow(dpy), &root) || x11ErrorCount() != errorsBefore)
        return;
    const QPoint d = ShiftIntoScreen(outer, QRect(0, 0, root.width, root.height));
    if (d.isNull())
        return;
    if (managed != 0) {
        // North-west gravity: the position is that of the frame's outer corner.
        constexpr long kNorthWest = 1, kX = 1 << 8, kY = 1 << 9;
        sendToWindowManager(
            dpy, managed, "_NET_MOVERESIZE_WINDOW",
            {kNorthWest | kX | kY | (source << 12), outer.x() + d.x(), outer.y() + d.y(), 0, 0});
    } else {
        XMoveWindow(dpy, top, outer.x() + d.x(), outer.y() + d.y());
    }
}

// How long a window given back may take to settle, and how often it is looked at meanwhile.
constexpr int kSettleWaitMs = 3000;
constexpr int kSettleLookMs = 40;

// Looks at a window given back (or mapped) on the event loop until its frame has settled, the
// same on two looks in a row, and moves it onto the screen then; gives up after a while. The
// place a window had when it was put away may already reach beyond the screen (the user
// dragged it there, or the screen has become smaller since), and the place it comes back to is
// known only once the manager is done with it.
void keepOnScreenOnceSettled(quint64 id, long source, QObject* owner)
{
    if (!QCoreApplication::instance())
        return;
    // The watch goes with its owner (the window's widget), or at the latest with the
    // application; it uses nothing of the owner, so its going can never leave it half done.
    auto* look = new QTimer(owner ? owner : QCoreApplication::instance());
    look->setInterval(kSettleLookMs);
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    auto last = std::make_shared<std::optional<QRect>>();
    QObject::connect(look, &QTimer::timeout, look, [look, id, source, waited, last] {
        Display* dpy = x11Display();
        const Window top = dpy ? topLevelOf(dpy, static_cast<Window>(id)) : 0;
        if (top == 0 || waited->elapsed() > kSettleWaitMs) {
            look->stop();
            look->deleteLater();
            return;
        }
        const bool managerRuns = windowManagerRuns(dpy);
        const Window managed = managerRuns ? managedOf(dpy, static_cast<Window>(id)) : 0;
        // Not yet managed, though a manager runs: it has not taken the window over yet.
        const std::optional<QRect> now =
            managerRuns && managed == 0 ? std::nullopt : settledFrame(dpy, top, managed);
        if (!now || now != *last) {
            *last = now;
            return;
        }
        look->stop();
        look->deleteLater();
        keepOnScreen(dpy, top, managed, *now, source);
        XSync(dpy, False);
    });
    look->start();
}

// Activates the window as above, then moves a window that reaches beyond the screen onto it,
// only from a place read while it had settled: read before the request when it had, otherwise
// once it has settled after it. A window is never moved from a place read while its manager
// restores or maps it.
void activateOnScreen(quint64 id, const Asker& asker, QObject* owner)
{
    const std::optional<Raised> raised = raiseTopLevel(id, true, asker);
    if (!raised)
        return;
    if (raised->settled)
        keepOnScreen(raised->dpy, raised->top, raised->managed, *raised->settled, asker.source);
    else
        keepOnScreenOnceSettled(id, asker.source, owner);
    XSync(raised->dpy, False);
}

} // namespace

void bringToFront(quint64 id, QObject* owner)
{
    // The lesson's own windows: it acts for the user, who pressed Play, as a pager does.
    activateOnScreen(id, Asker{}, owner);
}

void raiseWindow(quint64 id)
{
    if (const std::optional<Raised> raised = raiseTopLevel(id, false, Asker{}))
        XSync(raised->dpy, False);
}

void presentToUser(quint64 id, std::optional<quint32> userTime, QObject* owner)
{
    Display* dpy = x11Display();
    if (!dpy || id == 0)
        return;
    XSync(dpy, False);
    // The user's own start of the program: asked as an application, at the time of the user's
    // action where the desktop told it, otherwise at the time the start reached us. A time ahead
    // of the server's clock cannot be of a user's action on this server (an id from another
    // display, or one made up): the server's own time stands in for it.
    const unsigned long now = serverTime(dpy);
    unsigned long time = now;
    if (userTime && (now == CurrentTime || quint32(quint32(now) - *userTime) < 0x80000000U))
        time = *userTime;
    const Asker asker{kSourceApplication, time};
    if (windowManagerRuns(dpy)) {
        const Window root = DefaultRootWindow(dpy);
        // A window on another desktop comes over to the one the user is on; asked only to
        // activate it, a manager may leave it there and merely mark it.
        constexpr unsigned long kAllDesktops = 0xFFFFFFFFUL;
        const Window managed = managedOf(dpy, static_cast<Window>(id));
        const std::optional<unsigned long> current = cardinalOf(dpy, root, "_NET_CURRENT_DESKTOP");
        const std::optional<unsigned long> desktop =
            managed ? cardinalOf(dpy, managed, "_NET_WM_DESKTOP") : std::nullopt;
        if (current && desktop && *desktop != kAllDesktops && *desktop != *current)
            sendToWindowManager(dpy, managed, "_NET_WM_DESKTOP", {long(*current), asker.source, 0, 0, 0});
    }
    // With "show desktop" on, the activation brings this window back (the manager leaves that
    // mode for it) without bringing back every other program's windows too.
    activateOnScreen(id, asker, owner);
}

void setStartupId(quint64 id, const QByteArray& utf8)
{
    Display* dpy = x11Display();
    if (!dpy || id == 0)
        return;
    // A window gone meanwhile only adds to the recorded errors: it needs no name.
    XChangeProperty(dpy, static_cast<Window>(id), XInternAtom(dpy, "_NET_STARTUP_ID", False),
                    XInternAtom(dpy, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
    XSync(dpy, False);
}

bool broadcastStartupMessage(const QByteArray& message)
{
    Display* dpy = x11Display();
    if (!dpy)
        return false;
    const Window root = DefaultRootWindow(dpy);
    // Listeners put the pieces of one message together by this window.
    const Window sender =
        XCreateWindow(dpy, root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent, 0, nullptr);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = sender;
    e.xclient.format = 8;
    e.xclient.message_type = XInternAtom(dpy, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom more = XInternAtom(dpy, "_NET_STARTUP_INFO", False);
    // The closing nul travels too: it ends the message.
    const QByteArray bytes = message + '\0';
    for (qsizetype at = 0; at < bytes.size(); at += 20) {
        std::memset(e.xclient.data.b, 0, sizeof e.xclient.data.b);
        std::memcpy(e.xclient.data.b, bytes.constData() + at,
                    size_t(std::min<qsizetype>(20, bytes.size() - at)));
        XSendEvent(dpy, root, False, PropertyChangeMask, &e);
        e.xclient.message_type = more;
    }
    XDestroyWindow(dpy, sender);
    XSync(dpy, False);
    return true;
}

namespace {

// The window a manager manages for window `id`, read once the server has handled our requests
// so far, with the connection to ask it on; no window without an X server or a manager.
struct ManagedNow {
    Display* dpy = nullptr;
    Window managed = 0;
};
ManagedNow managedNow(quint64 id)
{
    Display* dpy = x11Display();
    if (!dpy || id == 0)
        return {};
    XSync(dpy, False);
    return {dpy, windowManagerRuns(dpy) ? managedOf(dpy, static_cast<Window>(id)) : 0};
}

} // namespace

void giveBackUnactivated(quint64 id)
{
    const auto [dpy, managed] = managedNow(id);
    if (managed == 0)
        return;
    // A client's own way back from the iconic state (its map request), which asks for no focus;
    // after any activation sent before it, so the manager has left "show desktop" by then.
    restoreManaged(dpy, managed, Asker{kSourceApplication, serverTime(dpy)});
    XSync(dpy, False);
}

void dropKeptAbove(quint64 id)
{
    const auto [dpy, managed] = managedNow(id);
    if (managed == 0)
        return;
    constexpr long kRemove = 0;
    sendToWindowManager(dpy, managed, "_NET_WM_STATE",
                        {kRemove, long(XInternAtom(dpy, "_NET_WM_STATE_ABOVE", False)),
                         long(XInternAtom(dpy, "_NET_WM_STATE_STAYS_ON_TOP", False)), kSourcePager, 0});
    XSync(dpy, False);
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
           a.map_state == IsViewable && !hiddenByManager(dpy, static_cast<Window>(id));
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

quint64 topLevelWindowOf(quint64 id)
{
    Display* dpy = x11Display();
    if (!dpy || id == 0)
        return 0;
    XSync(dpy, False);
    return topLevelOf(dpy, static_cast<Window>(id));
}

std::vector<int> stackingPlaces(const std::vector<quint64>& ids)
{
    Display* dpy = x11Display();
    if (!dpy)
        return {};
    XSync(dpy, False);
    std::vector<int> places(ids.size(), -1);
    std::vector<Window> tops;
    for (quint64 id : ids)
        tops.push_back(topLevelOf(dpy, static_cast<Window>(id)));
    const std::optional<TreeNode> screen = treeNodeOf(dpy, DefaultRootWindow(dpy));
    if (!screen)
        return places;
    for (std::size_t i = 0; i < screen->children.size(); ++i) // bottom to top
        for (std::size_t k = 0; k < tops.size(); ++k)
            if (tops[k] != 0 && screen->children[i] == tops[k])
                places[k] = int(i);
    return places;
}

bool stackedAbove(quint64 upper, quint64 lower)
{
    if (!x11Display())
        return true;
    const std::vector<int> at = stackingPlaces({upper, lower});
    return at.size() == 2 && at[0] >= 0 && at[1] >= 0 && at[0] > at[1];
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
    if (!XGetWindowAttributes(dpy, w, &a) || x11ErrorCount() != errorsBefore || a.map_state != IsViewable ||
        hiddenByManager(dpy, w))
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
