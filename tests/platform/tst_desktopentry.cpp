/*
 * Tests how desktop entry files are written and read: the Exec line for a program path, the
 * file-level escaping of values, the reading of one key from one group, the in-place editing of a
 * mime-apps file and the lookup of the default application for a type. readExecArgument is a
 * separate reference reader that undoes the file-level escapes and then the argument quoting, so
 * each written Exec value can be checked against the rules as well as against the code's own
 * reader.
 */
#include "DesktopEntry.h"

#include <QTest>

using namespace tvl;

namespace {

// How a desktop reads an Exec value back: first the file-level escapes, then the quoting of
// one argument. The argument's rules are kept apart from the writer so that the test checks the
// rules, not the code.
QString readExecArgument(const QString& fileValue)
{
    // Any problem is reported as a marker in angle brackets, which never equals a path in the data
    // rows, so it makes the comparison fail.
    const QString unescaped = desktopEntryUnescape(fileValue);
    QString arg;
    if (!unescaped.startsWith(QLatin1Char('"'))) {
        // Unquoted: no reserved character may appear, "%" only doubled.
        const qsizetype end = unescaped.indexOf(QLatin1Char(' '));
        // An unquoted argument must be followed by exactly " %F"; "/x/100%%f/t %F" reads as
        // "/x/100%f/t".
        if (end < 0 || unescaped.mid(end) != QStringLiteral(" %F"))
            return QStringLiteral("<tail>");
        for (qsizetype i = 0; i < end; ++i) {
            const QChar c = unescaped.at(i);
            if (QStringLiteral("\t\n\"'\\><~|&;$*?#`()").contains(c))
                return QStringLiteral("<reserved character unquoted>");
            if (c == QLatin1Char('%')) {
                if (i + 1 < end && unescaped.at(i + 1) == QLatin1Char('%'))
                    ++i;
                else
                    return QStringLiteral("<field code>");
            }
            arg += c;
        }
        return arg;
    }
    // Inside quotes a backslash takes the next character literally; the "double quote" row's file
    // text, "/x/a\\"b/t" %F, becomes "/x/a\"b/t" %F after the file-level unescape and then the
    // argument /x/a"b/t.
    for (qsizetype i = 1; i < unescaped.size(); ++i) {
        const QChar c = unescaped.at(i);
        if (c == QLatin1Char('"'))
            return arg +
                   (unescaped.mid(i + 1) == QStringLiteral(" %F") ? QString() : QStringLiteral("<tail>"));
        if (c == QLatin1Char('\\') && i + 1 < unescaped.size()) {
            arg += unescaped.at(++i);
            continue;
        }
        if (c == QLatin1Char('%')) {
            if (i + 1 < unescaped.size() && unescaped.at(i + 1) == QLatin1Char('%'))
                ++i;
            else
                return QStringLiteral("<field code>");
        }
        arg += c;
    }
    // Reached only when the text has no closing quote.
    return QStringLiteral("<unterminated>");
}

} // namespace

class tst_DesktopEntry : public QObject {
    Q_OBJECT

private slots:
    void execLineReadsBackAsThePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileValue");
        // Paths with blanks, quotes, backslashes, dollar signs, backticks, tildes, parentheses,
        // semicolons or line breaks get quoted; plain and non-ASCII paths are written bare, and a
        // percent sign is always doubled.
        QTest::newRow("plain") << "/opt/tarvelon/tarvelon"
                               << "/opt/tarvelon/tarvelon %F";
        QTest::newRow("bare name") << "tarvelon"
                                   << "tarvelon %F";
        QTest::newRow("blank") << "/home/a b/tarvelon"
                               << "\"/home/a b/tarvelon\" %F";
        QTest::newRow("double quote") << "/x/a\"b/t"
                                      << "\"/x/a\\\\\"b/t\" %F";
        QTest::newRow("backslash") << "/x/a\\b/t"
                                   << "\"/x/a\\\\\\\\b/t\" %F";
        QTest::newRow("dollar and backtick") << "/x/$HOME`id`/t"
                                             << "\"/x/\\\\$HOME\\\\`id\\\\`/t\" %F";
        QTest::newRow("percent") << "/x/100%f/t"
                                 << "/x/100%%f/t %F";
        QTest::newRow("non-ASCII") << QStringLiteral("/home/Zoë/Ελληνικά/t")
                                   << QStringLiteral("/home/Zoë/Ελληνικά/t %F");
        QTest::newRow("tilde, parenthesis, semicolon, equals") << "/x/~a(b);c=d/t"
                                                               << "\"/x/~a(b);c=d/t\" %F";
        QTest::newRow("line break") << "/x/a\nb/t"
                                    << "\"/x/a\\nb/t\" %F";
    }
    void execLineReadsBackAsThePath()
    {
        QFETCH(QString, path);
        QFETCH(QString, fileValue);
        // Each path is checked three ways: the exact text written, the reference reader and
        // desktopExecProgram.
        const QString written = desktopEntryEscape(desktopExecLine(path));
        QCOMPARE(written, fileValue);
        QCOMPARE(readExecArgument(written), path);
        QCOMPARE(desktopExecProgram(written), path);
    }

    void leadingBlankSurvives()
    {
        // A leading blank, a backslash, a line break, a tab and a carriage return all survive
        // escaping and unescaping; the leading blank is written as \s.
        for (const QString& v : {QStringLiteral(" a\\b\nc\td\re "), QStringLiteral("plain")})
            QCOMPARE(desktopEntryUnescape(desktopEntryEscape(v)), v);
        QCOMPARE(desktopEntryEscape(QStringLiteral(" a b")), QStringLiteral("\\sa b"));
        QCOMPARE(desktopEntryText({{QStringLiteral("Name"), QStringLiteral("T\\x")}}),
                 QByteArray("[Desktop Entry]\nName=T\\\\x\n"));
    }

    void valueIsReadFromItsGroupOnly()
    {
        const QByteArray text = "Exec=top\n[Other]\nExec=other\n# Exec=comment\n[Desktop Entry]\n"
                                "Name=x\nExec = \"/a b\" %F\r\n";
        // Keys before the first group header, keys in other groups and commented lines are
        // ignored; the blanks around "=" and the trailing CR are dropped.
        QCOMPARE(iniRawValue(text, "Desktop Entry", "Exec"), QByteArray("\"/a b\" %F"));
        // A missing key gives a null QByteArray, while a key that is present with an empty value
        // gives an empty but not null one.
        QVERIFY(iniRawValue(text, "Desktop Entry", "Icon").isNull());
        QVERIFY(!iniRawValue("[Desktop Entry]\nIcon=\n", "Desktop Entry", "Icon").isNull());
    }

    // Every byte of the text that is not our key stays as it was.
    void editKeepsTheRestByteForByte_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        const QByteArray kv = "application/x-t=t.desktop;";
        // With no file at all, the edit creates the group and the key; when the group is missing
        // it is appended after a blank line, and a missing final line break is added first.
        QTest::newRow("no file") << QByteArray() << "[Default Applications]\n" + kv + "\n";
        QTest::newRow("other group only, no final line break")
            << QByteArray("[Added Associations]\ntext/plain=a.desktop;")
            << "[Added Associations]\ntext/plain=a.desktop;\n\n[Default Applications]\n" + kv + "\n";
        QTest::newRow("after the group's last entry, before its blank lines")
            << QByteArray(
                   "# mine\n[Default Applications]\ntext/plain=a.desktop;\n\n[Added Associations]\nx/y=b;\n")
            << "# mine\n[Default Applications]\ntext/plain=a.desktop;\n" + kv +
                   "\n\n[Added Associations]\nx/y=b;\n";
        QTest::newRow("existing key replaced in place, CR LF kept")
            << QByteArray("[Default Applications]\r\napplication/x-t=old.desktop;\r\ntext/plain=a;\r\n")
            << "[Default Applications]\r\n" + kv + "\r\ntext/plain=a;\r\n";
        QTest::newRow("same key in another group untouched")
            << QByteArray("[Added Associations]\napplication/x-t=z;\n[Default Applications]\n")
            << "[Added Associations]\napplication/x-t=z;\n[Default Applications]\n" + kv + "\n";
        QTest::newRow("key written twice: both lines say ours")
            << QByteArray("[Default Applications]\napplication/x-t=a;\napplication/x-t=b;")
            << "[Default Applications]\n" + kv + "\n" + kv + "\n";
        // The key is added to the first group of that name, after its last entry and before any
        // blank lines, and a key that is already there is replaced on its own line, keeping the
        // line's ending.
        QTest::newRow("group twice: the first one takes the key")
            << QByteArray("[Default Applications]\na=1\n[X]\n[Default Applications]\nb=2\n")
            << "[Default Applications]\na=1\n" + kv + "\n[X]\n[Default Applications]\nb=2\n";
    }
    void editKeepsTheRestByteForByte()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QByteArray edited =
            iniWithValue(before, "Default Applications", "application/x-t", "t.desktop;");
        QCOMPARE(edited, after);
        // The value is written with a trailing semicolon, and mimeAppsDefault reads it back
        // without it.
        QCOMPARE(mimeAppsDefault(edited, QStringLiteral("application/x-t")), QStringLiteral("t.desktop"));
        // A second edit with the same value changes nothing.
        QCOMPARE(iniWithValue(edited, "Default Applications", "application/x-t", "t.desktop;"), edited);
    }

    void defaultIsTheFirstOfTheList()
    {
        // Empty entries in the list are skipped, so ";x.desktop;y.desktop;" gives x.desktop; an
        // empty value and a missing key both give an empty string.
        const QByteArray text = "[Default Applications]\na/b=;x.desktop;y.desktop;\nc/d=\n";
        QCOMPARE(mimeAppsDefault(text, QStringLiteral("a/b")), QStringLiteral("x.desktop"));
        QCOMPARE(mimeAppsDefault(text, QStringLiteral("c/d")), QString());
        QCOMPARE(mimeAppsDefault(text, QStringLiteral("e/f")), QString());
    }
};

QTEST_GUILESS_MAIN(tst_DesktopEntry)
#include "tst_desktopentry.moc"
