#pragma once

namespace tvl {

// The X server's own screen saver (blanking and power saving) held off for this program's
// connection, or let go again. The server counts the holds of each connection and lets go of
// them all when the connection closes, so a program that ends cannot leave it held. False
// when there is no X server or it lacks the screen saver extension: nothing was held.
bool suspendX11ScreenSaver(bool suspend);

} // namespace tvl
