/*
 * Encodes bytes and files as base64 for the report mail's attachment, cut into 76-character lines
 * joined by CR LF, with small helpers for single groups, alphabet characters and bit strings. File
 * encoding reads at most one byte past the limit and fails with a reason when the file cannot be
 * read or is too large.
 */
#include "Mdl_AttachEmail.h"

#include <QFile>

namespace tvl {

QString BreakBase64Lines(const QByteArray& encoded)
{
    QByteArray out;
    // Room for the text plus two bytes per break; for example 160 characters reserve 160 + 2*2 =
    // 164, enough for the two breaks of lines of 76, 76 and 8.
    out.reserve(encoded.size() + encoded.size() / Base64LineLength * 2);
    // No break before the first chunk or after the last; empty input gives empty text.
    for (qsizetype i = 0; i < encoded.size(); i += Base64LineLength) {
        if (i > 0)
            out += "\r\n";
        out += encoded.mid(i, Base64LineLength);
    }
    return QString::fromLatin1(out);
}

QString EncodeTextBase64(const QByteArray& Text)
{
    return BreakBase64Lines(Text.toBase64());
}

QString EncodeTextBase64(const QString& Text)
{
    // Characters that toLatin1 cannot represent do not keep their value in the bytes that are
    // encoded.
    return EncodeTextBase64(Text.toLatin1());
}

QString EncodeFileBase64(const QString& Path)
{
    QString encoded;
    QString error;
    // A failure and an empty file both give empty text here, and the reason is dropped.
    return EncodeFileBase64(Path, MaxAttachmentBytes, &encoded, &error) ? encoded : QString();
}

bool EncodeFileBase64(const QString& Path, qint64 maxBytes, QString* encoded, QString* error)
{
    encoded->clear();
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = f.errorString();
        return false;
    }
    // One byte more than allowed is read, so a file that grows meanwhile is caught too.
    const QByteArray bytes = f.read(maxBytes + 1);
    // The size check also covers what f.size() reports; with the default 64 MiB limit the message
    // reads "larger than 64 MB".
    if (bytes.size() > maxBytes || f.size() > maxBytes) {
        *error = QStringLiteral("It is larger than %1 MB.").arg(maxBytes / (1024 * 1024));
        return false;
    }
    // A read error shows up here after a short read.
    if (f.error() != QFileDevice::NoError) {
        *error = f.errorString();
        return false;
    }
    *encoded = EncodeTextBase64(bytes);
    return true;
}

QString EncodeGroup(const QByteArray& Group)
{
    // More than three bytes would give more than four characters; a one-byte group gives two
    // characters and "==".
    if (Group.isEmpty() || Group.size() > 3)
        return {};
    return QString::fromLatin1(Group.toBase64());
}

QString Base64Char(int Index)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (Index < 0 || Index > 63)
        return {};
    return QString(QLatin1Char(alphabet[Index]));
}

QString ByteToBits(quint8 Value)
{
    // Base 2, width 8, zero-filled: 5 gives "00000101".
    return QStringLiteral("%1").arg(Value, 8, 2, QLatin1Char('0'));
}

int BitsToByte(const QString& Bits)
{
    if (Bits.size() != 8)
        return -1;
    int v = 0;
    for (QChar c : Bits) {
        if (c != QLatin1Char('0') && c != QLatin1Char('1'))
            return -1;
        // Each character shifts the value left by one bit: "00000101" ends 1, then 2, then 5.
        v = v * 2 + (c == QLatin1Char('1') ? 1 : 0);
    }
    return v;
}

} // namespace tvl
