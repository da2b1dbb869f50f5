#include "WindowRequests.h"

#include <QTest>
#include <QWidget>

using namespace tvl;

// Where the windows are no X server's (here offscreen, as on a Wayland compositor's own
// windows), no window manager can be asked: the lesson's requests leave the windows as they
// are and its checks pass, and a later start has Qt raise and activate the window. (On an X
// server the requests go to the window manager: tst_x11_windowstack, tst_x11_instances_wm,
// tst_x11_tutorial_wm.)
class TestWindowRequests : public QObject {
    Q_OBJECT

private slots:
    void lessonRequestsLeaveTheWindowAndItsChecksPass()
    {
        QVERIFY(!WindowRequests::onX11());
        QWidget w;
        w.setGeometry(100, 100, 300, 200);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect before = w.geometry();
        WindowRequests::bringToFront(&w);
        WindowRequests::raise(&w);
        WindowRequests::dropKeptAbove(&w);
        QCOMPARE(w.geometry(), before);
        QVERIFY(!w.isMinimized());
        QVERIFY(WindowRequests::shownWhereQtHasIt(&w));
        QVERIFY(WindowRequests::clickReaches(&w, QPoint(5000, 5000))); // nothing can cover it
        // No window: nothing is asked, and the lesson's checks do not hold it up.
        WindowRequests::bringToFront(nullptr);
        WindowRequests::raise(nullptr);
        WindowRequests::dropKeptAbove(nullptr);
        WindowRequests::presentToUser(nullptr);
        QVERIFY(WindowRequests::shownWhereQtHasIt(nullptr));
        QVERIFY(WindowRequests::clickReaches(nullptr, QPoint(0, 0)));
        QVERIFY(!WindowRequests::viewable(nullptr));
    }

    void laterStartHasQtActivateTheWindow()
    {
        QWidget first, other;
        first.setGeometry(100, 100, 300, 200);
        other.setGeometry(200, 150, 300, 200);
        first.show();
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        WindowRequests::presentToUser(&first);
        QTRY_VERIFY(first.isActiveWindow());
        QVERIFY(WindowRequests::viewable(&first));
        first.showMinimized();
        QTRY_VERIFY(!WindowRequests::viewable(&first));
    }
};

QTEST_MAIN(TestWindowRequests)
#include "tst_windowrequests.moc"
