#include "KeysRead.h"
#include "X11Display.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

// Xlib's macros (Bool, Status, None) clash with Qt's headers: Xlib comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xproto.h>

#include <unistd.h>

namespace tvl {

namespace {

// A property of the root window: the helper sets it, the receiving program deletes it when its
// event loop reaches the change. The server sends the change after the keys and keyboard-map
// changes the helper caused before it, and a program handles its events in order.
Atom questionAtom(Display* dpy)
{
    return XInternAtom(dpy, "_TARVELON_HELPER_KEYS_READ", False);
}

class Answerer final : public QAbstractNativeEventFilter {
public:
    explicit Answerer(Atom atom) : m_atom(atom) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* ev = static_cast<const xcb_generic_event_t*>(message);
        if ((ev->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* p = static_cast<const xcb_property_notify_event_t*>(message);
        if (p->atom != m_atom || p->state != XCB_PROPERTY_NEW_VALUE)
            return false;
        if (Display* dpy = x11Display()) {
            XDeleteProperty(dpy, static_cast<Window>(p->window), m_atom);
            XFlush(dpy);
        }
        return false;
    }

private:
    Atom m_atom;
};

} // namespace

void answerKeysReadQuestions()
{
    static bool installed = false;
    Display* dpy = x11Display();
    if (installed || !dpy || !QCoreApplication::instance())
        return;
    installed = true;
    // Lives as long as the process: the application keeps a pointer to it.
    QCoreApplication::instance()->installNativeEventFilter(new Answerer(questionAtom(dpy)));
}

bool awaitKeysRead(int timeoutMs)
{
    Display* dpy = x11Display();
    if (!dpy)
        return false;
    const Atom atom = questionAtom(dpy);
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, PropertyChangeMask);
    const long pid = long(::getpid());
    XChangeProperty(dpy, root, atom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XSync(dpy, False);
    const QDeadlineTimer deadline(timeoutMs);
    bool answered = false;
    while (!answered && !deadline.hasExpired()) {
        if (!XPending(dpy)) {
            QThread::msleep(1);
            continue;
        }
        XEvent ev;
        XNextEvent(dpy, &ev);
        answered = ev.type == PropertyNotify && ev.xproperty.window == root && ev.xproperty.atom == atom &&
                   ev.xproperty.state == PropertyDelete;
    }
    XSelectInput(dpy, root, NoEventMask);
    if (!answered)
        XDeleteProperty(dpy, root, atom);
    XSync(dpy, False);
    return answered;
}

} // namespace tvl
