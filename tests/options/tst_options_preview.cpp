/*
 * Checks that StegoPreview animates, one pixel at a time, exactly the pixels the stego engine's
 * UsableMap marks as usable, in the engine's scan order. randomImage builds small seeded BMP
 * pictures, settings packs a StegoSettings, and runPass drives one full animation by advancing a
 * FakeClock and calling tick until the preview rests. The tests compare painted positions and red
 * canvas pixels with the map, check the start corner and direction, the pacing, the rest between
 * passes and the restart, and how the options dialog's controls feed and restart the preview.
 */
#include "FakeClock.h"
#include "OptionsFixture.h"
#include "ScriptedPrompter.h"
#include "StegoPreview.h"
#include "TestEnv.h"
#include "UsableMap.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSlider>

using namespace tvl;
using namespace tvl::test;

Q_DECLARE_METATYPE(tvl::StegoSettings)

namespace {

// Fills a w x h picture with colours drawn from a seeded generator, so the same seed always
// rebuilds the same pixels; paceRestAndRestart relies on this when it compares the canvas with a
// second picture made from seed 3.
BmpImage randomImage(int w, int h, int bitCount, quint32 seed)
{
    QRandomGenerator rng(seed);
    BmpImage img;
    img.Header.info.biWidth = w;
    img.Header.info.biHeight = h;
    NewBmpHeader(img.Header, img.Pixels, img.Pad);
    // The 32-bit case overwrites what NewBmpHeader set up: four bytes a pixel and no row padding,
    // so 23 x 11 pixels take 23 * 4 * 11 = 1012 bytes.
    if (bitCount == 32) {
        img.Header.info.biBitCount = 32;
        img.Pad = 0;
        img.Pixels.assign(size_t(w) * 4 * size_t(h), 0);
    }
    // Few levels per channel, so that equal and near neighbours (and peaks) are common.
    static const quint8 levels[] = {0, 3, 60, 61, 100, 128, 194, 195, 250, 255};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each bounded(10) call picks one of the ten levels, and the three calls per pixel run
            // in a fixed order, so the generator's sequence alone fixes the picture.
            const RGB c = {levels[rng.bounded(10)], levels[rng.bounded(10)], levels[rng.bounded(10)]};
            // GetPixelIndex turns (x, y) into the pixel's byte offset using the row padding, and
            // SetPixelRGB writes the colour in the layout given by bitCount.
            SetPixelRGB(img.Pixels, GetPixelIndex(img.Header.info, img.Pad, x, y), c, quint16(bitCount), 255);
        }
    return img;
}

// Each int is narrowed to quint8 without a range check, so a value above 255 would wrap around.
StegoSettings settings(int start, int dir, int strength, int method, bool skip, int peak)
{
    StegoSettings s;
    s.StartPt = quint8(start);
    s.Dir = quint8(dir);
    s.StegoStrength = quint8(strength);
    s.StegoMethod = quint8(method);
    s.SkipPeaks = skip;
    s.Peak = quint8(peak);
    return s;
}

// Runs one whole pass of the animation by the clock and returns the pixels it painted.
QList<QPoint> runPass(StegoPreview& preview, FakeClock& clk)
{
    QList<QPoint> painted;
    // The lambda holds a reference to the local list, so the connection must be dropped before the
    // function returns; otherwise a later pass would write into a destroyed list.
    auto c = QObject::connect(&preview, &StegoPreview::pixelPainted,
                              [&painted](int x, int y) { painted.append(QPoint(x, y)); });
    // The restart request makes the first tick begin a fresh pass from the first pixel, even if an
    // earlier pass was still running or resting.
    preview.requestRestart();
    preview.tick();
    // Each tick advances the fake clock by 7 ms; the cap of 100000 ticks stops the test instead of
    // letting it hang if the preview never comes to rest.
    for (int i = 0; i < 100000 && !preview.resting(); ++i) {
        clk.now += 7;
        preview.tick();
    }
    QObject::disconnect(c);
    return painted;
}

} // namespace

class TestOptionsPreview : public QObject {
    Q_OBJECT
private slots:
    void paintsWhatTheEngineFindsUsable_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<int>("bitCount");
        QTest::addColumn<StegoSettings>("s");
        // Eight start corner and direction pairs, each run twice, once with strength 0 and once
        // with strength 2 and method 40, give sixteen rows with seeds 1 to 16; the three rows
        // after them exercise peak skipping, one of them on a 32-bit picture.
        const int pairs[8][2] = {{0, 1}, {0, 3}, {1, 1}, {1, 2}, {2, 0}, {2, 2}, {3, 0}, {3, 3}};
        int seed = 1;
        for (const auto& p : pairs) {
            QTest::addRow("corner %d dir %d, plain", p[0], p[1]) << seed++ << 24 << settings(p[0], p[1], 0, 0, false, 0);
            QTest::addRow("corner %d dir %d, strength 2 intensity 40", p[0], p[1])
                << seed++ << 24 << settings(p[0], p[1], 2, 40, false, 0);
        }
        QTest::newRow("skip peaks, level 60") << 50 << 24 << settings(3, 3, 0, 0, true, 60);
        QTest::newRow("skip peaks, level 0, strength 1") << 51 << 32 << settings(0, 1, 1, 0, true, 0);
        QTest::newRow("max security") << 52 << 24 << settings(0, 1, 10, 30, true, 60);
    }
    void paintsWhatTheEngineFindsUsable()
    {
        QFETCH(int, seed);
        QFETCH(int, bitCount);
        QFETCH(StegoSettings, s);
        FakeClock clk;
        const BmpImage img = randomImage(23, 11, bitCount, quint32(seed));
        StegoPreview preview;
        preview.setPicture(img);
        // The preview reads its settings and speed through these callables rather than holding
        // fixed values, which is how the dialog test later makes it follow the page's controls.
        preview.setSettingsSource([s] { return s; });
        preview.setSpeedSource([] { return 0; });
        const QList<QPoint> painted = runPass(preview, clk);

        // The engine's usable map, walked in its scan order, is the reference.
        UsableMap map;
        // The reference is the list of pixel indices that forEachUsable reports line by line;
        // turning each painted point into the same index makes the comparison check both which
        // pixels were painted and their order.
        QVERIFY(map.build(img, s));
        QList<qint64> expected;
        for (int line = 0; line < map.lineCount(); ++line)
            map.forEachUsable(line, [&expected](qint64 index, quint8) { expected.append(index); });
        QList<qint64> actual;
        for (const QPoint& p : painted)
            actual.append(map.pixelIndex(p.x(), p.y()));
        QCOMPARE(actual, expected);
        // visited counts every pixel walked, usable or not, so a full pass always reaches 23 * 11
        // = 253.
        QCOMPARE(preview.visited(), 23 * 11);

        // The canvas shows red exactly there.
        const QImage& canvas = preview.canvas();
        // Counts the pixels that are both painted red and marked in the map's mask; this must
        // match the number of usable pixels.
        int red = 0;
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 23; ++x)
                red += canvas.pixel(x, y) == qRgb(255, 0, 0) && map.maskAt(x, y) != 0;
        QCOMPARE(red, int(expected.size()));
    }

    void firstPixelsFollowTheCorner()
    {
        FakeClock clk;
        const BmpImage img = randomImage(5, 4, 24, 9);
        StegoPreview preview;
        preview.setPicture(img);
        preview.setSpeedSource([] { return 0; });
        preview.setSettingsSource([] { return settings(0, 1, 0, 0, false, 0); });
        QList<QPoint> p = runPass(preview, clk);
        // On this 5 x 4 picture, corner 0 with direction 1 walks down column 0 first and then
        // moves to the top of column 1; corner 3 with direction 3 starts at (0, 3) and runs along
        // row 3 before moving up to row 2.
        QCOMPARE(p.size(), 20); // strength 0: every pixel
        QCOMPARE(p.mid(0, 5), QList<QPoint>({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}}));
        preview.setSettingsSource([] { return settings(3, 3, 0, 0, false, 0); });
        p = runPass(preview, clk);
        QCOMPARE(p.mid(0, 6), QList<QPoint>({{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {0, 2}}));
    }

    // With no settings source set, this test depends only on the speed and the clock, so the pace
    // and rest timing can be checked on their own.
    void paceRestAndRestart()
    {
        FakeClock clk;
        StegoPreview preview;
        preview.setPicture(randomImage(10, 10, 24, 3));
        int speed = 10;
        preview.setSpeedSource([&speed] { return speed; });
        preview.tick(); // begins the pass
        clk.now += 10;
        preview.tick();
        // 10 ms at speed 10: 41 steps of 20 us a pixel -> 12 pixels.
        QCOMPARE(preview.visited(), 10000 / (41 * StegoPreview::kStepMicros));
        // 1000 ms is far more than the remaining 88 pixels need at 820 us each, so this tick
        // finishes the pass and the preview starts resting.
        clk.now += 1000;
        preview.tick();
        QVERIFY(preview.resting());
        // The rest is measured from the tick that ended the pass: one millisecond short of
        // kRestMillis it still rests, and at exactly kRestMillis a new pass begins with visited
        // back at 0.
        clk.now += StegoPreview::kRestMillis - 1;
        preview.tick();
        QVERIFY(preview.resting());
        clk.now += 1;
        preview.tick();
        QVERIFY(!preview.resting());
        QCOMPARE(preview.visited(), 0);

        // A restart request starts over from the first pixel, with the clean picture.
        clk.now += 30;
        preview.tick();
        QVERIFY(preview.visited() > 0);
        // The tick after a restart request clears the flag, resets visited to 0 and repaints the
        // canvas from the unmarked picture.
        preview.requestRestart();
        preview.tick();
        QCOMPARE(preview.visited(), 0);
        QVERIFY(!preview.restartRequested());
        QCOMPARE(preview.canvas(), BmpToImage(randomImage(10, 10, 24, 3)));
    }

    void dialogDrivesThePreview()
    {
        TestEnv env;
        SetDefaultOptions();
        FakeClock clk;
        ScriptedPrompter p;
        FakeHost host;
        auto* d = new Frm_Options(&host);
        StegoPreview& preview = d->preview();
        QVERIFY(preview.hasPicture());
        // The dialog gives the preview its own picture of 130 x 63 pixels, so it can run before
        // any page is shown.
        QCOMPARE(preview.canvas().size(), QSize(130, 63));
        preview.tick();
        clk.now += 50;
        preview.tick();
        QVERIFY(preview.visited() > 0);

        // The tutorial's fast-forward: nothing moves, nothing is painted.
        host.ff = true;
        const QImage before = preview.canvas();
        const int visited = preview.visited();
        clk.now += 500;
        preview.tick();
        QCOMPARE(preview.visited(), visited);
        QCOMPARE(preview.canvas(), before);
        host.ff = false;

        // Speed slider, the Stegosystem page and the settings restart it; Noise does not.
        preview.tick();
        QVERIFY(!preview.restartRequested());
        child<QCheckBox>(d, QStringLiteral("Chk_Noise"))->click();
        QVERIFY(!preview.restartRequested());
        child<QSlider>(d, QStringLiteral("Sldr_PreviewSpeed"))->setValue(3);
        QVERIFY(preview.restartRequested());
        preview.tick();
        d->showPageByText(QStringLiteral("Stegosystem"));
        QVERIFY(preview.restartRequested());
        preview.tick();
        d->showPageByText(QStringLiteral("Help"));
        QVERIFY(!preview.restartRequested());

        // The preview reads the page's controls, not Opts.
        child<QRadioButton>(d, QStringLiteral("Opt_StartPt(0)"))->click();
        QList<QPoint> painted = runPass(preview, clk);
        QVERIFY(!painted.isEmpty());
        QCOMPARE(painted.first(), QPoint(0, 0));
        QCOMPARE(painted.at(1), QPoint(0, 1));

        // Cancel stops the animation before the dialog is deleted.
        d->Cmd_Cancel_Click();
        QVERIFY(!preview.isRunning());
        delete d;
    }
};

QTEST_MAIN(TestOptionsPreview)
#include "tst_options_preview.moc"
