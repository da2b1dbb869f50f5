#include "ImgConvert.h"

#include "MemoryAdvice.h"

#include <QFileInfo>
#include <QImageReader>
#include <QLocale>

#include <limits>

#include <cstdlib>
#include <cstring>

namespace tvl {

namespace {

QString lastThree(const QString& path)
{
    return path.right(3).toLower();
}

// Enough for a picture whose bitmap reaches kMaxBmpPixelBytes, decoded at 4 bytes a pixel.
constexpr int kDecodeLimitMiB = int((kMaxBmpPixelBytes / 3 * 4) >> 20) + 1;

// A 32-bit picture of size on a buffer of its own, in huge pages, for the JPEG reader to decode
// into: touching a fresh buffer page by page for the first time costs more than the decoding.
QImage largePageImage(const QSize& size)
{
    const qint64 bytesPerLine = qint64(size.width()) * 4;
    const qint64 bytes = bytesPerLine * size.height();
    if (bytes < qint64(kHugePage) || bytesPerLine > std::numeric_limits<int>::max())
        return QImage();
    void* data = AllocateLarge(size_t(bytes));
    if (!data)
        return QImage();
    return QImage(
        static_cast<uchar*>(data), size.width(), size.height(), qsizetype(bytesPerLine), QImage::Format_RGB32,
        [](void* p) { std::free(p); }, data);
}

bool tooLarge(const QSize& size)
{
    return size.isValid() &&
           ConvertedBmpSize(size.width(), size.height()) - kBmpHeaderSize > kMaxBmpPixelBytes;
}

} // namespace

bool IsConvertibleImage(const QString& path)
{
    const QString name = QFileInfo(path).fileName().toLower();
    return name.endsWith(QLatin1String(".bmp")) || name.endsWith(QLatin1String(".jpg")) ||
           name.endsWith(QLatin1String(".gif"));
}

QString ImageTypeText(const QString& path)
{
    const QString ext = lastThree(path);
    if (ext == QLatin1String("gif"))
        return QStringLiteral("Gif");
    if (ext == QLatin1String("jpg"))
        return QStringLiteral("Jpeg");
    if (ext == QLatin1String("bmp"))
        return QStringLiteral("Bitmap");
    return QString();
}

QString ConvertedBmpName(const QString& fileName)
{
    return fileName.left(qMax<qsizetype>(0, fileName.size() - 3)) + QStringLiteral("bmp");
}

qint64 ConvertedBmpSize(qint64 width, qint64 height)
{
    if (width < 1 || height < 1)
        return 0;
    return width * height * 3 + height * BmpRowPad(24, width) + kBmpHeaderSize;
}

QString GroupedNumber(qint64 value)
{
    QLocale grouped = QLocale::system();
    grouped.setNumberOptions(grouped.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(qlonglong(value));
}

QSize MeasureImage(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return QSize();
    QSize size = reader.size();
    // A photo taken upright with the camera turned is decoded turned back.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    if (size.isValid())
        return size;
    // A format that cannot tell its size without decoding.
    reader.setAllocationLimit(kDecodeLimitMiB);
    const QImage image = reader.read();
    return image.isNull() ? QSize() : image.size();
}

DecodeStatus DecodeImage(const QString& path, QImage& image, QString* why)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (tooLarge(reader.size()))
        return DecodeStatus::TooLarge;
    reader.setAllocationLimit(kDecodeLimitMiB);
    // The JPEG reader decodes into a picture of the right size and kind that it is handed.
    QImage decoded;
    if (reader.format() == "jpeg" && reader.imageFormat() == QImage::Format_RGB32 && reader.size().isValid())
        decoded = largePageImage(reader.size());
    // The first read of an animation is its first frame.
    if (!reader.read(&decoded))
        decoded = QImage();
    if (decoded.isNull()) {
        if (why)
            *why = reader.errorString();
        return DecodeStatus::Unreadable;
    }
    if (tooLarge(decoded.size()))
        return DecodeStatus::TooLarge;
    image = std::move(decoded);
    return DecodeStatus::Ok;
}

quint8 CopyImageToBmp(const QImage& image, const BmpHeader& header, PixelBuffer& pixels, qint32 pad)
{
    const qint64 w = header.info.biWidth;
    const qint64 h = header.info.biHeight;
    if (image.isNull() || header.info.biBitCount != 24 || w != image.width() || h != image.height() ||
        pad < 0)
        return 1;
    const qint64 stride = w * 3 + pad;
    if (qint64(pixels.size()) < stride * h)
        return 1;

    const bool alpha = image.hasAlphaChannel();
    // One conversion of the whole picture (palettes, 16-bit, grey, CMYK) into 32-bit words;
    // JPEGs and most bitmaps arrive in that form already and are not copied.
    const QImage src = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (src.isNull())
        return 1;
    for (qint64 y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(int(y)));
        quint8* out = pixels.data() + (h - 1 - y) * stride;
        if (!alpha) {
            for (qint64 x = 0; x < w; ++x) {
                const QRgb c = in[x];
                out[0] = quint8(c);
                out[1] = quint8(c >> 8);
                out[2] = quint8(c >> 16);
                out += 3;
            }
        } else {
            for (qint64 x = 0; x < w; ++x) {
                const QRgb c = in[x];
                const unsigned a = qAlpha(c);
                // Over white: 255 - a * (255 - channel) / 255, rounded.
                auto over = [a](unsigned v) { return quint8(255 - (a * (255 - v) + 127) / 255); };
                out[0] = over(qBlue(c));
                out[1] = over(qGreen(c));
                out[2] = over(qRed(c));
                out += 3;
            }
        }
        std::memset(out, 0, size_t(pad));
    }
    return 0;
}

quint8 PictureToBmp(const QImage& picture, BmpHeader& header, PixelBuffer& pixels, qint32& pad)
{
    header = BmpHeader();
    header.info.biWidth = picture.width();
    header.info.biHeight = picture.height();
    if (NewBmpHeader(header, pixels, pad) != 0)
        return 1;
    return CopyImageToBmp(picture, header, pixels, pad) != 0 ? 2 : 0;
}

} // namespace tvl
