/*
 * Tests the tutorial player's keyboard stop and input blocking. FilterKey sends Escape, Delete and
 * Alt or Control keys to the handler registered with SetKeyboardHandler, but never swallows a key
 * and ignores injected ones. The device watcher picks injecting devices out of an id and name
 * list, keysyms map to virtual-key codes, and hooking without an X server fails without error.
 * InputBlocker asks its callback about each key and click, and drops the ones it reports as not
 * injected. cleanup clears the handler after each test, so the next test starts with none.
 */
#include "InputBlocker.h"
#include "Keyboardhandler.h"
#include "RawKeyWatcher.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <X11/keysym.h>

using namespace tvl;

namespace {

// Records each stop callback that fires as "esc" or "acd", so a test can check which one FilterKey
// chose and that it was called only once.
class Client final : public KeyboardHook {
public:
    QStringList calls;
    bool CaughtEscape() override
    {
        calls << QStringLiteral("esc");
        return false;
    }
    bool CaughtAltCtrlDel() override
    {
        calls << QStringLiteral("acd");
        return false;
    }
};

} // namespace

class TestKeyboardHook : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function and data row; without it the handler would still point at
    // filterKey's stack-local Client after that test returns.
    void cleanup() { SetKeyboardHandler(nullptr); }

    // Escape gives "esc" on press and release, even with Control down; Delete, keypad Delete and
    // any key with Alt or Control give "acd"; injected keys give nothing, whatever modifier is
    // held.
    void filterKey_data()
    {
        QTest::addColumn<quint32>("keysym");
        QTest::addColumn<bool>("press");
        QTest::addColumn<bool>("injected");
        QTest::addColumn<bool>("altDown");
        QTest::addColumn<bool>("controlDown");
        QTest::addColumn<QString>("call");
        QTest::newRow("Escape down") << quint32(XK_Escape) << true << false << false << false << "esc";
        QTest::newRow("Escape up") << quint32(XK_Escape) << false << false << false << false << "esc";
        QTest::newRow("Escape with Control: Escape only")
            << quint32(XK_Escape) << true << false << false << true << "esc";
        QTest::newRow("Delete") << quint32(XK_Delete) << true << false << false << false << "acd";
        QTest::newRow("keypad Delete") << quint32(XK_KP_Delete) << false << false << false << false << "acd";
        QTest::newRow("Alt itself") << quint32(XK_Alt_L) << true << false << true << false << "acd";
        QTest::newRow("Alt+letter") << quint32(XK_c) << true << false << true << false << "acd";
        QTest::newRow("Control+letter") << quint32(XK_a) << true << false << false << true << "acd";
        QTest::newRow("plain letter") << quint32(XK_a) << true << false << false << false << "";
        QTest::newRow("Enter") << quint32(XK_Return) << true << false << false << false << "";
        QTest::newRow("injected Escape") << quint32(XK_Escape) << true << true << false << false << "";
        QTest::newRow("injected Alt+C") << quint32(XK_c) << true << true << true << false << "";
        QTest::newRow("injected Delete") << quint32(XK_Delete) << true << true << false << false << "";
    }
    void filterKey()
    {
        QFETCH(quint32, keysym);
        QFETCH(bool, press);
        QFETCH(bool, injected);
        QFETCH(bool, altDown);
        QFETCH(bool, controlDown);
        QFETCH(QString, call);
        const KeyInfo info = keyInfoFor(keysym, 9, press, injected, altDown, 1234);
        // A release carries KeyFlag::Up and a press leaves it clear, so the press column really
        // reaches the flags.
        QCOMPARE(info.flags & KeyFlag::Up, press ? 0u : KeyFlag::Up);

        // No client: every key passes.
        QVERIFY(!FilterKey(info, controlDown));

        Client c;
        SetKeyboardHandler(&c);
        QVERIFY(!FilterKey(info, controlDown)); // no key is ever swallowed
        // At most one call per key: for Escape with Control down, only "esc" is recorded and the
        // Control rule does not also fire.
        QCOMPARE(c.calls, call.isEmpty() ? QStringList() : QStringList{call});
    }

    // The watcher tells the user's devices from XTest's by id; the rule is the device name.
    void injectingDevicesById()
    {
        const QList<std::pair<int, QString>> xvfb{
            {2, "Virtual core pointer"},         {3, "Virtual core keyboard"},
            {4, "Virtual core XTEST pointer"},   {5, "Virtual core XTEST keyboard"},
            {6, "AT Translated Set 2 keyboard"}, {7, "Logitech USB Receiver"}};
        // The default name rule marks only the two XTEST devices, ids 4 and 5; a rule that rejects
        // every name gives an empty set.
        QCOMPARE(injectingDevices(xvfb), (QSet<int>{4, 5}));
        QCOMPARE(injectingDevices(xvfb, [](const QString&) { return false; }), QSet<int>());
        QVERIFY(!isInjectingDeviceName(QStringLiteral("Virtual core keyboard")));
    }

    void virtualKeys_data()
    {
        QTest::addColumn<quint32>("keysym");
        QTest::addColumn<quint32>("vk");
        QTest::newRow("Escape") << quint32(XK_Escape) << Vk::Escape;
        QTest::newRow("Delete") << quint32(XK_Delete) << Vk::Delete;
        QTest::newRow("right Control") << quint32(XK_Control_R) << Vk::Control;
        QTest::newRow("AltGr") << quint32(XK_ISO_Level3_Shift) << Vk::Menu;
        // Letters and digits map to their uppercase ASCII codes (a and Z give 0x41 and 0x5A, 7
        // gives 0x37); F1 has no mapping and gives 0.
        QTest::newRow("a") << quint32(XK_a) << quint32(0x41);
        QTest::newRow("Z") << quint32(XK_Z) << quint32(0x5A);
        QTest::newRow("7") << quint32(XK_7) << quint32(0x37);
        QTest::newRow("F1") << quint32(XK_F1) << quint32(0);
    }
    void virtualKeys()
    {
        QFETCH(quint32, keysym);
        QTEST(vkFromKeysym(keysym), "vk");
    }

    void hookWithoutAnXServerFailsQuietly()
    {
        // Offscreen test: no display to watch. The lesson plays without the keyboard stop.
        if (qEnvironmentVariableIsSet("DISPLAY"))
            QSKIP("an X server is available here");
        HookKeyboard();
        QVERIFY(!IsKeyboardHooked());
        // Calling UnhookKeyboard a second time shows that unhooking with nothing hooked is
        // harmless.
        UnhookKeyboard();
        UnhookKeyboard();
        QVERIFY(!IsKeyboardHooked());
    }

    // The user's keys and clicks stop at the blocker; injected ones reach the widgets.
    void blockerDropsTheUsersInputOnly()
    {
        bool injected = false;
        QList<std::tuple<bool, quint32, bool>> asked;
        // The callback gets (is a key, detail, press) and returns whether the event was injected;
        // returning the test's own flag lets one blocker cover both phases.
        InputBlocker blocker([&](bool key, quint32 detail, bool press) {
            asked.append({key, detail, press});
            return injected;
        });
        QWidget w;
        auto* edit = new QLineEdit(&w);
        auto* button = new QPushButton(QStringLiteral("&Go"), &w);
        button->move(0, 40);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy clicked(button, &QPushButton::clicked);
        edit->setFocus();

        // Sends the press and release straight to the line edit with a chosen scan code, which the
        // blocker reports as the key's detail.
        auto type = [&](Qt::Key key, const QString& text, quint32 scan) {
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, scan, 0, 0, text);
            QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, scan, 0, 0, text);
            QApplication::sendEvent(edit, &down);
            QApplication::sendEvent(edit, &up);
        };
        blocker.setActive(true);
        type(Qt::Key_A, QStringLiteral("a"), 38);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(edit->text(), QString());
        QCOMPARE(clicked.count(), 0);
        QVERIFY(asked.contains(std::make_tuple(true, quint32(38), true)));
        // The mouse click is asked as a non-key event with X button 1 and press true.
        QVERIFY(asked.contains(std::make_tuple(false, quint32(1), true)));

        injected = true;
        type(Qt::Key_B, QStringLiteral("b"), 56);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(edit->text(), QStringLiteral("b"));
        QCOMPARE(clicked.count(), 1);

        // Inactive: nothing is asked, everything passes.
        blocker.setActive(false);
        injected = false;
        asked.clear();
        type(Qt::Key_C, QStringLiteral("c"), 54);
        // "bc" shows that the injected b stayed and the blocked a never reached the edit.
        QCOMPARE(edit->text(), QStringLiteral("bc"));
        QVERIFY(asked.isEmpty());
    }
};

QTEST_MAIN(TestKeyboardHook)
#include "tst_keyboardhook.moc"
