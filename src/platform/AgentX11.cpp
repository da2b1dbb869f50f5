// Kept apart: Xlib's macros (Status, None, Bool) would clash with the names of the control.
#include <QGuiApplication>
#include <QWidget>

#ifdef TVL_HAVE_X11
#include <QtGui/qguiapplication_platform.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace tvl {

bool agentCompositorRunning()
{
#ifdef TVL_HAVE_X11
    static const bool on = [] {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->display())
            return false;
        Display* d = x11->display();
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(d));
        const Atom a = XInternAtom(d, name.constData(), False);
        return XGetSelectionOwner(d, a) != None;
    }();
    return on;
#else
    return false;
#endif
}

void agentWindowBeforeMap(QWidget* w)
{
#ifdef TVL_HAVE_X11
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->display())
        return;
    Display* d = x11->display();
    const auto win = static_cast<Window>(w->winId());
    // Written before the window is mapped, where a window manager reads them (and takes them
    // away again once it is withdrawn, so every showing writes them anew); Qt adds its own
    // states to these rather than replacing them.
    Atom states[3] = {XInternAtom(d, "_NET_WM_STATE_SKIP_TASKBAR", False),
                      XInternAtom(d, "_NET_WM_STATE_SKIP_PAGER", False),
                      XInternAtom(d, "_NET_WM_STATE_STICKY", False)};
    XChangeProperty(d, win, XInternAtom(d, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states), 3);
    long everyDesktop = 0xFFFFFFFFL;
    XChangeProperty(d, win, XInternAtom(d, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&everyDesktop), 1);
    XFlush(d);
#else
    Q_UNUSED(w);
#endif
}

} // namespace tvl
