#pragma once

// Pictures written byte by byte in the test, so that each one shows exactly what the converter
// is given: bitmaps of every depth the readers take, and GIFs with transparency and frames.

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QList>
#include <QVector>
#include <QtEndian>

namespace tvl::test {

// A picture as rows of colours, top row first.
using Grid = QList<QList<QRgb>>;

inline void putLE16(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xFF)).append(char(v >> 8));
}
inline void putLE32(QByteArray& b, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

inline bool saveBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A 5 x 3 picture with every primary, black, white and a few mixed colours: width 5 makes
// every depth need row filler.
inline Grid sampleGrid()
{
    return {
        {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(0, 0, 0), qRgb(255, 255, 255)},
        {qRgb(255, 255, 0), qRgb(0, 255, 255), qRgb(255, 0, 255), qRgb(16, 32, 64), qRgb(200, 100, 50)},
        {qRgb(8, 8, 8), qRgb(248, 248, 248), qRgb(128, 64, 32), qRgb(32, 64, 128), qRgb(64, 128, 248)},
    };
}

enum class BmpKind { Palette8, Rgb555, Rgb24, Rgb32, Rgb24TopDown, Argb32 };

// A bitmap of the grid. Rgb555 keeps the top five bits of each channel; Argb32 is a
// version-4 header with an alpha mask, alpha taken from the grid.
inline QByteArray makeBmp(const Grid& grid, BmpKind kind)
{
    const int h = int(grid.size());
    const int w = int(grid.first().size());
    int bits = 24;
    switch (kind) {
    case BmpKind::Palette8:
        bits = 8;
        break;
    case BmpKind::Rgb555:
        bits = 16;
        break;
    case BmpKind::Rgb32:
    case BmpKind::Argb32:
        bits = 32;
        break;
    default:
        break;
    }
    QList<QRgb> palette;
    if (kind == BmpKind::Palette8)
        for (const auto& row : grid)
            for (QRgb c : row)
                if (!palette.contains(c))
                    palette << c;
    const int stride = ((w * bits + 31) / 32) * 4;
    const int infoSize = kind == BmpKind::Argb32 ? 108 : 40;
    const int offset = 14 + infoSize + int(palette.size()) * 4;

    QByteArray b;
    b.append("BM");
    putLE32(b, quint32(offset + stride * h));
    putLE32(b, 0);
    putLE32(b, quint32(offset));
    putLE32(b, quint32(infoSize));
    putLE32(b, quint32(w));
    putLE32(b, quint32(kind == BmpKind::Rgb24TopDown ? -h : h));
    putLE16(b, 1);
    putLE16(b, quint16(bits));
    putLE32(b, kind == BmpKind::Argb32 ? 3 : 0); // BI_BITFIELDS for the alpha picture
    putLE32(b, quint32(stride * h));
    putLE32(b, 2835);
    putLE32(b, 2835);
    putLE32(b, quint32(palette.size()));
    putLE32(b, 0);
    if (kind == BmpKind::Argb32) {
        putLE32(b, 0x00FF0000);
        putLE32(b, 0x0000FF00);
        putLE32(b, 0x000000FF);
        putLE32(b, 0xFF000000);
        putLE32(b, 0x73524742); // "sRGB"
        b.append(QByteArray(36 + 12, '\0'));
    }
    for (QRgb c : palette) {
        b.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
    }
    for (int r = 0; r < h; ++r) {
        const auto& row = grid[kind == BmpKind::Rgb24TopDown ? r : h - 1 - r];
        QByteArray line;
        for (QRgb c : row) {
            switch (kind) {
            case BmpKind::Palette8:
                line.append(char(palette.indexOf(c)));
                break;
            case BmpKind::Rgb555:
                putLE16(line, quint16(((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3)));
                break;
            case BmpKind::Rgb32:
                line.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append('\0');
                break;
            case BmpKind::Argb32:
                line.append(char(qBlue(c)))
                    .append(char(qGreen(c)))
                    .append(char(qRed(c)))
                    .append(char(qAlpha(c)));
                break;
            default:
                line.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c)));
                break;
            }
        }
        line.append(QByteArray(stride - line.size(), '\0'));
        b.append(line);
    }
    return b;
}

// LZW data of a GIF frame using only literal codes: a clear code before every two pixels keeps
// the code width at its first value, so no dictionary entry is ever used.
inline QByteArray gifLzw(const QList<int>& indices, int minCodeSize)
{
    const int clear = 1 << minCodeSize, end = clear + 1, width = minCodeSize + 1;
    QList<int> codes;
    for (qsizetype i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0)
            codes << clear;
        codes << indices[i];
    }
    codes << end;
    QByteArray packed;
    quint32 acc = 0;
    int n = 0;
    for (int c : codes) {
        acc |= quint32(c) << n;
        n += width;
        while (n >= 8) {
            packed.append(char(acc & 0xFF));
            acc >>= 8;
            n -= 8;
        }
    }
    if (n > 0)
        packed.append(char(acc & 0xFF));
    QByteArray out;
    out.append(char(minCodeSize));
    for (qsizetype i = 0; i < packed.size(); i += 255) {
        const QByteArray block = packed.mid(i, 255);
        out.append(char(block.size())).append(block);
    }
    out.append('\0');
    return out;
}

// A GIF of one or more frames over the whole canvas, each a grid of palette indices. With
// transparentIndex >= 0 every frame marks that index transparent.
inline QByteArray makeGif(const QList<QRgb>& palette, const QList<QList<QList<int>>>& frames,
                          int transparentIndex = -1)
{
    const int h = int(frames.first().size());
    const int w = int(frames.first().first().size());
    int sizeBits = 1; // the palette holds 2^(sizeBits) entries
    while ((1 << sizeBits) < palette.size())
        ++sizeBits;
    QByteArray b("GIF89a");
    putLE16(b, quint16(w));
    putLE16(b, quint16(h));
    b.append(char(0x80 | (sizeBits - 1)));
    b.append('\0').append('\0');
    for (int i = 0; i < (1 << sizeBits); ++i) {
        const QRgb c = i < palette.size() ? palette[i] : 0;
        b.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
    }
    if (frames.size() > 1)
        b.append(QByteArray::fromHex("21FF0B4E45545343415045322E300301000000")); // loop forever
    for (const auto& frame : frames) {
        // Graphic control: disposal "leave", 10 ms delay, transparency as asked.
        b.append(QByteArray::fromHex("21F904"));
        b.append(char(transparentIndex >= 0 ? 0x05 : 0x04));
        putLE16(b, 1);
        b.append(char(transparentIndex >= 0 ? transparentIndex : 0));
        b.append('\0');
        b.append(',');
        putLE16(b, 0);
        putLE16(b, 0);
        putLE16(b, quint16(w));
        putLE16(b, quint16(h));
        b.append('\0');
        QList<int> flat;
        for (const auto& row : frame)
            flat << row;
        b.append(gifLzw(flat, qMax(2, sizeBits)));
    }
    b.append(';');
    return b;
}

} // namespace tvl::test
