#include "HelperLink.h"

#include "Clock.h"
#include "HelperCommandLine.h"
#include "KeysRead.h"
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>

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
constexpr quint32 kHelperEndTimeoutMs = 3000;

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
    if (!processAlive(g_helperPid))
        return false;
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
    g_followingRun = true;
    g_helperExe = exe.canonicalFilePath();
    g_helperSeen = clock().tickCount();
    g_helperSeenValid = true;
    return true;
}

bool WaitHelperDone(qint32 timeoutMs, qint32 startTimeoutMs)
{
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
