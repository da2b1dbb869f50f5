#include "X11WindowStack.h"

#include <QApplication>
#include <QBitmap>
#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

using namespace tvl;

// On a real X server: which window a click reaches as the server stacks them, bringing a
// window to the front and onto the screen, raising one.
class TestX11WindowStack : public QObject {
    Q_OBJECT

    static void showAt(QWidget& w, QRect r)
    {
        w.setGeometry(r);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }

private slots:
    // The one shown last lies on top where they overlap; brought to the front, the other does.
    void frontWindowTakesTheClick()
    {
        QWidget converter, mainWindow;
        showAt(converter, QRect(100, 100, 300, 200));
        showAt(mainWindow, QRect(200, 150, 400, 300));
        const QPoint overlap(300, 200), converterOnly(150, 120);
        QTRY_VERIFY(clickReaches(mainWindow.winId(), overlap));
        QVERIFY(!clickReaches(converter.winId(), overlap));
        QVERIFY(clickReaches(converter.winId(), converterOnly));
        QVERIFY(!clickReaches(converter.winId(), QPoint(700, 700))); // the bare screen

        bringToFront(converter.winId());
        QTRY_VERIFY(clickReaches(converter.winId(), overlap));
        QVERIFY(!clickReaches(mainWindow.winId(), overlap));
        // The window of a widget inside it is its window too.
        auto* inner = new QWidget(&converter);
        inner->setGeometry(10, 10, 50, 50);
        inner->setAttribute(Qt::WA_NativeWindow);
        inner->show();
        QTRY_VERIFY(clickReaches(inner->winId(), overlap));
        // Its last pixel is inside, the next one outside.
        QVERIFY(clickReaches(converter.winId(), QPoint(399, 120)));
        QVERIFY(!clickReaches(converter.winId(), QPoint(400, 120)));
        // Raised, the other one lies on top again.
        raiseWindow(mainWindow.winId());
        QTRY_VERIFY(clickReaches(mainWindow.winId(), overlap));
        QVERIFY(!clickReaches(converter.winId(), overlap));
        // A window hidden takes nothing: the one below it does.
        converter.hide();
        QTRY_VERIFY(clickReaches(mainWindow.winId(), overlap));
    }

    // The stacking as the server has it, read at one moment: the window shown last lies above,
    // the other once raised; a window inside another stands where its top-level does, and one
    // that is no window (none, or one gone) stands nowhere.
    void stackingAsTheServerHasIt()
    {
        QWidget lower, upper;
        showAt(lower, QRect(100, 100, 200, 150));
        showAt(upper, QRect(400, 100, 200, 150));
        QTRY_VERIFY(stackedAbove(upper.winId(), lower.winId()));
        QVERIFY(!stackedAbove(lower.winId(), upper.winId()));
        QVERIFY(!stackedAbove(upper.winId(), upper.winId()));
        auto* inner = new QWidget(&lower);
        inner->setAttribute(Qt::WA_NativeWindow);
        inner->show();
        quint64 gone = 0;
        {
            QWidget shortLived;
            gone = shortLived.winId();
        }
        // Qt's own connection tells the server in its own time.
        QTRY_COMPARE(stackingPlaces({gone}).front(), -1);
        QVERIFY(!stackedAbove(gone, lower.winId()));
        QVERIFY(!stackedAbove(upper.winId(), 0));

        raiseWindow(lower.winId());
        QTRY_VERIFY(stackedAbove(lower.winId(), upper.winId()));
        QVERIFY(stackedAbove(inner->winId(), upper.winId()));
        const std::vector<int> places =
            stackingPlaces({upper.winId(), inner->winId(), lower.winId(), gone, 0});
        QCOMPARE(places.size(), std::size_t(5));
        QVERIFY(places[0] >= 0);
        QVERIFY(places[2] > places[0]);
        QCOMPARE(places[1], places[2]);
        QCOMPARE(places[3], -1);
        QCOMPARE(places[4], -1);
    }

    // A window given back before it has settled (here one never shown) is looked at for a few
    // seconds by a watch that belongs to its widget, or to the application when no widget is
    // named: the watch ends by itself, and a widget deleted meanwhile takes its watch along.
    void settleWatchBelongsToItsOwner()
    {
        auto* w = new QWidget;
        w->setGeometry(100, 100, 200, 150);
        const quint64 id = w->winId();
        // Made through Qt's own connection, which tells the server in its own time.
        QTRY_VERIFY(stackingPlaces({id}).front() >= 0);
        // The watches an object has gained since `before`.
        auto added = [](QObject* o, const QList<QTimer*>& before) {
            QList<QTimer*> now = o->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
            now.removeIf([&](QTimer* t) { return before.contains(t); });
            return now;
        };
        const QList<QTimer*> widgets = w->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        const QList<QTimer*> apps = qApp->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);

        QElapsedTimer t;
        t.start();
        bringToFront(id, w);
        QCOMPARE(added(w, widgets).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(added(w, widgets).isEmpty(), 8000);
        qInfo("the watch ended after %lld ms", t.elapsed());

        bringToFront(id);
        QCOMPARE(added(qApp, apps).size(), 1);
        bringToFront(id, w);
        const QPointer<QTimer> watch = added(w, widgets).value(0);
        QVERIFY(watch);
        delete w;
        QVERIFY(!watch);
        // The application's watch finds the window gone and ends.
        QTRY_VERIFY_WITH_TIMEOUT(added(qApp, apps).isEmpty(), 8000);
    }

    // A window drawn only in part (the assistant's figure) or letting clicks through (its
    // balloon) covers only where it takes clicks.
    void shapedWindowsCoverOnlyTheirShape()
    {
        QWidget below;
        showAt(below, QRect(100, 100, 300, 200));
        QWidget figure(nullptr, Qt::FramelessWindowHint);
        figure.setGeometry(150, 150, 100, 100);
        QBitmap mask(100, 100);
        mask.fill(Qt::color0);
        {
            QPainter p(&mask);
            p.fillRect(0, 0, 50, 100, Qt::color1);
        }
        figure.setMask(mask);
        figure.show();
        QVERIFY(QTest::qWaitForWindowExposed(&figure));
        QTRY_VERIFY(!clickReaches(below.winId(), QPoint(170, 200))); // on the figure
        QVERIFY(clickReaches(figure.winId(), QPoint(170, 200)));
        QVERIFY(clickReaches(below.winId(), QPoint(230, 200))); // beside it, inside its box

        QWidget balloon(nullptr, Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
        showAt(balloon, QRect(300, 120, 80, 80));
        QTRY_VERIFY(balloon.isVisible());
        QVERIFY(clickReaches(below.winId(), QPoint(340, 160)));
    }

    // Shown where the program put it, and not once it is hidden or elsewhere; a window that
    // reaches beyond the screen is moved onto it when brought to the front.
    void shownInPlaceAndOntoTheScreen()
    {
        QWidget w;
        showAt(w, QRect(120, 80, 200, 150));
        QTRY_VERIFY(windowShownAt(w.winId(), w.geometry().topLeft()));
        QVERIFY(!windowShownAt(w.winId(), w.geometry().topLeft() + QPoint(5, 0)));
        QCOMPARE(windowPlace(w.winId()), std::optional<QRect>(w.geometry()));

        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        w.move(screen.right() - 60, screen.bottom() - 40);
        QTRY_VERIFY(windowShownAt(w.winId(), w.geometry().topLeft()));
        bringToFront(w.winId());
        QTRY_VERIFY(screen.contains(w.frameGeometry()));
        QTRY_VERIFY(windowShownAt(w.winId(), w.geometry().topLeft()));

        w.hide();
        QTRY_VERIFY(!windowShownAt(w.winId(), w.geometry().topLeft()));
    }
};

QTEST_MAIN(TestX11WindowStack)
#include "tst_x11_windowstack.moc"
