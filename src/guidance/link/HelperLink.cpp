#include "HelperLink.h"

#include "AppPaths.h"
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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
// When that helper's process began, in the system's ticks since boot: an id the system has
// given to another process since is not that helper's.
qint64 g_helperStarted = -1;
HelperTrouble g_trouble = HelperTrouble::None;
// The file that helper touches as it goes, the time it was last seen touched, and when this
// program saw that change (or started the helper).
QString g_progressFile;
timespec g_progressStamp{};
quint32 g_progressSeen = 0;
quint32 g_progressRead = 0;
bool g_progressReadValid = false;
bool g_progressShown = false; // touched at least once since the start
int g_runs = 0;
quint32 g_helperSeen = 0; // when that helper was last known to run
bool g_helperSeenValid = false;
// Whether this program has seen that helper ended: then the time it did so is the one above.
bool g_helperEndSeen = false;
qint32 g_runBoundMs = 0; // of the helper started last
qint32 g_runStartMs = 0; // the find time it was given, which bounds its start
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

// The fields of /proc/<pid>/stat after the program's name (the state first); empty when the
// process is gone.
QList<QByteArray> processStat(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    return line.mid(close + 2).trimmed().split(' ');
}

// When the process began (field 22 of its stat), or -1.
qint64 processStartTime(qint64 pid)
{
    const QList<QByteArray> fields = processStat(pid);
    bool ok = false;
    const qint64 t = fields.size() > 19 ? fields.at(19).toLongLong(&ok) : -1;
    return ok ? t : -1;
}

bool processAlive(qint64 pid)
{
    if (pid <= 0)
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)
        return false;
    // An ended helper is not our child: until whoever adopted it collects it, it lingers as a
    // zombie, which kill() still finds.
    const QList<QByteArray> fields = processStat(pid);
    return fields.isEmpty() ? ::kill(static_cast<pid_t>(pid), 0) == 0 : fields.first() != "Z";
}

// Only the helper started last gets a signal: its id may belong to another program by now.
void signalHelper(int sig)
{
    if (g_helperPid <= 0 || g_helperStarted < 0 || processStartTime(g_helperPid) != g_helperStarted)
        return;
    ::kill(static_cast<pid_t>(g_helperPid), sig);
}

// Whether the helper started last has shown progress within its stall bound. Read at most
// every kLinkCacheMs; a helper without a file is not judged.
bool helperProgressing()
{
    if (g_progressFile.isEmpty())
        return true;
    if (!g_progressReadValid || ticksSince(g_progressRead) >= kLinkCacheMs) {
        struct stat st {};
        const QByteArray path = QFile::encodeName(g_progressFile);
        if (::stat(path.constData(), &st) == 0 &&
            (st.st_mtim.tv_sec != g_progressStamp.tv_sec || st.st_mtim.tv_nsec != g_progressStamp.tv_nsec)) {
            g_progressStamp = st.st_mtim;
            g_progressSeen = clock().tickCount();
            g_progressShown = true;
        }
        g_progressRead = clock().tickCount();
        g_progressReadValid = true;
    }
    return ticksSince(g_progressSeen) < quint32(HelperStallBoundMs());
}

void dropProgressFile()
{
    if (!g_progressFile.isEmpty())
        QFile::remove(g_progressFile);
    g_progressFile.clear();
}

// A fresh file for the next run: a helper of an earlier run touching its own file is not
// taken for this one's progress.
void makeProgressFile()
{
    dropProgressFile();
    const QString dir = AppPaths::runtimeDir();
    if (!makePrivateDir(dir))
        return;
    const QString path = QStringLiteral("%1/mentorvox-helper-%2-%3.progress")
                             .arg(dir)
                             .arg(QCoreApplication::applicationPid())
                             .arg(++g_runs);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    f.close();
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return;
    g_progressFile = path;
    g_progressStamp = st.st_mtim;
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
    signalHelper(SIGTERM);
    // A stopped helper (a debugger, SIGSTOP) handles the end request only once it runs again.
    signalHelper(SIGCONT);
}

void EndRunningHelper()
{
    g_followingRun = false;
    if (!helperAlive())
        return dropProgressFile();
    AskRunningHelperToEnd();
    // It gives back the key codes it borrowed before it ends, which may take it a while on a
    // loaded machine; one still there after its own bounds is past helping.
    const quint32 t0 = clock().tickCount();
    while (helperAlive() && ticksSince(t0) < quint32(kHelperExitBoundMs))
        PumpEventsBriefly();
    if (helperAlive()) {
        qWarning("tutorial: the helper did not end within %d ms of being asked: it is killed",
                 kHelperExitBoundMs);
        signalHelper(SIGKILL);
        const quint32 t1 = clock().tickCount();
        while (helperAlive() && ticksSince(t1) < 1000)
            PumpEventsBriefly();
    }
    dropProgressFile();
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

namespace {

HelperTrouble saidTrouble(qint32 h)
{
    return h == qint32(HelperStatus::GaveUp)     ? HelperTrouble::GaveUp
           : h == qint32(HelperStatus::NotAlone) ? HelperTrouble::NotAlone
                                                 : HelperTrouble::None;
}

// The helper started last has ended: what its last word says (read past the cache, as it may
// have written it just before it ended).
HelperTrouble endedTrouble()
{
    g_hStatus.valid = false;
    const qint32 last = ReadHStatus();
    if (last == qint32(HelperStatus::Finished))
        return HelperTrouble::None;
    const HelperTrouble said = saidTrouble(last);
    return said != HelperTrouble::None ? said : HelperTrouble::Ended;
}

HelperTrouble noted(HelperTrouble t)
{
    if (t != HelperTrouble::None)
        g_trouble = t;
    return t;
}

} // namespace

bool HelperGaveUp()
{
    if (!g_followingRun)
        return false;
    const qint32 h = ReadHStatus();
    if (saidTrouble(h) != HelperTrouble::None)
        return noted(saidTrouble(h)) != HelperTrouble::None;
    if (h == qint32(HelperStatus::Finished))
        return false;
    if (helperAlive())
        return !helperProgressing() && noted(HelperTrouble::NoProgress) != HelperTrouble::None;
    return noted(endedTrouble()) != HelperTrouble::None;
}

HelperTrouble LastHelperTrouble()
{
    return g_trouble;
}

qint32 HelperStallBoundMs()
{
    return std::max(HelperFindTimeMs(), kHelperQuietMs);
}

QString HelperProgressFile()
{
    return g_progressFile;
}

void ShowHelperProgress()
{
    static const QByteArray path = qgetenv(kHelperProgressVariable);
    static quint32 last = 0;
    static bool shown = false;
    if (path.isEmpty() || (shown && ticksSince(last) < kHelperProgressEveryMs))
        return;
    // Touched, never made: a file the lesson has dropped belongs to a run it has given up.
    ::utimensat(AT_FDCWD, path.constData(), nullptr, 0);
    last = clock().tickCount();
    shown = true;
}

qint32 HelperRunBoundMs(bool fastForward, const QStringList& commands)
{
    const qint64 find = HelperFindTimeMs();
    // Its start, and its wait for an earlier helper to let it take its turn.
    qint64 bound = 2 * find + kHelperKeysReadMs;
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
    g_trouble = HelperTrouble::None;
    makeProgressFile();
    QProcess process;
    process.setProgram(exe.absoluteFilePath());
    process.setArguments({HelperCommandLine(FastForward, commands)});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kHelperFindTimeVariable), QString::number(HelperFindTimeMs()));
    environment.insert(QString::fromLatin1(kHelperStartedVariable), QStringLiteral("1"));
    if (!g_progressFile.isEmpty())
        environment.insert(QString::fromLatin1(kHelperProgressVariable), g_progressFile);
    else
        environment.remove(QString::fromLatin1(kHelperProgressVariable));
    process.setProcessEnvironment(environment);
    qint64 pid = 0;
    if (!process.startDetached(&pid)) {
        if (error)
            *error =
                QStringLiteral("The tutorial helper program \"%1\" could not be started.").arg(helperPath);
        g_helperPid = 0;
        g_followingRun = false;
        dropProgressFile();
        return false;
    }
    g_helperPid = pid;
    g_helperStarted = processStartTime(pid);
    g_progressSeen = clock().tickCount();
    g_progressReadValid = false;
    g_progressShown = false;
    g_helperEndSeen = false;
    g_followingRun = true;
    g_runStartMs = HelperFindTimeMs();
    g_runBoundMs = HelperRunBoundMs(FastForward, commands);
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
        if (saidTrouble(h) != HelperTrouble::None)
            return noted(saidTrouble(h)) == HelperTrouble::None;
        const quint32 waited = ticksSince(t0);
        if (waited >= quint32(timeoutMs))
            return noted(HelperTrouble::TooLong) == HelperTrouble::None;
        if (g_helperPid > 0 && !helperAlive())
            return noted(endedTrouble()) == HelperTrouble::None;
        // A helper that waits its turn shows progress before it says "1"; one that has shown
        // no sign of life at all has not started.
        const bool silent = h == qint32(HelperStatus::NotStarted) && !g_progressShown;
        if (!helperProgressing() || (silent && waited >= quint32(startTimeoutMs)))
            return noted(silent ? HelperTrouble::NotStarted : HelperTrouble::NoProgress) ==
                   HelperTrouble::None;
        PumpEventsBriefly();
    }
}

} // namespace tvl
