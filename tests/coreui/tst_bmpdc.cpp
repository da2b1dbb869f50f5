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
        QCOMPARE(dc.pixel(3, 3), qRgb(0, 0, 0));
        FreeImageDC(dc);
        QVERIFY(dc.isNull());
        info.biWidth = 0;
        QVERIFY(!CreateImageDC(dc, info));
        info.biWidth = 0x7FFFFFFF;
        info.biHeight = 0x7FFFFFFF;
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
        const BmpImage img = tvl::test::makeImage(width, 4, bits, [](int x, int y) {
            return RGB{quint8(10 * x), quint8(20 * y), quint8(x + y)};
        });
        QImage dc;
        QVERIFY(CreateImageDC(dc, img.Header.info));
        DrawBmpToDC(img.Header, img.Pixels, img.Pad, dc, 0, 0);
        // Top row of the picture at the top of the surface, colours in red-green-blue order.
        QCOMPARE(dc.pixel(2, 0), qRgb(20, 0, 2));
        QCOMPARE(dc.pixel(width - 1, 3), qRgb(10 * (width - 1), 60, width + 2));

        std::vector<quint8> back(img.Pixels.size(), 0);
        QCOMPARE(ReadBmpFromDC(dc, img.Header, back, img.Pad), quint8(0));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < width; ++x) {
                const qint64 i = GetPixelIndex(img.Header.info, img.Pad, x, y);
                for (int k = 0; k < 3; ++k)
                    QCOMPARE(back[size_t(i + k)], img.Pixels[size_t(i + k)]);
                if (bits == 32)
                    QCOMPARE(back[size_t(i + 3)], quint8(255));
            }
    }

    void offsetsClipAndShortArrays()
    {
        const BmpImage img = tvl::test::makeImage(3, 2, 24, [](int, int) { return RGB{1, 2, 3}; });
        QImage dc(4, 4, QImage::Format_RGB32);
        dc.fill(Qt::white);
        DrawBmpToDC(img.Header, img.Pixels, img.Pad, dc, 2, 3); // mostly outside: no crash
        QCOMPARE(dc.pixel(2, 3), qRgb(1, 2, 3));
        QCOMPARE(dc.pixel(3, 3), qRgb(1, 2, 3));
        QCOMPARE(dc.pixel(1, 3), qRgb(255, 255, 255));
        DrawBmpToDC(img.Header, img.Pixels, img.Pad, dc, -10, -10);

        // A header that claims more than the array holds: drawing stops at the array's end,
        // reading refuses.
        BmpHeader lying = img.Header;
        lying.info.biHeight = 1000;
        lying.bfSize = 0x7FFFFFFF;
        DrawBmpToDC(lying, img.Pixels, img.Pad, dc, 0, 0);
        std::vector<quint8> small(img.Pixels.size(), 7);
        QCOMPARE(ReadBmpFromDC(dc, lying, small, img.Pad), quint8(1));
        QCOMPARE(small[0], quint8(7));

        // Positions outside the surface read as white.
        QImage tiny(1, 1, QImage::Format_RGB32);
        tiny.fill(qRgb(9, 9, 9));
        std::vector<quint8> px(img.Pixels.size(), 0);
        QCOMPARE(ReadBmpFromDC(tiny, img.Header, px, img.Pad), quint8(0));
        const qint64 topLeft = GetPixelIndex(img.Header.info, img.Pad, 0, 0);
        QCOMPARE(px[size_t(topLeft)], quint8(9));
        QCOMPARE(px[size_t(topLeft + 3)], quint8(255));
    }

    void loadFromFile()
    {
        QTemporaryDir dir;
        const BmpImage img = tvl::test::makeImage(6, 3, 24, [](int x, int y) {
            return RGB{quint8(x * 40), quint8(y * 80), 5};
        });
        const QString p = dir.filePath(QStringLiteral("a.bmp"));
        QCOMPARE(SaveBmp(p, img.Header, img.Pixels), quint8(0));
        QImage dc;
        QVERIFY(LoadBmpToDC(p, dc));
        QCOMPARE(dc.size(), QSize(6, 3));
        QCOMPARE(dc.pixel(5, 2), qRgb(200, 160, 5));
        QVERIFY(tvl::test::writeFile(dir.filePath(QStringLiteral("b.bmp")), "not a bitmap"));
        QVERIFY(!LoadBmpToDC(dir.filePath(QStringLiteral("b.bmp")), dc));
        QVERIFY(dc.isNull());
        QVERIFY(!LoadBmpToDC(dir.filePath(QStringLiteral("none.bmp")), dc));
    }
};

QTEST_MAIN(TestBmpDC)
#include "tst_bmpdc.moc"
