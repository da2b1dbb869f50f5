#include "Mdl_Bmp.h"

#include "AtomicFile.h"

#include "Mdl_Main.h"

#include <QFile>
#include <cstring>
#include <stdexcept>

namespace tvl {

namespace {

template <typename T> void putLE(quint8*& p, T v)
{
    using U = std::make_unsigned_t<T>;
    U u = static_cast<U>(v);
    for (size_t i = 0; i < sizeof(T); ++i) {
        *p++ = static_cast<quint8>(u & 0xFF);
        u = static_cast<U>(u >> 8);
    }
}

template <typename T> T getLE(const quint8*& p)
{
    using U = std::make_unsigned_t<T>;
    U u = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        u = static_cast<U>(u | (U(p[i]) << (8 * i)));
    p += sizeof(T);
    return static_cast<T>(u);
}

// Reads up to 54 bytes; a shorter file leaves the rest zero, as a binary read past the end does.
bool readHeaderBytes(QFile& f, std::array<quint8, kBmpHeaderSize>& raw, qint64* got = nullptr)
{
    raw.fill(0);
    const qint64 n = f.read(reinterpret_cast<char*>(raw.data()), kBmpHeaderSize);
    if (got)
        *got = n;
    return n >= 0;
}

} // namespace

std::array<quint8, kBmpHeaderSize> BmpHeaderToBytes(const BmpHeader& h)
{
    std::array<quint8, kBmpHeaderSize> raw{};
    quint8* p = raw.data();
    putLE(p, h.bfType);
    putLE(p, h.bfSize);
    putLE(p, h.bfReserved1);
    putLE(p, h.bfReserved2);
    putLE(p, h.bfOffBits);
    putLE(p, h.info.biSize);
    putLE(p, h.info.biWidth);
    putLE(p, h.info.biHeight);
    putLE(p, h.info.biPlanes);
    putLE(p, h.info.biBitCount);
    putLE(p, h.info.biCompression);
    putLE(p, h.info.biSizeImage);
    putLE(p, h.info.biXPelsPerMeter);
    putLE(p, h.info.biYPelsPerMeter);
    putLE(p, h.info.biClrUsed);
    putLE(p, h.info.biClrImportant);
    return raw;
}

BmpHeader BmpHeaderFromBytes(const quint8* p)
{
    BmpHeader h;
    h.bfType = getLE<quint16>(p);
    h.bfSize = getLE<qint32>(p);
    h.bfReserved1 = getLE<quint16>(p);
    h.bfReserved2 = getLE<quint16>(p);
    h.bfOffBits = getLE<qint32>(p);
    h.info.biSize = getLE<qint32>(p);
    h.info.biWidth = getLE<qint32>(p);
    h.info.biHeight = getLE<qint32>(p);
    h.info.biPlanes = getLE<quint16>(p);
    h.info.biBitCount = getLE<quint16>(p);
    h.info.biCompression = getLE<qint32>(p);
    h.info.biSizeImage = getLE<qint32>(p);
    h.info.biXPelsPerMeter = getLE<qint32>(p);
    h.info.biYPelsPerMeter = getLE<qint32>(p);
    h.info.biClrUsed = getLE<qint32>(p);
    h.info.biClrImportant = getLE<qint32>(p);
    return h;
}

qint32 BmpRowPad(quint16 bitCount, qint64 width)
{
    // bitCount * width / 8 taken to the nearest integer (halves to even, as the program rounds).
    const qint64 bits = qint64(bitCount) * width;
    qint64 bytes = bits / 8;
    const qint64 rest = bits % 8;
    if (rest > 4 || (rest == 4 && (bytes & 1)))
        ++bytes;
    return qint32((4 - bytes % 4) % 4);
}

QString BmpStatusText(int status)
{
    switch (status) {
    case BmpLowColorDepth:
        return QStringLiteral("The Image needs to be at least 24 bit color depth to Load.");
    case BmpCompressed:
        return QStringLiteral("The Image you are trying to Load appears to be Compressed.");
    case BmpNotBitmap:
        return QStringLiteral(
            "The File you are trying to Load appears not to be a valid Bitmap (.bmp) Image File.");
    case BmpBadGeometry:
        return QStringLiteral(
            "The Image you are trying to Load has a damaged header or is cut short: it must be at "
            "least 1 x 1 pixel, of 24 or 32 bit color depth, no larger than 1 GiB of pixels, and "
            "the file must hold all of its pixels.");
    case BmpBadOffset:
        return QStringLiteral(
            "The Image you are trying to Load stores its pixels after an extended header, which "
            "this program cannot use as a key or encrypted image. Convert it first with the "
            "\"Image Converter\" in the Tools menu.");
    default:
        return QString();
    }
}

qint16 ReadBmpHeader(const QString& path, BmpHeader& header)
{
    const qint16 check = CheckFile(path, false, QString(), QString(), QString());
    if (check != 0)
        return check;
    QFile f(path);
    std::array<quint8, kBmpHeaderSize> raw;
    if (!f.open(QIODevice::ReadOnly) || !readHeaderBytes(f, raw))
        return 200;
    header = BmpHeaderFromBytes(raw.data());
    return 0;
}

qint16 LoadBmp(const QString& path, BmpHeader& header, qint32& pad, std::vector<quint8>& pixels, bool show)
{
    const qint16 check = CheckFile(path, show, QStringLiteral("No file was selected."),
                                   QStringLiteral("The file _ does not to exist."),
                                   QStringLiteral("The file _ appears to be empty."));
    if (check != 0)
        return check;

    QFile f(path);
    std::array<quint8, kBmpHeaderSize> raw;
    qint64 got = 0;
    if (!f.open(QIODevice::ReadOnly) || !readHeaderBytes(f, raw, &got))
        return BmpNotBitmap;
    const BmpHeader h = BmpHeaderFromBytes(raw.data());

    if (h.bfType != 19778)
        return BmpNotBitmap;
    if (h.info.biBitCount < 24)
        return BmpLowColorDepth;
    if (h.info.biCompression != 0)
        return BmpCompressed;

    // Everything below in 64-bit: a header may claim any 32-bit values.
    if (got < kBmpHeaderSize || h.info.biWidth < 1 || h.info.biHeight < 1 ||
        (h.info.biBitCount != 24 && h.info.biBitCount != 32))
        return BmpBadGeometry;
    if (h.bfOffBits != kBmpHeaderSize)
        return BmpBadOffset;

    const qint64 bpp = h.info.biBitCount / 8;
    const qint32 rowPad = BmpRowPad(h.info.biBitCount, h.info.biWidth);
    // Row bytes stay below 2^35 here, so only the product with the height can overflow.
    const qint64 rowBytes = qint64(h.info.biWidth) * bpp + rowPad;
    if (h.info.biHeight > kMaxBmpPixelBytes / rowBytes)
        return BmpBadGeometry;
    const qint64 needed = rowBytes * qint64(h.info.biHeight);
    const qint64 stated = qint64(h.bfSize) - h.bfOffBits;
    const qint64 inFile = f.size() - kBmpHeaderSize;
    if (needed > kMaxBmpPixelBytes || stated < needed || inFile < needed)
        return BmpBadGeometry;

    // The array is as long as the header states; what the file lacks beyond the picture's own
    // bytes would be zeros, and is not allocated so that a lying bfSize costs no memory.
    const qint64 size = std::min(stated, std::max(needed, inFile));
    std::vector<quint8> data(size_t(std::min(size, kMaxBmpPixelBytes)), 0);
    const qint64 want = std::min<qint64>(qint64(data.size()), inFile);
    if (f.read(reinterpret_cast<char*>(data.data()), want) != want)
        return BmpBadGeometry;

    header = h;
    pad = rowPad;
    pixels = std::move(data);
    return BmpOk;
}

qint16 LoadBmp(const QString& path, BmpImage& image, bool show)
{
    return LoadBmp(path, image.Header, image.Pad, image.Pixels, show);
}

quint8 NewBmpHeader(BmpHeader& header, std::vector<quint8>& pixels, qint32& pad)
{
    const qint64 w = header.info.biWidth;
    const qint64 h = header.info.biHeight;
    if (w < 1 || h < 1)
        return 1;
    const qint32 p = BmpRowPad(24, w);
    if (h > kMaxBmpPixelBytes / (3 * w + p))
        return 1;
    const qint64 imageSize = (3 * w + p) * h;
    try {
        pixels.assign(size_t(imageSize), 0);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    header.info.biBitCount = 24;
    header.bfType = 19778;
    header.bfReserved1 = header.bfReserved2 = 0;
    header.bfOffBits = kBmpHeaderSize;
    header.bfSize = qint32(imageSize + kBmpHeaderSize);
    header.info.biSize = 40;
    header.info.biPlanes = 1;
    header.info.biCompression = 0;
    header.info.biSizeImage = qint32(imageSize);
    header.info.biXPelsPerMeter = header.info.biYPelsPerMeter = 0;
    header.info.biClrUsed = header.info.biClrImportant = 0;
    pad = p;
    return 0;
}

quint8 SaveBmp(const QString& path, const BmpHeader& header, const std::vector<quint8>& pixels)
{
    const auto raw = BmpHeaderToBytes(header);
    return WriteFileAtomically(
               path,
               {QByteArrayView(reinterpret_cast<const char*>(raw.data()), kBmpHeaderSize),
                QByteArrayView(reinterpret_cast<const char*>(pixels.data()), qsizetype(pixels.size()))},
               false)
               ? 0
               : 1;
}

qint64 GetPixelIndex(const BitmapInfoHeader& info, qint32 pad, qint32 x, qint32 y)
{
    const qint64 bpp = (info.biBitCount + 4) / 8;
    const qint64 row = info.biHeight >= 1 ? qint64(info.biHeight) - 1 - y : qint64(y);
    return (qint64(info.biWidth) * bpp + pad) * row + bpp * x;
}

void GetPixelRGB(const std::vector<quint8>& pixels, qint64 index, RGB& rgb)
{
    if (index < 0 || index + 2 >= qint64(pixels.size()))
        throw std::out_of_range("pixel index outside the image");
    rgb[0] = pixels[size_t(index) + 2];
    rgb[1] = pixels[size_t(index) + 1];
    rgb[2] = pixels[size_t(index)];
}

void SetPixelRGB(std::vector<quint8>& pixels, qint64 index, const RGB& rgb, quint16 bitCount, quint8 alpha)
{
    const qint64 last = index + (bitCount == 32 ? 3 : 2);
    if (index < 0 || last >= qint64(pixels.size()))
        throw std::out_of_range("pixel index outside the image");
    pixels[size_t(index)] = rgb[2];
    pixels[size_t(index) + 1] = rgb[1];
    pixels[size_t(index) + 2] = rgb[0];
    if (bitCount == 32)
        pixels[size_t(index) + 3] = alpha;
}

void ColorToRGB(quint32 colour, quint8& r, quint8& g, quint8& b)
{
    r = quint8(colour & 0xFF);
    g = quint8((colour >> 8) & 0xFF);
    b = quint8((colour >> 16) & 0xFF);
}

} // namespace tvl
