#include "X11WindowStack.h"

#include <QTest>

using namespace tvl;

// How a window is moved onto the screen: worked out without a server. (Which window a click
// reaches is the server's answer: tst_x11_windowstack.)
class TestWindowStack : public QObject {
    Q_OBJECT

private slots:
    void shiftIntoScreen_data()
    {
        QTest::addColumn<QRect>("outer");
        QTest::addColumn<QPoint>("shift");
        QTest::newRow("on the screen") << QRect(100, 100, 800, 600) << QPoint(0, 0);
        QTest::newRow("filling it exactly") << QRect(0, 0, 1280, 800) << QPoint(0, 0);
        QTest::newRow("past the right and bottom") << QRect(1000, 700, 400, 300) << QPoint(-120, -200);
        QTest::newRow("past the left and top") << QRect(-30, -12, 400, 300) << QPoint(30, 12);
        QTest::newRow("larger: its corner in view") << QRect(200, -40, 1400, 900) << QPoint(-200, 40);
    }
    void shiftIntoScreen()
    {
        QFETCH(QRect, outer);
        QTEST(ShiftIntoScreen(outer, QRect(0, 0, 1280, 800)), "shift");
    }
};

QTEST_GUILESS_MAIN(TestWindowStack)
#include "tst_windowstack.moc"
