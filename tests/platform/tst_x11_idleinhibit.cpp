#include "IdleInhibit.h"

#include <QElapsedTimer>
#include <QTest>

// Xlib's macros clash with Qt's names: it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

using namespace tvl;

// The X server's own screen saver while the desktop is asked to stay awake: it does not come
// while held, and comes again once let go.
class TestX11IdleInhibit : public QObject {
    Q_OBJECT

    Display* m_dpy = nullptr; // the test's own connection, as another program sees the server
    int m_timeout = 0, m_interval = 0, m_blanking = 0, m_exposures = 0;

    int saverState()
    {
        XScreenSaverInfo info{};
        XScreenSaverQueryInfo(m_dpy, DefaultRootWindow(m_dpy), &info);
        return info.state;
    }

private slots:
    void initTestCase()
    {
        // The X server's part alone: nothing is asked of the session bus of the desktop the
        // tests may run on.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        m_dpy = XOpenDisplay(nullptr);
        if (!m_dpy)
            QSKIP("needs an X display (xvfb-run -a)");
        int event = 0, error = 0;
        if (!XScreenSaverQueryExtension(m_dpy, &event, &error))
            QSKIP("the X server has no screen saver extension");
        XGetScreenSaver(m_dpy, &m_timeout, &m_interval, &m_blanking, &m_exposures);
    }
    void cleanupTestCase()
    {
        if (!m_dpy)
            return;
        XSetScreenSaver(m_dpy, m_timeout, m_interval, m_blanking, m_exposures);
        XResetScreenSaver(m_dpy);
        XCloseDisplay(m_dpy);
    }

    void screenSaverWaitsWhileHeld()
    {
        // The server's saver after one idle second, as a short desktop setting would have it.
        XSetScreenSaver(m_dpy, 1, 0, PreferBlanking, AllowExposures);
        XResetScreenSaver(m_dpy);
        XSync(m_dpy, False);
        IdleInhibit inhibit;
        inhibit.hold();
        // Three times the idle time with nothing played: still not on.
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 3000) {
            QVERIFY2(saverState() != ScreenSaverOn, qPrintable(QString::number(idle.elapsed())));
            QTest::qWait(100);
        }
        inhibit.release();
        QTRY_COMPARE_WITH_TIMEOUT(saverState(), ScreenSaverOn, 5000);
        XResetScreenSaver(m_dpy);
        XSync(m_dpy, False);
    }
};

QTEST_MAIN(TestX11IdleInhibit)
#include "tst_x11_idleinhibit.moc"
