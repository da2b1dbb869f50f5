#include "AppPaths.h"
#include "CommandLine.h"
#include "SingleInstance.h"
#include "StartupId.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace tvl;

namespace {

const QFile::Permissions OwnerRW = QFile::ReadOwner | QFile::WriteOwner;
const QFile::Permissions GroupOther(0x0077);

// The test binary doubles as the other process: "--tvl-child <mode> ..." runs one start of the
// program's instance logic instead of the tests.
int runChild(const QStringList& args)
{
    const QString mode = args.value(0);
    if (mode == QLatin1String("second")) {
        AppPaths::ensureUserDirs();
        SingleInstance si;
        if (si.IsFirstInstance(CommandLinePathsFromArguments(args.mid(1), QDir::currentPath())))
            return 10;
        switch (si.role()) {
        case SingleInstance::Role::HandedOver:
            return 0;
        case SingleInstance::Role::NotHandedOver:
            return 11;
        case SingleInstance::Role::NoAnswer:
            return 14;
        default:
            return 12;
        }
    }
    if (mode == QLatin1String("first")) {
        SingleInstance si;
        if (!si.IsFirstInstance({}))
            return 13;
        QObject::connect(&si, &SingleInstance::handOverReceived,
                         [](const QStringList& paths, const QString& startupId) {
                             std::printf("got:%s\n", paths.join(QLatin1Char('|')).toUtf8().constData());
                             if (!startupId.isEmpty())
                                 std::printf("startup:%s\n", startupId.toUtf8().constData());
                             std::fflush(stdout);
                         });
        std::printf("ready\n");
        std::fflush(stdout);
        return QCoreApplication::exec();
    }
    if (mode == QLatin1String("earlier-build-first")) {
        // The running program as the build before the startup id has it: it knows the paths'
        // frame alone and closes the connection, unanswered, on any other.
        const SingleInstance names;
        QLockFile lock(names.lockPath());
        if (!lock.tryLock(0))
            return 13;
        QLocalServer server;
        server.setSocketOptions(QLocalServer::UserAccessOption);
        QLocalServer::removeServer(names.socketPath());
        if (!server.listen(names.socketPath()))
            return 15;
        QObject::connect(&server, &QLocalServer::newConnection, [&server] {
            while (QLocalSocket* peer = server.nextPendingConnection()) {
                QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
                QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer] {
                    if (peer->bytesAvailable() < 8)
                        return;
                    const QByteArray header = peer->peek(8);
                    if (!header.startsWith("TVLH")) {
                        std::printf("dropped:%s\n", header.left(4).constData());
                        std::fflush(stdout);
                        peer->abort();
                        return;
                    }
                    const quint32 len = qFromLittleEndian<quint32>(header.constData() + 4);
                    if (peer->bytesAvailable() < 8 + qint64(len))
                        return;
                    QStringList paths;
                    if (!DecodeHandOverBody(peer->read(8 + qint64(len)).mid(8), paths)) {
                        peer->abort();
                        return;
                    }
                    peer->write("OK");
                    peer->flush();
                    peer->disconnectFromServer();
                    std::printf("got:%s\n", paths.join(QLatin1Char('|')).toUtf8().constData());
                    std::fflush(stdout);
                });
            }
        });
        std::printf("ready\n");
        std::fflush(stdout);
        return QCoreApplication::exec();
    }
    if (mode == QLatin1String("other-user")) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            return 20;
        QLocalSocket s;
        s.connectToServer(args.value(1));
        if (!s.waitForConnected(2000))
            return 0; // not even reachable
        s.write(EncodeHandOver({QStringLiteral("/from/another/user.bmp")}));
        s.waitForBytesWritten(2000);
        if (s.waitForReadyRead(2000) && s.readAll().startsWith("OK"))
            return 1; // accepted: the fault
        return 2;     // reached but dropped
    }
    return 99;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian<quint32>(v, b.data());
    return b;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

    QProcess* startChild(const QStringList& args)
    {
        auto* p = new QProcess(this);
        p->setWorkingDirectory(m_root.path());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--tvl-child")} + args);
        return p;
    }

    // Lets our own event loop run (the first instance answers from it) until the child ends.
    static int finish(QProcess* p)
    {
        if (!QTest::qWaitFor([p] { return p->state() == QProcess::NotRunning; }, 10000)) {
            p->kill();
            p->waitForFinished();
            return -1;
        }
        return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -2;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        AppPaths::clearOverride();
        qputenv("XDG_RUNTIME_DIR", m_root.filePath(QStringLiteral("run")).toUtf8());
        qputenv("XDG_DATA_HOME", m_root.filePath(QStringLiteral("data")).toUtf8());
        QVERIFY(makePrivateDir(m_root.filePath(QStringLiteral("run"))));
        QVERIFY(AppPaths::ensureUserDirs());
    }

    void names()
    {
        QCOMPARE(AppId(QStringLiteral("2.0.0")), QStringLiteral("Tarvelon 2005 2.0.0"));
        QCOMPARE(InstanceMutexName(AppId(QStringLiteral("2.0.0"))),
                 QStringLiteral("Tarvelon 2005 2.0.0_APPLICATION_MUTEX"));
        QCOMPARE(InstancePropName(AppId(QStringLiteral("2.0.0"))),
                 QStringLiteral("Tarvelon 2005 2.0.0_APPLICATION"));
        QCOMPARE(BuildVersionText(), QStringLiteral(TVL_VERSION));
        SingleInstance si;
        QCOMPARE(si.lockPath(), AppPaths::runtimeDir() + QLatin1Char('/') + InstanceMutexName());
        QCOMPARE(si.socketPath(), AppPaths::runtimeDir() + QLatin1Char('/') + InstancePropName());
        // A runtime folder too deep for a socket address still gets a usable, shared name.
        SingleInstance deep(AppId(), QStringLiteral("/tmp/") + QString(75, QLatin1Char('d')));
        QVERIFY(deep.socketPath().toUtf8().size() < 108);
        QVERIFY(deep.socketPath().startsWith(QStringLiteral("/tmp/") + QString(75, QLatin1Char('d')) +
                                             QLatin1Char('/')));
        QCOMPARE(
            deep.socketPath(),
            SingleInstance(AppId(), QStringLiteral("/tmp/") + QString(75, QLatin1Char('d'))).socketPath());
    }

    void secondStartHandsOverAndExits()
    {
        SingleInstance first;
        QVERIFY(first.IsFirstInstance({}));
        QCOMPARE(first.role(), SingleInstance::Role::First);
        QCOMPARE(QFileInfo(AppPaths::runtimeDir()).permissions() & GroupOther, QFile::Permissions());
        QCOMPARE(QFileInfo(first.socketPath()).permissions() & GroupOther, QFile::Permissions());

        writeFile(AppPaths::tempDir() + QStringLiteral("/feed_data.dat"), "sentinel temp");
        writeFile(AppPaths::decryptedDir() + QStringLiteral("/a.txt"), "sentinel decrypted");

        QSignalSpy spy(&first, &SingleInstance::handOverReceived);
        QProcess* child = startChild({QStringLiteral("second"), QStringLiteral("/a/x y.BMP"),
                                      QStringLiteral("/b/john.smith/s.tvls"), QStringLiteral("rel.tvlk")});
        QCOMPARE(finish(child), 0);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].toStringList(),
                 (QStringList{QStringLiteral("/a/x y.BMP"), QStringLiteral("/b/john.smith/s.tvls"),
                              m_root.filePath(QStringLiteral("rel.tvlk"))}));

        // Quotes and blanks inside the arguments are part of the names: each argument arrives
        // as one path and no other path is made of them.
        QCOMPARE(finish(startChild({QStringLiteral("second"), QStringLiteral("evil.tvls\" "),
                                    QStringLiteral("b.bmp"), QStringLiteral("/c/x\" \"/etc/passwd")})),
                 0);
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy[1][0].toStringList(), (QStringList{m_root.filePath(QStringLiteral("evil.tvls\" ")),
                                                        m_root.filePath(QStringLiteral("b.bmp")),
                                                        QStringLiteral("/c/x\" \"/etc/passwd")}));
        spy.clear();

        // Two starts at once: both command lines arrive.
        QProcess* a = startChild({QStringLiteral("second"), QStringLiteral("/one.bmp")});
        QProcess* b = startChild({QStringLiteral("second"), QStringLiteral("/two.bmp")});
        QCOMPARE(finish(a), 0);
        QCOMPARE(finish(b), 0);
        QTRY_COMPARE(spy.size(), 2);
        QStringList got{spy[0][0].toStringList().join(QLatin1Char('|')),
                        spy[1][0].toStringList().join(QLatin1Char('|'))};
        got.sort();
        QCOMPARE(got, (QStringList{QStringLiteral("/one.bmp"), QStringLiteral("/two.bmp")}));

        // The later starts left the running instance's working folders alone.
        QCOMPARE(readFile(AppPaths::tempDir() + QStringLiteral("/feed_data.dat")),
                 QByteArray("sentinel temp"));
        QCOMPARE(readFile(AppPaths::decryptedDir() + QStringLiteral("/a.txt")),
                 QByteArray("sentinel decrypted"));
    }

    void recoversAfterKill()
    {
        QProcess* first = startChild({QStringLiteral("first")});
        QVERIFY(first->waitForReadyRead(10000));
        QCOMPARE(first->readLine().trimmed(), QByteArray("ready"));

        // This process is the later start now; the child receives.
        {
            SingleInstance later;
            QVERIFY(!later.IsFirstInstance({QStringLiteral("/p/a.bmp"), QStringLiteral("/p/b c.bmp")}));
            QCOMPARE(later.role(), SingleInstance::Role::HandedOver);
        }
        QVERIFY(first->waitForReadyRead(10000));
        QCOMPARE(first->readLine().trimmed(), QByteArray("got:/p/a.bmp|/p/b c.bmp"));

        first->kill(); // SIGKILL: no clean-up at all
        first->waitForFinished();
        SingleInstance si;
        QVERIFY(QFile::exists(si.lockPath()));
        QVERIFY(QFile::exists(si.socketPath()));
        QVERIFY(si.IsFirstInstance({}));

        QSignalSpy spy(&si, &SingleInstance::handOverReceived);
        QCOMPARE(finish(startChild({QStringLiteral("second"), QStringLiteral("/after/kill.tvls")})), 0);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].toStringList(), QStringList{QStringLiteral("/after/kill.tvls")});
    }

    // A path is counted out of the frame and decoded as a whole text, so characters that mean
    // something at the start of a stream (a byte-order mark) are part of the name.
    void handOverKeepsPathsExactly_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("leading byte-order mark") << QStringList{QStringLiteral("\uFEFF/p/bom.bmp")};
        QTest::newRow("byte-order mark alone and twice")
            << QStringList{QStringLiteral("\uFEFF"), QStringLiteral("\uFEFF\uFEFF/two.tvls")};
        QTest::newRow("marks after the first path") << QStringList{
            QStringLiteral("/a.bmp"), QStringLiteral("\uFEFF/b.bmp"), QStringLiteral("/mid\uFEFF.bmp")};
        QTest::newRow("reversed mark, empty path, other planes") << QStringList{
            QStringLiteral("\uFFFE/r.bmp"), QString(), QStringLiteral("/\U0001F600 \u65e5.tvlk")};
    }
    void handOverKeepsPathsExactly()
    {
        QFETCH(QStringList, paths);
        // A running first instance in another process, and a later start here.
        QProcess* first = startChild({QStringLiteral("first")});
        const auto stop = qScopeGuard([first] {
            first->kill();
            first->waitForFinished();
        });
        QVERIFY(first->waitForReadyRead(10000));
        QCOMPARE(first->readLine().trimmed(), QByteArray("ready"));
        {
            SingleInstance later;
            QVERIFY(!later.IsFirstInstance(paths));
            QCOMPARE(later.role(), SingleInstance::Role::HandedOver);
        }
        QVERIFY(first->waitForReadyRead(10000));
        QCOMPARE(first->readLine(), "got:" + paths.join(QLatin1Char('|')).toUtf8() + '\n');

        // The frame alone, also for the paths the line above cannot tell apart.
        QStringList decoded{QStringLiteral("not replaced")};
        QVERIFY(DecodeHandOverBody(EncodeHandOver(paths).mid(8), decoded));
        QCOMPARE(decoded, paths);
    }

    void badPeersAreDropped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("wrong magic") << QByteArray("GARBAGE!GARBAGE!");
        QTest::newRow("length over the limit") << QByteArray("TVLH") + le32(0xFFFFFFFF);
        QTest::newRow("more than announced") << QByteArray("TVLH") + le32(2) + "abcdef";
        QTest::newRow("not UTF-8") << QByteArray("TVLH") + le32(6) + le32(2) + "\xFF\xFE";
        QTest::newRow("path longer than the body") << QByteArray("TVLH") + le32(6) + le32(3) + "ab";
        QTest::newRow("body ends inside a length") << QByteArray("TVLH") + le32(2) + "ab";
        QTest::newRow("stops half-way") << QByteArray("TVLH") + le32(10) + "abc";
        QTest::newRow("startup id longer than the body") << QByteArray("TVLS") + le32(6) + le32(9) + "ab";
        QTest::newRow("startup body ends inside the id's length") << QByteArray("TVLS") + le32(2) + "ab";
        QTest::newRow("startup frame's path cut short")
            << QByteArray("TVLS") + le32(10) + le32(1) + "x" + le32(9) + "a";
        QTest::newRow("silent") << QByteArray();
    }

    void badPeersAreDropped()
    {
        QFETCH(QByteArray, bytes);
        SingleInstance first;
        first.setPeerTimeout(300);
        QVERIFY(first.IsFirstInstance({}));
        QSignalSpy spy(&first, &SingleInstance::handOverReceived);

        QLocalSocket bad;
        bad.connectToServer(first.socketPath());
        QTRY_COMPARE(bad.state(), QLocalSocket::ConnectedState);
        bad.write(bytes);
        QTRY_COMPARE_WITH_TIMEOUT(bad.state(), QLocalSocket::UnconnectedState, 3000);
        QVERIFY(!bad.readAll().startsWith("OK"));
        QCOMPARE(spy.size(), 0);

        // The server still serves a well-formed hand-over afterwards.
        QLocalSocket good;
        good.connectToServer(first.socketPath());
        good.write(EncodeHandOver({QStringLiteral("/ok.bmp"), QString(), QStringLiteral("/a\"\nb")}));
        QTRY_COMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].toStringList(),
                 (QStringList{QStringLiteral("/ok.bmp"), QString(), QStringLiteral("/a\"\nb")}));
        QTRY_VERIFY(good.bytesAvailable() >= 2 || good.state() == QLocalSocket::UnconnectedState);
        QCOMPARE(good.readAll(), QByteArray("OK"));
    }

    // A later start hands its startup id over with its paths where the running program knows
    // it; a running program of the build before knows only the paths' frame and drops the other
    // unanswered: the paths then go again, alone, and are taken once. An id that is no usable
    // one is not sent at all.
    void startupIdGoesWithThePaths_data()
    {
        QTest::addColumn<QString>("running");
        QTest::addColumn<QString>("startupId");
        QTest::addColumn<bool>("carried");
        const QString thisBuild = QStringLiteral("first");
        const QString earlierBuild = QStringLiteral("earlier-build-first");
        const QString id = QStringLiteral("tst-launch-1_TIME42");
        QTest::newRow("this build takes the id") << thisBuild << id << true;
        QTest::newRow("an earlier build takes the paths alone") << earlierBuild << id << false;
        QTest::newRow("no id: the frame an earlier build knows") << earlierBuild << QString() << false;
        QTest::newRow("an unusable id is not sent")
            << thisBuild << QStringLiteral("tst\nlaunch_TIME42") << false;
    }
    void startupIdGoesWithThePaths()
    {
        QFETCH(QString, running);
        QFETCH(QString, startupId);
        QFETCH(bool, carried);
        QProcess* first = startChild({running});
        const auto stop = qScopeGuard([first] {
            first->kill();
            first->waitForFinished();
        });
        QVERIFY(first->waitForReadyRead(10000));
        QCOMPARE(first->readLine().trimmed(), QByteArray("ready"));
        const QStringList paths{QStringLiteral("/a b.bmp"), QStringLiteral("/c.tvls")};
        {
            SingleInstance later;
            QVERIFY(!later.IsFirstInstance(paths, startupId));
            QCOMPARE(later.role(), SingleInstance::Role::HandedOver);
            QCOMPARE(later.startupIdHandedOver(), carried);
        }
        const QByteArray got = "got:" + paths.join(QLatin1Char('|')).toUtf8() + '\n';
        QByteArray out;
        QVERIFY(QTest::qWaitFor(
            [&] {
                out += first->readAll();
                return out.contains(got) &&
                       (!carried || out.contains("startup:" + startupId.toUtf8() + '\n'));
            },
            10000));
        // Nothing more comes: the paths were taken once.
        first->kill();
        first->waitForFinished();
        out += first->readAll();
        QCOMPARE(out.count("got:"), 1);
        QCOMPARE(out.contains("startup:"), carried);
        // The earlier build saw the frame with the id first, and dropped it.
        QCOMPARE(out.contains("dropped:TVLS"),
                 running == QLatin1String("earlier-build-first") && !startupId.isEmpty());
    }

    // What a later start's frame with a startup id carries in, read as outside input: the paths
    // are taken whatever the id holds; only a usable id comes out with them. A later start of an
    // earlier build, with the paths alone, is served as before (above).
    void startupFrameIsReadAsOutsideInput_data()
    {
        QTest::addColumn<QByteArray>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("usable") << QByteArray("tst-2_TIME7") << QStringLiteral("tst-2_TIME7");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("a newline") << QByteArray("tst\n2") << QString();
        QTest::newRow("not UTF-8") << QByteArray("tst\xFF") << QString();
        QTest::newRow("too long") << QByteArray(MaxStartupIdBytes + 1, 'a') << QString();
    }
    void startupFrameIsReadAsOutsideInput()
    {
        QFETCH(QByteArray, id);
        QFETCH(QString, expected);
        SingleInstance first;
        QVERIFY(first.IsFirstInstance({}));
        QSignalSpy spy(&first, &SingleInstance::handOverReceived);
        QByteArray body = le32(quint32(id.size())) + id;
        for (const QByteArray& path : {QByteArray("/x.bmp"), QByteArray("/y \"z\".tvlk")})
            body += le32(quint32(path.size())) + path;
        QLocalSocket later;
        later.connectToServer(first.socketPath());
        later.write(QByteArray("TVLS") + le32(quint32(body.size())) + body);
        QTRY_COMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].toStringList(),
                 (QStringList{QStringLiteral("/x.bmp"), QStringLiteral("/y \"z\".tvlk")}));
        QCOMPARE(spy[0][1].toString(), expected);
        QTRY_VERIFY(later.bytesAvailable() >= 2 || later.state() == QLocalSocket::UnconnectedState);
        QCOMPARE(later.readAll(), QByteArray("OK"));
    }

    void otherUserCannotHandOver()
    {
        if (geteuid() != 0)
            QSKIP("needs to switch to another account");
        SingleInstance first;
        QVERIFY(first.IsFirstInstance({}));
        QSignalSpy spy(&first, &SingleInstance::handOverReceived);
        // The private folder keeps the socket out of reach.
        QCOMPARE(finish(startChild({QStringLiteral("other-user"), first.socketPath()})), 0);

        // Even with the folder and socket opened up, the peer's account is checked.
        const auto dirPerms = QFileInfo(AppPaths::runtimeDir()).permissions();
        QVERIFY(
            QFile::setPermissions(m_root.path(), QFileInfo(m_root.path()).permissions() | QFile::ExeOther));
        QVERIFY(QFile::setPermissions(m_root.filePath(QStringLiteral("run")),
                                      QFileInfo(m_root.filePath(QStringLiteral("run"))).permissions() |
                                          QFile::ExeOther));
        QVERIFY(QFile::setPermissions(AppPaths::runtimeDir(), dirPerms | QFile::ExeOther));
        QVERIFY(QFile::setPermissions(first.socketPath(), QFile::Permissions(0x7777)));
        const int code = finish(startChild({QStringLiteral("other-user"), first.socketPath()}));
        QFile::setPermissions(AppPaths::runtimeDir(), dirPerms);
        QCOMPARE(code, 2);
        QCOMPARE(spy.size(), 0);
    }

    void lockHeldWithoutListener()
    {
        // An instance that is still starting (or ending) holds the lock but does not listen.
        SingleInstance probe;
        QLockFile holder(probe.lockPath());
        QVERIFY(holder.tryLock(0));
        SingleInstance later;
        later.setHandOverTimeout(300);
        QVERIFY(!later.IsFirstInstance({QStringLiteral("/x.bmp")}));
        QCOMPARE(later.role(), SingleInstance::Role::NotHandedOver);
        QVERIFY(later.errorString().contains(QStringLiteral("not opened")));
        holder.unlock();

        // Released: the next start is the first again.
        SingleInstance next;
        QVERIFY(next.IsFirstInstance({}));
        next.ReleaseInstanceMutex();
        QVERIFY(!QFile::exists(next.lockPath()));
        SingleInstance again;
        QVERIFY(again.IsFirstInstance({}));
    }

    // The running program asks whether to quit: a later start waits for the answer. Kept
    // running, it takes the paths; ended, the later start becomes the running program.
    void handOverWaitsForTheQuitAnswer_data()
    {
        QTest::addColumn<bool>("quits");
        QTest::newRow("kept running") << false;
        QTest::newRow("ended") << true;
    }
    void handOverWaitsForTheQuitAnswer()
    {
        QFETCH(bool, quits);
        SingleInstance first;
        first.setPeerTimeout(300); // a wait is not a silent peer
        QVERIFY(first.IsFirstInstance({}));
        QSignalSpy spy(&first, &SingleInstance::handOverReceived);
        first.setTaking(false);
        QProcess* child = startChild({QStringLiteral("second"), QStringLiteral("/asked/while.tvls")});
        QTRY_COMPARE(first.waitingCount(), 1);
        QTest::qWait(600);
        QCOMPARE(child->state(), QProcess::Running);
        QCOMPARE(spy.size(), 0);
        if (quits) {
            first.ReleaseInstanceMutex();
            QCOMPARE(finish(child), 10); // became the first instance itself
            QCOMPARE(spy.size(), 0);
        } else {
            first.setTaking(true);
            QCOMPARE(finish(child), 0);
            QCOMPARE(spy.size(), 1);
            QCOMPARE(spy[0][0].toStringList(), QStringList{QStringLiteral("/asked/while.tvls")});
        }
    }

    // A socket removed, made unusable or replaced while the program runs is made anew: later
    // starts reach the running program again instead of failing one after another.
    void brokenSocketIsMadeAnew_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("removed") << QStringLiteral("removed");
        QTest::newRow("not writable") << QStringLiteral("chmod");
        QTest::newRow("a plain file in its place") << QStringLiteral("file");
    }
    void brokenSocketIsMadeAnew()
    {
        QFETCH(QString, how);
        SingleInstance first;
        first.setSocketCheckInterval(50);
        QVERIFY(first.IsFirstInstance({}));
        QSignalSpy spy(&first, &SingleInstance::handOverReceived);
        if (how == QLatin1String("chmod")) {
            QVERIFY(QFile::setPermissions(first.socketPath(), QFile::Permissions()));
        } else {
            QVERIFY(QFile::remove(first.socketPath()));
            if (how == QLatin1String("file"))
                writeFile(first.socketPath(), "not a socket");
        }
        QCOMPARE(finish(startChild({QStringLiteral("second"), QStringLiteral("/after/the/socket.bmp")})), 0);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].toStringList(), QStringList{QStringLiteral("/after/the/socket.bmp")});
        QCOMPARE(finish(startChild({QStringLiteral("second"), QStringLiteral("/and/the/next.bmp")})), 0);
        QCOMPARE(spy.size(), 2);
    }

    // A running program that takes the connection but never answers (hanging, stopped) is
    // said so; the later start does not end as if its files were opened.
    void runningProgramThatDoesNotAnswer()
    {
        SingleInstance first;
        QVERIFY(first.IsFirstInstance({}));
        // This thread is the first instance's: it cannot answer while the later start waits.
        SingleInstance later;
        later.setHandOverTimeout(300);
        QVERIFY(!later.IsFirstInstance({QStringLiteral("/p/one.bmp"), QStringLiteral("/p/two.bmp")}));
        QCOMPARE(later.role(), SingleInstance::Role::NoAnswer);
        QCOMPARE(later.errorString(), QStringLiteral("Tarvelon is already running, but it does not answer. "
                                                     "The 2 files named were not opened."));
    }

    void unusableFolderFails()
    {
        const QString blocker = m_root.filePath(QStringLiteral("not-a-folder"));
        writeFile(blocker, "x");
        SingleInstance si(AppId(), blocker + QStringLiteral("/tarvelon"));
        QVERIFY(!si.IsFirstInstance({}));
        QCOMPARE(si.role(), SingleInstance::Role::Failed);
        QVERIFY(!si.errorString().isEmpty());
    }
};

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--tvl-child") == 0) {
        QCoreApplication app(argc, argv);
        return runChild(QCoreApplication::arguments().mid(2));
    }
    QCoreApplication app(argc, argv);
    TestSingleInstance tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_singleinstance.moc"
