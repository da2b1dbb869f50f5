#pragma once

class QMainWindow;

namespace tvl {

// The menu's shortcuts work wherever the focus is in the window: a text box or a list that
// would take a key for its own use (Ctrl+E) gives way to an enabled menu item with that
// shortcut. The standard editing keys (select all, copy, cut, paste, undo, redo) stay with a
// text box.
void KeepMenuShortcuts(QMainWindow* window);

} // namespace tvl
