#include "HelperLink.h"
#include "InputBlocker.h"
#include "KeyboardDevice.h"
#include "Keyboardhandler.h"
#include "TestEnv.h"

#include <QLineEdit>
#include <QTest>

#include <X11/keysym.h>

using namespace tvl;

// The stop keys on a real X server: keys typed through XTest arrive as an on-screen keyboard's
// would.
namespace {

class Client final : public KeyboardHook {
public:
    int escapes = 0;
    int others = 0;
    std::function<void()> onStop;
    bool CaughtEscape() override
    {
        ++escapes;
        if (onStop)
            onStop();
        return false;
    }
    bool CaughtAltCtrlDel() override
    {
        ++others;
        if (onStop)
            onStop();
        return false;
    }
};

} // namespace

class TestX11KeyboardHook : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        UnhookKeyboard();
        SetKeyboardHandler(nullptr);
    }

    // An injecting device's keys are the tutorial's only while its helper types; at other
    // times an on-screen keyboard is typing, and its stop keys stop the lesson.
    void injectedKeysStopUnlessTheHelperTypes()
    {
        test::TestEnv env;
        Client client;
        SetKeyboardHandler(&client);
        // No helper has run: the keys are someone's.
        HelperLink link;
        QVERIFY(!link.HelperIsTyping());
        HookKeyboard(isInjectingDeviceName, [&link] { return link.HelperIsTyping(); });
        QVERIFY(IsKeyboardHooked());
        QVERIFY(x11Keyboard().type(KeyStroke{XK_Escape}));
        QTRY_COMPARE(client.escapes, 2); // down and up
        QVERIFY(x11Keyboard().type(KeyStroke{XK_Delete}));
        QTRY_COMPARE(client.others, 2);
        UnhookKeyboard();

        // While the helper types, the same keys are its own.
        bool typing = true;
        HookKeyboard(isInjectingDeviceName, [&typing] { return typing; });
        QVERIFY(x11Keyboard().type(KeyStroke{XK_Escape}));
        QVERIFY(x11Keyboard().type(KeyStroke{'c', false, false, true}));
        QTest::qWait(300);
        QCOMPARE(client.escapes, 2);
        QCOMPARE(client.others, 2);
        typing = false;
        QVERIFY(x11Keyboard().type(KeyStroke{XK_Escape}));
        QTRY_COMPARE(client.escapes, 4);
    }

    // The stop unhooks from inside the watcher's own report, and from inside the input
    // blocker's question about the same key: the watcher goes only once both have returned, and
    // the key that stopped reaches the program.
    void unhookInsideTheStopKey_data()
    {
        QTest::addColumn<bool>("blocking");
        QTest::newRow("watcher") << false;
        QTest::newRow("watcher and blocker") << true;
    }
    void unhookInsideTheStopKey()
    {
        QFETCH(bool, blocking);
        test::TestEnv env;
        Client client;
        InputBlocker blocker(InputBlocker::fromKeyboardWatcher());
        client.onStop = [&blocker] {
            blocker.setActive(false);
            UnhookKeyboard();
        };
        SetKeyboardHandler(&client);
        QLineEdit edit;
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.activateWindow();
        QTRY_VERIFY(edit.hasFocus());
        for (int round = 0; round < 3; ++round) {
            // XTest counted as a user's device, as a real keyboard is.
            HookKeyboard([](const QString&) { return false; });
            QVERIFY(IsKeyboardHooked());
            blocker.setActive(blocking);
            const int before = client.escapes;
            QVERIFY(x11Keyboard().type(KeyStroke{XK_Escape}));
            QTRY_VERIFY(client.escapes > before);
            QVERIFY(!IsKeyboardHooked());
            QVERIFY(!KeyboardWatcher());
            QTest::qWait(50);
        }
        // Typing goes on normally once the watcher is gone.
        QVERIFY(x11Keyboard().type(KeyStroke{'a'}));
        QTRY_COMPARE(edit.text(), QStringLiteral("a"));
    }
};

QTEST_MAIN(TestX11KeyboardHook)
#include "tst_x11_keyboardhook.moc"
