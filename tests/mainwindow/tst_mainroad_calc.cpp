/*
 * Drives the main window's useable-space calculation end to end. A key image written into a
 * TestEnv folder is loaded, Cmd_CalcSpace_Click runs the calculation, and the tests check the
 * figure, the preview and the state of labels, buttons and menus afterwards. Escape is sent from
 * inside whenBusy, so the abort question appears during the run, and its scripted answer decides
 * whether the calculation goes on or stops. A FakeClock and a HookedPrompter let a test move time
 * forward while a box is open, to check which paused time is left out of the reported duration.
 */
#include "ContentsFixture.h"
#include "Frm_Main.h"
#include "ImageSlots.h"
#include "Mdl_Opts.h"
#include "RoadFixture.h"
#include "TestEnv.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>

using namespace tvl;
using tvl::test::whenBusy;
using test::ScriptedPrompter;

namespace {

// The exact abort question; tests look for this text among the prompts to tell it apart from other
// boxes.
const QString kAbort = QStringLiteral("You are about to Abort the current Operation, Are you Sure?");

// Counts the pixels of exactly one colour; the tests use it to count the preview pixels the
// calculation painted pure red.
int paintedPixels(const QImage& preview, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < preview.height(); ++y)
        for (int x = 0; x < preview.width(); ++x)
            n += preview.pixel(x, y) == colour;
    return n;
}

// Escape is sent to Txt_Key from the whenBusy callback, so it arrives while the calculation is
// under way and raises the abort question during the run.
void pressEscapeWhenBusy(Frm_Main& w)
{
    whenBusy(w, [&w] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(w.Txt_Key, &press);
    });
}

} // namespace

class TestMainRoadCalc : public QObject {
    Q_OBJECT
private slots:
    // Opts is global and the tests change it, so each test starts from the defaults.
    void init() { SetDefaultOptions(); }

    void usableSpace_data()
    {
        QTest::addColumn<int>("strength");
        QTest::addColumn<bool>("uniform");
        QTest::addColumn<int>("L");
        QTest::addColumn<qint64>("space");
        QTest::addColumn<int>("painted");
        // 10 x 10 pixels, every channel usable: 300 bits.
        QTest::newRow("300 bits at L = 8") << 0 << false << 8 << qint64(37 - 4) << 100;
        QTest::newRow("300 bits at L = 128, not reduced") << 0 << false << 128 << qint64(2) << 100;
        QTest::newRow("uniform image, strength 1") << 1 << true << 8 << qint64(0) << 0;
    }
    void usableSpace()
    {
        QFETCH(int, strength);
        QFETCH(bool, uniform);
        QFETCH(int, L);
        QFETCH(qint64, space);
        QFETCH(int, painted);
        test::TestEnv env;
        ScriptedPrompter p;
        test::ErrorCatcher errors;
        Frm_Main w;
        Opts.StegoStrength = quint8(strength);
        Opts.EncryptionStrength = L;
        const QString key = uniform ? test::writeBmp(env.path("k.bmp"), 10, 10, 24, QColor(90, 90, 90))
                                    : test::writeNoisyBmp(env.path("k.bmp"), 10, 10);
        // A return of 0 means the key image loaded; entryPointsRefusedWhileBusy expects 1 when
        // loading is refused during a run.
        QCOMPARE(int(w.LoadKeyImg(key)), 0);
        w.Cmd_CalcSpace_Click();
        QVERIFY(w.Calculated);
        QCOMPARE(w.UseableSpace, space);
        QCOMPARE(w.Lbl_UseableSpace->text(),
                 QStringLiteral("Useable Space: ") + QLocale::system().toString(space));
        // The red pixel count must match the row: all 100 pixels for the noisy image, none for the
        // uniform one.
        QCOMPARE(paintedPixels(Img.ImgDC[PreviewImage], qRgb(255, 0, 0)), painted);
        QVERIFY(Img.PreviewAvailable && Img.PreviewShown);
        QVERIFY(w.mnu_mStegoSysPreview->isEnabled());
        QVERIFY(w.Cmd_Encrypt->isEnabled() && w.toolbarButton(Command::Encrypt)->isEnabled());
        QCOMPARE(w.Txt_ImgFilePath[1]->text(), QStringLiteral("Stegosystem Preview"));
        QCOMPARE(w.PgBar->value(), w.PgBar->maximum());
        QVERIFY(w.Lbl_pStatus->text().startsWith(
            QLatin1String("Calculation of Useable space is complete. Took ")));
        QVERIFY(w.sessionModified() && !w.isBusy());
        QVERIFY(p.calls().isEmpty());
        QVERIFY(errors.titles.isEmpty());
    }

    // Escape twice, No twice: the reported time leaves out only the second question's time.
    void escapeAnsweredNoTwice()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        test::FakeClock clock;
        Frm_Main w;
        w.show();
        QCOMPARE(int(w.LoadKeyImg(test::writeNoisyBmp(env.path("k.bmp"), 10, 10))), 0);
        // The hook runs onMessage for each message text, which is where the clock is moved and the
        // second Escape is raised.
        test::HookedPrompter hook(p);
        int asked = 0;
        hook.onMessage = [&](const QString& text) {
            if (text != kAbort)
                return;
            ++asked;
            if (asked == 1) {
                clock.now += 2 * 3600 * 1000; // the first box stays open two hours
                w.setAbortRequest(true);      // and Escape is pressed again right after
            } else {
                clock.now += 3600 * 1000; // the second one hour
            }
        };
        p.answer(MsgAnswer::No);
        p.answer(MsgAnswer::No);
        pressEscapeWhenBusy(w);
        w.Cmd_CalcSpace_Click();
        QCOMPARE(asked, 2);
        QVERIFY(w.Calculated);
        QCOMPARE(w.UseableSpace, qint64(33));
        // Only the second box's hour is counted as paused; the first box's two hours stay in the
        // reported duration.
        QCOMPARE(w.PausedTime, qint64(3600 * 1000));
        QCOMPARE(w.Lbl_pStatus->text(), QStringLiteral("Calculation of Useable space is complete. Took ") +
                                            mw::formatDuration(2 * 3600 * 1000));
        // The first call is the abort question, shown with the application caption and the
        // question icon.
        QCOMPARE(p.calls().first().caption, QStringLiteral("Tarvelon"));
        QCOMPARE(p.calls().first().icon, MsgIcon::Question);
    }

    void escapeAnsweredYesOnFirstCalculation()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.show();
        QCOMPARE(int(w.LoadKeyImg(test::writeNoisyBmp(env.path("k.bmp"), 10, 10))), 0);
        p.answer(MsgAnswer::Yes);
        pressEscapeWhenBusy(w);
        w.Cmd_CalcSpace_Click();
        QVERIFY(p.saw(kAbort));
        // Aborting the first run leaves Calculated false and Encrypt disabled, while the preview
        // stays available.
        QVERIFY(!w.Calculated);
        QCOMPARE(w.Lbl_UseableSpace->text(), QStringLiteral("Useable Space: Calculation was aborted"));
        QCOMPARE(w.Lbl_pStatus->text(), QStringLiteral("Calculation was Aborted by the user."));
        QVERIFY(Img.PreviewAvailable);
        QVERIFY(w.mnu_mStegoSysPreview->isEnabled() &&
                w.toolbarButton(Command::StegoSysPreview)->isEnabled());
        QVERIFY(!w.Cmd_Encrypt->isEnabled());
        QVERIFY(w.Cmd_CalcSpace->isEnabled() && w.Cmd_KeyImgLoad->isEnabled());
        QVERIFY(!w.isBusy() && !w.Txt_Key->isReadOnly());

        // After a good calculation an abort keeps the earlier figure.
        w.Cmd_CalcSpace_Click();
        // This run has no Escape queued, so it completes with 33; the abort that follows must keep
        // that figure.
        QCOMPARE(w.UseableSpace, qint64(33));
        p.answer(MsgAnswer::Yes);
        pressEscapeWhenBusy(w);
        w.Cmd_CalcSpace_Click();
        QVERIFY(w.Calculated);
        QCOMPARE(w.Lbl_UseableSpace->text(), QStringLiteral("Useable Space: 33"));
    }

    // Closing the window during a calculation asks to stop it; the window closes only after
    // the operation has returned, and nothing it used was freed meanwhile.
    void closeDuringCalculation()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.show();
        QCOMPARE(int(w.LoadKeyImg(test::writeNoisyBmp(env.path("k.bmp"), 10, 10))), 0);
        // The calculation marks the session modified; the quit question about it is not what
        // this test is about.
        Opts.PromptSSonQuit = false;
        // Recorded inside the callback to show that the close request really arrived during the
        // calculation.
        bool busyWhileClosing = false;
        whenBusy(w, [&] {
            busyWhileClosing = w.isBusy();
            // close() returns false: while busy, the window only asks to abort and stays open.
            QVERIFY(!w.close());
        });
        p.answer(MsgAnswer::Yes);
        w.Cmd_CalcSpace_Click();
        QVERIFY(busyWhileClosing);
        QVERIFY(p.saw(kAbort));
        QVERIFY(w.isVisible());
        // The key image header is still readable after the abort, so nothing the operation used
        // was released early.
        QCOMPARE(Img.ImgHeader(KeyImage).info.biWidth, 10);
        // The window closes only after the operation has returned, so the test waits for it with
        // QTRY_VERIFY.
        QTRY_VERIFY(!w.isVisible());
    }

    // While a calculation runs the key box cannot be changed and the other commands are
    // refused; afterwards all is as before. A file added meanwhile goes into list 0, which the
    // calculation does not read.
    void entryPointsRefusedWhileBusy()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.show();
        QCOMPARE(int(w.LoadKeyImg(test::writeNoisyBmp(env.path("k.bmp"), 10, 10))), 0);
        const QString other = test::writeNoisyBmp(env.path("other.bmp"), 12, 12);
        const QString file = test::writeBytes(env.path("a.txt"), "a");
        bool readOnly = false;
        whenBusy(w, [&] {
            readOnly = w.Txt_Key->isReadOnly();
            // Loading another key image during the run returns 1 and leaves the 10-pixel-wide key
            // in place.
            QCOMPARE(int(w.LoadKeyImg(other)), 1);
            // Of the empty path and the real file, only one row reaches list 0, as the count below
            // shows.
            w.AddFilesInListTBE({QString(), file});
            w.Cmd_Encrypt_Click();
            w.Cmd_Decrypt_Click();
            w.Cmd_CalcSpace_Click();
        });
        // This is the run that the whenBusy callback above executes in.
        w.Cmd_CalcSpace_Click();
        QVERIFY(readOnly);
        QVERIFY(!w.Txt_Key->isReadOnly());
        QCOMPARE(Img.ImgHeader(KeyImage).info.biWidth, 10);
        QCOMPARE(w.contents(0).count(), 1);
        QVERIFY(p.calls().isEmpty());
        QVERIFY(w.Calculated);
    }
};

QTEST_MAIN(TestMainRoadCalc)
#include "tst_mainroad_calc.moc"
