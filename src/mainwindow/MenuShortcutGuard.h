#pragma once

class QMainWindow;

namespace tvl {

// The menu's shortcuts work wherever the focus is in the window: a text box or a list that
// would take a key for its own editing (Ctrl+A, Ctrl+E) gives way to an enabled menu item
// with that shortcut.
void KeepMenuShortcuts(QMainWindow* window);

} // namespace tvl
