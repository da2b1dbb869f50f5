#pragma once

#include <QPoint>

namespace tvl {

// The screen cursor and the mouse buttons, as the tutorial drives them. Buttons are X11's:
// 1 left, 2 middle, 3 right. Every call reaches the server before it returns; a release returns
// once the server has placed it (a window manager may hold a press for a moment), so a pointer
// moved on right after a click does not carry the click off its target.
class PointerDevice {
public:
    virtual ~PointerDevice() = default;
    virtual bool position(QPoint* at) = 0;
    virtual void moveTo(int x, int y) = 0;
    virtual void button(int button, bool down) = 0;
};

// Injects through XTest on the process's own X connection; does nothing without an X server.
PointerDevice& x11Pointer();

} // namespace tvl
