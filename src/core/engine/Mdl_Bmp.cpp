#include "Mdl_Bmp.h"

#include "AtomicFile.h"

#include "Mdl_Main.h"
#include "MemoryAdvice.h"

#include <QFile>
#include <atomic>
#include <cstring>
#include <limits>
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

bool IsBmpRefusal(int status)
{
    return status >= BmpLowColorDepth && status <= BmpOddLayout;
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
            "The Image you are trying to Load is damaged or too large: its header must describe "
            "a picture of at least 1 x 1 pixel and at most 1 GiB of pixels, and the file must "
            "hold all of its pixels.");
    case BmpBadOffset:
        return QStringLiteral(
            "The Image you are trying to Load is damaged: its header places the pixels inside "
            "the header or past the end of the file.");
    case BmpUnreadable:
        return QStringLiteral(
            "The File you are trying to Load could not be read. Check that you are allowed to "
            "read it.");
    case BmpOddLayout:
        return QStringLiteral(
            "The Image you are trying to Load does not store its colors as 8 bits each of blue, "
            "green and red. Convert it into a Compatible Bitmap Image with the \"Image "
            "Converter\" in the View menu (Ctrl+I).");
    default:
        return QString();
    }
}

quint64 NewBmpStamp()
{
    static std::atomic<quint64> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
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

namespace {

// The header sizes in use: the old 12-byte core header, the 16 to 64-byte headers of the
// second OS/2 format, the 40-byte header, and its 52, 56, 108 and 124-byte successors that
// carry the channel masks (and a colour space) themselves.
constexpr qint32 kCoreHeader = 12;
constexpr qint32 kMaxInfoHeader = 124;
constexpr int kFileHeader = 14;
// Room for the file header, the longest info header and the masks behind a 40-byte one.
constexpr int kMaxPrefix = kFileHeader + kMaxInfoHeader + 16;

constexpr qint32 kBitFields = 3;
constexpr qint32 kAlphaBitFields = 6;

quint32 le32(const quint8* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 le16(const quint8* p)
{
    return quint16(p[0] | p[1] << 8);
}

// What the header of a file says, in the 40-byte header's terms.
struct ParsedHeader {
    BmpHeader header;
    qint32 infoSize = 0;
    qint64 pixelsFrom = 0; // the first byte the pixel data may start at
    bool plainMasks = true;
};

// 0 when the header can be read, else the status that refuses it (in the checks' order:
// not a bitmap, colour depth, compression).
qint16 parseHeader(const quint8* raw, qint64 got, ParsedHeader& out)
{
    BmpHeader h = BmpHeaderFromBytes(raw);
    if (got < 2 || h.bfType != 19778)
        return BmpNotBitmap;
    const qint32 infoSize = h.info.biSize;
    const bool known = infoSize == kCoreHeader || (infoSize >= 16 && infoSize <= kMaxInfoHeader);
    if (got < kFileHeader + 4 || !known || got < kFileHeader + infoSize)
        return BmpBadGeometry;
    if (infoSize == kCoreHeader) {
        // Unsigned 16-bit sizes, always bottom-up, never compressed.
        const quint8* p = raw + kFileHeader + 4;
        h.info.biWidth = le16(p);
        h.info.biHeight = le16(p + 2);
        h.info.biPlanes = le16(p + 4);
        h.info.biBitCount = le16(p + 6);
        h.info.biCompression = 0;
        h.info.biSizeImage = h.info.biXPelsPerMeter = h.info.biYPelsPerMeter = 0;
        h.info.biClrUsed = h.info.biClrImportant = 0;
    } else if (infoSize < 40) {
        // The short second OS/2 header ends somewhere among the fields: the rest are absent.
        std::array<quint8, kBmpHeaderSize> part{};
        std::memcpy(part.data(), raw, size_t(kFileHeader + infoSize));
        h = BmpHeaderFromBytes(part.data());
    }
    out.infoSize = infoSize;
    out.pixelsFrom = kFileHeader + infoSize;

    if (h.info.biBitCount < 24)
        return BmpLowColorDepth;
    if (h.info.biCompression == kBitFields || h.info.biCompression == kAlphaBitFields) {
        // Channel masks: inside the longer headers, else right behind the 40-byte one.
        const quint8* masks = nullptr;
        if (infoSize >= 52) {
            masks = raw + kFileHeader + 40;
        } else if (infoSize == 40) {
            const int count = h.info.biCompression == kAlphaBitFields ? 4 : 3;
            out.pixelsFrom += 4 * count;
            if (got < out.pixelsFrom)
                return BmpBadGeometry;
            masks = raw + kFileHeader + 40;
        }
        out.plainMasks = masks && le32(masks) == 0x00FF0000u && le32(masks + 4) == 0x0000FF00u &&
                         le32(masks + 8) == 0x000000FFu;
    } else if (h.info.biCompression != 0) {
        return BmpCompressed;
    }
    out.header = h;
    return 0;
}

// Reverses the order of `rows` rows of `rowBytes` bytes in place.
void flipRows(quint8* data, qint64 rowBytes, qint64 rows)
{
    std::vector<quint8> tmp(static_cast<size_t>(rowBytes));
    for (qint64 top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
        quint8* a = data + top * rowBytes;
        quint8* b = data + bottom * rowBytes;
        std::memcpy(tmp.data(), a, size_t(rowBytes));
        std::memcpy(a, b, size_t(rowBytes));
        std::memcpy(b, tmp.data(), size_t(rowBytes));
    }
}

} // namespace

qint16 LoadBmp(const QString& path, BmpHeader& header, qint32& pad, PixelBuffer& pixels, bool show)
{
    const qint16 check = CheckFile(path, show, QStringLiteral("No file was selected."),
                                   QStringLiteral("The file _ does not to exist."),
                                   QStringLiteral("The file _ appears to be empty."));
    if (check != 0)
        return check;

    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return BmpUnreadable;
    std::array<quint8, kMaxPrefix> raw{};
    const qint64 got = f.read(reinterpret_cast<char*>(raw.data()), kMaxPrefix);
    if (got < 0)
        return BmpUnreadable;
    ParsedHeader parsed;
    if (const qint16 refused = parseHeader(raw.data(), got, parsed))
        return refused;
    const BmpHeader& h = parsed.header;

    // Everything below in 64-bit: a header may claim any 32-bit values.
    if (h.info.biWidth < 1 || h.info.biHeight == 0 || h.info.biHeight == std::numeric_limits<qint32>::min())
        return BmpBadGeometry;
    if ((h.info.biBitCount != 24 && h.info.biBitCount != 32) || !parsed.plainMasks)
        return BmpOddLayout;
    const bool topDown = h.info.biHeight < 0;
    const qint64 rows = topDown ? -qint64(h.info.biHeight) : h.info.biHeight;

    const qint64 bpp = h.info.biBitCount / 8;
    const qint32 rowPad = BmpRowPad(h.info.biBitCount, h.info.biWidth);
    // Row bytes stay below 2^35 here, so only the product with the height can overflow.
    const qint64 rowBytes = qint64(h.info.biWidth) * bpp + rowPad;
    if (rows > kMaxBmpPixelBytes / rowBytes)
        return BmpBadGeometry;
    const qint64 needed = rowBytes * rows;
    const qint64 from = h.bfOffBits;
    if (from < parsed.pixelsFrom || from > f.size())
        return BmpBadOffset;
    const qint64 inFile = f.size() - from;
    if (inFile < needed)
        return BmpBadGeometry;

    // A file in the program's own layout is taken with its header and every byte the header
    // counts to the pixels (trailing bytes included), so that it is saved again unchanged; a
    // lying bfSize costs no memory, since the array never outgrows the file. Past a small
    // bound the trailing bytes are not read at all: a header may count gigabytes behind a
    // single pixel, and the picture is whole without them.
    const bool own = parsed.infoSize == 40 && from == kBmpHeaderSize && !topDown && h.info.biCompression == 0;
    const qint64 stated = qint64(h.bfSize) - from;
    if (own && stated < needed)
        return BmpBadGeometry;
    const qint64 kept = own ? std::min(stated, inFile) : needed;
    const bool dropTrailing = kept - needed > kMaxBmpTrailingBytes;
    const qint64 size = dropTrailing ? needed : kept;

    // The file is read straight into fresh memory (huge pages, not filled first): the read is
    // the only pass over it.
    PixelBuffer data;
    data.resize(static_cast<size_t>(size));
    if (!f.seek(from) || f.read(reinterpret_cast<char*>(data.data()), size) != size)
        return BmpUnreadable;

    BmpHeader out = h;
    if (dropTrailing)
        out.bfSize = qint32(kBmpHeaderSize + needed);
    if (!own) {
        if (topDown)
            flipRows(data.data(), rowBytes, rows);
        out.bfReserved1 = out.bfReserved2 = 0;
        out.bfOffBits = kBmpHeaderSize;
        out.bfSize = qint32(kBmpHeaderSize + needed);
        out.info.biSize = 40;
        out.info.biHeight = qint32(rows);
        out.info.biPlanes = 1;
        out.info.biCompression = 0;
        out.info.biSizeImage = qint32(needed);
        out.info.biClrUsed = out.info.biClrImportant = 0;
    }
    header = out;
    pad = rowPad;
    pixels = std::move(data);
    return BmpOk;
}

qint16 LoadBmp(const QString& path, BmpImage& image, bool show)
{
    const qint16 status = LoadBmp(path, image.Header, image.Pad, image.Pixels, show);
    if (status == BmpOk)
        image.Stamp = NewBmpStamp();
    return status;
}

quint8 NewBmpHeader(BmpHeader& header, PixelBuffer& pixels, qint32& pad)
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

quint8 SaveBmp(const QString& path, const BmpHeader& header, std::span<const quint8> pixels)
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

void GetPixelRGB(std::span<const quint8> pixels, qint64 index, RGB& rgb)
{
    if (index < 0 || index + 2 >= qint64(pixels.size()))
        throw std::out_of_range("pixel index outside the image");
    rgb[0] = pixels[size_t(index) + 2];
    rgb[1] = pixels[size_t(index) + 1];
    rgb[2] = pixels[size_t(index)];
}

void SetPixelRGB(std::span<quint8> pixels, qint64 index, const RGB& rgb, quint16 bitCount, quint8 alpha)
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
