#include "X11CloseRequests.h"
#include "X11Display.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

// Xlib's macros (Bool, Status, None) clash with Qt's headers: Xlib comes last.
#include <X11/Xlib.h>
#include <xcb/xproto.h>

namespace tvl {

class X11CloseRequestWatch::Filter final : public QAbstractNativeEventFilter {
public:
    Filter(quint32 protocols, quint32 deleteWindow, std::function<quint64()> window,
           std::function<bool()> take)
        : m_protocols(protocols), m_deleteWindow(deleteWindow), m_window(std::move(window)),
          m_take(std::move(take))
    {
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* ev = static_cast<const xcb_generic_event_t*>(message);
        if ((ev->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* c = static_cast<const xcb_client_message_event_t*>(message);
        // WM_PROTOCOLS carries the manager's pings and focus offers too: only its close request
        // to the watched window is ours.
        if (c->format != 32 || c->type != m_protocols || c->data.data32[0] != m_deleteWindow)
            return false;
        const quint64 window = m_window();
        if (window == 0 || c->window != window)
            return false;
        return m_take();
    }

private:
    quint32 m_protocols;
    quint32 m_deleteWindow;
    std::function<quint64()> m_window;
    std::function<bool()> m_take;
};

X11CloseRequestWatch::X11CloseRequestWatch(std::function<quint64()> window, std::function<bool()> take)
{
    Display* dpy = x11Display();
    if (!dpy || !QCoreApplication::instance() || !window || !take)
        return;
    // Atoms are the server's: those of our own connection are the ones Qt's events carry.
    const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    if (protocols == 0 || deleteWindow == 0)
        return;
    m_filter = std::make_unique<Filter>(quint32(protocols), quint32(deleteWindow), std::move(window),
                                        std::move(take));
    QCoreApplication::instance()->installNativeEventFilter(m_filter.get());
}

X11CloseRequestWatch::~X11CloseRequestWatch()
{
    if (m_filter && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m_filter.get());
}

} // namespace tvl
