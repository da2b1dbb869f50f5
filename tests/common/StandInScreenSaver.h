#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>

namespace tvl::test {

// A session bus of the test's own (dbus-daemon --session), so that nothing reaches the
// desktop the tests run on. The daemon ends with the object, and with the test program when it
// dies first. start() also points this process's session bus at it: call it before anything
// in the process uses the session bus.
class PrivateSessionBus {
public:
    ~PrivateSessionBus();
    // False, with the reason, when no daemon could be started (dbus-daemon missing).
    bool start(QString* error);
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

// The desktop's screen saver service as far as a program sees it: org.freedesktop.ScreenSaver
// with Inhibit and UnInhibit, recording every call. A hold is a cookie given and not yet
// given back.
class StandInScreenSaver final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    explicit StandInScreenSaver(const QString& busAddress);
    ~StandInScreenSaver() override;
    bool isRegistered() const { return m_registered; }

    QList<quint32> held;    // cookies given and not yet given back
    int inhibits = 0;       // Inhibit calls
    int unInhibits = 0;     // UnInhibit calls, known cookies or not
    QStringList reasons;    // "application: reason" of every Inhibit
    QList<quint32> unknown; // cookies given back that were not held

public slots:
    uint Inhibit(const QString& application, const QString& reason);
    void UnInhibit(uint cookie);

private:
    QString m_name;
    bool m_registered = false;
    quint32 m_next = 7;
};

} // namespace tvl::test
