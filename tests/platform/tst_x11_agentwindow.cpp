#include "AgentControl.h"
#include "CharacterFixture.h"
#include "PointerDevice.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegion>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace tvl;

// On a real X server: the character's window is cut to its picture where no compositor draws
// it, and it never takes the keyboard focus from the window the user types in.
class AgentWindowX11Test : public QObject {
    Q_OBJECT

private slots:
    void shapedAndNeverFocused()
    {
        QTemporaryDir dir;
        QVERIFY(test::writeCharacter(dir.path(), QStringLiteral("T.tva"), test::makeCharacterSpec()));
        AgentControl control(dir.path(), nullptr);
        QVERIFY(control.Load(QStringLiteral("T"), QStringLiteral("T.tva")));
        AgentCharacter* c = control.Item(QStringLiteral("T"));

        QLineEdit typing;
        typing.show();
        typing.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&typing));

        c->MoveTo(typing.geometry().right() + 20, typing.geometry().top(), 0);
        c->Show();
        QVERIFY(QTest::qWaitFor([c] { return c->Visible() && c->window()->isVisible(); }));
        QTest::qWait(200);
        QCOMPARE(QGuiApplication::focusWindow(), typing.windowHandle());
        QVERIFY(typing.hasFocus());

        if (!AgentControl::compositing()) {
            // The fixture's picture is opaque only inside a 2-pixel border.
            const QRegion shape = c->window()->mask();
            QVERIFY(!shape.isEmpty());
            QCOMPARE(shape.boundingRect(), QRect(2, 2, 12, 12));
        }

        // A click on the character leaves the focus where it was.
        QTest::mouseClick(c->window(), Qt::LeftButton, {}, QPoint(8, 8));
        QTest::qWait(100);
        QCOMPARE(QGuiApplication::focusWindow(), typing.windowHandle());
    }

    // A speech balloon over another window's button (a file dialog's Open, say) does not take
    // the click: it reaches the button.
    void balloonLetsClicksThrough()
    {
        QTemporaryDir dir;
        QVERIFY(test::writeCharacter(dir.path(), QStringLiteral("T.tva"), test::makeCharacterSpec()));
        AgentControl control(dir.path(), nullptr);
        QVERIFY(control.Load(QStringLiteral("T"), QStringLiteral("T.tva")));
        AgentCharacter* c = control.Item(QStringLiteral("T"));
        c->MoveTo(300, 400, 0);
        c->Show(true);
        QVERIFY(QTest::qWaitFor([c] { return c->Visible(); }));
        c->Speak(
            QStringLiteral("A sentence long enough to stay on the screen for a good while, word after word "
                           "after word after word after word."));
        QVERIFY(QTest::qWaitFor([c] { return c->balloonShown(); }));
        QWidget* balloon = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("AgentBalloon") && w->isVisible())
                balloon = w;
        QVERIFY(balloon);
        QVERIFY(QTest::qWaitForWindowExposed(balloon));

        QPushButton open(QStringLiteral("Open"));
        open.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        const QRect b = balloon->geometry();
        open.setGeometry(b.center().x() - 40, b.top() + 10, 80, 24);
        open.show();
        QVERIFY(QTest::qWaitForWindowExposed(&open));
        balloon->raise();
        QTest::qWait(100);
        QSignalSpy clicked(&open, &QPushButton::clicked);
        const QPoint at = open.mapToGlobal(open.rect().center());
        QVERIFY(b.contains(at));
        QVERIFY(c->balloonShown());
        x11Pointer().moveTo(at.x(), at.y());
        x11Pointer().button(1, true);
        x11Pointer().button(1, false);
        QTRY_COMPARE(clicked.count(), 1);
    }
};

QTEST_MAIN(AgentWindowX11Test)
#include "tst_x11_agentwindow.moc"
