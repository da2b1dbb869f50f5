#include "AgentControl.h"
#include "CharacterFixture.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QRegion>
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
};

QTEST_MAIN(AgentWindowX11Test)
#include "tst_x11_agentwindow.moc"
