#include "AgentControl.h"
#include "AgentSpeech.h"
#include "AppPaths.h"
#include "Frm_Main.h"
#include "Frm_Tutorial.h"
#include "LessonChild.h"
#include "Mdl_Agent.h"
#include "Mdl_Bmp.h"
#include "Mdl_Container.h"
#include "Mdl_Engine.h"
#include "Mdl_Key.h"
#include "Mdl_Opts.h"
#include "Mdl_Scan.h"
#include "OptionsLogic.h"
#include "SessionFile.h"
#include "SingleInstance.h"
#include "TutorialSamples.h"
#include "TutorialTargets.h"
#include "WidgetPrompter.h"
#include "WmLessonChild.h"
#include "X11Desktop.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

using namespace tvl;
using test::WmChildArgs;
using test::WmLessonPrompter;

// The lessons as a user sees them on an ordinary desktop: each on an X server of its own at a
// common screen size, with a real window manager (openbox) placing and stacking the windows,
// and the main window lying where the lessons' tool windows open. Each lesson is played in a
// child process (this program, started again in its lesson mode) so that the runs go side by
// side, each with its own display, pointer, settings and files.
namespace {

constexpr int kChildBoundMs = 420000;
// The child's timeline (LessonTimeline), in its home.
constexpr char kTimelineFile[] = "/timeline.log";

// ---- The child: plays one lesson on the display it was given --------------------------------

// The program's own start, with the assistant (its character and its voice) when `real`, and
// taking later starts' files when given the instance; without the welcome screen and the tip of
// the day, which wait for the user.
bool startTheProgram(Frm_Main& w, bool real, SingleInstance* instance)
{
    Frm_Main::StartupServices services;
    if (real)
        services.makeAgent = [] { return new AgentControl(AgentCharsFolder(), makeDesktopSpeech()); };
    services.instance = instance;
    if (instance)
        services.endProgram = [] {};
    if (w.Form_Load(services))
        return true;
    std::printf("the main window did not start\n");
    return false;
}

// The player as a user starts it (the assistant comes and welcomes, the player opens), or one
// without speech, where every step, click, dialog and pause is still played.
bool openPlayer(test::LessonStage& stage, bool real)
{
    if (real) {
        StartTutorial();
        stage.takePlayer(Frm_Tutorial::current());
        std::printf("assistant %s\n", AgentChar ? "speaking" : "missing");
    } else {
        stage.openQuietPlayer()->show();
    }
    if (stage.player())
        return true;
    std::printf("no player\n");
    return false;
}

// Another program's window kept on top over the main window's toolbar and middle (where a box
// over the main window opens), and the player below it, over the main window's foot. The word
// on a stop is then shown for real and looked at.
std::unique_ptr<QWidget> coverMainWindow(test::LessonStage& stage, WmLessonPrompter& prompter,
                                         const test::LessonTimeline& timeline)
{
    const QRect main = stage.mainWindow()->frameGeometry();
    auto cover = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    cover->setWindowTitle(QStringLiteral("Kept on top"));
    cover->setGeometry(main.left(), main.top(), main.width(), main.height() * 6 / 10);
    cover->show();
    if (!QTest::qWaitForWindowExposed(cover.get(), 20000)) {
        std::printf("covering window not shown\n");
        return nullptr;
    }
    Frm_Tutorial* player = stage.player();
    player->move(main.left() + 10, main.bottom() - player->frameGeometry().height() - 10);
    prompter.showStopWords(player, stage.mainWindow(), cover.get(),
                           [&timeline](const QString& what) { timeline.note(what); });
    return cover;
}

// How one run went, as the child reports it.
struct RunOutcome {
    qint64 ms = 0;
    bool hung = false;
    bool closeSent = false;
    int furthestStep = 0;
    // With its helper held and the player closed: what the end of the lesson found.
    QString held;
};

// What the end of a lesson held in "Browse For Folder" and closed found, as the report prints it.
QString heldOutcome(const test::HeldDialogClose& h)
{
    return QStringLiteral("sent %1 stopped %2 helper %3 dialogs [%4] input %5 keys %6")
        .arg(int(h.closeSent()))
        .arg(h.stoppedAfterMs())
        .arg(h.helper() <= 0       ? "none"
             : h.helperGoneAtEnd() ? "gone"
                                   : "alive",
             h.dialogsAtEnd().join(QLatin1Char(',')), h.inputBlockedAtEnd() ? "blocked" : "free",
             h.keysWatchedAtEnd() ? "watched" : "unwatched");
}

// One run of the lesson from the step the arguments choose; `stopNow`: the user's Escape in
// its options step, which comes at index 2 of every lesson but the third (3 there).
RunOutcome playRun(test::LessonStage& stage, WmLessonPrompter& prompter, const WmChildArgs& a, bool stopNow)
{
    Frm_Tutorial* player = stage.player();
    stage.choose(a.lesson, stopNow ? (a.lesson == 2 ? 3 : 2) : a.step);
    prompter.said.clear();
    test::LessonBound bound(player, a.real ? 1800000 : kChildBoundMs - 60000);
    test::RunDisturbances disturbances(player, stage.host(), a, stopNow);
    test::FurthestStep furthest(player);
    QElapsedTimer t;
    t.start();
    player->Img_Btn_Click(2);
    return {t.elapsed(), bound.hung(), disturbances.closeSent(), furthest.value(),
            disturbances.held() ? heldOutcome(*disturbances.held()) : QString()};
}

// The lesson stopped while its dialog held the program and its helper was held: prints
// "run <i> held <what the end found> player <closed|open> said [<words>]" (the parent judges
// it); 1 when a closed player stayed, else 0.
int reportHeldRun(const test::LessonStage& stage, const WmLessonPrompter& prompter, const WmChildArgs& a,
                  int run, const RunOutcome& o)
{
    const bool closed = a.holdAndClose == 1 || a.holdAndClose == 2;
    if (closed)
        (void)QTest::qWaitFor([&] { return !stage.player(); }, 10000);
    std::printf("run %d held %s player %s said [%s]\n", run, qPrintable(o.held),
                stage.player() ? "open" : "closed",
                qPrintable(prompter.said.join(QLatin1Char(' ')).simplified()));
    std::fflush(stdout);
    return closed && stage.player() ? 1 : 0;
}

// The player closed through the window manager: it goes once the lesson has unwound, and with
// it what the lesson opened. Prints the run's line; 1 when something stayed, else 0.
int reportClosedRun(const test::LessonStage& stage, const WmLessonPrompter& prompter, int run,
                    const RunOutcome& o)
{
    (void)QTest::qWaitFor([&] { return !stage.player() && !TutorialTargets::imageConverter(); }, 10000);
    std::printf("run %d closed %lld sent %d player %s converter %s %s\n", run, o.ms, int(o.closeSent),
                stage.player() ? "open" : "closed", TutorialTargets::imageConverter() ? "open" : "closed",
                qPrintable(prompter.said.join(QLatin1Char(' '))));
    std::fflush(stdout);
    return !o.closeSent || stage.player() || TutorialTargets::imageConverter() ? 1 : 0;
}

// What the lesson met is closed and everything is given back: no question or dialog left, no
// options window, the player stopped, input free.
void reportLeftOpen(const Frm_Tutorial& player)
{
    std::printf("check left [%s] lesson %s\n", qPrintable(test::dialogsLeftOpen().join(QLatin1Char(','))),
                player.isLessonActive() ? "active" : "given back");
    std::fflush(stdout);
}

// Once the lesson is over the player's controls are the user's next click: the character
// covers none of them.
void reportCharacter(const Frm_Tutorial& player)
{
    (void)QTest::qWaitFor([&] { return test::coveredByCharacter(player).isEmpty(); }, 5000);
    std::printf("check character %s [%s]\n", AgentChar ? "shown" : "missing",
                qPrintable(test::coveredByCharacter(player).join(QLatin1Char(','))));
    std::fflush(stdout);
}

// Prints the run's line, "run <i> <finished|stopped> <ms> step <step> <message>", and what the
// arguments ask to look at after it; the run's failures.
int reportRun(const test::LessonStage& stage, const WmLessonPrompter& prompter, const WmChildArgs& a, int run,
              bool stopNow, const RunOutcome& o)
{
    const Frm_Tutorial& player = *stage.player();
    const int step = player.Cmb_Step->currentIndex();
    const bool finished = !o.hung && !stopNow && prompter.said.isEmpty() && step == 0 &&
                          o.furthestStep == player.Cmb_Step->count() - 1;
    int failures = !finished && !stopNow && !a.spoilPreset && !a.covered ? 1 : 0;
    // One line per run: a message's own line breaks become blanks.
    const QString said = prompter.said.join(QLatin1Char(' ')).simplified();
    std::printf("run %d %s %lld step %d %s\n", run, finished ? "finished" : "stopped", o.ms, step,
                qPrintable(o.hung ? QStringLiteral("(hung)") : said));
    if (a.covered) {
        const test::StopWordSeen& seen = prompter.seen;
        std::printf("in front: box %s, player %s, box active %s\n", seen.boxInFront ? "yes" : "no",
                    seen.playerInFront ? "yes" : "no", seen.boxActive ? "yes" : "no");
        std::printf("afterwards: box kept above %s\n", seen.boxKeptAbove ? "yes" : "no");
    }
    if (a.covered || a.reportPlayer)
        std::printf("player back on screen %s\n", test::playerBackOnScreen(stage.player()) ? "yes" : "no");
    std::fflush(stdout);
    if (stopNow && (player.isLessonActive() || !prompter.said.isEmpty()))
        ++failures;
    if (a.spoilPreset)
        reportLeftOpen(player);
    if (a.real)
        reportCharacter(player);
    return failures;
}

// Plays the lesson as the arguments ask, one line per run (see reportRun); 0 when every run
// went as it should, 1 when one did not, 2 when the child could not start the lesson.
int playLessons(const WmChildArgs& a, const QString& home)
{
    WidgetPrompter real;
    WmLessonPrompter prompter(real);
    test::LessonStage stage;
    std::unique_ptr<SingleInstance> instance;
    if (a.handOver) {
        // Where the real program looks for the running one: the desktop's runtime folder, not
        // the child's own home.
        instance = std::make_unique<SingleInstance>(AppId(), qEnvironmentVariable("XDG_RUNTIME_DIR") +
                                                                 QStringLiteral("/tarvelon"));
        if (!instance->IsFirstInstance({})) {
            std::printf("not the first instance: %s\n", qPrintable(instance->errorString()));
            return 2;
        }
    }
    if (!stage.begin(prompter) ||
        ((a.real || a.handOver) && !startTheProgram(*stage.mainWindow(), a.real, instance.get())))
        return 2;
    // The window manager places the converter and the options window over the main window's
    // middle: the main window lies over their places, at the middle of the screen.
    Frm_Main* w = stage.mainWindow();
    w->move(QGuiApplication::primaryScreen()->geometry().center() - QPoint(w->width() / 2, w->height() / 2));
    if (!stage.showMainWindow() || !openPlayer(stage, a.real))
        return 2;
    const test::LessonTimeline timeline(stage.player(), home + QLatin1String(kTimelineFile));
    timeline.note(QStringLiteral("main window 0x%1").arg(QString::number(w->winId(), 16)));
    std::unique_ptr<QWidget> cover;
    if (a.covered && !(cover = coverMainWindow(stage, prompter, timeline)))
        return 2;
    std::unique_ptr<test::LaterStartDuringLesson> laterStart;
    if (a.handOver) {
        const QString picture = home + QStringLiteral("/picture.bmp");
        QFile f(picture);
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray("BM") + QByteArray(64, '\0')) != 66) {
            std::printf("cannot write %s\n", qPrintable(picture));
            return 2;
        }
        f.close();
        laterStart = std::make_unique<test::LaterStartDuringLesson>(stage.player(), a.step, picture);
    }
    int failures = 0;
    for (int run = 0; run < a.runs; ++run) {
        const bool stopNow = a.stopInOptions && run == 0;
        const RunOutcome outcome = playRun(stage, prompter, a, stopNow);
        if (a.closePlayer != 0)
            return (failures + reportClosedRun(stage, prompter, run, outcome)) == 0 ? 0 : 1;
        if (a.holdAndClose != 0)
            return (failures + reportHeldRun(stage, prompter, a, run, outcome)) == 0 ? 0 : 1;
        failures += reportRun(stage, prompter, a, run, stopNow, outcome);
        if (laterStart && run == 0) {
            std::printf("%s\n", qPrintable(laterStart->report()));
            std::fflush(stdout);
        }
    }
    return failures == 0 ? 0 : 1;
}

// ---- The parent: a display with a window manager, the child on it -----------------------------

// One child's run: its display, its own home (settings, files, runtime folder), its output.
struct Run : test::DesktopRun {
    QSize screen;
    WmChildArgs args;
    QString scaleFactor; // QT_SCALE_FACTOR of the child; none when empty
};

void startRun(Run& r)
{
    r.start(r.screen, r.args.toArguments(r.home.path()), QProcess::SeparateChannels, r.scaleFactor);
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

    // Waits for the named run's child: its lines of output, or a failure (there is no such run).
    QStringList finish(const QString& name)
    {
        Run* r = Run::named(m_runs, name);
        if (!r) {
            QTest::qFail(qPrintable(QStringLiteral("no run named ") + name), __FILE__, __LINE__);
            return {};
        }
        return finish(*r);
    }

    // Waits for a run's child; its lines of output, or a failure with what it printed and its
    // timeline.
    static QStringList finish(Run& r)
    {
        return r.finish(kChildBoundMs, [&r] {
            return QStringLiteral("--- timeline:\n") +
                   QString::fromLocal8Bit(fileBytes(r.home.path() + QLatin1String(kTimelineFile)))
                       .right(16000);
        });
    }

private slots:
    void initTestCase()
    {
        const QString missing = test::missingDesktopPrograms();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        // Every run starts at once: each has a display of its own.
        auto add = [this](const QString& name, QSize screen, WmChildArgs args) {
            auto r = std::make_unique<Run>();
            r->name = name;
            r->screen = screen;
            r->args = args;
            m_runs.push_back(std::move(r));
        };
        for (const QSize& s : {QSize(1440, 900), QSize(1280, 800)})
            for (int lesson = 0; lesson < 3; ++lesson)
                add(QStringLiteral("lesson %1 at %2x%3").arg(lesson + 1).arg(s.width()).arg(s.height()), s,
                    WmChildArgs{lesson, 0, 1, false, false});
        // Fast-forwarded through the converter and options steps, several times; and once more
        // right after a stop made with the options window open.
        add(QStringLiteral("lesson 1 fast-forwarded"), QSize(1440, 900), WmChildArgs{0, 8, 3, false, false});
        add(QStringLiteral("lesson 2 fast-forwarded"), QSize(1280, 800), WmChildArgs{1, 7, 3, false, false});
        add(QStringLiteral("lesson 3 fast-forwarded"), QSize(1440, 900), WmChildArgs{2, 6, 3, false, false});
        add(QStringLiteral("lesson 2 after a stop in the options"), QSize(1440, 900),
            WmChildArgs{1, 7, 3, true, false});
        // The options step as a user sees and hears it: the assistant speaks, the pointer goes
        // at its own pace, the preset list opens as the style and the server open it.
        add(QStringLiteral("lesson 2 from step 3 at the real pace"), QSize(1440, 900),
            WmChildArgs{1, 2, 1, false, true});
        WmChildArgs spoiled{1, 3, 1, false, false};
        spoiled.spoilPreset = true;
        add(QStringLiteral("lesson 2 meets a message it does not expect"), QSize(1280, 800), spoiled);
        WmChildArgs closing{0, 0, 1, false, false};
        closing.closePlayer = 1;
        add(QStringLiteral("lesson 1 closed by the window manager"), QSize(1440, 900), closing);
        // As a user sees it: the pointer rests on the converter's button while the assistant
        // speaks, and the player is closed before the lesson's click.
        WmChildArgs closingEarly{0, 0, 1, false, true};
        closingEarly.closePlayer = 2;
        add(QStringLiteral("lesson 1 closed before its converter opens"), QSize(1440, 900), closingEarly);
        // Its helper held in "Browse For Folder", the lesson stopped as a user stops it.
        for (int how : {1, 2, 3}) {
            WmChildArgs held{0, 0, 1, false, false};
            held.holdAndClose = how;
            add(QStringLiteral("lesson 1 held in a dialog, stopped %1").arg(how), QSize(1440, 900), held);
        }
        // A scaled screen, as desktops make one of a large screen: Qt's pixels are not the
        // server's. Fast-forwarded to the last step: every window, click and dialog still comes.
        add(QStringLiteral("lesson 1 scaled"), QSize(1920, 1080), WmChildArgs{0, 8, 1, false, false});
        m_runs.back()->scaleFactor = QStringLiteral("1.5");
        // Another program's window kept on top over the main window.
        WmChildArgs covered{0, 0, 1, false, false};
        covered.covered = true;
        add(QStringLiteral("lesson 1 covered"), QSize(1440, 900), covered);
        // The lesson's end under mutter (GNOME's manager, as an X11 manager), which keeps an
        // iconified window so when the program only asks Qt to show it normally.
        WmChildArgs onMutter{2, 6, 1, false, false};
        onMutter.reportPlayer = true;
        add(QStringLiteral("lesson 3 on mutter"), QSize(1280, 800), onMutter);
        m_runs.back()->windowManager = QStringLiteral("mutter");
        // The program started again with a bitmap file while the lesson's helper works in the
        // Save Session dialog: the file waits for the lesson's end.
        for (const char* manager : {"openbox", "mutter"}) {
            WmChildArgs handOver{2, 6, 1, false, false};
            handOver.handOver = true;
            add(QStringLiteral("lesson 3 with a hand-over on %1").arg(QLatin1String(manager)),
                QSize(1280, 800), handOver);
            m_runs.back()->windowManager = QLatin1String(manager);
        }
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
        Run* r = Run::named(m_runs, name);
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
        Run* r = Run::named(m_runs, QStringLiteral("lesson 2 from step 3 at the real pace"));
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
        const QStringList lines = finish(QStringLiteral("lesson 2 meets a message it does not expect"));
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
        QStringList lines = finish(name);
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

    // The lesson's "Browse For Folder" holds the program in its loop and the helper that was to
    // answer it is held (SIGSTOP): the user closes the player, by the close button of its frame
    // or a task list's Close, or presses Escape. The lesson stops within seconds (not after the
    // helper's find time), as the stop key stops it: the dialog closed, the helper ended, input
    // and keys given back, no word of a fault; a closed player goes.
    void userStopsALessonHeldInADialog_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("player");
        QTest::newRow("close button clicked")
            << QStringLiteral("lesson 1 held in a dialog, stopped 1") << "closed";
        QTest::newRow("task list's close")
            << QStringLiteral("lesson 1 held in a dialog, stopped 2") << "closed";
        QTest::newRow("Escape") << QStringLiteral("lesson 1 held in a dialog, stopped 3") << "open";
    }
    void userStopsALessonHeldInADialog()
    {
        QFETCH(QString, name);
        QFETCH(QString, player);
        QStringList lines = finish(name);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(lines.size(), 1);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^run 0 held sent 1 stopped (\\d+) helper gone dialogs \\[\\] "
                                              "input free keys unwatched player %1 said \\[\\]$")
                                   .arg(player))
                .match(lines[0]);
        QVERIFY2(m.hasMatch(), qPrintable(lines[0]));
        // The helper's find time is 30 s; the stop and the helper's end take a moment (a helper
        // that finished its pointer move before it ended took 4 s and more).
        QVERIFY2(m.captured(1).toLongLong() < 4000, qPrintable(lines[0]));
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
        Run* r = Run::named(m_runs, name);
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
        Run* r = Run::named(m_runs, QStringLiteral("lesson 1 scaled"));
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
        const QStringList lines = finish(QStringLiteral("lesson 1 covered"));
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
        const QStringList lines = finish(QStringLiteral("lesson 3 on mutter"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(QLatin1String("run 0 finished")), qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("player back on screen yes"));
    }

    // The real program started again with a bitmap file while a lesson plays: the later start
    // ends at once with 0, the lesson is not stopped by the hand-over and ends by itself, and
    // the question about the file comes after it, in front and inside the screen.
    void handOverDuringALessonOpensAfterIt_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* manager : {"openbox", "mutter"})
            QTest::newRow(manager)
                << QStringLiteral("lesson 3 with a hand-over on %1").arg(QLatin1String(manager));
    }
    void handOverDuringALessonOpensAfterIt()
    {
        QFETCH(QString, name);
        Run* r = Run::named(m_runs, name);
        QVERIFY(r);
        const QStringList lines = finish(*r);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].startsWith(QLatin1String("run 0 finished")), qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("hand-over: later start exit 0, asked while the lesson played no, "
                                          "asked after it yes, in front yes, inside the screen yes"));
    }
};

// By hand: waits for every run's child and prints what it printed, run by run.
void printWhenFinished(std::vector<std::unique_ptr<Run>>& runs)
{
    for (auto& r : runs) {
        r->child.waitForFinished(-1);
        std::printf("%s: %s%s", qPrintable(r->name), qPrintable(r->startError),
                    r->child.readAllStandardOutput().constData());
        std::fflush(stdout);
        r->desktop.stop();
    }
}

int main(int argc, char* argv[])
{
    const QStringList args = [&] {
        QStringList out;
        for (int i = 0; i < argc; ++i)
            out << QString::fromLocal8Bit(argv[i]);
        return out;
    }();
    QString home;
    if (const std::optional<WmChildArgs> child = WmChildArgs::fromArguments(args, &home)) {
        QApplication app(argc, argv);
        AppPaths::setOverride(home, QString());
        AppPaths::ensureUserDirs();
        SetDefaultOptions();
        return playLessons(*child, home);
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
            r->args = WmChildArgs{0, 0, 1, false, true};
            startRun(*r);
            runs.push_back(std::move(r));
        }
        printWhenFinished(runs);
        return 0;
    }
    if (args.contains(QStringLiteral("--held-figures"))) {
        // By hand: the real helper held (SIGSTOP) in lesson 1's "Browse For Folder", then the
        // close button clicked (1), Escape (3), or nothing (4), three rounds of the three side
        // by side; prints what each run's end found, with the seconds from the user's act (or
        // the hold) to the lesson's end.
        for (int round = 0; round < 3; ++round) {
            std::vector<std::unique_ptr<Run>> runs;
            for (int how : {1, 3, 4}) {
                auto r = std::make_unique<Run>();
                r->name = QStringLiteral("round %1 how %2").arg(round + 1).arg(how);
                r->screen = QSize(1440, 900);
                r->args = WmChildArgs{0, 0, 1, false, false};
                r->args.holdAndClose = how;
                startRun(*r);
                runs.push_back(std::move(r));
            }
            printWhenFinished(runs);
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
