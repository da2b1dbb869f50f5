/*
 * Checks the CRC class against fixed check values for both of its algorithms: setAlgorithm(0)
 * selects CRC-16 and any other value selects CRC-32. Each row is hashed several ways: whole
 * string, register read-back, raw UTF-8 bytes, and two appended pieces, so one-shot and
 * incremental use must agree. Further tests pin table entries, the register reset on every
 * algorithm switch, direct register writes, and file hashing in chunks along with its failure
 * cases.
 */
#include "clsCRC.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace tvl;

class TestCrc : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the algorithm, the text and the expected CRC. The empty rows show that both
    // algorithms report 0 before any byte is added.
    void checkValues_data()
    {
        QTest::addColumn<qint16>("algorithm");
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("crc");
        const qint16 crc32 = 1, crc16 = 0;
        QTest::newRow("CRC-32 123456789") << crc32 << "123456789" << 0xCBF43926u;
        QTest::newRow("CRC-16 123456789") << crc16 << "123456789" << 0x31C3u;
        QTest::newRow("CRC-32 empty") << crc32 << "" << 0u;
        QTest::newRow("CRC-16 empty") << crc16 << "" << 0u;
        QTest::newRow("CRC-32 a") << crc32 << "a" << 0xE8B7BE43u;
        QTest::newRow("CRC-16 a") << crc16 << "a" << 0x7C87u;
        QTest::newRow("CRC-32 fox") << crc32 << "The quick brown fox jumps over the lazy dog" << 0x414FA339u;
        QTest::newRow("CRC-16 fox") << crc16 << "The quick brown fox jumps over the lazy dog" << 0xF0C8u;
        // The CalculateBytes check below compares against the UTF-8 bytes, and é takes two bytes
        // there, so a string hashed in another encoding would not match.
        QTest::newRow("CRC-32 of the UTF-8 bytes") << crc32 << "café" << 0x98AD42B5u;
        QTest::newRow("CRC-16 of the UTF-8 bytes") << crc16 << "café" << 0x9667u;
        // A negative value still selects CRC-32, since only 0 picks CRC-16.
        QTest::newRow("any non-zero selects CRC-32") << qint16(-7) << "123456789" << 0xCBF43926u;
    }
    void checkValues()
    {
        QFETCH(qint16, algorithm);
        QFETCH(QString, text);
        QFETCH(quint32, crc);
        clsCRC c;
        c.setAlgorithm(algorithm);
        // Each Calculate call starts from a cleared register, so CalculateBytes right after
        // CalculateString gives the same value instead of continuing from it.
        QCOMPARE(c.CalculateString(text), crc);
        QCOMPARE(c.Value(), crc);
        QCOMPARE(c.CalculateBytes(text.toUtf8()), crc);
        // In two pieces after Clear: the same value.
        c.Clear();
        // left(4) and mid(4) split by characters. For texts of four characters or fewer the second
        // piece is empty, and adding it returns the value unchanged.
        c.AddString(text.left(4));
        QCOMPARE(c.AddString(text.mid(4)), crc);
    }

    void newInstanceIsCrc32()
    {
        clsCRC c;
        // A new instance reports algorithm -1, which selects CRC-32 like any other non-zero value.
        QCOMPARE(c.Algorithm(), qint16(-1));
        QCOMPARE(c.Value(), 0u); // register 0xFFFFFFFF, final XOR
        QCOMPARE(c.AddBytes("123456789"), 0xCBF43926u);
        c.setAlgorithm(0);
        QCOMPARE(c.Algorithm(), qint16(0));
    }

    // Spot checks of entries 1 and 255 of each static lookup table.
    void tables()
    {
        QCOMPARE(clsCRC::crc32Table()[1], 0x77073096u);
        QCOMPARE(clsCRC::crc32Table()[255], 0x2D02EF8Du);
        QCOMPARE(clsCRC::crc16Table()[1], 0x1021u);
        QCOMPARE(clsCRC::crc16Table()[255], 0x1EF0u);
    }

    void switchingClearsTheRegisters()
    {
        clsCRC c;
        c.AddString(QStringLiteral("1234"));
        // setAlgorithm resets the register even when data has already been added, so the final
        // CRC-32 of the full text is unaffected by the earlier pieces.
        c.setAlgorithm(0);
        QCOMPARE(c.Value(), 0u);
        c.AddString(QStringLiteral("1234"));
        c.setAlgorithm(1);
        QCOMPARE(c.Value(), 0u);
        QCOMPARE(c.AddString(QStringLiteral("123456789")), 0xCBF43926u);
    }

    void emptyBytesLeaveTheRegister()
    {
        clsCRC c;
        c.AddString(QStringLiteral("1234"));
        const quint32 v = c.Value();
        // Adding nothing returns the current value rather than clearing or finalising again.
        QCOMPARE(c.AddBytes(QByteArray()), v);
    }

    void valueWriteSetsTheRegister()
    {
        clsCRC c;
        c.setValue(0xFFFFFFFFu); // the cleared CRC-32 register
        // Value applies the CRC-32 final XOR to the raw register, so the cleared register reads 0.
        QCOMPARE(c.Value(), 0u);
        QCOMPARE(c.AddString(QStringLiteral("123456789")), 0xCBF43926u);
        // Continue a CRC-16 from a stored register: "1234" then "56789".
        clsCRC d;
        d.setAlgorithm(0);
        const quint32 mid = d.CalculateString(QStringLiteral("1234"));
        clsCRC e;
        e.setAlgorithm(0);
        // For CRC-16 the register and the reported value are the same number, so a stored value
        // can be written back to continue the calculation.
        e.setValue(mid);
        QCOMPARE(e.AddString(QStringLiteral("56789")), 0x31C3u);
        // CRC-16 writes are cut to 16 bits: 0x12345 becomes 0x2345.
        e.setValue(0x12345u);
        QCOMPARE(e.Value(), 0x2345u);
    }

    void files_data()
    {
        QTest::addColumn<qint16>("algorithm");
        QTest::newRow("CRC-32") << qint16(1);
        QTest::newRow("CRC-16") << qint16(0);
    }
    void files()
    {
        QFETCH(qint16, algorithm);
        QTemporaryDir dir;
        // Larger than one chunk and not a multiple of it.
        QByteArray big(3 * 65536 + 1234, Qt::Uninitialized);
        // The fixed seed gives the same file contents on every run.
        QRandomGenerator rng(116);
        for (char& ch : big)
            ch = char(rng.bounded(256));
        const QString path = dir.filePath(QStringLiteral("big.bin"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(big);
        }
        clsCRC c;
        c.setAlgorithm(algorithm);
        const quint32 whole = c.CalculateBytes(big);
        c.AddString(QStringLiteral("something before")); // CalculateFile clears first
        // Hashing the file must match hashing the same bytes in memory.
        QCOMPARE(c.CalculateFile(path), std::optional<quint32>(whole));

        const QString nine = dir.filePath(QStringLiteral("nine.txt"));
        {
            QFile f(nine);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("123456789");
        }
        // The same instance is reused, and each CalculateFile starts over, so the previous file
        // does not carry into this one.
        QCOMPARE(c.CalculateFile(nine), std::optional<quint32>(algorithm ? 0xCBF43926u : 0x31C3u));

        const QString empty = dir.filePath(QStringLiteral("empty"));
        QFile(empty).open(QIODevice::WriteOnly);
        // An empty file, a missing file, an empty path and a directory all give nullopt instead of
        // a value.
        QCOMPARE(c.CalculateFile(empty), std::nullopt);
        QCOMPARE(c.CalculateFile(dir.filePath(QStringLiteral("missing"))), std::nullopt);
        QCOMPARE(c.CalculateFile(QString()), std::nullopt);
        QCOMPARE(c.CalculateFile(dir.path()), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestCrc)
#include "tst_crc.moc"
