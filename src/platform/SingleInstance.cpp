#include "SingleInstance.h"

#include "AppPaths.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tvl {

namespace {

constexpr char FrameMagic[4] = {'T', 'V', 'L', 'H'};
constexpr qint64 HeaderBytes = 8;
const QByteArray Ack = QByteArrayLiteral("OK");

// Only a peer running under our own account may hand over files.
bool peerIsThisUser(QLocalSocket* s)
{
    struct ucred cred {};
    socklen_t len = sizeof cred;
    const int fd = int(s->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    return cred.uid == geteuid();
}

} // namespace

QString BuildVersionText()
{
    return QStringLiteral("%1.%2.%3").arg(TVL_VERSION_MAJOR).arg(TVL_VERSION_MINOR).arg(TVL_VERSION_PATCH);
}

QString AppId(const QString& buildVersion)
{
    return QStringLiteral("Tarvelon") + QLatin1Char(' ') + QStringLiteral("2005") + QLatin1Char(' ') +
           buildVersion;
}

QString InstanceMutexName(const QString& appId)
{
    return appId + QStringLiteral("_APPLICATION_MUTEX");
}
QString InstancePropName(const QString& appId)
{
    return appId + QStringLiteral("_APPLICATION");
}

QByteArray EncodeHandOver(const QStringList& paths)
{
    QByteArray body;
    char len[4];
    for (const QString& path : paths) {
        const QByteArray utf8 = path.toUtf8();
        qToLittleEndian<quint32>(quint32(utf8.size()), len);
        body.append(len, 4);
        body.append(utf8);
    }
    QByteArray frame(FrameMagic, sizeof FrameMagic);
    qToLittleEndian<quint32>(quint32(body.size()), len);
    frame.append(len, 4);
    frame.append(body);
    return frame;
}

bool DecodeHandOverBody(const QByteArray& body, QStringList& paths)
{
    QStringList out;
    qsizetype at = 0;
    while (at < body.size()) {
        if (body.size() - at < 4)
            return false;
        const quint32 len = qFromLittleEndian<quint32>(body.constData() + at);
        at += 4;
        if (len > quint64(body.size() - at))
            return false;
        // Each path is a whole text of its own, not the start of a stream: a leading U+FEFF is
        // part of the name and is kept.
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        QString path = utf8(QByteArrayView(body.constData() + at, qsizetype(len)));
        if (utf8.hasError())
            return false;
        out << std::move(path);
        at += qsizetype(len);
    }
    paths = std::move(out);
    return true;
}

SingleInstance::SingleInstance(QObject* parent) : SingleInstance(AppId(), AppPaths::runtimeDir(), parent) {}

SingleInstance::SingleInstance(const QString& appId, const QString& runtimeDir, QObject* parent)
    : QObject(parent), m_appId(appId), m_dir(runtimeDir)
{
}

SingleInstance::~SingleInstance()
{
    ReleaseInstanceMutex();
}

QString SingleInstance::lockPath() const
{
    return m_dir + QLatin1Char('/') + InstanceMutexName(m_appId);
}

QString SingleInstance::socketPath() const
{
    const QString full = m_dir + QLatin1Char('/') + InstancePropName(m_appId);
    if (full.toLocal8Bit().size() < qsizetype(sizeof(sockaddr_un::sun_path)))
        return full;
    // A deep runtime folder leaves no room for the long name in a socket address.
    const QByteArray h =
        QCryptographicHash::hash(InstancePropName(m_appId).toUtf8(), QCryptographicHash::Sha256);
    return m_dir + QStringLiteral("/tvl-") + QString::fromLatin1(h.toHex().left(16));
}

bool SingleInstance::prepareFolder()
{
    if (!makePrivateDir(m_dir)) {
        m_error = QStringLiteral("The folder %1 could not be made private.").arg(m_dir);
        return false;
    }
    const QFileInfo fi(m_dir);
    if (fi.ownerId() != geteuid()) {
        m_error = QStringLiteral("The folder %1 belongs to another user.").arg(m_dir);
        return false;
    }
    return true;
}

bool SingleInstance::IsFirstInstance(const QStringList& paths)
{
    if (m_role == Role::First)
        return true;
    if (!prepareFolder()) {
        m_role = Role::Failed;
        return false;
    }
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Only a lock whose process is gone is stale; a long-running first instance never is.
    m_lock->setStaleLockTime(0);

    // A first instance that is still starting may hold the lock before it listens, and one
    // that is ending may stop listening before it lets the lock go: keep trying both ways.
    const QDeadlineTimer deadline(m_handOverTimeout);
    for (;;) {
        if (m_lock->tryLock(0))
            return becomeFirst();
        if (m_lock->error() != QLockFile::LockFailedError) {
            m_error = QStringLiteral("The lock file %1 could not be used.").arg(lockPath());
            m_role = Role::Failed;
            return false;
        }
        switch (sendHandOver(paths)) {
        case Delivery::Delivered:
            m_role = Role::HandedOver;
            return false;
        case Delivery::Unconfirmed:
            // Sent but not acknowledged: sending again could open the files twice.
            m_role = Role::NotHandedOver;
            return false;
        case Delivery::NoListener:
            break;
        }
        if (deadline.hasExpired()) {
            m_role = Role::NotHandedOver;
            return false;
        }
        QThread::msleep(50);
    }
}

bool SingleInstance::becomeFirst()
{
    // We hold the lock, so a socket file left here is from an instance that was killed.
    QLocalServer::removeServer(socketPath());
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    if (!m_server->listen(socketPath())) {
        // Still the only instance; later starts just cannot hand over.
        m_error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
    }
    m_role = Role::First;
    return true;
}

SingleInstance::Delivery SingleInstance::sendHandOver(const QStringList& paths)
{
    const QByteArray frame = EncodeHandOver(paths);
    QLocalSocket s;
    s.connectToServer(socketPath());
    if (!s.waitForConnected(1000))
        return Delivery::NoListener;
    if (frame.size() > HeaderBytes + MaxHandOverBytes)
        return Delivery::Unconfirmed;
    s.write(frame);
    while (s.bytesToWrite() > 0)
        if (!s.waitForBytesWritten(m_handOverTimeout))
            return Delivery::Unconfirmed;
    QByteArray reply;
    while (reply.size() < Ack.size()) {
        if (!s.waitForReadyRead(m_handOverTimeout))
            break;
        reply += s.readAll();
    }
    s.disconnectFromServer();
    return reply.startsWith(Ack) ? Delivery::Delivered : Delivery::Unconfirmed;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* peer = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(peer)) {
            peer->abort();
            peer->deleteLater();
            continue;
        }
        auto* timer = new QTimer(peer);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, peer, [peer] { peer->abort(); });
        timer->start(m_peerTimeout);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { onPeerData(peer); });
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        if (peer->bytesAvailable() > 0)
            onPeerData(peer);
    }
}

void SingleInstance::onPeerData(QLocalSocket* peer)
{
    // The frame collects in the socket's own buffer; it is only taken out once complete.
    const qint64 have = peer->bytesAvailable();
    if (have < HeaderBytes)
        return;
    const QByteArray header = peer->peek(HeaderBytes);
    const quint32 len = qFromLittleEndian<quint32>(header.constData() + 4);
    if (!header.startsWith(QByteArrayView(FrameMagic, sizeof FrameMagic)) || len > MaxHandOverBytes ||
        have > HeaderBytes + len) {
        peer->abort();
        return;
    }
    if (have < HeaderBytes + len)
        return;
    const QByteArray body = peer->read(HeaderBytes + len).mid(HeaderBytes);
    QStringList paths;
    if (!DecodeHandOverBody(body, paths)) {
        peer->abort();
        return;
    }
    peer->write(Ack);
    peer->flush();
    peer->disconnectFromServer();
    emit handOverReceived(paths);
}

void SingleInstance::ReleaseInstanceMutex()
{
    if (m_server) {
        m_server->close();
        delete m_server;
        m_server = nullptr;
    }
    if (m_lock && m_lock->isLocked())
        m_lock->unlock();
    m_lock.reset();
}

} // namespace tvl
