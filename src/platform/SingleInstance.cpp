#include "SingleInstance.h"

#include "AppPaths.h"
#include "StartupId.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <utility>

namespace tvl {

namespace {

constexpr char FrameMagic[4] = {'T', 'V', 'L', 'H'};
// The frame of a start with a startup id; an earlier build knows only the one above.
constexpr char StartupFrameMagic[4] = {'T', 'V', 'L', 'S'};
constexpr qint64 HeaderBytes = 8;
const QByteArray Ack = QByteArrayLiteral("OK");
const QByteArray Hold = QByteArrayLiteral("WAIT");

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

QString filesNotOpened(const QStringList& paths)
{
    if (paths.isEmpty())
        return QString();
    return paths.size() == 1 ? QStringLiteral(" The file named was not opened.")
                             : QStringLiteral(" The %1 files named were not opened.").arg(paths.size());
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

namespace {

void appendCounted(QByteArray& to, const QByteArray& bytes)
{
    char len[4];
    qToLittleEndian<quint32>(quint32(bytes.size()), len);
    to.append(len, 4);
    to.append(bytes);
}

} // namespace

QByteArray EncodeHandOver(const QStringList& paths, const QString& startupId)
{
    QByteArray body;
    if (!startupId.isEmpty())
        appendCounted(body, startupId.toUtf8());
    for (const QString& path : paths)
        appendCounted(body, path.toUtf8());
    QByteArray frame = startupId.isEmpty() ? QByteArray(FrameMagic, sizeof FrameMagic)
                                           : QByteArray(StartupFrameMagic, sizeof StartupFrameMagic);
    appendCounted(frame, body);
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

bool DecodeStartupHandOverBody(const QByteArray& body, QString& startupId, QStringList& paths)
{
    if (body.size() < 4)
        return false;
    const quint32 len = qFromLittleEndian<quint32>(body.constData());
    if (len > quint64(body.size() - 4))
        return false;
    QStringList out;
    if (!DecodeHandOverBody(body.mid(4 + qsizetype(len)), out))
        return false;
    startupId = StartupIdFromBytes(body.mid(4, qsizetype(len)));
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

bool SingleInstance::IsFirstInstance(const QStringList& paths, const QString& startupId)
{
    if (m_role == Role::First)
        return true;
    m_startupId = StartupIdUsable(startupId) ? startupId : QString();
    if (!prepareFolder()) {
        m_role = Role::Failed;
        return false;
    }
    m_lock = std::make_unique<QLockFile>(lockPath());
    // Only a lock whose process is gone is stale; a long-running first instance never is.
    m_lock->setStaleLockTime(0);

    // A first instance that is still starting may hold the lock before it listens, and one
    // that is ending may stop listening before it lets the lock go: keep trying both ways.
    QDeadlineTimer deadline(m_handOverTimeout);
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
            // Taken in but never answered (the program hangs or is stopped): sending again could
            // open the files twice, and ending in silence would lose them.
            m_error = QStringLiteral("Tarvelon is already running, but it does not answer.") +
                      filesNotOpened(paths);
            m_role = Role::NoAnswer;
            return false;
        case Delivery::TooLong:
            m_error = QStringLiteral("Too many files were named to hand them to the running Tarvelon.") +
                      filesNotOpened(paths);
            m_role = Role::NotHandedOver;
            return false;
        case Delivery::TurnedAway:
            // The running program is ending: it lets the lock go in a moment, and this start
            // takes its place with its own paths.
            deadline = QDeadlineTimer(m_handOverTimeout);
            break;
        case Delivery::NoListener:
            break;
        }
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("Tarvelon is already running, but it could not be reached.") +
                      filesNotOpened(paths);
            m_role = Role::NotHandedOver;
            return false;
        }
        QThread::msleep(50);
    }
}

bool SingleInstance::becomeFirst()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    // Still the only instance when this fails; the check below tries again.
    listen();
    // A socket file removed or made unusable behind our back would leave every later start
    // unable to reach us while we hold the lock: it is made anew.
    m_socketCheck = new QTimer(this);
    m_socketCheck->setInterval(m_socketCheckMs);
    connect(m_socketCheck, &QTimer::timeout, this, &SingleInstance::checkSocket);
    m_socketCheck->start();
    m_role = Role::First;
    return true;
}

bool SingleInstance::listen()
{
    // We hold the lock, so a socket file here is from an instance that was killed, or our own
    // that can no longer be reached.
    m_server->close();
    QLocalServer::removeServer(socketPath());
    m_socketInode = 0;
    if (!m_server->listen(socketPath())) {
        m_error = m_server->errorString();
        return false;
    }
    struct stat st {};
    if (::lstat(QFile::encodeName(socketPath()).constData(), &st) == 0)
        m_socketInode = quint64(st.st_ino);
    return true;
}

void SingleInstance::setSocketCheckInterval(int ms)
{
    m_socketCheckMs = ms;
    if (m_socketCheck)
        m_socketCheck->setInterval(ms);
}

void SingleInstance::checkSocket()
{
    if (!m_server)
        return;
    struct stat st {};
    const mode_t rw = S_IRUSR | S_IWUSR;
    if (m_server->isListening() && ::lstat(QFile::encodeName(socketPath()).constData(), &st) == 0 &&
        S_ISSOCK(st.st_mode) && quint64(st.st_ino) == m_socketInode && (st.st_mode & rw) == rw)
        return;
    listen();
}

SingleInstance::Delivery SingleInstance::sendHandOver(const QStringList& paths)
{
    const bool withStartup = !m_startupId.isEmpty() && !m_pathsAlone;
    const QByteArray frame = EncodeHandOver(paths, withStartup ? m_startupId : QString());
    QLocalSocket s;
    s.connectToServer(socketPath());
    if (!s.waitForConnected(1000))
        return Delivery::NoListener;
    if (frame.size() > HeaderBytes + MaxHandOverBytes)
        return Delivery::TooLong;
    // Closed unanswered right after the frame: a running program of an earlier build, which
    // knows no startup id, dropped it untaken. The paths go again, alone.
    auto refused = [&] {
        if (withStartup)
            m_pathsAlone = true;
        return Delivery::NoListener;
    };
    s.write(frame);
    while (s.bytesToWrite() > 0)
        if (!s.waitForBytesWritten(m_handOverTimeout))
            return s.state() == QLocalSocket::ConnectedState ? Delivery::Unconfirmed : refused();
    QByteArray reply;
    bool told = false; // told to wait: the running program asks whether to quit
    for (;;) {
        if (reply.startsWith(Ack)) {
            s.disconnectFromServer();
            m_startupHandedOver = withStartup;
            return Delivery::Delivered;
        }
        if (reply.startsWith(Hold)) {
            reply.remove(0, Hold.size());
            told = true;
            continue;
        }
        if (!Ack.startsWith(reply) && !Hold.startsWith(reply))
            return Delivery::Unconfirmed;
        // Told to wait, this start waits as long as the running program keeps the connection:
        // the user may take a while over its question.
        const bool ready = s.waitForReadyRead(told ? 1000 : m_handOverTimeout);
        const QByteArray more = s.readAll();
        reply += more;
        if (ready || !more.isEmpty())
            continue;
        if (s.state() != QLocalSocket::ConnectedState)
            // Closed without "OK": the paths were not taken (the receiver takes them only
            // once it has answered), so they may be sent again or opened here.
            return told ? Delivery::TurnedAway : reply.isEmpty() ? refused() : Delivery::NoListener;
        if (!told)
            return Delivery::Unconfirmed;
    }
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
    // A later start of an earlier build sends the paths alone.
    const bool withStartup = header.startsWith(QByteArrayView(StartupFrameMagic, sizeof StartupFrameMagic));
    if ((!withStartup && !header.startsWith(QByteArrayView(FrameMagic, sizeof FrameMagic))) ||
        len > MaxHandOverBytes || have > HeaderBytes + len) {
        peer->abort();
        return;
    }
    if (have < HeaderBytes + len)
        return;
    const QByteArray body = peer->read(HeaderBytes + len).mid(HeaderBytes);
    QStringList paths;
    QString startupId;
    if (withStartup ? !DecodeStartupHandOverBody(body, startupId, paths) : !DecodeHandOverBody(body, paths)) {
        peer->abort();
        return;
    }
    if (!m_taking) {
        // The program may be ending: the later start waits for its answer, with no time limit.
        if (auto* timer = peer->findChild<QTimer*>())
            timer->stop();
        peer->write(Hold);
        peer->flush();
        m_waiting.append({peer, paths, startupId});
        return;
    }
    take(peer, paths, startupId);
}

void SingleInstance::take(QLocalSocket* peer, const QStringList& paths, const QString& startupId)
{
    peer->write(Ack);
    peer->flush();
    peer->disconnectFromServer();
    emit handOverReceived(paths, startupId);
}

void SingleInstance::setTaking(bool taking)
{
    m_taking = taking;
    if (!taking)
        return;
    // In the order they arrived; a later start that has given up meanwhile opens nothing.
    const QList<Waiting> waiting = std::exchange(m_waiting, {});
    for (const Waiting& w : waiting)
        if (w.peer && w.peer->state() == QLocalSocket::ConnectedState)
            take(w.peer, w.paths, w.startupId);
}

void SingleInstance::ReleaseInstanceMutex()
{
    // The later starts told to wait are turned away: once the lock is free, the first of them
    // becomes the running program and the others hand their paths to it.
    for (const Waiting& w : std::exchange(m_waiting, {}))
        if (w.peer)
            w.peer->abort();
    delete m_socketCheck;
    m_socketCheck = nullptr;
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
