#include "SessionFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace tvl;

namespace {

QByteArray le(qint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((quint32(v) >> (8 * i)) & 0xFF);
    return b;
}

SessionData sample()
{
    SessionData d;
    d.KeyImagePath = QStringLiteral("/k/a.bmp");
    d.KeyFilePath = QStringLiteral("/k.tvlk");
    d.Calculated = true;
    d.Decrypted = true;
    d.UseableSpace = 0x01020304;
    d.StringKey = QStringLiteral("p\u00e9");
    d.Rows = {{true, QStringLiteral("a.txt"), QStringLiteral("/d/a.txt")},
              {false, QStringLiteral("b"), QStringLiteral("/b")}};
    return d;
}

// sample() as the file layout lays it out, field by field.
QByteArray golden()
{
    QByteArray g;
    g += "Tarvelon_Session File";
    g += "01.00";
    g += QByteArray("\x08\x00\x00\x00", 4) + "/k/a.bmp";
    g += QByteArray("\x00\x00\x00\x00", 4);
    g += QByteArray("\x07\x00\x00\x00", 4) + "/k.tvlk";
    g += QByteArray("\xFF\xFF", 2); // Calculated
    g += QByteArray("\x00\x00", 2); // Encrypted
    g += QByteArray("\xFF\xFF", 2); // Decrypted
    g += QByteArray("\x04\x03\x02\x01", 4);
    g += QByteArray("\x03\x00\x00\x00", 4) + "p\xC3\xA9"; // lengths count bytes
    g += QByteArray("\x02\x00\x00\x00", 4);
    g += QByteArray("\xFF\xFF", 2) + QByteArray("\x05\x00\x00\x00", 4) + "a.txt" +
         QByteArray("\x08\x00\x00\x00", 4) + "/d/a.txt";
    g += QByteArray("\x00\x00", 2) + QByteArray("\x01\x00\x00\x00", 4) + "b" +
         QByteArray("\x02\x00\x00\x00", 4) + "/b";
    g += "...";
    return g;
}

// Offset of the key image path length: right after magic and version.
constexpr int HeaderSize = 21 + 5;

} // namespace

class TestSessionFile : public QObject {
    Q_OBJECT
private slots:
    void writerMatchesLayoutAndReadsBack()
    {
        const QByteArray bytes = SessionFile::Encode(sample());
        QCOMPARE(bytes.toHex(' '), golden().toHex(' '));

        const SessionReadResult r = SessionFile::Decode(golden());
        QCOMPARE(r.Status, SessionReadStatus::Ok);
        QCOMPARE(r.Data, sample());
        QVERIFY(!r.Data.Rows[0].BadName);
    }

    void emptyFieldsAndNoRows()
    {
        // An unsaved encrypted image and an empty key are stored as zero lengths.
        SessionData d;
        d.Encrypted = true;
        const QByteArray bytes = SessionFile::Encode(d);
        QCOMPARE(bytes.size(), HeaderSize + 4 * 3 + 2 * 3 + 4 + 4 + 4 + 3);
        const SessionReadResult r = SessionFile::Decode(bytes);
        QCOMPARE(r.Status, SessionReadStatus::Ok);
        QCOMPARE(r.Data, d);
        QVERIFY(r.Data.EncImagePath.isEmpty());
        QVERIFY(r.Data.StringKey.isEmpty());
    }

    void damagedFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<SessionReadStatus>("status");
        QTest::addColumn<QString>("message");

        const QString notValid =
            QStringLiteral("The file you are trying to Load is not a valid Tarvelon Session File.");
        const QString notValidEnd =
            QStringLiteral("The file you are trying to Load, is not a valid Tarvelon Session File.");
        const QByteArray g = golden();
        auto patched = [&](int at, const QByteArray& with) {
            QByteArray b = g;
            b.replace(at, with.size(), with);
            return b;
        };
        const int keyImgLen = HeaderSize;
        const int spaceAt = HeaderSize + 4 + 8 + 4 + 4 + 7 + 6;
        const int countAt = spaceAt + 4 + 4 + 3;

        QTest::newRow("empty") << QByteArray() << SessionReadStatus::Empty
                               << QStringLiteral("The file s.tvls appears to be empty.");
        QTest::newRow("wrong magic") << patched(20, "x") << SessionReadStatus::BadMagic << notValid;
        QTest::newRow("shorter than the magic") << g.left(7) << SessionReadStatus::BadMagic << notValid;
        QTest::newRow("version 01.01") << patched(21, "01.01") << SessionReadStatus::BadVersion
                                       << QStringLiteral("The version 01.01 of the Tarvelon Session File "
                                                         "you are trying to Load, is not supported.");
        QTest::newRow("cut in the version") << g.left(23) << SessionReadStatus::Damaged << notValidEnd;
        QTest::newRow("wrong end marker")
            << patched(g.size() - 1, "x") << SessionReadStatus::Damaged << notValidEnd;
        QTest::newRow("no end marker") << g.left(g.size() - 3) << SessionReadStatus::Damaged << notValidEnd;
        QTest::newRow("length 0x7FFFFFFF")
            << patched(keyImgLen, le(0x7FFFFFFF)) << SessionReadStatus::Damaged << notValidEnd;
        QTest::newRow("negative length")
            << patched(keyImgLen, le(-1)) << SessionReadStatus::Damaged << notValidEnd;
        QTest::newRow("row count 0x7FFFFFFF")
            << patched(countAt, le(0x7FFFFFFF)) << SessionReadStatus::Damaged << notValidEnd;
        QTest::newRow("row count -1")
            << patched(countAt, le(-1)) << SessionReadStatus::Damaged << notValidEnd;
        QTest::newRow("one row too many")
            << patched(countAt, le(3)) << SessionReadStatus::Damaged << notValidEnd;
        QTest::newRow("negative space")
            << patched(spaceAt, le(-5)) << SessionReadStatus::Damaged << notValidEnd;
    }

    void damagedFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(SessionReadStatus, status);
        QFETCH(QString, message);
        const SessionReadResult r = SessionFile::Decode(bytes);
        QCOMPARE(r.Status, status);
        QCOMPARE(SessionFile::ReadMessage(r, QStringLiteral("/x/s.tvls")), message);
        QVERIFY(r.Data.Rows.isEmpty());
    }

    void cutAnywhereIsDamaged()
    {
        // Every cut after the header lands inside some field or before the end marker.
        const QByteArray g = golden();
        for (int n = HeaderSize; n < g.size(); ++n) {
            const SessionReadResult r = SessionFile::Decode(g.left(n));
            QVERIFY2(r.Status == SessionReadStatus::Damaged, qPrintable(QString::number(n)));
        }
        // Bytes after the end marker were never looked at.
        QCOMPARE(SessionFile::Decode(g + "garbage").Status, SessionReadStatus::Ok);
    }

    void rowNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << QStringLiteral("a.txt") << true;
        QTest::newRow("leading dots") << QStringLiteral("..a") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("dot") << QStringLiteral(".") << false;
        QTest::newRow("dot dot") << QStringLiteral("..") << false;
        QTest::newRow("slash") << QStringLiteral("../etc/x") << false;
        QTest::newRow("backslash") << QStringLiteral("..\\x") << false;
        QTest::newRow("colon") << QStringLiteral("c:x") << false;
        QTest::newRow("nul") << QString::fromUtf8("a\0b", 3) << false;
        QTest::newRow("255 bytes") << QString(255, QLatin1Char('x')) << true;
        QTest::newRow("256 bytes") << QString(256, QLatin1Char('x')) << false;
        QTest::newRow("128 two-byte characters") << QString(128, QChar(0xE9)) << false;
    }

    void rowNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(SessionFile::IsValidRowName(name), valid);

        // The reader keeps such a row and flags it, so the loader can ask for a rename.
        SessionData d;
        d.Rows = {{true, name, QStringLiteral("/src/f")}};
        const SessionReadResult r = SessionFile::Decode(SessionFile::Encode(d));
        QCOMPARE(r.Status, SessionReadStatus::Ok);
        QCOMPARE(r.Data.Rows.size(), 1);
        QCOMPARE(r.Data.Rows[0].Text, name);
        QCOMPARE(r.Data.Rows[0].BadName, !valid);
    }

    void windowsNamesReadAs1252()
    {
        // A session written on Windows stores "café.txt" and a "€" key in Windows-1252.
        QByteArray g = golden();
        g.replace(QByteArray("\x03\x00\x00\x00p\xC3\xA9", 7), QByteArray("\x01\x00\x00\x00\x80", 5));
        g.replace(QByteArray("\x05\x00\x00\x00"
                             "a.txt",
                             9),
                  QByteArray("\x08\x00\x00\x00"
                             "caf\xE9.txt",
                             12));
        const SessionReadResult r = SessionFile::Decode(g);
        QCOMPARE(r.Status, SessionReadStatus::Ok);
        QCOMPARE(r.Data.StringKey, QStringLiteral("\u20ac"));
        QCOMPARE(r.Data.Rows[0].Text, QStringLiteral("caf\u00e9.txt"));
    }

    void fileIsPrivateAndReplacedWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.tvls"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents");
        old.close();
        QVERIFY(
            old.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));

        QString error;
        QVERIFY2(SessionFile::WriteFile(path, sample(), &error), qPrintable(error));
        const QFile::Permissions ownerGroupOther(0x7077);
        QCOMPARE(QFileInfo(path).permissions() & ownerGroupOther, QFile::ReadOwner | QFile::WriteOwner);
        const SessionReadResult r = SessionFile::ReadFile(path);
        QCOMPARE(r.Status, SessionReadStatus::Ok);
        QCOMPARE(r.Data, sample());

        QCOMPARE(SessionFile::ReadFile(dir.filePath(QStringLiteral("missing.tvls"))).Status,
                 SessionReadStatus::ReadError);
        QVERIFY(!SessionFile::WriteFile(QString(), sample()));
    }

    void failedWriteKeepsOldFile()
    {
        // A disk that fills up half-way through the write: the file-size limit makes the write
        // fail after a few bytes whoever runs the test.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("s.tvls"));
        QVERIFY(SessionFile::WriteFile(path, sample()));
        SessionData other = sample();
        other.StringKey = QStringLiteral("new");

        struct rlimit saved {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        struct rlimit small = saved;
        small.rlim_cur = 16;
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        QString error;
        const bool written = SessionFile::WriteFile(path, other, &error);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), golden());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("s.tvls")});
    }
};

QTEST_GUILESS_MAIN(TestSessionFile)
#include "tst_sessionfile.moc"
