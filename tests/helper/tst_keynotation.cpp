/*
 * Tests the key notation parser and its escaping. Each parse row is text and the exact keystrokes
 * it must give, and each refuse row must fail with a reason. Escaped text must parse back to one
 * plain keystroke per character. Notation must also keep its strokes after a trip through an
 * encoded helper command line.
 */
#include "HelperCommandLine.h"
#include "KeyNotation.h"

#include <QTest>

#include <X11/keysym.h>

using namespace tvl;

namespace {
using Strokes = QList<KeyStroke>;
// Builds an expected stroke with every modifier off unless given, so rows list only the modifiers
// they expect.
KeyStroke k(quint32 sym, bool shift = false, bool control = false, bool alt = false)
{
    return KeyStroke{sym, shift, control, alt};
}
} // namespace

class TestKeyNotation : public QObject {
    Q_OBJECT
private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Strokes>("strokes");
        QTest::newRow("plain") << "aB/" << Strokes{k('a'), k('B'), k('/')};
        QTest::newRow("enter brace and tilde")
            << "{enter}~{ENTER 2}" << Strokes{k(XK_Return), k(XK_Return), k(XK_Return), k(XK_Return)};
        // The stroke carries lowercase 'c' with Alt set, so a modifier names the key rather than
        // the shifted character.
        QTest::newRow("Alt+C names the key") << "%C" << Strokes{k('c', false, false, true)};
        QTest::newRow("Shift+letter keeps the letter") << "+a" << Strokes{k('a', true)};
        QTest::newRow("modifiers stack") << "^+{TAB}" << Strokes{k(XK_Tab, true, true)};
        // The Shift before the group covers 'a' and 'b' only; 'c' after the closing parenthesis is
        // unmodified.
        QTest::newRow("group") << "+(ab)c" << Strokes{k('a', true), k('b', true), k('c')};
        // Control covers the whole outer group while Alt covers only the inner one, so 'b' carries
        // both.
        QTest::newRow("nested group")
            << "^(a%(b))" << Strokes{k('a', false, true), k('b', false, true, true)};
        QTest::newRow("braced specials")
            << "{+}{^}{%}{~}{(}{)}{{}{}}{[}{]}"
            << Strokes{k('+'), k('^'), k('%'), k('~'), k('('), k(')'), k('{'), k('}'), k('['), k(']')};
        QTest::newRow("repeat a character") << "{x 3}" << Strokes{k('x'), k('x'), k('x')};
        // The digits after "U+" are hex in either case, with or without leading zeros.
        QTest::newRow("code point") << "{U+005F}{u+7e}" << Strokes{k('_'), k('~')};
        QTest::newRow("beyond Latin-1") << QStringLiteral("€") << Strokes{k(0x010020AC)};
        QTest::newRow("function key") << "{F12}{esc}" << Strokes{k(XK_F12), k(XK_Escape)};
        QTest::newRow("empty") << "" << Strokes{};
    }
    void parse()
    {
        QFETCH(QString, text);
        QString why;
        // On failure the reason in `why` becomes the test's message.
        const auto strokes = ParseKeyNotation(text, &why);
        QVERIFY2(strokes.has_value(), qPrintable(why));
        QTEST(*strokes, "strokes");
    }

    void refuse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("open brace") << "{enter";
        QTest::newRow("empty braces") << "{}";
        QTest::newRow("unknown name") << "{NOSUCHKEY}";
        QTest::newRow("stray close brace") << "a}";
        QTest::newRow("open group") << "+(ab";
        QTest::newRow("stray close group") << "a)";
        QTest::newRow("modifier at the end") << "abc%";
        QTest::newRow("bad repeat") << "{a x}";
        // A count this large is refused as a whole rather than producing a partial run of strokes.
        QTest::newRow("huge repeat") << "{a 100000}";
        QTest::newRow("bad code point") << "{U+110000}";
        // Each "(" was one level of recursion: this many ran the helper off its stack.
        QTest::newRow("groups nested 90000 deep")
            << QString(90000, QLatin1Char('(')) + QString(90000, QLatin1Char(')'));
        // Even a depth of 33 with a key inside is refused, so the nesting limit lies below it.
        QTest::newRow("groups nested 33 deep")
            << QString(33, QLatin1Char('(')) + QLatin1Char('a') + QString(33, QLatin1Char(')'));
        // One character past 64 KiB is refused outright.
        QTest::newRow("longer than 64 KiB") << QString(65537, QLatin1Char('a'));
    }
    void refuse()
    {
        QFETCH(QString, text);
        QString why;
        QVERIFY(!ParseKeyNotation(text, &why).has_value());
        // A refusal must always say why, not only return nothing.
        QVERIFY(!why.isEmpty());
    }

    // A path typed into a dialog comes out exactly as it is, whatever characters it holds, and
    // never holds the command line's separators once escaped.
    void escapedTextTypesBackExactly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain path") << "/home/ann/key.bmp";
        QTest::newRow("notation characters") << "/tmp/a+b^c%d~e(f)g{h}i[j].bmp";
        QTest::newRow("underscores") << "/home/john_smith/my_key.bmp";
        QTest::newRow("non-ASCII") << QStringLiteral("/home/zoë/clé €.bmp");
    }
    void escapedTextTypesBackExactly()
    {
        QFETCH(QString, text);
        const QString escaped = EscapeKeyText(text);
        QVERIFY(!escaped.contains(QLatin1Char('_')));
        QVERIFY(!escaped.contains(QLatin1Char('~')));
        const auto strokes = ParseKeyNotation(escaped);
        QVERIFY(strokes);
        Strokes expected;
        // Each code point of the source text is expected as one stroke with no modifiers, so a '+'
        // in a path types '+' rather than Shift.
        for (const uint c : text.toUcs4())
            expected << k(KeysymForChar(c));
        QCOMPARE(*strokes, expected);
    }

    // Keys written straight in the notation, with bare separators, reach the helper through a
    // command line with the same keystrokes.
    void keysKeepTheirStrokesThroughACommand_data()
    {
        QTest::addColumn<QString>("notation");
        QTest::newRow("tilde is Enter") << "ab~c";
        QTest::newRow("bare underscore") << "my_file.txt{enter}";
        QTest::newRow("braced separators") << "{~}{_}{_ 3}{~ 2}";
        QTest::newRow("already escaped") << "{U+005F}{u+7e}";
    }
    void keysKeepTheirStrokesThroughACommand()
    {
        QFETCH(QString, notation);
        HelperCommand c;
        c.Kind = QStringLiteral("k");
        // The target holds '_' and '~' as well, so the separators are checked in both fields.
        c.Target = QStringLiteral("Save_Session~");
        c.Action = notation;
        const ParsedHelperLine line =
            ParseHelperCommandLine(HelperCommandLine(true, {EncodeHelperCommand(c)}));
        QCOMPARE(line.Commands.size(), 1);
        const auto read = ParseHelperCommand(line.Commands.first());
        QVERIFY(read);
        QCOMPARE(read->Target, c.Target);
        const auto strokes = ParseKeyNotation(read->Action);
        QVERIFY(strokes);
        // Parsing the original notation directly is the reference, so the command line must change
        // no stroke.
        QCOMPARE(*strokes, *ParseKeyNotation(notation));
    }
};

// Runs without a GUI platform, since parsing needs no display.
QTEST_GUILESS_MAIN(TestKeyNotation)
#include "tst_keynotation.moc"
