#pragma once

#include <QtGlobal>

namespace tvl::test {
// Puts a top-level window on top of its siblings (Qt's raise() needs a window manager for it).
void raiseWindow(quint64 id);
// Whether some key code of the keyboard map carries this keysym.
bool keyboardMapHolds(quint32 keysym);
} // namespace tvl::test
