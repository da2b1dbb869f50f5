#pragma once

#include <QString>

// Xlib's types stay out of our headers: callers see plain integers and Qt types.
struct _XDisplay;

namespace tvl {

// The process's own connection to the X server for injecting input and looking up windows,
// opened on first use. nullptr when there is no X server (offscreen tests, Wayland without
// XWayland): every routine that needs it then does nothing and reports failure.
_XDisplay* x11Display();

// Protocol errors on our connections (a window that vanished between two requests) are
// recorded instead of ending the program. Returns the count so far; callers compare counts.
unsigned long x11ErrorCount();
void installX11ErrorHandler();

} // namespace tvl
