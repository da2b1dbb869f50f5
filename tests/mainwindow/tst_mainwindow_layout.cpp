/*
 * Checks the main window's geometry in two ways: the layout functions are called with plain sizes
 * and their named rectangles compared, and a live Frm_Main is shown, resized and its child widgets
 * measured. LayoutForCentralArea is given a central-area size, while ComputeMainLayout in
 * designValues is given the whole client area. kButtons is shared by both kinds of test: each name
 * must be a key of the computed layout and an object name of a QPushButton in the window. The live
 * tests create a TestEnv and a ScriptedPrompter before the window, so the window lives entirely
 * inside those fixtures.
 */
#include "Frm_Main.h"
#include "ScriptedPrompter.h"
#include "TestEnv.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>

using namespace tvl;

namespace {

// Object names used both as keys into MainLayout::rects and as findChild names, so a button
// renamed in the layout code or the form must be renamed here too. The "(0)" and "(1)" suffixes
// follow the panes the tests treat as left and right, since Pic_Img(1) is checked to lie right of
// Pic_Img(0).
const QStringList kButtons{
    QStringLiteral("Cmd_Add"),          QStringLiteral("Cmd_RemoveSelected(0)"), QStringLiteral("Cmd_SelectAll(0)"),
    QStringLiteral("Cmd_DeselectAll(0)"), QStringLiteral("Cmd_SaveContents"),   QStringLiteral("Cmd_RemoveSelected(1)"),
    QStringLiteral("Cmd_SelectAll(1)"), QStringLiteral("Cmd_DeselectAll(1)"),   QStringLiteral("Cmd_KeyImgLoad"),
    QStringLiteral("Cmd_EncImgLoad"),   QStringLiteral("Cmd_EncImgSave"),       QStringLiteral("Cmd_CalcSpace"),
    QStringLiteral("Cmd_Encrypt"),      QStringLiteral("Cmd_Decrypt"),          QStringLiteral("Cmd_ZoomIn(0)"),
    QStringLiteral("Cmd_ZoomOut(1)"),   QStringLiteral("Cmd_ImgRPos(1)")};

} // namespace

// A Qt Test case: each private slot runs as one test, and a slot named with a "_data" suffix
// supplies the rows that the test of the same name reads with QFETCH.
class TestMainLayout : public QObject {
    Q_OBJECT
private slots:
    // Each row is a central-area width and height passed to LayoutForCentralArea; the row names
    // give the window size the numbers stand for. Odd widths such as 801 split into fractional
    // halves, and the first and last rows hold the height at kMinCentralHeight.
    void layoutOverSizes_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::newRow("smallest") << kMinCentralWidth << kMinCentralHeight;
        QTest::newRow("800x600 window") << 800 << 520;
        QTest::newRow("odd sizes") << 801 << 527;
        QTest::newRow("1024x768 window") << 1024 << 690;
        QTest::newRow("full 1280x1024") << 1280 << 940;
        QTest::newRow("wide and low") << 1900 << kMinCentralHeight;
    }
    void layoutOverSizes()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        // L.rects maps object names to rectangles, and L.at looks one of them up; every later
        // check reads positions from this single computed layout.
        const MainLayout L = LayoutForCentralArea(w, h);
        const QRectF p0 = L.at(QStringLiteral("Pic_Img(0)")), p1 = L.at(QStringLiteral("Pic_Img(1)"));
        // Both image panes get the same size at every row, so any width split between them must be
        // even, fractions included.
        QCOMPARE(p0.size(), p1.size());
        QVERIFY(p0.width() > 0 && p0.height() > 0);
        // Room for the left pane's vertical scroll bar between the panes.
        QCOMPARE(p1.left() - p0.right(), 34.0);
        // The left pane's vertical scroll bar ends 16 past the picture's right edge, inside the
        // 34-wide gap, which leaves 18 units before the right picture starts.
        QCOMPARE(L.at(QStringLiteral("VScrl_Img(0)")).right(), p0.right() + 16);
        QVERIFY(L.at(QStringLiteral("VScrl_Img(0)")).right() < p1.left());

        const QRectF l0 = L.at(QStringLiteral("LstView_Contents(0)")), l1 = L.at(QStringLiteral("LstView_Contents(1)"));
        // Both content lists share top and height, so their rows line up across the panes.
        QCOMPARE(l0.top(), l1.top());
        QCOMPARE(l0.height(), l1.height());
        QVERIFY(l0.height() > 0);
        // The space labels are right-aligned with the list above which they belong: AvailSpace
        // with list 0, UseableSpace with list 1.
        QCOMPARE(L.at(QStringLiteral("Lbl_AvailSpace")).right(), l0.right());
        QCOMPARE(L.at(QStringLiteral("Lbl_UseableSpace")).right(), l1.right());
        // The file-name box and the load button end at the scroll bar column of their pane.
        QCOMPARE(L.at(QStringLiteral("Cmd_KeyImgLoad")).right(), p0.right() + 17);
        // The right pane's load button ends at p1.right + 17 in the same way, one unit past where
        // a scroll bar column 16 wide would end.
        QCOMPARE(L.at(QStringLiteral("Cmd_EncImgLoad")).right(), p1.right() + 17);

        // Every rectangle must start at or below the top and end within the width; the bottom edge
        // is checked only for the kButtons names, in the next loop.
        for (auto it = L.rects.cbegin(); it != L.rects.cend(); ++it) {
            QVERIFY2(it->top() >= 0, qPrintable(it.key()));
            QVERIFY2(it->right() <= w, qPrintable(it.key()));
        }
        for (const QString& b : kButtons) {
            QVERIFY2(L.rects.contains(b), qPrintable(b));
            // The failure message carries the button's bottom and the height so that an overflow
            // can be read off directly.
            QVERIFY2(L.at(b).bottom() <= h, qPrintable(QStringLiteral("%1 bottom %2 > %3").arg(b).arg(L.at(b).bottom()).arg(h)));
        }
        // The operation buttons sit between the key box and the progress bar, below both.
        const QRectF calc = L.at(QStringLiteral("Cmd_CalcSpace"));
        // Calculate sits below the key box and above list 0, with Encrypt to its left and Decrypt
        // to its right.
        QVERIFY(calc.top() >= L.at(QStringLiteral("Txt_Key")).bottom());
        QVERIFY(L.at(QStringLiteral("Cmd_Encrypt")).right() <= calc.left());
        QVERIFY(L.at(QStringLiteral("Cmd_Decrypt")).left() >= calc.right());
        QVERIFY(calc.bottom() <= l0.top());
    }

    // Pins exact positions at the design size, so any change to the layout constants shows up here
    // even when the proportional checks of layoutOverSizes still pass.
    void designValues()
    {
        // The design client area 772 x 492 (with toolbar and status bar inside it).
        const MainLayout L = ComputeMainLayout(772, 492);
        // The left picture is 346 wide starting at 16, so it ends at 362; with the gap of 34 the
        // right picture starts at 362 + 34 = 396.
        QCOMPARE(L.at(QStringLiteral("Pic_Img(0)")), QRectF(16, 48, 346, 183));
        QCOMPARE(L.at(QStringLiteral("Pic_Img(1)")).left(), 396.0);
        QCOMPARE(L.at(QStringLiteral("Cmd_ZoomIn(0)")).topLeft(), QPointF(49, 254));
        // The file-path boxes are the picture width less a fixed amount per pane: 346 - 159 = 187
        // on the left and 346 - 204 = 142 on the right.
        QCOMPARE(L.at(QStringLiteral("Txt_ImgFilePath(0)")).width(), 346.0 - 159);
        QCOMPARE(L.at(QStringLiteral("Txt_ImgFilePath(1)")).width(), 346.0 - 204);
        // List 0 ends 53 above the client bottom, at 439; Cmd_Add ends 18 + 17 further down, at
        // 474.
        QCOMPARE(L.at(QStringLiteral("LstView_Contents(0)")).bottom(), 492.0 - 53);
        QCOMPARE(L.at(QStringLiteral("Cmd_Add")).bottom(), 492.0 - 53 + 18 + 17);
        // Halves of an odd width are kept, not cut.
        QCOMPARE(ComputeMainLayout(801, 492).at(QStringLiteral("Pic_Img(1)")).left(), 410.5);
    }

    // "too small" lies below the window's minimum size, so the resize cannot shrink the window to
    // it.
    void windowKeepsButtonsAboveStatusBar_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("800x600") << QSize(800, 600);
        QTest::newRow("1280x1024") << QSize(1280, 1024);
        QTest::newRow("too small") << QSize(500, 300);
    }
    void windowKeepsButtonsAboveStatusBar()
    {
        QFETCH(QSize, size);
        // The fixtures are declared before the window and are therefore destroyed after it, in
        // reverse order of declaration.
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        Frm_Main w;
        w.show();
        w.resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // After exposure, pending resize and layout events are processed so the geometries read
        // below are final.
        QCoreApplication::processEvents();
        // The 500-wide request is refused: the window stays at least as wide as minimumWindowSize.
        QVERIFY(w.width() >= w.minimumWindowSize().width());
        const int statusTop = w.StatBar->geometry().top();
        for (const QString& name : kButtons) {
            auto* b = w.findChild<QPushButton*>(name);
            QVERIFY2(b, qPrintable(name));
            // Buttons may sit inside nested panes, so their origin is mapped into window
            // coordinates before it is compared with the status bar.
            const QRect g(b->mapTo(&w, QPoint(0, 0)), b->size());
            // QRect::bottom() is top + height - 1, so the strict comparison means the button's
            // last pixel row lies above the status bar's first row.
            QVERIFY2(g.bottom() < statusTop, qPrintable(QStringLiteral("%1 at %2, status bar at %3").arg(name).arg(g.bottom()).arg(statusTop)));
            QVERIFY2(g.right() < w.width(), qPrintable(name));
        }
        QCOMPARE(w.Pic_Img[0]->size(), w.Pic_Img[1]->size());
        QVERIFY(!w.Pic_Img[0]->geometry().intersects(w.Pic_Img[1]->geometry()));
        // The left scroll bar must also stay clear of the right picture, as the gap check of
        // layoutOverSizes requires.
        QVERIFY(!w.VScrl_Img[0]->geometry().intersects(w.Pic_Img[1]->geometry()));
        // Labels show their whole text even with a wide font.
        for (QLabel* l : {w.Lbl_Contents[0], w.Lbl_Contents[1], w.Lbl_AvailSpace})
            QVERIFY2(l->width() >= l->sizeHint().width(), qPrintable(l->objectName()));
        // The live window keeps the same right alignment that layoutOverSizes checks on the
        // computed layout.
        QCOMPARE(w.Lbl_AvailSpace->geometry().right(), w.LstView_Contents[0]->geometry().right());
    }

    // Long texts beside each other on one line ("Used Space: Decryption was aborted" next to
    // the useable space) share the line: no label runs into another, at any window size.
    void labelsNeverOverlap_data() { windowKeepsButtonsAboveStatusBar_data(); }
    // The texts below are set to lengths near the widest the labels can get, which is why the
    // layout is then rerun by hand.
    void labelsNeverOverlap()
    {
        QFETCH(QSize, size);
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        Frm_Main w;
        w.show();
        w.resize(size);
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCoreApplication::processEvents();
        w.Lbl_SelectedSpace->setText(QStringLiteral("Checked Space: 2,147,483,647,000"));
        w.Lbl_AvailSpace->setText(QStringLiteral("Available Space: -2,147,483,647,000"));
        w.Lbl_UsedSpace->setText(QStringLiteral("Used Space: Decryption was aborted"));
        w.Lbl_UseableSpace->setText(QStringLiteral("Useable Space: 2,147,483,647,000"));
        w.pStat(
            QStringLiteral("Please wait, Decrypting Data from the image...  (you may press ESC to abort)"));
        // Form_Resize is called directly so the layout runs for the new texts instead of waiting
        // for a resize event.
        w.Form_Resize();
        // Only direct children of the central widget are compared; labels nested inside panes fall
        // outside this search.
        const QList<QLabel*> labels = w.centralWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        // A lower bound on the count keeps the loop from passing without checking anything if the
        // search finds no labels.
        QVERIFY(labels.size() >= 10);
        // Each pair of visible labels is compared once (j > i), and each visible label must also
        // fit inside the central widget's rectangle.
        for (int i = 0; i < labels.size(); ++i) {
            if (!labels[i]->isVisible())
                continue;
            QVERIFY2(w.centralWidget()->rect().contains(labels[i]->geometry()),
                     qPrintable(labels[i]->objectName()));
            for (int j = i + 1; j < labels.size(); ++j)
                QVERIFY2(
                    !labels[j]->isVisible() || !labels[i]->geometry().intersects(labels[j]->geometry()),
                    qPrintable(labels[i]->objectName() + QStringLiteral(" / ") + labels[j]->objectName()));
        }
        // The pair of space labels under list 1 keeps its outer edges.
        QCOMPARE(w.Lbl_UsedSpace->geometry().left(), w.LstView_Contents[1]->geometry().left());
        // UsedSpace holds the left edge of list 1 and UseableSpace the right edge, so the two long
        // texts share the width between them.
        QCOMPARE(w.Lbl_UseableSpace->geometry().right(), w.LstView_Contents[1]->geometry().right());
    }

    // Calling Form_Resize while the window is minimized must leave Cmd_Add where it was before,
    // whatever size the minimized window reports.
    void minimizingMovesNothing()
    {
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        Frm_Main w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect before = w.Cmd_Add->geometry();
        w.showMinimized();
        w.Form_Resize();
        QCOMPARE(w.Cmd_Add->geometry(), before);
    }
};

// Expands to a main function that creates the application object and runs every test slot of
// TestMainLayout.
QTEST_MAIN(TestMainLayout)
#include "tst_mainwindow_layout.moc"
