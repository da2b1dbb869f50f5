/*
 * Tests the image converter window and its helper functions with Qt Test, using real files in a
 * temporary folder. init builds a fresh temporary folder with src and out subfolders, a fake host,
 * a scripted prompter and the window, and cleanup deletes them all. Each test that converts queues
 * the prompter's answers before calling a command, so the folder picker, name-conflict boxes,
 * rename inputs and abort questions meet those answers in the order the conversion asks. Results
 * are checked on the list rows, the status text, the recorded prompts and host calls, and the
 * bytes of each written bitmap.
 */
#include "FakeToolsHost.h"
#include "Frm_ImgConverter.h"
#include "HintChecks.h"
#include "HookedPrompter.h"
#include "ImageFixtures.h"
#include "ImgConvert.h"
#include "Mdl_Bmp.h"
#include "Mdl_Opts.h"
#include "ScriptedPrompter.h"
#include "TestEnv.h"
#include "VisibleNames.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace tvl;
using namespace tvl::test;

namespace {

// The exact abort question, matched against prompter texts by escape and closeWhileConverting to
// tell it apart from other messages.
const QString kAbortQuestion = QStringLiteral("You are about to Abort the current Operation, Are you Sure?");

// Gives an empty array when the file cannot be opened, so a missing file reads as empty instead of
// failing here.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A small 24-bit bitmap of one colour.
QByteArray plainBmp(int w, int h, QRgb c = qRgb(10, 20, 30))
{
    // Builds h rows of w copies of one colour, so the result is a w by h picture.
    return makeBmp(Grid(h, QList<QRgb>(w, c)), BmpKind::Rgb24);
}

// Gentle gradients, so that JPEG compression changes each pixel only a little.
QImage blockPicture(int w, int h)
{
    // Each channel stays in range: red runs from 40 to under 200, green from 200 down to over 50,
    // blue from 60 to under 160.
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(40 + x * 160 / w, 200 - y * 150 / h, 60 + (x + y) * 100 / (w + h)));
    return img;
}

// Rows are indexed by y and columns by x, the same order verifyBitmap reads expected[y][x].
Grid gridOf(const QImage& img)
{
    Grid g;
    for (int y = 0; y < img.height(); ++y) {
        QList<QRgb> row;
        for (int x = 0; x < img.width(); ++x)
            row << img.pixel(x, y);
        g << row;
    }
    return g;
}

// What the bitmap of a picture with these colours holds: alpha composed over white.
Grid overWhite(const Grid& in)
{
    Grid out = in;
    for (auto& row : out)
        for (QRgb& c : row) {
            const int a = qAlpha(c);
            // Blends over white with rounding: alpha 0 gives 255, alpha 255 gives v unchanged, and
            // alpha 128 over 0 gives 255 - (32640 + 127) / 255 = 255 - 128 = 127.
            auto over = [a](int v) { return 255 - (a * (255 - v) + 127) / 255; };
            c = qRgb(over(qRed(c)), over(qGreen(c)), over(qBlue(c)));
        }
    return out;
}

// Reaches the window with the next events that the conversion lets through, as a key pressed
// while it works.
void pressEscape(QWidget* w)
{
    // Posted, not sent, so the key waits in the queue until the conversion lets events through; Qt
    // deletes the event after delivery.
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
}

} // namespace

// Each test gets fresh objects from init; m_win is a QPointer so tests can see the window delete
// itself after closing, and cleanup's delete is then given null.
class TstImgConverter : public QObject {
    Q_OBJECT

    QTemporaryDir* m_tmp = nullptr;
    FakeToolsHost* m_host = nullptr;
    ScriptedPrompter* m_prompter = nullptr;
    QPointer<Frm_ImgConverter> m_win;

    // filePath joins the name onto the folder, so src(QString()) and out(QString()) give the
    // folders themselves, which out's callers use as the folder-picker answer.
    QString src(const QString& name) const { return m_tmp->filePath(QStringLiteral("src/") + name); }
    QString out(const QString& name) const { return m_tmp->filePath(QStringLiteral("out/") + name); }

    // Queues only the folder answer, so it suits tests where no conflict box or message is
    // expected during the conversion.
    void convertTo(const QString& folder)
    {
        m_prompter->answerText(folder);
        m_win->Cmd_Convert_Click();
    }

    // The bitmap at path is a 24-bit file with a 54-byte header and zeroed row filler that the
    // engine loads, holding expected within tolerance.
    void verifyBitmap(const QString& path, const Grid& expected, int tolerance)
    {
        // expected must hold at least one row; its row count is the height and its first row's
        // length the width.
        const int h = int(expected.size());
        const int w = int(expected.first().size());
        const QByteArray bytes = readAll(path);
        // The file size must equal the computed size: for 101 x 10 each row is 303 bytes padded to
        // 304, giving 54 + 3040 = 3094.
        QCOMPARE(qint64(bytes.size()), ConvertedBmpSize(w, h));
        const BmpHeader head = BmpHeaderFromBytes(reinterpret_cast<const quint8*>(bytes.constData()));
        // Checks the type field, then a plain uncompressed header: pixel data right after 54
        // header bytes, a 40-byte info block and 24 bits per pixel.
        QCOMPARE(head.bfType, quint16(0x4D42));
        QCOMPARE(head.bfOffBits, 54);
        QCOMPARE(head.info.biSize, 40);
        QCOMPARE(head.info.biBitCount, quint16(24));
        QCOMPARE(head.info.biCompression, 0);
        QCOMPARE(head.info.biWidth, w);
        // A positive height, matching w and h exactly, marks rows stored from the bottom up.
        QCOMPARE(head.info.biHeight, h); // bottom-up
        const int pad = BmpRowPad(24, w);
        for (int r = 0; r < h; ++r)
            for (int p = 0; p < pad; ++p)
                QCOMPARE(bytes[54 + (r + 1) * (3 * w + pad) - pad + p], '\0');

        BmpImage image;
        // The pixels are then read back through the engine's own loader and index lookup, so this
        // part does not depend on row order or padding.
        QCOMPARE(LoadBmp(path, image, false), qint16(BmpOk));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                RGB rgb;
                GetPixelRGB(image.Pixels, GetPixelIndex(image.Header.info, image.Pad, x, y), rgb);
                const QRgb want = expected[y][x];
                // The largest difference over the three channels; a tolerance of 0 demands an
                // exact match, while the JPEG row allows 6.
                const int diff = qMax(qMax(qAbs(rgb[0] - qRed(want)), qAbs(rgb[1] - qGreen(want))),
                                      qAbs(rgb[2] - qBlue(want)));
                if (diff > tolerance)
                    QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) is %3 %4 %5, expected %6")
                                         .arg(x)
                                         .arg(y)
                                         .arg(rgb[0])
                                         .arg(rgb[1])
                                         .arg(rgb[2])
                                         .arg(QColor(want).name())));
            }
    }

private slots:
    void init()
    {
        // Tests change global options such as SortConLists and ShowBarInfo, so the defaults are
        // restored first; sorting off keeps rows in the order added, which rowPaths comparisons
        // rely on.
        SetDefaultOptions();
        Opts.SortConLists = false;
        m_tmp = new QTemporaryDir;
        QDir().mkpath(m_tmp->filePath(QStringLiteral("src")));
        QDir().mkpath(m_tmp->filePath(QStringLiteral("out")));
        m_host = new FakeToolsHost;
        m_prompter = new ScriptedPrompter;
        // The window reports its hand-back calls to the fake host, which closing and
        // closeWhileConverting check.
        m_win = new Frm_ImgConverter(m_host);
    }
    void cleanup()
    {
        // If the window already deleted itself the QPointer is null and deleting it does nothing.
        delete m_win.data();
        delete m_prompter;
        delete m_host;
        delete m_tmp;
    }

    void longHintEndsAtAWholeWord()
    {
        m_win->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_win));
        // The shared check drives the hint through the window's own SetStatusHint.
        test::verifyLongHintEndsAtAWholeWord(m_win, [this](const QString& h) { m_win->SetStatusHint(h); });
    }

    // The rows show that the type is matched without regard to case and only for JPEG, GIF and
    // BMP, while the no-dot row shows that the type text and bitmap name are worked from the
    // name's end, though such a name is not convertible.
    void names_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("convertible");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("bitmap");
        QTest::newRow("jpeg") << "photo.jpg" << true << "Jpeg"
                              << "photo.bmp";
        QTest::newRow("upper case") << "IMG_001.JPG" << true << "Jpeg"
                                    << "IMG_001.bmp";
        QTest::newRow("gif") << "a.gif" << true << "Gif"
                             << "a.bmp";
        QTest::newRow("bitmap") << "my.photo.bmp" << true << "Bitmap"
                                << "my.photo.bmp";
        QTest::newRow("png") << "x.png" << false << ""
                             << "x.bmp";
        QTest::newRow("no dot") << "xjpg" << false << "Jpeg"
                                << "xbmp";
    }
    void names()
    {
        QFETCH(QString, file);
        QFETCH(bool, convertible);
        QFETCH(QString, type);
        QFETCH(QString, bitmap);
        // The folder holds a dot, so the check must use the file's own suffix and not the first
        // dot in the path.
        QCOMPARE(IsConvertibleImage(QStringLiteral("/some.dir/") + file), convertible);
        QCOMPARE(ImageTypeText(file), type);
        QCOMPARE(ConvertedBmpName(file), bitmap);
    }

    void convertedSize_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<qint64>("size");
        // Size is 54 plus height times the padded row: 100 wide gives 300-byte rows and 54 + 3000
        // = 3054; 1 x 1 pads 3 bytes to 4, giving 58; 4000 x 1 needs no filler, giving 12054.
        QTest::newRow("100 x 10") << 100 << 10 << qint64(3054);
        QTest::newRow("101 x 10") << 101 << 10 << qint64(3094);
        QTest::newRow("1 x 1") << 1 << 1 << qint64(58);
        QTest::newRow("wide 4000 x 1") << 4000 << 1 << qint64(12054);
    }
    // The list's column comes from the picture's pixel size, whatever its resolution says.
    void convertedSize()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(qint64, size);
        QCOMPARE(ConvertedBmpSize(w, h), size);
        QImage pic(w, h, QImage::Format_RGB32);
        pic.fill(Qt::gray);
        // Resolutions far from any screen's, so a size worked through physical units would come
        // out different from the pixel size.
        pic.setDotsPerMeterX(1000); // far from the screen's: a unit round trip would change the size
        pic.setDotsPerMeterY(7000);
        QVERIFY(pic.save(src(QStringLiteral("p.jpg")), "JPG"));
        m_win->AddImages({src(QStringLiteral("p.jpg"))});
        // The list column and the written file must both match the size computed from pixels.
        QCOMPARE(m_win->LstView_Contents->topLevelItem(0)->text(Frm_ImgConverter::ColConvSize),
                 GroupedNumber(size));
        convertTo(out(QString()));
        QCOMPARE(QFileInfo(out(QStringLiteral("p.bmp"))).size(), size);
    }

    // A large JPEG is decoded into a buffer of the converter's own: the pixels are the reader's.
    void largeJpeg()
    {
        // Large enough that the decoder is expected to use the converter's own aligned buffer,
        // which the alignment check below asserts.
        QVERIFY(blockPicture(1100, 700).save(src("large.jpg"), "JPG", 90));
        QImage decoded;
        QCOMPARE(DecodeImage(src("large.jpg"), decoded), DecodeStatus::Ok);
        QCOMPARE(decoded.size(), QSize(1100, 700));
        // The reader kept the buffer it was handed (aligned to a large page).
        QCOMPARE(quintptr(decoded.constBits()) % (quintptr(2) << 20), quintptr(0));
        // The pixels must match Qt's own decoding of the same file once both are in RGB32.
        QCOMPARE(decoded.convertToFormat(QImage::Format_RGB32),
                 QImage(src("large.jpg")).convertToFormat(QImage::Format_RGB32));
    }

    // A photo whose orientation tag says it was taken with the camera turned is converted
    // upright, and its size column says so.
    void orientationTag()
    {
        QImage pic(20, 10, QImage::Format_RGB32);
        pic.fill(qRgb(200, 40, 40));
        for (int y = 0; y < 10; ++y)
            pic.setPixel(0, y, qRgb(0, 0, 0)); // the left column, the top row once turned
        // Writes a 20 x 10 picture tagged for a 90-degree turn, so an upright conversion is 10
        // wide and 20 tall with the dark column along the top.
        QImageWriter writer(src("turned.jpg"), "JPG");
        writer.setQuality(100);
        writer.setTransformation(QImageIOHandler::TransformationRotate90);
        QVERIFY(writer.write(pic));
        m_win->AddImages({src("turned.jpg")});
        QCOMPARE(m_win->LstView_Contents->topLevelItem(0)->text(Frm_ImgConverter::ColConvSize),
                 GroupedNumber(ConvertedBmpSize(10, 20)));
        convertTo(out(QString()));
        BmpImage image;
        QCOMPARE(LoadBmp(out("turned.bmp"), image, false), qint16(BmpOk));
        QCOMPARE(image.width(), 10);
        QCOMPARE(image.height(), 20);
        RGB top, bottom;
        GetPixelRGB(image.Pixels, GetPixelIndex(image.Header.info, image.Pad, 5, 0), top);
        GetPixelRGB(image.Pixels, GetPixelIndex(image.Header.info, image.Pad, 5, 19), bottom);
        // Red is about 0 on the dark edge and 200 elsewhere; after JPEG loss the limits 60 and 150
        // still tell them apart.
        QVERIFY2(top[0] < 60 && bottom[0] > 150, "the dark edge lies along the top");
    }

    void fixtures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Grid>("expected");
        QTest::addColumn<int>("tolerance");
        const Grid g = sampleGrid();
        QTest::newRow("8-bit palette") << "pic.bmp" << makeBmp(g, BmpKind::Palette8) << g << 0;
        Grid g555 = g;
        for (auto& row : g555)
            for (QRgb& c : row)
                c = qRgb(qRed(c) & 0xF8, qGreen(c) & 0xF8, qBlue(c) & 0xF8);
        QTest::newRow("16-bit") << "pic.bmp" << makeBmp(g, BmpKind::Rgb555) << g555 << 0;
        QTest::newRow("24-bit") << "pic.bmp" << makeBmp(g, BmpKind::Rgb24) << g << 0;
        QTest::newRow("32-bit") << "pic.bmp" << makeBmp(g, BmpKind::Rgb32) << g << 0;
        QTest::newRow("top-down") << "pic.bmp" << makeBmp(g, BmpKind::Rgb24TopDown) << g << 0;
        Grid ga = g;
        // Fully clear, half and quarter alpha; the expected grid is these blended over white, so
        // the clear red pixel becomes white.
        ga[0][0] = qRgba(255, 0, 0, 0);
        ga[0][1] = qRgba(0, 0, 0, 128);
        ga[1][2] = qRgba(0, 0, 255, 64);
        QTest::newRow("32-bit with alpha") << "pic.bmp" << makeBmp(ga, BmpKind::Argb32) << overWhite(ga) << 0;

        const QList<QRgb> pal{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(10, 20, 30)};
        const QList<QList<int>> idx{{0, 1, 2, 3, 0}, {1, 2, 3, 0, 1}, {2, 3, 0, 1, 2}};
        Grid gifOpaque, gifClear;
        for (const auto& row : idx) {
            QList<QRgb> o, c;
            for (int i : row) {
                o << pal[i];
                // Index 3 is the transparent one in the next row, so its pixels are expected as
                // white.
                c << (i == 3 ? qRgb(255, 255, 255) : pal[i]);
            }
            gifOpaque << o;
            gifClear << c;
        }
        QTest::newRow("gif") << "pic.gif" << makeGif(pal, {idx}) << gifOpaque << 0;
        QTest::newRow("gif, transparent over white") << "pic.gif" << makeGif(pal, {idx}, 3) << gifClear << 0;
        // A second frame of all index 3 must not show: only the first frame is expected.
        const QList<QList<int>> second{{3, 3, 3, 3, 3}, {3, 3, 3, 3, 3}, {3, 3, 3, 3, 3}};
        QTest::newRow("animated gif, first frame")
            << "pic.gif" << makeGif(pal, {idx, second}) << gifOpaque << 0;

        QByteArray jpeg;
        {
            QBuffer buf(&jpeg);
            buf.open(QIODevice::WriteOnly);
            blockPicture(49, 32).save(&buf, "JPG", 100);
        }
        // Compared with the uncompressed gradient, so a tolerance of 6 absorbs the JPEG loss.
        QTest::newRow("jpeg") << "pic.jpg" << jpeg << gridOf(blockPicture(49, 32)) << 6;
    }
    void fixtures()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(Grid, expected);
        QFETCH(int, tolerance);
        QVERIFY(saveBytes(src(file), bytes));
        m_win->AddImages({src(file)});
        // One row per added file, holding the full source path.
        QCOMPARE(m_win->rowPaths(), QStringList{src(file)});
        const qint64 size = ConvertedBmpSize(expected.first().size(), expected.size());
        QCOMPARE(m_win->LstView_Contents->topLevelItem(0)->text(Frm_ImgConverter::ColConvSize),
                 GroupedNumber(size));
        convertTo(out(QString()));
        // The folder picker is the only prompt, so nothing went wrong during the conversion.
        QVERIFY(m_prompter->calls().size() == 1); // the folder picker, no message
        verifyBitmap(out(ConvertedBmpName(file)), expected, tolerance);
        // Converted rows leave the list.
        QVERIFY(m_win->rowPaths().isEmpty());
        QCOMPARE(m_win->statusText(), QStringLiteral("Conversion of the Image files is complete."));
    }

    // Adding: duplicates, other files and unreadable ones never reach the list; the last row
    // is previewed.
    void addImages()
    {
        // The empty file is replaced by a real picture on the next line.
        QVERIFY(saveBytes(src("wide.jpg"), QByteArray()));
        QVERIFY(blockPicture(400, 20).save(src("wide.jpg"), "JPG"));
        QVERIFY(saveBytes(src("empty.gif"), QByteArray()));
        QVERIFY(saveBytes(src("notes.bmp"), "these are notes, not a picture"));
        // Bitmap bytes under a .png name are turned away by the extension alone, with no message,
        // as are the duplicate wide.jpg and the folder-free missing name's other checks.
        QVERIFY(saveBytes(src("pic.png"), plainBmp(2, 2)));
        QVERIFY(saveBytes(src("small.bmp"), plainBmp(3, 2)));
        m_win->AddImages({src("small.bmp"), src("wide.jpg"), src("wide.jpg"), src("pic.png"),
                          src("missing.jpg"), src("empty.gif"), src("notes.bmp")});
        QCOMPARE(m_win->rowPaths(), (QStringList{src("small.bmp"), src("wide.jpg")}));
        // Only missing, empty and unreadable files produce messages, in the order they were added.
        QCOMPARE(m_prompter->texts(),
                 (QStringList{QStringLiteral("The file missing.jpg does not to exist."),
                              QStringLiteral("The file empty.gif appears to be empty."),
                              QStringLiteral("The file notes.bmp could not be read as an image.")}));
        const QTreeWidgetItem* row = m_win->LstView_Contents->topLevelItem(1);
        QCOMPARE(row->text(Frm_ImgConverter::ColFile), QStringLiteral("wide.jpg"));
        QCOMPARE(row->text(Frm_ImgConverter::ColSize), GroupedNumber(QFileInfo(src("wide.jpg")).size()));
        QCOMPARE(row->text(Frm_ImgConverter::ColType), QStringLiteral("Jpeg"));
        QCOMPARE(row->text(Frm_ImgConverter::ColConvSize), GroupedNumber(ConvertedBmpSize(400, 20)));
        // The last row added is selected and shown in the preview.
        QVERIFY(row->isSelected());
        QCOMPARE(m_win->previewPicture().size(), QSize(400, 20));
        QVERIFY(m_win->HScrl_Img->isEnabled());
        QVERIFY(!m_win->VScrl_Img->isEnabled());
        // The horizontal range is the picture width less the preview box width plus 15: a 300-wide
        // box would give 400 - 300 + 15 = 115.
        QCOMPARE(m_win->HScrl_Img->maximum(), 400 - m_win->Pic_Source->width() + 15);
        QVERIFY(m_win->Cmd_Convert->isEnabled());

        // With sorting on, the rows are in name order.
        Opts.SortConLists = true;
        QVERIFY(saveBytes(src("another.bmp"), plainBmp(3, 2)));
        m_win->AddImages({src("another.bmp")});
        // With sorting on, the new row goes by name: another, then small, then wide.
        QCOMPARE(m_win->rowPaths(), (QStringList{src("another.bmp"), src("small.bmp"), src("wide.jpg")}));
        // Drops the added row again and selects wide.jpg, now at index 1, for the Delete key
        // below.
        delete m_win->LstView_Contents->takeTopLevelItem(0);
        m_win->LstView_Contents->topLevelItem(1)->setSelected(true);
        Opts.SortConLists = false;

        // The Delete key removes the selected row; the preview goes with it.
        QTest::keyRelease(m_win->LstView_Contents, Qt::Key_Delete);
        QCOMPARE(m_win->rowPaths(), QStringList{src("small.bmp")});
        // The previewed row was the one deleted, so the preview is emptied.
        QVERIFY(m_win->previewPicture().isNull());
        m_win->LstView_Contents->topLevelItem(0)->setSelected(true);
        m_win->Cmd_RemoveSelected_Click();
        QVERIFY(m_win->rowPaths().isEmpty());
        // With the list empty both Convert and Remove are disabled.
        QVERIFY(!m_win->Cmd_Convert->isEnabled());
        QVERIFY(!m_win->Cmd_RemoveSelected->isEnabled());
    }

    // The list shows names as every message does, visibly: a character that hides or turns the
    // text round is written as its code. The file behind the row is still the file converted.
    void listShowsNamesVisibly_data() { test::addVisibleNameRows(QStringLiteral("pic.bmp")); }
    void listShowsNamesVisibly()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QVERIFY(saveBytes(src(name), plainBmp(3, 2)));
        m_win->AddImages({src(name)});
        QCOMPARE(m_win->rowPaths(), QStringList{src(name)});
        const QTreeWidgetItem* row = m_win->LstView_Contents->topLevelItem(0);
        QCOMPARE(row->text(Frm_ImgConverter::ColFile), shown);
        // The path column shows the folder followed by the shown form of the name, not the raw
        // name.
        QCOMPARE(row->text(Frm_ImgConverter::ColPath), src(QString()) + shown);
        convertTo(out(QString()));
        // The output is named from the real file name, so the visible form changes only the
        // display.
        QVERIFY(QFileInfo(out(name)).size() > 0);
        QVERIFY(m_win->rowPaths().isEmpty());
    }

    // Dropped files go through the same checks; folders are passed over.
    void drop()
    {
        QVERIFY(saveBytes(src("a.bmp"), plainBmp(3, 2)));
        QVERIFY(saveBytes(src("b.png"), plainBmp(3, 2)));
        // A folder whose name ends in .bmp is passed over with no message.
        QVERIFY(QDir().mkpath(src("folder.bmp")));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(src("folder.bmp")), QUrl::fromLocalFile(src("a.bmp")),
                      QUrl::fromLocalFile(src("b.png")), QUrl::fromLocalFile(src("gone.gif"))});
        QWidget* target = m_win->LstView_Contents->viewport();
        // The list's viewport must accept the drag entering before the drop is sent.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
        // QTRY waits, since the dropped files may be handled after the event returns.
        QTRY_COMPARE(m_win->rowPaths(), QStringList{src("a.bmp")});
        QCOMPARE(m_prompter->texts(), QStringList{QStringLiteral("The file gone.gif does not to exist.")});
    }

    // A name that is taken asks Auto Rename / Rename / Overwrite / Skip.
    void conflicts_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("answers"); // box:N, text:T, cancel
        QTest::addColumn<QString>("written");     // "" nothing
        QTest::addColumn<int>("inputs");
        QTest::newRow("auto rename") << "photo.jpg" << QStringList{"photo.bmp"} << QStringList{"box:0"}
                                     << "photo_0.bmp" << 0;
        QTest::newRow("auto rename, next free") << "photo.jpg" << QStringList{"photo.bmp", "photo_0.bmp"}
                                                << QStringList{"box:0"} << "photo_1.bmp" << 0;
        QTest::newRow("auto rename keeps every suffix")
            << "my.photo.jpg" << QStringList{"my.photo.bmp"} << QStringList{"box:0"} << "my_0.photo.bmp" << 0;
        QTest::newRow("rename") << "photo.jpg" << QStringList{"photo.bmp"}
                                << QStringList{"box:1", "text:other.bmp"} << "other.bmp" << 1;
        QTest::newRow("rename to a taken name asks again")
            << "photo.jpg" << QStringList{"photo.bmp", "taken.bmp"}
            << QStringList{"box:1", "text:taken.bmp", "text:fresh.bmp"} << "fresh.bmp" << 2;
        QTest::newRow("rename to a path asks again")
            << "photo.jpg" << QStringList{"photo.bmp"}
            << QStringList{"box:1", "text:../up.bmp", "text:fine.bmp"} << "fine.bmp" << 2;
        QTest::newRow("rename, empty answer skips")
            << "photo.jpg" << QStringList{"photo.bmp"} << QStringList{"box:1", "text:"} << "" << 1;
        QTest::newRow("skip") << "photo.jpg" << QStringList{"photo.bmp"} << QStringList{"box:3"} << "" << 0;
        QTest::newRow("box closed skips")
            << "photo.jpg" << QStringList{"photo.bmp"} << QStringList{"cancel"} << "" << 0;
        QTest::newRow("overwrite") << "photo.jpg" << QStringList{"photo.bmp"} << QStringList{"box:2"}
                                   << "photo.bmp" << 0;
    }
    void conflicts()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, existing);
        QFETCH(QStringList, answers);
        QFETCH(QString, written);
        QFETCH(int, inputs);
        QVERIFY(blockPicture(20, 10).save(src(source), "JPG"));
        for (const QString& e : existing)
            QVERIFY(saveBytes(out(e), "old " + e.toUtf8()));
        m_win->AddImages({src(source)});

        // The folder answer is queued first because the picker comes before any conflict box.
        m_prompter->answerText(out(QString()));
        for (const QString& a : answers) {
            if (a.startsWith("box:"))
                m_prompter->answerIndex(a.mid(4).toInt());
            else if (a.startsWith("text:"))
                m_prompter->answerText(a.mid(5));
            else
                m_prompter->cancel();
        }
        // Every prompt in the conversion consumes the queued answers in turn.
        m_win->Cmd_Convert_Click();
        // No answer is left over, so the prompts came exactly as many times as scripted.
        QCOMPARE(m_prompter->pending(), 0);

        const QString first = ConvertedBmpName(source);
        const auto& calls = m_prompter->calls();
        // calls[0] is the folder picker, so the conflict box is the second prompt.
        QCOMPARE(calls[1].kind, QStringLiteral("custom"));
        QCOMPARE(
            calls[1].text,
            QStringLiteral("A file with the same name %1 already exists...\r\nWhat would you like to do?")
                .arg(first));
        // Button order sets the box indices: 0 Auto Rename, 1 Rename, 2 Overwrite, 3 Skip.
        QCOMPARE(calls[1].buttons, (QStringList{"A&uto Rename", "&Rename", "&Overwrite", "&Skip"}));
        int asked = 0;
        for (const auto& c : calls)
            if (c.kind == QLatin1String("input")) {
                ++asked;
                QCOMPARE(c.caption, QStringLiteral("Rename of the file ") + first);
                QCOMPARE(c.text, QStringLiteral("Please enter a new file name..."));
            }
        QCOMPARE(asked, inputs);

        // Files other than the written one keep their old bytes; for Overwrite the written one is
        // replaced and so skipped here.
        for (const QString& e : existing)
            if (e != written)
                QCOMPARE(readAll(out(e)), "old " + e.toUtf8());
        QStringList expectedFiles = existing;
        if (!written.isEmpty() && !expectedFiles.contains(written))
            expectedFiles << written;
        expectedFiles.sort();
        // The folder holds exactly the old files plus the written one, with hidden files included
        // so no stray output can hide.
        QCOMPARE(QDir(out(QString())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 expectedFiles);
        QVERIFY(!QFileInfo::exists(m_tmp->filePath("up.bmp")));
        if (written.isEmpty()) {
            // A skipped row stays in the list.
            QCOMPARE(m_win->rowPaths(), QStringList{src(source)});
        } else {
            // Tolerance 0: the bitmap must match Qt's decoding of the same JPEG exactly.
            verifyBitmap(out(written), gridOf(QImage(src(source)).convertToFormat(QImage::Format_RGB32)), 0);
            QVERIFY(m_win->rowPaths().isEmpty());
            QCOMPARE(m_win->statusText(), QStringLiteral("Conversion of the Image files is complete."));
        }
    }

    // Converting the same picture twice with Auto Rename gives photo_0.bmp, then photo_1.bmp.
    void autoRenameTwice()
    {
        QVERIFY(blockPicture(20, 10).save(src("photo.jpg"), "JPG"));
        QVERIFY(saveBytes(out("photo.bmp"), "old"));
        // Each round adds the picture again and chooses Auto Rename, which takes the next free
        // number.
        for (const char* expected : {"photo_0.bmp", "photo_1.bmp"}) {
            m_win->AddImages({src("photo.jpg")});
            m_prompter->answerText(out(QString()));
            m_prompter->answerIndex(0);
            m_win->Cmd_Convert_Click();
            QVERIFY2(QFileInfo(out(expected)).size() > 0, expected);
        }
        // The original photo.bmp is never touched.
        QCOMPARE(readAll(out("photo.bmp")), QByteArray("old"));
    }

    // Escape asks after the current row; No goes on and asks again only after another Escape.
    void escape_data()
    {
        // Replies are per abort question: 0 answers No, 1 answers No and posts another Escape, 2
        // answers Yes.
        QTest::addColumn<QList<int>>("replies"); // 0 No, 1 No and Escape again, 2 Yes
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("status");
        QTest::newRow("yes") << QList<int>{2} << QStringList{"a.bmp", "b.bmp"} << 1
                             << "Conversion was Aborted by the User.";
        QTest::newRow("no") << QList<int>{0} << QStringList{} << 1
                            << "Conversion of the Image files is complete.";
        QTest::newRow("no, escape again, yes")
            << QList<int>{1, 2} << QStringList{"a.bmp"} << 2 << "Conversion was Aborted by the User.";
        QTest::newRow("no, escape again, no")
            << QList<int>{1, 0} << QStringList{} << 2 << "Conversion of the Image files is complete.";
    }
    void escape()
    {
        QFETCH(QList<int>, replies);
        QFETCH(QStringList, left);
        QFETCH(int, asked);
        QFETCH(QString, status);
        QStringList paths;
        for (const char* n : {"a.bmp", "b.bmp", "c.bmp"}) {
            QVERIFY(saveBytes(src(n), plainBmp(4, 4)));
            paths << src(n);
        }
        m_win->AddImages(paths);
        // Wraps the scripted prompter so each message text reaches onMessage as well.
        HookedPrompter p(*m_prompter);
        int asks = 0;
        p.onMessage = [&](const QString& text) {
            // Counts every abort question; value gives 0 past the list's end, so extra questions
            // post no Escape.
            if (text == kAbortQuestion && replies.value(asks++) == 1)
                pressEscape(m_win);
        };
        m_prompter->answerText(out(QString()));
        for (int r : replies)
            m_prompter->answer(r == 2 ? MsgAnswer::Yes : MsgAnswer::No);
        // Posted before the command, so the Escape arrives while the first row is converted.
        pressEscape(m_win);
        m_win->Cmd_Convert_Click();
        // For no, escape again, yes: c is converted, the first question gets No and a new Escape,
        // b is converted, the second gets Yes, and a is left.
        QCOMPARE(asks, asked);
        QStringList expectedLeft;
        for (const QString& n : left)
            expectedLeft << src(n);
        QCOMPARE(m_win->rowPaths(), expectedLeft);
        QCOMPARE(m_win->statusText(), status);
        QVERIFY(!m_win->converting());
        QVERIFY(m_win->Cmd_Add->isEnabled());
        // Convert stays enabled only while rows are left.
        QCOMPARE(m_win->Cmd_Convert->isEnabled(), !left.isEmpty());
        // The rows are converted from the last: what is converted is exactly what left.
        for (const QString& n : {QStringLiteral("a.bmp"), QStringLiteral("b.bmp"), QStringLiteral("c.bmp")})
            QCOMPARE(QFileInfo::exists(out(n)), !left.contains(n));
    }

    // A cancelled folder picker ends the command with the window usable again.
    void cancelledPicker()
    {
        QVERIFY(saveBytes(src("a.bmp"), plainBmp(4, 4)));
        m_win->AddImages({src("a.bmp")});
        // The picker is cancelled, so nothing is converted.
        m_prompter->cancel();
        m_win->Cmd_Convert_Click();
        QCOMPARE(m_prompter->calls().last().kind, QStringLiteral("folder"));
        QCOMPARE(m_prompter->calls().last().text,
                 QStringLiteral("Please select a Folder to Place the Converted Images"));
        QVERIFY(!m_win->converting());
        for (QPushButton* b : {m_win->Cmd_Add, m_win->Cmd_Convert, m_win->Cmd_RemoveSelected})
            QVERIFY(b->isEnabled());
        QCOMPARE(m_win->rowPaths(), QStringList{src("a.bmp")});
        QVERIFY(QDir(out(QString())).isEmpty());
        // Escape closes the idle window again (with its question, as rows are left).
        m_prompter->answer(MsgAnswer::Yes);
        QTest::keyClick(m_win, Qt::Key_Escape);
        // The window deletes itself after closing, which clears the QPointer; QTRY waits for the
        // deferred deletion.
        QTRY_VERIFY(m_win.isNull());
    }

    // A row that cannot be converted stays, with its message, and an existing file keeps its
    // bytes; the other rows are converted.
    void failedRowStays_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("message");
        // garbage overwrites the source after it was added, so loading fails; folder puts a folder
        // where the bitmap would go, so saving fails.
        QTest::newRow("source changed into garbage") << "garbage"
                                                     << "There was an error while Loading the file bad.bmp";
        QTest::newRow("target is a folder") << "folder"
                                            << "There was an error while Saving the BMP for the file bad.bmp";
    }
    void failedRowStays()
    {
        QFETCH(QString, failing);
        QFETCH(QString, message);
        QVERIFY(blockPicture(20, 10).save(src("bad.jpg"), "JPG"));
        QVERIFY(saveBytes(src("good.bmp"), plainBmp(4, 4)));
        m_win->AddImages({src("good.bmp"), src("bad.jpg")});
        if (failing == QLatin1String("garbage")) {
            QVERIFY(saveBytes(src("bad.jpg"), "no longer a picture"));
            QVERIFY(saveBytes(out("bad.bmp"), "old bitmap"));
        } else {
            QVERIFY(QDir().mkpath(out("bad.bmp")));
        }
        m_prompter->answerText(out(QString()));
        // Overwrite is chosen in the conflict box that the old bad.bmp raises, so the failure
        // happens on the conversion itself.
        m_prompter->answerIndex(2); // Overwrite
        m_win->Cmd_Convert_Click();
        // The last message names the failing step and file.
        QVERIFY2(m_prompter->texts().last().startsWith(message), qPrintable(m_prompter->texts().last()));
        QCOMPARE(m_win->rowPaths(), QStringList{src("bad.jpg")});
        if (failing == QLatin1String("garbage"))
            QCOMPARE(readAll(out("bad.bmp")), QByteArray("old bitmap"));
        else
            QVERIFY(QFileInfo(out("bad.bmp")).isDir());
        QVERIFY(QFileInfo(out("good.bmp")).size() > 0);
        QVERIFY(!m_win->converting());
        QVERIFY(m_win->Cmd_Convert->isEnabled());
        // A failed row still ends with the completed status, and the good row is converted.
        QCOMPARE(m_win->statusText(), QStringLiteral("Conversion of the Image files is complete."));
    }

    // Closing asks while rows are left, then hands back to the wizard or the main window.
    void closing_data()
    {
        QTest::addColumn<bool>("rows");
        QTest::addColumn<bool>("wizard");
        // -1 means no question is expected; close returns false only when No is answered.
        QTest::addColumn<int>("answer"); // -1 not asked, 0 No, 1 Yes
        QTest::addColumn<QStringList>("handBack");
        QTest::newRow("empty list") << false << false << -1 << QStringList{"showMainWindow"};
        QTest::newRow("empty list, wizard open") << false << true << -1 << QStringList{"showWizard"};
        QTest::newRow("rows, No") << true << false << 0 << QStringList{};
        QTest::newRow("rows, Yes") << true << false << 1 << QStringList{"showMainWindow"};
    }
    void closing()
    {
        QFETCH(bool, rows);
        QFETCH(bool, wizard);
        QFETCH(int, answer);
        QFETCH(QStringList, handBack);
        // The host's wizard flag decides whether the window hands back to the wizard or the main
        // window.
        m_host->wizard = wizard;
        if (rows) {
            QVERIFY(saveBytes(src("a.bmp"), plainBmp(4, 4)));
            m_win->AddImages({src("a.bmp")});
        }
        if (answer >= 0)
            m_prompter->answer(answer ? MsgAnswer::Yes : MsgAnswer::No);
        m_win->show();
        const bool closed = m_win->close();
        QCOMPARE(closed, answer != 0);
        // The question is asked only when rows are left.
        QCOMPARE(m_prompter->calls().size(), answer >= 0 ? 1 : 0);
        if (answer >= 0)
            QVERIFY(m_prompter->texts().first().startsWith("The List is not empty"));
        QCOMPARE(m_host->calls, handBack);
        if (closed)
            QTRY_VERIFY(m_win.isNull());
    }

    // Closing while converting asks for the abort instead of closing under the conversion.
    void closeWhileConverting()
    {
        QStringList paths;
        for (const char* n : {"a.bmp", "b.bmp"}) {
            QVERIFY(saveBytes(src(n), plainBmp(4, 4)));
            paths << src(n);
        }
        m_win->AddImages(paths);
        m_prompter->answerText(out(QString()));
        m_prompter->answer(MsgAnswer::Yes);
        // Posted before the command, so the close request reaches the window during the
        // conversion; the queued Yes goes to the abort question it raises.
        QCoreApplication::postEvent(m_win, new QCloseEvent);
        m_win->Cmd_Convert_Click();
        QVERIFY(!m_win.isNull());
        QCOMPARE(m_prompter->texts().last(), kAbortQuestion);
        // Rows convert from the last, so b is done before the abort and a is left; the window
        // stays open and hands nothing back.
        QCOMPARE(m_win->rowPaths(), QStringList{src("a.bmp")});
        QVERIFY(m_host->calls.isEmpty());
    }

    void hints()
    {
        m_win->show();
        // Moves the mouse to (2, 2) inside the widget, which the window uses to show that widget's
        // hint.
        auto move = [](QWidget* w) {
            QMouseEvent e(QEvent::MouseMove, QPointF(2, 2), QPointF(w->mapToGlobal(QPoint(2, 2))),
                          Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &e);
        };
        move(m_win->Cmd_Add);
        QCOMPARE(m_win->statusHint(), QStringLiteral("Click to Add Image Files into the List."));
        // A hint starts the status timer.
        QVERIFY(m_win->Tmr_Stat->isActive());
        // Moving over the window itself clears the hint.
        move(m_win);
        QCOMPARE(m_win->statusHint(), QString());
        // With the bar information option off, no hint is shown at all; init restores the option
        // for later tests.
        Opts.ShowBarInfo = false;
        move(m_win->Cmd_Convert);
        QCOMPARE(m_win->statusHint(), QString());
    }
};

// Builds the application and runs each private slot in turn, with init and cleanup around each;
// the moc include supplies the Q_OBJECT code for this class defined in a .cpp file.
QTEST_MAIN(TstImgConverter)
#include "tst_imgconverter.moc"
