/*
 * Checks UsableMap against the per-pixel reference TestPixel and against the scan order that
 * MakeScanPlan describes. The helper compareWithReference builds one map, then compares its mask
 * for every pixel. It then walks the plan line by line and compares the cell list and bit count of
 * each line, so each test only picks an image and a StegoSettings. Images come from randomImage,
 * whose seeded noise gives the same pixels on every run. Further slots cover threaded builds on
 * large images, refusal of images that cannot be scanned, progress reporting and cancelling, early
 * stop of a walk, and printed timings.
 */
#include "BmpFixture.h"
#include "Mdl_Scan.h"
#include "UsableMap.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

using namespace tvl;

namespace {

// Compares the map with the literal TestPixel for every pixel, and its scan-order walk with
// the literal scan loops.
void compareWithReference(const BmpImage& img, const StegoSettings& s)
{
    // The build must succeed before anything is compared; if it fails, why carries the reason into
    // the test log.
    UsableMap map;
    QString why;
    QVERIFY2(map.build(img, s, {}, &why), qPrintable(why));
    const int w = img.width(), h = img.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const PixelTest t = TestPixel(img, x, y, s);
            // The reference verdict as a mask: zero when TestPixel counts no usable channel,
            // otherwise one flag per marked channel, with mask[0] red, mask[1] green and mask[2]
            // blue.
            quint8 want = 0;
            if (t.count > 0)
                want = quint8((t.mask[0] ? UsableRed : 0) | (t.mask[1] ? UsableGreen : 0) |
                              (t.mask[2] ? UsableBlue : 0));
            // QFAIL leaves this helper at the first mismatch, naming the pixel, both masks and the
            // reference count.
            if (map.maskAt(x, y) != want)
                QFAIL(qPrintable(QStringLiteral("pixel (%1,%2): map %3, TestPixel %4 (count %5)")
                                     .arg(x).arg(y).arg(map.maskAt(x, y)).arg(want).arg(t.count)));
        }

    // Second half: repeat the walk the map should follow, with the outer index over lines and the
    // inner one over positions within a line, both ends inclusive.
    const ScanPlan p = MakeScanPlan(s.StartPt, s.Dir, w, h);
    qint64 total = 0;
    int line = 0;
    std::vector<UsableCell> cells;
    // The loop stops only after the pass where o equals OuterEnd, so line ends as the index of the
    // last line; testing for equality rather than order works whichever sign the step has.
    for (int o = p.OuterStart;; o += p.OuterStep, ++line) {
        std::vector<UsableCell> want;
        qint64 bits = 0;
        for (int i = p.InnerStart;; i += p.InnerStep) {
            // A vertical plan walks columns, so the outer index is x and the inner one is y.
            const int x = p.Vertical ? o : i, y = p.Vertical ? i : o;
            const PixelTest t = TestPixel(img, x, y, s);
            if (t.count > 0) {
                // The mask comes from the map, which was already checked pixel by pixel above;
                // this part checks which pixels appear, their byte offsets and their order.
                want.push_back({GetPixelIndex(img.Header.info, img.Pad, x, y), map.maskAt(x, y)});
                bits += t.count;
            }
            if (i == p.InnerEnd)
                break;
        }
        // lineCells fills the reused vector with the line's usable cells in scan order.
        map.lineCells(line, cells);
        QCOMPARE(cells.size(), want.size());
        for (size_t k = 0; k < want.size(); ++k) {
            QCOMPARE(cells[k].index, want[k].index);
            QCOMPARE(cells[k].mask, want[k].mask);
        }
        // lineBits must equal the sum of TestPixel counts over the line, not the number of cells.
        QCOMPARE(map.lineBits(line), bits);
        total += bits;
        if (o == p.OuterEnd)
            break;
    }
    // line is a zero-based index, so the count is one more.
    QCOMPARE(line + 1, map.lineCount());
    QCOMPARE(map.totalBits(), total);
}

// Builds a reproducible image: the same size and seed give the same pixels.
BmpImage randomImage(int w, int h, int bits, int spread, quint32 seed)
{
    QRandomGenerator rng(seed);
    // A few base colours with small noise, so that both similar and different neighbours occur,
    // and some channels sit on the peaks.
    return tvl::test::makeImage(w, h, bits, [&](int x, int y) {
        // base steps through 0, 90 and 180 over blocks three columns wide and two rows high; for
        // example x 3, y 2 gives (1 + 1) % 3 * 90 = 180.
        const int base = ((x / 3 + y / 2) % 3) * 90;
        auto ch = [&] {
            // The noise reaches about spread/2 either way. Spread 12 gives bounded(13), which is 0
            // to 12, minus 6, so -6 to 6. Spread 0 gives a flat image, and spread 255 goes far
            // enough that the clamp to 0..255 matters.
            const int v = base + int(rng.bounded(spread + 1)) - spread / 2;
            return quint8(std::clamp(v, 0, 255));
        };
        // Each channel calls ch on its own, so each draws its own noise.
        return RGB{ch(), ch(), ch()};
    });
}

} // namespace

class TestUsableMap : public QObject {
    Q_OBJECT
private slots:
    // The sizes cover a single pixel, single rows and columns, widths named for vector lanes and
    // heights named for row chunks; spread runs from flat (0) to the full byte range (255).
    void matchesTestPixel_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("spread");
        QTest::newRow("19x13 24 bit, noisy") << 19 << 13 << 24 << 12;
        QTest::newRow("18x21 32 bit, noisy") << 18 << 21 << 32 << 6;
        QTest::newRow("23x9 24 bit, wild") << 23 << 9 << 24 << 255;
        QTest::newRow("17x11 flat") << 17 << 11 << 24 << 0;
        QTest::newRow("1x1") << 1 << 1 << 24 << 40;
        QTest::newRow("1x15 column") << 1 << 15 << 24 << 4;
        QTest::newRow("15x1 row") << 15 << 1 << 32 << 4;
        QTest::newRow("40x3 wide, vector lanes") << 40 << 3 << 24 << 3;
        QTest::newRow("37x90 across row chunks") << 37 << 90 << 24 << 5;
        QTest::newRow("70x66 32 bit, chunks and lanes") << 70 << 66 << 32 << 9;
        QTest::newRow("30x40, a short last chunk") << 30 << 40 << 24 << 6;
    }
    void matchesTestPixel()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, bits);
        QFETCH(int, spread);
        // The seed comes from the size, so each row of data has its own fixed image; 19x13 gives
        // 19 * 131 + 13 = 2502.
        const BmpImage img = randomImage(width, height, bits, spread, quint32(width * 131 + height));
        const int strengths[] = {0, 1, 2, 3, 5, 10};
        const int methods[] = {0, 1, 3, 30};
        // The start point and direction pairs that go into StartPt and Dir.
        const int pairs[8][2] = {{0, 1}, {0, 3}, {1, 1}, {1, 2}, {2, 0}, {2, 2}, {3, 0}, {3, 3}};
        struct Peaks { bool on; int peak; } peaks[] = {{false, 0}, {true, 0}, {true, 60}};
        int n = 0;
        // The full grid has 8 * 6 * 4 * 3 = 576 settings. Only every third one runs, plus every
        // setting with strength 0 or start point 3.
        for (const auto& pr : pairs)
            for (int st : strengths)
                for (int m : methods)
                    for (const auto& pk : peaks) {
                        // Sample the grid: every plan sees every strength, method and peak
                        // setting, not every combination.
                        if ((n++ % 3) != 0 && st != 0 && pr[0] != 3)
                            continue;
                        StegoSettings s;
                        s.StartPt = quint8(pr[0]);
                        s.Dir = quint8(pr[1]);
                        s.StegoStrength = quint8(st);
                        s.StegoMethod = quint8(m);
                        s.SkipPeaks = pk.on;
                        s.Peak = quint8(pk.peak);
                        // compareWithReference reports a failure by returning early, which does
                        // not end this slot. The failed state is therefore checked here, and the
                        // settings are printed before stopping.
                        compareWithReference(img, s);
                        if (QTest::currentTestFailed()) {
                            qWarning("settings: start %d dir %d strength %d method %d peaks %d/%d",
                                     pr[0], pr[1], st, m, pk.on, pk.peak);
                            return;
                        }
                    }
    }

    // A picture large enough to be shared among threads gives the reference verdicts too.
    void matchesTestPixelOnThreads()
    {
        // The threads take chunks of rows; the pairs of a chunk's last rows reach into the next
        // one. 450 rows end on a chunk of 2 rows, 500 on one of 20.
        for (const auto& [w, h] : {std::pair{613, 450}, std::pair{530, 500}}) {
            // Fixed seed 21, 24 bits and a small spread of 8.
            const BmpImage img = randomImage(w, h, 24, 8, 21);
            // Strength 10 at method 0 takes the equality test, each thread with its own scratch.
            for (int strength : {1, 4, 10}) {
                StegoSettings s;
                s.StegoStrength = quint8(strength);
                s.StegoMethod = strength == 10 ? 0 : 2;
                // Peaks are skipped only at strength 4, so the threaded path runs both with and
                // without them.
                s.SkipPeaks = strength == 4;
                s.Peak = 20;
                compareWithReference(img, s);
            }
        }
    }

    void strengthBeyondTheImage()
    {
        // A 5 x 4 image, so strength 255 lies far beyond both dimensions.
        const BmpImage img = randomImage(5, 4, 24, 20, 7);
        StegoSettings s;
        s.StegoStrength = 255; // from a damaged configuration: no neighbour is that far
        compareWithReference(img, s);
    }

    void refusesImagesItCannotScan()
    {
        UsableMap map;
        QString why;
        BmpImage none;
        // A default BmpImage has no pixels; build refuses it and must say why.
        QVERIFY(!map.build(none, StegoSettings{}, {}, &why));
        QVERIFY(!why.isEmpty());
        BmpImage shortImg = randomImage(4, 4, 24, 2, 1);
        // Being one byte short of what the header asks for is enough for a refusal, and a failed
        // build leaves the map invalid.
        shortImg.Pixels.resize(shortImg.Pixels.size() - 1);
        QVERIFY(!map.build(shortImg, StegoSettings{}, {}, &why));
        QVERIFY(!map.isValid());
    }

    void progressAndStop()
    {
        const BmpImage img = randomImage(10, 100, 24, 10, 3);
        StegoSettings s;
        s.StegoStrength = 2;
        UsableMap map;
        int calls = 0, last = 0;
        bool ordered = true;
        // The callback gets rows done and the total, here the image's 100 rows. done must rise on
        // every call, and the last call reports all 100.
        QVERIFY(map.build(img, s, [&](int done, int total) {
            ++calls;
            ordered = ordered && total == 100 && done > last;
            last = done;
            return true;
        }));
        QVERIFY(ordered);
        QVERIFY(calls >= 2);
        QCOMPARE(last, 100);
        // A callback that returns false cancels the build: build returns false and the map is not
        // valid.
        QVERIFY(!map.build(img, s, [](int, int) { return false; }));
        QVERIFY(!map.isValid());
    }

    void earlyStopOfAWalk()
    {
        const BmpImage img = randomImage(8, 2, 24, 0, 1);
        UsableMap map;
        QVERIFY(map.build(img, StegoSettings{}));
        int seen = 0;
        // forEachUsable stops as soon as the callback returns false and then returns false itself;
        // the third call is the first to return false, so seen ends at 3.
        QVERIFY(!map.forEachUsable(0, [&](qint64, quint8) { return ++seen < 3; }));
        QCOMPARE(seen, 3);
    }

    // Prints the build times on a 4000 x 3000 photo-like image. Speed is judged from these
    // figures and the benchmark, not asserted: a loaded machine would fail any fixed limit.
    void speed()
    {
#ifdef __SANITIZE_ADDRESS__
        QSKIP("timings of an instrumented build say nothing");
#endif
        const int w = 4000, h = 3000;
        BmpImage img;
        img.Header.info.biWidth = w;
        img.Header.info.biHeight = h;
        // NewBmpHeader returns 0 on success and sizes Pixels and Pad for the width and height set
        // above.
        QCOMPARE(NewBmpHeader(img.Header, img.Pixels, img.Pad), quint8(0));
        quint32 state = 12345;
        for (int y = 0; y < h; ++y) {
            quint8* row = img.Pixels.data() + img.stride() * y;
            for (int x = 0; x < w; ++x) {
                // A linear congruential step gives cheap repeatable noise. Three different bytes
                // of the state feed the three bytes of a pixel, each adding 0 to 7 to a diagonal
                // gradient.
                state = state * 1664525u + 1013904223u;
                const int smooth = (x * 255 / w + y * 255 / h) / 2;
                row[3 * x] = quint8(smooth + ((state >> 24) & 7));
                row[3 * x + 1] = quint8(smooth + ((state >> 16) & 7));
                row[3 * x + 2] = quint8(smooth + ((state >> 8) & 7));
            }
        }
        // The first five cases use plan 3/3 and vary strength, method and peaks; the last repeats
        // strength 10 under plan 1/1, so the cost of the plan can be compared.
        struct Case { int strength, method; bool peaks; int startPt, dir; } cases[] = {
            {0, 0, false, 3, 3}, {0, 0, true, 3, 3},   {1, 0, false, 3, 3},
            {10, 0, false, 3, 3}, {10, 30, true, 3, 3}, {10, 0, false, 1, 1}};
        for (const auto& c : cases) {
            StegoSettings s;
            s.StartPt = quint8(c.startPt);
            s.Dir = quint8(c.dir);
            s.StegoStrength = quint8(c.strength);
            s.StegoMethod = quint8(c.method);
            s.SkipPeaks = c.peaks;
            UsableMap map;
            QElapsedTimer t;
            t.start();
            QVERIFY(map.build(img, s));
            const qint64 ms = t.elapsed();
            qInfo("usable map 4000x3000 strength %d method %d peaks %d plan %d/%d: %lld ms, %lld bits",
                  c.strength, c.method, int(c.peaks), c.startPt, c.dir, ms, map.totalBits());
        }
    }
};

QTEST_GUILESS_MAIN(TestUsableMap)
#include "tst_usablemap.moc"
