#include "AppPaths.h"
#include "BuiltPrograms.h"
#include "Frm_Main.h"
#include "Mdl_Opts.h"
#include "ScriptedPrompter.h"
#include "SingleInstance.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// Xlib's macros clash with Qt's headers: Xlib comes last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace tvl;

// The program started again from a desktop that gives it a startup id (DESKTOP_STARTUP_ID), as
// a file manager or a launcher does: the running window is activated at the time of the user's
// action the id carries, named as that startup's answer, and the startup is ended so that the
// desktop's busy cursor stops. On a bare X server: this test stands in for the window manager
// as far as the program looks for one, and reads on the root what the program asks it.
namespace {

// A client of the display that reads what is sent to the root window: the requests to the
// window manager and the startup-notification messages, put together from their pieces.
class RootWatch {
public:
    RootWatch() : m_dpy(XOpenDisplay(nullptr))
    {
        if (!m_dpy)
            return;
        XSelectInput(m_dpy, DefaultRootWindow(m_dpy), SubstructureNotifyMask | PropertyChangeMask);
        XSetWindowAttributes attrs{};
        attrs.event_mask = PropertyChangeMask;
        m_clock = XCreateWindow(m_dpy, DefaultRootWindow(m_dpy), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                                CopyFromParent, CWEventMask, &attrs);
        XSync(m_dpy, False);
    }
    ~RootWatch()
    {
        if (m_dpy)
            XCloseDisplay(m_dpy);
    }
    RootWatch(const RootWatch&) = delete;
    RootWatch& operator=(const RootWatch&) = delete;

    Display* display() const { return m_dpy; }

    struct Activation {
        unsigned long window = 0;
        long source = 0;
        unsigned long time = 0;
    };
    QList<Activation> activations;
    QList<QByteArray> startupMessages;

    // The server's time now.
    unsigned long serverTime()
    {
        XChangeProperty(m_dpy, m_clock, XInternAtom(m_dpy, "_TST_CLOCK", False), XA_CARDINAL, 32,
                        PropModeAppend, nullptr, 0);
        XSync(m_dpy, False);
        unsigned long time = 0;
        XEvent e{};
        while (XCheckTypedWindowEvent(m_dpy, m_clock, PropertyNotify, &e))
            time = e.xproperty.time;
        return time;
    }

    void read()
    {
        const Atom active = XInternAtom(m_dpy, "_NET_ACTIVE_WINDOW", False);
        const Atom begin = XInternAtom(m_dpy, "_NET_STARTUP_INFO_BEGIN", False);
        const Atom more = XInternAtom(m_dpy, "_NET_STARTUP_INFO", False);
        XSync(m_dpy, False);
        while (XPending(m_dpy)) {
            XEvent e{};
            XNextEvent(m_dpy, &e);
            if (e.type != ClientMessage)
                continue;
            const XClientMessageEvent& m = e.xclient;
            if (m.message_type == active && m.format == 32) {
                activations.append(
                    {m.window, m.data.l[0], static_cast<unsigned long>(m.data.l[1]) & 0xFFFFFFFFUL});
            } else if ((m.message_type == begin || m.message_type == more) && m.format == 8) {
                // Pieces of one message come from one window; a piece of no begun message is
                // dropped, as a listener drops it.
                if (m.message_type == begin)
                    m_pieces[m.window] = QByteArray();
                else if (!m_pieces.contains(m.window))
                    continue;
                QByteArray& text = m_pieces[m.window];
                text += QByteArray(m.data.b, 20);
                if (const qsizetype end = text.indexOf('\0'); end >= 0) {
                    startupMessages.append(text.left(end));
                    m_pieces.remove(m.window);
                }
            }
        }
    }

    void clear()
    {
        read();
        activations.clear();
        startupMessages.clear();
    }

private:
    Display* m_dpy = nullptr;
    Window m_clock = 0;
    QHash<unsigned long, QByteArray> m_pieces;
};

// A window's UTF-8 text property, or "<none>".
QByteArray utf8Property(Display* dpy, unsigned long window, const char* name)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QByteArray value("<none>");
    if (XGetWindowProperty(dpy, window, XInternAtom(dpy, name, False), 0, 4096, False,
                           XInternAtom(dpy, "UTF8_STRING", False), &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
        value = QByteArray(reinterpret_cast<const char*>(data), qsizetype(count));
    if (data)
        XFree(data);
    return value;
}

} // namespace

class TestX11LaterStart : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_program;
    std::optional<test::TestEnv> m_home;
    std::optional<RootWatch> m_watch;
    std::optional<test::ScriptedPrompter> m_prompter;
    std::optional<SingleInstance> m_instance;
    std::unique_ptr<Frm_Main> m_window;
    Window m_check = 0;

    QString runDir() const { return m_root.filePath(QStringLiteral("run/tarvelon")); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_program = test::builtProgram("tarvelon");
        if (!QFileInfo(m_program).isExecutable())
            QSKIP("the program is not built");
        for (const char* d : {"run", "work"})
            QVERIFY(QDir().mkpath(m_root.filePath(QLatin1String(d))));
        QVERIFY(QFile::setPermissions(m_root.filePath(QStringLiteral("run")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_watch.emplace();
        Display* dpy = m_watch->display();
        QVERIFY(dpy);

        // What the program takes for a window manager: the check window on the root, naming
        // itself.
        const Window root = DefaultRootWindow(dpy);
        m_check = XCreateSimpleWindow(dpy, root, -10, -10, 1, 1, 0, 0, 0);
        const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
        for (const Window on : {root, m_check})
            XChangeProperty(dpy, on, check, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&m_check), 1);
        XSync(dpy, False);

        // The running program.
        m_home.emplace();
        SetDefaultOptions();
        m_prompter.emplace();
        m_instance.emplace(AppId(), runDir());
        m_window = std::make_unique<Frm_Main>();
        Frm_Main::StartupServices services;
        services.instance = &*m_instance;
        services.endProgram = [] {};
        QVERIFY(m_window->Form_Load(services));
        QCOMPARE(m_instance->role(), SingleInstance::Role::First);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Managed, as a manager marks the windows it manages: a normal window.
        const long state[2] = {1, 0};
        const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
        XChangeProperty(dpy, Window(m_window->winId()), wmState, wmState, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(state), 2);
        XSync(dpy, False);
        // A time of the user's action a little in the past must exist on this server.
        QTRY_VERIFY_WITH_TIMEOUT(m_watch->serverTime() > 5000, 10000);
    }

    void cleanupTestCase()
    {
        if (m_window) {
            m_window->uFlag = true;
            m_window->close();
            m_window.reset();
        }
        m_instance.reset();
        m_prompter.reset();
        m_home.reset();
        if (m_watch && m_watch->display() && m_check) {
            Display* dpy = m_watch->display();
            XDeleteProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False));
            XDestroyWindow(dpy, m_check);
            XSync(dpy, False);
        }
        m_watch.reset();
    }

    // "%1" in the id stands for the time of the user's action: `ago` ms before the server's
    // time now (negative: ahead of it, which no action on this server can be).
    void laterStartIsAnsweredAtTheUsersTime_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("ago");
        QTest::addColumn<bool>("atIdsTime");
        QTest::addColumn<QByteArray>("removeMessage");

        QTest::newRow("a launcher's id")
            << QStringLiteral("tst-launcher-7-host-tarvelon_TIME%1") << 3000 << true
            << QByteArray("remove: ID=\"tst-launcher-7-host-tarvelon_TIME%1\"");
        QTest::newRow("quotes, spaces and a backslash in it")
            << QStringLiteral("tst \"quoted\" \\ launch, longer than one piece_TIME%1") << 1000 << true
            << QByteArray("remove: ID=\"tst \\\"quoted\\\" \\\\ launch, longer than one piece_TIME%1\"");
        QTest::newRow("a time ahead of the server's")
            << QStringLiteral("tst-ahead_TIME%1") << -100000000 << false
            << QByteArray("remove: ID=\"tst-ahead_TIME%1\"");
        QTest::newRow("an id without a time")
            << QStringLiteral("tst-no-time") << 0 << false << QByteArray("remove: ID=\"tst-no-time\"");
        QTest::newRow("no id") << QString() << 0 << false << QByteArray();
    }
    void laterStartIsAnsweredAtTheUsersTime()
    {
        QFETCH(QString, id);
        QFETCH(int, ago);
        QFETCH(bool, atIdsTime);
        QFETCH(QByteArray, removeMessage);
        RootWatch& watch = *m_watch;
        const unsigned long window = m_window->winId();
        watch.clear();
        const unsigned long now = watch.serverTime();
        const quint32 userTime = quint32(now - ago);
        id.replace(QStringLiteral("%1"), QString::number(userTime));
        removeMessage.replace("%1", QByteArray::number(userTime));

        QProcess later;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_root.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.filePath(QStringLiteral("config")));
        if (id.isEmpty())
            env.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        else
            env.insert(QStringLiteral("DESKTOP_STARTUP_ID"), id);
        later.setProcessEnvironment(env);
        later.setWorkingDirectory(m_root.filePath(QStringLiteral("work")));
        later.setProcessChannelMode(QProcess::ForwardedChannels);
        later.start(m_program, {});
        // Our event loop runs meanwhile: the running program answers from it.
        QVERIFY(QTest::qWaitFor([&] { return later.state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(later.exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.exitCode(), 0);

        auto activation = [&]() -> std::optional<RootWatch::Activation> {
            watch.read();
            for (const RootWatch::Activation& a : watch.activations)
                if (a.window == window)
                    return a;
            return std::nullopt;
        };
        QVERIFY2(QTest::qWaitFor([&] { return activation().has_value(); }, 10000),
                 "the running window was not activated");
        const RootWatch::Activation a = *activation();
        QCOMPARE(a.source, 1L); // an application's request, weighed against the user's input
        if (atIdsTime) {
            QCOMPARE(a.time, static_cast<unsigned long>(userTime));
        } else {
            // The server's time when the start reached the running program.
            QVERIFY2(a.time >= now && a.time != userTime, qPrintable(QString::number(a.time)));
        }

        if (removeMessage.isEmpty()) {
            // Nothing of a launch to end: give a message a moment to show that should not come.
            QTest::qWait(300);
            watch.read();
            QCOMPARE(watch.startupMessages, QList<QByteArray>());
            return;
        }
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         watch.read();
                         return !watch.startupMessages.isEmpty();
                     },
                     10000),
                 "the startup was not ended");
        QCOMPARE(watch.startupMessages, QList<QByteArray>{removeMessage});
        QCOMPARE(utf8Property(watch.display(), window, "_NET_STARTUP_ID"), id.toUtf8());
    }
};

QTEST_MAIN(TestX11LaterStart)
#include "tst_x11_laterstart.moc"
