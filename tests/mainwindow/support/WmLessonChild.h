#pragma once

#include "BuiltPrograms.h"
#include "ForwardingPrompter.h"
#include "Frm_Tutorial.h"
#include "Frm_cMsgBox.h"
#include "HelperLink.h"
#include "KeyboardDevice.h"
#include "Keyboardhandler.h"
#include "LessonChild.h"
#include "MainTutorialHost.h"
#include "Mdl_Agent.h"
#include "Mdl_Opts.h"
#include "OptionsLogic.h"
#include "ScreenPixels.h"
#include "TutorialTargets.h"
#include "X11Desktop.h"
#include "X11WindowStack.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <QAbstractNativeEventFilter>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>

// Xlib's macros clash with Qt's headers: Xlib comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
// What Xlib defines and the test's own code (and Qt's) uses as names.
#undef Status
#undef Bool
#undef None
#undef Unsorted
#undef CursorShape
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
#undef Expose
#undef Always
#undef Success

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

// The child of the window-manager lesson test: what its command line asks, what it does behind
// the lesson's back while a run plays, and what it looks at to report.
namespace tvl::test {

struct WmChildArgs {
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
    // The helper is held (SIGSTOP) once the lesson's "Browse For Folder" is open, and the user
    // stops the lesson then (HeldDialogClose): 1 a click on the close button of the player's
    // frame, 2 a task list's Close of the minimized player, 3 Escape, 4 nothing (it stops by
    // itself).
    int holdAndClose = 0;
    bool covered = false; // a window kept on top covers the main window's upper part
    // After each run: whether the player, minimized while the lesson played, is back where the
    // user sees it, inside the screen.
    bool reportPlayer = false;
    // The child is the running program (it takes later starts' files): the real program is
    // started again with a bitmap file while the first run's helper works in a dialog.
    bool handOver = false;

    // The child's command line: the lesson, the child's home, then the rest.
    QStringList toArguments(const QString& home) const
    {
        QStringList args{QStringLiteral("--play-lesson"),
                         QString::number(lesson),
                         home,
                         QStringLiteral("--step"),
                         QString::number(step),
                         QStringLiteral("--runs"),
                         QString::number(runs)};
        auto flag = [&](bool on, const char* name) {
            if (on)
                args << QString::fromLatin1(name);
        };
        flag(stopInOptions, "--stop-in-options");
        flag(real, "--real");
        flag(spoilPreset, "--spoil-preset");
        if (closePlayer != 0)
            args << QStringLiteral("--close-player") << QString::number(closePlayer);
        if (holdAndClose != 0)
            args << QStringLiteral("--hold-and-close") << QString::number(holdAndClose);
        flag(covered, "--covered");
        flag(reportPlayer, "--report-player");
        flag(handOver, "--hand-over");
        return args;
    }

    // Read back from a command line made by toArguments(); nothing when it is none.
    static std::optional<WmChildArgs> fromArguments(const QStringList& args, QString* home)
    {
        const qsizetype at = args.indexOf(QStringLiteral("--play-lesson"));
        if (at < 0 || at + 2 >= args.size())
            return std::nullopt;
        auto value = [&](const char* name, int fallback) {
            const qsizetype i = args.indexOf(QString::fromLatin1(name));
            return i >= 0 && i + 1 < args.size() ? args[i + 1].toInt() : fallback;
        };
        auto flag = [&](const char* name) { return args.contains(QString::fromLatin1(name)); };
        WmChildArgs a;
        a.lesson = args[at + 1].toInt();
        *home = args[at + 2];
        a.step = value("--step", 0);
        a.runs = value("--runs", 1);
        a.stopInOptions = flag("--stop-in-options");
        a.real = flag("--real");
        a.spoilPreset = flag("--spoil-preset");
        a.closePlayer = value("--close-player", 0);
        a.holdAndClose = value("--hold-and-close", 0);
        a.covered = flag("--covered");
        a.reportPlayer = flag("--report-player");
        a.handOver = flag("--hand-over");
        return a;
    }
};

// How the lesson's word on a stop stood while it was open.
struct StopWordSeen {
    bool boxInFront = false;
    bool boxActive = false; // the user's keys go to it
    bool playerInFront = false;
    bool boxKeptAbove = false; // still above every window once its time in front is over
};

// Looks, while the word on a stop is open, whether it lies on top where it stands and has the
// keys, and whether the player is above the main window; then answers it: once all that was
// seen and it was kept open past its few seconds in front (by then it no longer stays above
// every other window), or after 9 s.
class StopWordLook {
public:
    StopWordLook(const QString& text, QWidget* player, QWidget* mainWindow, QWidget* cover,
                 StopWordSeen& seen, std::function<void(const QString&)> note)
        : m_text(text), m_player(player), m_mainWindow(mainWindow), m_cover(cover), m_seen(seen),
          m_note(std::move(note))
    {
        m_since.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
        m_timer.start(50);
    }

private:
    QMessageBox* openBox() const
    {
        QMessageBox* box = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(top); b && b->isVisible() && b->text() == m_text)
                box = b;
        return box;
    }

    static bool inFront(QWidget* w)
    {
        return clickReaches(w->windowHandle()->winId(), ScreenScaleOf(w).toDevice(w->geometry()).center());
    }

    void look()
    {
        QMessageBox* box = openBox();
        if (!box)
            return;
        const bool allSeen = m_seen.boxInFront && m_seen.boxActive && m_seen.playerInFront;
        if (!allSeen) {
            m_seen.boxInFront = inFront(box);
            m_seen.boxActive = box->isActiveWindow();
            m_seen.playerInFront =
                m_player && m_mainWindow &&
                tvl::stackedAbove(m_player->windowHandle()->winId(), m_mainWindow->windowHandle()->winId());
        }
        const bool kept = windowHasState(box->windowHandle()->winId(), "_NET_WM_STATE_ABOVE");
        noteLook(box, kept);
        const bool nowSeen = m_seen.boxInFront && m_seen.boxActive && m_seen.playerInFront;
        if ((nowSeen && !kept && m_since.elapsed() > 5500) || m_since.elapsed() > 9000) {
            m_seen.boxKeptAbove = kept;
            m_timer.stop();
            box->accept();
        }
    }

    // What each look found, in the timeline when it changes: the stacking of the box, the
    // cover, the player and the main window (top first), and what the look saw.
    void noteLook(QMessageBox* box, bool kept)
    {
        if (!m_note)
            return;
        QList<QPair<QString, unsigned long>> windows{{QStringLiteral("box"), box->windowHandle()->winId()}};
        if (m_cover)
            windows.append({QStringLiteral("cover"), m_cover->windowHandle()->winId()});
        if (m_player)
            windows.append({QStringLiteral("player"), m_player->windowHandle()->winId()});
        if (m_mainWindow)
            windows.append({QStringLiteral("main"), m_mainWindow->windowHandle()->winId()});
        const QString now =
            QStringLiteral("look: %1; box reachable %2, active %3, kept above %4")
                .arg(stackingOf(windows), yesNo(inFront(box)), yesNo(box->isActiveWindow()), yesNo(kept));
        if (now != m_lastLook)
            m_note(now);
        m_lastLook = now;
    }
    static QString yesNo(bool b) { return b ? QStringLiteral("yes") : QStringLiteral("no"); }

    QString m_text;
    QPointer<QWidget> m_player;
    QPointer<QWidget> m_mainWindow;
    QPointer<QWidget> m_cover;
    StopWordSeen& m_seen;
    std::function<void(const QString&)> m_note;
    QString m_lastLook;
    QTimer m_timer;
    QElapsedTimer m_since;
};

// Plays the real dialogs, but keeps the lesson's own word on a stop off the screen (nobody is
// there to close it) and reports it; once told the player, the word is shown for real and
// looked at (StopWordLook).
class WmLessonPrompter final : public ForwardingPrompter {
public:
    explicit WmLessonPrompter(Prompter& real) : ForwardingPrompter(real) {}
    MsgAnswer message(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& caption,
                      int defaultButton) override
    {
        if (!text.startsWith(QLatin1String("The Tutorial Lesson")))
            return ForwardingPrompter::message(text, icon, buttons, caption, defaultButton);
        said << text;
        if (!m_player)
            return MsgAnswer::Ok;
        StopWordLook look(text, m_player, m_mainWindow, m_cover, seen, m_note);
        return ForwardingPrompter::message(text, icon, buttons, caption, defaultButton);
    }
    // `note` writes the looks into the timeline.
    void showStopWords(QWidget* player, QWidget* mainWindow, QWidget* cover,
                       std::function<void(const QString&)> note)
    {
        m_player = player;
        m_mainWindow = mainWindow;
        m_cover = cover;
        m_note = std::move(note);
    }

    QStringList said;
    StopWordSeen seen;

private:
    QPointer<QWidget> m_player;
    QPointer<QWidget> m_mainWindow;
    QPointer<QWidget> m_cover;
    std::function<void(const QString&)> m_note;
};

// The titles of the questions and dialogs still open.
inline QStringList dialogsLeftOpen()
{
    QStringList left;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && qobject_cast<QDialog*>(top))
            left << top->windowTitle();
    return left;
}

// The user's Escape, typed through XTest, which from now on counts as the user's keyboard.
inline void typeEscapeAsTheUser()
{
    UnhookKeyboard();
    HookKeyboard([](const QString&) { return false; });
    x11Keyboard().type(KeyStroke{XK_Escape});
}

// The process of the helper that touches `progressFile` as it goes (its environment names
// it); 0 when there is none.
inline qint64 helperWithProgressFile(const QString& progressFile)
{
    if (progressFile.isEmpty())
        return 0;
    const QByteArray wanted = QByteArray(kHelperProgressVariable) + '=' + QFile::encodeName(progressFile);
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        QFile environment(QStringLiteral("/proc/%1/environ").arg(name));
        if (ok && environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(wanted))
            return pid;
    }
    return 0;
}

// Whether process `pid` is gone (a zombie nobody has collected yet counts as gone).
inline bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    const QByteArray line = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
    return line.isEmpty() || line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

// Once the lesson's "Browse For Folder" is open, its helper is held (SIGSTOP, as a debugger or
// a machine that has stopped it holds it), and the user stops the lesson as `how` says: 1 the
// close button of the player's frame clicked, once the player is given back as a task list's
// click gives it back; 2 a task list's Close while the player stays minimized; 3 Escape;
// 4 nothing. Keeps how long the lesson took to end after the user's act (after the hold when
// there is none), and what was left then.
class HeldDialogClose {
public:
    HeldDialogClose(Frm_Tutorial* player, int how) : m_player(player), m_how(how)
    {
        m_hold = std::make_unique<OnceWhen>(
            player, 20,
            [this] {
                return browseForFolderOpen() &&
                       (m_helper = helperWithProgressFile(m_player->helperLink().HelperProgressFile())) > 0;
            },
            [this] { hold(); });
        QObject::connect(player, &Frm_Tutorial::lessonEnded, player, [this] { ended(); });
    }

    bool closeSent() const { return m_closeSent; }
    qint64 stoppedAfterMs() const { return m_stoppedAfter; }
    qint64 helper() const { return m_helper; }
    bool helperGoneAtEnd() const { return m_helperGone; }
    bool inputBlockedAtEnd() const { return m_inputBlocked; }
    bool keysWatchedAtEnd() const { return m_keysWatched; }
    QStringList dialogsAtEnd() const { return m_dialogs; }

private:
    static bool browseForFolderOpen()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle() == QLatin1String("Browse For Folder"))
                return true;
        return false;
    }

    quint64 playerId() const { return m_player ? quint64(m_player->windowHandle()->winId()) : 0; }

    void hold()
    {
        ::kill(pid_t(m_helper), SIGSTOP);
        m_closeClock.start();
        if (m_how == 2)
            m_closeSent = askWindowManagerToClose(playerId());
        if (m_how == 3) {
            typeEscapeAsTheUser();
            m_closeSent = true;
        }
        if (m_how != 1)
            return;
        bringToFront(playerId());
        // The frame settled where it is shown, its close button on top there.
        m_click = std::make_unique<OnceWhen>(
            m_player, 100,
            [this] {
                const std::optional<QPoint> button = closeButtonOf(playerId());
                const bool same = button && button == m_lastButton;
                m_lastButton = button;
                return same && windowViewable(playerId()) && clickReaches(playerId(), *button);
            },
            [this] { clickClose(*m_lastButton); });
    }

    void clickClose(QPoint at)
    {
        clickAt(at);
        m_closeClock.start();
        m_closeSent = true;
    }

    void ended()
    {
        if (m_closeClock.isValid())
            m_stoppedAfter = m_closeClock.elapsed();
        m_helperGone = m_helper > 0 && processGone(m_helper);
        m_inputBlocked = m_player && m_player->isInputBlocked();
        m_keysWatched = IsKeyboardHooked();
        m_dialogs = dialogsLeftOpen();
    }

    QPointer<Frm_Tutorial> m_player;
    int m_how;
    std::unique_ptr<OnceWhen> m_hold;
    std::unique_ptr<OnceWhen> m_click;
    std::optional<QPoint> m_lastButton;
    qint64 m_helper = 0;
    QElapsedTimer m_closeClock;
    bool m_closeSent = false;
    qint64 m_stoppedAfter = -1;
    bool m_helperGone = false;
    bool m_inputBlocked = true;
    bool m_keysWatched = true;
    QStringList m_dialogs;
};

// What happens to a run behind the lesson's back, as the child's arguments ask: the user's
// Escape while the options window is open; the preset changed once the key is in, so the image
// no longer decrypts; the player closed through the window manager while the converter the
// lesson opened is on the screen, or while the pointer rests on the button that opens it.
class RunDisturbances {
public:
    RunDisturbances(Frm_Tutorial* player, MainTutorialHost* host, const WmChildArgs& a, bool escapeInOptions)
    {
        if (escapeInOptions)
            m_checks.push_back(std::make_unique<OnceWhen>(
                player, 50, [] { return TutorialTargets::optionsWindow() != nullptr; },
                [] { typeEscapeAsTheUser(); }));
        if (a.spoilPreset)
            m_checks.push_back(std::make_unique<OnceWhen>(
                player, 20, [player] { return player->Cmb_Step->currentIndex() >= 4; },
                [] { spoilPreset(); }));
        if (a.closePlayer != 0)
            m_checks.push_back(std::make_unique<OnceWhen>(
                player, 50, [player, host, when = a.closePlayer] { return closeTime(player, host, when); },
                [this, player] { m_closeSent = askWindowManagerToClose(player->winId()); }));
        if (a.holdAndClose != 0)
            m_held = std::make_unique<HeldDialogClose>(player, a.holdAndClose);
    }
    bool closeSent() const { return m_closeSent; }
    const HeldDialogClose* held() const { return m_held.get(); }

private:
    static void spoilPreset()
    {
        const quint8 other = Opts.Presets == PresetBalanced ? PresetMaxSecurity : PresetBalanced;
        ApplyCombination(Opts, PresetValues(other));
        Opts.Presets = other;
    }
    static bool closeTime(Frm_Tutorial* player, MainTutorialHost* host, int when)
    {
        if (!player->isLessonActive())
            return false;
        if (when == 1)
            return TutorialTargets::imageConverter() != nullptr;
        if (when != 2)
            return true;
        const std::optional<QRect> button = host->targetRect(LessonTarget::ToolbarImageConverter);
        return button && button->contains(QCursor::pos());
    }

    std::vector<std::unique_ptr<OnceWhen>> m_checks;
    std::unique_ptr<HeldDialogClose> m_held;
    bool m_closeSent = false;
};

// The furthest step a run came to. A stop the lesson did not mean (a key taken for the user's)
// ends it silently, like its own end: finished means it came to its last step.
class FurthestStep {
public:
    explicit FurthestStep(Frm_Tutorial* player) : m_furthest(player->Cmb_Step->currentIndex())
    {
        m_watch = QObject::connect(player->Cmb_Step, &QComboBox::currentIndexChanged, player,
                                   [this](int index) { m_furthest = std::max(m_furthest, index); });
    }
    ~FurthestStep() { QObject::disconnect(m_watch); }
    FurthestStep(const FurthestStep&) = delete;
    FurthestStep& operator=(const FurthestStep&) = delete;
    int value() const { return m_furthest; }

private:
    int m_furthest;
    QMetaObject::Connection m_watch;
};

// The real program started again with a file while the lesson plays, once the lesson's helper
// works in a file dialog; then the program's question about the file, looked at where the user
// meets it: whether it came while the lesson still played, and whether it lies in front (a click
// at its middle reaches it) and inside the screen. It is closed once all that was seen, as the
// user's Cancel, or after 10 s.
class LaterStartDuringLesson {
public:
    LaterStartDuringLesson(Frm_Tutorial* player, int fromStep, const QString& file)
        : m_player(player),
          m_start(
              player, 50,
              [player, fromStep] {
                  return player->isLessonActive() && player->Cmb_Step->currentIndex() >= fromStep &&
                         openFileDialog();
              },
              [this, file] {
                  m_later.setProcessChannelMode(QProcess::ForwardedChannels);
                  m_later.start(test::builtProgram("tarvelon"), {file});
                  m_started = true;
              })
    {
        QObject::connect(&m_look, &QTimer::timeout, [this] { look(); });
        m_look.start(50);
    }
    LaterStartDuringLesson(const LaterStartDuringLesson&) = delete;
    LaterStartDuringLesson& operator=(const LaterStartDuringLesson&) = delete;

    // "hand-over: later start <exit n|not made|running>, asked while the lesson played <yes|no>,
    // asked after it <yes|no>, in front <yes|no>, inside the screen <yes|no>", once the question
    // was answered (or 30 s after the call).
    QString report()
    {
        (void)QTest::qWaitFor([this] { return m_answered && m_later.state() == QProcess::NotRunning; },
                              30000);
        const QString later = !m_started ? QStringLiteral("not made")
                              : m_later.state() != QProcess::NotRunning
                                  ? QStringLiteral("running")
                                  : QStringLiteral("exit %1").arg(m_later.exitStatus() == QProcess::NormalExit
                                                                      ? m_later.exitCode()
                                                                      : -1);
        return QStringLiteral("hand-over: later start %1, asked while the lesson played %2, asked after it "
                              "%3, in front %4, inside the screen %5")
            .arg(later, yesNo(m_askedInLesson), yesNo(m_asked && !m_askedInLesson), yesNo(m_inFront),
                 yesNo(m_inside));
    }

private:
    static bool openFileDialog()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QFileDialog*>(top) && top->isVisible())
                return true;
        return false;
    }
    static QString yesNo(bool b) { return b ? QStringLiteral("yes") : QStringLiteral("no"); }

    void look()
    {
        Frm_cMsgBox* box = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<Frm_cMsgBox*>(top); b && b->isVisible())
                box = b;
        if (!box)
            return;
        if (!m_asked) {
            m_asked = true;
            m_askedInLesson = m_player && m_player->isLessonActive();
            m_since.start();
        }
        const quint64 id = box->windowHandle()->winId();
        const QRect screen = ScreenScaleOf(box).toDevice(QGuiApplication::primaryScreen()->geometry());
        const std::optional<QRect> at = windowPlace(id);
        m_inFront =
            windowViewable(id) && clickReaches(id, ScreenScaleOf(box).toDevice(box->geometry()).center());
        m_inside = at && screen.contains(*at);
        if ((m_inFront && m_inside) || m_since.elapsed() > 10000) {
            m_look.stop();
            m_answered = true;
            box->close();
        }
    }

    QPointer<Frm_Tutorial> m_player;
    OnceWhen m_start;
    QProcess m_later;
    QTimer m_look;
    QElapsedTimer m_since;
    bool m_started = false;
    bool m_asked = false;
    bool m_askedInLesson = false;
    bool m_inFront = false;
    bool m_inside = false;
    bool m_answered = false;
};

// What the child saw while it played, one line each with the milliseconds since it began, in a
// file of its home (the parent prints it when a row fails; a pipe nobody reads while other rows
// are checked would fill and hold the child up): the step, each window of the program shown or
// hidden, each button the server saw pressed or released (from any device) and each one it
// gave this program. A click lost on its way then shows apart from a dialog that came late or
// one the helper did not find (the helper lists the windows it saw when it gives up).
class LessonTimeline final : public QObject, public QAbstractNativeEventFilter {
public:
    LessonTimeline(Frm_Tutorial* player, const QString& file)
    {
        m_since.start();
        m_file = std::fopen(QFile::encodeName(file).constData(), "w");
        QObject::connect(player->Cmb_Step, &QComboBox::currentIndexChanged, this,
                         [this](int step) { note(QStringLiteral("step %1").arg(step)); });
        qApp->installEventFilter(this);
        qApp->installNativeEventFilter(this);
        watchTheServer();
    }
    ~LessonTimeline() override
    {
        qApp->removeNativeEventFilter(this);
        delete m_notifier;
        if (m_dpy)
            XCloseDisplay(m_dpy);
        if (m_file)
            std::fclose(m_file);
    }
    LessonTimeline(const LessonTimeline&) = delete;
    LessonTimeline& operator=(const LessonTimeline&) = delete;

    void note(const QString& what) const
    {
        if (!m_file)
            return;
        std::fprintf(m_file, "[%6lld ms] %s\n", m_since.elapsed(), qPrintable(what));
        std::fflush(m_file);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow())
                note(QStringLiteral("%1 \"%2\" (%3) 0x%4 belongs to \"%5\"%6")
                         .arg(event->type() == QEvent::Show ? "shown" : "hidden", w->windowTitle(),
                              QString::fromLatin1(w->metaObject()->className()),
                              QString::number(w->internalWinId(), 16), ownerOf(w),
                              QApplication::activeWindow() == w ? QStringLiteral(", active") : QString()));
        return QObject::eventFilter(watched, event);
    }

    static QString ownerOf(QWidget* w)
    {
        const QWindow* handle = w->windowHandle();
        const QWindow* owner = handle ? handle->transientParent() : nullptr;
        return owner ? owner->title() + (owner->windowStates() & Qt::WindowMinimized
                                             ? QStringLiteral(" (minimized)")
                                             : QString())
                     : QString();
    }

    // The XInput 2 button events the program gets (xcb's layout: event type at byte 8, the
    // button at 16, the window at 24, the point on the screen at 36 and 40 in 16.16).
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || m_opcode == 0)
            return false;
        const auto* bytes = static_cast<const unsigned char*>(message);
        if ((bytes[0] & 0x7f) != GenericEvent || bytes[1] != m_opcode)
            return false;
        quint16 kind = 0;
        std::memcpy(&kind, bytes + 8, sizeof kind);
        if (kind != XI_ButtonPress && kind != XI_ButtonRelease)
            return false;
        quint32 button = 0, window = 0;
        qint32 x = 0, y = 0;
        std::memcpy(&button, bytes + 16, sizeof button);
        std::memcpy(&window, bytes + 24, sizeof window);
        std::memcpy(&x, bytes + 36, sizeof x);
        std::memcpy(&y, bytes + 40, sizeof y);
        note(QStringLiteral("program got button %1 %2 on 0x%3 at %4,%5")
                 .arg(button)
                 .arg(kind == XI_ButtonPress ? "press" : "release", QString::number(window, 16))
                 .arg(x >> 16)
                 .arg(y >> 16));
        return false;
    }

private:
    // The server's raw button events on a connection of this child's own: they come whatever
    // grabs a window manager holds.
    void watchTheServer()
    {
        m_dpy = XOpenDisplay(nullptr);
        int event = 0, error = 0;
        if (!m_dpy || !XQueryExtension(m_dpy, "XInputExtension", &m_opcode, &event, &error))
            return;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XIEventMask mask{XIAllMasterDevices, int(sizeof(bits)), bits};
        XISetMask(bits, XI_RawButtonPress);
        XISetMask(bits, XI_RawButtonRelease);
        XISelectEvents(m_dpy, DefaultRootWindow(m_dpy), &mask, 1);
        XSync(m_dpy, False);
        m_notifier = new QSocketNotifier(ConnectionNumber(m_dpy), QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { readServer(); });
    }
    void readServer()
    {
        while (XPending(m_dpy)) {
            XEvent ev;
            XNextEvent(m_dpy, &ev);
            if (ev.type != GenericEvent || ev.xcookie.extension != m_opcode ||
                !XGetEventData(m_dpy, &ev.xcookie))
                continue;
            const auto* raw = static_cast<const XIRawEvent*>(ev.xcookie.data);
            Window root = 0, child = 0;
            int x = 0, y = 0, wx = 0, wy = 0;
            unsigned int mods = 0;
            XQueryPointer(m_dpy, DefaultRootWindow(m_dpy), &root, &child, &x, &y, &wx, &wy, &mods);
            note(QStringLiteral("server: button %1 %2 from device %3, pointer at %4,%5 over 0x%6")
                     .arg(raw->detail)
                     .arg(ev.xcookie.evtype == XI_RawButtonPress ? "press" : "release")
                     .arg(raw->sourceid)
                     .arg(x)
                     .arg(y)
                     .arg(QString::number(child, 16)));
            XFreeEventData(m_dpy, &ev.xcookie);
        }
    }

    QElapsedTimer m_since;
    std::FILE* m_file = nullptr;
    Display* m_dpy = nullptr;
    int m_opcode = 0;
    QSocketNotifier* m_notifier = nullptr;
};

// Whether the player is back before the user: viewable, and inside the screen as the server
// has it (not only a sliver of its title bar).
inline bool playerBackOnScreen(QWidget* player)
{
    const quint64 id = player->windowHandle()->winId();
    const QRect screen = ScreenScaleOf(player).toDevice(QGuiApplication::primaryScreen()->geometry());
    // Whatever was asked of the window manager before has been done.
    if (!windowManagerCaughtUp())
        return false;
    return QTest::qWaitFor(
        [&] {
            const std::optional<QRect> at = windowPlace(id);
            return at && screen.contains(*at);
        },
        10000);
}

// The player's buttons and lists the assistant's character covers, by name; none without a
// character shown.
inline QStringList coveredByCharacter(const Frm_Tutorial& player)
{
    QWidget* character = AgentChar ? AgentChar->window() : nullptr;
    if (!character || !character->isVisible())
        return {};
    const QRect body(AgentChar->Left(), AgentChar->Top(), AgentChar->Width(), AgentChar->Height());
    QStringList over;
    for (QWidget* c : player.findChildren<QWidget*>())
        if (c->isVisible() &&
            (qobject_cast<QComboBox*>(c) || c->objectName().startsWith(QLatin1String("Img_Btn"))) &&
            QRect(c->mapToGlobal(QPoint(0, 0)), c->size()).intersects(body))
            over << c->objectName();
    return over;
}

} // namespace tvl::test
