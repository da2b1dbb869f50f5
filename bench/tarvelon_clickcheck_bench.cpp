// How long the tutorial's click check takes on a crowded screen: many top-level windows (a
// tenth of them shaped, as the assistant's figure is), then the question "does a click here
// reach this window?" asked again and again, as a lesson does while it waits for a covered
// window. Needs an X server (xvfb-run -a works).

#include "X11WindowStack.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPoint>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    int windows = 200;
    int checks = 200;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--windows") == 0)
            windows = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--checks") == 0)
            checks = std::atoi(argv[i + 1]);
    }
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || windows < 1 || checks < 1)) {
        std::printf("usage: tarvelon-clickcheck-bench [--windows N] [--checks N]\n");
        return windows < 1 || checks < 1 ? 2 : 0;
    }
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(dpy);
    std::vector<Window> made;
    for (int i = 0; i < windows; ++i) {
        // Spread over the screen, overlapping one another.
        const int x = (i * 37) % 900, y = (i * 23) % 600;
        const Window w = XCreateSimpleWindow(dpy, root, x, y, 200, 150, 0, 0, 0);
        if (i % 10 == 0) {
            XRectangle part{0, 0, 100, 75};
            XShapeCombineRectangles(dpy, w, ShapeBounding, 0, 0, &part, 1, ShapeSet, Unsorted);
            XShapeCombineRectangles(dpy, w, ShapeInput, 0, 0, &part, 1, ShapeSet, Unsorted);
        }
        XMapWindow(dpy, w);
        made.push_back(w);
    }
    XSync(dpy, False);

    // The lowest window, asked at a point where windows above cover it, and the topmost one.
    const quint64 below = made.front(), top = made.back();
    const QPoint at(((windows - 1) * 37) % 900 + 50, ((windows - 1) * 23) % 600 + 40);
    const bool reachesTop = tvl::clickReaches(top, at);
    const bool reachesBelow = tvl::clickReaches(below, QPoint(50, 40));
    QElapsedTimer t;
    t.start();
    int yes = 0;
    for (int i = 0; i < checks; ++i)
        yes += tvl::clickReaches(i % 2 ? top : below, at) ? 1 : 0;
    const double ms = double(t.nsecsElapsed()) / 1e6;
    std::printf("%d windows, %d checks: %.2f ms in all, %.3f ms per check (top reached: %s, covered "
                "reached: %s, %d of %d reached)\n",
                windows, checks, ms, ms / checks, reachesTop ? "yes" : "no", reachesBelow ? "yes" : "no", yes,
                checks);
    XCloseDisplay(dpy);
    return 0;
}
