#include "HelperLink.h"

#include "Clock.h"
#include "HelperCommandLine.h"
#include "KeysRead.h"
#include "Mdl_Mouse.h"
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <limits>

namespace tvl {

bool FastForward = false;

namespace {

struct CachedValue {
    qint32 value = 0;
    quint32 time = 0;
    bool valid = false;
};

CachedValue g_pStatus;
CachedValue g_hStatus;
qint64 g_helperPid = 0;
bool g_followingRun = false; // a helper run whose end the lesson is to hear about
qint32 g_findTimeMs = 0;
QString g_helperExe; // the program file of that helper, canonical
quint32 g_helperSeen = 0; // when that helper was last known to run
bool g_helperSeenValid = false;
// Whether this program has seen that helper ended: then the time it did so is the one above.
bool g_helperEndSeen = false;
qint32 g_runBoundMs = 0; // of the helper started last
qint32 g_runStartMs = 0; // the find time it was given, which bounds its start
constexpr quint32 kHelperEndTimeoutMs = 3000;
// The helper's own waits in a command besides the find time: for the keyboard focus (3 s) or
// for a covered window to come to the front (5 s, before a click and before a drag).
constexpr qint64 kHelperCommandWaitsMs = 3000 + 2 * 5000;
// After its last command: the wait for its keys to be read (5 s).
constexpr qint64 kHelperKeysReadMs = 5000;
// The longest way the pointer goes in one move (down or up, then across), in pixels.
constexpr qint64 kLongestMovePx = 16384;
// A typed key: the X server's round trip and the events let through after it.
constexpr qint64 kKeyMs = 100;
// A move or a key may take this many times its pace on a loaded machine.
constexpr qint64 kLoadFactor = 4;

// A value that is not a number reads as 0, like a missing one.
qint32 readCached(CachedValue& c, Setting s)
{
    if (c.valid && ticksSince(c.time) < kLinkCacheMs)
        return c.value;
    bool ok = false;
    const qint32 v = SettingsStore::text(s).trimmed().toInt(&ok);
    c.value = ok ? v : 0;
    c.time = clock().tickCount();
    c.valid = true;
    return c.value;
}

bool processAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    // An ended helper is not our child: until whoever adopted it collects it, it lingers as a
    // zombie, which kill() still finds.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || close + 2 >= line.size() || line.at(close + 2) != 'Z';
}

bool helperAlive()
{
    if (!processAlive(g_helperPid)) {
        // Its last keys reach this program only when it handles events again: held up on a
        // loaded machine, it finds them after the helper has ended, perhaps long after it last
        // looked. They settle from the moment the end is seen, not from that last look.
        if (g_helperPid > 0 && !g_helperEndSeen) {
            g_helperEndSeen = true;
            g_helperSeen = clock().tickCount();
            g_helperSeenValid = true;
        }
        return false;
    }
    g_helperSeen = clock().tickCount();
    g_helperSeenValid = true;
    return true;
}

} // namespace

bool HelperIsTyping()
{
    if (g_helperPid > 0 && helperAlive())
        return true;
    return g_helperSeenValid && ticksSince(g_helperSeen) < kHelperKeysSettleMs;
}

void AskRunningHelperToEnd()
{
    // Ended by this program, it has not given up: however it goes, the lesson knows why.
    g_followingRun = false;
    if (!helperAlive())
        return;
    // Only that helper: an id the system has given to another program since is left alone.
    if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(g_helperPid)).canonicalFilePath() != g_helperExe)
        return;
    ::kill(static_cast<pid_t>(g_helperPid), SIGTERM);
}

void EndRunningHelper()
{
    g_followingRun = false;
    if (!helperAlive())
        return;
    AskRunningHelperToEnd();
    const quint32 t0 = clock().tickCount();
    while (helperAlive() && ticksSince(t0) < kHelperEndTimeoutMs)
        PumpEventsBriefly();
}

quint8 ReadPStatus()
{
    return static_cast<quint8>(readCached(g_pStatus, Setting::PlayerStatus));
}
qint32 ReadHStatus()
{
    return readCached(g_hStatus, Setting::HelperStatus);
}
bool IsStopRequested()
{
    return ReadPStatus() == quint8(PlayerStatus::StopRequested);
}

bool WritePStatus(PlayerStatus s)
{
    g_pStatus.valid = false;
    return SettingsStore::setValue(Setting::PlayerStatus, QString::number(int(s)));
}

void ResetLinkCache()
{
    g_pStatus.valid = false;
    g_hStatus.valid = false;
}

void TutorialWait(qint32 Ms)
{
    if (IsStopRequested() || FastForward || Ms <= 0)
        return;
    QThread::msleep(static_cast<unsigned long>(Ms));
}

void PumpEventsBriefly()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThread::msleep(1);
}

void SetHelperFindTimeMs(qint32 ms)
{
    g_findTimeMs = ms;
}

qint32 HelperFindTimeMs()
{
    return g_findTimeMs > 0 ? g_findTimeMs : kHelperFindTimeoutMs;
}

bool HelperStartedByLesson()
{
    return qgetenv(kHelperStartedVariable) == "1";
}

qint32 HelperFindTimeFromEnvironment(qint32 fallback)
{
    bool ok = false;
    const qint32 ms = qEnvironmentVariableIntValue(kHelperFindTimeVariable, &ok);
    // A day is past any dialog: a larger value is not one this program wrote.
    return ok && ms > 0 && ms <= 86400000 ? ms : fallback;
}

bool HelperGaveUp()
{
    if (!g_followingRun)
        return false;
    const qint32 h = ReadHStatus();
    if (h == qint32(HelperStatus::GaveUp))
        return true;
    if (h == qint32(HelperStatus::Finished) || helperAlive())
        return false;
    // It may have written its last word just before it ended: read past the cache once more.
    g_hStatus.valid = false;
    const qint32 last = ReadHStatus();
    return last != qint32(HelperStatus::Finished);
}

qint32 HelperRunBoundMs(bool fastForward, const QStringList& commands)
{
    const qint64 find = HelperFindTimeMs();
    qint64 bound = find + kHelperKeysReadMs;
    for (const QString& text : commands) {
        bound += find + kHelperCommandWaitsMs;
        const std::optional<HelperCommand> c = ParseHelperCommand(text);
        if (!c)
            continue; // the helper gives up on it at once
        bound += fastForward ? 200 : qint64(std::clamp(c->Wait, 0.0, 3600000.0));
        const QString action = c->Action.toLower();
        if (c->Kind.compare(QLatin1String("m"), Qt::CaseInsensitive) == 0 &&
            (action == QLatin1String("mm") || action == QLatin1String("ld"))) {
            // A pause of any length holds each step for at least one coarse tick.
            const qint64 step = fastForward ? 10 : std::max<qint64>(1, c->MoveStep);
            const qint64 pause = fastForward ? 1 : std::max<qint64>(0, c->MoveDelay);
            const qint64 perStep = pause > 0 ? std::max<qint64>(pause, kCoarseTickMs) : 1;
            const qint64 moves = action == QLatin1String("ld") ? 2 : 1;
            bound += kLoadFactor * moves * (kLongestMovePx / step + 2) * perStep;
        } else if (c->Kind.compare(QLatin1String("k"), Qt::CaseInsensitive) == 0) {
            bound += kLoadFactor * kKeyMs * (c->Action.size() + 1);
        }
        if (bound > std::numeric_limits<qint32>::max())
            break;
    }
    return qint32(std::min<qint64>(bound, std::numeric_limits<qint32>::max()));
}

bool RunHelper(const QString& helperPath, const QStringList& commands, QString* error)
{
    if (IsStopRequested()) {
        if (error)
            *error = QStringLiteral("A stop was requested.");
        return false;
    }
    const QFileInfo exe(helperPath);
    if (!exe.isFile() || !exe.isExecutable()) {
        if (error)
            *error = QStringLiteral("The tutorial helper program \"%1\" cannot be started.").arg(helperPath);
        return false;
    }
    // A helper still at work would make the new one refuse to run; its "2", written late,
    // would also end the wait for the new one.
    EndRunningHelper();
    // The helper gives back the key codes it borrows once this program says it has read its
    // keys.
    answerKeysReadQuestions();
    SettingsStore::setValue(Setting::HelperStatus, QString::number(int(HelperStatus::NotStarted)));
    g_hStatus.valid = false;
    QProcess process;
    process.setProgram(exe.absoluteFilePath());
    process.setArguments({HelperCommandLine(FastForward, commands)});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kHelperFindTimeVariable), QString::number(HelperFindTimeMs()));
    environment.insert(QString::fromLatin1(kHelperStartedVariable), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        if (error)
            *error =
                QStringLiteral("The tutorial helper program \"%1\" could not be started.").arg(helperPath);
        g_helperPid = 0;
        g_followingRun = false;
        return false;
    }
    g_helperPid = pid;
    g_helperEndSeen = false;
    g_followingRun = true;
    g_runStartMs = HelperFindTimeMs();
    g_runBoundMs = HelperRunBoundMs(FastForward, commands);
    g_helperExe = exe.canonicalFilePath();
    g_helperSeen = clock().tickCount();
    g_helperSeenValid = true;
    return true;
}

bool WaitHelperDone(qint32 timeoutMs, qint32 startTimeoutMs)
{
    if (timeoutMs <= 0)
        timeoutMs = g_runBoundMs > 0 ? g_runBoundMs : HelperRunBoundMs(FastForward, {});
    if (startTimeoutMs <= 0)
        startTimeoutMs = g_runStartMs > 0 ? g_runStartMs : HelperFindTimeMs();
    const quint32 t0 = clock().tickCount();
    for (;;) {
        const qint32 h = ReadHStatus();
        if (h == qint32(HelperStatus::Finished))
            return true;
        if (h == qint32(HelperStatus::GaveUp))
            return false;
        const quint32 waited = ticksSince(t0);
        if (waited >= quint32(timeoutMs))
            return false;
        if (h == qint32(HelperStatus::NotStarted) && waited >= quint32(startTimeoutMs))
            return false;
        if (g_helperPid > 0 && !helperAlive()) {
            // It may have written "2" just before it ended: read past the cache once more.
            g_hStatus.valid = false;
            return ReadHStatus() == qint32(HelperStatus::Finished);
        }
        PumpEventsBriefly();
    }
}

} // namespace tvl
