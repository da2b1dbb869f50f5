// Kept apart: Xlib's macros (Status, None, Bool) would clash with the names of the control.
#include <QGuiApplication>

#ifdef TVL_HAVE_X11
#include <QtGui/qguiapplication_platform.h>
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

} // namespace tvl
