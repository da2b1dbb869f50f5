#include "WindowRequests.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QTest>
#include <QWidget>
#include <QWindow>

// Xlib's macros clash with Qt's names: Xlib comes last.
#include <X11/Xlib.h>

using namespace tvl;

namespace {

// A window that counts the closes Qt gives it, and keeps itself open.
class Counted : public QWidget {
public:
    int closes = 0;

protected:
    void closeEvent(QCloseEvent* e) override
    {
        ++closes;
        e->ignore();
    }
};

// What a window manager sends a window when the user clicks its close button (or a task
// list's Close): WM_PROTOCOLS with the protocol `protocol`, to the window alone, from a
// connection of its own.
void sendProtocol(const QWidget& to, const char* protocol)
{
    Display* dpy = XOpenDisplay(nullptr);
    QVERIFY(dpy);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = Window(to.windowHandle()->winId());
    e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(dpy, protocol, False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, e.xclient.window, False, NoEventMask, &e);
    XSync(dpy, False);
    XCloseDisplay(dpy);
}

} // namespace

// On a real X server: a close request from the window manager reaches the window that watches
// for it, also while a modal dialog holds the program (where Qt drops it); a request it does
// not take goes on to Qt; requests to other windows, and the manager's other messages, do not
// reach it.
class TestX11CloseRequests : public QObject {
    Q_OBJECT

private slots:
    void closeRequestsReachTheWatchingWindow_data()
    {
        QTest::addColumn<bool>("modal"); // an application-modal dialog is open
        QTest::addColumn<bool>("take");  // the watch takes what it is offered
        QTest::addColumn<int>("to");     // 0 the watching window, 1 the dialog, 2 another window
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<int>("offered");  // requests the watch was offered
        QTest::addColumn<int>("qtCloses"); // closes Qt gave the watching window
        const QString close = QStringLiteral("WM_DELETE_WINDOW");
        QTest::newRow("modal dialog open, taken") << true << true << 0 << close << 1 << 0;
        // Without the watch taking it, the request is lost: why the watch exists.
        QTest::newRow("modal dialog open, left to Qt") << true << false << 0 << close << 1 << 0;
        QTest::newRow("nothing modal, left to Qt") << false << false << 0 << close << 1 << 1;
        QTest::newRow("nothing modal, taken") << false << true << 0 << close << 1 << 0;
        QTest::newRow("close request to the dialog") << true << true << 1 << close << 0 << 0;
        QTest::newRow("close request to another window") << false << true << 2 << close << 0 << 0;
        QTest::newRow("focus offer to the window")
            << true << true << 0 << QStringLiteral("WM_TAKE_FOCUS") << 0 << 0;
    }
    void closeRequestsReachTheWatchingWindow()
    {
        QFETCH(bool, modal);
        QFETCH(bool, take);
        QFETCH(int, to);
        QFETCH(QString, protocol);
        QFETCH(int, offered);
        QFETCH(int, qtCloses);
        QVERIFY(WindowRequests::onX11());
        Counted player, other;
        player.setGeometry(50, 50, 200, 120);
        other.setGeometry(300, 50, 200, 120);
        int offers = 0;
        WindowRequests::watchCloseRequests(&player, [&] {
            ++offers;
            return take;
        });
        // Requests are read in the order sent: once the one to this window has come, every
        // request before it has been handled.
        int markers = 0;
        WindowRequests::watchCloseRequests(&other, [&] {
            ++markers;
            return true;
        });
        player.show();
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&player));
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QDialog dialog;
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setGeometry(100, 250, 200, 100);
        if (modal || to == 1) {
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QTRY_VERIFY(QGuiApplication::modalWindow() == dialog.windowHandle());
        }
        const QWidget& target = to == 0   ? static_cast<QWidget&>(player)
                                : to == 1 ? static_cast<QWidget&>(dialog)
                                          : static_cast<QWidget&>(other);
        sendProtocol(target, protocol.toLatin1().constData());
        sendProtocol(other, "WM_DELETE_WINDOW");
        QTRY_COMPARE(markers, to == 2 ? 2 : 1);
        // What Qt makes of a request it handles comes through its own queue.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(offers, offered);
        QCOMPARE(player.closes, qtCloses);
        // The dialog's own close request is the dialog's: it closes.
        if (to == 1)
            QTRY_VERIFY(!dialog.isVisible());
        else
            QCOMPARE(dialog.isVisible(), modal);
    }
};

QTEST_MAIN(TestX11CloseRequests)
#include "tst_x11_closerequests.moc"
