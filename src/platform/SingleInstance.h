#pragma once

#include <QByteArray>
#include <QList>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QTimer;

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
        NoAnswer,      // a later instance whose paths the running one took in but never answered
        Failed,        // the runtime folder or the lock could not be used (see errorString)
    };

    // Hand-overs are the paths of a command line; anything longer is not from us.
    static constexpr qint64 MaxHandOverBytes = 4 * 1024 * 1024;

    explicit SingleInstance(QObject* parent = nullptr);
    SingleInstance(const QString& appId, const QString& runtimeDir, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True in the first instance. False means this instance must end at once without touching
    // anything the running one owns; paths have then been delivered when role() is HandedOver.
    // `startupId` is the desktop's id of this start (DESKTOP_STARTUP_ID, see StartupId.h), handed
    // over with the paths so that the running program can end the launch feedback once its
    // window is in front; empty when there is none.
    bool IsFirstInstance(const QStringList& paths, const QString& startupId = QString());
    void ReleaseInstanceMutex();

    Role role() const { return m_role; }
    // In a later start that handed its paths over: whether the running program took the startup
    // id with them. A running program of an earlier build takes the paths alone; the launch is
    // then this start's to end.
    bool startupIdHandedOver() const { return m_startupHandedOver; }
    // Why this instance neither runs nor handed its paths over (Failed, NotHandedOver, NoAnswer).
    QString errorString() const { return m_error; }
    QString lockPath() const;
    QString socketPath() const;

    // How long a later start keeps trying to reach a first instance that is still starting,
    // and how long a connection may stay silent or incomplete before it is dropped.
    void setHandOverTimeout(int ms) { m_handOverTimeout = ms; }
    void setPeerTimeout(int ms) { m_peerTimeout = ms; }

    // In the first instance: false while the program may be ending (its quit questions are
    // open). A hand-over that arrives meanwhile is told to wait and is neither taken nor
    // dropped: taking again delivers it; ending (ReleaseInstanceMutex) turns it away, and the
    // later start then becomes the running program itself with its own paths.
    void setTaking(bool taking);
    bool isTaking() const { return m_taking; }
    int waitingCount() const { return int(m_waiting.size()); }
    // How often the first instance checks that later starts can still reach its socket (one
    // removed or made unusable is made anew).
    void setSocketCheckInterval(int ms);

signals:
    // In the first instance: the paths of a later start, exactly as they were sent, and its
    // startup id (a usable one; empty when it had none).
    void handOverReceived(const QStringList& paths, const QString& startupId);

private:
    bool prepareFolder();
    bool becomeFirst();
    bool listen();
    void checkSocket();
    enum class Delivery { NoListener, Delivered, Unconfirmed, TurnedAway, TooLong };
    Delivery sendHandOver(const QStringList& paths);
    void onNewConnection();
    void onPeerData(QLocalSocket* peer);
    void take(QLocalSocket* peer, const QStringList& paths, const QString& startupId);

    QString m_appId;
    QString m_dir;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    Role m_role = Role::Unknown;
    QString m_error;
    QString m_startupId;
    // An earlier build's running program drops the frame that carries a startup id unread:
    // the paths then go again, alone.
    bool m_pathsAlone = false;
    bool m_startupHandedOver = false;
    int m_handOverTimeout = 3000;
    int m_peerTimeout = 5000;
    bool m_taking = true;
    struct Waiting {
        QPointer<QLocalSocket> peer;
        QStringList paths;
        QString startupId;
    };
    QList<Waiting> m_waiting;
    QTimer* m_socketCheck = nullptr;
    int m_socketCheckMs = 500;
    quint64 m_socketInode = 0;
};

// Frame of one hand-over on the socket: "TVLH", the length of the body (32-bit little-endian),
// the body: for each path its UTF-8 length (32-bit little-endian) and its UTF-8 bytes. Every
// path is counted out, never searched for, so any character may stand in one. A start with a
// startup id sends "TVLS" instead, its body beginning with the id as one more counted text
// before the paths; a receiver of an earlier build knows only "TVLH" and closes the connection
// on anything else, unanswered, so the sender then sends the paths alone in "TVLH". The receiver
// answers "OK" once it has taken the paths; a receiver that may be ending first answers "WAIT",
// then "OK" once it takes them, or closes the connection without "OK" when it ends.
QByteArray EncodeHandOver(const QStringList& paths, const QString& startupId = QString());
// The paths of a "TVLH" frame's body; false when the body is not one whole list of UTF-8 paths.
bool DecodeHandOverBody(const QByteArray& body, QStringList& paths);
// The startup id and the paths of a "TVLS" frame's body; false when it is not a whole counted
// text followed by a whole list of paths. An id that is no usable startup id comes out empty:
// the paths are taken all the same.
bool DecodeStartupHandOverBody(const QByteArray& body, QString& startupId, QStringList& paths);

} // namespace tvl
