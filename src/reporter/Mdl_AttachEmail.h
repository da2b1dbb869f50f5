#pragma once

#include <QByteArray>
#include <QString>

// The base64 text of the report mail's attachment (MIME, RFC 2045): the standard alphabet, "="
// padding, lines of 76 characters separated by CR LF and no CR LF after the last line.

namespace tvl {

// Width of one line of the encoded text.
inline constexpr int Base64LineLength = 76;

// Largest report archive that a mail carries. Report archives are a log, an options file and
// a system report; anything larger is not one of ours.
inline constexpr qint64 MaxAttachmentBytes = 64 * 1024 * 1024;

// The bytes of the file at Path, encoded; empty for an empty, missing or unreadable file, and
// for one larger than MaxAttachmentBytes.
QString EncodeFileBase64(const QString& Path);
// The same, telling an empty file from one that cannot be read or is larger than maxBytes:
// false with *error set for those two.
bool EncodeFileBase64(const QString& Path, qint64 maxBytes, QString* encoded, QString* error);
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
