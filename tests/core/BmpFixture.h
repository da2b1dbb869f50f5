/*
 * Builds bitmap inputs for tests. RawBmp fills a BmpHeader from its fields and serializes it with
 * the module's own BmpHeaderToBytes, writeFile puts any bytes on disk, and makeImage creates an
 * in-memory image with NewBmpHeader and paints it one pixel at a time.
 */
#pragma once

#include "Mdl_Bmp.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace tvl::test {

// Hand-made bitmap files: the header fields as a test wants them (lies included), then the
// given pixel bytes.
struct RawBmp {
    quint16 type = 19778;
    // Resolved in bytes(): with 16 pixel bytes, -1 becomes 70.
    qint32 size = -1; // -1: 54 + pixel bytes
    qint32 offBits = 54;
    qint32 width = 1;
    qint32 height = 1;
    quint16 bitCount = 24;
    qint32 compression = 0;
    QByteArray pixels;

    QByteArray bytes() const
    {
        BmpHeader h;
        h.bfType = type;
        h.bfSize = size < 0 ? qint32(54 + pixels.size()) : size;
        h.bfOffBits = offBits;
        h.info.biWidth = width;
        h.info.biHeight = height;
        h.info.biBitCount = bitCount;
        h.info.biCompression = compression;
        const auto raw = BmpHeaderToBytes(h);
        // Exactly kBmpHeaderSize header bytes, then the pixels as given, so the header fields need
        // not agree with the data that follows.
        return QByteArray(reinterpret_cast<const char*>(raw.data()), kBmpHeaderSize) + pixels;
    }
};

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // False when the file cannot be opened or fewer bytes were written than given.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A bottom-up 24 or 32-bit image filled by fn(x, y) -> RGB.
template <typename Fn>
BmpImage makeImage(int w, int h, int bitCount, Fn fn)
{
    BmpImage img;
    img.Header.info.biWidth = w;
    img.Header.info.biHeight = h;
    // NewBmpHeader lays out a 24-bit image. The 32-bit branch then replaces the depth, pad, buffer
    // and sizes: for 3x2 that gives 24 pixel bytes and a bfSize of 78.
    NewBmpHeader(img.Header, img.Pixels, img.Pad);
    if (bitCount == 32) {
        img.Header.info.biBitCount = 32;
        img.Pad = 0;
        img.Pixels.assign(size_t(w) * 4 * size_t(h), 0);
        img.Header.bfSize = qint32(54 + img.Pixels.size());
        img.Header.info.biSizeImage = qint32(img.Pixels.size());
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetPixelRGB(img.Pixels, GetPixelIndex(img.Header.info, img.Pad, x, y), fn(x, y),
                        quint16(bitCount), 255);
    return img;
}

} // namespace tvl::test
