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

        // Characters drawn as nothing that are no format characters: a name made of them, or
        // with them added, looks like another name or like none.
        QTest::newRow("Hangul fillers as a name") << QStringLiteral("\u3164\u115F\u1160\uFFA0.txt")
                                                  << QStringLiteral("<U+3164><U+115F><U+1160><U+FFA0>.txt");
        QTest::newRow("variation selector and grapheme joiner")
            << QStringLiteral("re\uFE0Fport\u034F.pdf") << QStringLiteral("re<U+FE0F>port<U+034F>.pdf");
        QTest::newRow("variation selector past the first plane")
            << QStringLiteral("a\U000E0100b") << QStringLiteral("a<U+E0100>b");
        // Each range of Unicode's Default_Ignorable_Code_Point set, by its first and last point,
        // unassigned ones included.
        const QList<QPair<char32_t, char32_t>> ignorable = {
            {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C}, {0x115F, 0x1160}, {0x17B4, 0x17B5},
            {0x180B, 0x180F},   {0x200B, 0x200F},   {0x202A, 0x202E}, {0x2060, 0x206F}, {0x3164, 0x3164},
            {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3},
            {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
        };
        const auto code = [](char32_t c) {
            return QStringLiteral("<U+%1>").arg(QString::number(uint(c), 16).toUpper(), 4, QLatin1Char('0'));
        };
        // Built a character at a time: a whole-text conversion would take a leading U+FEFF for a
        // byte-order mark and drop it.
        const auto character = [](char32_t c) { return QStringView(QChar::fromUcs4(c)).toString(); };
        for (const auto& [first, last] : ignorable)
            QTest::addRow("U+%04X..U+%04X", uint(first), uint(last))
                << QStringLiteral("x") + character(first) + character(last)
                << QStringLiteral("x") + code(first) + code(last);
        // Their visible neighbours stay as they are.
        const char32_t neighbours[] = {0x034E, 0x0350, 0x115E, 0x1161, 0x17B3,  0x17B6,  0x180A, 0x3163,
                                       0x3165, 0xFE10, 0xFF9F, 0xFFA1, 0x1BC9F, 0x1D172, 0x1D17B};
        QString visible;
        for (const char32_t c : neighbours)
            visible += character(c);
        QTest::newRow("visible neighbours of the ranges") << visible << visible;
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
