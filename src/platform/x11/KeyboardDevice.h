#pragma once

#include <QtGlobal>

namespace tvl {

// One key stroke as the tutorial helper types it: the modifiers are pressed first, then the
// key is pressed and released, then the modifiers are released. keysym is an X keysym
// (Latin-1 characters are their own code, other characters 0x01000000 + code point).
struct KeyStroke {
    quint32 keysym = 0;
    bool shift = false;
    bool control = false;
    bool alt = false;
    friend bool operator==(const KeyStroke&, const KeyStroke&) = default;
};

class KeyboardDevice {
public:
    virtual ~KeyboardDevice() = default;
    // False when the key could not be typed (no X server, no free key code for a character the
    // keyboard map lacks).
    virtual bool type(const KeyStroke& stroke) = 0;
    // Gives back what typing borrowed (key codes mapped to missing characters). Call it once the
    // receiving program has had time to read the keys.
    virtual bool borrowed() const { return false; }
    virtual void giveBack() {}
};

// Injects through XTest into the window that has the keyboard focus. A character that the
// keyboard map does not hold is typed through a spare key code mapped to it until giveBack().
KeyboardDevice& x11Keyboard();

} // namespace tvl
