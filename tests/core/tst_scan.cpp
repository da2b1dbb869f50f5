#include "BmpFixture.h"
#include "Mdl_Scan.h"
#include "UsableMap.h"

#include <QTest>

using namespace tvl;

namespace {

// The scan exactly as the engine's loops run it, as "xy" pairs.
QString visitOrder(const ScanPlan& p)
{
    QStringList out;
    for (int o = p.OuterStart;; o += p.OuterStep) {
        for (int i = p.InnerStart;; i += p.InnerStep) {
            const int x = p.Vertical ? o : i, y = p.Vertical ? i : o;
            out << QStringLiteral("%1%2").arg(x).arg(y);
            if (i == p.InnerEnd)
                break;
        }
        if (o == p.OuterEnd)
            break;
    }
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestScan : public QObject {
    Q_OBJECT
private slots:
    void plansOn3x2_data()
    {
        QTest::addColumn<int>("startPt");
        QTest::addColumn<int>("dir");
        QTest::addColumn<QString>("order");
        QTest::newRow("upper-left, down") << 0 << 1 << "00 01 10 11 20 21";
        QTest::newRow("upper-left, right") << 0 << 3 << "00 10 20 01 11 21";
        QTest::newRow("upper-right, down") << 1 << 1 << "20 21 10 11 00 01";
        QTest::newRow("upper-right, left") << 1 << 2 << "20 10 00 21 11 01";
        QTest::newRow("lower-right, up") << 2 << 0 << "21 20 11 10 01 00";
        QTest::newRow("lower-right, left") << 2 << 2 << "21 11 01 20 10 00";
        QTest::newRow("lower-left, up") << 3 << 0 << "01 00 11 10 21 20";
        QTest::newRow("lower-left, right") << 3 << 3 << "01 11 21 00 10 20";
    }
    void plansOn3x2()
    {
        QFETCH(int, startPt);
        QFETCH(int, dir);
        QFETCH(QString, order);
        QVERIFY(IsLegalScanPair(startPt, dir));
        QVERIFY(ScanPairError(startPt, dir).isEmpty());
        const ScanPlan plan = MakeScanPlan(quint8(startPt), quint8(dir), 3, 2);
        QCOMPARE(visitOrder(plan), order);

        // The usable map hands out the same order (every pixel usable at strength 0).
        const BmpImage img = tvl::test::makeImage(3, 2, 24, [](int, int) { return RGB{9, 9, 9}; });
        StegoSettings s;
        s.StartPt = quint8(startPt);
        s.Dir = quint8(dir);
        UsableMap map;
        QVERIFY(map.build(img, s));
        QStringList seen;
        for (int l = 0; l < map.lineCount(); ++l)
            map.forEachUsable(l, [&](qint64 index, quint8 mask) {
                QCOMPARE(mask, quint8(7));
                for (int y = 0; y < 2; ++y)
                    for (int x = 0; x < 3; ++x)
                        if (GetPixelIndex(img.Header.info, img.Pad, x, y) == index)
                            seen << QStringLiteral("%1%2").arg(x).arg(y);
            });
        QCOMPARE(seen.join(QLatin1Char(' ')), order);
        QCOMPARE(map.totalBits(), qint64(18));
    }

    void illegalPairsRefused()
    {
        int legal = 0;
        for (int sp = 0; sp < 6; ++sp)
            for (int d = 0; d < 6; ++d) {
                const bool ok = IsLegalScanPair(sp, d);
                legal += ok;
                QCOMPARE(ScanPairError(sp, d).isEmpty(), ok);
            }
        QCOMPARE(legal, 8);
        const BmpImage img = tvl::test::makeImage(3, 2, 24, [](int, int) { return RGB{1, 2, 3}; });
        StegoSettings s;
        s.StartPt = 0;
        s.Dir = 0; // upper-left going up: no plan
        UsableMap map;
        QString why;
        QVERIFY(!map.build(img, s, {}, &why));
        QCOMPARE(why, ScanPairError(0, 0));
        QVERIFY(!map.isValid());
    }

    void peakMasks_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<RGB>("pixel");
        QTest::addColumn<QString>("mask");
        QTest::newRow("peak 0: 0,128,255") << 0 << RGB{0, 128, 255} << "010";
        QTest::newRow("peak 0: 1,254,2") << 0 << RGB{1, 254, 2} << "111";
        QTest::newRow("peak 60: 60,61,194") << 60 << RGB{60, 61, 194} << "011";
        QTest::newRow("peak 60: 195,60,255") << 60 << RGB{195, 60, 255} << "000";
    }
    void peakMasks()
    {
        QFETCH(int, level);
        QFETCH(RGB, pixel);
        QFETCH(QString, mask);
        RGB flags = pixel;
        const int count = MaskPeakChannels(flags, quint8(level));
        QString got;
        for (quint8 f : flags)
            got += f ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(got, mask);
        QCOMPARE(count, int(mask.count(QLatin1Char('1'))));

        // The same verdict through TestPixel on a 1 x 1 image.
        const BmpImage img = tvl::test::makeImage(1, 1, 24, [&](int, int) { return pixel; });
        StegoSettings s;
        s.SkipPeaks = true;
        s.Peak = quint8(level);
        s.StegoStrength = 10;
        const PixelTest t = TestPixel(img, 0, 0, s);
        QCOMPARE(t.count, count);
        if (count)
            for (int i = 0; i < 3; ++i)
                QCOMPARE(t.mask[i], mask[i] == QLatin1Char('1'));
    }

    void channelRoutines()
    {
        QCOMPARE(AbsByteDiff(3, 250), quint8(247));
        QCOMPARE(AbsByteDiff(250, 3), quint8(247));
        RGB a{10, 20, 30}, b{};
        CopyRGB(b, a);
        QCOMPARE(b, a);
        QCOMPARE(MaxChannelDiff(RGB{10, 20, 0}, RGB{13, 15, 255}), 5);
        QCOMPARE(MaxChannelDiff(RGB{10, 20, 0}, RGB{10, 20, 255}), 0); // blue never counts
    }

    void testPixelCases()
    {
        StegoSettings s;
        s.StegoStrength = 1;
        // A flat image: nothing usable with any strength, everything at strength 0.
        const BmpImage flat = tvl::test::makeImage(4, 3, 24, [](int, int) { return RGB{50, 60, 70}; });
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                QCOMPARE(TestPixel(flat, x, y, s).count, 0);
        s.StegoStrength = 0;
        int bits = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                bits += TestPixel(flat, x, y, s).count;
        QCOMPARE(bits, 3 * 4 * 3);

        // Neighbours that differ only in blue, by any amount, exclude each other at method 0.
        const BmpImage blue = tvl::test::makeImage(2, 1, 32, [](int x, int) {
            return RGB{100, 100, quint8(x ? 255 : 0)};
        });
        s.StegoStrength = 1;
        QCOMPARE(TestPixel(blue, 0, 0, s).count, 0);
        QCOMPARE(TestPixel(blue, 1, 0, s).count, 0);

        // A single pixel has no neighbour: usable at any strength.
        const BmpImage one = tvl::test::makeImage(1, 1, 24, [](int, int) { return RGB{0, 0, 0}; });
        s.StegoStrength = 10;
        QCOMPARE(TestPixel(one, 0, 0, s).count, 3);

        // Method sets how different red or green must be: a step of 5 passes method 4, not 5.
        const BmpImage step = tvl::test::makeImage(2, 1, 24, [](int x, int) {
            return RGB{quint8(x ? 105 : 100), 0, 0};
        });
        s.StegoStrength = 1;
        s.StegoMethod = 4;
        QCOMPARE(TestPixel(step, 0, 0, s).count, 3);
        s.StegoMethod = 5;
        QCOMPARE(TestPixel(step, 0, 0, s).count, 0);

        // Distance counts: a like pixel two columns away matters only from strength 2.
        const BmpImage far = tvl::test::makeImage(3, 1, 24, [](int x, int) {
            return RGB{quint8(x == 1 ? 200 : 10), 10, 10};
        });
        s.StegoMethod = 0;
        s.StegoStrength = 1;
        QCOMPARE(TestPixel(far, 0, 0, s).count, 3);
        s.StegoStrength = 2;
        QCOMPARE(TestPixel(far, 0, 0, s).count, 0);
        QCOMPARE(TestPixel(far, 1, 0, s).count, 3);
    }

    void firstPixelsOfAScan()
    {
        const ScanPlan p = MakeScanPlan(StartUpperRight, DirDown, 5, 4);
        const QStringList order = visitOrder(p).split(QLatin1Char(' '));
        QCOMPARE(order[0], QStringLiteral("40"));
        QCOMPARE(order[1], QStringLiteral("41"));
        const ScanPlan def = MakeScanPlan(StartLowerLeft, DirRight, 5, 4);
        QCOMPARE(visitOrder(def).left(5), QStringLiteral("03 13"));
    }
};

QTEST_GUILESS_MAIN(TestScan)
#include "tst_scan.moc"
