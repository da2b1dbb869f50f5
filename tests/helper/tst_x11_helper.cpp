#include "BuiltPrograms.h"
#include "ForwardingPrompter.h"
#include "Frm_Main.h"
#include "HelperCommandLine.h"
#include "HelperLink.h"
#include "ImageSlots.h"
#include "InputBlocker.h"
#include "KeyNotation.h"
#include "Keyboardhandler.h"
#include "Mdl_Mouse.h"
#include "Mdl_Opts.h"
#include "ScriptedPrompter.h"
#include "SettingsStore.h"
#include "TestEnv.h"
#include "TutorialDialogs.h"
#include "WidgetPrompter.h"
#include "X11Stacking.h"
#include "X11WindowFinder.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <X11/keysym.h>

#include <memory>
#include <thread>

// Xlib's macros clash with Qt's names: Xlib comes last, and the one class that needs it is
// defined right below it, before its macros are taken back.
#include <X11/Xlib.h>

namespace {

// What a click-to-focus window manager does: a synchronous grab of the left button on a
// window, so that a press there freezes the pointer until the manager has focused the window
// and lets the press through (after `holdMs`). Meanwhile the release waits in the server.
class ClickToFocusGrab {
public:
    ClickToFocusGrab(quint64 window, int holdMs) : m_dpy(XOpenDisplay(nullptr)), m_window(window)
    {
        if (!m_dpy)
            return;
        XGrabButton(m_dpy, Button1, AnyModifier, static_cast<Window>(window), False, ButtonPressMask,
                    GrabModeSync, GrabModeAsync, 0, 0);
        XSync(m_dpy, False);
        m_thread = std::thread([this, holdMs] {
            XEvent e{};
            XNextEvent(m_dpy, &e);
            m_pressed = e.type == ButtonPress;
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            XAllowEvents(m_dpy, ReplayPointer, CurrentTime);
            XUngrabButton(m_dpy, Button1, AnyModifier, static_cast<Window>(m_window));
            XSync(m_dpy, False);
        });
    }
    ~ClickToFocusGrab()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_dpy)
            XCloseDisplay(m_dpy);
    }
    bool valid() const { return m_dpy != nullptr; }
    // Waits for the grab to have taken a press and let it through.
    bool passedPress()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_pressed;
    }

private:
    Display* m_dpy = nullptr;
    quint64 m_window = 0;
    bool m_pressed = false;
    std::thread m_thread;
};

} // namespace

#undef Bool
#undef None
#undef Status
#undef Success
#undef Always
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#undef Expose
#undef ButtonPress
#undef ButtonRelease

using namespace tvl;
using test::ScriptedPrompter;

// On a real X server: the pointer clicks, the window lookup, the helper program answering the
// program's own dialogs, and the stop key.
namespace {

// Real file dialogs and the real custom message box, scripted answers for everything else.
class DialogPrompter final : public test::ForwardingPrompter {
public:
    explicit DialogPrompter(ScriptedPrompter& inner) : ForwardingPrompter(inner), m_inner(inner)
    {
        setPrompter(this);
    }
    ~DialogPrompter() override { setPrompter(&m_inner); }
    int customBox(const QString& c, const QString& t, const QList<MsgBoxButton>& b, MsgIcon i, bool* d,
                  bool n) override
    {
        return m_real.customBox(c, t, b, i, d, n);
    }
    QStringList openFiles(const QString& c, const QString& s, const QString& f, bool m) override
    {
        return m_real.openFiles(c, s, f, m);
    }

private:
    ScriptedPrompter& m_inner;
    WidgetPrompter m_real;
    // What the lesson player does with every dialog while a lesson plays.
    HelperDialogPreparer m_prepare;
};

// A 24-bit bitmap of w x h pixels in one colour.
QByteArray smallBmp(int w, int h)
{
    const int row = (w * 3 + 3) & ~3;
    QByteArray b(54 + row * h, '\0');
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, b.data() + at); };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, quint32(b.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, quint32(w));
    put32(22, quint32(h));
    qToLittleEndian<quint16>(1, b.data() + 26);
    qToLittleEndian<quint16>(24, b.data() + 28);
    put32(34, quint32(row * h));
    for (int i = 54; i < b.size(); ++i)
        b[i] = char(i * 7);
    return b;
}

QString helperPath()
{
    return test::builtProgram("mentorvox-helper");
}

MouseHost realMouse()
{
    return MouseHost{&x11Pointer(), [] { return false; }, [] { QCoreApplication::processEvents(); }};
}

class StopClient final : public KeyboardHook {
public:
    explicit StopClient(LinkStatus& status) : m_status(status) {}
    int escapes = 0;
    bool CaughtEscape() override
    {
        ++escapes;
        m_status.WritePStatus(PlayerStatus::StopRequested);
        return false;
    }

private:
    LinkStatus& m_status;
};

} // namespace

class TestX11Helper : public QObject {
    Q_OBJECT
    // The lesson's side of the link, new for each test.
    std::unique_ptr<HelperLink> m_link;

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server (run under xvfb-run)");
    }
    void init()
    {
        SettingsStore::resetAll();
        m_link = std::make_unique<HelperLink>();
        SetDefaultOptions();
    }
    void cleanup() { m_link.reset(); }

    void moveMouseClicksARealButton()
    {
        QWidget w;
        w.setWindowTitle(QStringLiteral("Pointer test"));
        w.setGeometry(200, 150, 300, 200);
        auto* button = new QPushButton(QStringLiteral("Press"), &w);
        button->setGeometry(180, 120, 100, 40);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy clicked(button, &QPushButton::clicked);

        const QPoint target = button->mapToGlobal(button->rect().center());
        QVERIFY(MoveMouse(target.x(), target.y(), 1, 40, realMouse()));
        QPoint at;
        QVERIFY(x11Pointer().position(&at));
        QCOMPARE(at, target);
        MouseClick(quint8(MouseButton::Left), realMouse());
        QTRY_COMPARE(clicked.count(), 1);
        // The right button does not click a push button.
        MouseClick(quint8(MouseButton::Right), realMouse());
        QTest::qWait(100);
        QCOMPARE(clicked.count(), 1);
    }

    // A window manager holds the press on a window it has not focused yet; the pointer moves on
    // right after the click (to a lesson's next target). The click still takes: the release
    // is placed where the press was, not where the pointer went.
    void clickHeldByTheWindowManagerTakes()
    {
        QWidget w;
        w.setWindowTitle(QStringLiteral("Held click"));
        w.setGeometry(200, 150, 300, 200);
        auto* button = new QPushButton(QStringLiteral("Press"), &w);
        button->setGeometry(20, 20, 100, 40);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QSignalSpy clicked(button, &QPushButton::clicked);
        const QPoint target = button->mapToGlobal(button->rect().center());
        const QPoint next = w.mapToGlobal(QPoint(250, 150));
        QVERIFY(MoveMouse(target.x(), target.y(), 0, 1000, realMouse()));

        ClickToFocusGrab grab(w.winId(), 300);
        QVERIFY(grab.valid());
        MouseClick(quint8(MouseButton::Left), realMouse());
        x11Pointer().moveTo(next.x(), next.y());
        QVERIFY(grab.passedPress());
        QTRY_COMPARE(clicked.count(), 1);
    }

    void finderPicksTheTopmostWindowOfThatTitle()
    {
        QWidget below, above, other, hidden;
        below.setWindowTitle(QStringLiteral("Tarvelon"));
        below.setGeometry(50, 60, 200, 100);
        above.setWindowTitle(QStringLiteral("Tarvelon"));
        above.setGeometry(300, 200, 150, 120);
        other.setWindowTitle(QStringLiteral("Tarvelon 2"));
        other.setGeometry(10, 10, 50, 50);
        hidden.setWindowTitle(QStringLiteral("Tarvelon"));
        for (QWidget* w : {&hidden, &below, &above, &other}) {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
        }
        hidden.hide();
        QTest::qWait(100);

        auto found = findWindowByTitle(QStringLiteral("Tarvelon"));
        QVERIFY(found);
        QCOMPARE(found->id, quint64(above.winId()));
        QCOMPARE(QRect(found->left, found->top, found->right - found->left, found->bottom - found->top),
                 above.frameGeometry());

        test::raiseWindow(below.winId());
        QTRY_VERIFY(findWindowByTitle(QStringLiteral("Tarvelon")) &&
                    findWindowByTitle(QStringLiteral("Tarvelon"))->id == quint64(below.winId()));
        QVERIFY(!findWindowByTitle(QStringLiteral("tarvelon")));
        QVERIFY(!findWindowByTitle(QStringLiteral("No such window")));

        // By id: the window's rectangle, and nothing for an id that is no window.
        auto byId = windowById(above.winId());
        QVERIFY(byId);
        QCOMPARE(byId->left, above.frameGeometry().left());
        QVERIFY(!windowById(0x7ffffff0));

        // The list a helper that found nothing leaves in its log: the topmost first, with its
        // title and whether it is viewable; a window put away as unmapped.
        const QStringList there = describeTopLevelWindows();
        const auto lineOf = [&](const QWidget& w) {
            const QString id = QStringLiteral("0x%1 ").arg(QString::number(quint64(w.winId()), 16));
            for (qsizetype i = 0; i < there.size(); ++i)
                if (there[i].startsWith(id))
                    return i;
            return qsizetype(-1);
        };
        QVERIFY2(lineOf(below) >= 0 && lineOf(above) > lineOf(below), qPrintable(there.join(u'\n')));
        QVERIFY2(there[lineOf(below)].contains(QLatin1String("\"Tarvelon\" viewable at 50,60 200x100")),
                 qPrintable(there[lineOf(below)]));
        if (lineOf(hidden) >= 0)
            QVERIFY2(there[lineOf(hidden)].contains(QLatin1String("unmapped")),
                     qPrintable(there[lineOf(hidden)]));
    }

    // The real helper program answers the program's "Load Key Image" dialog with a path that holds
    // the key notation's special characters, and then presses Alt+C in a "Tarvelon" question.
    void helperAnswersTheProgramsDialogs()
    {
        QVERIFY2(QFile::exists(helperPath()), qPrintable(helperPath()));
        test::TestEnv env;
        ScriptedPrompter scripted;
        std::optional<DialogPrompter> prompter(std::in_place, scripted);
        Frm_Main w;
        WidgetPrompter::setOwner(&w);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        const QString key = env.path(QStringLiteral("my_key (1)+{x}~%.bmp"));
        QFile f(key);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(smallBmp(40, 30));
        f.close();

        SettingsStore::setValue(Setting::HelperStatus, QStringLiteral("2")); // left by an earlier run
        HelperCommand move;
        move.Kind = QStringLiteral("m");
        move.Target = QStringLiteral("Load Key Image");
        move.X = 40;
        move.Y = -40;
        move.Action = QStringLiteral("mm");
        move.MoveDelay = 1;
        move.MoveStep = 20;
        move.Wait = 300;
        HelperCommand type = move;
        type.Kind = QStringLiteral("k");
        type.Action = EscapeKeyText(key) + QStringLiteral("{enter}");
        type.Wait = 100;
        QString why;
        const QStringList commands{EncodeHelperCommand(move, &why), EncodeHelperCommand(type, &why)};
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY2(m_link->RunHelper(helperPath(), commands, &why), qPrintable(why));
        QTimer::singleShot(0, &w, [&w] { w.Cmd_KeyImgLoad_Click(); });
        QVERIFY(m_link->WaitHelperDone(30000));
        QTRY_COMPARE_WITH_TIMEOUT(Img.ImgPath[KeyImage], key, 10000);
        QCOMPARE(SettingsStore::text(Setting::HelperStatus), QStringLiteral("2"));

        // The options dialog's calculation question: "&Calculate Now" is the second button. The
        // helper finds it by its caption, so the main window must not bear the same one (in a
        // lesson a session is loaded by then, whose name the main window's caption carries).
        w.setWindowTitle(QStringLiteral("helper test - Tarvelon"));
        HelperCommand alt = type;
        alt.Target = QStringLiteral("Tarvelon");
        alt.Action = QStringLiteral("%C");
        alt.Wait = 300;
        QVERIFY(m_link->RunHelper(helperPath(), {EncodeHelperCommand(alt)}, &why));
        bool doNotShow = false;
        const int answer = prompter->customBox(
            QStringLiteral("Tarvelon"),
            QStringLiteral("In order to Encrypt, you must Calculate the Useable Space first."),
            {{1, QStringLiteral("&OK")}, {0, QStringLiteral("&Calculate Now")}}, MsgIcon::Information,
            &doNotShow, false);
        QCOMPARE(answer, 1);
        QVERIFY(m_link->WaitHelperDone(30000));
        QCOMPARE(SettingsStore::text(Setting::HelperStatus), QStringLiteral("2"));
        WidgetPrompter::setOwner(nullptr);
        prompter.reset();
    }

    // Keys the tutorial sends itself (XTest) never stop it; the same Escape from any other
    // device does. Xvfb has no keyboard but XTest's, so the second half counts XTest as a user's
    // device to carry one Escape through the whole path: raw event, key map, filter, client.
    void escapeStopsOnlyWhenItIsTheUsers()
    {
        StopClient client(m_link->status());
        SetKeyboardHandler(&client);
        // While the helper types.
        HookKeyboard(isInjectingDeviceName, [] { return true; });
        QVERIFY(IsKeyboardHooked());
        QVERIFY(x11Keyboard().type(KeyStroke{XK_Escape}));
        QVERIFY(x11Keyboard().type(KeyStroke{'c', false, false, true}));
        QTest::qWait(300);
        QCOMPARE(client.escapes, 0);
        QVERIFY(!m_link->status().IsStopRequested());
        UnhookKeyboard();
        QVERIFY(!IsKeyboardHooked());

        HookKeyboard([](const QString&) { return false; });
        QVERIFY(x11Keyboard().type(KeyStroke{XK_Escape}));
        QTRY_COMPARE(client.escapes, 2); // down and up
        m_link->status().Forget();
        QVERIFY(m_link->status().IsStopRequested());
        UnhookKeyboard();
        SetKeyboardHandler(nullptr);
    }

    // Characters the keyboard map lacks are typed through a spare key code, shifted ones with
    // Shift, and the map is the same afterwards. The program is busy while the helper types, as
    // a loaded machine makes it: the borrowed codes must keep their characters until the
    // program has read the keys, however late that is.
    void typesEveryCharacter()
    {
        QLineEdit edit;
        edit.setWindowTitle(QStringLiteral("Typing test"));
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.activateWindow();
        QTRY_VERIFY(edit.hasFocus());
        const QString text = QStringLiteral("aZ:~_{} \u00e9\u20ac\u0416/");
        HelperCommand keys;
        keys.Kind = QStringLiteral("k");
        keys.Target = QStringLiteral("Typing test");
        keys.Action = EscapeKeyText(text);
        QString why;
        QVERIFY2(m_link->RunHelper(helperPath(), {EncodeHelperCommand(keys)}, &why), qPrintable(why));
        QThread::msleep(1500);
        QVERIFY(m_link->WaitHelperDone(30000));
        QTRY_COMPARE(edit.text(), text);
        // The borrowed key codes are free again.
        QVERIFY(!test::keyboardMapHolds(0x01000416));
    }

    // While a lesson plays, the user's keys stay out of the program and the helper's get in.
    void blockerLetsInjectedInputThrough()
    {
        HookKeyboard(isInjectingDeviceName, [] { return true; });
        InputBlocker blocker(InputBlocker::fromKeyboardWatcher());
        QLineEdit edit;
        edit.setWindowTitle(QStringLiteral("Blocker test"));
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.activateWindow();
        QTRY_VERIFY(edit.hasFocus());
        blocker.setActive(true);
        QVERIFY(x11Keyboard().type(KeyStroke{'a'}));
        QTRY_COMPARE(edit.text(), QStringLiteral("a"));
        // A key event that did not come through the server (as a user's would not come from
        // XTest) is dropped.
        QTest::keyClick(&edit, Qt::Key_B);
        QCOMPARE(edit.text(), QStringLiteral("a"));

        // The same for clicks: the tutorial's click through the server reaches the button, one
        // that did not come through it does not.
        QPushButton button(QStringLiteral("Blocked?"));
        button.setGeometry(400, 300, 120, 40);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QSignalSpy clicked(&button, &QPushButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 0);
        const QPoint centre = button.mapToGlobal(button.rect().center());
        QVERIFY(MoveMouse(centre.x(), centre.y(), 0, 1000, realMouse()));
        MouseClick(quint8(MouseButton::Left), realMouse());
        QTRY_COMPARE(clicked.count(), 1);
        blocker.setActive(false);
        UnhookKeyboard();
    }
};

QTEST_MAIN(TestX11Helper)
#include "tst_x11_helper.moc"
