#pragma once

#include "KeyboardDevice.h"

#include <QList>
#include <QString>

#include <optional>

namespace tvl {

// The tutorial's key notation: plain characters are typed as they are; "+" Shift, "^" Control
// and "%" Alt apply to the next key or to a group in "( )"; "~" is Enter; "{name}" or
// "{name n}" names a key (ENTER, TAB, ESC, BACKSPACE, DELETE, HOME, END, UP, F1 ...) or a
// character that has a meaning of its own ("{+}", "{~}", "{{}"), n times; "{U+XXXX}" is the
// character with that code point, for the two that cannot appear in a helper command at all
// ("_" and "~").
// Nothing, with the reason, for text that is not valid notation.
std::optional<QList<KeyStroke>> ParseKeyNotation(const QString& text, QString* error = nullptr);

// Text that the notation types back exactly: every character with a meaning of its own is put
// in braces, "_" and "~" become "{U+005F}" and "{U+007E}". A path or name goes through here
// before it is typed into a dialog.
QString EscapeKeyText(const QString& text);

// The X keysym that types one character.
quint32 KeysymForChar(char32_t c);

} // namespace tvl
