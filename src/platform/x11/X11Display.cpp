#include "X11Display.h"

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

namespace tvl {

namespace {
std::atomic<unsigned long> g_errors{0};

int recordError(Display*, XErrorEvent*)
{
    ++g_errors;
    return 0;
}
} // namespace

void installX11ErrorHandler()
{
    static std::once_flag once;
    std::call_once(once, [] { XSetErrorHandler(recordError); });
}

unsigned long x11ErrorCount()
{
    return g_errors.load();
}

_XDisplay* x11Display()
{
    static Display* dpy = [] {
        installX11ErrorHandler();
        return XOpenDisplay(nullptr);
    }();
    return dpy;
}

} // namespace tvl
