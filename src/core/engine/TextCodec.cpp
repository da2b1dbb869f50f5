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

// Unicode's Default_Ignorable_Code_Point set (Unicode 15, the same in ICU 72): characters a
// renderer draws as nothing even when they are not format characters, such as the Hangul
// fillers and the variation selectors. Unassigned points of the set are in it too, so that a
// font made later cannot make them visible in one place and not in another.
struct CodeRange {
    char32_t first;
    char32_t last;
};
constexpr CodeRange kDefaultIgnorable[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
    {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

bool isDefaultIgnorable(char32_t c)
{
    // Plain ASCII names, the most common ones, are below the first range.
    if (c < kDefaultIgnorable[0].first)
        return false;
    for (const CodeRange& r : kDefaultIgnorable)
        if (c >= r.first && c <= r.last)
            return true;
    return false;
}

bool shownAsCode(char32_t c)
{
    if (isDefaultIgnorable(c))
        return true;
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
