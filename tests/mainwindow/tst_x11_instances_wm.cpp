#include "AppPaths.h"
#include "BuiltPrograms.h"
#include "ContentsFixture.h"
#include "Frm_Main.h"
#include "Frm_TipOfDay.h"
#include "Frm_Tutorial.h"
#include "Frm_WScreen.h"
#include "Mdl_Forms.h"
#include "Mdl_Opts.h"
#include "PointerDevice.h"
#include "ScriptedPrompter.h"
#include "SingleInstance.h"
#include "WidgetPrompter.h"
#include "X11Desktop.h"
#include "X11WindowStack.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <X11/Xlib.h>

using namespace tvl;

// The running program as a user meets it on a desktop with a window manager (openbox): its
// windows put away on another desktop or by "show desktop", then the program started again with
// a file, as a file manager starts it. Each row runs on an X server of its own, in a child
// process (this program started again in its first-instance mode) that plays the running
// instance; the later start is the real program.
namespace {

constexpr int kChildBoundMs = 120000;

// ---- The child: the running instance on the display it was given ------------------------------

void say(const char* format, const QString& what = QString())
{
    std::printf(format, qPrintable(what));
    std::printf("\n");
    std::fflush(stdout);
}

bool failWith(const QString& what)
{
    say("FAIL %s", what);
    return false;
}

// The window is where a user sees it: viewable, not minimised (a compositing manager keeps a
// minimised window mapped), on the desktop shown now.
bool seenOnCurrentDesktop(QWidget* w)
{
    if (!windowViewable(w->winId()) || test::windowHasState(w->winId(), "_NET_WM_STATE_HIDDEN"))
        return false;
    const long desktop = test::windowCardinal("_NET_WM_DESKTOP", w->winId());
    return desktop == 0xFFFFFFFFL || desktop == test::windowCardinal("_NET_CURRENT_DESKTOP");
}

// The later start: the real program with a file; it hands the file over and ends with 0.
bool startAgainWith(const QString& file)
{
    QProcess later;
    later.setProcessChannelMode(QProcess::ForwardedChannels);
    later.start(test::builtProgram("tarvelon"), {file});
    if (!QTest::qWaitFor([&] { return later.state() == QProcess::NotRunning; }, 30000)) {
        later.kill();
        later.waitForFinished();
        return failWith(QStringLiteral("the later start did not end"));
    }
    if (later.exitStatus() != QProcess::NormalExit || later.exitCode() != 0)
        return failWith(QStringLiteral("the later start ended with %1").arg(later.exitCode()));
    return true;
}

// The later start while the window asks whether to quit: it waits for the answer, and the
// user's Cancel lets it hand its file over and end with 0.
bool startAgainDuringTheQuitQuestion(Frm_Main& w, SingleInstance& instance, test::ScriptedPrompter& prompter,
                                     const QString& file)
{
    QProcess later;
    later.setProcessChannelMode(QProcess::ForwardedChannels);
    bool waited = false;
    prompter.answerIndex(2); // Cancel: the program keeps running
    prompter.whileOpen([&] {
        later.start(test::builtProgram("tarvelon"), {file});
        waited = QTest::qWaitFor([&] { return instance.waitingCount() == 1; }, 20000) &&
                 later.state() == QProcess::Running;
    });
    w.setSessionModified(true);
    Opts.PromptSSonQuit = true;
    w.close();
    if (w.unloaded())
        return failWith(QStringLiteral("the window ended after Cancel"));
    if (!QTest::qWaitFor([&] { return later.state() == QProcess::NotRunning; }, 30000)) {
        later.kill();
        later.waitForFinished();
        return failWith(QStringLiteral("the later start did not end after the answer"));
    }
    if (!waited)
        return failWith(QStringLiteral("the later start did not wait for the quit question's answer"));
    if (later.exitStatus() != QProcess::NormalExit || later.exitCode() != 0)
        return failWith(QStringLiteral("the later start ended with %1").arg(later.exitCode()));
    return true;
}

// A double click as the user makes it, with the real pointer of this display.
bool doubleClickOnTipsOk(Frm_Main& w)
{
    QPointer<Frm_TipOfDay> tip = qobject_cast<Frm_TipOfDay*>(FindForm(QStringLiteral("Frm_TipOfDay")));
    QPointer<Frm_WScreen> welcome = qobject_cast<Frm_WScreen*>(FindForm(QStringLiteral("Frm_WScreen")));
    if (!tip || !welcome)
        return failWith(QStringLiteral("the tip or the welcome screen did not open"));
    auto okCentre = [&] { return tip->Cmd_Ok->mapToGlobal(tip->Cmd_Ok->rect().center()); };
    // Placed by the window manager and in front, where Qt knows it is.
    if (!QTest::qWaitFor(
            [&] {
                return tip && windowShownAt(tip->winId(), tip->geometry().topLeft()) &&
                       clickReaches(tip->winId(), okCentre());
            },
            20000))
        return failWith(QStringLiteral("the tip's OK cannot be clicked"));
    const QPoint at = okCentre();
    QString beneath = QStringLiteral("none");
    for (int i = 0; i < Frm_WScreen::kButtons; ++i) {
        QLabel* b = welcome->Img_Button[i];
        if (QRect(b->mapToGlobal(QPoint(0, 0)), b->size()).contains(at))
            beneath = Frm_WScreen::ButtonTitle(i);
    }
    say("picture under OK: %s", beneath);

    // Every release the program gets, once each (as its window, before any widget sees it).
    int releases = 0;
    struct Watch : QObject {
        int* seen = nullptr;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::MouseButtonRelease && qobject_cast<QWindow*>(o))
                ++*seen;
            return false;
        }
    } watch;
    watch.seen = &releases;
    qApp->installEventFilter(&watch);
    PointerDevice& pointer = x11Pointer();
    pointer.moveTo(at.x(), at.y());
    // The second click comes as a user's does, once the first has closed the tip and well within
    // the double-click time: onto the window beneath.
    const quint64 tipId = tip->winId();
    pointer.button(1, true);
    pointer.button(1, false);
    // Gone with its frame: the window manager has taken that away too.
    const bool closed = QTest::qWaitFor(
        [&] { return !tip && !windowViewable(tipId) && welcome && clickReaches(welcome->winId(), at); },
        10000);
    // A choice started by the second click may wait for the user in a loop of its own: the
    // failure is told from inside it.
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (!welcome || !welcome->isVisible() || Frm_Tutorial::current()) {
            say("FAIL the second click started a welcome screen's choice");
            std::_Exit(1);
        }
    });
    watchdog.start(20);
    pointer.button(1, true);
    pointer.button(1, false);
    const bool bothArrived = QTest::qWaitFor([&] { return releases >= 2; }, 10000);
    qApp->removeEventFilter(&watch);
    if (!closed)
        return failWith(QStringLiteral("the tip did not close"));
    if (!bothArrived)
        return failWith(QStringLiteral("the clicks did not arrive (%1 releases)").arg(releases));
    QCoreApplication::processEvents();
    if (!welcome || !welcome->isVisible() || Frm_Tutorial::current())
        return failWith(QStringLiteral("the second click started a welcome screen's choice"));
    if (!w.isVisible() || w.isEnabled())
        return failWith(QStringLiteral("the main window is not waiting under the welcome screen"));
    return true;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size())
        return true;
    return failWith(QStringLiteral("cannot write ") + path);
}

// Where the user sees it whole: the window manager has done what it was asked, and the window
// lies inside the screen.
bool insideTheScreen(QWidget* w)
{
    if (!test::windowManagerCaughtUp())
        return failWith(QStringLiteral("the window manager does not answer"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    std::optional<QRect> at;
    const bool inside = QTest::qWaitFor(
        [&] {
            at = windowPlace(w->winId());
            return at && screen.contains(*at);
        },
        5000);
    if (at)
        say("main window at %s",
            QStringLiteral("%1,%2 %3x%4").arg(at->x()).arg(at->y()).arg(at->width()).arg(at->height()));
    return inside || failWith(QStringLiteral("the main window is not inside the screen"));
}

// A second later start while the first one's bitmap question is still open, the desktop shown
// meanwhile: the window comes back at once, and the second file opens once the question is
// answered.
bool secondStartDuringTheQuestion(Frm_Main& w, test::ScriptedPrompter& prompter, const QString& work)
{
    const QString picture = work + QStringLiteral("/picture.bmp");
    const QString notes = work + QStringLiteral("/notes.txt");
    if (!writeFile(picture, QByteArray("BM") + QByteArray(64, '\0')) || !writeFile(notes, "a note"))
        return false;
    bool done = false;
    bool seen = false;
    QString failure;
    prompter.cancel(); // the bitmap question, once the second start has been handed over
    prompter.whileOpen([&] {
        const auto finished = qScopeGuard([&] { done = true; });
        test::sendToRoot("_NET_SHOWING_DESKTOP", 1);
        if (!QTest::qWaitFor([&] { return !windowViewable(w.winId()); }, 20000)) {
            failure = QStringLiteral("the window manager did not put the main window away");
            return;
        }
        if (!startAgainWith(notes)) {
            failure = QStringLiteral("the second later start failed");
            return;
        }
        seen = QTest::qWaitFor([&] { return seenOnCurrentDesktop(&w); }, 15000);
    });
    if (!startAgainWith(picture))
        return false;
    if (!QTest::qWaitFor([&] { return done; }, 60000))
        return failWith(QStringLiteral("the bitmap question was not asked"));
    if (!failure.isEmpty())
        return failWith(failure);
    say("seen while the question was open: %s", seen ? QStringLiteral("yes") : QStringLiteral("no"));
    if (!seen)
        return failWith(QStringLiteral("the second later start did not bring the window back"));
    if (!QTest::qWaitFor([&] { return test::findRow(w, 0, QStringLiteral("notes.txt")) != 0; }, 15000))
        return failWith(QStringLiteral("the second file was not opened after the question"));
    return insideTheScreen(&w);
}

// Another program's window, on a connection of its own, which the window manager is asked to
// activate as a task list does: the user works there when starting the program again.
class OtherProgramWindow {
public:
    ~OtherProgramWindow()
    {
        if (m_dpy) {
            XDestroyWindow(m_dpy, m_window);
            XCloseDisplay(m_dpy);
        }
    }
    bool activate()
    {
        m_dpy = XOpenDisplay(nullptr);
        if (!m_dpy)
            return false;
        m_window = XCreateSimpleWindow(m_dpy, DefaultRootWindow(m_dpy), 20, 20, 300, 120, 0, 0,
                                       WhitePixel(m_dpy, 0));
        XStoreName(m_dpy, m_window, "another program");
        XMapWindow(m_dpy, m_window);
        XSync(m_dpy, False);
        // Asked until the manager has taken the window over and given it the focus.
        return QTest::qWaitFor(
            [&] {
                test::askWindowManagerToActivate(m_window);
                QTest::qWait(100);
                return QApplication::activeWindow() == nullptr;
            },
            10000);
    }

private:
    Display* m_dpy = nullptr;
    Window m_window = 0;
};

// A later start whose file is empty: the program says so in a real box, which the user closes.
// The window manager gives the focus back to the main window then; the welcome screen, which
// holds the disabled main window, is still above it. With `fromOtherProgram` the user works in
// another program meanwhile: the box belongs to the main window then, and the manager raises the
// main window with it, over the welcome screen.
bool welcomeAboveAfterAMessage(Frm_Main& w, const QString& work, bool fromOtherProgram)
{
    WidgetPrompter real;
    setPrompter(&real);
    // The program's boxes belong to its main window, as the program sets them up.
    WidgetPrompter::setOwner(&w);
    const auto back = qScopeGuard([] {
        WidgetPrompter::setOwner(nullptr);
        setPrompter(nullptr);
    });
    QPointer<QWidget> welcome = FindForm(QStringLiteral("Frm_WScreen"));
    if (!welcome || !QTest::qWaitFor([&] { return welcome && windowViewable(welcome->winId()); }, 20000))
        return failWith(QStringLiteral("the welcome screen did not open"));
    const QString empty = work + QStringLiteral("/empty.txt");
    if (!writeFile(empty, QByteArray()))
        return false;
    // The box is closed as the user closes it, a moment after the server shows it (once read).
    bool boxSeen = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QDialog*>(top);
                box && box != welcome && box->isVisible() && windowViewable(box->winId())) {
                closer.stop();
                QTimer::singleShot(1000, box, [box, &boxSeen] {
                    boxSeen = true;
                    box->close();
                });
            }
    });
    OtherProgramWindow other;
    if (fromOtherProgram && !other.activate())
        return failWith(QStringLiteral("another program's window did not take the focus"));
    closer.start(50);
    if (!startAgainWith(empty))
        return false;
    if (!QTest::qWaitFor([&] { return boxSeen; }, 20000))
        return failWith(QStringLiteral("the program said nothing of the empty file"));
    if (!welcome || !welcome->isVisible())
        return failWith(QStringLiteral("the welcome screen went away"));
    if (!test::windowManagerCaughtUp())
        return failWith(QStringLiteral("the window manager does not answer"));
    const QPoint at = (w.frameGeometry() & welcome->frameGeometry()).center();
    const bool above = QTest::qWaitFor([&] { return welcome && clickReaches(welcome->winId(), at); }, 5000);
    say("welcome above the main window: %s", above ? QStringLiteral("yes") : QStringLiteral("no"));
    return above || failWith(QStringLiteral("the main window lies over the welcome screen"));
}

// The window dragged by its title bar, with the real pointer, until its lower part lies below
// the screen's bottom edge, as a user may leave it: a manager that keeps a program's own moves
// inside the screen (mutter) lets the user's go beyond it.
bool dragBelowTheScreen(QWidget* w)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    std::optional<QRect> at;
    auto below = [&] {
        at = windowPlace(w->winId());
        return at && at->bottom() > screen.bottom();
    };
    // A busy manager may miss the start of a drag: the user drags again.
    for (int attempt = 0; attempt < 3 && !below(); ++attempt) {
        if (!test::windowManagerCaughtUp())
            return failWith(QStringLiteral("the window manager does not answer"));
        // Qt learns the frame from the manager a moment after the window shows.
        auto titleBar = [w] { return w->geometry().top() - w->frameGeometry().top(); };
        if (!QTest::qWaitFor([&] { return titleBar() > 4; }, 5000))
            return failWith(QStringLiteral("the window has no title bar to drag"));
        const QRect frame = w->frameGeometry();
        const QPoint from(frame.center().x(), frame.top() + titleBar() / 2);
        const int by = screen.bottom() - frame.bottom() + 150;
        PointerDevice& pointer = x11Pointer();
        pointer.moveTo(from.x(), from.y());
        QTest::qWait(150);
        pointer.button(1, true);
        for (int step = 1; step <= 10; ++step) {
            QTest::qWait(50);
            pointer.moveTo(from.x(), from.y() + by * step / 10);
        }
        QTest::qWait(150);
        pointer.button(1, false);
        (void)QTest::qWaitFor(below, 3000);
    }
    if (!below())
        return failWith(QStringLiteral("the window could not be dragged below the screen"));
    say("dragged to %s",
        QStringLiteral("%1,%2 %3x%4").arg(at->x()).arg(at->y()).arg(at->width()).arg(at->height()));
    return true;
}

// The running instance: sets the scene, lets the later start hand a file over, checks the result.
// A scene named "... on mutter" is played as "..." on a desktop with mutter.
bool playFirstInstance(QString scene, const QString& work)
{
    scene.remove(QStringLiteral(" on mutter"));
    test::ScriptedPrompter prompter;
    SetDefaultOptions();
    Opts.ShowWScreen = scene == QLatin1String("welcome") || scene == QLatin1String("tip") ||
                       scene.startsWith(QLatin1String("welcome after a message"));
    Opts.ShowTipOfDay = scene == QLatin1String("tip");
    SingleInstance instance;
    if (!instance.IsFirstInstance({}))
        return failWith(QStringLiteral("not the first instance: ") + instance.errorString());
    auto w = std::make_unique<Frm_Main>();
    // The window goes without the quit questions about what the hand-over added.
    const auto quietEnd = qScopeGuard([&w] {
        w->uFlag = true;
        w->close();
    });
    Frm_Main::StartupServices services;
    services.instance = &instance;
    services.guidanceWindows = true;
    services.endProgram = [] {};
    if (!w->Form_Load(services))
        return failWith(QStringLiteral("the main window did not start"));
    w->show();
    if (!QTest::qWaitFor([&] { return seenOnCurrentDesktop(w.get()); }, 20000))
        return failWith(QStringLiteral("the main window did not show"));

    if (scene == QLatin1String("tip"))
        return doubleClickOnTipsOk(*w);
    if (scene == QLatin1String("second start during a question"))
        return secondStartDuringTheQuestion(*w, prompter, work);
    if (scene.startsWith(QLatin1String("welcome after a message")))
        return welcomeAboveAfterAMessage(*w, work, scene.endsWith(QLatin1String("another program")));

    if (scene == QLatin1String("another desktop"))
        test::sendToRoot("_NET_CURRENT_DESKTOP", 1);
    else if (scene == QLatin1String("show desktop"))
        test::sendToRoot("_NET_SHOWING_DESKTOP", 1);
    else if (scene == QLatin1String("minimized"))
        w->showMinimized();
    else if (scene == QLatin1String("minimized below the screen")) {
        if (!dragBelowTheScreen(w.get()))
            return false;
        w->showMinimized();
    } else if (scene == QLatin1String("shaded"))
        test::changeWindowState(w->winId(), true, "_NET_WM_STATE_SHADED");
    else if (scene == QLatin1String("socket removed") && !QFile::remove(instance.socketPath()))
        return failWith(QStringLiteral("cannot remove the socket"));
    const bool shaded = scene == QLatin1String("shaded");
    const bool putAway = scene != QLatin1String("welcome") && scene != QLatin1String("socket removed") &&
                         scene != QLatin1String("quit question");
    const bool minimized = scene.startsWith(QLatin1String("minimized"));
    auto isPutAway = [&] {
        if (shaded)
            return test::windowHasState(w->winId(), "_NET_WM_STATE_SHADED");
        // A compositing manager (mutter) keeps a minimised window mapped: its state tells.
        if (minimized)
            return test::windowHasState(w->winId(), "_NET_WM_STATE_HIDDEN");
        return !windowViewable(w->winId());
    };
    if (putAway && !QTest::qWaitFor(isPutAway, 20000))
        return failWith(QStringLiteral("the window manager did not put the main window away"));

    const QString notes = work + QStringLiteral("/notes.txt");
    QFile f(notes);
    if (!f.open(QIODevice::WriteOnly) || f.write("a note") != 6)
        return failWith(QStringLiteral("cannot write ") + notes);
    f.close();
    if (scene == QLatin1String("quit question")) {
        if (!startAgainDuringTheQuitQuestion(*w, instance, prompter, notes))
            return false;
    } else if (!startAgainWith(notes)) {
        return false;
    }
    const bool arrived = QTest::qWaitFor(
        [&] {
            return seenOnCurrentDesktop(w.get()) &&
                   !test::windowHasState(w->winId(), "_NET_WM_STATE_SHADED") &&
                   test::findRow(*w, 0, QStringLiteral("notes.txt"));
        },
        15000);
    say("main window viewable %s", windowViewable(w->winId()) ? QStringLiteral("yes") : QStringLiteral("no"));
    say("on desktop %s", QStringLiteral("%1 of current %2")
                             .arg(test::windowCardinal("_NET_WM_DESKTOP", w->winId()))
                             .arg(test::windowCardinal("_NET_CURRENT_DESKTOP")));
    say("listed %s",
        test::findRow(*w, 0, QStringLiteral("notes.txt")) ? QStringLiteral("yes") : QStringLiteral("no"));
    if (!arrived)
        return failWith(QStringLiteral("the handed-over file is not in a window the user sees"));
    if (!insideTheScreen(w.get()))
        return false;

    if (scene == QLatin1String("welcome")) {
        QWidget* welcome = FindForm(QStringLiteral("Frm_WScreen"));
        if (!welcome || !welcome->isVisible())
            return failWith(QStringLiteral("the welcome screen went away"));
        // Everything asked of the window manager before the file opened has been done.
        if (!test::windowManagerCaughtUp())
            return failWith(QStringLiteral("the window manager does not answer"));
        const QPoint at = (w->frameGeometry() & welcome->frameGeometry()).center();
        if (!clickReaches(welcome->winId(), at))
            return failWith(QStringLiteral("the main window lies over the welcome screen"));
    }
    return true;
}

// ---- The parent: a display with a window manager, the child on it -----------------------------

using Run = test::DesktopRun;

void startRun(Run& r)
{
    QDir(r.home.path()).mkpath(QStringLiteral("work"));
    r.start(QSize(1200, 800),
            {QStringLiteral("--first-instance"), r.name, r.home.path() + QStringLiteral("/work")},
            QProcess::MergedChannels);
}

const QStringList kScenes{QStringLiteral("another desktop"),
                          QStringLiteral("show desktop"),
                          QStringLiteral("minimized"),
                          QStringLiteral("minimized on mutter"),
                          QStringLiteral("minimized below the screen"),
                          QStringLiteral("minimized below the screen on mutter"),
                          QStringLiteral("shaded"),
                          QStringLiteral("welcome"),
                          QStringLiteral("second start during a question"),
                          QStringLiteral("welcome after a message"),
                          QStringLiteral("welcome after a message, in another program"),
                          QStringLiteral("tip"),
                          QStringLiteral("quit question"),
                          QStringLiteral("socket removed")};

} // namespace

class TestX11InstancesWm : public QObject {
    Q_OBJECT

    std::vector<std::unique_ptr<Run>> m_runs;

private slots:
    void initTestCase()
    {
        const QString missing = test::missingDesktopPrograms();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        if (!QFileInfo(test::builtProgram("tarvelon")).isExecutable())
            QSKIP("the program is not built");
        // Every row starts at once, each on a display of its own.
        for (const QString& scene : kScenes) {
            auto r = std::make_unique<Run>();
            r->name = scene;
            if (scene.endsWith(QLatin1String(" on mutter")))
                r->windowManager = QStringLiteral("mutter");
            m_runs.push_back(std::move(r));
        }
        for (auto& r : m_runs)
            startRun(*r);
    }

    void cleanupTestCase()
    {
        for (auto& r : m_runs)
            r->end();
    }

    // The running window put away as a window manager puts it away (mutter, a compositing
    // manager, keeps a minimised window mapped); a later start with a file brings it back on the
    // desktop the user is on, whole and inside the screen (one minimised while it reached below
    // the screen too), with the file in its list and "show desktop" left. A window the main
    // window waits on stays in front of it. A later start while the first one's question is
    // still open brings the window back too. A later start while the window asks whether to quit
    // waits for the answer (Cancel) and its file is not lost; one after the socket was removed
    // still reaches the running window.
    void laterStartShowsTheRunningWindow_data()
    {
        QTest::addColumn<QString>("scene");
        for (const char* scene :
             {"another desktop", "show desktop", "minimized", "minimized on mutter",
              "minimized below the screen", "minimized below the screen on mutter", "shaded", "welcome",
              "second start during a question", "welcome after a message",
              "welcome after a message, in another program", "quit question", "socket removed"})
            QTest::newRow(scene) << QString::fromLatin1(scene);
    }
    void laterStartShowsTheRunningWindow()
    {
        QFETCH(QString, scene);
        Run* r = Run::named(m_runs, scene);
        QVERIFY(r);
        r->finish(kChildBoundMs);
    }

    // A double click on the tip's OK: the first click closes the tip, the second lands on the
    // welcome screen beneath and must not start the picture it falls on.
    void doubleClickOnTheTipsOk()
    {
        Run* r = Run::named(m_runs, QStringLiteral("tip"));
        QVERIFY(r);
        r->finish(kChildBoundMs);
    }
};

int main(int argc, char* argv[])
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const qsizetype at = args.indexOf(QStringLiteral("--first-instance"));
    if (at >= 0 && at + 2 < args.size()) {
        QApplication app(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        if (!AppPaths::ensureUserDirs())
            return 2;
        return playFirstInstance(args[at + 1], args[at + 2]) ? 0 : 1;
    }
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(kChildBoundMs + 60000));
    TestX11InstancesWm t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_x11_instances_wm.moc"
