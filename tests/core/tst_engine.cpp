/*
 * Exercises the engine that carries files in the colour channels of an uncompressed image and
 * reads them back by comparing against the unchanged key image. A typical test packs contents into
 * WorkFiles with BuildFeedData and a KeyTable, lets CalcSpaceCore or the embedding fill a
 * UsableMapCache, writes the feed with EmbedCore or EmbedInPlace, and recovers it with ExtractCore
 * or ExtractContents. Other tests pin the per-channel rule, the space formula, when a cached map
 * is reused, aborts and refusals, and that the block, wide-vector, pixel-by-pixel and
 * streamed-file paths give identical bytes. SetBlockScans, SetWideVectors and SetStreamedFilesFrom
 * are process-wide switches, so the tests that change them set them back on exit.
 */
#include "BmpFixture.h"
#include "Mdl_Container.h"
#include "Mdl_Engine.h"
#include "Mdl_Key.h"
#include "Mdl_Opts.h"
#include "Mdl_Scan.h"
#include "RandomSource.h"
#include "ScriptedPrompter.h"
#include "SpaceInputs.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "KeyFixture.h"

using namespace tvl;
using tvl::test::identityTable;

namespace {

// Codes of L bits drawn from a seeded generator: another key file of the same length.
KeyTable randomTable(quint32 seed, int L = 8)
{
    QRandomGenerator g(seed);
    // The order vector holds 2^L values for L up to 16 and 65536 beyond that, so longer codes are
    // shuffled numbers padded with leading zeros to L digits. Because it is a permutation, the 256
    // codes taken from it are always distinct.
    std::vector<int> order(1 << std::min(L, 16));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    // The seeded generator makes one seed give one table, so randomTable(5) and randomTable(6)
    // serve as two different key files.
    std::shuffle(order.begin(), order.end(), g);
    std::vector<QByteArray> codes;
    for (int b = 0; b < 256; ++b)
        codes.push_back(QByteArray::number(order[std::size_t(b)], 2).rightJustified(L, '0'));
    KeyTable t;
    t.setCodes(codes);
    return t;
}

// A smooth picture with grain, so that the neighbour test finds both flat and busy areas; a few
// saturated pixels exercise the peaks.
BmpImage photo(int w, int h, int bits, quint32 seed = 7)
{
    QRandomGenerator g(seed);
    return test::makeImage(w, h, bits, [&](int x, int y) {
        // Pixels where 7x + 3y is a multiple of 23, for example (0, 0), get red 255. All other
        // pixels have a slowly varying red between 20 and 224, a green near half of that, and a
        // fully random blue.
        if ((x * 7 + y * 3) % 23 == 0)
            return RGB{255, quint8(g.bounded(256)), 0};
        const int base = (x * 5 + y * 3) % 200 + 20;
        return RGB{quint8(base + g.bounded(6)), quint8(base / 2 + g.bounded(4)), quint8(g.bounded(256))};
    });
}

// Builds scan settings with the default plan, start 3 and direction 3, which begins at the
// lower-left pixel and runs along the rows; every other option is off by default.
StegoSettings settings(int start = 3, int dir = 3, int strength = 0, int method = 0, bool skip = false, int peak = 0,
                       bool noise = false)
{
    StegoSettings s;
    s.StartPt = quint8(start);
    s.Dir = quint8(dir);
    s.StegoStrength = quint8(strength);
    s.StegoMethod = quint8(method);
    s.SkipPeaks = skip;
    s.Peak = quint8(peak);
    s.Noise = noise;
    return s;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // Returns an empty array when the file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Byte offsets of the usable channels in scan order, by the reference pixel test.
std::vector<qint64> usableChannelsInOrder(const BmpImage& key, const StegoSettings& s)
{
    std::vector<qint64> out;
    const ScanPlan p = MakeScanPlan(s.StartPt, s.Dir, key.width(), key.height());
    // Both loop ends are inclusive and are checked after the visit, so the plan's steps may be
    // negative, mirroring the walk the engine is expected to make.
    for (int o = p.OuterStart;; o += p.OuterStep) {
        for (int i = p.InnerStart;; i += p.InnerStep) {
            const int x = p.Vertical ? o : i, y = p.Vertical ? i : o;
            const PixelTest t = TestPixel(key, x, y, s);
            if (t.count > 0) {
                const qint64 idx = GetPixelIndex(key.Header.info, key.Pad, x, y);
                // Channel c sits at byte idx + 2 - c, so pixel bytes stored blue, green, red are
                // listed red first, then green, then blue.
                for (int c = 0; c < 3; ++c)
                    if (t.mask[c])
                        out.push_back(idx + 2 - c);
            }
            if (i == p.InnerEnd)
                break;
        }
        if (o == p.OuterEnd)
            break;
    }
    return out;
}

// Host that records what the engine reports: the last progress value, the usable pixels sent for
// the preview, and an optional abort point.
class RecordingHost : public OperationHost {
public:
    int lines = 0;
    // A value of -1 never aborts. Otherwise keepGoing turns false once progress has reported that
    // many lines, so lines must be reset before the host is reused.
    int abortAtLine = -1;
    bool preview = false;
    std::vector<PixelPos> pixels;
    void progress(int linesDone) override { lines = linesDone; }
    bool keepGoing() override { return abortAtLine < 0 || lines < abortAtLine; }
    bool wantsPreview() const override { return preview; }
    // Appends, so pixels from several calls accumulate until the test clears them.
    void usablePixels(const std::vector<PixelPos>& p) override { pixels.insert(pixels.end(), p.begin(), p.end()); }
};

// Writes each payload to its own temporary file named by its index, so the contents name given in
// rows may differ from the file's name. data keeps the bytes for comparison after extraction.
struct Payload {
    QTemporaryDir dir;
    std::vector<ContentsSource> rows;
    std::vector<QByteArray> data;
    void add(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath("src_" + QString::number(rows.size()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        rows.push_back({name, path, true});
        data.push_back(bytes);
    }
};

QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray b(n, '\0');
    for (char& c : b)
        c = char(g.bounded(256));
    return b;
}

} // namespace

class TestEngine : public QObject {
    Q_OBJECT
private slots:
    // The rows pin UseableSpaceFromBits as the number of whole L-bit codes, less 4 once there are
    // more than 4. With 4 or fewer codes the count stands, so 39 bits give 4 but 40 bits give 1.
    // At L 8, 300 bits make 37 codes, a space of 33.
    void useableSpaceFormula_data()
    {
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<int>("L");
        QTest::addColumn<int>("space");
        QTest::newRow("300 bits, L 8") << qint64(300) << 8 << 33;
        QTest::newRow("300 bits, L 128") << qint64(300) << 128 << 2;
        QTest::newRow("100 bits, L 8") << qint64(100) << 8 << 8;
        QTest::newRow("39 bits, L 8") << qint64(39) << 8 << 4;
        QTest::newRow("40 bits, L 8") << qint64(40) << 8 << 1; // 5 bytes, less 4
        QTest::newRow("none") << qint64(0) << 8 << 0;
    }
    void useableSpaceFormula()
    {
        QFETCH(qint64, bits);
        QFETCH(int, L);
        QFETCH(int, space);
        QCOMPARE(UseableSpaceFromBits(bits, L), space);
    }

    // The rows pin the move EncodeChannel makes. In the middle a 1 adds one and a 0 subtracts one,
    // so 128 becomes 129 or 127. At the ends it moves two the other way instead: 0 and 1 take a 0
    // as +2 (giving 2 and 3), and 255 takes a 1 as 253.
    void channelRule_data()
    {
        QTest::addColumn<int>("v");
        QTest::addColumn<bool>("bit");
        QTest::addColumn<int>("encrypted");
        QTest::newRow("0 gets 0") << 0 << false << 2;
        QTest::newRow("0 gets 1") << 0 << true << 1;
        QTest::newRow("1 gets 0") << 1 << false << 3;
        QTest::newRow("1 gets 1") << 1 << true << 2;
        QTest::newRow("2 gets 0") << 2 << false << 1;
        QTest::newRow("128 gets 0") << 128 << false << 127;
        QTest::newRow("128 gets 1") << 128 << true << 129;
        QTest::newRow("254 gets 1") << 254 << true << 255;
        QTest::newRow("255 gets 1") << 255 << true << 253;
        QTest::newRow("255 gets 0") << 255 << false << 254;
    }
    void channelRule()
    {
        QFETCH(int, v);
        QFETCH(bool, bit);
        QFETCH(int, encrypted);
        QCOMPARE(int(EncodeChannel(quint8(v), bit)), encrypted);
    }

    // Checks all 512 value and bit pairs: ChannelBit reads the difference back as the character
    // '0' or '1'. Differences of 0 and 3 are never made by the rule and yield 0 instead of a
    // character.
    void bitRuleReadsEveryValueBack()
    {
        for (int v = 0; v < 256; ++v)
            for (bool bit : {false, true})
                QCOMPARE(ChannelBit(quint8(v), EncodeChannel(quint8(v), bit)), bit ? '1' : '0');
        QCOMPARE(int(ChannelBit(100, 100)), 0);
        QCOMPARE(int(ChannelBit(100, 97)), 0);
    }

    // A 10 by 10 image at strength 0 uses every channel. Its 100 pixels give 300 bits, which at L
    // 8 is 37 codes less 4, a space of 33. Progress ends at 10, one per row, and the preview
    // receives all 100 pixels in scan order.
    void calculationCounts()
    {
        RecordingHost host;
        host.preview = true;
        // One cache serves images with different content, so each CalcSpaceCore call has to
        // rebuild it when the image no longer matches.
        UsableMapCache map;
        const BmpImage img = photo(10, 10, 24);
        EngineResult r = CalcSpaceCore(img, settings(), 8, map, &host);
        QCOMPARE(r.Status, EngineStatus::Ok);
        QCOMPARE(r.UsableBits, qint64(300));
        QCOMPARE(r.UseableSpace, 33);
        QCOMPARE(host.lines, 10);
        QCOMPARE(host.pixels.size(), std::size_t(100));
        QCOMPARE(host.pixels.front().X, 0); // the default plan starts at the lower-left corner
        QCOMPARE(host.pixels.front().Y, 9);
        QCOMPARE(host.pixels[1].X, 1);

        const BmpImage flat = test::makeImage(10, 10, 24, [](int, int) { return RGB{80, 90, 100}; });
        host.pixels.clear();
        // At strength 1 a flat image yields no usable pixel, so nothing reaches the preview.
        r = CalcSpaceCore(flat, settings(3, 3, 1), 8, map, &host);
        QCOMPARE(r.UsableBits, qint64(0));
        QCOMPARE(r.UseableSpace, 0);
        QVERIFY(host.pixels.empty());

        const BmpImage single = test::makeImage(1, 1, 24, [](int, int) { return RGB{80, 90, 100}; });
        // A lone pixel is usable in all three channels even at strength 10.
        QCOMPARE(CalcSpaceCore(single, settings(3, 3, 10), 8, map).UsableBits, qint64(3));
    }

    // Every option the usable space depends on reaches the space inputs, and only those: a
    // change of any of them makes the inputs differ, a change of another option does not.
    void spaceInputsFollowTheOptions_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("differs");
        for (const char* o : {"StartPt", "Dir", "StegoStrength", "StegoMethod", "SkipPeaks", "Peak",
                              "KeyFile", "EncryptionStrength"})
            QTest::newRow(o) << QString::fromLatin1(o) << true;
        for (const char* o : {"Noise", "StringKey", "ShowSplash"})
            QTest::newRow(o) << QString::fromLatin1(o) << false;
    }
    void spaceInputsFollowTheOptions()
    {
        QFETCH(QString, option);
        QFETCH(bool, differs);
        ProgramOptions o;
        // Starting from 3 and 3 makes the changes to 0 and 1 real changes, whatever ProgramOptions
        // defaults to.
        o.StartPt = 3;
        o.Dir = 3;
        const SpaceInputs before = SpaceInputs::of(o);
        const QHash<QString, std::function<void()>> change{
            {"StartPt", [&] { o.StartPt = 0; }},
            {"Dir", [&] { o.Dir = 1; }},
            {"StegoStrength", [&] { o.StegoStrength = quint8(o.StegoStrength + 1); }},
            {"StegoMethod", [&] { o.StegoMethod = quint8(o.StegoMethod + 1); }},
            {"SkipPeaks", [&] { o.SkipPeaks = !o.SkipPeaks; }},
            {"Peak", [&] { o.Peak = quint8(o.Peak + 1); }},
            {"KeyFile", [&] { o.KeyFile += QStringLiteral("x"); }},
            {"EncryptionStrength", [&] { o.EncryptionStrength += 1; }},
            {"Noise", [&] { o.Noise = !o.Noise; }},
            {"StringKey", [&] { o.StringKey += QStringLiteral("x"); }},
            {"ShowSplash", [&] { o.ShowSplash = !o.ShowSplash; }},
        };
        change.value(option)();
        // SpaceInputs offers equality only, so a difference is tested as its negation.
        QCOMPARE(!(SpaceInputs::of(o) == before), differs);
        // The map is built from the scan part and compares it the same way.
        const bool scanDiffers = !(SpaceInputs::of(o).Scan == before.Scan);
        // KeyFile and EncryptionStrength change the inputs but leave their scan part, the part the
        // map depends on, equal.
        QCOMPARE(scanDiffers, differs && option != QLatin1String("KeyFile") &&
                                  option != QLatin1String("EncryptionStrength"));
    }

    // One map serves the three operations only while image and settings stay the same.
    void mapIsReusedOnlyWhileNothingChanged()
    {
        BmpImage img = photo(37, 29, 24);
        const StegoSettings s = settings(3, 3, 2, 1, true, 20);
        UsableMapCache cache;
        // ensure builds the map, and matches then compares both the image and the scan settings
        // against it.
        QVERIFY(cache.ensure(img, s));
        QVERIFY(cache.matches(img, s));
        StegoSettings noisy = s;
        noisy.Noise = true; // noise does not change which channels are used
        QVERIFY(cache.matches(img, noisy));
        // Strength, plan and peak each take part in the match.
        QVERIFY(!cache.matches(img, settings(3, 3, 3, 1, true, 20)));
        QVERIFY(!cache.matches(img, settings(0, 1, 2, 1, true, 20)));
        QVERIFY(!cache.matches(img, settings(3, 3, 2, 1, true, 21)));
        // Flipping one bit of one pixel byte breaks the match, so an image without a stamp is
        // compared by its pixels.
        img.Pixels[5] ^= 1;
        QVERIFY(!cache.matches(img, s));
        QString why;
        // Start 1 with direction 3 is refused here. ensure fails with a reason and drops the old
        // map too, so even the first settings stop matching.
        QVERIFY(!cache.ensure(img, settings(1, 3), nullptr, &why));
        QVERIFY(!why.isEmpty());
        QVERIFY(!cache.matches(img, s));
    }

    // The eight start and direction pairs, each combined with both bit depths, noise on and off,
    // peak skipping on and off, and three strengths: 192 rows.
    void roundTrip_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("dir");
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("noise");
        QTest::addColumn<bool>("skip");
        QTest::addColumn<int>("strength");
        const int pairs[8][2] = {{0, 1}, {0, 3}, {1, 1}, {1, 2}, {2, 0}, {2, 2}, {3, 0}, {3, 3}};
        for (const auto& p : pairs)
            for (int bits : {24, 32})
                for (bool noise : {false, true})
                    for (bool skip : {false, true})
                        for (int strength : {0, 1, 10})
                            QTest::addRow("start %d dir %d, %d bit, noise %d, skip %d, strength %d", p[0], p[1], bits,
                                          int(noise), int(skip), strength)
                                << p[0] << p[1] << bits << noise << skip << strength;
    }
    void roundTrip()
    {
        QFETCH(int, start);
        QFETCH(int, dir);
        QFETCH(int, bits);
        QFETCH(bool, noise);
        QFETCH(bool, skip);
        QFETCH(int, strength);
        // Peak 10 is used throughout. The picture's seed follows the plan, so each plan sees a
        // different image.
        const StegoSettings s = settings(start, dir, strength, 0, skip, 10, noise);
        const BmpImage key = photo(41, 37, bits, quint32(start * 4 + dir));
        KeyTable table = randomTable(99);
        // The table is permuted by a string key before packing, and the same permuted table is
        // handed to the extraction.
        PermuteKeyTable(table, "a string key");

        Payload payload;
        payload.add("first.txt", randomBytes(60, 1));
        payload.add("second", randomBytes(1, 2));
        // A one-byte file and an empty file cover the smallest entries of the container.
        payload.add("empty.dat", QByteArray());
        WorkFiles work;
        // BuildFeedData returns 0 on success.
        QCOMPARE(BuildFeedData(work, payload.rows, {}, nullptr, table), qint16(0));

        UsableMapCache map;
        // The calculation runs first, and EmbedCore is given the map it filled.
        QCOMPARE(CalcSpaceCore(key, s, 8, map).Status, EngineStatus::Ok);
        PixelBuffer enc = key.Pixels;
        const EngineResult er = EmbedCore(key, s, map, work, enc);
        QVERIFY2(er.Status == EngineStatus::Ok, qPrintable(er.Error));
        // The feed is closed once the embedding is done.
        QVERIFY(!work.FeedOpen);

        // Only usable channels change; with noise off, exactly the first L x C of them.
        const std::vector<qint64> order = usableChannelsInOrder(key, s);
        // Feed counts container bytes, each written as one L-bit code; here L is 8.
        const qint64 streamBits = qint64(work.Feed.size()) * 8;
        QVERIFY(qint64(order.size()) >= streamBits);
        std::vector<bool> isUsable(key.Pixels.size(), false);
        for (std::size_t k = 0; k < order.size(); ++k) {
            isUsable[std::size_t(order[k])] = true;
            const int diff = std::abs(int(enc[std::size_t(order[k])]) - int(key.Pixels[std::size_t(order[k])]));
            // Channels carrying the stream move by 1 or 2, as the channel rule allows. Past the
            // stream only noise may change them.
            if (qint64(k) < streamBits)
                QVERIFY(diff == 1 || diff == 2);
            else if (!noise)
                QCOMPARE(diff, 0);
        }
        const int bpp = bits / 8;
        for (std::size_t i = 0; i < key.Pixels.size(); ++i) {
            if (isUsable[i])
                continue;
            // Byte 3 of each 32-bit pixel is alpha and is never a usable channel.
            if (bpp == 4 && i % 4 == 3) {
                // Every usable pixel of a 32-bit image gets alpha 255, also after the data.
                const bool used = isUsable[i - 1] || isUsable[i - 2] || isUsable[i - 3];
                QCOMPARE(int(enc[i]), used ? 255 : int(key.Pixels[i]));
                continue;
            }
            QCOMPARE(enc[i], key.Pixels[i]);
        }

        BmpImage encImg = key;
        encImg.Pixels = enc;
        QTemporaryDir out;
        std::vector<ContentsEntry> list1;
        UsableMapCache freshMap; // the extraction may run without a calculation
        const EngineResult xr = ExtractContents(key, encImg, s, freshMap, work, out.path(), list1, nullptr, table);
        QCOMPARE(xr.Status, EngineStatus::Ok);
        // The extraction reports every usable channel, so it scanned the same set the helper
        // computed.
        QCOMPARE(xr.UsableBits, qint64(order.size()));
        QCOMPARE(list1.size(), payload.rows.size());
        for (std::size_t i = 0; i < list1.size(); ++i) {
            QCOMPARE(list1[i].Name, payload.rows[i].Name);
            QCOMPARE(list1[i].Size, qint64(payload.data[i].size()));
            QCOMPARE(readFile(out.filePath(list1[i].Name)), payload.data[i]);
        }
        // The place data are cleared after unpacking.
        QVERIFY(!work.PlacePresent && !work.PlaceData2Present);
    }

    void mismatchFailsCleanly_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("string key") << "key";
        QTest::newRow("key file") << "file";
        QTest::newRow("scan plan") << "plan";
        QTest::newRow("strength") << "strength";
        QTest::newRow("nothing embedded") << "cover";
    }
    // Embeds at strength 1 with method 1, then extracts with exactly one thing wrong. Every
    // variant must fail with a message and leave the output untouched.
    void mismatchFailsCleanly()
    {
        QFETCH(QString, what);
        const StegoSettings s = settings(3, 3, 1, 1);
        const BmpImage key = photo(48, 40, 24);
        KeyTable table = randomTable(5);
        Payload payload;
        payload.add("secret.txt", randomBytes(200, 3));
        WorkFiles work;
        QCOMPARE(BuildFeedData(work, payload.rows, {}, nullptr, table), qint16(0));
        UsableMapCache map;
        PixelBuffer enc;
        QCOMPARE(EmbedCore(key, s, map, work, enc).Status, EngineStatus::Ok);

        BmpImage encImg = key;
        encImg.Pixels = enc;
        StegoSettings xs = s;
        KeyTable xt = table;
        // The wrong thing is one of: a second permutation with another string key, another random
        // table, start 0, strength 2, or the unchanged cover used as the encrypted image.
        if (what == "key")
            PermuteKeyTable(xt, "k");
        else if (what == "file")
            xt = randomTable(6);
        else if (what == "plan")
            xs = settings(0, 3, 1, 1);
        else if (what == "strength")
            xs = settings(3, 3, 2, 1);
        else
            encImg.Pixels = key.Pixels;

        QTemporaryDir out;
        QVERIFY(QFile(out.filePath("keep.txt")).open(QIODevice::WriteOnly));
        // A file and a list entry that exist before the attempt must both survive, so a failure
        // writes no file and adds no entry.
        std::vector<ContentsEntry> list1 = {{"keep.txt", 0}};
        UsableMapCache xmap;
        const EngineResult r = ExtractContents(key, encImg, xs, xmap, work, out.path(), list1, nullptr, xt);
        QCOMPARE(r.Status, EngineStatus::Failed);
        QVERIFY(!r.Error.isEmpty());
        QCOMPARE(list1.size(), std::size_t(1));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{"keep.txt"});
    }

    // Identity-order key file, empty string key, default plan: the first bits of the container
    // (05 00 00 00 "a.txt" ...) land in the lowest row from the left, red first.
    void goldenFirstPixels()
    {
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        QString keyFile = "[Tarvelon Key File]\r\n//c\r\n//c\r\n//c\r\n//c\r\n[Header]\r\nCreatorAppName=Tarvelon\r\n"
                          "CreatorUser=t\r\nEncryptionStrength=8\r\nVersion=1.0\r\nInOrder=1\r\n[Keys]\r\n";
        // Each byte b is given its own 8-digit binary form as its code, so the container bytes
        // pass through unchanged.
        for (int b = 0; b < 256; ++b)
            keyFile += QString::number(b, 2).rightJustified(8, '0') + "\r\n";
        const QString keyPath = env.path("identity.tvlk");
        QVERIFY(test::writeFile(keyPath, keyFile.toLatin1()));
        KeyFileInfo info;
        // BuildFeedData below is called without a table, so its codes come from this load and the
        // permutation that follows it.
        const qint16 st = LoadKeyFile(info, keyPath, true);
        QVERIFY2(st == 0 || st == 6, qPrintable(QString::number(st)));
        QVERIFY(PermuteKeyTable(QByteArray()));

        const RGB first[3] = {{0, 1, 255}, {255, 254, 2}, {10, 20, 30}};
        // A 4 by 30 grey image, except for the first three pixels of the bottom row, whose
        // channels sit at or near the ends of the range.
        const BmpImage key = test::makeImage(4, 30, 24, [&](int x, int y) {
            return (y == 29 && x < 3) ? first[x] : RGB{100, 100, 100};
        });
        Payload payload;
        payload.add("a.txt", "abc");
        WorkFiles work;
        QCOMPARE(BuildFeedData(work, payload.rows, {}), qint16(0));
        UsableMapCache map;
        PixelBuffer enc;
        QCOMPARE(EmbedCore(key, settings(), map, work, enc).Status, EngineStatus::Ok);
        // Bits 0 0 0 | 0 0 1 | 0 1 0 (the code 00000101 of the length 5, then a 0 of the next
        // byte). Pixel bytes are stored blue, green, red from the start of the bottom row.
        const PixelBuffer expected = {0xFE, 0x03, 0x02, 0x03, 0xFD, 0xFE, 0x1D, 0x15, 0x09};
        QCOMPARE(PixelBuffer(enc.begin(), enc.begin() + 9), expected);
        // 160 bits fill 53 pixels and one channel of the 54th: the 13th row from the bottom.
        const qint64 lastRow = key.stride() * 13;
        // Red moves by 1 or 2 and so differs from 100, while green and blue stay at 100 because
        // noise is off.
        QVERIFY(enc[std::size_t(lastRow + 3 + 2)] != 100); // red of (1, 16)
        QCOMPARE(int(enc[std::size_t(lastRow + 3 + 1)]), 100);
        QCOMPARE(int(enc[std::size_t(lastRow + 3)]), 100);
    }

    void embeddingRefusesWhatDoesNotFit()
    {
        // An 8 by 8 image at strength 0 gives 192 bits.
        const BmpImage key = photo(8, 8, 24);
        Payload payload;
        payload.add("big.bin", randomBytes(30, 4)); // 30 + 7 + 8 + 4 = 49 bytes = 392 bits > 192
        WorkFiles work;
        QCOMPARE(BuildFeedData(work, payload.rows, {}, nullptr, identityTable()), qint16(0));
        UsableMapCache map;
        // A non-empty output buffer must come back unchanged when the embedding is refused.
        PixelBuffer enc = {1, 2, 3};
        const EngineResult r = EmbedCore(key, settings(), map, work, enc);
        QCOMPARE(r.Status, EngineStatus::Failed);
        QVERIFY(!r.Error.isEmpty());
        QCOMPARE(enc, (PixelBuffer{1, 2, 3}));
        QVERIFY(!work.FeedOpen);
    }

    void exactFitGoesIn()
    {
        // 300 usable bits at L = 10 hold exactly 30 container bytes: 4 + 1 + 4 + 17 + 4. The last
        // bits go into the last channel and no pixel is left to find the feed empty.
        const BmpImage key = photo(10, 10, 24);
        // 10-bit codes, each holding the byte's plain binary value.
        std::vector<QByteArray> codes;
        for (int b = 0; b < 256; ++b)
            codes.push_back(QByteArray::number(b, 2).rightJustified(10, '0'));
        KeyTable table;
        QVERIFY(table.setCodes(codes));
        Payload payload;
        payload.add("x", randomBytes(17, 8));
        WorkFiles work;
        QCOMPARE(BuildFeedData(work, payload.rows, {}, nullptr, table), qint16(0));
        // 30 container bytes of 10 bits each fill the 300 bits exactly.
        QCOMPARE(work.Feed.size() * 10, 300);
        UsableMapCache map;
        PixelBuffer enc;
        QCOMPARE(EmbedCore(key, settings(), map, work, enc).Status, EngineStatus::Ok);
        BmpImage encImg = key;
        encImg.Pixels = enc;
        QTemporaryDir out;
        std::vector<ContentsEntry> list1;
        // The same map serves the extraction, because the image and settings are unchanged.
        QCOMPARE(ExtractContents(key, encImg, settings(), map, work, out.path(), list1, nullptr, table).Status,
                 EngineStatus::Ok);
        QCOMPARE(readFile(out.filePath("x")), payload.data[0]);
    }

    void abortLeavesImageAlone()
    {
        const BmpImage key = photo(20, 20, 24);
        Payload payload;
        payload.add("a", randomBytes(40, 9));
        WorkFiles work;
        QCOMPARE(BuildFeedData(work, payload.rows, {}, nullptr, identityTable()), qint16(0));
        UsableMapCache map;
        RecordingHost host;
        // keepGoing turns false once the engine has reported 3 finished lines.
        host.abortAtLine = 3;
        PixelBuffer enc = {7};
        QCOMPARE(EmbedCore(key, settings(), map, work, enc, &host).Status, EngineStatus::Aborted);
        // Unlike a refusal, an abort sets the output to the cover's pixels instead of leaving its
        // old content.
        QCOMPARE(enc, key.Pixels); // the encrypted image holds nothing
        QVERIFY(!work.FeedOpen);
        // lines is reset so that the next run is not stopped before its first line.
        host.lines = 0;
        QCOMPARE(CalcSpaceCore(key, settings(), 8, map, &host).Status, EngineStatus::Aborted);
        host.lines = 0;
        // ExtractCore also honours the abort, here with the cover given as both images, and leaves
        // no place file open.
        QCOMPARE(ExtractCore(key, key, settings(), 8, map, work, &host).Status, EngineStatus::Aborted);
        QVERIFY(!work.PlaceOpen);
    }

    // Decoding while scanning must give exactly what the place data and DecodeBits give, also for
    // channels without a proper difference and buffers made anew between pixels.
    void decodingOnTheFlyMatchesPlaceData_data()
    {
        QTest::addColumn<int>("L");
        QTest::addColumn<bool>("skip");
        QTest::newRow("L 8") << 8 << false;
        QTest::newRow("L 8, peaks skipped") << 8 << true;
        QTest::newRow("L 9, peaks skipped") << 9 << true;
        QTest::newRow("L 33, peaks skipped") << 33 << true;
    }
    void decodingOnTheFlyMatchesPlaceData()
    {
        QFETCH(int, L);
        QFETCH(bool, skip);
        const BmpImage key = photo(45, 31, 24, 11);
        BmpImage enc = key;
        QRandomGenerator g(12);
        // The encrypted image is the key plus random steps from -3 to 3, so channels carry every
        // kind of difference, including 0 and 3, which ChannelBit rejects.
        for (quint8& v : enc.Pixels)
            v = quint8(std::clamp(int(v) + int(g.bounded(7)) - 3, 0, 255));
        KeyTable table = randomTable(77, L);
        const StegoSettings s = settings(2, 0, 1, 0, skip, 30);
        UsableMapCache cache;
        WorkFiles plain;
        // First path: scan into place data, then decode them with DecodeBits.
        QCOMPARE(ExtractCore(key, enc, s, L, cache, plain).Status, EngineStatus::Ok);
        QCOMPARE(DecodeBits(plain, L, table), qint16(0));
        PackedCodes codes;
        codes.load(table);
        WorkFiles fused;
        // Second path: with PackedCodes passed in, the scan decodes as it goes and keeps no place
        // data.
        QCOMPARE(ExtractCore(key, enc, s, L, cache, fused, nullptr, &codes).Status, EngineStatus::Ok);
        QVERIFY(!fused.PlacePresent);
        QCOMPARE(fused.PlaceData2, plain.PlaceData2);
        if (L <= 9) // short random codes do occur in noise, so some bytes are not 0
            QVERIFY(plain.PlaceData2.count('\0') < plain.PlaceData2.size());
    }

    // The block scans must give exactly what the pixel-by-pixel scans give: the same encrypted
    // image, and the same decoded bytes also where channels carry no proper difference. Blocks
    // run on 16-byte vectors and, where the processor has them, on 32-byte ones (and the decoding
    // on 64-byte ones).
    void blockAndScalarScansAgree_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("noise");
        QTest::addColumn<int>("fill"); // percent of the useable space the contents take
        QTest::newRow("37 wide, 24 bit, full") << 37 << 23 << 24 << false << 100;
        QTest::newRow("64 wide, 24 bit, a third") << 64 << 23 << 24 << false << 33;
        QTest::newRow("64 wide, 24 bit, noise") << 64 << 23 << 24 << true << 33;
        QTest::newRow("35 wide, 32 bit, full") << 35 << 23 << 32 << false << 100;
        QTest::newRow("48 wide, 32 bit, a tenth") << 48 << 23 << 32 << false << 10;
        QTest::newRow("48 wide, 32 bit, noise") << 48 << 23 << 32 << true << 10;
        QTest::newRow("16 wide, 24 bit, a half") << 16 << 23 << 24 << false << 50;
        // Rows of more than 64 decoded bytes, which are looked up a vector at a time.
        QTest::newRow("203 wide, 24 bit, full") << 203 << 23 << 24 << false << 100;
        QTest::newRow("230 wide, 32 bit, most") << 230 << 23 << 32 << false << 90;
        // Contents of several thousand bytes, which the feed codes a piece at a time.
        QTest::newRow("203 x 160, 24 bit, full") << 203 << 160 << 24 << false << 100;
        QTest::newRow("203 x 160, 32 bit, noise") << 203 << 160 << 32 << true << 60;
    }
    void blockAndScalarScansAgree()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, bits);
        QFETCH(bool, noise);
        QFETCH(int, fill);
        // The destructor turns both switches back on, even when a comparison returns early.
        struct Restore {
            ~Restore()
            {
                SetBlockScans(true);
                SetWideVectors(true);
            }
        } restore;
        const BmpImage key = photo(width, height, bits, quint32(width + bits));
        KeyTable table = randomTable(5);
        PermuteKeyTable(table, "blocks");
        StegoSettings s = settings();
        s.Noise = noise;
        UsableMapCache cache;
        const EngineResult calc = CalcSpaceCore(key, s, 8, cache);
        Payload payload;
        // By the sums in exactFitGoesIn, the container is the data plus 12 bytes plus the name, so
        // 17 bytes of overhead for p.bin. Data of space less 13 then make a container of space
        // plus 4, exactly the whole codes, so fill 100 uses every code. The data never drop below
        // 1 byte.
        payload.add("p.bin", randomBytes(std::max(1, int(calc.UseableSpace) * fill / 100 - 13), 3));

        // 0: pixel by pixel, 1: blocks on 16-byte vectors, 2: blocks on the widest vectors.
        PixelBuffer enc[3];
        QByteArray decoded[3], decodedNoisy[3];
        BmpImage noisy;
        for (int block = 0; block < 3; ++block) {
            // Pass 0 runs first. Its image is the reference, and it also produces the damaged
            // image that the later passes reuse.
            SetBlockScans(block > 0);
            SetWideVectors(block == 2);
            // A new feed is built each pass, because embedding consumes it.
            WorkFiles work;
            QCOMPARE(BuildFeedData(work, payload.rows, {}, nullptr, table), qint16(0));
            resetRandom(); // the noise draws the same bits on both paths
            // A kept buffer of the right size, holding another picture: the block path copies
            // the key into it as it goes, and must leave nothing of the old content.
            enc[block].assign(key.Pixels.size(), 0xAA);
            const EngineResult r = EmbedCore(key, s, cache, work, enc[block]);
            QVERIFY2(r.Status == EngineStatus::Ok, qPrintable(r.Error));
            if (block > 0) {
                // Buffers of another size get new room that is never filled before the scan.
                for (std::size_t size : {std::size_t(0), key.Pixels.size() / 2, key.Pixels.size() + 7}) {
                    PixelBuffer other(size, 0x55);
                    QCOMPARE(BuildFeedData(work, payload.rows, {}, nullptr, table), qint16(0));
                    resetRandom();
                    QCOMPARE(EmbedCore(key, s, cache, work, other).Status, EngineStatus::Ok);
                    QCOMPARE(other, enc[0]);
                }
            }

            PackedCodes codes;
            codes.load(table);
            BmpImage encImg = key;
            encImg.Pixels = enc[block];
            WorkFiles x;
            QCOMPARE(ExtractCore(key, encImg, s, 8, cache, x, nullptr, &codes).Status, EngineStatus::Ok);
            decoded[block] = x.PlaceData2;
            // Damage some channels so that blocks without a proper difference everywhere occur.
            if (block == 0) {
                noisy = encImg;
                QRandomGenerator g(8);
                // Flipping bit 0x40 of 40 random bytes changes each of them by 64, far from the
                // moves of 1 or 2.
                for (int i = 0; i < 40; ++i)
                    noisy.Pixels[g.bounded(int(noisy.Pixels.size()))] ^= 0x40;
            }
            WorkFiles y;
            // The same damaged image goes through every path.
            QCOMPARE(ExtractCore(key, noisy, s, 8, cache, y, nullptr, &codes).Status, EngineStatus::Ok);
            decodedNoisy[block] = y.PlaceData2;
        }
        for (int block = 1; block < 3; ++block) {
            QCOMPARE(enc[block], enc[0]);
            QCOMPARE(decoded[block], decoded[0]);
            QCOMPARE(decodedNoisy[block], decodedNoisy[0]);
        }
    }

    // Large contents files are read as the embedding reaches them; the image is the one the
    // whole container in memory gives, on every feed path, across the read chunks.
    void filesLeftInPlaceEmbedAsHeldOnes_data()
    {
        QTest::addColumn<int>("L");
        QTest::addColumn<bool>("blocks");
        QTest::addColumn<int>("bits");
        QTest::addColumn<bool>("noise");
        QTest::newRow("8-bit codes, blocks") << 8 << true << 24 << false;
        QTest::newRow("8-bit codes, blocks, 32 bit, noise") << 8 << true << 32 << true;
        QTest::newRow("8-bit codes, pixel by pixel") << 8 << false << 24 << false;
        QTest::newRow("13-bit codes") << 13 << false << 24 << true;
        QTest::newRow("40-bit codes") << 40 << false << 24 << false;
    }
    void filesLeftInPlaceEmbedAsHeldOnes()
    {
        QFETCH(int, L);
        QFETCH(bool, blocks);
        QFETCH(int, bits);
        QFETCH(bool, noise);
        // The guard restores block scans and the 1 MiB streaming threshold, even on failure.
        const auto restore = qScopeGuard([] {
            SetBlockScans(true);
            SetStreamedFilesFrom(qint64(1) << 20);
        });
        SetBlockScans(blocks);
        KeyTable table = randomTable(17, L);
        PermuteKeyTable(table, "in place");
        Payload payload;
        payload.add("small", randomBytes(100, 1));
        payload.add("large", randomBytes(2 * 65536 + 11, 2)); // three read chunks
        payload.add("last", randomBytes(3, 3));
        // Three bits a pixel, with room to spare.
        const int side = int(std::sqrt((2 * 65536 + 200) * L / 3.0 * 1.1)) + 1;
        const BmpImage key = photo(side, side, bits, quint32(L));
        StegoSettings s = settings();
        s.Noise = noise;
        UsableMapCache map;

        PixelBuffer enc[2];
        for (int inPlace = 0; inPlace < 2; ++inPlace) {
            // Pass 0 sets the threshold to 2^40, so every file is held in memory. Pass 1 sets
            // 1000, so of these three files only the large one is read as the embedding reaches
            // it.
            SetStreamedFilesFrom(inPlace ? 1000 : qint64(1) << 40);
            WorkFiles work;
            QCOMPARE(BuildFeedData(work, payload.rows, {}, nullptr, table), qint16(0));
            // Both passes draw the same random bits for the noise.
            resetRandom();
            const EngineResult r = EmbedCore(key, s, map, work, enc[inPlace]);
            QVERIFY2(r.Status == EngineStatus::Ok, qPrintable(r.Error));
        }
        QCOMPARE(enc[1], enc[0]);

        BmpImage encImg = key;
        encImg.Pixels = enc[1];
        QTemporaryDir out;
        std::vector<ContentsEntry> list1;
        WorkFiles work;
        QCOMPARE(ExtractContents(key, encImg, s, map, work, out.path(), list1, nullptr, table).Status,
                 EngineStatus::Ok);
        QCOMPARE(list1.size(), std::size_t(3));
        for (std::size_t i = 0; i < list1.size(); ++i)
            QCOMPARE(readFile(out.filePath(list1[i].Name)), payload.data[i]);
    }

    // A large file cut short while the embedding reads it fails the embedding with the file's
    // name; the encrypted image then holds nothing.
    void aFileCutShortDuringTheEmbeddingFailsIt()
    {
        // With the threshold at 1000, the 262144-byte file is read during the embedding.
        const auto restore = qScopeGuard([] { SetStreamedFilesFrom(qint64(1) << 20); });
        SetStreamedFilesFrom(1000);
        Payload payload;
        payload.add("large", randomBytes(4 * 65536, 4));
        const BmpImage key = photo(900, 900, 24);
        WorkFiles work;
        QCOMPARE(BuildFeedData(work, payload.rows, {}, nullptr, identityTable()), qint16(0));
        // The first line has taken only the first chunk of the file; then it shrinks.
        struct Cutting : RecordingHost {
            QString path;
            void progress(int linesDone) override
            {
                // lines is still 0 only on the first call, so the file is cut once, to 65546
                // bytes.
                if (lines == 0)
                    QFile::resize(path, 65536 + 10);
                RecordingHost::progress(linesDone);
            }
        } host;
        host.path = payload.rows[0].Path;
        UsableMapCache map;
        PixelBuffer enc;
        const EngineResult r = EmbedCore(key, settings(), map, work, enc, &host);
        QCOMPARE(r.Status, EngineStatus::Failed);
        // The message names both the problem and the file's path.
        QVERIFY2(r.Error.contains("changed while it was being encrypted") && r.Error.contains(host.path),
                 qPrintable(r.Error));
        QVERIFY(host.lines < 900); // it stopped where the file ran short
        // The failed embedding leaves the output equal to the cover.
        QCOMPARE(enc, key.Pixels);
        QVERIFY(!work.FeedOpen);
    }

    // The extraction reads only as far as the end marker; what it unpacks is the same.
    void extractionStopsAtTheEndMarker()
    {
        // A 64 by 50 image at strength 0 makes every channel usable, 9600 bits in all. A row of 64
        // pixels holds 192 bits, which is 24 bytes at L 8.
        const BmpImage key = photo(64, 50, 24);
        KeyTable table = randomTable(6);
        PermuteKeyTable(table, "early");
        Payload payload;
        payload.add("small.txt", randomBytes(40, 5));
        WorkFiles work;
        QCOMPARE(BuildFeedData(work, payload.rows, {}, nullptr, table), qint16(0));
        UsableMapCache cache;
        PixelBuffer enc;
        QCOMPARE(EmbedCore(key, settings(), cache, work, enc).Status, EngineStatus::Ok);
        BmpImage encImg = key;
        encImg.Pixels = enc;
        PackedCodes codes;
        codes.load(table);
        for (bool block : {true, false}) {
            SetBlockScans(block);
            RecordingHost host;
            WorkFiles x;
            const EngineResult r = ExtractCore(key, encImg, settings(), 8, cache, x, &host, &codes);
            QCOMPARE(r.Status, EngineStatus::Ok);
            QCOMPARE(r.UsableBits, qint64(64 * 50 * 3));
            QCOMPARE(host.lines, 50); // the progress still reaches the end
            // One row holds 24 bytes; the container (61 bytes) ends in the third.
            QVERIFY(x.PlaceData2.size() >= work.Feed.size());
            QVERIFY(x.PlaceData2.size() <= work.Feed.size() + 24);
            QVERIFY(x.PlaceData2.startsWith(work.Feed.bytes()));
        }
        // Block scans are switched back on for the rest of the run.
        SetBlockScans(true);
        QTemporaryDir out;
        std::vector<ContentsEntry> list1;
        QCOMPARE(ExtractContents(key, encImg, settings(), cache, work, out.path(), list1, nullptr, table).Status,
                 EngineStatus::Ok);
        QCOMPARE(readFile(out.filePath("small.txt")), payload.data[0]);
    }

    // A map tied to a stamped image is found again without looking at a pixel; a new stamp, a
    // copy in another array or other settings make a new one. With every channel usable it
    // depends on size and settings alone.
    void mapIsTiedToTheStamp()
    {
        BmpImage img = photo(30, 20, 24);
        img.Stamp = NewBmpStamp();
        const StegoSettings busy = settings(3, 3, 2, 4);
        UsableMapCache cache;
        QVERIFY(cache.ensure(img, busy));
        QVERIFY(cache.matches(img, busy));
        BmpImage copy = img;
        // A copy carries the same stamp but lives in another array, and it does not match.
        QVERIFY(!cache.matches(copy, busy));
        img.Stamp = NewBmpStamp();
        QVERIFY(!cache.matches(img, busy));

        const BmpImage other = photo(30, 20, 24, 99);
        QVERIFY(cache.ensure(img, settings()));
        // With default settings no channel mask is stored.
        QVERIFY(cache.map().maskData() == nullptr);
        QVERIFY(cache.matches(other, settings()));
        QVERIFY(!cache.matches(photo(31, 20, 24), settings()));
        QVERIFY(!cache.matches(photo(30, 20, 32), settings()));
    }

    // Embedding into the cover's own array gives the image EmbedCore gives.
    void embeddingInPlace()
    {
        // Both bit depths, with peak skipping at 10.
        for (int bits : {24, 32}) {
            BmpImage key = photo(40, 12, bits);
            key.Stamp = NewBmpStamp();
            KeyTable table = randomTable(8);
            Payload payload;
            payload.add("x", randomBytes(30, 6));
            WorkFiles work;
            QCOMPARE(BuildFeedData(work, payload.rows, {}, nullptr, table), qint16(0));
            UsableMapCache cache;
            PixelBuffer enc;
            QCOMPARE(EmbedCore(key, settings(3, 3, 0, 0, true, 10), cache, work, enc).Status, EngineStatus::Ok);
            // The feed is rebuilt, because the first embedding used it up.
            QCOMPARE(BuildFeedData(work, payload.rows, {}, nullptr, table), qint16(0));
            const quint64 stamp = key.Stamp;
            QCOMPARE(EmbedInPlace(key, settings(3, 3, 0, 0, true, 10), cache, work).Status, EngineStatus::Ok);
            QCOMPARE(key.Pixels, enc);
            // Writing into the cover gives it a new stamp, so the map built for the old pixels no
            // longer matches.
            QVERIFY(key.Stamp != stamp);
            QVERIFY(!cache.matches(key, settings(3, 3, 0, 0, true, 10)));
        }
    }

    void refusesWhatCannotBeScanned()
    {
        const BmpImage key = photo(6, 5, 24);
        UsableMapCache map;
        // Start 0 with direction 0 is refused as a plan, and L 0 is refused as a code length.
        QCOMPARE(CalcSpaceCore(key, settings(0, 0), 8, map).Status, EngineStatus::Failed);
        QCOMPARE(CalcSpaceCore(key, settings(3, 3), 0, map).Status, EngineStatus::Failed);
        BmpImage shortKey = key;
        // 10 bytes cannot hold the pixels of a 6 by 5 image.
        shortKey.Pixels.resize(10);
        QCOMPARE(CalcSpaceCore(shortKey, settings(), 8, map).Status, EngineStatus::Failed);
        const BmpImage other = photo(7, 5, 24);
        WorkFiles work;
        // The key and encrypted images must agree in width and in bit depth.
        QCOMPARE(ExtractCore(key, other, settings(), 8, map, work).Status, EngineStatus::Failed);
        const BmpImage deeper = photo(6, 5, 32);
        QCOMPARE(ExtractCore(key, deeper, settings(), 8, map, work).Status, EngineStatus::Failed);
    }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
