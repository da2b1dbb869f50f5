/*
 * Checks the startup-id helpers against table-driven cases. StartupIdTime must read the user's
 * action time only from a well-formed number after the last _TIME. StartupIdFromBytes must keep
 * only ids that StartupIdUsable accepts and return them byte for byte. StartupRemoveMessage must
 * quote the id so that readIdBack, a small reader working as a desktop does, recovers exactly the
 * id's UTF-8. Each data function feeds its slot row by row through QFETCH, and the run needs no
 * QApplication.
 */
#include "StartupId.h"

#include <QTest>

using namespace tvl;

namespace {

// The value of a "remove:" message's ID key read back as a desktop reads it: byte by byte, a
// '"' opens or closes quoting, a '\' takes the next byte literally, an unquoted space or the
// end closes the value. Empty when the message is not "remove: ID=..." alone.
QByteArray readIdBack(const QByteArray& message)
{
    // The message must open with exactly this prefix. Anything else gives a marker text unlike any
    // tested id, so the comparison fails visibly.
    const QByteArray head("remove: ID=");
    if (!message.startsWith(head))
        return QByteArray("<no remove message>");
    QByteArray value;
    bool quoted = false, escaped = false;
    // Reading begins right after the '=' of the ID key.
    qsizetype at = head.size();
    // at lives outside the loop so that the check below can tell a break on an unquoted space from
    // reaching the end.
    for (; at < message.size(); ++at) {
        const char c = message.at(at);
        // An escaped byte is taken whatever it is, so a backslash before '"' adds the quote and a
        // doubled backslash adds one backslash, and neither toggles quoting.
        if (escaped) {
            value += c;
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '"') {
            // Quote marks are dropped from the value: in "a b" the first quote turns quoting on,
            // the space is kept, and the second turns it off, giving a b.
            quoted = !quoted;
        } else if (c == ' ' && !quoted) {
            break;
        } else {
            value += c;
        }
    }
    // A value that stops before the end, is still inside quotes or ends on a lone backslash means
    // the message held more than the one ID value. For example, an unquoted ID=x NAME=y breaks at
    // the space with bytes left over.
    if (quoted || escaped || at != message.size())
        return QByteArray("<value does not close the message>");
    return value;
}

} // namespace

// The startup id a desktop hands a later start (DESKTOP_STARTUP_ID) is outside input: only a
// usable one is carried, its time is read only where it is one, and its "remove:" message
// quotes it so that any id reads back whole.
class TestStartupId : public QObject {
    Q_OBJECT

private slots:
    // Each row gives an id and the time expected from it, with -1 for none. Only plain ASCII
    // digits after the last _TIME, ending the id, nonzero and within 32 bits, are taken.
    void timeOfTheUsersAction_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<qint64>("time"); // -1: none

        QTest::newRow("a launcher's id")
            << QStringLiteral("panel-1234-host-tarvelon-0_TIME987654") << qint64(987654);
        QTest::newRow("semicolons before it")
            << QStringLiteral("host;1700000000;123456;4321_TIME55") << qint64(55);
        QTest::newRow("leading zeros") << QStringLiteral("x_TIME0042") << qint64(42);
        // With two markers the digits after the last one are read, so 12 is ignored and 34
        // returned.
        QTest::newRow("the last _TIME counts") << QStringLiteral("a_TIME12_TIME34") << qint64(34);
        QTest::newRow("largest server time") << QStringLiteral("x_TIME4294967295") << qint64(4294967295LL);
        QTest::newRow("no _TIME") << QStringLiteral("launcher-42") << qint64(-1);
        QTest::newRow("nothing after it") << QStringLiteral("x_TIME") << qint64(-1);
        QTest::newRow("text after the number") << QStringLiteral("x_TIME123abc") << qint64(-1);
        QTest::newRow("_TIME before other text") << QStringLiteral("x_TIME12-more") << qint64(-1);
        QTest::newRow("a sign") << QStringLiteral("x_TIME+5") << qint64(-1);
        QTest::newRow("negative") << QStringLiteral("x_TIME-5") << qint64(-1);
        QTest::newRow("hexadecimal") << QStringLiteral("x_TIME0x1F") << qint64(-1);
        QTest::newRow("a space") << QStringLiteral("x_TIME 12") << qint64(-1);
        QTest::newRow("zero: the server's now") << QStringLiteral("x_TIME0") << qint64(-1);
        // 4294967295 is the largest quint32. One more, 4294967296, must be refused rather than
        // wrap to 0.
        QTest::newRow("past 32 bits") << QStringLiteral("x_TIME4294967296") << qint64(-1);
        // Leading zeros are allowed, as the 0042 row shows, but the digit count is still capped:
        // eleven digits are refused even though the value is 1.
        QTest::newRow("eleven digits") << QStringLiteral("x_TIME00000000001") << qint64(-1);
        QTest::newRow("far too many digits") << QStringLiteral("x_TIME99999999999999999999999") << qint64(-1);
        QTest::newRow("lower case") << QStringLiteral("x_time12") << qint64(-1);
        // Only ASCII 0-9 count, so Unicode decimal digits that a locale-aware number parse might
        // accept are refused.
        QTest::newRow("digits of another script") << QStringLiteral("x_TIME\u0661\u0662") << qint64(-1);
        QTest::newRow("full-width digits") << QStringLiteral("x_TIME\uFF11\uFF12") << qint64(-1);
    }
    void timeOfTheUsersAction()
    {
        QFETCH(QString, id);
        QFETCH(qint64, time);
        const std::optional<quint32> got = StartupIdTime(id);
        // The optional is folded into the column's -1 convention so that one QCOMPARE covers both
        // outcomes.
        QCOMPARE(got ? qint64(*got) : qint64(-1), time);
    }

    void onlyUsableIdsAreTaken_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("usable");

        QTest::newRow("plain") << QByteArray("tarvelon-1-host_TIME42") << true;
        QTest::newRow("spaces, quotes, backslashes") << QByteArray("a \"b\" \\c_TIME1") << true;
        QTest::newRow("UTF-8 beyond ASCII") << QByteArray("caf\xC3\xA9-\xF0\x9F\x98\x80_TIME1") << true;
        // MaxStartupIdBytes is the boundary: exactly that many bytes are kept, and one more makes
        // the whole id empty rather than cut short.
        QTest::newRow("as long as carried") << QByteArray(MaxStartupIdBytes, 'a') << true;
        QTest::newRow("one byte longer") << QByteArray(MaxStartupIdBytes + 1, 'a') << false;
        QTest::newRow("empty") << QByteArray() << false;
        // The explicit length 11 keeps the embedded nul, which the plain char-pointer constructor
        // would stop at.
        QTest::newRow("a nul inside") << QByteArray("ab\0cd_TIME1", 11) << false;
        QTest::newRow("a newline") << QByteArray("ab\ncd_TIME1") << false;
        QTest::newRow("a tab") << QByteArray("ab\tcd") << false;
        QTest::newRow("delete") << QByteArray("ab\x7F") << false;
        // This is U+0085 in valid UTF-8; a control character is refused even when it is well
        // encoded.
        QTest::newRow("a C1 control") << QByteArray("ab\xC2\x85") << false;
        QTest::newRow("not UTF-8") << QByteArray("ab\xFF") << false;
        QTest::newRow("cut inside a character") << QByteArray("ab\xC3") << false;
        // Malformed forms such as an overlong encoding or an encoded surrogate must be refused,
        // not decoded leniently.
        QTest::newRow("overlong slash") << QByteArray("a\xC0\xAF") << false;
        QTest::newRow("an encoded surrogate") << QByteArray("a\xED\xA0\x80") << false;
    }
    void onlyUsableIdsAreTaken()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, usable);
        const QString id = StartupIdFromBytes(bytes);
        // An unusable id comes back empty. A usable one must give the same bytes back and also
        // pass StartupIdUsable, so the two functions agree.
        QCOMPARE(!id.isEmpty(), usable);
        if (usable) {
            QCOMPARE(id.toUtf8(), bytes);
            QVERIFY(StartupIdUsable(id));
        }
    }

    void lonelySurrogateIsNoId()
    {
        // Text that never was UTF-8 (as a later start's own would be) has no form to send.
        QString id = QStringLiteral("ab_TIME1");
        // A lone high surrogate has no UTF-8 form, so the id is refused even though its other
        // characters are plain.
        id[1] = QChar(0xD800);
        QVERIFY(!StartupIdUsable(id));
    }

    void removeMessageReadsBackWhole_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("message");

        // Each expected message wraps the id in double quotes and puts a backslash only before '"'
        // and '\'. Spaces, '=', ':' and UTF-8 bytes pass through unchanged.
        QTest::newRow("plain") << QStringLiteral("tarvelon-1_TIME42")
                               << QByteArray("remove: ID=\"tarvelon-1_TIME42\"");
        QTest::newRow("spaces") << QStringLiteral("a b  c") << QByteArray("remove: ID=\"a b  c\"");
        QTest::newRow("quotes") << QStringLiteral("say \"hi\"")
                                << QByteArray("remove: ID=\"say \\\"hi\\\"\"");
        QTest::newRow("backslashes") << QStringLiteral("a\\b\\") << QByteArray("remove: ID=\"a\\\\b\\\\\"");
        // An id that looks like a second key must stay inside the ID value: its quotes are
        // escaped, so readIdBack keeps NAME= and what follows as part of the id.
        QTest::newRow("a key inside")
            << QStringLiteral("x\" NAME=\"y") << QByteArray("remove: ID=\"x\\\" NAME=\\\"y\"");
        QTest::newRow("UTF-8") << QStringLiteral("caf\u00E9") << QByteArray("remove: ID=\"caf\xC3\xA9\"");
        QTest::newRow("equals and colon") << QStringLiteral("a=b:c") << QByteArray("remove: ID=\"a=b:c\"");
    }
    void removeMessageReadsBackWhole()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, message);
        const QByteArray got = StartupRemoveMessage(id);
        QCOMPARE(got, message);
        // Beyond matching the exact bytes, the message must parse back to the id's UTF-8, which
        // checks the escaping from the reader's side.
        QCOMPARE(readIdBack(got), id.toUtf8());
    }
};

QTEST_APPLESS_MAIN(TestStartupId)
#include "tst_startupid.moc"
