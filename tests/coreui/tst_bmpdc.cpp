/*
 * Checks the helpers that move BMP pixel arrays to and from a QImage surface. CreateImageDC makes
 * a black surface of the header's size, and DrawBmpToDC copies the stored rows onto it at an
 * offset, clipped to the surface. ReadBmpFromDC copies a surface back into an array, and
 * LoadBmpToDC goes from a file straight to a surface. Test pictures come from makeImage, which
 * supplies the header, the pixel bytes and the row padding Pad. The slots cover clipping, arrays
 * shorter than their header claims, the keep-going callback asked after each row, and failed
 * loads, which leave the surface null.
 */
#include "../core/BmpFixture.h"
#include "Mdl_BmpDC.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tvl;

class TestBmpDC : public QObject {
    Q_OBJECT
private slots:
    void createAndFree()
    {
        QImage dc;
        BitmapInfoHeader info;
        info.biWidth = 7;
        info.biHeight = -5; // top-down: the surface is still 7 x 5
        QVERIFY(CreateImageDC(dc, info));
        QCOMPARE(dc.size(), QSize(7, 5));
        // A new surface is black.
        QCOMPARE(dc.pixel(3, 3), qRgb(0, 0, 0));
        FreeImageDC(dc);
        // FreeImageDC leaves a null image.
        QVERIFY(dc.isNull());
        info.biWidth = 0;
        // Zero width is refused.
        QVERIFY(!CreateImageDC(dc, info));
        info.biWidth = 0x7FFFFFFF;
        info.biHeight = 0x7FFFFFFF;
        // 0x7FFFFFFF on both sides is refused too, and the surface stays null.
        QVERIFY(!CreateImageDC(dc, info));
        QVERIFY(dc.isNull());
    }

    void drawThenReadBack_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("width");
        QTest::newRow("24 bit, padded rows") << 24 << 5;
        QTest::newRow("32 bit") << 32 << 3;
    }
    void drawThenReadBack()
    {
        QFETCH(int, bits);
        QFETCH(int, width);
        // Each pixel encodes its position: red 10x, green 20y, blue x + y.
        const BmpImage img = tvl::test::makeImage(width, 4, bits, [](int x, int y) {
            return RGB{quint8(10 * x), quint8(20 * y), quint8(x + y)};
        });
        QImage dc;
        QVERIFY(CreateImageDC(dc, img.Header.info));
        DrawBmpToDC(img.Header, img.Pixels, img.Pad, dc, 0, 0);
        // Top row of the picture at the top of the surface, colours in red-green-blue order.
        QCOMPARE(dc.pixel(2, 0), qRgb(20, 0, 2));
        // Bottom right: x = width - 1 and y = 3 give green 20 * 3 = 60 and blue width + 2.
        QCOMPARE(dc.pixel(width - 1, 3), qRgb(10 * (width - 1), 60, width + 2));

        std::vector<quint8> back(img.Pixels.size(), 0);
        // ReadBmpFromDC returns 0 on success and writes each pixel back at the offset
        // GetPixelIndex gives.
        QCOMPARE(ReadBmpFromDC(dc, img.Header, back, img.Pad), quint8(0));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < width; ++x) {
                const qint64 i = GetPixelIndex(img.Header.info, img.Pad, x, y);
                for (int k = 0; k < 3; ++k)
                    QCOMPARE(back[size_t(i + k)], img.Pixels[size_t(i + k)]);
                // At 32 bits the fourth byte reads back as 255.
                if (bits == 32)
                    QCOMPARE(back[size_t(i + 3)], quint8(255));
            }
    }

    void offsetsClipAndShortArrays()
    {
        // A uniform 3 x 2 picture, drawn onto a white 4 x 4 surface.
        const BmpImage img = tvl::test::makeImage(3, 2, 24, [](int, int) { return RGB{1, 2, 3}; });
        QImage dc(4, 4, QImage::Format_RGB32);
        dc.fill(Qt::white);
        DrawBmpToDC(img.Header, img.Pixels, img.Pad, dc, 2, 3); // mostly outside: no crash
        // At offset (2, 3) only the picture's top row lands on the surface, and only its first two
        // pixels fit across; x 1 stays white.
        QCOMPARE(dc.pixel(2, 3), qRgb(1, 2, 3));
        QCOMPARE(dc.pixel(3, 3), qRgb(1, 2, 3));
        QCOMPARE(dc.pixel(1, 3), qRgb(255, 255, 255));
        // An offset that puts the whole picture off the surface.
        DrawBmpToDC(img.Header, img.Pixels, img.Pad, dc, -10, -10);

        // A header that claims more than the array holds: drawing stops at the array's end,
        // reading refuses.
        BmpHeader lying = img.Header;
        lying.info.biHeight = 1000;
        lying.bfSize = 0x7FFFFFFF;
        DrawBmpToDC(lying, img.Pixels, img.Pad, dc, 0, 0);
        std::vector<quint8> small(img.Pixels.size(), 7);
        // A refusal returns 1 and leaves the array untouched, so its first byte is still 7.
        QCOMPARE(ReadBmpFromDC(dc, lying, small, img.Pad), quint8(1));
        QCOMPARE(small[0], quint8(7));

        // Positions outside the surface read as white.
        QImage tiny(1, 1, QImage::Format_RGB32);
        tiny.fill(qRgb(9, 9, 9));
        std::vector<quint8> px(img.Pixels.size(), 0);
        // Reading a 3 x 2 picture from a 1 x 1 surface still succeeds.
        QCOMPARE(ReadBmpFromDC(tiny, img.Header, px, img.Pad), quint8(0));
        const qint64 topLeft = GetPixelIndex(img.Header.info, img.Pad, 0, 0);
        QCOMPARE(px[size_t(topLeft)], quint8(9));
        // At 24 bits, topLeft + 3 is the next pixel to the right; it lies outside the surface and
        // reads as white, 255.
        QCOMPARE(px[size_t(topLeft + 3)], quint8(255));
    }

    // Row by row, the surface gets what a walk pixel by pixel gives it: clipped on every side,
    // and ending at the first pixel the array does not hold whole, even in mid-row.
    void drawMatchesPixelWalk_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("xOffset");
        QTest::addColumn<int>("yOffset");
        QTest::addColumn<int>("cut"); // bytes taken off the end of the array
        QTest::newRow("24 bit, in place") << 24 << 0 << 0 << 0;
        QTest::newRow("24 bit, right and below") << 24 << 3 << 2 << 0;
        QTest::newRow("24 bit, left and above") << 24 << -2 << -1 << 0;
        QTest::newRow("24 bit, wider than the surface") << 24 << -1 << 0 << 0;
        QTest::newRow("24 bit, array ends mid-row") << 24 << 1 << 0 << 10;
        QTest::newRow("24 bit, array ends in a pixel") << 24 << -1 << 1 << 2;
        QTest::newRow("32 bit, left, array ends mid-row") << 32 << -3 << 1 << 9;
        QTest::newRow("32 bit, far outside") << 32 << 50 << -50 << 0;
    }
    void drawMatchesPixelWalk()
    {
        QFETCH(int, bits);
        QFETCH(int, xOffset);
        QFETCH(int, yOffset);
        QFETCH(int, cut);
        BmpImage img = tvl::test::makeImage(7, 5, bits, [](int x, int y) {
            return RGB{quint8(30 * x + y), quint8(40 * y + 1), quint8(x * y + 7)};
        });
        img.Pixels.resize(img.Pixels.size() - size_t(cut));
        const QRgb background = qRgb(200, 100, 50);
        QImage expected(6, 4, QImage::Format_RGB32);
        expected.fill(background);
        // bpp is bytes per pixel, and a stored row is 7 pixels plus Pad bytes; at 24 bits with a
        // Pad of 3 that makes 24 bytes.
        const int bpp = bits / 8, stride = 7 * bpp + img.Pad;
        for (int row = 0, end = 0; row < 5 && !end; ++row) // storage order: bottom row first
            for (int x = 0, y = 4 - row; x < 7; ++x) {
                const int i = row * stride + x * bpp;
                // A pixel counts only if all its bytes are in the array, and the first one that is
                // not ends the whole walk. For example, at 24 bits with Pad 3, a cut of 10 leaves
                // 110 bytes, so the top row, which starts at byte 96, gives only x 0 to 3.
                if (i + bpp > int(img.Pixels.size())) {
                    end = 1;
                    break;
                }
                if (QRect(QPoint(), expected.size()).contains(x + xOffset, y + yOffset))
                    expected.setPixel(x + xOffset, y + yOffset,
                                      qRgb(img.Pixels[i + 2], img.Pixels[i + 1], img.Pixels[i]));
            }
        QImage dc(expected.size(), QImage::Format_RGB32);
        dc.fill(background);
        // DrawBmpToDC returns true when it runs to the end, even when clipping or a short array
        // limits what it draws.
        QVERIFY(DrawBmpToDC(img.Header, img.Pixels, img.Pad, dc, xOffset, yOffset));
        QCOMPARE(dc, expected);
    }

    // The caller's question after each row: false stops the fill or the drawing where it is.
    void keepGoingStopsBetweenRows()
    {
        const BmpImage img = tvl::test::makeImage(4, 6, 24, [](int, int) { return RGB{9, 8, 7}; });
        int asked = 0;
        QImage dc;
        // The callback runs once per row, six times here, and answering true lets the fill finish.
        QVERIFY(CreateImageDC(dc, img.Header.info, [&] { return ++asked > 0; }));
        QCOMPARE(asked, 6);
        QCOMPARE(dc.pixel(3, 5), qRgb(0, 0, 0));
        asked = 0;
        // ++asked < 2 answers true after the first row and false after the second, so drawing
        // stops with two rows done and returns false.
        QVERIFY(!DrawBmpToDC(img.Header, img.Pixels, img.Pad, dc, 0, 0, [&] { return ++asked < 2; }));
        QCOMPARE(asked, 2);
        // Bottom row first: two rows drawn, the rest still black.
        QCOMPARE(dc.pixel(0, 5), qRgb(9, 8, 7));
        QCOMPARE(dc.pixel(3, 4), qRgb(9, 8, 7));
        QCOMPARE(dc.pixel(0, 3), qRgb(0, 0, 0));

        QImage stopped(1, 1, QImage::Format_RGB32);
        // A stopped fill leaves even an existing surface null.
        QVERIFY(!CreateImageDC(stopped, img.Header.info, [] { return false; }));
        QVERIFY(stopped.isNull());
    }

    void loadFromFile()
    {
        QTemporaryDir dir;
        const BmpImage img = tvl::test::makeImage(6, 3, 24, [](int x, int y) {
            return RGB{quint8(x * 40), quint8(y * 80), 5};
        });
        const QString p = dir.filePath(QStringLiteral("a.bmp"));
        // SaveBmp returns 0 on success.
        QCOMPARE(SaveBmp(p, img.Header, img.Pixels), quint8(0));
        QImage dc;
        QVERIFY(LoadBmpToDC(p, dc));
        QCOMPARE(dc.size(), QSize(6, 3));
        // x 5 and y 2 give red 200, green 160 and blue 5.
        QCOMPARE(dc.pixel(5, 2), qRgb(200, 160, 5));
        QVERIFY(tvl::test::writeFile(dir.filePath(QStringLiteral("b.bmp")), "not a bitmap"));
        // A file that is not a bitmap fails and leaves the surface null; a missing file fails as
        // well.
        QVERIFY(!LoadBmpToDC(dir.filePath(QStringLiteral("b.bmp")), dc));
        QVERIFY(dc.isNull());
        QVERIFY(!LoadBmpToDC(dir.filePath(QStringLiteral("none.bmp")), dc));
    }
};

QTEST_MAIN(TestBmpDC)
#include "tst_bmpdc.moc"
