#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace tvl {

// major.minor.revision of this build.
QString BuildVersionText();
// "Tarvelon 2005 " and the build version: one running instance per build and user.
QString AppId(const QString& buildVersion = BuildVersionText());
// Our lock file and socket are named after these, in the per-user runtime folder.
QString InstanceMutexName(const QString& appId = AppId());
QString InstancePropName(const QString& appId = AppId());

// One running instance per user: the first start holds a lock file and listens on a local
// socket; a later start sends the paths of its command line over that socket and ends. Both live in a 0700
// folder of this user, and every connection is checked to come from this user, so no other
// account can feed files to the running program.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Unknown,       // IsFirstInstance not called yet
        First,         // holds the lock and receives hand-overs
        HandedOver,    // a later instance whose command line the first one accepted
        NotHandedOver, // a later instance that found no running instance listening in time
        Failed,        // the runtime folder or the lock could not be used (see errorString)
    };

    // Hand-overs are the paths of a command line; anything longer is not from us.
    static constexpr qint64 MaxHandOverBytes = 4 * 1024 * 1024;

    explicit SingleInstance(QObject* parent = nullptr);
    SingleInstance(const QString& appId, const QString& runtimeDir, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True in the first instance. False means this instance must end at once without touching
    // anything the running one owns; paths have then been delivered when role() is HandedOver.
    bool IsFirstInstance(const QStringList& paths);
    void ReleaseInstanceMutex();

    Role role() const { return m_role; }
    QString errorString() const { return m_error; }
    QString lockPath() const;
    QString socketPath() const;

    // How long a later start keeps trying to reach a first instance that is still starting,
    // and how long a connection may stay silent or incomplete before it is dropped.
    void setHandOverTimeout(int ms) { m_handOverTimeout = ms; }
    void setPeerTimeout(int ms) { m_peerTimeout = ms; }

signals:
    // In the first instance: the paths of a later start, exactly as they were sent.
    void handOverReceived(const QStringList& paths);

private:
    bool prepareFolder();
    bool becomeFirst();
    enum class Delivery { NoListener, Delivered, Unconfirmed };
    Delivery sendHandOver(const QStringList& paths);
    void onNewConnection();
    void onPeerData(QLocalSocket* peer);

    QString m_appId;
    QString m_dir;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    Role m_role = Role::Unknown;
    QString m_error;
    int m_handOverTimeout = 3000;
    int m_peerTimeout = 5000;
};

// Frame of one hand-over on the socket: "TVLH", the length of the body (32-bit little-endian),
// the body: for each path its UTF-8 length (32-bit little-endian) and its UTF-8 bytes. Every
// path is counted out, never searched for, so any character may stand in one. The receiver
// answers "OK" once it has taken the paths.
QByteArray EncodeHandOver(const QStringList& paths);
// The paths of a frame's body; false when the body is not one whole list of UTF-8 paths.
bool DecodeHandOverBody(const QByteArray& body, QStringList& paths);

} // namespace tvl
