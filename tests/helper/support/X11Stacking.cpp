/*
 * Raises an X window and checks the keyboard map through Xlib; without a display both calls do
 * nothing.
 */
#include "X11Stacking.h"

#include "X11Display.h"

#include <X11/Xlib.h>

namespace tvl::test {
void raiseWindow(quint64 id)
{
    if (Display* dpy = x11Display()) {
        XRaiseWindow(dpy, static_cast<Window>(id));
        // Waits until the server has handled the raise, so the caller sees the new stacking order.
        XSync(dpy, False);
    }
}
bool keyboardMapHolds(quint32 keysym)
{
    Display* dpy = x11Display();
    return dpy && XKeysymToKeycode(dpy, keysym) != 0;
}
} // namespace tvl::test
