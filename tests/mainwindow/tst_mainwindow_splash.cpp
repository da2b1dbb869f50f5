#include "Frm_Splash.h"
#include "Mdl_Opts.h"
#include "ScriptedPrompter.h"
#include "TestEnv.h"

#include <QDir>

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace tvl;

class TestSplash : public QObject {
    Q_OBJECT
private slots:
    void init() { SetDefaultOptions(); }

    // A first run has no options file: it is made with the defaults, so the splash shows.
    void firstRunShowsTheBuild()
    {
        test::TestEnv env;
        QVERIFY(!QFile::exists(OptionsFilePath()));
        Frm_Splash s;
        QSignalSpy gone(&s, &Frm_Splash::unloaded);
        s.Form_Load();
        QVERIFY(QFile::exists(OptionsFilePath()));
        QVERIFY(s.isVisible());
        QCOMPARE(s.Lbl_Build->text(), QStringLiteral("Build ") + QStringLiteral(TVL_VERSION));
        QVERIFY(s.Tmr_TimeOut->isActive());
        QCOMPARE(s.Tmr_TimeOut->interval(), 3700);
        QVERIFY(s.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(gone.count(), 0);
        s.close();
    }

    // An options file that cannot be read is not passed over in silence.
    void unreadableOptionsAreReported()
    {
        test::TestEnv env;
        test::ScriptedPrompter p;
        QVERIFY(QDir().mkpath(OptionsFilePath()));
        Frm_Splash s;
        s.Form_Load();
        QCOMPARE(p.calls().size(), 1);
        QVERIFY(p.calls()[0].text.contains(QStringLiteral("could not be read")));
        QVERIFY(p.calls()[0].text.contains(QStringLiteral("default options")));
        QCOMPARE(p.calls()[0].icon, MsgIcon::Exclamation);
        s.close();
    }

    void closedBy_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("key") << QStringLiteral("key");
        QTest::newRow("click") << QStringLiteral("click");
        QTest::newRow("timer") << QStringLiteral("timer");
        QTest::newRow("close") << QStringLiteral("close");
    }

    // Whatever closes it, the main window is asked for exactly once, and later keys, clicks or
    // the timer change nothing.
    void closedBy()
    {
        QFETCH(QString, how);
        test::TestEnv env;
        Frm_Splash s;
        QSignalSpy gone(&s, &Frm_Splash::unloaded);
        s.Form_Load();
        QVERIFY(QTest::qWaitForWindowExposed(&s));
        if (how == QLatin1String("key"))
            QTest::keyClick(&s, Qt::Key_Space);
        else if (how == QLatin1String("click"))
            QTest::mouseClick(&s, Qt::LeftButton);
        else if (how == QLatin1String("timer"))
            s.Tmr_TimeOut->setInterval(5), s.Tmr_TimeOut->start();
        else
            s.close();
        QTRY_COMPARE(gone.count(), 1);
        QVERIFY(!s.isVisible());
        QVERIFY(!s.Tmr_TimeOut->isActive());
        QTest::keyClick(&s, Qt::Key_Return);
        QTest::mouseClick(&s, Qt::LeftButton);
        s.Unload();
        QTest::qWait(30);
        QCOMPARE(gone.count(), 1);
    }

    // With the option off nothing shows, and the options are read all the same.
    void optionOff()
    {
        test::TestEnv env;
        Opts.ShowSplash = false;
        Opts.RecentFiles = 7;
        QVERIFY(SaveOptions());
        SetDefaultOptions();
        Frm_Splash s;
        QSignalSpy gone(&s, &Frm_Splash::unloaded);
        s.Form_Load();
        QVERIFY(!s.isVisible());
        QCOMPARE(Opts.RecentFiles, 7);
        QCOMPARE(gone.count(), 0); // from the event loop, never inside the caller
        QTRY_COMPARE(gone.count(), 1);
        QVERIFY(!s.isVisible());
    }
};

QTEST_MAIN(TestSplash)
#include "tst_mainwindow_splash.moc"
