#include "Mdl_BmpDC.h"

#include "MemoryAdvice.h"

#include <QImageReader>
#include <algorithm>
#include <climits>
#include <cstdlib>

namespace tvl {

namespace {

struct Walk {
    qint64 bpp = 0;
    qint64 stride = 0;
    qint64 limit = 0; // bytes of the array the walk may touch
    int width = 0;
    int rows = 0;
    bool bottomUp = true;
};

bool makeWalk(const BmpHeader& h, qint32 pad, qint64 arraySize, Walk& w)
{
    const auto& info = h.info;
    w.bpp = (info.biBitCount + 4) / 8;
    if (info.biWidth < 1 || info.biHeight == 0 || w.bpp < 3 || pad < 0 || pad > 3)
        return false;
    w.width = info.biWidth;
    w.rows = std::abs(info.biHeight == INT_MIN ? INT_MAX : info.biHeight);
    w.bottomUp = info.biHeight >= 0;
    w.stride = qint64(info.biWidth) * w.bpp + pad;
    w.limit = std::min<qint64>(qint64(h.bfSize) - h.bfOffBits, arraySize);
    return true;
}

} // namespace

bool CreateImageDC(QImage& dc, const BitmapInfoHeader& info, const std::function<bool()>& keepGoing)
{
    dc = QImage();
    const qint64 w = info.biWidth;
    const qint64 h = std::abs(qint64(info.biHeight));
    if (w < 1 || h < 1 || w * h > kMaxBmpPixelBytes / 4)
        return false;
    // The surface of a big image is hundreds of megabytes that the first fill touches page by
    // page: in huge pages that costs a fraction of the faults (seconds less on a 16000 x 12000
    // image), so the memory comes from the large-buffer allocator and goes back through free().
    const qsizetype bytesPerLine = qsizetype(w) * 4;
    void* memory = AllocateLarge(std::size_t(bytesPerLine) * std::size_t(h));
    if (!memory)
        return false;
    QImage img(
        static_cast<uchar*>(memory), int(w), int(h), bytesPerLine, QImage::Format_RGB32,
        [](void* p) { std::free(p); }, memory);
    if (img.isNull()) {
        std::free(memory);
        return false;
    }
    if (!keepGoing) {
        img.fill(Qt::black);
    } else {
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            std::fill(line, line + img.width(), qRgb(0, 0, 0));
            if (!keepGoing())
                return false;
        }
    }
    dc = std::move(img);
    return true;
}

void FreeImageDC(QImage& dc)
{
    dc = QImage();
}

bool DrawBmpToDC(const BmpHeader& header, std::span<const quint8> pixels, qint32 pad, QImage& dc, int xOffset,
                 int yOffset, const std::function<bool()>& keepGoing)
{
    Walk w;
    if (dc.isNull() || !makeWalk(header, pad, qint64(pixels.size()), w))
        return true;
    if (dc.format() != QImage::Format_RGB32 && dc.format() != QImage::Format_ARGB32)
        dc = dc.convertToFormat(QImage::Format_RGB32);
    const quint8* px = pixels.data();
    for (int r = 0; r < w.rows; ++r) {
        const qint64 rowStart = qint64(r) * w.stride;
        if (rowStart + w.bpp > w.limit)
            break;
        // The pixels of this row the array holds whole; the walk ends at the first one it does not.
        const int held = int(std::min<qint64>(w.width, (w.limit - rowStart) / w.bpp));
        const qint64 y = qint64(w.bottomUp ? w.rows - 1 - r : r) + yOffset;
        const int from = int(std::clamp<qint64>(-qint64(xOffset), 0, held));
        const int to = int(std::clamp<qint64>(qint64(dc.width()) - xOffset, from, held));
        if (y >= 0 && y < dc.height() && from < to) {
            QRgb* out = reinterpret_cast<QRgb*>(dc.scanLine(int(y))) + (qint64(from) + xOffset);
            const quint8* in = px + rowStart + qint64(from) * w.bpp;
            const int bpp = int(w.bpp);
            for (int x = from; x < to; ++x, in += bpp)
                *out++ = qRgb(in[2], in[1], in[0]);
        }
        if (held < w.width)
            return true;
        if (keepGoing && !keepGoing())
            return false;
    }
    return true;
}

quint8 ReadBmpFromDC(const QImage& dc, const BmpHeader& header, std::span<quint8> pixels, qint32 pad)
{
    Walk w;
    if (!makeWalk(header, pad, qint64(pixels.size()), w))
        return 1;
    // The array must hold every pixel the walk reaches: a shorter one is an addressing fault.
    const qint64 reached = std::min(qint64(header.bfSize) - header.bfOffBits, w.stride * w.rows);
    if (reached > qint64(pixels.size()))
        return 1;
    const QImage src = dc.format() == QImage::Format_RGB32 || dc.format() == QImage::Format_ARGB32
                           ? dc
                           : dc.convertToFormat(QImage::Format_RGB32);
    quint8* px = pixels.data();
    for (int r = 0; r < w.rows; ++r) {
        const qint64 rowStart = qint64(r) * w.stride;
        if (rowStart + w.bpp > w.limit)
            break;
        const int y = w.bottomUp ? w.rows - 1 - r : r;
        const bool rowInside = !src.isNull() && y < src.height();
        const auto* line = rowInside ? reinterpret_cast<const QRgb*>(src.constScanLine(y)) : nullptr;
        for (int x = 0; x < w.width; ++x) {
            const qint64 i = rowStart + qint64(x) * w.bpp;
            if (i + w.bpp > w.limit)
                return 0;
            // Outside the surface the colour reads as "invalid", all bits set: white.
            const QRgb c = (line && x < src.width()) ? line[x] : 0xFFFFFFFFu;
            px[i] = quint8(qBlue(c));
            px[i + 1] = quint8(qGreen(c));
            px[i + 2] = quint8(qRed(c));
            if (w.bpp == 4)
                px[i + 3] = 255;
        }
    }
    return 0;
}

bool LoadBmpToDC(const QString& path, QImage& dc)
{
    dc = QImage();
    QImageReader reader(path, "bmp");
    reader.setDecideFormatFromContent(false);
    QImage img = reader.read();
    if (img.isNull())
        return false;
    dc = img.convertToFormat(QImage::Format_RGB32);
    return !dc.isNull();
}

} // namespace tvl
