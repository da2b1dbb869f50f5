/*
 * Checks how the main window shows images in its two panes. This covers rendering at actual size
 * and zoomed and scrolled, the zoom buttons and their captions, the preview toggle kept in step
 * across menus and toolbar, the properties boxes, the popup menu and file drops. Each test builds
 * its own Frm_Main in a TestEnv and writes small BMP files there. It inspects the shared Img state
 * beside the widgets, and several tests set Img slots directly to reach a state without running
 * the steps that lead to it.
 */
#include "Frm_Main.h"
#include "ImageSlots.h"
#include "MainServices.h"
#include "MainWindowFixture.h"
#include "Mdl_Opts.h"
#include "ScriptedPrompter.h"
#include "TestEnv.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace tvl;
using test::ScriptedPrompter;

namespace {

// What the pane must show for the 4 x 3 fixture at zoom 20 with scroll (1, 0): each image pixel
// two pane pixels wide and high, starting at image column 1; background beyond.
QRgb expectedScrolled(int px, int py)
{
    // At zoom 20 each image pixel is doubled and the view starts at image column 1. Pane pixel (5,
    // 3) shows image pixel (3, 1), while pane x 6 maps to column 4, beyond the 4-wide image.
    const int ix = 1 + px / 2, iy = py / 2;
    if (ix >= 4 || iy >= 3)
        return kPaneBackground.rgb();
    return test::fixtureColour(ix, iy).rgb();
}

} // namespace

class TestMainView : public QObject {
    Q_OBJECT
private slots:
    void init() { SetDefaultOptions(); }

    // The fixture is drawn through the whole window and through RenderPane alone, and both must
    // match expectedScrolled pixel for pixel.
    void fixtureAtZoom20Scrolled()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        const QString path = env.path("fixture.bmp");
        QVERIFY(test::writeFile(path, test::bmpBytes(4, 3, 24, test::fixtureColour)));
        Frm_Main w;
        w.resize(800, 600);
        QCOMPARE(int(w.LoadKeyImg(path)), 0);
        // Actual size first: the rows are where they belong and red is red.
        QImage shown = w.Pic_Img[0]->grab().toImage();
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                QCOMPARE(shown.pixel(x, y), test::fixtureColour(x, y).rgb());
        // The level starts at 10 and each click adds one, so ten clicks reach the top level of 20.
        for (int i = 0; i < 10; ++i)
            w.Cmd_ZoomIn_Click(0);
        QCOMPARE(w.zoomLevel(0), 20);
        // The scroll value counts image columns here, so 1 shifts the view by one image pixel.
        w.HScrl_Img[0]->setValue(1);
        shown = w.Pic_Img[0]->grab().toImage();
        for (int py = 0; py < 10; ++py)
            for (int px = 0; px < 10; ++px)
                QVERIFY2(shown.pixel(px, py) == expectedScrolled(px, py), qPrintable(QStringLiteral("pane pixel %1,%2").arg(px).arg(py)));
        // The same through the drawing routine alone, on a 32-bit copy of the fixture.
        const QString path32 = env.path("fixture32.bmp");
        QVERIFY(test::writeFile(path32, test::bmpBytes(4, 3, 32, test::fixtureColour)));
        // A 32-bit copy checks that loadBmp and imageFromBmp give the same colours as the 24-bit
        // file. The PaneView carries the 4 x 3 size, zoom 20 and scroll (1, 0).
        BmpImage bmp32;
        QCOMPARE(int(mw::loadBmp(path32, bmp32)), 0);
        const QImage surface = mw::imageFromBmp(bmp32);
        QImage canvas(10, 10, QImage::Format_RGB32);
        QPainter painter(&canvas);
        RenderPane(painter, canvas.size(), PaneView{&surface, 4, 3, 20, 1, 0});
        painter.end();
        for (int py = 0; py < 10; ++py)
            for (int px = 0; px < 10; ++px)
                QCOMPARE(canvas.pixel(px, py), expectedScrolled(px, py));
        // Reset puts the image back at the corner.
        w.Cmd_ImgRPos_Click(0);
        QCOMPARE(w.HScrl_Img[0]->value(), 0);
        QCOMPARE(w.Pic_Img[0]->grab().toImage().pixel(0, 0), test::fixtureColour(0, 0).rgb());
    }

    // The caption reads (level - 10) * 10 percent: 11 gives 10% and 9 gives -10%. The ends 20 and
    // 1 hold and read 100% and -90%.
    void zoomSteps_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("in");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("caption");
        QTest::newRow("in from 10") << 10 << true << 11 << "Zoom 10%";
        QTest::newRow("in from 20 stays") << 20 << true << 20 << "Zoom 100%";
        QTest::newRow("out from 10") << 10 << false << 9 << "Zoom -10%";
        QTest::newRow("out from 1 stays") << 1 << false << 1 << "Zoom -90%";
    }
    void zoomSteps()
    {
        QFETCH(int, start);
        QFETCH(bool, in);
        QFETCH(int, level);
        QFETCH(QString, caption);
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QCOMPARE(w.Lbl_Zoom[1]->text(), QStringLiteral("Zoom 0%"));
        // The level is set directly and its caption refreshed first, so only the click's effect is
        // measured.
        w.setZoomLevel(1, qint16(start));
        w.UpdateZoomLabel(1);
        in ? w.Cmd_ZoomIn_Click(1) : w.Cmd_ZoomOut_Click(1);
        QCOMPARE(int(w.zoomLevel(1)), level);
        QCOMPARE(w.Lbl_Zoom[1]->text(), caption);
        // Pane 0 stays at 10, since each pane keeps its own zoom.
        QCOMPARE(int(w.zoomLevel(0)), 10);
        // Clicking the caption puts the pane back to 10, which reads Zoom 0%.
        w.Lbl_Zoom_Click(1);
        QCOMPARE(int(w.zoomLevel(1)), 10);
        QCOMPARE(w.Lbl_Zoom[1]->text(), QStringLiteral("Zoom 0%"));
    }

    // A new session empties the panes but keeps each pane's zoom; the captions still say it.
    void newSessionKeepsTheZoom()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.Cmd_ZoomIn_Click(0);
        w.Cmd_ZoomOut_Click(1);
        w.Cmd_ZoomOut_Click(1);
        // Blanking pane 0's caption first shows that NewSession rewrites the captions from the
        // kept levels. 10 + 1 = 11 reads 10%, and 10 - 2 = 8 reads -20%.
        w.Lbl_Zoom[0]->setText(QString());
        w.NewSession();
        QCOMPARE(int(w.zoomLevel(0)), 11);
        QCOMPARE(int(w.zoomLevel(1)), 8);
        QCOMPARE(w.Lbl_Zoom[0]->text(), QStringLiteral("Zoom 10%"));
        QCOMPARE(w.Lbl_Zoom[1]->text(), QStringLiteral("Zoom -20%"));
    }

    // One preview command sits in two menu items and a toolbar button, and each toggle must change
    // all their captions, the tooltip and the toolbar image together.
    void previewToggleKeepsMenuAndToolbarInStep()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.resize(800, 600);
        QCOMPARE(int(w.LoadKeyImg(test::writeBmp(env.path("k.bmp"), 6, 4, 24, QColor(0, 0, 0)))), 0);
        // A calculation leaves the encrypted slot a copy of the key and a preview surface.
        Img.Bmp[EncryptedImage] = Img.Bmp[KeyImage];
        Img.ImgDC[EncryptedImage] = Img.ImgDC[KeyImage];
        QImage preview = Img.ImgDC[KeyImage].copy();
        preview.fill(QColor(255, 0, 0));
        Img.ImgDC[PreviewImage] = preview;
        Img.PreviewAvailable = true;
        w.UpdateCommandStates();
        QVERIFY(w.mnu_mStegoSysPreview->isEnabled() &&
                w.toolbarButton(Command::StegoSysPreview)->isEnabled());
        QCOMPARE(w.toolbarButton(Command::StegoSysPreview)->toolTip(),
                 QStringLiteral("Show Stegosystem Preview"));
        // The toolbar image is 11 before showing and 12 once the preview is shown.
        QCOMPARE(w.toolbarImage(Command::StegoSysPreview), 11);

        w.toolbarButton(Command::StegoSysPreview)->trigger();
        QVERIFY(Img.PreviewShown);
        QCOMPARE(w.mnu_StegoSysPreview->text(), QStringLiteral("&Hide Stegosystem Preview"));
        QCOMPARE(w.mnu_mStegoSysPreview->text(), QStringLiteral("&Hide Stegosystem Preview"));
        QCOMPARE(w.toolbarButton(Command::StegoSysPreview)->toolTip(),
                 QStringLiteral("Hide Stegosystem Preview"));
        QCOMPARE(w.toolbarImage(Command::StegoSysPreview), 12);
        // While the preview is shown, pane 1 draws the red preview instead of the black image.
        QCOMPARE(w.Pic_Img[1]->grab().toImage().pixel(1, 1), qRgb(255, 0, 0));

        w.mnu_mStegoSysPreview->trigger();
        QVERIFY(!Img.PreviewShown);
        QCOMPARE(w.mnu_StegoSysPreview->text(), QStringLiteral("&Show Stegosystem Preview"));
        QCOMPARE(w.toolbarButton(Command::StegoSysPreview)->toolTip(),
                 QStringLiteral("Show Stegosystem Preview"));
        // Hidden again, pane 1 is back to the black copy of the key image.
        QCOMPARE(w.Pic_Img[1]->grab().toImage().pixel(1, 1), qRgb(0, 0, 0));

        // Shown but no longer available: the hide caption on a disabled item.
        Img.PreviewShown = true;
        Img.PreviewAvailable = false;
        w.UpdateCommandStates();
        QVERIFY(!w.mnu_mStegoSysPreview->isEnabled());
        QCOMPARE(w.mnu_mStegoSysPreview->text(), QStringLiteral("&Hide Stegosystem Preview"));
    }

    // The size line is the file's size: 1000 pixels at 3 bytes make a 3000-byte row, already a
    // multiple of 4. Two rows plus the 54-byte header give 6054, formatted with the system
    // locale's grouping.
    void propertiesBoxes()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QCOMPARE(int(w.LoadKeyImg(test::writeBmp(env.path("k.bmp"), 1000, 2, 24))), 0);
        w.mnu_KeyImgProps->trigger();
        QCOMPARE(p.calls().last().caption, QStringLiteral("Key Image Properties"));
        QCOMPARE(p.calls().last().icon, MsgIcon::Information);
        QCOMPARE(p.calls().last().text,
                 QStringLiteral("Image Dimensions: 1000x2\nColor Depth: 24 bit\nFile Size: %1 bytes").arg(QLocale::system().toString(6054)));
        // An encrypted image that exists only in memory has no size line.
        Img.Bmp[EncryptedImage] = Img.Bmp[KeyImage];
        Img.ImgDC[EncryptedImage] = Img.ImgDC[KeyImage];
        Img.ImgPath[EncryptedImage].clear();
        // With no path for the encrypted image there is no file to measure, so the size line is
        // left out.
        w.mnu_ViewImgPropsE_Click();
        QCOMPARE(p.calls().last().caption, QStringLiteral("Encrypted Image Properties"));
        QCOMPARE(p.calls().last().text, QStringLiteral("Image Dimensions: 1000x2\nColor Depth: 24 bit"));
    }

    // The popup opens only once an image is loaded and the second argument is true; the other two
    // cases leave it hidden.
    void popupOnlyOverAnImage()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Pic_Img_MouseUp(0, true, QPoint(5, 5));
        QVERIFY(!w.mnu_PopMenu[0]->isVisible());
        QCOMPARE(int(w.LoadKeyImg(test::writeBmp(env.path("k.bmp"), 6, 4))), 0);
        w.Pic_Img_MouseUp(0, false, QPoint(5, 5));
        QVERIFY(!w.mnu_PopMenu[0]->isVisible());
        w.Pic_Img_MouseUp(0, true, QPoint(5, 5));
        QVERIFY(w.mnu_PopMenu[0]->isVisible());
        // No preview yet: the preview item and its toolbar button are off.
        QVERIFY(!w.mnu_StegoSysPreview->isEnabled());
        QVERIFY(!w.toolbarButton(Command::StegoSysPreview)->isEnabled());
        // Hidden so that the open popup does not outlive the test.
        w.mnu_PopMenu[0]->hide();
    }

    void dropsOnThePane()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QDir(env.root()).mkdir(QStringLiteral("folder"));
        // A dropped folder is ignored without a message and loads nothing.
        w.Pic_Img_OLEDragDrop(0, {env.path("folder")});
        QVERIFY(p.calls().isEmpty());
        QVERIFY(Img.ImgPath[KeyImage].isEmpty());
        const QString a = test::writeBmp(env.path("a.bmp"), 3, 3), b = test::writeBmp(env.path("b.bmp"), 5, 5);
        test::writeFile(env.path("empty.bmp"), QByteArray());
        // Of the three files, the empty one is reported once and skipped. The last good file, b,
        // ends up as the key image, as its width of 5 confirms.
        w.Pic_Img_OLEDragDrop(0, {a, env.path("empty.bmp"), b});
        QCOMPARE(p.calls().size(), 1);
        QCOMPARE(p.calls().first().text, QStringLiteral("The file empty.bmp appears to be empty."));
        QCOMPARE(Img.ImgPath[KeyImage], b);
        QCOMPARE(Img.ImgHeader(KeyImage).info.biWidth, 5);
        // Pane 1 takes no drop before a key image is there.
        Frm_Main fresh;
        fresh.Pic_Img_OLEDragDrop(1, {a});
        QVERIFY(!Img.hasSurface(EncryptedImage));
    }
};

QTEST_MAIN(TestMainView)
#include "tst_mainwindow_view.moc"
