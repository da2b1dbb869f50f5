#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

namespace tvl::storedtext {

// Texts in our binary and text files are UTF-8 bytes. Files written on Windows carry
// Windows-1252 instead; those bytes are rarely valid UTF-8, so invalid UTF-8 is read as 1252.
inline QString decode(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = utf8(bytes);
    if (!utf8.hasError())
        return s;
    // 0x80..0x9F are the only bytes where Windows-1252 differs from Latin-1; the five
    // undefined ones map to the C1 controls, as Windows' own conversion does.
    static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    s.clear();
    s.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        s.append(QChar(b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b)));
    }
    return s;
}

inline QByteArray encode(const QString& text)
{
    return text.toUtf8();
}

} // namespace tvl::storedtext
