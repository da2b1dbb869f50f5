#include "PointerDevice.h"
#include "X11Display.h"

#include <QElapsedTimer>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <climits>

namespace tvl {

namespace {

int clampToInt(long v)
{
    return static_cast<int>(qBound<long>(long(INT_MIN / 2), v, long(INT_MAX / 2)));
}

class X11Pointer final : public PointerDevice {
public:
    bool position(QPoint* at) override
    {
        Display* dpy = x11Display();
        if (!dpy)
            return false;
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask))
            return false;
        *at = QPoint(rx, ry);
        return true;
    }

    void moveTo(int x, int y) override
    {
        Display* dpy = x11Display();
        if (!dpy)
            return;
        // The server clips positions outside the screen, as the tutorial's long steps expect.
        XTestFakeMotionEvent(dpy, -1, clampToInt(x), clampToInt(y), CurrentTime);
        XFlush(dpy);
    }

    void button(int button, bool down) override
    {
        Display* dpy = x11Display();
        if (!dpy || button < 1 || button > 3)
            return;
        XTestFakeButtonEvent(dpy, static_cast<unsigned>(button), down ? True : False, CurrentTime);
        XFlush(dpy);
        if (!down)
            awaitRelease(dpy, button);
    }

private:
    // A press on a window the window manager has not focused yet is held by the manager's grab
    // until it has focused the window; the release waits behind it, and the server places it
    // where the pointer is once the grab lets go. A pointer moved on at once (the next target
    // of a lesson) would carry the release off the button, and the click would not take. The
    // release has been placed once the server no longer counts the button as held.
    static void awaitRelease(Display* dpy, int button)
    {
        constexpr qint64 kBoundMs = 3000;
        const unsigned int held = Button1Mask << (button - 1);
        QElapsedTimer t;
        t.start();
        for (;;) {
            Window root = 0, child = 0;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned int mask = 0;
            if (!XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask) ||
                !(mask & held) || t.elapsed() >= kBoundMs)
                return;
            QThread::msleep(2);
        }
    }
};

} // namespace

PointerDevice& x11Pointer()
{
    static X11Pointer p;
    return p;
}

} // namespace tvl
