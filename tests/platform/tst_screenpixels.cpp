#include "ScreenPixels.h"

#include <QTest>

using namespace tvl;

// Qt's pixels and the screen's own on a scaled screen. The tutorial points and clicks in the
// screen's pixels and tells whether a window is where Qt has it by going back: going there and
// back must give the same point whatever the factor rounds, also on a screen that does not
// start at the origin.
class TestScreenPixels : public QObject {
    Q_OBJECT

private slots:
    void toDeviceAndBack_data()
    {
        QTest::addColumn<qreal>("factor");
        QTest::addColumn<QPoint>("origin");
        QTest::newRow("1") << 1.0 << QPoint(0, 0);
        QTest::newRow("1.25") << 1.25 << QPoint(0, 0);
        QTest::newRow("1.5") << 1.5 << QPoint(0, 0);
        QTest::newRow("1.75 on a second screen") << 1.75 << QPoint(1920, 0);
        QTest::newRow("2 on a screen above") << 2.0 << QPoint(0, -1080);
    }
    void toDeviceAndBack()
    {
        QFETCH(qreal, factor);
        QFETCH(QPoint, origin);
        const ScreenScale s{origin, factor};
        QCOMPARE(s.toDevice(origin), origin);
        for (int x = -3; x < 400; ++x) {
            const QPoint p = origin + QPoint(x, 2 * x + 1);
            const QPoint d = s.toDevice(p);
            QCOMPARE(s.toLogical(d), p);
            QVERIFY(qAbs(d.x() - (origin.x() + x * factor)) <= 0.5);
            // A rectangle starts where its corner goes and is the factor times as wide.
            const QRect r = s.toDevice(QRect(p, QSize(x + 5, 7)));
            QCOMPARE(r.topLeft(), d);
            QVERIFY(qAbs(r.width() - (x + 5) * factor) <= 1);
            // A window's size goes there and back the same.
            QCOMPARE(s.toLogical(QSize(s.toDevice(x + 5), s.toDevice(7))), QSize(x + 5, 7));
        }
    }
};

QTEST_GUILESS_MAIN(TestScreenPixels)
#include "tst_screenpixels.moc"
