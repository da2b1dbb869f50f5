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
#include <QTemporaryFile>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <limits>

namespace tvl {

namespace {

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

HelperTrouble saidTrouble(qint32 h)
{
    return h == qint32(HelperStatus::GaveUp)     ? HelperTrouble::GaveUp
           : h == qint32(HelperStatus::NotAlone) ? HelperTrouble::NotAlone
                                                 : HelperTrouble::None;
}

} // namespace

// ---- The status values ----------------------------------------------------------------------

// A value that is not a number reads as 0, like a missing one.
qint32 LinkStatus::readCached(CachedValue& c, Setting s)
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

quint8 LinkStatus::ReadPStatus()
{
    return static_cast<quint8>(readCached(m_pStatus, Setting::PlayerStatus));
}

qint32 LinkStatus::ReadHStatus()
{
    return readCached(m_hStatus, Setting::HelperStatus);
}

bool LinkStatus::IsStopRequested()
{
    return ReadPStatus() == quint8(PlayerStatus::StopRequested);
}

bool LinkStatus::WritePStatus(PlayerStatus s)
{
    m_pStatus.valid = false;
    return SettingsStore::setValue(Setting::PlayerStatus, QString::number(int(s)));
}

bool LinkStatus::WriteHStatus(HelperStatus s)
{
    m_hStatus.valid = false;
    return SettingsStore::setValue(Setting::HelperStatus, QString::number(int(s)));
}

void LinkStatus::ForgetHStatus()
{
    m_hStatus.valid = false;
}

void LinkStatus::Forget()
{
    m_pStatus.valid = false;
    m_hStatus.valid = false;
}

// ---- What both programs share -----------------------------------------------------------------

void PumpEventsBriefly()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThread::msleep(1);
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

void HelperProgress::Show()
{
    if (m_path.isEmpty() || (m_shown && ticksSince(m_last) < kHelperProgressEveryMs))
        return;
    // Touched, never made: a file the lesson has dropped belongs to a run it has given up.
    ::utimensat(AT_FDCWD, m_path.constData(), nullptr, 0);
    m_last = clock().tickCount();
    m_shown = true;
}

// ---- The lesson's side ------------------------------------------------------------------------

HelperLink::HelperLink(std::function<bool()> fastForward) : m_fastForward(std::move(fastForward)) {}

void HelperLink::TutorialWait(qint32 Ms)
{
    if (m_status.IsStopRequested() || fastForward() || Ms <= 0)
        return;
    QThread::msleep(static_cast<unsigned long>(Ms));
}

void HelperLink::SetHelperFindTimeMs(qint32 ms)
{
    m_findTimeMs = ms;
}

qint32 HelperLink::HelperFindTimeMs() const
{
    return m_findTimeMs > 0 ? m_findTimeMs : kHelperFindTimeoutMs;
}

qint32 HelperLink::HelperStallBoundMs() const
{
    return std::max(HelperFindTimeMs(), kHelperQuietMs);
}

qint32 HelperLink::HelperRunBoundMs(bool fastForward, const QStringList& commands) const
{
    return RunBoundMs(HelperFindTimeMs(), fastForward, commands);
}

qint32 HelperLink::RunBoundMs(qint32 findTimeMs, bool fastForward, const QStringList& commands)
{
    const qint64 find = findTimeMs;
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

// Only the helper started last gets a signal: its id may belong to another program by now.
void HelperLink::signalHelper(int sig)
{
    if (m_pid <= 0 || m_started < 0 || processStartTime(m_pid) != m_started)
        return;
    ::kill(static_cast<pid_t>(m_pid), sig);
}

bool HelperLink::helperAlive()
{
    if (!processAlive(m_pid)) {
        // Its last keys reach this program only when it handles events again: held up on a
        // loaded machine, it finds them after the helper has ended, perhaps long after it last
        // looked. They settle from the moment the end is seen, not from that last look.
        if (m_pid > 0 && !m_endSeen) {
            m_endSeen = true;
            m_seen = clock().tickCount();
            m_seenValid = true;
        }
        return false;
    }
    m_seen = clock().tickCount();
    m_seenValid = true;
    return true;
}

// Whether the helper started last has shown progress within its stall bound. Read at most
// every kLinkCacheMs; a helper without a file is not judged.
bool HelperLink::helperProgressing()
{
    Progress& p = m_progress;
    if (p.file.isEmpty())
        return true;
    if (!p.readValid || ticksSince(p.read) >= kLinkCacheMs) {
        struct stat st {};
        const QByteArray path = QFile::encodeName(p.file);
        if (::stat(path.constData(), &st) == 0 &&
            (st.st_mtim.tv_sec != p.stamp.tv_sec || st.st_mtim.tv_nsec != p.stamp.tv_nsec)) {
            p.stamp = st.st_mtim;
            p.seen = clock().tickCount();
            p.shown = true;
        }
        p.read = clock().tickCount();
        p.readValid = true;
    }
    return ticksSince(p.seen) < quint32(HelperStallBoundMs());
}

void HelperLink::dropProgressFile()
{
    if (!m_progress.file.isEmpty())
        QFile::remove(m_progress.file);
    m_progress.file.clear();
}

// A fresh file for the next run: a helper of an earlier run (of this link or of another one in
// this program) touching its own file is not taken for this one's progress.
void HelperLink::makeProgressFile()
{
    dropProgressFile();
    const QString dir = AppPaths::runtimeDir();
    if (!makePrivateDir(dir))
        return;
    QTemporaryFile f(QStringLiteral("%1/mentorvox-helper-%2-%3-XXXXXX.progress")
                         .arg(dir)
                         .arg(QCoreApplication::applicationPid())
                         .arg(++m_runs));
    f.setAutoRemove(false);
    if (!f.open())
        return;
    const QString path = f.fileName();
    f.close();
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        QFile::remove(path);
        return;
    }
    m_progress.file = path;
    m_progress.stamp = st.st_mtim;
}

bool HelperLink::HelperIsTyping()
{
    if (m_pid > 0 && helperAlive())
        return true;
    return m_seenValid && ticksSince(m_seen) < kHelperKeysSettleMs;
}

void HelperLink::AskRunningHelperToEnd()
{
    // Ended by this program, it has not given up: however it goes, the lesson knows why.
    m_following = false;
    if (!helperAlive())
        return;
    signalHelper(SIGTERM);
    // A stopped helper (a debugger, SIGSTOP) handles the end request only once it runs again.
    signalHelper(SIGCONT);
}

void HelperLink::EndRunningHelper()
{
    m_following = false;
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

// The helper started last has ended: what its last word says (read past the cache, as it may
// have written it just before it ended).
HelperTrouble HelperLink::endedTrouble()
{
    m_status.ForgetHStatus();
    const qint32 last = m_status.ReadHStatus();
    if (last == qint32(HelperStatus::Finished))
        return HelperTrouble::None;
    const HelperTrouble said = saidTrouble(last);
    return said != HelperTrouble::None ? said : HelperTrouble::Ended;
}

HelperTrouble HelperLink::noted(HelperTrouble t)
{
    if (t != HelperTrouble::None)
        m_trouble = t;
    return t;
}

bool HelperLink::HelperGaveUp()
{
    if (!m_following)
        return false;
    const qint32 h = m_status.ReadHStatus();
    if (saidTrouble(h) != HelperTrouble::None)
        return noted(saidTrouble(h)) != HelperTrouble::None;
    if (h == qint32(HelperStatus::Finished))
        return false;
    if (helperAlive())
        return !helperProgressing() && noted(HelperTrouble::NoProgress) != HelperTrouble::None;
    return noted(endedTrouble()) != HelperTrouble::None;
}

bool HelperLink::RunHelper(const QString& helperPath, const QStringList& commands, QString* error)
{
    if (m_status.IsStopRequested()) {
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
    m_status.WriteHStatus(HelperStatus::NotStarted);
    m_trouble = HelperTrouble::None;
    makeProgressFile();
    if (!startProcess(exe.absoluteFilePath(), commands)) {
        if (error)
            *error =
                QStringLiteral("The tutorial helper program \"%1\" could not be started.").arg(helperPath);
        m_pid = 0;
        m_following = false;
        dropProgressFile();
        return false;
    }
    m_started = processStartTime(m_pid);
    m_progress.seen = clock().tickCount();
    m_progress.readValid = false;
    m_progress.shown = false;
    m_endSeen = false;
    m_following = true;
    m_runStartMs = HelperFindTimeMs();
    m_runBoundMs = HelperRunBoundMs(fastForward(), commands);
    m_seen = clock().tickCount();
    m_seenValid = true;
    return true;
}

// Starts the helper detached, with its command line as one argument and the lesson's words in
// its environment; its id goes to m_pid.
bool HelperLink::startProcess(const QString& program, const QStringList& commands)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments({HelperCommandLine(fastForward(), commands)});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kHelperFindTimeVariable), QString::number(HelperFindTimeMs()));
    environment.insert(QString::fromLatin1(kHelperStartedVariable), QStringLiteral("1"));
    if (!m_progress.file.isEmpty())
        environment.insert(QString::fromLatin1(kHelperProgressVariable), m_progress.file);
    else
        environment.remove(QString::fromLatin1(kHelperProgressVariable));
    process.setProcessEnvironment(environment);
    qint64 pid = 0;
    if (!process.startDetached(&pid))
        return false;
    m_pid = pid;
    return true;
}

bool HelperLink::WaitHelperDone(qint32 timeoutMs, qint32 startTimeoutMs)
{
    if (timeoutMs <= 0)
        timeoutMs = m_runBoundMs > 0 ? m_runBoundMs : HelperRunBoundMs(fastForward(), {});
    if (startTimeoutMs <= 0)
        startTimeoutMs = m_runStartMs > 0 ? m_runStartMs : HelperFindTimeMs();
    const quint32 t0 = clock().tickCount();
    for (;;) {
        const qint32 h = m_status.ReadHStatus();
        if (h == qint32(HelperStatus::Finished))
            return true;
        if (saidTrouble(h) != HelperTrouble::None)
            return noted(saidTrouble(h)) == HelperTrouble::None;
        const quint32 waited = ticksSince(t0);
        if (waited >= quint32(timeoutMs))
            return noted(HelperTrouble::TooLong) == HelperTrouble::None;
        if (m_pid > 0 && !helperAlive())
            return noted(endedTrouble()) == HelperTrouble::None;
        // A helper that waits its turn shows progress before it says "1"; one that has shown
        // no sign of life at all has not started.
        const bool silent = h == qint32(HelperStatus::NotStarted) && !m_progress.shown;
        if (!helperProgressing() || (silent && waited >= quint32(startTimeoutMs)))
            return noted(silent ? HelperTrouble::NotStarted : HelperTrouble::NoProgress) ==
                   HelperTrouble::None;
        PumpEventsBriefly();
    }
}

} // namespace tvl
