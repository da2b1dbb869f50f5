#pragma once

#include <QByteArray>

// Reading and editing ini-style texts (desktop entries, mimeapps.list, the settings file) line
// by line, every byte the edit does not touch kept as it was.
namespace tvl {

// The raw value of key in [group] of an ini-style text: the bytes
// after "=" up to the end of the line, unescaped. A null array when the key is not there.
QByteArray iniRawValue(const QByteArray& text, const QByteArray& group, const QByteArray& key);

// The text with key=value in [group], every other byte kept as it was: an existing line of that
// key is replaced (all of them, when a file holds the key twice), a missing key goes after the
// group's last entry, a missing group is appended at the end.
QByteArray iniWithValue(const QByteArray& text, const QByteArray& group, const QByteArray& key,
                        const QByteArray& value);

} // namespace tvl
