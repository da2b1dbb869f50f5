#include "MentorvoxHelper.h"

#include "AppPaths.h"
#include "Clock.h"
#include "HelperCommandLine.h"
#include "HelperLink.h"
#include "KeyNotation.h"
#include "Mdl_Mouse.h"
#include "SettingsStore.h"

#include <QLockFile>
#include <QStringList>

#include <algorithm>
#include <csignal>

namespace tvl {

namespace {

constexpr quint32 kGiveBackDelayMs = 500;

volatile std::sig_atomic_t g_terminate = 0;

void onTerminate(int)
{
    g_terminate = 1;
}

struct Run {
    const HelperEnvironment& env;
    bool fastForward = false;
    // This program's view of "pStatus", through its own cache.
    LinkStatus& status;
    MouseHost host;
    // The run ended before its commands were played, for a reason of its own (not a stop).
    bool gaveUp = false;

    // Returns false when the run must end here (the reason is set).
    bool end(const QString& why)
    {
        if (env.Reason)
            *env.Reason = why;
        return false;
    }
    bool fail(const QString& why)
    {
        gaveUp = true;
        return end(why);
    }

    void pumpFor(quint32 ms)
    {
        const quint32 t0 = clock().tickCount();
        while (ticksSince(t0) < ms && !g_terminate)
            pump();
    }
    void pump()
    {
        if (env.Pump)
            env.Pump();
    }

    std::optional<ScreenWindow> find(const HelperCommand& c)
    {
        const quint32 t0 = clock().tickCount();
        quint64 id = 0;
        if (!c.ByCaption) {
            bool ok = false;
            id = c.Target.trimmed().toULongLong(&ok);
            if (!ok)
                return std::nullopt;
        }
        for (;;) {
            auto w = c.ByCaption ? env.FindByCaption(c.Target) : env.FindById(id);
            if (w || ticksSince(t0) >= quint32(env.FindTimeoutMs) || g_terminate)
                return w;
            pump();
        }
    }

    // Why a command's window was not found; by caption, with the windows that were there.
    QString notFound(const HelperCommand& c) const
    {
        QString why = QStringLiteral("no window \"%1\" within %2 ms").arg(c.Target).arg(env.FindTimeoutMs);
        if (!c.ByCaption || !env.DescribeWindows)
            return why;
        const QStringList there = env.DescribeWindows();
        why += there.isEmpty()
                   ? QStringLiteral("; no window on the screen")
                   : QStringLiteral("; on the screen, top first:\n  ") + there.join(QStringLiteral("\n  "));
        return why;
    }

    bool stop()
    {
        if (g_terminate)
            return end(QStringLiteral("ended by the main program"));
        return status.IsStopRequested() ? end(QStringLiteral("a stop was requested")) : true;
    }

    bool play(const QString& text)
    {
        QString why;
        const std::optional<HelperCommand> parsed = ParseHelperCommand(text, &why);
        if (!parsed)
            return fail(QStringLiteral("command \"%1\": %2").arg(text, why));
        const HelperCommand& c = *parsed;
        std::optional<ScreenWindow> w = find(c);
        if (g_terminate)
            return stop();
        if (!w)
            return fail(notFound(c));
        const bool pointer = c.Kind == QLatin1String("m") && isPointerAction(c.Action);
        if (pointer)
            env.BringToFront(w->id);
        const double wait = fastForward ? 200.0 : c.Wait;
        if (wait > 0)
            pumpFor(quint32(std::min(wait, 3600000.0)));
        if (pointer) {
            // Brought to the front, it may have been moved onto the screen.
            w = env.FindById(w->id);
            if (!w)
                return fail(QStringLiteral("the window \"%1\" has closed").arg(c.Target));
        }
        const QPoint at = HelperPoint(*w, c.X, c.Y);
        if (c.Kind == QLatin1String("m"))
            return mouse(c, *w, at);
        if (c.Kind == QLatin1String("k"))
            return keys(c, *w);
        return true;
    }

    static bool isPointerAction(const QString& action)
    {
        static const QStringList actions{QStringLiteral("lc"), QStringLiteral("mc"), QStringLiteral("rc"),
                                         QStringLiteral("mm"), QStringLiteral("ld")};
        return actions.contains(action.toLower());
    }

    // Waits until a click at `at` reaches the window, bringing it to the front again now and
    // then; false (the reason set) when it stays covered.
    bool reaches(const HelperCommand& c, const ScreenWindow& w, QPoint at)
    {
        constexpr quint32 kRaiseAgainMs = 250;
        const quint32 t0 = clock().tickCount();
        quint32 raised = t0;
        while (!env.ClickReaches(w.id, at)) {
            if (g_terminate)
                return stop();
            if (ticksSince(t0) >= quint32(env.CoverTimeoutMs))
                return fail(
                    QStringLiteral("\"%1\" stays covered at %2,%3").arg(c.Target).arg(at.x()).arg(at.y()));
            if (ticksSince(raised) >= kRaiseAgainMs) {
                env.BringToFront(w.id);
                raised = clock().tickCount();
            }
            pump();
        }
        return true;
    }

    bool mouse(const HelperCommand& c, const ScreenWindow& w, QPoint at)
    {
        const QString a = c.Action.toLower();
        const int button = a == QLatin1String("lc")   ? 0
                           : a == QLatin1String("mc") ? 1
                           : a == QLatin1String("rc") ? 2
                                                      : -1;
        if (button >= 0) {
            if (!stop())
                return false;
            env.Pointer->moveTo(at.x(), at.y());
            if (!reaches(c, w, at))
                return false;
            MouseClick(quint8(button), host);
            return true;
        }
        if (a == QLatin1String("mm")) {
            if (fastForward) {
                env.Pointer->moveTo(at.x(), at.y());
                return true;
            }
            return MoveMouse(at.x(), at.y(), c.MoveDelay, c.MoveStep, host) || stop();
        }
        if (a == QLatin1String("ld")) {
            const QPoint to = HelperPoint(w, c.DragX, c.DragY);
            const qint32 delay = fastForward ? 1 : c.MoveDelay;
            const qint32 step = fastForward ? 10 : c.MoveStep;
            if (!MoveMouse(at.x(), at.y(), delay, step, host))
                return stop();
            if (!reaches(c, w, at))
                return false;
            MouseButtonDown(quint8(MouseButton::Left), host);
            const bool moved = MoveMouse(to.x(), to.y(), delay, step, host);
            MouseButtonUp(quint8(MouseButton::Left), host);
            return moved || stop();
        }
        return true;
    }

    bool keys(const HelperCommand& c, const ScreenWindow& w)
    {
        QString why;
        const auto strokes = ParseKeyNotation(c.Action, &why);
        if (!strokes)
            return fail(QStringLiteral("keys \"%1\": %2").arg(c.Action, why));
        if (env.KeysReach) {
            const quint32 t0 = clock().tickCount();
            while (!env.KeysReach(w.id)) {
                if (g_terminate)
                    return stop();
                if (ticksSince(t0) >= quint32(env.FocusTimeoutMs))
                    return fail(QStringLiteral("\"%1\" does not get the keyboard focus").arg(c.Target));
                pump();
            }
        }
        for (const KeyStroke& s : *strokes) {
            if (!stop())
                return false;
            if (!env.Keyboard->type(s))
                return fail(QStringLiteral("a key of \"%1\" cannot be typed").arg(c.Action));
            pump();
        }
        return true;
    }
};

} // namespace

void EndRunOnTerminate()
{
    std::signal(SIGTERM, onTerminate);
}

void EndHelper()
{
    SettingsStore::setValue(Setting::HelperStatus, QString::number(int(HelperStatus::Finished)));
}

int RunMentorvoxHelper(const QString& commandLine, const HelperEnvironment& env)
{
    SettingsStore::setValue(Setting::HelperStatus, QString::number(int(HelperStatus::Running)));
    if (commandLine.trimmed().isEmpty())
        return 0;
    const ParsedHelperLine line = ParseHelperCommandLine(commandLine);
    LinkStatus status;
    Run run{
        env, line.FastForward, status,
        // A move ends on the main program's end request too, not only on a stop key's: a
        // helper asked to end mid-move would otherwise finish the move first (seconds at the
        // lesson's pace), and the lesson would wait for it.
        MouseHost{env.Pointer, [&status] { return g_terminate != 0 || status.IsStopRequested(); }, env.Pump}};
    for (const QString& c : line.Commands) {
        if (!run.play(c))
            break;
    }
    if (env.Keyboard && env.Keyboard->borrowed()) {
        // The program reads a key with the map it has when it handles the key: the borrowed
        // codes go back once it has handled them all (or, when it does not answer, after a
        // bound, so the map is never left changed).
        if (!env.KeysRead || !env.KeysRead())
            run.pumpFor(kGiveBackDelayMs);
        env.Keyboard->giveBack();
    }
    if (run.gaveUp) {
        // The main program must not take this for a finished run: the dialog it opened for
        // these commands waits for an answer that will not come.
        SettingsStore::setValue(Setting::HelperStatus, QString::number(int(HelperStatus::GaveUp)));
        return 1;
    }
    EndHelper();
    return 0;
}

bool HelperEndRequested()
{
    return g_terminate != 0;
}

void ReportNotAlone()
{
    SettingsStore::setValue(Setting::HelperStatus, QString::number(int(HelperStatus::NotAlone)));
}

HelperInstance::HelperInstance()
{
    makePrivateDir(AppPaths::runtimeDir());
    auto* lock = new QLockFile(AppPaths::runtimeDir() + QStringLiteral("/mentorvox-helper.lock"));
    // A lock left by a helper that died is taken over (its process no longer exists); one of a
    // helper at work is not, however old: a helper may rightly search and play for minutes.
    lock->setStaleLockTime(0);
    m_first = lock->tryLock(0);
    m_lock = lock;
}

bool HelperInstance::waitFirst(qint32 ms, const std::function<void()>& pump)
{
    auto* lock = static_cast<QLockFile*>(m_lock);
    constexpr quint32 kLookEveryMs = 50;
    const quint32 t0 = clock().tickCount();
    while (!m_first && !g_terminate) {
        if (pump)
            pump();
        const quint32 waited = ticksSince(t0);
        if (waited >= quint32(std::max(ms, 0)))
            break;
        m_first = lock->tryLock(int(std::min(kLookEveryMs, quint32(ms) - waited)));
    }
    return m_first;
}

HelperInstance::~HelperInstance()
{
    delete static_cast<QLockFile*>(m_lock);
}

} // namespace tvl
