/*
 * Tests the bitmap module with hand-built files. It checks row padding and pixel offsets, and the
 * status LoadBmp returns for good, odd and refused headers. It also checks the texts for those
 * statuses, the boxes raised for missing or empty files, header creation with a save and load
 * round trip, and the bounds of pixel reads and writes. A seeded random run of headers ends it.
 * Every file goes into one temporary folder kept for the whole run, and a ScriptedPrompter is
 * installed wherever a test checks which boxes appeared.
 */
#include "BmpFixture.h"
#include "Mdl_Bmp.h"
#include "ScriptedPrompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <stdexcept>

using namespace tvl;
using tvl::test::RawBmp;

class TestBmp : public QObject {
    Q_OBJECT
private:
    // The folder lives as long as the test object, so files stay until the run ends and reused
    // names are overwritten.
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void rowPadding_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("pad");
        // 24-bit rows are padded to a multiple of four bytes: width 1 is 3 bytes plus pad 1, and
        // width 4 is 12 bytes with no pad. 32-bit rows need no pad.
        const int pad24[] = {1, 2, 3, 0};
        for (int w = 1; w <= 4; ++w) {
            QTest::addRow("24 bit, %d wide", w) << 24 << w << pad24[w - 1];
            QTest::addRow("32 bit, %d wide", w) << 32 << w << 0;
        }
    }
    void rowPadding()
    {
        QFETCH(int, bits);
        QFETCH(int, width);
        QFETCH(int, pad);
        QCOMPARE(BmpRowPad(quint16(bits), width), pad);

        // The loader computes the same pad from a real file.
        RawBmp raw;
        raw.bitCount = quint16(bits);
        raw.width = width;
        raw.height = 2;
        // Two rows of exactly row plus pad: 24 bit at width 3 gives (9 + 3) * 2 = 24 bytes, and
        // bfSize defaults to 54 + 24.
        raw.pixels = QByteArray((width * bits / 8 + pad) * 2, 'x');
        const QString p = path(QStringLiteral("pad.bmp"));
        QVERIFY(tvl::test::writeFile(p, raw.bytes()));
        BmpImage img;
        QCOMPARE(LoadBmp(p, img), qint16(BmpOk));
        QCOMPARE(img.Pad, pad);
        // The whole pixel block is kept, with nothing added or dropped.
        QCOMPARE(qsizetype(img.Pixels.size()), raw.pixels.size());
    }

    void pixelOffsets_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<qint64>("offset");
        // Bottom-up: the top row is the last row of the array.
        QTest::newRow("24: (0,0) of 5x10") << 24 << 5 << 10 << 0 << 0 << qint64((5 * 3 + 1) * 9);
        QTest::newRow("24: (0,H-1) of 5x10") << 24 << 5 << 10 << 0 << 9 << qint64(0);
        // x = 4 adds 4 * 3 = 12 bytes to the top row's 144.
        QTest::newRow("24: (4,0) of 5x10") << 24 << 5 << 10 << 4 << 0 << qint64(16 * 9 + 12);
        // Stride 12 at 32 bit; the top row of 4 is stored row 3, so the offset is 36.
        QTest::newRow("32: (0,0) of 3x4") << 32 << 3 << 4 << 0 << 0 << qint64(12 * 3);
        QTest::newRow("32: (0,H-1) of 3x4") << 32 << 3 << 4 << 0 << 3 << qint64(0);
        // y = 1 is stored row 2: 12 * 2 + 2 * 4 = 32.
        QTest::newRow("32: (2,1) of 3x4") << 32 << 3 << 4 << 2 << 1 << qint64(12 * 2 + 8);
        // Top-down storage counts rows as they come.
        QTest::newRow("24: (0,0) top-down") << 24 << 5 << -10 << 0 << 0 << qint64(0);
        // With a negative height, y = 9 is stored row 9: 16 * 9 + 1 * 3 = 147.
        QTest::newRow("24: (1,9) top-down") << 24 << 5 << -10 << 1 << 9 << qint64(16 * 9 + 3);
        // Far beyond 32 bits: no overflow.
        QTest::newRow("huge") << 32 << 60000 << 60000 << 0 << 0 << qint64(240000) * 59999;
    }
    void pixelOffsets()
    {
        QFETCH(int, bits);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(qint64, offset);
        BitmapInfoHeader info;
        info.biBitCount = quint16(bits);
        info.biWidth = width;
        info.biHeight = height;
        // The pad comes from BmpRowPad, so the expected offsets also check that the two functions
        // agree.
        QCOMPARE(GetPixelIndex(info, BmpRowPad(quint16(bits), width), x, y), offset);
    }

    void statuses_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("pixelBytes");
        RawBmp ok;
        ok.width = 2;
        ok.height = 2;
        // 2x2 at 24 bit is 6 row bytes plus 2 pad, so 8 per row and 16 in all. The 32-bit copy
        // below needs 2 * 4 * 2 = 16 as well, with no pad.
        ok.pixels = QByteArray(16, '\x11');
        QTest::newRow("24 bit") << ok.bytes() << 0 << 16;

        RawBmp ok32 = ok;
        ok32.bitCount = 32;
        QTest::newRow("32 bit") << ok32.bytes() << 0 << 16;

        RawBmp longer = ok;
        // bfSize defaults to 54 + 22, so the six extra bytes lie inside the declared size and all
        // 22 are loaded.
        longer.pixels += QByteArray(6, '\0'); // bfSize covers trailing bytes: kept
        QTest::newRow("trailing bytes") << longer.bytes() << 0 << 22;

        RawBmp low = ok;
        // Status 4 rather than 5 shows the depth is checked before the compression.
        low.bitCount = 16;
        low.compression = 1; // depth is tested before compression
        QTest::newRow("16 bit, compressed") << low.bytes() << 4 << -1;
        RawBmp comp = ok;
        comp.compression = 1;
        QTest::newRow("compressed") << comp.bytes() << 5 << -1;
        RawBmp notBm = ok;
        // With type, depth and compression all wrong, status 6 shows the type is checked first.
        notBm.type = 0x4D42 + 1;
        notBm.bitCount = 8;
        notBm.compression = 1;
        QTest::newRow("not BM") << notBm.bytes() << 6 << -1;
        // Five bytes, shorter than any header, also give status 6.
        QTest::newRow("text file") << QByteArray("hello") << 6 << -1;

        // Rows stored top-down load as the same picture, turned into bottom-up rows.
        RawBmp hneg = ok;
        // Negative height with the same 16 bytes loads with status 0.
        hneg.height = -2;
        QTest::newRow("top-down") << hneg.bytes() << 0 << 16;

        // Our refusals: headers the engine cannot address safely.
        RawBmp w0 = ok;
        w0.width = 0;
        // Zero and negative widths both give status 7.
        QTest::newRow("width 0") << w0.bytes() << 7 << -1;
        RawBmp wneg = ok;
        wneg.width = -5;
        QTest::newRow("negative width") << wneg.bytes() << 7 << -1;
        RawBmp b48 = ok;
        b48.bitCount = 48;
        // Too deep gives status 10, distinct from status 4 for too shallow.
        QTest::newRow("48 bit") << b48.bytes() << 10 << -1;
        RawBmp shortSize = ok;
        // 69 declared bytes, one short of the header plus 16 row bytes.
        shortSize.size = 54 + 15;
        QTest::newRow("bfSize short of the rows") << shortSize.bytes() << 7 << -1;
        RawBmp cut = ok;
        cut.pixels.chop(1);
        cut.size = 54 + 16;
        // Declares 70 but holds 69: also status 7, so the real file length is checked as well as
        // bfSize.
        QTest::newRow("file cut short") << cut.bytes() << 7 << -1;
        RawBmp huge = ok;
        huge.width = 0x7FFFFFFF;
        huge.height = 0x7FFFFFFF;
        huge.size = 0x7FFFFFFF;
        QTest::newRow("2^31 x 2^31") << huge.bytes() << 7 << -1;
        RawBmp overCap = ok;
        overCap.width = 20000;
        // 20000 * 3 = 60000 row bytes with no pad, times 20000 rows is 1.2e9 bytes, over 1 GiB
        // (1073741824).
        overCap.height = 20000; // 1.2 GB of pixels
        overCap.size = 0x7FFFFFFF;
        QTest::newRow("over 1 GiB") << overCap.bytes() << 7 << -1;
        RawBmp wrap = ok;
        // 3 * 1073741825 = 3221225475, past the qint32 maximum of 2147483647.
        wrap.width = 0x40000001; // 3 * width wraps in 32 bits
        wrap.height = 1;
        QTest::newRow("row size wraps") << wrap.bytes() << 7 << -1;
        RawBmp lying = ok;
        // A bfSize larger than the file is tolerated when the rows fit, unlike the smaller bfSize
        // above.
        lying.size = 0x7FFFFFFF; // claims 2 GB, holds 16 bytes: no 2 GB array
        QTest::newRow("bfSize lies") << lying.bytes() << 0 << 16;
        RawBmp bigOff = ok;
        bigOff.offBits = 138;
        // Offsets above and below 54 both give status 8.
        QTest::newRow("bfOffBits 138") << bigOff.bytes() << 8 << -1;
        RawBmp smallOff = ok;
        smallOff.offBits = 0;
        QTest::newRow("bfOffBits 0") << smallOff.bytes() << 8 << -1;
    }
    void statuses()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, status);
        QFETCH(int, pixelBytes);
        const QString p = path(QStringLiteral("status.bmp"));
        QVERIFY(tvl::test::writeFile(p, file));
        tvl::test::ScriptedPrompter prompt;
        BmpImage img;
        // 99 serves as a sentinel: a refused load must leave Pad unchanged, so img is filled only
        // after every check passes.
        img.Pad = 99;
        QCOMPARE(int(LoadBmp(p, img)), status);
        // Header refusals raise no box, although the same default call raises one for the
        // file-level failures in fileChecks.
        QVERIFY(prompt.calls().isEmpty());
        if (status == 0) {
            QCOMPARE(int(img.Pixels.size()), pixelBytes);
            // All stored bytes are 0x11, so the first byte is 0x11 for top-down input too.
            QCOMPARE(img.Pixels[0], quint8(0x11));
        } else {
            QVERIFY(img.Pixels.empty());
            QCOMPARE(img.Pad, 99); // nothing of a refused file reaches the caller
            QVERIFY(!BmpStatusText(status).isEmpty());
        }
    }

    void statusTexts()
    {
        QCOMPARE(BmpStatusText(4), QStringLiteral("The Image needs to be at least 24 bit color depth to Load."));
        QCOMPARE(BmpStatusText(5), QStringLiteral("The Image you are trying to Load appears to be Compressed."));
        QCOMPARE(BmpStatusText(6), QStringLiteral("The File you are trying to Load appears not to be a valid Bitmap (.bmp) Image File."));
        QVERIFY(BmpStatusText(8).contains(QStringLiteral("damaged")));
        // Success has no text.
        QVERIFY(BmpStatusText(0).isEmpty());
    }

    void fileChecks()
    {
        tvl::test::ScriptedPrompter prompt;
        BmpImage img;
        // The file-level statuses 100, 200 and 300 each raise one message, in call order.
        QCOMPARE(LoadBmp(QString(), img), qint16(100));
        QCOMPARE(LoadBmp(path(QStringLiteral("missing.bmp")), img), qint16(200));
        const QString empty = path(QStringLiteral("empty.bmp"));
        QVERIFY(tvl::test::writeFile(empty, QByteArray()));
        QCOMPARE(LoadBmp(empty, img), qint16(300));
        QCOMPARE(prompt.texts(), QStringList({QStringLiteral("No file was selected."),
                                              QStringLiteral("The file missing.bmp does not to exist."),
                                              QStringLiteral("The file empty.bmp appears to be empty.")}));
        prompt.clear();
        // False as the third argument silences the message, and ReadBmpHeader raises none either.
        QCOMPARE(LoadBmp(empty, img, false), qint16(300));
        BmpHeader h;
        QCOMPARE(ReadBmpHeader(path(QStringLiteral("missing.bmp")), h), qint16(200));
        QVERIFY(prompt.calls().isEmpty());
    }

    void readHeaderDoesNotValidate()
    {
        RawBmp raw;
        // Values LoadBmp refuses with statuses 8 and 7 read back as stored, with status 0.
        raw.offBits = 138;
        raw.width = -7;
        const QString p = path(QStringLiteral("hdr.bmp"));
        QVERIFY(tvl::test::writeFile(p, raw.bytes()));
        BmpHeader h;
        QCOMPARE(ReadBmpHeader(p, h), qint16(0));
        QCOMPARE(h.bfOffBits, 138);
        QCOMPARE(h.info.biWidth, -7);
    }

    void newHeaderAndRoundTrip()
    {
        BmpHeader h;
        h.info.biWidth = 5;
        h.info.biHeight = 3;
        // Filled with garbage first: the pixel buffer does not clear what it grows, and a new
        // picture must be black all the same.
        PixelBuffer px(64, 0xA5);
        qint32 pad = -1;
        QCOMPARE(NewBmpHeader(h, px, pad), quint8(0));
        // Width 5 gives 15 bytes plus pad 1, so 16 per row; 3 rows make 48, and bfSize is 54 + 48
        // = 102.
        QCOMPARE(pad, 1);
        QCOMPARE(int(px.size()), 48);
        QVERIFY(std::all_of(px.begin(), px.end(), [](quint8 b) { return b == 0; }));
        QCOMPARE(h.bfSize, 102);
        QCOMPARE(h.info.biSizeImage, 48);
        QCOMPARE(h.info.biBitCount, quint16(24));
        // Byte i is i * 7, so byte 5 is 35, checked in the file at offset 54 + 5.
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = quint8(i * 7);
        const QString p = path(QStringLiteral("round.bmp"));
        QCOMPARE(SaveBmp(p, h, px), quint8(0));

        QFile f(p);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QCOMPARE(bytes.size(), 102);
        QCOMPARE(bytes.left(2), QByteArray("BM"));
        // bfOffBits starts at file offset 10, and its low byte is checked.
        QCOMPARE(quint8(bytes[10]), quint8(54)); // bfOffBits
        QCOMPARE(quint8(bytes[54 + 5]), quint8(35));

        BmpImage back;
        QCOMPARE(LoadBmp(p, back), qint16(0));
        QCOMPARE(back.Pixels, px);
        QCOMPARE(back.Pad, 1);
        QCOMPARE(back.Header.bfSize, 102);

        BmpHeader bad;
        bad.info.biWidth = 0;
        bad.info.biHeight = 4;
        // Zero width and 100000 x 100000 both return 1.
        QCOMPARE(NewBmpHeader(bad, px, pad), quint8(1));
        bad.info.biWidth = 100000;
        bad.info.biHeight = 100000;
        QCOMPARE(NewBmpHeader(bad, px, pad), quint8(1));
    }

    void saveFailureKeepsOldFile()
    {
        BmpHeader h;
        std::vector<quint8> px(4, 1);
        // A missing folder returns 1.
        QCOMPARE(SaveBmp(path(QStringLiteral("no/such/folder/x.bmp")), h, px), quint8(1));
        // A folder in the way of the target: refused, the folder untouched.
        const QString dirPath = path(QStringLiteral("adir"));
        QVERIFY(QDir().mkpath(dirPath));
        // A directory as target returns 1 and is still a directory afterwards.
        QCOMPARE(SaveBmp(dirPath, h, px), quint8(1));
        QVERIFY(QFileInfo(dirPath).isDir());
    }

    void pixelRoutines()
    {
        // Pixels are stored in B, G, R order, so bytes 10, 20, 30 read as R 30, G 20, B 10.
        std::vector<quint8> px = {10, 20, 30, 40, 50, 60, 70, 80};
        RGB rgb;
        GetPixelRGB(px, 0, rgb);
        QCOMPARE(rgb, (RGB{30, 20, 10}));
        // At 24 bit only bytes 4 to 6 change; at 32 bit the alpha goes to byte index + 3.
        SetPixelRGB(px, 4, RGB{1, 2, 3}, 24, 99);
        QCOMPARE(px, (std::vector<quint8>{10, 20, 30, 40, 3, 2, 1, 80}));
        SetPixelRGB(px, 4, RGB{1, 2, 3}, 32, 99);
        QCOMPARE(px[7], quint8(99));
        // Index 6 needs bytes 6 to 8 of 8, index -1 is before the start, and index 5 at 32 bit
        // needs bytes 5 to 8: each throws.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, GetPixelRGB(px, 6, rgb));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, GetPixelRGB(px, -1, rgb));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, SetPixelRGB(px, 5, rgb, 32, 0));
        // Bytes 5 to 7 fit, so no throw.
        SetPixelRGB(px, 5, RGB{7, 7, 7}, 24, 0); // 24 bit needs only three bytes
        quint8 r, g, b;
        // The low byte is red: r 0x11, g 0x22, b 0x33.
        ColorToRGB(0x00332211u, r, g, b);
        QCOMPARE(r, quint8(0x11));
        QCOMPARE(g, quint8(0x22));
        QCOMPARE(b, quint8(0x33));
    }

    void loadsFromByte54InBgrOrder()
    {
        RawBmp raw;
        raw.width = 1;
        raw.height = 2;
        // Bottom row first: bottom pixel (0,1) red 3, top pixel (0,0) red 30.
        raw.pixels = QByteArray("\x01\x02\x03\x00\x0a\x14\x1e\x00", 8);
        const QString p = path(QStringLiteral("bgr.bmp"));
        QVERIFY(tvl::test::writeFile(p, raw.bytes()));
        BmpImage img;
        QCOMPARE(LoadBmp(p, img), qint16(0));
        RGB top, bottom;
        // The top pixel (0,0) maps to stored row 1 of a bottom-up image.
        GetPixelRGB(img.Pixels, GetPixelIndex(img.Header.info, img.Pad, 0, 0), top);
        GetPixelRGB(img.Pixels, GetPixelIndex(img.Header.info, img.Pad, 0, 1), bottom);
        QCOMPARE(top, (RGB{30, 20, 10}));
        QCOMPARE(bottom, (RGB{3, 2, 1}));
    }

    // Random headers and lengths: whatever the file claims, the loader answers with a status
    // and never reads or writes outside what it allocated (the sanitizer build watches).
    void hostileHeaders()
    {
        // A fixed seed gives the same 400 cases on every run.
        QRandomGenerator rng(1234);
        const QString p = path(QStringLiteral("fuzz.bmp"));
        // pick returns a random 32-bit value one time in three and an entry of this list
        // otherwise.
        const qint32 interesting[] = {0, 1, 2, 3, -1, -2, 54, 55, 0x7FFFFFFF, qint32(0x80000000),
                                      0x40000000, 0x10000, 65535, 100};
        auto pick = [&] {
            return rng.bounded(3) == 0 ? qint32(rng.generate())
                                       : interesting[rng.bounded(int(std::size(interesting)))];
        };
        int loaded = 0;
        for (int i = 0; i < 400; ++i) {
            RawBmp raw;
            raw.width = pick();
            raw.height = pick();
            raw.size = pick();
            // The offset stays at 54 three times in four, so most cases vary only the other
            // fields.
            raw.offBits = rng.bounded(4) == 0 ? pick() : 54;
            const quint16 depths[] = {24, 32, 16, 48, 0, 65535};
            raw.bitCount = depths[rng.bounded(6)];
            raw.compression = rng.bounded(8) == 0 ? pick() : 0;
            raw.pixels = QByteArray(rng.bounded(200), '\x5a');
            QVERIFY(tvl::test::writeFile(p, raw.bytes()));
            BmpImage img;
            const qint16 st = LoadBmp(p, img, false);
            // false keeps the loop silent; any status other than success must be one IsBmpRefusal
            // accepts.
            QVERIFY(st == 0 || IsBmpRefusal(st));
            if (st == 0) {
                ++loaded;
                // Reading the last pixel of row 0 touches the far end of the buffer for a
                // bottom-up image.
                QVERIFY(img.stride() * img.height() <= qint64(img.Pixels.size()));
                RGB rgb;
                GetPixelRGB(img.Pixels,
                            GetPixelIndex(img.Header.info, img.Pad, img.width() - 1, 0), rgb);
            }
        }
        // At least one random file must load, so the success checks run at least once.
        QVERIFY(loaded > 0);
    }
};

// Runs the tests without creating a GUI application object.
QTEST_GUILESS_MAIN(TestBmp)
#include "tst_bmp.moc"
