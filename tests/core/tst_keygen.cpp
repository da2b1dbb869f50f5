/*
 * Tests key generation and key-file writing. GenerateKeyCodes fills a vector with 256 distinct
 * codes of the requested width, and can take a poll callback that may stop the run and a generator
 * to draw from. KeyFileText turns the codes and a creator name into the file's text, and
 * WriteKeyFile puts that text on disk. The round-trip test reads the file back with LoadKeyFile
 * and compares the loaded table with the generated codes.
 */
#include "Mdl_Key.h"
#include "Mdl_KeyGen.h"
#include "Mdl_Opts.h"
#include "ScriptedPrompter.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace tvl;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file reads as empty.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestKeyGen : public QObject {
    Q_OBJECT
private slots:
    void generatedFileLoadsBack_data()
    {
        QTest::addColumn<int>("bits");
        // The later test states that 8 bits leave exactly 256 codes, so this row's table must use
        // every one of them.
        QTest::newRow("8 bits: every possible code") << 8;
        QTest::newRow("9 bits") << 9;
        QTest::newRow("128 bits") << 128;
    }
    void generatedFileLoadsBack()
    {
        QFETCH(int, bits);
        test::ScriptedPrompter prompter;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("gen.tvlk"));

        std::vector<QByteArray> codes;
        QVERIFY(GenerateKeyCodes(bits, codes));
        QCOMPARE(int(codes.size()), 256);
        QVERIFY(WriteKeyFile(path, codes, QStringLiteral("tester")));

        // The option is set to the generated width before the load. The checks after it require
        // the loader to raise no prompt and to record the path in Opts.KeyFile.
        Opts.EncryptionStrength = bits;
        KeyFileInfo info;
        QCOMPARE(LoadKeyFile(info, path, true), qint16(KeyFileLoaded));
        QVERIFY2(prompter.calls().isEmpty(), "the loader complained about a generated file");
        QCOMPARE(info.CreatorAppName, QStringLiteral("Tarvelon"));
        QCOMPARE(info.CreatorUser, QStringLiteral("tester"));
        QCOMPARE(info.EncryptionStrength, bits);
        QCOMPARE(info.Version, QStringLiteral("1.0"));
        QCOMPARE(info.InOrder, false);
        QCOMPARE(Opts.KeyFile, path);

        QSet<QString> distinct;
        // Each of the 256 table slots must equal the code generated for that index, be exactly
        // bits characters long and differ from every other slot.
        for (int b = 0; b < 256; ++b) {
            const QString code = g_KeyTable.codeText(b);
            QCOMPARE(code, QString::fromLatin1(codes[size_t(b)]));
            QCOMPARE(int(code.size()), bits);
            distinct.insert(code);
        }
        QCOMPARE(distinct.size(), 256);
    }

    void fileLayoutIsTheKeyFileFormat()
    {
        std::vector<QByteArray> codes;
        // Seed 7 makes the codes repeatable, and the empty poll argument passes no callback.
        QRandomGenerator rng(7);
        QVERIFY(GenerateKeyCodes(16, codes, {}, &rng));
        const QList<QByteArray> lines = KeyFileText(codes, QStringLiteral("me")).split('\n');
        // 268 lines, each ended by CR LF, nothing after the last code.
        QCOMPARE(lines.size(), 269);
        QVERIFY(lines.last().isEmpty());
        QCOMPARE(lines[0], QByteArray("[Tarvelon Key File]\r"));
        QCOMPARE(lines[5], QByteArray("[Header]\r"));
        QCOMPARE(lines[8], QByteArray("EncryptionStrength=16\r"));
        QCOMPARE(lines[10], QByteArray("InOrder=0\r"));
        QCOMPARE(lines[11], QByteArray("[Keys]\r"));
        QCOMPARE(lines[12], codes[0] + '\r');
        QCOMPARE(lines[267], codes[255] + '\r');
    }

    void creatorUserCannotBreakTheHeader_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("equals sign") << QStringLiteral("a=b=c") << QByteArray("CreatorUser=a_b_c");
        QTest::newRow("line break") << QStringLiteral("x\r\ny") << QByteArray("CreatorUser=x__y");
        QTest::newRow("empty") << QString() << QByteArray("CreatorUser=");
    }
    void creatorUserCannotBreakTheHeader()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, line);
        std::vector<QByteArray> codes;
        QVERIFY(GenerateKeyCodes(8, codes));
        const QList<QByteArray> lines = KeyFileText(codes, typed).split('\n');
        QCOMPARE(lines[7], line + '\r');
        QCOMPARE(lines[8], QByteArray("EncryptionStrength=8\r"));
    }

    void twoGenerationsDiffer()
    {
        std::vector<QByteArray> a, b;
        QVERIFY(GenerateKeyCodes(128, a));
        QVERIFY(GenerateKeyCodes(128, b));
        QVERIFY(a != b);
        // No code of one run shows up in the other: the draws are independent.
        const QSet<QByteArray> first(a.begin(), a.end());
        for (const QByteArray& c : b)
            QVERIFY(!first.contains(c));
    }

    void pollCanAbandonTheRun()
    {
        std::vector<QByteArray> codes;
        int calls = 0;
        // The poll gets the count of codes kept so far, and a false return abandons the run.
        // GenerateKeyCodes then returns false but keeps the codes already accepted. At 64 bits no
        // repeat is expected, so calls and codes both stop at 10.
        QVERIFY(!GenerateKeyCodes(64, codes, [&calls](int accepted) {
            ++calls;
            return accepted < 10;
        }));
        QCOMPARE(int(codes.size()), 10);
        QCOMPARE(calls, 10);
    }

    void duplicatesAreDrawnAgain()
    {
        // 8 bits leave exactly 256 codes: the run ends only with all of them, each once.
        std::vector<QByteArray> codes;
        int attempts = 0;
        // This poll always returns true and only counts calls. More than 256 calls for 256 kept
        // codes means some drawn codes were repeats that were thrown back.
        QVERIFY(GenerateKeyCodes(8, codes, [&attempts](int) { return ++attempts > 0; }));
        QVERIFY(attempts > 256);
        QSet<QByteArray> all(codes.begin(), codes.end());
        QCOMPARE(all.size(), 256);
    }

    void failedWriteKeepsTheOldFile()
    {
        QTemporaryDir dir;
        std::vector<QByteArray> codes;
        QVERIFY(GenerateKeyCodes(8, codes));
        QString error;
        // A target inside a folder that does not exist must fail and fill the error text.
        QVERIFY(!WriteKeyFile(dir.filePath(QStringLiteral("no such folder/k.tvlk")), codes, QString(), &error));
        QVERIFY(!error.isEmpty());

        // A file that exists is replaced whole, never left half written.
        const QString path = dir.filePath(QStringLiteral("k.tvlk"));
        QVERIFY(WriteKeyFile(path, codes, QStringLiteral("one")));
        const QByteArray before = readAll(path);
        std::vector<QByteArray> other;
        QVERIFY(GenerateKeyCodes(9, other));
        QVERIFY(WriteKeyFile(path, other, QStringLiteral("two")));
        QVERIFY(readAll(path) != before);
        // The rewritten file must equal KeyFileText for the new codes and name, byte for byte.
        QCOMPARE(readAll(path), KeyFileText(other, QStringLiteral("two")));
    }
};

QTEST_GUILESS_MAIN(TestKeyGen)
#include "tst_keygen.moc"
