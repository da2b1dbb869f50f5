#pragma once

#include <QByteArray>
#include <QString>

namespace tvl {

// The "system ANSI code page" of the own formats (options.dat, container names, sessions,
// configuration files, key-file texts). On Linux that code page is UTF-8: texts are written as
// UTF-8 and lengths in the formats count bytes. Files made on Windows hold Windows-1252 bytes,
// so bytes that are not valid UTF-8 are read as Windows-1252 instead of being mangled.

// Text -> bytes of an own format (UTF-8; a lone surrogate, which no encoding can hold, becomes "?").
QByteArray toAnsi(const QString& text);

// Bytes of an own format -> text: UTF-8 when the bytes are valid UTF-8 (a leading byte-order
// mark is kept as U+FEFF, never dropped), otherwise Windows-1252.
QString fromAnsi(const QByteArray& bytes);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or truncated
// sequences).
bool isValidUtf8(const QByteArray& bytes);

// Windows-1252 bytes -> text. The five bytes that code page leaves undefined (81, 8D, 8F, 90,
// 9D) map to the C1 controls of the same number, as Windows itself does.
QString fromWindows1252(const QByteArray& bytes);

// A name as it may be shown in a list or a message: every character that is invisible or moves
// the text around it is written as its code, "<U+202E>": control characters (line breaks,
// escape, delete), format characters (the right-to-left override) and every other character
// that Unicode lets a renderer draw as nothing (Hangul fillers, variation selectors, the
// combining grapheme joiner). So a name cannot break a list row or pose as another name. Only
// for showing: the name itself is stored and written unchanged.
QString VisibleText(const QString& text);

} // namespace tvl
