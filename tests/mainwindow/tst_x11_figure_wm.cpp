#include "AgentControl.h"
#include "AgentSpeech.h"
#include "AppPaths.h"
#include "BuiltPrograms.h"
#include "Frm_Main.h"
#include "Frm_Tutorial.h"
#include "Mdl_Agent.h"
#include "Mdl_Forms.h"
#include "Mdl_Opts.h"
#include "PointerDevice.h"
#include "SingleInstance.h"
#include "X11Desktop.h"
#include "X11WindowStack.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace tvl;

// The assistant's figure as a user meets it on a desktop with a window manager: where it stands
// when the tutorial player first opens, and how the manager lists and places its window (no
// task of its own, on every desktop). Each row runs on an X server of its own, in a child process
// (this program started again in one of its child modes) that starts the program's window with
// the assistant and prints what it saw; the rows go side by side.
namespace {

constexpr int kChildBoundMs = 120000;
constexpr long kEveryDesktop = 0xFFFFFFFFL;

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString yesNo(bool on)
{
    return on ? QStringLiteral("yes") : QStringLiteral("no");
}

// The program's own start with the assistant, its figure and its voice, taking later starts'
// files when given the instance; the window in the middle of the screen, shown.
std::unique_ptr<Frm_Main> startWithTheAssistant(SingleInstance* instance = nullptr)
{
    auto w = std::make_unique<Frm_Main>();
    Frm_Main::StartupServices services;
    services.makeAgent = [] { return new AgentControl(AgentCharsFolder(), makeDesktopSpeech()); };
    services.instance = instance;
    services.endProgram = [] {};
    if (!w->Form_Load(services)) {
        say(QStringLiteral("FAIL the main window did not start"));
        return nullptr;
    }
    w->move(QGuiApplication::primaryScreen()->geometry().center() - QPoint(w->width() / 2, w->height() / 2));
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get(), 20000)) {
        say(QStringLiteral("FAIL the main window was not shown"));
        return nullptr;
    }
    return w;
}

// The figure's window, when it is on the screen as the server has it.
std::optional<QRect> figurePlace()
{
    if (!AgentChar || !AgentChar->window()->isVisible())
        return std::nullopt;
    return windowPlace(AgentChar->window()->winId());
}

// The main window started as above, once its figure is on the screen; the start-up's welcome
// is cut short (not waited for).
std::unique_ptr<Frm_Main> startWithTheFigureShown(SingleInstance* instance = nullptr)
{
    std::unique_ptr<Frm_Main> w = startWithTheAssistant(instance);
    if (!w)
        return nullptr;
    if (!QTest::qWaitFor([] { return figurePlace().has_value(); }, 20000)) {
        say(QStringLiteral("FAIL the figure did not show"));
        return nullptr;
    }
    AgentChar->StopAll();
    return w;
}

// ---- Child: the player opened from the menu while the start-up's welcome is said ----------------

// Looks every 50 ms, from the moment the player is on the screen, whether the figure's window
// lies over one of its buttons or a click on one would go elsewhere.
class PlayerWatch {
public:
    PlayerWatch()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start(50);
    }
    qint64 sinceShown() const { return m_shown.isValid() ? m_shown.elapsed() : -1; }
    void stop() { m_timer.stop(); }
    QString report() const
    {
        QString line = QStringLiteral("looks %1 covered %2 unreachable %3")
                           .arg(m_looks)
                           .arg(m_covered)
                           .arg(m_unreachable);
        if (!m_first.isEmpty())
            line += QStringLiteral(" first: ") + m_first;
        return line;
    }

private:
    void look()
    {
        Frm_Tutorial* player = Frm_Tutorial::current();
        const std::optional<QRect> at =
            player && player->isVisible() ? windowPlace(player->winId()) : std::nullopt;
        if (!at)
            return;
        if (!m_shown.isValid())
            m_shown.start();
        ++m_looks;
        const std::optional<QRect> figure = figurePlace();
        QStringList covered, unreachable;
        for (QLabel* b : player->Img_Btn) {
            const QRect r(at->topLeft() + b->mapTo(player, QPoint(0, 0)), b->size());
            if (figure && figure->intersects(r))
                covered << b->toolTip();
            if (!clickReaches(player->winId(), r.center()))
                unreachable << b->toolTip();
        }
        m_covered += covered.isEmpty() ? 0 : 1;
        m_unreachable += unreachable.isEmpty() ? 0 : 1;
        if (m_first.isEmpty() && !(covered.isEmpty() && unreachable.isEmpty()))
            m_first = QStringLiteral("+%1 ms covered [%2] unreachable [%3] figure at %4,%5")
                          .arg(m_shown.elapsed())
                          .arg(covered.join(QLatin1Char(',')), unreachable.join(QLatin1Char(',')))
                          .arg(figure ? figure->x() : -1)
                          .arg(figure ? figure->y() : -1);
    }

    QTimer m_timer;
    QElapsedTimer m_shown;
    int m_looks = 0;
    int m_covered = 0;
    int m_unreachable = 0;
    QString m_first;
};

// Prints "queued <n>" (what the figure still had to say), the watch's line, "next lesson <lesson
// shown after a real click on the button>", "stands on the player's edge <yes|no>".
int firstOpen()
{
    const std::unique_ptr<Frm_Main> w = startWithTheAssistant();
    if (!w)
        return 2;
    // The figure shows and begins its welcome, which takes half a minute.
    if (!QTest::qWaitFor([] { return figurePlace().has_value() && AgentChar->pendingRequests() > 2; },
                         20000)) {
        say(QStringLiteral("FAIL the figure did not show with its welcome"));
        return 2;
    }
    say(QStringLiteral("queued %1").arg(AgentChar->pendingRequests()));
    PlayerWatch watch;
    QAction* tutorial = w->findChild<QAction*>(QStringLiteral("mnu_Tutorial"));
    tutorial->trigger();
    if (!QTest::qWaitFor([&] { return watch.sinceShown() >= 6000; }, 20000)) {
        say(QStringLiteral("FAIL the player was not shown"));
        return 2;
    }
    watch.stop();
    say(watch.report());
    QPointer<Frm_Tutorial> player = Frm_Tutorial::current();
    QLabel* next = player->Img_Btn[5];
    const std::optional<QRect> at = windowPlace(player->winId());
    if (!at) {
        say(QStringLiteral("FAIL the player is gone"));
        return 2;
    }
    const QPoint centre = at->topLeft() + next->mapTo(player, next->rect().center());
    PointerDevice& pointer = x11Pointer();
    pointer.moveTo(centre.x(), centre.y());
    pointer.button(1, true);
    pointer.button(1, false);
    (void)QTest::qWaitFor([&] { return !player || player->Cmb_Lesson->currentIndex() != 0; }, 3000);
    say(QStringLiteral("next lesson %1").arg(player ? player->Cmb_Lesson->currentIndex() + 1 : 0));
    // Where the figure ends: on the player's top edge (its frame's), over its right edge by 25.
    const std::optional<QRect> figure = figurePlace();
    const QRect frame = player->frameGeometry();
    const bool onEdge =
        figure && figure->bottom() + 1 == frame.top() && figure->right() == frame.right() + 25;
    say(QStringLiteral("stands on the player's edge %1").arg(yesNo(onEdge)));
    if (!onEdge)
        say(QStringLiteral("figure %1,%2 %3x%4, player's frame %5,%6 %7x%8")
                .arg(figure ? figure->x() : -1)
                .arg(figure ? figure->y() : -1)
                .arg(figure ? figure->width() : -1)
                .arg(figure ? figure->height() : -1)
                .arg(frame.x())
                .arg(frame.y())
                .arg(frame.width())
                .arg(frame.height()));
    return 0;
}

// ---- Child: how the window manager keeps the figure's window --------------------------------------

// "<what>: taskbar <yes|no> pager <yes|no> desktop <all|n>", once the manager has the figure's
// marks (or after 5 s, with what it has then).
void reportMarks(const char* what)
{
    const quint64 id = AgentChar->window()->winId();
    auto skips = [id](const char* state) { return test::windowHasState(id, state); };
    (void)QTest::qWaitFor(
        [&] {
            return windowViewable(id) && skips("_NET_WM_STATE_SKIP_TASKBAR") &&
                   skips("_NET_WM_STATE_SKIP_PAGER") &&
                   test::windowCardinal("_NET_WM_DESKTOP", id) == kEveryDesktop;
        },
        5000);
    const long desktop = test::windowCardinal("_NET_WM_DESKTOP", id);
    say(QStringLiteral("%1: taskbar %2 pager %3 desktop %4")
            .arg(QLatin1String(what), yesNo(!skips("_NET_WM_STATE_SKIP_TASKBAR")),
                 yesNo(!skips("_NET_WM_STATE_SKIP_PAGER")),
                 desktop == kEveryDesktop ? QStringLiteral("all") : QString::number(desktop)));
}

// The figure as shown at the start, hidden and shown again, then the main window brought over
// to another desktop (as a later start brings it): one reportMarks line each, and "on the
// other desktop: figure shown <yes|no>".
int marks()
{
    const std::unique_ptr<Frm_Main> w = startWithTheFigureShown();
    if (!w)
        return 2;
    reportMarks("shown");
    const quint64 id = AgentChar->window()->winId();
    AgentChar->Hide(true);
    if (!QTest::qWaitFor(
            [&] { return !AgentChar->Visible() && !windowViewable(id) && test::windowManagerCaughtUp(); },
            10000)) {
        say(QStringLiteral("FAIL the figure did not hide"));
        return 2;
    }
    AgentChar->Show(true);
    if (!QTest::qWaitFor([] { return figurePlace().has_value(); }, 10000)) {
        say(QStringLiteral("FAIL the figure did not show again"));
        return 2;
    }
    reportMarks("shown again");
    if (test::windowCardinal("_NET_NUMBER_OF_DESKTOPS") < 2) {
        say(QStringLiteral("FAIL the window manager has one desktop"));
        return 2;
    }
    test::sendToRoot("_NET_CURRENT_DESKTOP", 1);
    if (!QTest::qWaitFor([] { return test::windowCardinal("_NET_CURRENT_DESKTOP") == 1; }, 10000)) {
        say(QStringLiteral("FAIL no other desktop"));
        return 2;
    }
    presentToUser(w->winId());
    const bool mainHere = QTest::qWaitFor([&] { return windowViewable(w->winId()); }, 10000);
    (void)QTest::qWaitFor([&] { return windowViewable(id); }, 3000);
    say(QStringLiteral("on the other desktop: main window %1, figure shown %2")
            .arg(yesNo(mainHere), yesNo(windowViewable(id))));
    reportMarks("on the other desktop");
    return 0;
}

// ---- Child: "show desktop", then the program started again ---------------------------------------

// The figure shown, or hidden before (`hidden`); "show desktop", then the real program started
// again without a file, as a user starts it from a menu: "after a later start: main window
// shown <yes|no>, figure shown <yes|no>".
int showDesktopThenStartAgain(bool hidden)
{
    // Where the real program looks for the running one: the desktop's runtime folder.
    SingleInstance instance(AppId(), qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/tarvelon"));
    if (!instance.IsFirstInstance({})) {
        say(QStringLiteral("FAIL not the first instance: ") + instance.errorString());
        return 2;
    }
    const std::unique_ptr<Frm_Main> w = startWithTheFigureShown(&instance);
    if (!w)
        return 2;
    const quint64 figure = AgentChar->window()->winId();
    if (hidden) {
        AgentChar->Hide(true);
        if (!QTest::qWaitFor([&] { return !AgentChar->Visible() && !windowViewable(figure); }, 10000)) {
            say(QStringLiteral("FAIL the figure did not hide"));
            return 2;
        }
    }
    test::sendToRoot("_NET_SHOWING_DESKTOP", 1);
    if (!QTest::qWaitFor([&] { return !windowViewable(w->winId()) && !windowViewable(figure); }, 10000)) {
        say(QStringLiteral("FAIL the window manager did not show the desktop"));
        return 2;
    }
    QProcess later;
    later.setProcessChannelMode(QProcess::ForwardedChannels);
    later.start(test::builtProgram("tarvelon"), QStringList());
    if (!QTest::qWaitFor([&] { return later.state() == QProcess::NotRunning; }, 30000) ||
        later.exitStatus() != QProcess::NormalExit || later.exitCode() != 0) {
        say(QStringLiteral("FAIL the later start did not end with 0"));
        return 2;
    }
    const bool mainShown = QTest::qWaitFor([&] { return windowViewable(w->winId()); }, 10000);
    // Whatever the window manager was asked for the main window, it has done.
    if (!test::windowManagerCaughtUp()) {
        say(QStringLiteral("FAIL the window manager does not answer"));
        return 2;
    }
    const bool figureShown =
        hidden ? windowViewable(figure) : QTest::qWaitFor([&] { return windowViewable(figure); }, 3000);
    say(QStringLiteral("after a later start: main window shown %1, figure shown %2")
            .arg(yesNo(mainShown), yesNo(figureShown)));
    return 0;
}

int runChild(const QString& mode, const QString& home)
{
    AppPaths::setOverride(home, QString());
    AppPaths::ensureUserDirs();
    // As the program starts: the defaults measured on this screen (the figure's stored place at
    // its bottom right, where the player opens too).
    installScreenSizeHook();
    SetDefaultOptions();
    if (mode == QLatin1String("show-desktop") || mode == QLatin1String("show-desktop-hidden"))
        return showDesktopThenStartAgain(mode == QLatin1String("show-desktop-hidden"));
    return mode == QLatin1String("first-open") ? firstOpen() : marks();
}

// ---- The parent ---------------------------------------------------------------------------------------

struct Run : test::DesktopRun {
    QString mode;
    QSize screen;
};

} // namespace

class TestX11FigureWm : public QObject {
    Q_OBJECT

    std::vector<std::unique_ptr<Run>> m_runs;

private slots:
    void initTestCase()
    {
        const QString missing = test::missingDesktopPrograms();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("icewm")).isEmpty(),
                 "icewm not installed (scripts/common.sh installs it)");
        auto add = [this](const QString& name, const QString& mode, const QString& manager, QSize screen) {
            auto r = std::make_unique<Run>();
            r->name = name;
            r->mode = mode;
            r->screen = screen;
            r->windowManager = manager;
            m_runs.push_back(std::move(r));
        };
        add(QStringLiteral("first open"), QStringLiteral("first-open"), QStringLiteral("openbox"),
            QSize(1440, 900));
        add(QStringLiteral("marks on openbox"), QStringLiteral("marks"), QStringLiteral("openbox"),
            QSize(1280, 800));
        // A manager with a taskbar of its own, which lists every window not marked otherwise.
        add(QStringLiteral("marks on icewm"), QStringLiteral("marks"), QStringLiteral("icewm"),
            QSize(1280, 800));
        // "Show desktop", then the program started again: openbox, which brings back only the
        // window a later start activates.
        add(QStringLiteral("show desktop, figure shown"), QStringLiteral("show-desktop"),
            QStringLiteral("openbox"), QSize(1280, 800));
        add(QStringLiteral("show desktop, figure hidden"), QStringLiteral("show-desktop-hidden"),
            QStringLiteral("openbox"), QSize(1280, 800));
        for (auto& r : m_runs)
            r->start(r->screen, {QStringLiteral("--figure-child"), r->mode, r->home.path()},
                     QProcess::SeparateChannels);
    }

    void cleanupTestCase()
    {
        for (auto& r : m_runs)
            r->end();
    }

    // The player opened from the menu while the figure still says the start-up's welcome: from
    // the moment the player is on the screen the figure's window covers none of its buttons, a
    // real click on "Next Lesson" reaches it, and the figure ends on the player's top edge.
    void playerOpensClearOfTheFigure()
    {
        Run* r = Run::named(m_runs, QStringLiteral("first open"));
        QVERIFY(r);
        const QStringList lines = r->finish(kChildBoundMs);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(lines.size() >= 4, qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY2(lines[0].startsWith(QLatin1String("queued ")), qPrintable(lines[0]));
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^looks (\\d+) covered 0 unreachable 0$")).match(lines[1]);
        QVERIFY2(m.hasMatch(), qPrintable(lines[1]));
        QVERIFY2(m.captured(1).toInt() >= 20, qPrintable(lines[1])); // looked through the first seconds
        QCOMPARE(lines[2], QStringLiteral("next lesson 2"));
        QVERIFY2(lines[3] == QStringLiteral("stands on the player's edge yes"),
                 qPrintable(lines.mid(3).join(QLatin1Char('\n'))));
    }

    // The figure is no task of its own and goes wherever the user goes: left out of the taskbar
    // and the pager and on every desktop, when shown, when shown again after hiding, and after
    // the main window was brought to another desktop, where the figure is shown too.
    void figureIsMarkedForTheManager_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("openbox") << QStringLiteral("marks on openbox");
        QTest::newRow("icewm") << QStringLiteral("marks on icewm");
    }
    void figureIsMarkedForTheManager()
    {
        QFETCH(QString, name);
        Run* r = Run::named(m_runs, name);
        QVERIFY(r);
        const QStringList lines = r->finish(kChildBoundMs);
        if (QTest::currentTestFailed())
            return;
        const QStringList expected{
            QStringLiteral("shown: taskbar no pager no desktop all"),
            QStringLiteral("shown again: taskbar no pager no desktop all"),
            QStringLiteral("on the other desktop: main window yes, figure shown yes"),
            QStringLiteral("on the other desktop: taskbar no pager no desktop all"),
        };
        QCOMPARE(lines, expected);
    }

    // "Show desktop", then the program started again without a file: the main window comes
    // back, and the figure with it when the user had it shown; one hidden before stays hidden.
    void figureComesBackWithTheWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("figure");
        QTest::newRow("shown") << QStringLiteral("show desktop, figure shown") << QStringLiteral("yes");
        QTest::newRow("hidden") << QStringLiteral("show desktop, figure hidden") << QStringLiteral("no");
    }
    void figureComesBackWithTheWindow()
    {
        QFETCH(QString, name);
        QFETCH(QString, figure);
        Run* r = Run::named(m_runs, name);
        QVERIFY(r);
        const QStringList lines = r->finish(kChildBoundMs);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(
            lines,
            QStringList{
                QStringLiteral("after a later start: main window shown yes, figure shown %1").arg(figure)});
    }
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--figure-child"));
    if (at >= 0 && at + 2 < args.size())
        return runChild(args[at + 1], args[at + 2]);
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(kChildBoundMs + 60000));
    TestX11FigureWm t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_x11_figure_wm.moc"
