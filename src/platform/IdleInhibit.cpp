#include "IdleInhibit.h"

#include "X11ScreenSaver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QPointer>

namespace tvl {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

// Only the bus the desktop session has: without one, the bus library would start a bus of
// its own (autolaunch) that outlives the program, and no screen saver listens there.
bool sessionBusThere()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists();
}

} // namespace

IdleInhibit::IdleInhibit(QObject* parent) : QObject(parent) {}

IdleInhibit::~IdleInhibit()
{
    release();
}

IdleInhibit* IdleInhibit::forThisProgram()
{
    static QPointer<IdleInhibit> one;
    if (!one)
        one = new IdleInhibit(QCoreApplication::instance());
    return one;
}

void IdleInhibit::hold()
{
    if (m_wanted)
        return;
    m_wanted = true;
    m_x11Held = suspendX11ScreenSaver(true);
    if (!m_cookie && !m_asking)
        askBus();
}

void IdleInhibit::release()
{
    if (!m_wanted)
        return;
    m_wanted = false;
    if (m_x11Held)
        suspendX11ScreenSaver(false);
    m_x11Held = false;
    if (m_cookie)
        unInhibit(*m_cookie);
    m_cookie.reset();
}

void IdleInhibit::askBus()
{
    // A desktop without the service (or without a session bus) has nothing to hold.
    if (!sessionBusThere())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << kApplication << kReason;
    m_asking = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &IdleInhibit::inhibitAnswered);
}

void IdleInhibit::inhibitAnswered(QDBusPendingCallWatcher* call)
{
    call->deleteLater();
    m_asking = false;
    const QDBusPendingReply<quint32> reply = *call;
    if (reply.isError())
        return;
    if (m_wanted)
        m_cookie = reply.value();
    else
        unInhibit(reply.value()); // let go while the answer was on its way
}

void IdleInhibit::unInhibit(quint32 cookie)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
    call << cookie;
    // Nobody waits for the answer; the message leaves at once.
    call.setAutoStartService(false);
    bus.call(call, QDBus::NoBlock);
}

} // namespace tvl
