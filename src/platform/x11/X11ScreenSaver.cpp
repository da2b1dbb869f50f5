#include "X11ScreenSaver.h"

#include "X11Display.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace tvl {

bool suspendX11ScreenSaver(bool suspend)
{
    Display* dpy = x11Display();
    int event = 0, error = 0;
    if (!dpy || !XScreenSaverQueryExtension(dpy, &event, &error))
        return false;
    XScreenSaverSuspend(dpy, suspend ? True : False);
    XFlush(dpy);
    return true;
}

} // namespace tvl
