// Bitmaps as other programs write them: longer headers, pixel data after a gap, channel masks,
// top-down rows. Each must load as the same picture as its plain 54-byte twin, and serve as a
// key image exactly as the twin does.

#include "BmpFixture.h"
#include "KeyFixture.h"
#include "Mdl_Bmp.h"
#include "Mdl_Container.h"
#include "Mdl_Engine.h"
#include "Mdl_Key.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace tvl;

namespace {

void put16(QByteArray& b, int at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void put32(QByteArray& b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// How a file differs from the program's own layout.
struct Layout {
    int infoSize = 40;       // 12, 40, 108 (V4) or 124 (V5)
    int gap = 0;             // bytes between the headers (and masks) and the pixels
    quint32 compression = 0; // 0, or 3 with masks
    bool masksAfterHeader = false;
    quint32 masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
    bool topDown = false;
};

// The file bytes of img (bottom-up, as the program holds it) written in the given layout.
QByteArray writeAs(const BmpImage& img, const Layout& l)
{
    const int masksBytes = l.masksAfterHeader ? 12 : 0;
    const int offBits = 14 + l.infoSize + masksBytes + l.gap;
    const qint64 rowBytes = img.stride();
    const int rows = img.height();
    QByteArray pixels(reinterpret_cast<const char*>(img.Pixels.data()), qsizetype(rowBytes * rows));
    if (l.topDown) {
        QByteArray flipped;
        for (int r = rows - 1; r >= 0; --r)
            flipped += pixels.mid(qsizetype(r * rowBytes), qsizetype(rowBytes));
        pixels = flipped;
    }
    QByteArray f(offBits, '\0');
    f[0] = 'B';
    f[1] = 'M';
    put32(f, 2, quint32(offBits + pixels.size()));
    put32(f, 10, quint32(offBits));
    put32(f, 14, quint32(l.infoSize));
    if (l.infoSize == 12) {
        put16(f, 18, quint16(img.width()));
        put16(f, 20, quint16(rows));
        put16(f, 22, 1);
        put16(f, 24, img.Header.info.biBitCount);
    } else {
        put32(f, 18, quint32(img.width()));
        put32(f, 22, quint32(l.topDown ? -rows : rows));
        put16(f, 26, 1);
        put16(f, 28, img.Header.info.biBitCount);
        put32(f, 30, l.compression);
        put32(f, 34, quint32(pixels.size()));
        put32(f, 38, 2835); // 72 dpi, as image programs write
        put32(f, 42, 2835);
    }
    if (l.infoSize >= 108 || l.masksAfterHeader) {
        for (int i = 0; i < (l.masksAfterHeader ? 3 : 4); ++i)
            put32(f, 54 + 4 * i, l.masks[i]);
    }
    if (l.infoSize >= 108)
        put32(f, 70, 0x73524742u); // colour space "sRGB"
    if (l.infoSize == 124)
        put32(f, 122, 4); // rendering intent
    return f + pixels;
}

BmpImage picture(int w, int h, int bits)
{
    QRandomGenerator g(quint32(w * 31 + h * 7 + bits));
    return test::makeImage(w, h, bits, [&](int x, int y) {
        // Flat patches next to busy ones, so that a shifted or flipped row changes the usable map.
        if ((x / 3 + y / 2) % 3 == 0)
            return RGB{100, 110, 120};
        return RGB{quint8(g.bounded(256)), quint8(g.bounded(256)), quint8(x * 9 + y)};
    });
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

StegoSettings busySettings()
{
    StegoSettings s;
    s.StegoStrength = 1;
    s.StegoMethod = 3;
    return s;
}

} // namespace

Q_DECLARE_METATYPE(Layout)

class TestBmpLayouts : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void layouts_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("width");
        QTest::addColumn<Layout>("layout");
        Layout gimp; // GIMP: a V5 header, pixels right behind it at byte 138
        gimp.infoSize = 124;
        QTest::newRow("GIMP V5, 24 bit") << 24 << 7 << gimp;
        Layout gimpAlpha = gimp;
        gimpAlpha.compression = 3;
        QTest::newRow("GIMP V5, 32 bit with masks") << 32 << 5 << gimpAlpha;
        Layout magick; // ImageMagick: a V4 header, 32 bit with the standard masks
        magick.infoSize = 108;
        magick.compression = 3;
        QTest::newRow("ImageMagick V4, 32 bit") << 32 << 6 << magick;
        Layout magick24;
        magick24.infoSize = 108;
        magick24.gap = 6;
        QTest::newRow("V4, 24 bit, gap before the pixels") << 24 << 5 << magick24;
        Layout fields; // a 40-byte header followed by the three masks
        fields.compression = 3;
        fields.masksAfterHeader = true;
        QTest::newRow("BI_BITFIELDS, 32 bit") << 32 << 4 << fields;
        Layout topDown;
        topDown.topDown = true;
        QTest::newRow("top-down, 24 bit") << 24 << 5 << topDown;
        Layout topDownV5 = gimpAlpha;
        topDownV5.topDown = true;
        QTest::newRow("top-down V5, 32 bit") << 32 << 3 << topDownV5;
        Layout core;
        core.infoSize = 12;
        QTest::newRow("12-byte header, 24 bit") << 24 << 6 << core;
    }

    // The picture, the header the engine sees and the encrypted image all match the twin's.
    void layouts()
    {
        QFETCH(int, bits);
        QFETCH(int, width);
        QFETCH(Layout, layout);
        const BmpImage pic = picture(width * 3, 40, bits);
        const QString twinPath = m_dir.filePath("twin.bmp");
        QCOMPARE(SaveBmp(twinPath, pic.Header, pic.Pixels), quint8(0));
        const QString otherPath = m_dir.filePath("other.bmp");
        QVERIFY(test::writeFile(otherPath, writeAs(pic, layout)));

        BmpImage twin, other;
        QCOMPARE(LoadBmp(twinPath, twin, false), qint16(BmpOk));
        QCOMPARE(LoadBmp(otherPath, other, false), qint16(BmpOk));
        QCOMPARE(other.Pixels, twin.Pixels);
        QCOMPARE(other.Pad, twin.Pad);
        QCOMPARE(other.Header.info.biHeight, 40);
        QCOMPARE(other.Header.info.biSize, 40);
        QCOMPARE(other.Header.bfOffBits, 54);
        QCOMPARE(other.Header.info.biCompression, 0);
        QCOMPARE(other.Header.bfSize, twin.Header.bfSize);
        QCOMPARE(other.Header.info.biSizeImage, twin.Header.info.biSizeImage);
        QVERIFY(other.Stamp != 0 && other.Stamp != twin.Stamp);

        // Encrypt with the other file as key image, save as the program does, extract with
        // the twin: the same image file and the same contents come back.
        KeyTable table = test::identityTable();
        PermuteKeyTable(table, "layouts");
        const StegoSettings s = busySettings();
        QTemporaryDir src;
        const QByteArray payload("a hidden file");
        QVERIFY(test::writeFile(src.filePath("p"), payload));
        auto encryptWith = [&](const BmpImage& key, const QString& to) {
            WorkFiles work;
            QString why;
            if (BuildFeedData(work, {{QStringLiteral("hidden.txt"), src.filePath("p"), true}}, {}, &why,
                              table) != 0)
                return false;
            UsableMapCache cache;
            PixelBuffer enc;
            return EmbedCore(key, s, cache, work, enc).Status == EngineStatus::Ok &&
                   SaveBmp(to, key.Header, enc) == 0;
        };
        const QString encOther = m_dir.filePath("enc_other.bmp");
        const QString encTwin = m_dir.filePath("enc_twin.bmp");
        QVERIFY(encryptWith(other, encOther));
        QVERIFY(encryptWith(twin, encTwin));
        // The same bytes but the resolution, which the other file states and the twin does not.
        const QByteArray a = fileBytes(encOther), b = fileBytes(encTwin);
        QCOMPARE(a.size(), b.size());
        QCOMPARE(a.left(38) + a.mid(46), b.left(38) + b.mid(46));

        BmpImage enc;
        QCOMPARE(LoadBmp(encOther, enc, false), qint16(BmpOk));
        QTemporaryDir out;
        WorkFiles work;
        UsableMapCache cache;
        std::vector<ContentsEntry> list1;
        const EngineResult r = ExtractContents(twin, enc, s, cache, work, out.path(), list1, nullptr, table);
        QVERIFY2(r.Status == EngineStatus::Ok, qPrintable(r.Error));
        QCOMPARE(list1.size(), std::size_t(1));
        QCOMPARE(fileBytes(out.filePath("hidden.txt")), payload);
    }

    // Files the program wrote before load to the very bytes they hold, trailing bytes included,
    // and save back unchanged.
    void ownFilesKeepTheirBytes()
    {
        const BmpImage pic = picture(5, 4, 24);
        QByteArray file = test::RawBmp{19778,
                                       -1,
                                       54,
                                       5,
                                       4,
                                       24,
                                       0,
                                       QByteArray(reinterpret_cast<const char*>(pic.Pixels.data()),
                                                  qsizetype(pic.Pixels.size())) +
                                           QByteArray("tail", 4)}
                              .bytes();
        const QString p = m_dir.filePath("own.bmp");
        QVERIFY(test::writeFile(p, file));
        BmpImage img;
        QCOMPARE(LoadBmp(p, img, false), qint16(BmpOk));
        QCOMPARE(img.Pixels.size(), pic.Pixels.size() + 4);
        const QString again = m_dir.filePath("again.bmp");
        QCOMPARE(SaveBmp(again, img.Header, img.Pixels), quint8(0));
        QCOMPARE(fileBytes(again), file);
    }

    // Bytes behind the pixels are kept only up to a bound: past it the picture is taken with its
    // pixels alone and a header that counts only them, whatever the file's header claims. A
    // 1 x 1 picture whose header counts 2 GiB (a sparse file) used to be read whole.
    void trailingBytesAreBounded_data()
    {
        QTest::addColumn<qint64>("fileSize");
        QTest::addColumn<qint64>("keptPixelBytes");
        const qint64 pixel = 4; // one pixel and its row filler
        QTest::newRow("at the bound")
            << qint64(54) + pixel + kMaxBmpTrailingBytes << pixel + kMaxBmpTrailingBytes;
        QTest::newRow("one past the bound") << qint64(54) + pixel + kMaxBmpTrailingBytes + 1 << pixel;
        QTest::newRow("2 GiB in the header and the file") << qint64(0x7FFFFFFF) << pixel;
    }

    void trailingBytesAreBounded()
    {
        QFETCH(qint64, fileSize);
        QFETCH(qint64, keptPixelBytes);
        const QString p = m_dir.filePath("tail.bmp");
        QVERIFY(test::writeFile(
            p,
            test::RawBmp{19778, qint32(fileSize), 54, 1, 1, 24, 0, QByteArray("\x01\x02\x03\0", 4)}.bytes()));
        {
            QFile f(p);
            QVERIFY(f.resize(fileSize)); // sparse: costs no disk space
        }
        BmpImage img;
        QCOMPARE(LoadBmp(p, img, false), qint16(BmpOk));
        QCOMPARE(qint64(img.Pixels.size()), keptPixelBytes);
        QCOMPARE(qint64(img.Header.bfSize), 54 + keptPixelBytes);
        QCOMPARE(img.Pixels[0], quint8(1));
        QCOMPARE(img.Pixels[2], quint8(3));

        // Saved, it is a file of exactly what was kept.
        const QString again = m_dir.filePath("again.bmp");
        QCOMPARE(SaveBmp(again, img.Header, img.Pixels), quint8(0));
        QCOMPARE(QFileInfo(again).size(), 54 + keptPixelBytes);
        QFile::remove(p);
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("status");
        const BmpImage pic32 = picture(4, 3, 32);
        Layout fields;
        fields.compression = 3;
        fields.masksAfterHeader = true;
        Layout odd = fields; // 10 bits per channel: not bytes the engine can use
        odd.masks[0] = 0x3FF00000u;
        odd.masks[1] = 0x000FFC00u;
        odd.masks[2] = 0x000003FFu;
        QTest::newRow("other masks") << writeAs(pic32, odd) << int(BmpOddLayout);
        Layout swapped = fields;
        std::swap(swapped.masks[0], swapped.masks[2]);
        QTest::newRow("red and blue swapped") << writeAs(pic32, swapped) << int(BmpOddLayout);
        QTest::newRow("masks cut off") << writeAs(pic32, fields).left(60) << int(BmpBadGeometry);
        Layout v5;
        v5.infoSize = 124;
        QByteArray jpeg = writeAs(pic32, v5);
        put32(jpeg, 30, 4); // BI_JPEG
        QTest::newRow("V5 holding a JPEG") << jpeg << int(BmpCompressed);
        QByteArray palette = writeAs(pic32, v5);
        put16(palette, 28, 8);
        QTest::newRow("V5, 8 bit palette") << palette << int(BmpLowColorDepth);
        QByteArray unknown = writeAs(pic32, v5);
        put32(unknown, 14, 200);
        QTest::newRow("unknown header size") << unknown << int(BmpBadGeometry);
        QByteArray inHeader = writeAs(pic32, v5);
        put32(inHeader, 10, 100); // inside the 124-byte header
        QTest::newRow("pixels inside the header") << inHeader << int(BmpBadOffset);
        QByteArray past = writeAs(pic32, v5);
        put32(past, 10, 100000);
        QTest::newRow("pixels past the end") << past << int(BmpBadOffset);
        QTest::newRow("top-down cut short")
            << writeAs(pic32, Layout{.topDown = true}).chopped(1) << int(BmpBadGeometry);
        QByteArray minHeight = writeAs(pic32, Layout{});
        put32(minHeight, 22, 0x80000000u);
        QTest::newRow("height -2^31") << minHeight << int(BmpBadGeometry);
        QByteArray deep = writeAs(pic32, v5);
        put16(deep, 28, 64);
        QTest::newRow("64 bit") << deep << int(BmpOddLayout);
    }
    void refusals()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, status);
        const QString p = m_dir.filePath("refused.bmp");
        QVERIFY(test::writeFile(p, file));
        BmpImage img;
        QCOMPARE(int(LoadBmp(p, img, false)), status);
        QVERIFY(img.Pixels.empty());
        QVERIFY(IsBmpRefusal(status));
        QVERIFY(!BmpStatusText(status).isEmpty());
    }

    // No reason text sends the user to a menu the window does not have.
    void textsNameTheViewMenu()
    {
        for (int st = 0; st < 100; ++st) {
            const QString t = BmpStatusText(st);
            QCOMPARE(IsBmpRefusal(st), !t.isEmpty());
            QVERIFY2(!t.contains(QLatin1String("Tools")), qPrintable(t));
            if (t.contains(QLatin1String("menu")))
                QVERIFY2(t.contains(QLatin1String("\"Image Converter\" in the View menu (Ctrl+I)")),
                         qPrintable(t));
        }
    }
};

QTEST_GUILESS_MAIN(TestBmpLayouts)
#include "tst_bmp_layouts.moc"
