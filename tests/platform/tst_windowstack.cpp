#include "X11WindowStack.h"

#include <QTest>

using namespace tvl;

Q_DECLARE_METATYPE(QList<StackedWindow>)

// Which window a click lands on, from the stacking the X server reports, and how a window is
// moved onto the screen: worked out without a server.
class TestWindowStack : public QObject {
    Q_OBJECT

    static StackedWindow window(quint64 id, QRect box, bool viewable = true)
    {
        StackedWindow w;
        w.id = id;
        w.box = box;
        w.viewable = viewable;
        return w;
    }

private slots:
    void clickGoesToTheTopmostWindowThere_data()
    {
        QTest::addColumn<QList<StackedWindow>>("stack"); // bottom to top
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<qsizetype>("taker");
        const StackedWindow converter = window(1, QRect(100, 100, 400, 300));
        const StackedWindow main = window(2, QRect(50, 50, 800, 600));
        QTest::newRow("the main window over the converter")
            << QList{converter, main} << QPoint(300, 200) << qsizetype(1);
        QTest::newRow("the converter raised") << QList{main, converter} << QPoint(300, 200) << qsizetype(1);
        QTest::newRow("beside the window on top")
            << QList{main, converter} << QPoint(700, 500) << qsizetype(0);
        QTest::newRow("the right edge is outside") << QList{converter} << QPoint(500, 200) << qsizetype(-1);
        QTest::newRow("the last pixel is inside") << QList{converter} << QPoint(499, 399) << qsizetype(0);
        QTest::newRow("a window not shown takes nothing")
            << QList{converter, window(3, QRect(0, 0, 1000, 1000), false)} << QPoint(300, 200)
            << qsizetype(0);
        QTest::newRow("the bare screen") << QList{converter} << QPoint(20, 20) << qsizetype(-1);

        // The assistant's figure: only where it is drawn.
        StackedWindow figure = window(4, QRect(250, 150, 100, 100));
        figure.bounding = QList<QRect>{QRect(280, 150, 40, 100)};
        QTest::newRow("on the figure") << QList{converter, figure} << QPoint(300, 200) << qsizetype(1);
        QTest::newRow("beside the figure, inside its box")
            << QList{converter, figure} << QPoint(260, 200) << qsizetype(0);
        // A balloon that lets clicks through: no input shape at all.
        StackedWindow balloon = window(5, QRect(250, 150, 100, 100));
        balloon.input = QList<QRect>{};
        QTest::newRow("through a balloon") << QList{converter, balloon} << QPoint(300, 200) << qsizetype(0);
        StackedWindow half = window(6, QRect(250, 150, 100, 100));
        half.input = QList<QRect>{QRect(250, 150, 100, 50)};
        QTest::newRow("on the part that takes clicks")
            << QList{converter, half} << QPoint(300, 160) << qsizetype(1);
        QTest::newRow("on the part that does not")
            << QList{converter, half} << QPoint(300, 220) << qsizetype(0);
    }
    void clickGoesToTheTopmostWindowThere()
    {
        QFETCH(QList<StackedWindow>, stack);
        QFETCH(QPoint, at);
        QTEST(WindowTakingClick(stack, at), "taker");
    }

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
