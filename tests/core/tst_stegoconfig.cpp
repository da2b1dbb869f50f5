#include "Mdl_Opts.h"
#include "Mdl_StegoCfg.h"
#include "ScriptedPrompter.h"
#include "TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace tvl;

namespace {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

QByteArray header() { return QByteArray("Tarvelon_Steganography Configuration File") + "01.00"; }

// Peak, Dir, SkipPeaks (2), StartPt, StegoMethod, StegoStrength, N, key, end.
QByteArray body(quint8 peak, quint8 dir, quint16 skip, quint8 start, quint8 method, quint8 strength, qint32 n,
                const QByteArray& key, const QByteArray& end = "...")
{
    QByteArray b;
    b.append(char(peak)).append(char(dir)).append(char(skip & 0xFF)).append(char(skip >> 8));
    b.append(char(start)).append(char(method)).append(char(strength));
    for (int i = 0; i < 4; ++i)
        b.append(char((quint32(n) >> (8 * i)) & 0xFF));
    return b + key + end;
}

struct OptsGuard {
    ProgramOptions saved = Opts;
    ~OptsGuard() { Opts = saved; }
};

} // namespace

class TestStegoConfig : public QObject {
    Q_OBJECT
private slots:
    void init() { SetDefaultOptions(); }

    void writerBytes_data()
    {
        QTest::addColumn<bool>("saveKey");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("key not saved") << false << "secret" << header() + body(0, 3, 0, 3, 0, 0, 0, "");
        QTest::newRow("empty key") << true << "" << header() + body(0, 3, 0, 3, 0, 0, 0, "");
        QTest::newRow("10-character key") << true << "0123456789"
                                          << header() + body(0, 3, 0, 3, 0, 0, 10, "0123456789");
        QTest::newRow("key counted in bytes") << true << QString::fromUtf8("\xc3\xa9") << header() + body(0, 3, 0, 3, 0, 0, 2, "\xc3\xa9");
    }
    void writerBytes()
    {
        QFETCH(bool, saveKey);
        QFETCH(QString, key);
        QFETCH(QByteArray, expected);
        test::TestEnv env;
        Opts.SaveStringKey = saveKey;
        const QString path = env.path("img.tvlc");
        QVERIFY(SaveStegoConfig(path, key));
        const QByteArray bytes = readFile(path);
        QCOMPARE(bytes, expected);
        QCOMPARE(bytes.size(), 60 + int(expected.size()) - 60);
        QCOMPARE(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);
    }

    void writerFieldOrder()
    {
        test::TestEnv env;
        Opts.Peak = 60;
        Opts.Dir = 2;
        Opts.SkipPeaks = true;
        Opts.StartPt = 1;
        Opts.StegoMethod = 30;
        Opts.StegoStrength = 10;
        QCOMPARE(StegoConfigBytes("k"), header() + body(60, 2, 0xFFFF, 1, 30, 10, 1, "k"));
        QVERIFY(!SaveStegoConfig(QString(), "k"));
        QString why;
        QVERIFY(!SaveStegoConfig(env.path("no/such/folder/x.tvlc"), "k", &why));
        QVERIFY(!why.isEmpty());
    }

    void roundTrip()
    {
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        Opts.Peak = 12;
        Opts.Dir = 0;
        Opts.SkipPeaks = true;
        Opts.StartPt = 2;
        Opts.StegoMethod = 7;
        Opts.StegoStrength = 4;
        Opts.Noise = true;
        const QString path = env.path("img.tvlc");
        QVERIFY(SaveStegoConfig(path, QString::fromUtf8("p\xc3\xa4ss")));
        SetDefaultOptions();
        QString keyBox = "old";
        QVERIFY(LoadStegoConfig(path, keyBox));
        QCOMPARE(keyBox, QString::fromUtf8("p\xc3\xa4ss"));
        QCOMPARE(int(Opts.Peak), 12);
        QCOMPARE(int(Opts.Dir), 0);
        QVERIFY(Opts.SkipPeaks);
        QCOMPARE(int(Opts.StartPt), 2);
        QCOMPARE(int(Opts.StegoMethod), 7);
        QCOMPARE(int(Opts.StegoStrength), 4);
        QVERIFY(!Opts.Noise); // not part of the file
        QVERIFY(prompter.calls().isEmpty());
        // Applied options are saved at once.
        SetDefaultOptions();
        LoadOptions();
        QCOMPARE(int(Opts.StegoStrength), 4);
    }

    void keylessFileKeepsKeyBox()
    {
        test::TestEnv env;
        Opts.SaveStringKey = false;
        const QString path = env.path("img.tvlc");
        QVERIFY(SaveStegoConfig(path, "secret"));
        QString keyBox = "typed";
        QVERIFY(LoadStegoConfig(path, keyBox));
        QCOMPARE(keyBox, QString("typed"));
    }

    void readerRefuses_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QString invalid = kStegoCfgInvalidMsg;
        const QByteArray good = header() + body(5, 0, 0xFFFF, 2, 9, 3, 3, "abc");
        QByteArray wrongCase = good;
        wrongCase[0] = 't';
        QByteArray v0101 = good;
        v0101[45] = '1';
        QTest::newRow("wrong-case magic") << wrongCase << invalid;
        QTest::newRow("version 01.01") << v0101 << QString(kStegoCfgVersionMsg);
        QTest::newRow("59 bytes") << QByteArray(header() + body(5, 0, 0, 2, 9, 3, 0, "")).chopped(1) << invalid;
        QTest::newRow("short of the fields") << header() + "\x05\x00" << invalid;
        QTest::newRow("N past the end") << header() + body(5, 0, 0, 2, 9, 3, 4, "abc") << invalid;
        QTest::newRow("N huge") << header() + body(5, 0, 0, 2, 9, 3, 0x7FFFFFFF, "abc") << invalid;
        QTest::newRow("N negative") << header() + body(5, 0, 0, 2, 9, 3, -1, "abc") << invalid;
        QTest::newRow("bad end marker") << header() + body(5, 0, 0, 2, 9, 3, 3, "abc", "..,") << invalid;
        QTest::newRow("illegal pair 0/0") << header() + body(5, 0, 0, 0, 9, 3, 0, "") << invalid;
        QTest::newRow("start point 4") << header() + body(5, 3, 0, 4, 9, 3, 0, "") << invalid;
        QTest::newRow("peak 61") << header() + body(61, 0, 0, 2, 9, 3, 0, "") << invalid;
        QTest::newRow("method 31") << header() + body(5, 0, 0, 2, 31, 3, 0, "") << invalid;
        QTest::newRow("strength 11") << header() + body(5, 0, 0, 2, 9, 11, 0, "") << invalid;
        QTest::newRow("skip peaks 1") << header() + body(5, 0, 1, 2, 9, 3, 0, "") << invalid;
    }
    void readerRefuses()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        Opts.StegoStrength = 1;
        Opts.Noise = true; // an option outside the file, changed since the last save
        const ProgramOptions before = Opts;
        const QString path = env.path("img.tvlc");
        writeFile(path, bytes);
        QString keyBox = "typed";
        QVERIFY(!LoadStegoConfig(path, keyBox));
        QCOMPARE(prompter.texts(), QStringList{message});
        QCOMPARE(keyBox, QString("typed"));
        QCOMPARE(int(Opts.StegoStrength), int(before.StegoStrength));
        QCOMPARE(int(Opts.StartPt), int(before.StartPt));
        QCOMPARE(int(Opts.Dir), int(before.Dir));
        QCOMPARE(int(Opts.Peak), int(before.Peak));
        QCOMPARE(Opts.SkipPeaks, before.SkipPeaks);
        QVERIFY(Opts.Noise);
    }

    void missingAndEmptyFiles()
    {
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        QString keyBox;
        QVERIFY(!LoadStegoConfig(QString(), keyBox));
        QVERIFY(!LoadStegoConfig(env.path("missing.tvlc"), keyBox));
        QVERIFY(prompter.calls().isEmpty());
        writeFile(env.path("empty.tvlc"), QByteArray());
        QVERIFY(!LoadStegoConfig(env.path("empty.tvlc"), keyBox));
        QCOMPARE(prompter.texts(), QStringList{"The Steganography Configuration file empty.tvlc, appears to be empty."});
    }

    void configPath_data()
    {
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("config");
        QTest::newRow("plain") << "/home/u/photo.bmp" << "/home/u/photo.tvlc";
        QTest::newRow("first dot of the name") << "/home/u/a.b.bmp" << "/home/u/a.tvlc";
        QTest::newRow("dotted folder") << "/home/john.smith/My.Pictures/a.bmp" << "/home/john.smith/My.Pictures/a.tvlc";
        QTest::newRow("no dot") << "/home/u/photo" << "";
        QTest::newRow("no dot, dotted folder") << "/home/u/.cache/photo" << "";
        QTest::newRow("bare name") << "photo.bmp" << "photo.tvlc";
        QTest::newRow("empty") << "" << "";
    }
    void configPath()
    {
        QFETCH(QString, image);
        QFETCH(QString, config);
        QCOMPARE(GetStegoConfigPath(image), config);
    }
};

QTEST_GUILESS_MAIN(TestStegoConfig)
#include "tst_stegoconfig.moc"
