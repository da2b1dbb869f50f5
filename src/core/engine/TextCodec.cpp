#include "TextCodec.h"

#include <QStringDecoder>

namespace tvl {

namespace {

// 0x80..0x9F of Windows-1252; the rest of the code page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString decodeUtf8(const QByteArray& bytes, bool* ok)
{
    QStringDecoder dec(QStringConverter::Utf8,
                       QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString out = dec.decode(bytes);
    *ok = !dec.hasError();
    return out;
}

} // namespace

QByteArray toAnsi(const QString& text)
{
    return text.toUtf8();
}

bool isValidUtf8(const QByteArray& bytes)
{
    bool ok = false;
    decodeUtf8(bytes, &ok);
    return ok;
}

QString fromWindows1252(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* p = out.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *p++ = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(char16_t(b));
    }
    return out;
}

QString fromAnsi(const QByteArray& bytes)
{
    bool ok = false;
    QString text = decodeUtf8(bytes, &ok);
    return ok ? text : fromWindows1252(bytes);
}

namespace {

bool shownAsCode(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

} // namespace

QString VisibleText(const QString& text)
{
    QString out;
    bool changed = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t c = text[i].unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        if (shownAsCode(c)) {
            if (!changed)
                out = text.left(i);
            changed = true;
            out += QStringLiteral("<U+") +
                   QString::number(uint(c), 16).toUpper().rightJustified(4, QLatin1Char('0')) +
                   QLatin1Char('>');
        } else if (changed) {
            out += QStringView(text).sliced(i, width);
        }
        i += width - 1;
    }
    // Names without such characters, nearly all of them, are given back as they are.
    return changed ? out : text;
}

} // namespace tvl
