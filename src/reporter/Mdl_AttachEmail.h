#pragma once

#include <QByteArray>
#include <QString>

// The base64 text of the report mail's attachment (MIME, RFC 2045): the standard alphabet, "="
// padding, lines of 76 characters separated by CR LF and no CR LF after the last line.

namespace tvl {

// Width of one line of the encoded text.
inline constexpr int Base64LineLength = 76;

// The bytes of the file at Path, encoded; empty for an empty, missing or unreadable file.
QString EncodeFileBase64(const QString& Path);
// The same encoding of bytes; texts are taken as their ANSI (Latin-1) bytes.
QString EncodeTextBase64(const QByteArray& Text);
QString EncodeTextBase64(const QString& Text);
// One to three bytes as four characters; other lengths give the empty text.
QString EncodeGroup(const QByteArray& Group);
// The alphabet's character at Index 0..63; any other index gives the empty text.
QString Base64Char(int Index);
// Eight characters "0"/"1", most significant bit first.
QString ByteToBits(quint8 Value);
// The value of eight characters "0"/"1", the first weighing 128; -1 for anything else.
int BitsToByte(const QString& Bits);

// Encoded text cut into lines of Base64LineLength joined with CR LF.
QString BreakBase64Lines(const QByteArray& encoded);

} // namespace tvl
