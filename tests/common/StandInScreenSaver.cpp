#include "StandInScreenSaver.h"

#include <QDeadlineTimer>

#include <csignal>
#include <sys/prctl.h>

namespace tvl::test {

PrivateSessionBus::~PrivateSessionBus()
{
    // A gentle stop first with five seconds to finish, then kill and wait again, so the daemon has
    // exited before m_daemon is destroyed.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

bool PrivateSessionBus::start(QString* error)
{
    // Ends with this test program, however that ends.
    m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                    QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000)) {
        *error = QStringLiteral("dbus-daemon could not be started: ") + m_daemon.errorString();
        return false;
    }
    const QDeadlineTimer bound(10000);
    // --print-address=1 writes the address as one line on stdout. The loop polls in 100 ms steps
    // until a whole line arrives, ten seconds pass, or the daemon stops.
    while (!m_daemon.canReadLine() && !bound.hasExpired() && m_daemon.state() == QProcess::Running)
        m_daemon.waitForReadyRead(100);
    // No line at all and an empty line both leave m_address empty, and the daemon's stderr is
    // reported instead.
    m_address = QString::fromLocal8Bit(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty()) {
        *error = QStringLiteral("dbus-daemon gave no address: ") +
                 QString::fromLocal8Bit(m_daemon.readAllStandardError());
        return false;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLocal8Bit());
    return true;
}

StandInScreenSaver::StandInScreenSaver(const QString& busAddress)
    : m_name(QStringLiteral("tvl-stand-in-screen-saver"))
{
    // A named connection to the given address, independent of DBUS_SESSION_BUS_ADDRESS, which the
    // destructor can find and close by m_name.
    QDBusConnection bus = QDBusConnection::connectToBus(busAddress, m_name);
    // The && chain stops at the first failure; isRegistered lets a test skip when any step failed.
    m_registered = bus.isConnected() &&
                   bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), this,
                                      QDBusConnection::ExportAllSlots) &&
                   bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
}

StandInScreenSaver::~StandInScreenSaver()
{
    QDBusConnection bus(m_name);
    bus.unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
    QDBusConnection::disconnectFromBus(m_name);
}

uint StandInScreenSaver::Inhibit(const QString& application, const QString& reason)
{
    ++inhibits;
    reasons << application + QStringLiteral(": ") + reason;
    // Cookies start at 7 and rise by one per call, so the first Inhibit returns 7 and the second
    // returns 8.
    held << m_next;
    return m_next++;
}

void StandInScreenSaver::UnInhibit(uint cookie)
{
    ++unInhibits;
    // removeOne drops one matching cookie, so a cookie given back twice is recorded in unknown the
    // second time.
    if (!held.removeOne(cookie))
        unknown << cookie;
}

} // namespace tvl::test
