/*
 * Checks how the main window reports progress and status: the percentage and time-left text built
 * by ProgressText, how UpdateProgress puts that text on the bar under a fake clock, the status
 * hint line with its clearing timer, the hints that mouse moves and focus bring up, and the
 * process-status label. Each test builds its own Frm_Main inside a TestEnv with a ScriptedPrompter
 * alongside. Opts is global, so init resets it before every test.
 */
#include "Frm_Main.h"
#include "MainWindowFixture.h"
#include "Mdl_Opts.h"
#include "ScriptedPrompter.h"
#include "TestEnv.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

using namespace tvl;

class TestMainStatus : public QObject {
    Q_OBJECT
private slots:
    // Tests that switch ShowPercTimeBar or ShowBarInfo off would otherwise leave them off for the
    // tests that follow.
    void init() { SetDefaultOptions(); }

    // The columns are the bar maximum, the value before the update, the new count, the
    // milliseconds per unit and the expected text. The percentage is count / max, and the time
    // left is (max - previous) * interval, both rounded half to even. In the first row 50 / 200
    // gives 25%, and 151 * 40 = 6040 ms gives 6 seconds.
    void progressText_data()
    {
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("previous");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<QString>("text");
        QTest::newRow("example") << 200 << 49 << 50 << qint64(40) << "25%    ETL 6 Seconds";
        // 1/8 is exactly 12.5%, a tie that half-to-even settles at 12; 3/8 and 5/8 check ties
        // going up and going down.
        QTest::newRow("12.5 rounds down to even") << 8 << 0 << 1 << qint64(0) << "12%    ETL Less than a Second.";
        QTest::newRow("37.5 rounds up to even") << 8 << 2 << 3 << qint64(0) << "38%    ETL Less than a Second.";
        QTest::newRow("62.5 rounds down to even") << 8 << 4 << 5 << qint64(0) << "62%    ETL Less than a Second.";
        // 100 units left at 25 ms is 2500 ms, a tie that goes to the even 2 seconds; at 35 ms the
        // 3500 ms tie goes to 4.
        QTest::newRow("2.5 s left rounds to 2") << 100 << 0 << 1 << qint64(25) << "1%    ETL 2 Seconds";
        QTest::newRow("3.5 s left rounds to 4") << 100 << 0 << 1 << qint64(35) << "1%    ETL 4 Seconds";
        // A product beyond 32 bits is clamped to the longest time the text can say.
        QTest::newRow("huge remainder") << 2147483647 << 0 << 1 << qint64(4294967295LL)
                                        << "0%    ETL 24 Days 20 Hours 31 Minutes 24 Seconds";
        // Previous 20 already lies beyond max 10, so the remainder is negative; it reads as less
        // than a second, while 5 / 10 still shows 50%.
        QTest::newRow("value beyond max never negative") << 10 << 20 << 5 << qint64(1000) << "50%    ETL Less than a Second.";
    }
    // Each row compares the whole string, so the four spaces between the percentage and ETL are
    // checked too.
    void progressText()
    {
        QFETCH(int, max);
        QFETCH(int, previous);
        QFETCH(int, count);
        QFETCH(qint64, interval);
        QFETCH(QString, text);
        QCOMPARE(ProgressText(max, previous, count, interval), text);
    }

    // Until the 17th call no interval has been measured, so the text reports less than a second.
    void updateProgressMeasuresEvery17thCall()
    {
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        test::FakeClock clock;
        Frm_Main w;
        w.PgBar->setMaximum(1000);
        w.PgBar->setValue(0);
        // Each pass moves the fake clock 40 ms and sets the bar to i, so after the loop the bar
        // holds 16.
        for (int i = 1; i <= 16; ++i) {
            clock.now += 40;
            w.UpdateProgress(i);
            QVERIFY(w.PgBar->overlayText().endsWith(QLatin1String("ETL Less than a Second.")));
        }
        QCOMPARE(w.PgBar->value(), 16);
        clock.now += 40;
        w.UpdateProgress(17);
        // The measured interval equals one 40 ms clock step. The 2% is 17 / 1000 = 1.7% rounded.
        QCOMPARE(w.progressState().TickInterval, 40);
        // 984 units left (value still 16) at 40 ms each.
        QCOMPARE(w.PgBar->overlayText(), QStringLiteral("2%    ETL 39 Seconds"));
        QCOMPARE(w.progressState().LastTick, qint64(clock.now));
        // A count at the maximum leaves the bar where it was.
        w.UpdateProgress(1000);
        QCOMPARE(w.PgBar->value(), 17);
    }

    // Updates come on the clock, each covering many lines: the time left follows the time
    // per line, not the time per update.
    void timeLeftFollowsTheRateOfProgress()
    {
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        test::FakeClock clock;
        Frm_Main w;
        w.PgBar->setMaximum(1000);
        w.PgBar->setValue(0);
        // Seventeen updates 20 ms apart, each 10 lines further on, so the 17th call takes the bar
        // from 160 to 170.
        for (int i = 1; i <= 17; ++i) {
            clock.now += 20;
            w.UpdateProgress(i * 10);
        }
        // 20 ms for 10 lines; 840 lines left (the value before this update is 160): 1.68 s.
        QCOMPARE(w.PgBar->overlayText(), QStringLiteral("17%    ETL 2 Seconds"));
        // The fifth argument gives the units one interval covered, so the formatter called
        // directly must agree with what the window drew.
        QCOMPARE(ProgressText(1000, 160, 170, 20, 10), QStringLiteral("17%    ETL 2 Seconds"));
    }

    // With ShowPercTimeBar off, UpdateProgress still moves the bar but writes no text. It also
    // takes no timing: LastTick stays where construction left it, even after 500 ms of clock.
    void updateProgressWithoutText()
    {
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        test::FakeClock clock;
        Frm_Main w;
        Opts.ShowPercTimeBar = false;
        w.PgBar->setMaximum(100);
        const qint64 last = w.progressState().LastTick;
        clock.now += 500;
        w.UpdateProgress(30);
        QCOMPARE(w.PgBar->value(), 30);
        QVERIFY(w.PgBar->overlayText().isEmpty());
        QCOMPARE(w.progressState().LastTick, last);
    }

    // The window must be exposed so that both grabs of the bar contain rendered pixels, once
    // without overlay text and once with it.
    void progressTextIsDrawnOnTheBar()
    {
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        Frm_Main w;
        w.resize(800, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.PgBar->setMaximum(100);
        w.PgBar->setValue(50);
        const QImage plain = w.PgBar->grab().toImage();
        w.PgBar->setOverlayText(QStringLiteral("50%    ETL Less than a Second."));
        const QImage withText = w.PgBar->grab().toImage();
        // The text is centred: it shows over the filled half and over the empty half.
        auto differs = [&](int x0, int x1) {
            for (int y = 0; y < plain.height(); ++y)
                for (int x = x0; x < x1; ++x)
                    if (plain.pixel(x, y) != withText.pixel(x, y))
                        return true;
            return false;
        };
        // The strips run from 2 to 60 pixels either side of the centre. A change in both shows the
        // text crossing from the filled half into the empty half at 50%.
        const int mid = plain.width() / 2;
        QVERIFY(differs(mid - 60, mid - 2));
        QVERIFY(differs(mid + 2, mid + 60));
    }

    // The clock starts 16 ms before the 32-bit counter wraps, and the 16 updates leave it there.
    // The 17th call reads 0x10, so 32 is the result only if the difference is taken across the
    // wrap.
    void tickCounterWrapsAround()
    {
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        test::FakeClock clock;
        clock.now = 0xFFFFFFF0u;
        Frm_Main w;
        w.PgBar->setMaximum(100);
        for (int i = 1; i <= 16; ++i)
            w.UpdateProgress(i);
        clock.now = 0x10; // 32 ms later, past the wrap
        w.UpdateProgress(17);
        QCOMPARE(w.progressState().TickInterval, 32);
    }

    // Tmr_Stat clears the hint 20 s after it is set; remainingTime is what tells a restarted timer
    // from one left running.
    void hintTimer()
    {
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        Frm_Main w;
        QCOMPARE(w.Tmr_Stat->interval(), 20000);
        QVERIFY(!w.Tmr_Stat->isActive());
        w.SetStatusHint(QStringLiteral("first"));
        QCOMPARE(w.statPanel1->text(), QStringLiteral("first"));
        QVERIFY(w.Tmr_Stat->isActive());
        QVERIFY(w.Tmr_Stat->remainingTime() > 19900);
        // After 150 ms, a restart would read above 19900 and no restart reads at most 19850.
        QTest::qWait(150);
        // The same text again does not restart the clearing timer.
        w.SetStatusHint(QStringLiteral("first"));
        QVERIFY(w.Tmr_Stat->remainingTime() <= 19850);
        // A different text restarts the full 20 s.
        w.SetStatusHint(QStringLiteral("second"));
        QVERIFY(w.Tmr_Stat->isActive());
        QVERIFY(w.Tmr_Stat->remainingTime() > 19900);
        // The timer's own handler clears the hint and stops.
        QMetaObject::invokeMethod(w.Tmr_Stat, "timeout", Qt::DirectConnection);
        QVERIFY(w.statPanel1->text().isEmpty());
        QVERIFY(!w.Tmr_Stat->isActive());

        // With ShowBarInfo off, SetStatusHint neither shows the text nor starts the timer.
        Opts.ShowBarInfo = false;
        w.SetStatusHint(QStringLiteral("third"));
        QVERIFY(w.statPanel1->text().isEmpty());
        QVERIFY(!w.Tmr_Stat->isActive());
    }

    // Moves are sent straight to each widget as events, so the real pointer position plays no
    // part.
    void hintsFollowTheMouse()
    {
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        Frm_Main w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto move = [](QWidget* target) {
            QMouseEvent e(QEvent::MouseMove, QPointF(2, 2), target->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &e);
        };
        move(w.Cmd_Add);
        QCOMPARE(
            w.statPanel1->text(),
            QStringLiteral("Click to Add any File(s) into the Contents list for Encryption into the Image."));
        move(w.Pic_Img[0]);
        QCOMPARE(w.statPanel1->text(),
                 QStringLiteral(
                     "This is the Key Image that can be used to Encrypt or Decrypt an Image. To Decrypt, you "
                     "must use "
                     "the same Key Image that was used to Encrypt.  Right-click for a list of selections."));
        move(w.LstView_Contents[1]->viewport());
        QVERIFY(w.statPanel1->text().startsWith(
            QLatin1String("These are the Contents (files) that are already Encrypted")));
        move(w.Cmd_RemoveSelected[1]);
        QVERIFY(w.statPanel1->text().startsWith(QLatin1String("Clicking this button will Flag")));
        // This button's hint follows its caption: once the caption reads Remain, the Unflag text
        // is shown.
        w.Cmd_RemoveSelected[1]->setText(QStringLiteral("Re&main"));
        move(w.Cmd_RemoveSelected[1]);
        QCOMPARE(w.statPanel1->text(),
                 QStringLiteral("Clicking this button will Unflag any Selected File(s) so that they will "
                                "Remain in the next Encryption."));
        // A label ignores the move, which then also reaches the surface: the label's hint stays.
        move(w.Lbl_UseableSpace);
        QVERIFY(w.statPanel1->text().startsWith(QLatin1String("This is the Useable Space")));
        // The bare window surface clears the hint.
        QWidget* surface = w.centralWidget();
        QMouseEvent bare(QEvent::MouseMove, QPointF(2, 2), surface->mapToGlobal(QPointF(2, 2)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(surface, &bare);
        QVERIFY(w.statPanel1->text().isEmpty());
        // Scroll bars give theirs when they take the focus.
        QFocusEvent focus(QEvent::FocusIn);
        QCoreApplication::sendEvent(w.VScrl_Img[1], &focus);
        QCOMPARE(w.statPanel1->text(),
                 QStringLiteral(
                     "This is the Vertical Scroll Bar for the Image, in case it doesn't fit in the window."));
    }

    // The object name is the failure message, so a control without a hint is named.
    void everyControlHasItsHint()
    {
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        Frm_Main w;
        for (QObject* o : std::initializer_list<QObject*>{
                 w.Cmd_Add, w.Cmd_CalcSpace, w.Cmd_Encrypt, w.Cmd_Decrypt, w.Cmd_KeyImgLoad, w.Cmd_EncImgLoad,
                 w.Cmd_EncImgSave, w.Cmd_SaveContents, w.Cmd_SelectAll[0], w.Cmd_SelectAll[1], w.Cmd_DeselectAll[0],
                 w.Cmd_DeselectAll[1], w.Cmd_RemoveSelected[0], w.Cmd_RemoveSelected[1], w.Cmd_ImgRPos[1], w.Cmd_ZoomIn[0],
                 w.Cmd_ZoomOut[1], w.Lbl_Zoom[0], w.HScrl_Img[0], w.VScrl_Img[0], w.Pic_Img[1], w.Txt_ImgFilePath[1],
                 w.Txt_Key, w.LstView_Contents[0], w.Lbl_pStatus, w.Lbl_SelectedSpace, w.Lbl_UsedSpace,
                 w.Lbl_AvailSpace, w.Lbl_UseableSpace, w.PgBar})
            QVERIFY2(!w.hintFor(o).isEmpty(), qPrintable(o->objectName()));
        QCOMPARE(w.hintFor(w.PgBar), QStringLiteral("This is a Progress Bar that shows the progress of "
                                                    "various Operations. *ETL = Estimated Time Left."));
        // The calculate button's hint ends with its shortcut in brackets.
        QCOMPARE(w.hintFor(w.Cmd_CalcSpace).right(8), QStringLiteral("(Ctrl+C)"));
    }

    // For a new text, pStat lets pending events run. That is why the zero-delay single shot fires
    // only on the second, different text.
    void pStatChangesOnlyOnNewText()
    {
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        Frm_Main w;
        w.pStat(QStringLiteral("Please Wait, Loading the Key Image..."));
        QCOMPARE(w.Lbl_pStatus->text(), QStringLiteral("Please Wait, Loading the Key Image..."));
        // An equal text lets no events through: a queued call stays queued.
        bool ran = false;
        QTimer::singleShot(0, &w, [&ran] { ran = true; });
        w.pStat(QStringLiteral("Please Wait, Loading the Key Image..."));
        QVERIFY(!ran);
        w.pStat(QStringLiteral("other"));
        QVERIFY(ran);
    }
};

QTEST_MAIN(TestMainStatus)
#include "tst_mainwindow_status.moc"
