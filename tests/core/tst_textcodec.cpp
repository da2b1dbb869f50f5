#include "TextCodec.h"

#include <QTest>

using namespace tvl;

class TestTextCodec : public QObject {
    Q_OBJECT

private slots:
    void fromAnsi_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("ASCII") << QByteArray("8bit key.tvlk") << QStringLiteral("8bit key.tvlk");
        QTest::newRow("UTF-8") << QByteArray::fromHex("636166c3a9") << QStringLiteral("café");
        QTest::newRow("UTF-8 euro") << QByteArray::fromHex("e282ac") << QStringLiteral("€");
        QTest::newRow("UTF-8 outside the BMP") << QByteArray::fromHex("f09f9080") << QStringLiteral("🐀");
        QTest::newRow("UTF-8 byte-order mark kept")
            << QByteArray::fromHex("efbbbf41") << QStringLiteral("\uFEFFA");
        QTest::newRow("NUL kept") << QByteArray("a\0b", 3) << QString(QStringLiteral("a") + QChar(0) + "b");
        QTest::newRow("1252 e-acute") << QByteArray::fromHex("636166e9") << QStringLiteral("café");
        QTest::newRow("1252 euro and quotes") << QByteArray::fromHex("809394") << QStringLiteral("€“”");
        QTest::newRow("1252 0x80..0x9F")
            << QByteArray::fromHex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f")
            << QStringLiteral("€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F\u0090‘’“”•–—˜™š›œ\u009DžŸ");
        QTest::newRow("1252 0xA0..0xFF is Latin-1")
            << QByteArray::fromHex("a0c4d6dcdfff") << QStringLiteral("\u00A0ÄÖÜßÿ");
        QTest::newRow("truncated UTF-8 is 1252") << QByteArray::fromHex("41c3") << QStringLiteral("AÃ");
        QTest::newRow("overlong UTF-8 is 1252") << QByteArray::fromHex("c0af") << QStringLiteral("À¯");
        QTest::newRow("UTF-8 surrogate is 1252")
            << QByteArray::fromHex("eda080") << QStringLiteral("í\u00A0€");
    }
    void fromAnsi()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(tvl::fromAnsi(bytes), text);
    }

    void toAnsi_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QString() << QByteArray();
        QTest::newRow("ASCII") << QStringLiteral("key") << QByteArray("key");
        QTest::newRow("Latin") << QStringLiteral("café") << QByteArray::fromHex("636166c3a9");
        QTest::newRow("euro") << QStringLiteral("€") << QByteArray::fromHex("e282ac");
        QTest::newRow("astral") << QStringLiteral("🐀") << QByteArray::fromHex("f09f9080");
    }
    void toAnsi()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(tvl::toAnsi(text), bytes);
        QCOMPARE(tvl::fromAnsi(bytes), text);
        QVERIFY(tvl::isValidUtf8(bytes));
    }

    void loneSurrogateBecomesAQuestionMark()
    {
        const QString lone(QChar(0xD800));
        const QByteArray bytes = tvl::toAnsi(lone);
        QVERIFY(tvl::isValidUtf8(bytes));
        QCOMPARE(bytes, QByteArray("?"));
    }

    // Characters that are invisible or move the text around them are shown as their codes;
    // everything else, letters of any script and emoji included, stays as it is.
    void visibleText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("notes.txt") << QStringLiteral("notes.txt");
        QTest::newRow("other scripts and emoji")
            << QStringLiteral("\u00e9t\u00e9 \u65e5\u672c \U0001F600.txt")
            << QStringLiteral("\u00e9t\u00e9 \u65e5\u672c \U0001F600.txt");
        QTest::newRow("line breaks") << QStringLiteral("a\r\nb\n.txt")
                                     << QStringLiteral("a<U+000D><U+000A>b<U+000A>.txt");
        QTest::newRow("escape sequence") << QStringLiteral("\x1b[2Jx") << QStringLiteral("<U+001B>[2Jx");
        QTest::newRow("delete and C1")
            << QStringLiteral("a\x7f\u0085\u009b") << QStringLiteral("a<U+007F><U+0085><U+009B>");
        QTest::newRow("right-to-left override")
            << QStringLiteral("invoice\u202Efdp.exe") << QStringLiteral("invoice<U+202E>fdp.exe");
        QTest::newRow("invisible and isolates")
            << QStringLiteral("a\u200Bb\u2066c\u2069\u2028\uFEFF")
            << QStringLiteral("a<U+200B>b<U+2066>c<U+2069><U+2028><U+FEFF>");
        QTest::newRow("format character past the first plane")
            << QStringLiteral("x\U000E0001") << QStringLiteral("x<U+E0001>");
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QStringLiteral("<U+D800>");
    }

    void visibleText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(tvl::VisibleText(text), shown);
    }

    void everyByteReadsAsOneCharacter()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = tvl::fromAnsi(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(tvl::fromWindows1252(all), text);
    }
};

QTEST_GUILESS_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
