/*
 * Tests the report-mail pieces one by one: base64 of text and files with MIME line breaks, address
 * checks, body line ends and dot-stuffing, quoted-printable, whole-message assembly, an SMTP reply
 * parser fed in fragments, and relay settings with fallbacks. Each `_data` slot builds a table,
 * and QTest runs the matching slot once per row, fetching its columns. The message tests compare
 * exact bytes, so any change to header text, the boundary or line ends in BuildReportMessage must
 * be matched here. The settings test writes to the shared SettingsStore, so it resets the store
 * before and after.
 */
#include "Mdl_AttachEmail.h"
#include "ReportMail.h"
#include "SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace tvl;

class TestReportMail : public QObject {
    Q_OBJECT
private slots:
    // RFC 4648 section 10, and the line breaks of MIME.
    void base64_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("f") << QByteArray("f") << QStringLiteral("Zg==");
        QTest::newRow("fo") << QByteArray("fo") << QStringLiteral("Zm8=");
        QTest::newRow("foo") << QByteArray("foo") << QStringLiteral("Zm9v");
        QTest::newRow("foob") << QByteArray("foob") << QStringLiteral("Zm9vYg==");
        QTest::newRow("fooba") << QByteArray("fooba") << QStringLiteral("Zm9vYmE=");
        QTest::newRow("foobar") << QByteArray("foobar") << QStringLiteral("Zm9vYmFy");
        QTest::newRow("abc") << QByteArray("abc") << QStringLiteral("YWJj");
        QTest::newRow("high bytes") << QByteArray("\xff\xfe\xfd") << QStringLiteral("//79");
        // 57 bytes make exactly 76 characters (57 / 3 * 4), one full line, so no CR LF is added;
        // zero bytes encode as 'A'.
        QTest::newRow("57 bytes: one full line, no break")
            << QByteArray(57, '\0') << QString(76, QLatin1Char('A'));
        // The 58th byte starts a second line: one leftover byte encodes as "AA==" after the CR LF.
        QTest::newRow("58 bytes: a second line of four")
            << QByteArray(58, '\0') << QString(76, QLatin1Char('A')) + QStringLiteral("\r\nAA==");
        // 114 = 2 × 57 bytes fill two lines exactly, so the break goes between them and none
        // trails.
        QTest::newRow("114 bytes: two full lines")
            << QByteArray(114, '\0')
            << QString(76, QLatin1Char('A')) + QStringLiteral("\r\n") + QString(76, QLatin1Char('A'));
    }
    void base64()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, expected);
        // The same expected string is checked against both the text encoder and the file encoder,
        // so the two must agree on line breaks and padding.
        QCOMPARE(EncodeTextBase64(input), expected);
        // The file is written and closed before it is encoded, so its whole content is on disk;
        // the directory is removed at the end of scope.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("in.bin"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(input);
        f.close();
        QCOMPARE(EncodeFileBase64(path), expected);
    }

    void base64Pieces()
    {
        // This one-argument overload gives an empty string for a file that cannot be opened.
        QCOMPARE(EncodeFileBase64(QStringLiteral("/nonexistent/e_report.zip")), QString());
        QCOMPARE(EncodeTextBase64(QStringLiteral("ab")), QStringLiteral("YWI="));
        QCOMPARE(EncodeGroup("a"), QStringLiteral("YQ=="));
        // Four bytes are more than one three-byte group, so nothing is encoded.
        QCOMPARE(EncodeGroup("abcd"), QString());
        QCOMPARE(Base64Char(0), QStringLiteral("A"));
        QCOMPARE(Base64Char(62), QStringLiteral("+"));
        QCOMPARE(Base64Char(63), QStringLiteral("/"));
        // Any index outside 0..63 gives an empty string.
        QCOMPARE(Base64Char(64), QString());
        QCOMPARE(Base64Char(-1), QString());
        // Bits are written most significant first and padded with zeros to eight characters.
        QCOMPARE(ByteToBits(0x80), QStringLiteral("10000000"));
        QCOMPARE(ByteToBits(5), QStringLiteral("00000101"));
        QCOMPARE(BitsToByte(QStringLiteral("10000001")), 129);
        // Fewer than eight characters, or a character that is not 0 or 1, gives -1.
        QCOMPARE(BitsToByte(QStringLiteral("1000000")), -1);
        QCOMPARE(BitsToByte(QStringLiteral("1000000x")), -1);
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        // Together the rows pin the accepted shape: something before '@', a dot after it that
        // neither follows '@' directly nor ends the address, and only printable ASCII with no
        // blanks or angle brackets.
        QTest::newRow("shortest accepted") << QStringLiteral("a@b.c") << true;
        QTest::newRow("ordinary") << QStringLiteral("jo.smith+bugs@example.org") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("starts with at") << QStringLiteral("@example.org") << false;
        QTest::newRow("no at") << QStringLiteral("example.org") << false;
        QTest::newRow("dot right after at") << QStringLiteral("a@.example.org") << false;
        QTest::newRow("no dot after at") << QStringLiteral("a.b@example") << false;
        QTest::newRow("ends with dot") << QStringLiteral("a@example.org.") << false;
        QTest::newRow("space") << QStringLiteral("a b@example.org") << false;
        QTest::newRow("tab") << QStringLiteral("a\t@example.org") << false;
        // An address holding CR, LF or '>' could close the command it is written into and start
        // another, so each is refused.
        QTest::newRow("CR LF command injection") << QStringLiteral("a@b.c>\r\nRCPT TO:<x@y.z") << false;
        QTest::newRow("bare LF") << QStringLiteral("a@b.c\nDATA") << false;
        QTest::newRow("angle bracket") << QStringLiteral("a<b@example.org") << false;
        QTest::newRow("closing angle") << QStringLiteral("a@example.org>") << false;
        QTest::newRow("control char") << QStringLiteral("a\x01@example.org") << false;
        QTest::newRow("DEL") << QStringLiteral("a\x7f@example.org") << false;
        // Any character at or above 0x80 is refused.
        QTest::newRow("non-ASCII") << QStringLiteral("j\u00f6@example.org") << false;
    }
    void addresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        QCOMPARE(IsValidEmail(address), valid);
    }

    void bodyNormalised_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain") << QByteArray("hello") << QByteArray("hello");
        QTest::newRow("LF") << QByteArray("a\nb") << QByteArray("a\r\nb");
        // A lone CR and a lone LF both become CR LF, and an existing CR LF is not doubled.
        QTest::newRow("lone CR") << QByteArray("a\rb") << QByteArray("a\r\nb");
        QTest::newRow("CR LF kept") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
        // A dot that begins a line, the first line included, gets a second dot so that no line of
        // the body is a lone "."; dots elsewhere are left alone.
        QTest::newRow("single dot line") << QByteArray("a\n.\nb") << QByteArray("a\r\n..\r\nb");
        QTest::newRow("dot first") << QByteArray(".start") << QByteArray("..start");
        // The CR becomes CR LF first, so the dot then starts a line and is doubled.
        QTest::newRow("dot after CR") << QByteArray("x\r.y") << QByteArray("x\r\n..y");
        QTest::newRow("dot inside a line") << QByteArray("a.b\n c.") << QByteArray("a.b\r\n c.");
        QTest::newRow("two dots") << QByteArray("..") << QByteArray("...");
    }
    void bodyNormalised()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        QCOMPARE(NormaliseBody(text), expected);
    }

    void message()
    {
        ReportMessage m;
        m.Sender = QStringLiteral("me@example.org");
        m.Recipient = QStringLiteral("help@example.com");
        // The expected subject shows that the CR and the LF each become a space, giving two spaces
        // before "Bcc:", so no new header line starts.
        m.Program = QStringLiteral("Tarvelon 2005 1.0.0\r\nBcc: evil@example.net");
        m.Description = QStringLiteral("It broke.\n.\nThen again.");
        m.ArchiveName = QStringLiteral("e_report.zip");
        // 60 bytes give 80 base64 characters, so the attachment spans two lines and the comparison
        // covers an inner break.
        m.Base64 = EncodeTextBase64(QByteArray(60, 'z'));
        const QByteArray msg = BuildReportMessage(m);
        // The sender is used as both display name and address, the recipient gets a fixed display
        // name, the lone "." line is doubled, and the text part ends with an extra CR LF before
        // the boundary.
        const QByteArray expected =
            "FROM: me@example.org <me@example.org>\r\n"
            "TO: Belvaine Corvantry - Technical Support <help@example.com>\r\n"
            "SUBJECT: Belvaine Fault Courier - Tarvelon 2005 1.0.0  Bcc: evil@example.net\r\n"
            "MIME-Version: 1.0\r\n"
            "X-OEM: BelvaineCorvantry\r\n"
            "X-Mailer: \"Postlyn\" - by BelvaineCorvantry v1.0.0\r\n"
            "Content-Type: multipart/mixed;\r\n"
            "\tboundary = \"BOUND_TO_DELIMIT\"\r\n"
            "\r\n"
            "This is a multi-part message in MIME format.\r\n"
            "--BOUND_TO_DELIMIT\r\n"
            "Content-Type: text/plain;\r\n"
            "\tcharset=\"utf-8\"\r\n"
            "Content-Transfer-Encoding: quoted-printable\r\n"
            "\r\n"
            "It broke.\r\n"
            "..\r\n"
            "Then again.\r\n"
            "\r\n"
            "--BOUND_TO_DELIMIT\r\n"
            "Content-Type: application/octet-stream;\r\n"
            "\tname=e_report.zip\r\n"
            "Content-Transfer-Encoding: base64\r\n"
            "Content-Disposition: attachment;\r\n"
            "\tfilename=e_report.zip\r\n"
            "\r\n" +
            m.Base64.toLatin1() +
            "\r\n"
            "--BOUND_TO_DELIMIT--\r\n";
        QCOMPARE(msg, expected);
        // No bare CR or LF anywhere: every line ends in CR LF.
        QCOMPARE(msg.count('\n'), msg.count("\r\n"));
        QCOMPARE(msg.count('\r'), msg.count("\r\n"));
    }

    void quotedPrintable_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain ASCII") << QByteArray("It broke.") << QByteArray("It broke.");
        // é is C3 A9 in UTF-8, and each byte becomes =XX in upper-case hex.
        QTest::newRow("e acute") << QString::fromUtf8("caf\u00e9").toUtf8() << QByteArray("caf=C3=A9");
        QTest::newRow("equals sign") << QByteArray("a=b") << QByteArray("a=3Db");
        QTest::newRow("line ends") << QByteArray("a\nb\rc\r\nd") << QByteArray("a\r\nb\r\nc\r\nd");
        // A space or tab just before a line end, or at the end of the text, is escaped as =20 or
        // =09; the next row shows blanks inside a line stay as they are.
        QTest::newRow("blank before a line end") << QByteArray("a \nb\t") << QByteArray("a=20\r\nb=09");
        QTest::newRow("blanks inside stay") << QByteArray("a b\tc") << QByteArray("a b\tc");
        QTest::newRow("control and DEL") << QByteArray("\x01\x7f") << QByteArray("=01=7F");
        // A soft break, "=" then CR LF, follows 75 characters, so the line with its '=' is 76
        // long.
        QTest::newRow("long line: soft break at 75")
            << QByteArray(100, 'x') << QByteArray(75, 'x') + "=\r\n" + QByteArray(25, 'x');
        // After 74 characters, "=C3" would not fit with a soft-break '=', so the break comes
        // before the escape and the escape stays whole.
        QTest::newRow("an escape is never split")
            << QByteArray(74, 'x') + "\xc3\xa9" << QByteArray(74, 'x') + "=\r\n=C3=A9";
    }
    void quotedPrintable()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(QuotedPrintable(input), expected);
    }

    // A description in any script goes out whole, as 7-bit lines a relay takes, and decodes to
    // the text typed; the subject's non-ASCII text goes out as encoded words.
    void anyScriptIsSentAsUtf8()
    {
        ReportMessage m;
        m.Sender = QStringLiteral("me@example.org");
        m.Recipient = QStringLiteral("help@example.com");
        // The em dash and Greek make the subject non-ASCII, so it must go out as encoded words.
        m.Program = QStringLiteral("Tarvelon 2005 \u2014 \u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac");
        // Mixed scripts, a line that starts with a dot and 200 CJK characters (3 UTF-8 bytes each,
        // 9 quoted-printable characters) force escapes, dot-stuffing and many soft breaks.
        m.Description = QStringLiteral("\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1 "
                                       "\u041f\u0440\u0438\u0432\u0435\u0442 \u7a0b\u5e8f "
                                       "caf\u00e9\n.dot line\n") +
                        QString(200, QChar(0x4e2d));
        m.ArchiveName = QStringLiteral("e_report.zip");
        const QByteArray msg = BuildReportMessage(m);
        QVERIFY(msg.contains("\tcharset=\"utf-8\"\r\nContent-Transfer-Encoding: quoted-printable\r\n"));
        for (const QByteArray& line : msg.split('\n')) {
            // Splitting on LF leaves each line's CR in place, so the bound counts the CR.
            QVERIFY2(line.size() <= 78, line.constData());
            for (char c : line)
                QVERIFY2(uchar(c) < 0x80, line.constData());
        }
        // The text part, undone: dot-stuffing, soft breaks, escapes.
        const qsizetype start = msg.indexOf("quoted-printable\r\n\r\n") + 20;
        // The body stops at the CR LF before the next boundary.
        const qsizetype end = msg.indexOf("\r\n--BOUND_TO_DELIMIT", start);
        QByteArray body = msg.mid(start, end - start);
        // Encoding is undone in reverse order: dot-stuffing first, then soft breaks, then escapes.
        body.replace("\r\n..", "\r\n.");
        body.replace("=\r\n", "");
        QByteArray decoded;
        for (qsizetype i = 0; i < body.size(); ++i) {
            if (body.at(i) == '=') {
                // The two hex digits after '=' give the byte, and i skips past them.
                decoded += char(body.mid(i + 1, 2).toInt(nullptr, 16));
                i += 2;
            } else {
                decoded += body.at(i);
            }
        }
        QString typed = m.Description;
        typed.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        // The typed text, with LF as CR LF, plus the one CR LF that ends the text part.
        QCOMPARE(QString::fromUtf8(decoded), typed + QStringLiteral("\r\n"));

        const qsizetype s = msg.indexOf("SUBJECT: ");
        const QByteArray subject = msg.mid(s, msg.indexOf("\r\nMIME-Version") - s);
        // The subject is folded: the fixed ASCII prefix, then continuation lines that start with a
        // space and hold base64 encoded words.
        QVERIFY(subject.startsWith("SUBJECT: Belvaine Fault Courier -\r\n =?UTF-8?B?"));
        QString words;
        // 35 skips "SUBJECT: Belvaine Fault Courier -\r\n" (9 + 24 + 2); trimmed() drops each
        // word's CR and folding space.
        for (QByteArray w : subject.mid(35).split('\n')) {
            w = w.trimmed();
            QVERIFY(w.startsWith("=?UTF-8?B?") && w.endsWith("?="));
            // Each word is stripped of "=?UTF-8?B?" (10) and "?=" (2) and decoded on its own, so
            // this matches only if no character is split across two words.
            words += QString::fromUtf8(QByteArray::fromBase64(w.mid(10, w.size() - 12)));
        }
        QCOMPARE(words, m.Program);
    }

    // An archive larger than a mail carries, or one that cannot be read, is not taken for an
    // empty one.
    void oversizedFileIsAnError()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.zip"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One byte over the limit.
        QVERIFY(f.resize(MaxAttachmentBytes + 1)); // sparse: nothing is written
        f.close();
        // Seeded with "old" to show that a failed call empties the output and does not leave it as
        // it was.
        QString encoded = QStringLiteral("old");
        QString error;
        QVERIFY(!EncodeFileBase64(path, MaxAttachmentBytes, &encoded, &error));
        QVERIFY(encoded.isEmpty());
        QCOMPARE(error, QStringLiteral("It is larger than 64 MB."));
        // A missing file also fails with an error message, so it is not taken for an empty
        // archive.
        QVERIFY(!EncodeFileBase64(dir.filePath(QStringLiteral("missing.zip")), MaxAttachmentBytes, &encoded,
                                  &error));
        QVERIFY(!error.isEmpty());
        // Shrunk to three zero bytes, the same file fits and encodes to "AAAA".
        QVERIFY(f.resize(3));
        QVERIFY(EncodeFileBase64(path, MaxAttachmentBytes, &encoded, &error));
        QCOMPARE(encoded, QStringLiteral("AAAA"));
    }

    void emptyAttachmentStillHasItsPart()
    {
        ReportMessage m;
        m.Sender = QStringLiteral("me@example.org");
        m.Recipient = QStringLiteral("help@example.com");
        m.Description = QStringLiteral("x");
        m.ArchiveName = QStringLiteral("e_report.zip");
        const QByteArray msg = BuildReportMessage(m);
        // With Base64 left empty, the attachment headers are still written, followed by an empty
        // body and the closing boundary.
        QVERIFY(msg.endsWith("\tfilename=e_report.zip\r\n\r\n--BOUND_TO_DELIMIT--\r\n"));
    }

    // The same reply stream cut at every byte gives the same replies.
    void replyParserFragments_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<int>("lastLines");
        // codes holds each reply's code in order, with -1 marking a parse failure; lastLines is
        // the line count of the last reply.
        QTest::newRow("one line") << QByteArray("220 ready\r\n") << QList<int>{220} << 1;
        QTest::newRow("multi-line") << QByteArray("250-mail.example\r\n250-SIZE 1000\r\n250 HELP\r\n")
                                    << QList<int>{250} << 3;
        QTest::newRow("two replies in one read")
            << QByteArray("250 ok\r\n354 go ahead\r\n") << QList<int>{250, 354} << 1;
        QTest::newRow("bare LF line ends") << QByteArray("220 hi\n250 ok\n") << QList<int>{220, 250} << 1;
        QTest::newRow("code only") << QByteArray("250\r\n") << QList<int>{250} << 1;
        // The unfinished "250-part" gives no reply until its line end arrives.
        QTest::newRow("incomplete line waits") << QByteArray("220 ready\r\n250-part") << QList<int>{220} << 1;
        QTest::newRow("not a reply") << QByteArray("hello there\r\n") << QList<int>{-1} << 1;
        // Lines of one multi-line reply must keep the same code.
        QTest::newRow("code changes midway") << QByteArray("250-a\r\n251 b\r\n") << QList<int>{-1} << 1;
        QTest::newRow("bad separator") << QByteArray("250x\r\n") << QList<int>{-1} << 1;
        // 5000 bytes with no line end fail the parse instead of waiting for more data.
        QTest::newRow("overlong line") << QByteArray(5000, '2') << QList<int>{-1} << 1;
    }
    void replyParserFragments()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QList<int>, codes);
        QFETCH(int, lastLines);
        // Chunks of 1, 2, 3 and 7 bytes split codes and CR LF pairs across calls, and 1 << 20
        // feeds the whole stream at once; each size gets a fresh parser.
        for (int piece : {1, 2, 3, 7, 1 << 20}) {
            SmtpReplyParser p;
            QList<SmtpReply> got;
            for (qsizetype i = 0; i < stream.size(); i += piece)
                got += p.feed(stream.mid(i, piece));
            QList<int> gotCodes;
            for (const SmtpReply& r : got)
                gotCodes << r.Code;
            QCOMPARE(gotCodes, codes);
            QCOMPARE(got.last().Lines.size(), lastLines);
            // failed() must be true exactly when the last expected code is -1.
            QCOMPARE(p.failed(), codes.last() == -1);
        }
    }

    void settings()
    {
        // Clearing the store makes load return the defaults checked below.
        QVERIFY(SettingsStore::resetAll());
        ReportMailSettings s = ReportMailSettings::load();
        QCOMPARE(s.RelayHost, QStringLiteral("mail.belvaine-corvantry.example"));
        QCOMPARE(s.RelayPort, quint16(25));
        QVERIFY(IsValidEmail(s.Recipient));

        SettingsStore::setValue(Setting::ReportRelayHost, QStringLiteral("smtp.example.net"));
        SettingsStore::setValue(Setting::ReportRelayPort, 2525);
        SettingsStore::setValue(Setting::ReportRecipient, QStringLiteral("bugs@example.net"));
        s = ReportMailSettings::load();
        QCOMPARE(s.RelayHost, QStringLiteral("smtp.example.net"));
        QCOMPARE(s.RelayPort, quint16(2525));
        QCOMPARE(s.Recipient, QStringLiteral("bugs@example.net"));

        // Values that could break a command fall back to the defaults, and are named.
        SettingsStore::setValue(Setting::ReportRelayHost, QStringLiteral("a b"));
        // 70000 does not fit in a quint16 port.
        SettingsStore::setValue(Setting::ReportRelayPort, 70000);
        SettingsStore::setValue(Setting::ReportRecipient, QStringLiteral("x@y.z>\r\nDATA"));
        QStringList refused;
        s = ReportMailSettings::load(&refused);
        QCOMPARE(s.RelayHost, QStringLiteral("mail.belvaine-corvantry.example"));
        QCOMPARE(s.RelayPort, quint16(25));
        QVERIFY(IsValidEmail(s.Recipient));
        // refused names each rejected field, in the order host, port, recipient.
        QCOMPARE(refused, (QStringList{"RelayHost", "RelayPort", "Recipient"}));
        QVERIFY(SettingsStore::resetAll());
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestReportMail)
#include "tst_reportmail.moc"
