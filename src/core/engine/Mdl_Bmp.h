#pragma once

#include "MemoryAdvice.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <span>
#include <vector>

namespace tvl {

// BITMAPFILEHEADER + BITMAPINFOHEADER; 54 bytes packed little-endian in a file.
struct BitmapInfoHeader {
    qint32 biSize = 40;
    qint32 biWidth = 0;
    qint32 biHeight = 0;
    quint16 biPlanes = 1;
    quint16 biBitCount = 24;
    qint32 biCompression = 0;
    qint32 biSizeImage = 0;
    qint32 biXPelsPerMeter = 0;
    qint32 biYPelsPerMeter = 0;
    qint32 biClrUsed = 0;
    qint32 biClrImportant = 0;
};

struct BmpHeader {
    quint16 bfType = 19778;
    qint32 bfSize = 0;
    quint16 bfReserved1 = 0;
    quint16 bfReserved2 = 0;
    qint32 bfOffBits = 54;
    BitmapInfoHeader info;
};

constexpr int kBmpHeaderSize = 54;
// The largest pixel array the program takes on (1 GiB): far above any picture a person hides
// files in, far below what would exhaust memory when a header lies.
constexpr qint64 kMaxBmpPixelBytes = qint64(1) << 30;
// The most bytes behind the pixels that a file in the program's own layout keeps (and saves
// again): the few bytes of padding some writers add, or a little more. A file whose header
// counts more is taken with its pixels only.
constexpr qint64 kMaxBmpTrailingBytes = qint64(1) << 20;

enum BmpStatus : qint16 {
    BmpOk = 0,
    BmpLowColorDepth = 4,
    BmpCompressed = 5,
    BmpNotBitmap = 6,
    // Our own refusals of headers the engine cannot address safely (see BmpStatusText).
    BmpBadGeometry = 7, // damaged: no pixels, a header of no known size, or cut short
    BmpBadOffset = 8,   // damaged: the pixel data would start inside the header or past the end
    BmpUnreadable = 9,  // the file exists but cannot be read
    BmpOddLayout = 10,  // uncompressed, but not 8 bits each of blue, green, red (and alpha)
};

// Whether a LoadBmp status is a refusal of the file itself (a reason text goes with it), as
// opposed to success or a file check that has already spoken.
bool IsBmpRefusal(int status);

// The pixel bytes of an image. Its elements are not zero-filled when it grows, so loading reads
// the file straight into fresh memory and embedding writes every byte once; whoever grows one
// writes what it grew.
using PixelBuffer = std::vector<quint8, UninitAllocator<quint8>>;

// Red 0, green 1, blue 2.
using RGB = std::array<quint8, 3>;

// A loaded bitmap: header, row padding and the pixel bytes in the program's one layout
// (bottom-up rows, blue-green-red[-alpha], rows padded to 4 bytes, after a 54-byte header).
// Stamp names the pixel content: LoadBmp gives every image a new one, and whoever changes the
// pixels of a stamped image in place gives it a new one (NewBmpStamp), so that what was
// derived from the pixels can be reused without looking at them again. 0: not stamped.
struct BmpImage {
    BmpHeader Header;
    qint32 Pad = 0;
    PixelBuffer Pixels;
    quint64 Stamp = 0;

    bool isNull() const { return Pixels.empty(); }
    int width() const { return Header.info.biWidth; }
    int height() const { return Header.info.biHeight; }
    int bytesPerPixel() const { return (Header.info.biBitCount + 4) / 8; }
    qint64 stride() const { return qint64(width()) * bytesPerPixel() + Pad; }
};

// Row filler bytes (0 to 3) that make a row of width pixels at bitCount bits a multiple of 4.
qint32 BmpRowPad(quint16 bitCount, qint64 width);

// The reason text the image loaders show for a LoadBmp status (4, 5, 6 and our 7, 8).
QString BmpStatusText(int status);

// A stamp no image has had before in this process.
quint64 NewBmpStamp();

qint16 ReadBmpHeader(const QString& path, BmpHeader& header);
// Reads any uncompressed 24 or 32-bit bitmap (the 40-byte header and the longer ones that
// carry colour masks or a colour profile, the old 12-byte header, bottom-up or top-down rows,
// 32 bits with the plain channel masks) from wherever its pixel data begins, and gives it in
// the one layout: 54-byte header, bottom-up rows. A file already in that layout keeps its
// header and its bytes unchanged. Show: whether the file check shows its messages (it always
// does in the program).
qint16 LoadBmp(const QString& path, BmpHeader& header, qint32& pad, PixelBuffer& pixels, bool show = true);
qint16 LoadBmp(const QString& path, BmpImage& image, bool show = true);
// Pixels become a black picture of the header's size.
quint8 NewBmpHeader(BmpHeader& header, PixelBuffer& pixels, qint32& pad);
// Atomic write, straight from the pixel array; 0 ok, 1 error (the old file then stays whole).
quint8 SaveBmp(const QString& path, const BmpHeader& header, std::span<const quint8> pixels);

// The 54 header bytes as they stand in a file, and back (no validation).
std::array<quint8, kBmpHeaderSize> BmpHeaderToBytes(const BmpHeader& header);
BmpHeader BmpHeaderFromBytes(const quint8* bytes);

qint64 GetPixelIndex(const BitmapInfoHeader& info, qint32 pad, qint32 x, qint32 y);
// The pixel routines check the index and throw std::out_of_range past the array, as the
// program's error handling expects of an addressing fault.
void GetPixelRGB(std::span<const quint8> pixels, qint64 index, RGB& rgb);
void SetPixelRGB(std::span<quint8> pixels, qint64 index, const RGB& rgb, quint16 bitCount, quint8 alpha);
void ColorToRGB(quint32 colour, quint8& r, quint8& g, quint8& b);

// The drawing-surface routines (CreateImageDC, FreeImageDC, DrawBmpToDC, ReadBmpFromDC,
// LoadBmpToDC) work on QImage and live in the core's window library (Mdl_BmpDC.h).

} // namespace tvl
