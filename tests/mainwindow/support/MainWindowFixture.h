#pragma once

#include "Clock.h"
#include "TestFiles.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <functional>

namespace tvl::test {

// Writes an uncompressed bitmap by hand: 54 header bytes, then bottom-up rows of
// blue-green-red(-alpha) padded to 4 bytes. colour(x, y) gives the pixel at (x, y), y = 0 on top.
inline QByteArray bmpBytes(int w, int h, int bits, const std::function<QColor(int, int)>& colour,
                           quint16 type = 0x4D42, qint32 compression = 0)
{
    const int bpp = bits / 8;
    int pad = 0;
    while ((w * bpp + pad) % 4)
        ++pad;
    const int image = (w * bpp + pad) * h;
    QByteArray b(54, '\0');
    auto put16 = [&b](int at, quint16 v) { qToLittleEndian<quint16>(v, b.data() + at); };
    auto put32 = [&b](int at, qint32 v) { qToLittleEndian<qint32>(v, b.data() + at); };
    put16(0, type);
    put32(2, 54 + image);
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    put16(26, 1);
    put16(28, quint16(bits));
    put32(30, compression);
    put32(34, image);
    for (int row = h - 1; row >= 0; --row) {
        for (int x = 0; x < w; ++x) {
            const QColor c = colour(x, row);
            b.append(char(c.blue())).append(char(c.green())).append(char(c.red()));
            if (bpp == 4)
                b.append(char(0xFF));
        }
        b.append(QByteArray(pad, '\0'));
    }
    return b;
}

inline QString writeBmp(const QString& path, int w, int h, int bits = 24, QColor fill = QColor(10, 20, 30))
{
    writeFile(path, bmpBytes(w, h, bits, [fill](int, int) { return fill; }));
    return path;
}

// The 4 x 3 fixture: every pixel a different colour, so that flipped rows, swapped channels
// and shifted columns all show.
inline QColor fixtureColour(int x, int y) { return QColor(40 * x + 10, 60 * y + 5, 200 - 30 * x - 10 * y); }

class FakeClock final : public Clock {
public:
    FakeClock() { setClock(this); }
    ~FakeClock() override { setClock(nullptr); }
    quint32 tickCount() override { return now; }
    quint32 now = 1000;
};

} // namespace tvl::test
