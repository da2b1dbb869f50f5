#pragma once

#include "Mdl_Bmp.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <vector>

// The picture work of the image converter: which files it takes, what it names and how large
// their bitmaps will be, decoding, and turning a decoded picture into the rows of a 24-bit
// bitmap. No widgets.

namespace tvl {

// True when the file name ends (in any case) in ".bmp", ".jpg" or ".gif".
bool IsConvertibleImage(const QString& path);

// The list's type text: "Gif", "Jpeg" or "Bitmap" by the last three characters; "" otherwise.
QString ImageTypeText(const QString& path);

// The name of the converted bitmap: the last three characters of the file name become "bmp".
QString ConvertedBmpName(const QString& fileName);

// Bytes of the 24-bit bitmap of a width x height picture: pixels, row filler and the 54-byte
// header (100 x 10 gives 3054, 101 x 10 gives 3094). 0 for an empty size.
qint64 ConvertedBmpSize(qint64 width, qint64 height);

// Decimal text with digit grouping for sizes that may pass 2 GiB.
QString GroupedNumber(qint64 value);

enum class DecodeStatus {
    Ok,
    Unreadable, // not a picture the readers know, or damaged
    TooLarge,   // its bitmap would exceed what the program takes on (kMaxBmpPixelBytes)
};

// The pixel size of the picture as it will be decoded, turned as its orientation tag says.
// Invalid when the file cannot be read.
QSize MeasureImage(const QString& path);

// Decodes the picture once, upright as its orientation tag says; an animated GIF gives its
// first frame. why gets the reader's reason on failure.
DecodeStatus DecodeImage(const QString& path, QImage& image, QString* why = nullptr);

// Fills pixels (sized by NewBmpHeader for header) from the picture, bottom-up, blue-green-red,
// whole rows at a time. Transparent and half-transparent pixels are composed over white, so a
// picture converts to the same bitmap whatever its background was meant to be. 0 ok, 1 when
// header and picture differ in size or the array is too short (pixels then untouched).
quint8 CopyImageToBmp(const QImage& image, const BmpHeader& header, PixelBuffer& pixels, qint32 pad);

// The 24-bit bitmap of a decoded picture, as the converter writes it: header sized for the
// picture, rows filled. 0 ok; 1 when the header cannot be made; 2 when the rows cannot be
// filled.
quint8 PictureToBmp(const QImage& picture, BmpHeader& header, PixelBuffer& pixels, qint32& pad);

} // namespace tvl
