#pragma once

#include "RawKeyWatcher.h"

namespace tvl {

// The client the stop-key watcher reports to (the tutorial window). A true result would ask for
// the key to be swallowed; keys of other programs cannot be swallowed on X11, so the result only
// tells whether the client took the key.
class KeyboardHook {
public:
    virtual ~KeyboardHook() = default;
    virtual bool CaughtEscape() { return false; }
    virtual bool CaughtAltCtrlDel() { return false; }
};

// The client; nullptr while the tutorial window is not loaded.
void SetKeyboardHandler(KeyboardHook* client);
KeyboardHook* KeyboardHandler();

// Watches the keys of the whole X session while a lesson plays. Installing fails quietly (no X
// server, no XInput 2): the lesson then plays without the keyboard stop. `injectingRule` names
// the devices whose keys may be the tutorial's own (XTest's); tests widen it. Keys from those
// devices are the tutorial's only while `keysInjectedNow` holds (the lesson passes its helper
// link's: while its helper program runs; left out, never); at other times an on-screen keyboard
// is typing, and its keys are the user's.
void HookKeyboard(const std::function<bool(const QString&)>& injectingRule = isInjectingDeviceName,
                  const std::function<bool()>& keysInjectedNow = {});
void CheckKeyboardHook();
bool IsKeyboardHooked();
void UnhookKeyboard();

// The watcher while hooked, for the input blocker; nullptr otherwise.
RawKeyWatcher* KeyboardWatcher();

// Decides what one key event means for the client: Escape asks CaughtEscape; Control held, Alt
// held or Delete asks CaughtAltCtrlDel. Keys sent by the tutorial itself never reach the client,
// so the helper's Alt+C or Escape cannot stop the lesson.
bool FilterKey(const KeyInfo& info, bool controlDown);

} // namespace tvl
