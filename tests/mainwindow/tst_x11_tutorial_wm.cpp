#include "AgentControl.h"
#include "AgentSpeech.h"
#include "AppPaths.h"
#include "ForwardingPrompter.h"
#include "Frm_Main.h"
#include "Frm_Tutorial.h"
#include "HelperLink.h"
#include "KeyboardDevice.h"
#include "Keyboardhandler.h"
#include "MainTutorialHost.h"
#include "Mdl_Agent.h"
#include "Mdl_Bmp.h"
#include "Mdl_Container.h"
#include "Mdl_Engine.h"
#include "Mdl_Key.h"
#include "Mdl_Opts.h"
#include "Mdl_Scan.h"
#include "OptionsLogic.h"
#include "ScreenPixels.h"
#include "SessionFile.h"
#include "TutorialSamples.h"
#include "TutorialTargets.h"
#include "WidgetPrompter.h"
#include "X11Desktop.h"
#include "X11WindowStack.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <X11/keysym.h>

// Xlib's macros clash with Qt's names: Xlib comes last, and the one routine that needs it is
// defined right below it, before its macros are taken back.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Asks the window manager to close a window, as its close button does: it sends the window
// the close request of its own protocol.
bool askWindowManagerToClose(quint64 id)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = static_cast<Window>(id);
    e.xclient.message_type = XInternAtom(dpy, "_NET_CLOSE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = 2; // a pager's request, as for the user's own click
    const bool sent = XSendEvent(dpy, DefaultRootWindow(dpy), False,
                                 SubstructureRedirectMask | SubstructureNotifyMask, &e) != 0;
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return sent;
}

// Whether the top-level window holding `upper` is stacked above the one holding `lower`.
bool stackedAbove(unsigned long upper, unsigned long lower)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    const Window root = DefaultRootWindow(dpy);
    auto topLevel = [&](Window w) -> Window {
        for (int depth = 0; w != 0 && depth < 64; ++depth) {
            Window r = 0, parent = 0;
            Window* children = nullptr;
            unsigned int n = 0;
            if (!XQueryTree(dpy, w, &r, &parent, &children, &n))
                return 0;
            if (children)
                XFree(children);
            if (parent == root)
                return w;
            w = parent;
        }
        return 0;
    };
    const Window up = topLevel(upper), low = topLevel(lower);
    Window r = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    int upAt = -1, lowAt = -1;
    if (up && low && XQueryTree(dpy, root, &r, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i) { // bottom to top
            if (children[i] == up)
                upAt = int(i);
            if (children[i] == low)
                lowAt = int(i);
        }
    }
    if (children)
        XFree(children);
    XCloseDisplay(dpy);
    return upAt >= 0 && lowAt >= 0 && upAt > lowAt;
}

} // namespace

#undef Bool
#undef None
#undef Status
#undef Success
#undef Always

#include <cstdio>
#include <memory>

using namespace tvl;

// The lessons as a user sees them on an ordinary desktop: each on an X server of its own at a
// common screen size, with a real window manager (openbox) placing and stacking the windows,
// and the main window lying where the lessons' tool windows open. Each lesson is played in a
// child process (this program, started again in its lesson mode) so that the runs go side by
// side, each with its own display, pointer, settings and files.
namespace {

constexpr int kChildBoundMs = 420000;

// ---- The child: plays one lesson on the display it was given --------------------------------

// Plays the real dialogs, but keeps the lesson's own word on a stop off the screen (nobody is
// there to close it) and reports it.
class LessonPrompter final : public test::ForwardingPrompter {
public:
    explicit LessonPrompter(Prompter& real) : ForwardingPrompter(real) {}
    MsgAnswer message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& caption,
                      int defaultButton) override
    {
        if (text.startsWith(QLatin1String("The Tutorial Lesson"))) {
            said << text;
            if (!player)
                return MsgAnswer::Ok;
            // Shown as the user sees it: while it is open, whether it lies on top where it
            // stands, and the player above the main window; then it is answered.
            QTimer look;
            QElapsedTimer since;
            since.start();
            QObject::connect(&look, &QTimer::timeout, [&] {
                QMessageBox* box = nullptr;
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (auto* b = qobject_cast<QMessageBox*>(top); b && b->isVisible() && b->text() == text)
                        box = b;
                if (!box)
                    return;
                auto inFront = [](QWidget* w) {
                    return clickReaches(w->windowHandle()->winId(),
                                        ScreenScaleOf(w).toDevice(w->geometry()).center());
                };
                if (!(boxInFront && boxActive && playerInFront)) {
                    boxInFront = inFront(box);
                    boxActive = box->isActiveWindow();
                    playerInFront =
                        player && mainWindow &&
                        stackedAbove(player->windowHandle()->winId(), mainWindow->windowHandle()->winId());
                }
                // Kept open past its few seconds in front: by then it no longer stays above
                // every other window.
                const bool kept = test::windowHasState(box->windowHandle()->winId(), "_NET_WM_STATE_ABOVE");
                if ((boxInFront && boxActive && playerInFront && !kept && since.elapsed() > 5500) ||
                    since.elapsed() > 9000) {
                    boxKeptAbove = kept;
                    look.stop();
                    box->accept();
                }
            });
            look.start(50);
            return ForwardingPrompter::message(text, icon, buttons, caption, defaultButton);
        }
        return ForwardingPrompter::message(text, icon, buttons, caption, defaultButton);
    }
    QStringList said;
    // When set, the word on a stop is shown for real and looked at.
    QPointer<QWidget> player;
    QPointer<QWidget> mainWindow;
    bool boxInFront = false;
    bool boxActive = false; // the user's keys go to it
    bool playerInFront = false;
    bool boxKeptAbove = false; // still above every window once its time in front is over
};

struct ChildArgs {
    int lesson = 0;             // 0..2
    int step = 0;               // the step chosen before Play (later than 0: fast-forward to it)
    int runs = 1;               // played this often, one after the other
    bool stopInOptions = false; // the first run plays the options step, stopped by Escape in it
    bool real = false;          // with speech, as a user hears it
    // A lesson 2 whose decryption fails: the preset is changed behind the lesson's back once
    // the key is entered, so the program answers the decrypt click with its error message.
    bool spoilPreset = false;
    // The player is closed through the window manager: 1 once the lesson's converter is open,
    // 2 while the pointer rests on the toolbar button that opens it, before the click.
    int closePlayer = 0;
    bool covered = false; // a window kept on top covers the main window's upper part
    // After each run: whether the player, minimized while the lesson played, is back where the
    // user sees it, inside the screen.
    bool reportPlayer = false;
};

// Whether the player is back before the user: viewable, and inside the screen as the server
// has it (not only a sliver of its title bar).
bool playerBackOnScreen(QWidget* player)
{
    const quint64 id = player->windowHandle()->winId();
    const QRect screen = ScreenScaleOf(player).toDevice(QGuiApplication::primaryScreen()->geometry());
    // Whatever was asked of the window manager before has been done.
    if (!test::windowManagerCaughtUp())
        return false;
    return QTest::qWaitFor(
        [&] {
            const std::optional<QRect> at = windowPlace(id);
            return at && screen.contains(*at);
        },
        10000);
}

// Plays the lesson; prints one line per run: "run <i> <finished|stopped> <ms> <step> <message>".
int playLessons(const ChildArgs& a)
{
    QString error;
    if (!EnsureTutorialSamples(&error)) {
        std::printf("samples: %s\n", qPrintable(error));
        return 2;
    }
    WidgetPrompter real;
    LessonPrompter prompter(real);
    setPrompter(&prompter);
    auto* w = new Frm_Main;
    if (a.real) {
        // The program's own start, with the assistant (its character and its voice); without
        // the welcome screen and the tip of the day, which wait for the user.
        Frm_Main::StartupServices services;
        services.makeAgent = [] { return new AgentControl(AgentCharsFolder(), makeDesktopSpeech()); };
        if (!w->Form_Load(services)) {
            std::printf("the main window did not start\n");
            return 2;
        }
    }
    // The window manager places the converter and the options window over the main window's
    // middle: the main window lies over their places, at the middle of the screen.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    w->move(screen.center() - QPoint(w->width() / 2, w->height() / 2));
    w->show();
    if (!QTest::qWaitForWindowExposed(w, 20000)) {
        std::printf("main window not shown\n");
        return 2;
    }
    auto* host = w->findChild<MainTutorialHost*>(QStringLiteral("MainTutorialHost"));
    QPointer<Frm_Tutorial> player;
    if (a.real) {
        // As a user starts it: the assistant comes and welcomes, the player opens.
        StartTutorial();
        player = Frm_Tutorial::current();
        std::printf("assistant %s\n", AgentChar ? "speaking" : "missing");
    } else {
        // The speech is left out; every step, click, dialog and pause is played.
        TutorialActions actions;
        actions.speech.speak = [](const QString&, bool) {};
        actions.speech.waitSpeech = [] {};
        player = new Frm_Tutorial(host, w, actions);
        player->show();
    }
    if (!player) {
        std::printf("no player\n");
        return 2;
    }
    // Another program's window kept on top over the main window's toolbar and middle (where a
    // box over the main window opens), and the player below it, over the main window's foot.
    std::unique_ptr<QWidget> cover;
    if (a.covered) {
        const QRect main = w->frameGeometry();
        cover = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        cover->setWindowTitle(QStringLiteral("Kept on top"));
        cover->setGeometry(main.left(), main.top(), main.width(), main.height() * 6 / 10);
        cover->show();
        if (!QTest::qWaitForWindowExposed(cover.get(), 20000)) {
            std::printf("covering window not shown\n");
            return 2;
        }
        player->move(main.left() + 10, main.bottom() - player->frameGeometry().height() - 10);
        prompter.player = player;
        prompter.mainWindow = w;
    }
    int failures = 0;
    for (int run = 0; run < a.runs; ++run) {
        player->Cmb_Lesson->setCurrentIndex(a.lesson);
        player->Cmb_Lesson_Click();
        const bool stopNow = a.stopInOptions && run == 0;
        // The stop comes in the options step (index 2 of every lesson but the third, 3 there).
        player->Cmb_Step->setCurrentIndex(stopNow ? (a.lesson == 2 ? 3 : 2) : a.step);
        prompter.said.clear();
        // A lesson that hangs is stopped as a user would, and counts as not finished.
        bool hung = false;
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, player, [&] {
            hung = true;
            player->tStop();
        });
        bound.start(a.real ? 1800000 : kChildBoundMs - 60000);
        // The user's Escape while the options window is open.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, player, [&] {
            if (!TutorialTargets::optionsWindow())
                return;
            watch.stop();
            UnhookKeyboard();
            HookKeyboard([](const QString&) { return false; }); // XTest counts as the user's keyboard
            x11Keyboard().type(KeyStroke{XK_Escape});
        });
        if (stopNow)
            watch.start(50);
        // Behind the lesson's back, once the key is in: the image no longer decrypts.
        QTimer spoil;
        QObject::connect(&spoil, &QTimer::timeout, player, [&] {
            if (player->Cmb_Step->currentIndex() < 4)
                return;
            spoil.stop();
            const quint8 other = Opts.Presets == PresetBalanced ? PresetMaxSecurity : PresetBalanced;
            ApplyCombination(Opts, PresetValues(other));
            Opts.Presets = other;
        });
        if (a.spoilPreset)
            spoil.start(20);
        // The window manager's close of the player, while the converter the lesson opened is
        // on the screen, or while the pointer rests on the button that opens it.
        QTimer closer;
        bool closeSent = false;
        QObject::connect(&closer, &QTimer::timeout, player, [&] {
            if (!player->isLessonActive())
                return;
            if (a.closePlayer == 1 && !TutorialTargets::imageConverter())
                return;
            const std::optional<QRect> button = host->targetRect(LessonTarget::ToolbarImageConverter);
            if (a.closePlayer == 2 && (!button || !button->contains(QCursor::pos())))
                return;
            closer.stop();
            closeSent = askWindowManagerToClose(player->winId());
        });
        if (a.closePlayer != 0)
            closer.start(50);
        // A stop the lesson did not mean (a key taken for the user's) ends it silently, like its
        // own end: finished means it came to its last step.
        int lastStep = player->Cmb_Step->currentIndex();
        const QMetaObject::Connection stepWatch =
            QObject::connect(player->Cmb_Step, &QComboBox::currentIndexChanged, player,
                             [&](int index) { lastStep = std::max(lastStep, index); });
        QElapsedTimer t;
        t.start();
        player->Img_Btn_Click(2);
        QObject::disconnect(stepWatch);
        const qint64 ms = t.elapsed();
        bound.stop();
        watch.stop();
        spoil.stop();
        closer.stop();
        if (a.closePlayer != 0) {
            // The player goes once the lesson has unwound, and with it what the lesson opened.
            (void)QTest::qWaitFor([&] { return !player && !TutorialTargets::imageConverter(); }, 10000);
            std::printf("run %d closed %lld sent %d player %s converter %s %s\n", run, ms, int(closeSent),
                        player ? "open" : "closed", TutorialTargets::imageConverter() ? "open" : "closed",
                        qPrintable(prompter.said.join(QLatin1Char(' '))));
            std::fflush(stdout);
            if (!closeSent || player || TutorialTargets::imageConverter())
                ++failures;
            break;
        }
        const bool finished = !hung && !stopNow && prompter.said.isEmpty() &&
                              player->Cmb_Step->currentIndex() == 0 &&
                              lastStep == player->Cmb_Step->count() - 1;
        if (!finished && !stopNow && !a.spoilPreset && !a.covered)
            ++failures;
        // One line per run: a message's own line breaks become blanks.
        const QString said = prompter.said.join(QLatin1Char(' ')).simplified();
        std::printf("run %d %s %lld step %d %s\n", run, finished ? "finished" : "stopped", ms,
                    player->Cmb_Step->currentIndex(), qPrintable(hung ? QStringLiteral("(hung)") : said));
        if (a.covered) {
            std::printf("in front: box %s, player %s, box active %s\n", prompter.boxInFront ? "yes" : "no",
                        prompter.playerInFront ? "yes" : "no", prompter.boxActive ? "yes" : "no");
            std::printf("afterwards: box kept above %s\n", prompter.boxKeptAbove ? "yes" : "no");
        }
        if (a.covered || a.reportPlayer)
            std::printf("player back on screen %s\n", playerBackOnScreen(player) ? "yes" : "no");
        std::fflush(stdout);
        if (stopNow && (player->isLessonActive() || !prompter.said.isEmpty()))
            ++failures;
        if (a.spoilPreset) {
            // What the lesson met is closed and everything is given back: no question or
            // dialog left, no options window, the player stopped, input free.
            QStringList left;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && qobject_cast<QDialog*>(top))
                    left << top->windowTitle();
            std::printf("check left [%s] lesson %s\n", qPrintable(left.join(QLatin1Char(','))),
                        player->isLessonActive() ? "active" : "given back");
            std::fflush(stdout);
        }
        if (a.real) {
            // Once the lesson is over the player's controls are the user's next click: the
            // character covers none of them.
            QWidget* character = AgentChar ? AgentChar->window() : nullptr;
            auto covered = [&]() -> QString {
                if (!character || !character->isVisible())
                    return {};
                const QRect body(AgentChar->Left(), AgentChar->Top(), AgentChar->Width(),
                                 AgentChar->Height());
                QStringList over;
                for (QWidget* c : player->findChildren<QWidget*>())
                    if (c->isVisible() &&
                        (qobject_cast<QComboBox*>(c) ||
                         c->objectName().startsWith(QLatin1String("Img_Btn"))) &&
                        QRect(c->mapToGlobal(QPoint(0, 0)), c->size()).intersects(body))
                        over << c->objectName();
                return over.join(QLatin1Char(','));
            };
            (void)QTest::qWaitFor([&] { return covered().isEmpty(); }, 5000);
            std::printf("check character %s [%s]\n", character ? "shown" : "missing", qPrintable(covered()));
            std::fflush(stdout);
        }
    }
    delete player;
    delete w;
    setPrompter(nullptr);
    return failures == 0 ? 0 : 1;
}

// ---- The parent: a display with a window manager, the child on it -----------------------------

// One child's run: its display, its own home (settings, files, runtime folder), its output.
struct Run : test::DesktopRun {
    QString name;
    QSize screen;
    ChildArgs args;
    QString scaleFactor; // QT_SCALE_FACTOR of the child; none when empty
};

void startRun(Run& r)
{
    QStringList args{
        QStringLiteral("--play-lesson"), QString::number(r.args.lesson), r.home.path(),
        QStringLiteral("--step"),        QString::number(r.args.step),   QStringLiteral("--runs"),
        QString::number(r.args.runs)};
    if (r.args.stopInOptions)
        args << QStringLiteral("--stop-in-options");
    if (r.args.real)
        args << QStringLiteral("--real");
    if (r.args.spoilPreset)
        args << QStringLiteral("--spoil-preset");
    if (r.args.closePlayer != 0)
        args << QStringLiteral("--close-player") << QString::number(r.args.closePlayer);
    if (r.args.covered)
        args << QStringLiteral("--covered");
    if (r.args.reportPlayer)
        args << QStringLiteral("--report-player");
    r.start(r.screen, args, QProcess::SeparateChannels, r.scaleFactor);
}

// ---- Checking what a lesson left ---------------------------------------------------------------

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Decrypts an encrypted image with the engine into a folder: the names it holds, or nothing.
std::optional<QStringList> decrypt(const QString& keyImage, const QString& encImage, const QString& keyFile,
                                   int preset, const QString& into)
{
    BmpImage key, enc;
    if (LoadBmp(keyImage, key, false) != BmpOk || LoadBmp(encImage, enc, false) != BmpOk)
        return std::nullopt;
    KeyFileInfo info;
    KeyTable table;
    const qint16 st = ReadKeyFile(info, keyFile, 0, table);
    if (st != KeyFileLoaded && st != StrengthChanged)
        return std::nullopt;
    PermuteKeyTable(table, QByteArray(kTutorialStringKey.data(), kTutorialStringKey.size()));
    SetDefaultOptions();
    ProgramOptions o = Opts;
    ApplyCombination(o, PresetValues(preset));
    o.Presets = quint8(preset);
    WorkFiles work;
    UsableMapCache map;
    std::vector<ContentsEntry> list;
    QDir().mkpath(into);
    const EngineResult r =
        ExtractContents(key, enc, StegoSettings::from(o), map, work, into, list, nullptr, table);
    if (r.Status != EngineStatus::Ok)
        return std::nullopt;
    QStringList names;
    for (const ContentsEntry& e : list)
        names << e.Name;
    return names;
}

} // namespace

class TestX11TutorialWm : public QObject {
    Q_OBJECT

    std::vector<std::unique_ptr<Run>> m_runs;

    Run* run(const QString& name)
    {
        for (auto& r : m_runs)
            if (r->name == name)
                return r.get();
        return nullptr;
    }

    // Waits for a run's child; its lines of output, or a failure with what it printed.
    QStringList finish(Run& r)
    {
        [&] { QVERIFY2(r.startError.isEmpty(), qPrintable(r.startError)); }();
        if (!r.startError.isEmpty())
            return {};
        // A child may have ended while the rows before it were being checked.
        const bool ended = r.child.state() == QProcess::NotRunning || r.child.waitForFinished(kChildBoundMs);
        const QString out = QString::fromLocal8Bit(r.child.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(r.child.readAllStandardError());
        const QString report =
            QStringLiteral("%1\n--- output:\n%2--- warnings:\n%3").arg(r.name, out, err.right(4000));
        r.desktop.stop();
        [&] {
            QVERIFY2(ended, qPrintable(report));
            QVERIFY2(r.child.exitStatus() == QProcess::NormalExit && r.child.exitCode() == 0,
                     qPrintable(report));
        }();
        qInfo("%s", qPrintable(out.trimmed()));
        return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        const QString missing = test::missingDesktopPrograms();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        // Every run starts at once: each has a display of its own.
        auto add = [this](const QString& name, QSize screen, ChildArgs args) {
            auto r = std::make_unique<Run>();
            r->name = name;
            r->screen = screen;
            r->args = args;
            m_runs.push_back(std::move(r));
        };
        for (const QSize& s : {QSize(1440, 900), QSize(1280, 800)})
            for (int lesson = 0; lesson < 3; ++lesson)
                add(QStringLiteral("lesson %1 at %2x%3").arg(lesson + 1).arg(s.width()).arg(s.height()), s,
                    ChildArgs{lesson, 0, 1, false, false});
        // Fast-forwarded through the converter and options steps, several times; and once more
        // right after a stop made with the options window open.
        add(QStringLiteral("lesson 1 fast-forwarded"), QSize(1440, 900), ChildArgs{0, 8, 3, false, false});
        add(QStringLiteral("lesson 2 fast-forwarded"), QSize(1280, 800), ChildArgs{1, 7, 3, false, false});
        add(QStringLiteral("lesson 3 fast-forwarded"), QSize(1440, 900), ChildArgs{2, 6, 3, false, false});
        add(QStringLiteral("lesson 2 after a stop in the options"), QSize(1440, 900),
            ChildArgs{1, 7, 3, true, false});
        // The options step as a user sees and hears it: the assistant speaks, the pointer goes
        // at its own pace, the preset list opens as the style and the server open it.
        add(QStringLiteral("lesson 2 from step 3 at the real pace"), QSize(1440, 900),
            ChildArgs{1, 2, 1, false, true});
        ChildArgs spoiled{1, 3, 1, false, false};
        spoiled.spoilPreset = true;
        add(QStringLiteral("lesson 2 meets a message it does not expect"), QSize(1280, 800), spoiled);
        ChildArgs closing{0, 0, 1, false, false};
        closing.closePlayer = 1;
        add(QStringLiteral("lesson 1 closed by the window manager"), QSize(1440, 900), closing);
        // As a user sees it: the pointer rests on the converter's button while the assistant
        // speaks, and the player is closed before the lesson's click.
        ChildArgs closingEarly{0, 0, 1, false, true};
        closingEarly.closePlayer = 2;
        add(QStringLiteral("lesson 1 closed before its converter opens"), QSize(1440, 900), closingEarly);
        // A scaled screen, as desktops make one of a large screen: Qt's pixels are not the
        // server's. Fast-forwarded to the last step: every window, click and dialog still comes.
        add(QStringLiteral("lesson 1 scaled"), QSize(1920, 1080), ChildArgs{0, 8, 1, false, false});
        m_runs.back()->scaleFactor = QStringLiteral("1.5");
        // Another program's window kept on top over the main window.
        ChildArgs covered{0, 0, 1, false, false};
        covered.covered = true;
        add(QStringLiteral("lesson 1 covered"), QSize(1440, 900), covered);
        // The lesson's end under mutter (GNOME's manager, as an X11 manager), which keeps an
        // iconified window so when the program only asks Qt to show it normally.
        ChildArgs onMutter{2, 6, 1, false, false};
        onMutter.reportPlayer = true;
        add(QStringLiteral("lesson 3 on mutter"), QSize(1280, 800), onMutter);
        m_runs.back()->windowManager = QStringLiteral("mutter");
        for (auto& r : m_runs)
            startRun(*r);
    }

    void cleanupTestCase()
    {
        for (auto& r : m_runs)
            r->end();
    }

    // Each lesson plays from its first step to its end by itself, and what it made is right.
    void lessonsPlayToTheirEnd_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lesson");
        for (const char* s : {"1440x900", "1280x800"})
            for (int lesson = 0; lesson < 3; ++lesson) {
                const QString name = QStringLiteral("lesson %1 at %2").arg(lesson + 1).arg(QLatin1String(s));
                QTest::newRow(qPrintable(name)) << name << lesson;
            }
    }
    void lessonsPlayToTheirEnd()
    {
        QFETCH(QString, name);
        QFETCH(int, lesson);
        Run* r = run(name);
        QVERIFY(r);
        const QStringList lines = finish(*r);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QLatin1String("run 0 finished")), qPrintable(lines.first()));
        checkOutputs(*r, lesson);
    }

    // What a lesson that ended by itself wrote, read in its child's home.
    void checkOutputs(Run& run, int lesson)
    {
        Run* r = &run;
        AppPaths::setOverride(r->home.path(), QString());
        const auto clear = qScopeGuard([] { AppPaths::clearOverride(); });
        const QStringList outputs = TutorialLessonOutputs(lesson + 1);
        for (const QString& o : outputs)
            QVERIFY2(QFile::exists(o), qPrintable(o));
        const QString into = r->home.path() + QStringLiteral("/check");
        if (lesson == 0) {
            // The image the lesson encrypted gives back the three source files, byte for byte.
            const std::optional<QStringList> names =
                decrypt(TutorialFile(1, kTutorialKeyImages, kTutorialKeyImage),
                        TutorialFile(1, kTutorialEncryptedImages, kTutorialEncryptedImage),
                        TutorialFile(1, kTutorialKeyFiles, kTutorialKeyFile8), PresetMaxPerformance, into);
            QVERIFY(names);
            const QStringList sources = TutorialSourceNames(1);
            QCOMPARE(QSet<QString>(names->begin(), names->end()),
                     QSet<QString>(sources.begin(), sources.end()));
            for (const QString& n : sources)
                QCOMPARE(fileBytes(into + QLatin1Char('/') + n),
                         fileBytes(TutorialFile(1, kTutorialSourceFiles, n)));
            const SessionReadResult s =
                SessionFile::ReadFile(TutorialFile(1, kTutorialSessions, kTutorialSession1));
            QCOMPARE(int(s.Status), int(SessionReadStatus::Ok));
            QCOMPARE(s.Data.EncImagePath, TutorialFile(1, kTutorialEncryptedImages, kTutorialEncryptedImage));
        } else if (lesson == 1) {
            // The extracted files are the sources the sample image was made from.
            for (const QString& n : TutorialSourceNames(1))
                QCOMPARE(fileBytes(TutorialFile(2, kTutorialDecryptedFiles, n)),
                         fileBytes(TutorialFile(1, kTutorialSourceFiles, n)));
            const SessionReadResult s =
                SessionFile::ReadFile(TutorialFile(2, kTutorialSessions, kTutorialSession1));
            QCOMPARE(int(s.Status), int(SessionReadStatus::Ok));
            QCOMPARE(s.Data.StringKey, QString(kTutorialStringKey));
        } else {
            // Two rows flagged and removed, one file added: the new image holds the first
            // sample file and the new one, made with the Balanced preset and the 10-bit key.
            const std::optional<QStringList> names =
                decrypt(TutorialFile(3, kTutorialKeyImages, kTutorialKeyImage),
                        TutorialFile(3, kTutorialEncryptedImages, kTutorialEncryptedImage2),
                        TutorialFile(3, kTutorialKeyFiles, kTutorialKeyFile10), PresetBalanced, into);
            QVERIFY(names);
            QCOMPARE(names->size(), 2);
            const QString added = TutorialSourceNames(3).first();
            QVERIFY(names->contains(added));
            QCOMPARE(fileBytes(into + QLatin1Char('/') + added),
                     fileBytes(TutorialFile(3, kTutorialSourceFiles, added)));
            for (const QString& n : *names)
                if (n != added)
                    QCOMPARE(fileBytes(into + QLatin1Char('/') + n),
                             fileBytes(TutorialFile(1, kTutorialSourceFiles, n)));
            const SessionReadResult s =
                SessionFile::ReadFile(TutorialFile(3, kTutorialSessions, kTutorialSession2));
            QCOMPARE(int(s.Status), int(SessionReadStatus::Ok));
            QCOMPARE(s.Data.EncImagePath,
                     TutorialFile(3, kTutorialEncryptedImages, kTutorialEncryptedImage2));
        }
    }

    // Lesson 2 from its options step at the real pace: the preset the list offers is taken, so
    // the image decrypts and the extracted files are the sources. Once it is over, the
    // character stands clear of the player's buttons and lists.
    void realPaceOptionsStepTakesThePreset()
    {
        Run* r = run(QStringLiteral("lesson 2 from step 3 at the real pace"));
        QVERIFY(r);
        const QStringList lines = finish(*r);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(lines.filter(QRegularExpression(QStringLiteral("^run 0 finished "))).size() == 1,
                 qPrintable(lines.join(QLatin1Char('\n'))));
        checkOutputs(*r, 1);
        if (QTest::currentTestFailed())
            return;
        const QStringList character = lines.filter(QRegularExpression(QStringLiteral("^check character ")));
        QCOMPARE(character, QStringList{QStringLiteral("check character shown []")});
    }

    // A message the lesson does not expect (its decryption fails): the lesson stops by itself
    // within seconds, saying what it met, and closes the message and its windows.
    void unexpectedMessageStopsTheLesson()
    {
        Run* r = run(QStringLiteral("lesson 2 meets a message it does not expect"));
        QVERIFY(r);
        const QStringList lines = finish(*r);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(lines.size(), 2);
        const QRegularExpression stopped(QStringLiteral(
            "^run 0 stopped (\\d+) step 4 The Tutorial Lesson was stopped: it met a message it does not "
            "expect: Unable to Decrypt the Contents"));
        const QRegularExpressionMatch m = stopped.match(lines[0]);
        QVERIFY2(m.hasMatch(), qPrintable(lines[0]));
        // Three steps fast-forwarded, one played (about 10 s), the message's few seconds.
        QVERIFY2(m.captured(1).toLongLong() < 90000, qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("check left [] lesson given back"));
    }

    // The player closed through the window manager while the lesson's converter is open: the
    // lesson stops, the player goes, and the converter the lesson opened goes with it.
    void closedPlayerTakesTheConverter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("converter open") << QStringLiteral("lesson 1 closed by the window manager");
        QTest::newRow("pointer on its button")
            << QStringLiteral("lesson 1 closed before its converter opens");
    }
    void closedPlayerTakesTheConverter()
    {
        QFETCH(QString, name);
        Run* r = run(name);
        QVERIFY(r);
        QStringList lines = finish(*r);
        if (QTest::currentTestFailed())
            return;
        lines.removeIf([](const QString& l) { return l.startsWith(QLatin1String("assistant ")); });
        QCOMPARE(lines.size(), 1);
        QVERIFY2(
            QRegularExpression(QStringLiteral("^run 0 closed \\d+ sent 1 player closed converter closed"))
                .match(lines[0])
                .hasMatch(),
            qPrintable(lines[0]));
    }

    // Fast-forwarded through the steps that open the converter and the options window, again
    // and again, and right after a stop made with the options window open: every run ends by
    // itself, none is stopped by a window it did not find.
    void fastForwardedLessonsEnd_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("stopped"); // the runs stopped on purpose
        QTest::newRow("lesson 1") << QStringLiteral("lesson 1 fast-forwarded") << 0;
        QTest::newRow("lesson 2") << QStringLiteral("lesson 2 fast-forwarded") << 0;
        QTest::newRow("lesson 3") << QStringLiteral("lesson 3 fast-forwarded") << 0;
        QTest::newRow("after a stop in the options")
            << QStringLiteral("lesson 2 after a stop in the options") << 1;
    }
    void fastForwardedLessonsEnd()
    {
        QFETCH(QString, name);
        QFETCH(int, stopped);
        Run* r = run(name);
        QVERIFY(r);
        const QStringList lines = finish(*r);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(lines.size(), r->args.runs);
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(lines[i].startsWith(
                         QStringLiteral("run %1 %2").arg(i).arg(i < stopped ? "stopped" : "finished")),
                     qPrintable(lines[i]));
    }

    // On a screen scaled by 1.5 the lesson points, clicks and checks its windows where the
    // server has them, and ends by itself with its files made.
    void scaledScreenLessonEnds()
    {
        Run* r = run(QStringLiteral("lesson 1 scaled"));
        QVERIFY(r);
        const QStringList lines = finish(*r);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(QLatin1String("run 0 finished")), qPrintable(lines.first()));
        AppPaths::setOverride(r->home.path(), QString());
        for (const QString& o : TutorialLessonOutputs(1))
            QVERIFY2(QFile::exists(o), qPrintable(o));
        AppPaths::clearOverride();
    }

    // A window kept on top covers the one the lesson works with: the lesson stops, and its
    // word on it comes above that window.
    void coveredStopShowsItsWordInFront()
    {
        Run* r = run(QStringLiteral("lesson 1 covered"));
        QVERIFY(r);
        const QStringList lines = finish(*r);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[0].startsWith(QLatin1String("run 0 stopped")) &&
                     lines[0].contains(QLatin1String("another window covers")),
                 qPrintable(lines[0]));
        // The box on top with the keys, and the player above the main window (which comes to the
        // front with its box); after its few seconds in front the box is a window like any
        // other, and the player, minimized while the lesson played, is back inside the screen.
        QCOMPARE(lines[1], QStringLiteral("in front: box yes, player yes, box active yes"));
        QCOMPARE(lines[2], QStringLiteral("afterwards: box kept above no"));
        QCOMPARE(lines[3], QStringLiteral("player back on screen yes"));
    }

    // Under mutter the player, minimized while the lesson played, comes back once the lesson
    // has ended by itself.
    void playerComesBackOnMutter()
    {
        Run* r = run(QStringLiteral("lesson 3 on mutter"));
        QVERIFY(r);
        const QStringList lines = finish(*r);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(QLatin1String("run 0 finished")), qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("player back on screen yes"));
    }
};

int main(int argc, char* argv[])
{
    const QStringList args = [&] {
        QStringList out;
        for (int i = 0; i < argc; ++i)
            out << QString::fromLocal8Bit(argv[i]);
        return out;
    }();
    const qsizetype at = args.indexOf(QStringLiteral("--play-lesson"));
    if (at >= 0 && at + 2 < args.size()) {
        QApplication app(argc, argv);
        ChildArgs a;
        a.lesson = args[at + 1].toInt();
        AppPaths::setOverride(args[at + 2], QString());
        AppPaths::ensureUserDirs();
        SetDefaultOptions();
        auto value = [&](const char* name, int fallback) {
            const qsizetype i = args.indexOf(QString::fromLatin1(name));
            return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
        };
        a.step = value("--step", 0);
        a.runs = value("--runs", 1);
        a.stopInOptions = args.contains(QStringLiteral("--stop-in-options"));
        a.real = args.contains(QStringLiteral("--real"));
        a.spoilPreset = args.contains(QStringLiteral("--spoil-preset"));
        a.closePlayer = value("--close-player", 0);
        a.covered = args.contains(QStringLiteral("--covered"));
        a.reportPlayer = args.contains(QStringLiteral("--report-player"));
        return playLessons(a);
    }
    QApplication app(argc, argv);
    if (args.contains(QStringLiteral("--figures"))) {
        // By hand: lesson 1 as a user sees and hears it (speech, pauses, the real pace), five
        // times, each on a 1440x900 desktop of its own; prints how each run ended and its time.
        std::vector<std::unique_ptr<Run>> runs;
        for (int i = 0; i < 5; ++i) {
            auto r = std::make_unique<Run>();
            r->name = QStringLiteral("figures %1").arg(i + 1);
            r->screen = QSize(1440, 900);
            r->args = ChildArgs{0, 0, 1, false, true};
            startRun(*r);
            runs.push_back(std::move(r));
        }
        for (auto& r : runs) {
            r->child.waitForFinished(-1);
            std::printf("%s: %s%s", qPrintable(r->name), qPrintable(r->startError),
                        r->child.readAllStandardOutput().constData());
            std::fflush(stdout);
            r->desktop.stop();
        }
        return 0;
    }
    // A row waits for its lesson's child, which may take minutes on a slow machine.
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(kChildBoundMs + 60000));
    TestX11TutorialWm t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_x11_tutorial_wm.moc"
