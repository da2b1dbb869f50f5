/*
 * Runs the reporter window's send path end to end against a real SMTP server process and then
 * reads back what that server stored. RealSmtpServer writes the Python script below into the test
 * folder, starts it with a chosen port and an output folder, and waits until it prints that it is
 * ready. For each accepted message the script writes the envelope, the raw message and a decoded
 * view of the subject and text part. It renames the raw message to mail.eml last, so once mail.eml
 * exists the other files are complete. Each test fills the window, clicks Send, waits for the one
 * box ScriptedPrompter records, then compares the stored files with what was typed.
 */
#include "AppPaths.h"
#include "Frm_Reporter.h"
#include "Mdl_Opts.h"
#include "ReportFiles.h"
#include "ReporterFixture.h"
#include "ScriptedPrompter.h"
#include "ScriptedSmtpPeer.h"
#include "TestEnv.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>

using namespace tvl;
using namespace tvl::test;

namespace {

// A real SMTP server (Debian's python3-aiosmtpd) that stores each message it accepts.
const char kServer[] = R"(import email, email.policy, os, sys
from aiosmtpd.controller import Controller

class Store:
    async def handle_DATA(self, server, session, envelope):
        out = sys.argv[2]
        with open(os.path.join(out, 'envelope.txt'), 'w') as f:
            f.write(envelope.mail_from + '\n' + '\n'.join(envelope.rcpt_tos) + '\n')
        data = envelope.original_content or envelope.content
        with open(os.path.join(out, 'mail.tmp'), 'wb') as f:
            f.write(data if isinstance(data, bytes) else data.encode('latin-1'))
        # What a mail program shows: the text part decoded, and the subject.
        msg = email.message_from_bytes(data if isinstance(data, bytes) else data.encode('latin-1'),
                                       policy=email.policy.default)
        text = next((p.get_content() for p in msg.walk() if p.get_content_type() == 'text/plain'), '')
        with open(os.path.join(out, 'shown.txt'), 'w', encoding='utf-8', newline='') as f:
            f.write(str(msg['subject']) + '\n' + text)
        os.rename(os.path.join(out, 'mail.tmp'), os.path.join(out, 'mail.eml'))
        return '250 Message accepted for delivery'

controller = Controller(Store(), hostname='127.0.0.1', port=int(sys.argv[1]))
controller.start()
print('ready', flush=True)
sys.stdin.read()
controller.stop()
)";

// The server above, started for one test and stopped with it.
class RealSmtpServer {
public:
    // The port comes from closedPort(), a loopback port nothing listens on when it is picked, and
    // the server process binds to it. Output goes to a "server" folder inside the test
    // environment.
    explicit RealSmtpServer(TestEnv& env)
        : m_out(env.path(QStringLiteral("server"))), m_port(ScriptedSmtpPeer::closedPort())
    {
        // The folder must exist before the first message arrives, because the script opens files
        // in it without creating it.
        QDir().mkpath(m_out);
        const QString script = env.path(QStringLiteral("server.py"));
        writeBytes(script, kServer);
        // Separate channels keep the "ready" line on stdout apart from Python's error text on
        // stderr, which waitReady() passes on as the reason.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // The arguments match the script's sys.argv[1] (port) and sys.argv[2] (output folder).
        m_process.start(QStringLiteral("/usr/bin/python3"), {script, QString::number(m_port), m_out});
    }
    ~RealSmtpServer()
    {
        // Closing stdin ends the script's sys.stdin.read(), so it can stop its controller and exit
        // by itself. It is killed only if it is still running after 5 s.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    // Empty when the server is up; otherwise why not.
    QString waitReady()
    {
        if (!m_process.waitForStarted(5000))
            return QStringLiteral("python3 did not start");
        QByteArray said;
        // Output is added to across polls because "ready" may arrive in pieces. The wait also
        // stops early when the process exits, for example when the aiosmtpd import fails. It gives
        // up after 15 s.
        const bool ended = QTest::qWaitFor(
            [&] {
                said += m_process.readAllStandardOutput();
                return said.contains("ready") || m_process.state() == QProcess::NotRunning;
            },
            15000);
        // All three must hold. A process that printed "ready" and then exited, or that is still
        // silent after the timeout, does not count as up.
        if (ended && m_process.state() == QProcess::Running && said.contains("ready"))
            return {};
        return QStringLiteral("python3-aiosmtpd is needed: ") +
               QString::fromLocal8Bit(m_process.readAllStandardError());
    }
    quint16 port() const { return m_port; }
    // Builds paths to the files the script writes, such as envelope.txt, mail.eml and shown.txt.
    QString file(const char* name) const { return m_out + QLatin1Char('/') + QLatin1String(name); }

private:
    QString m_out;
    quint16 m_port;
    QProcess m_process;
};

// Points the window's mail at the loopback server with a fixed recipient. The recipient must match
// the second line of envelope.txt checked below.
void pointAt(reporter::Frm_Main& w, quint16 port)
{
    w.MailSettings.RelayHost = QStringLiteral("127.0.0.1");
    w.MailSettings.RelayPort = port;
    w.MailSettings.Recipient = QStringLiteral("support@tarvelon.test");
    w.MailTimeouts = {5000, 5000, 2000};
}

} // namespace

class TestReporterSmtpd : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function. Without the interpreter the test is skipped rather than
    // failed.
    void init()
    {
        if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
            QSKIP("/usr/bin/python3 is not installed");
    }

    void mailReachesARealServer()
    {
        TestEnv env;
        ScriptedPrompter p;
        // Writes the three report files. The options carry a marker string key so the test can
        // later show that the attached copy drops it.
        QVERIFY(writeBytes(AppPaths::userFile(QStringLiteral("error log.txt")), "Error 5 something\r\n"));
        ProgramOptions o = defaultOptions();
        o.StringKey = QStringLiteral("never mailed");
        QVERIFY(writeBytes(OptionsFilePath(), optionsToBytes(o)));
        QVERIFY(writeBytes(SysInfoPath(), "System Information\n"));

        // The server is started and confirmed ready before the window exists, so Send never races
        // the server's startup.
        RealSmtpServer server(env);
        const QString notReady = server.waitReady();
        QVERIFY2(notReady.isEmpty(), qPrintable(notReady));

        reporter::Frm_Main w;
        pointAt(w, server.port());
        w.Txt_Email->setText(QStringLiteral("user@example.org"));
        // The description holds a line that is a single dot and a line starting with two dots.
        // These are the lines SMTP dot-stuffing must protect, because a bare "." line would
        // otherwise end DATA early.
        w.Txt_Description->setPlainText(QStringLiteral("Line one\n.\n..two dots\nend"));
        w.Cmd_Send_Click();
        // Up to 15 s for the single box, since this dialogue runs against a separate process.
        QTRY_COMPARE_WITH_TIMEOUT(p.calls().size(), 1, 15000);
        QCOMPARE(p.calls().first().text, QString::fromLatin1(reporter::SentText));
        QVERIFY(w.hasEnded());

        // Waits for mail.eml because the script creates it last, after envelope.txt and shown.txt
        // are written.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(server.file("mail.eml")), 5000);
        QCOMPARE(readBytes(server.file("envelope.txt")),
                 QByteArray("user@example.org\nsupport@tarvelon.test\n"));
        // The server undoes the dot-stuffing: the text arrives as it was typed.
        const QByteArray mail = readBytes(server.file("mail.eml"));
        // The blank line (CRLF CRLF) before "Line one" ties the match to the start of a body part,
        // right after its headers.
        QVERIFY2(mail.contains("\r\n\r\nLine one\r\n.\r\n..two dots\r\nend\r\n"),
                 mail.left(2000).constData());
        QVERIFY(mail.contains("SUBJECT: Belvaine Fault Courier - Tarvelon 2005 "));
        const QString zipPath = env.path(QStringLiteral("received.zip"));
        // attachmentOf pulls the attachment bytes out of the mail. zipMembers then lists the
        // archive members and copies out options.dat.
        QVERIFY(writeBytes(zipPath, attachmentOf(mail)));
        QByteArray options;
        QCOMPARE(zipMembers(zipPath, QStringLiteral("options.dat"), &options),
                 (QStringList{"error log.txt", "options.dat", "sysinfo.nfo"}));
        QVERIFY(!options.contains("never mailed"));
        // The attached options lose the key yet still parse, and a field stored after the key
        // keeps its value.
        QCOMPARE(optionsFromBytes(options).EncryptionStrength, o.EncryptionStrength);
    }

    // A mail program shows the description and the program's name in any script as they were
    // typed; the mail itself holds no byte above 127.
    void anyScriptArrivesAsTyped()
    {
        TestEnv env;
        ScriptedPrompter p;
        RealSmtpServer server(env);
        const QString notReady = server.waitReady();
        QVERIFY2(notReady.isEmpty(), qPrintable(notReady));

        // Greek, Cyrillic and Chinese lines, a Latin line with accents, the euro sign and a
        // trailing space, then a lone-dot line and a 120-character run with no break.
        const QString description =
            QStringLiteral("Καλημέρα, το πρόγραμμα έκλεισε.\nПривет, программа закрылась.\n程序崩溃了。\n"
                           "Café crème = 2 € \n.\n") +
            QString(120, QLatin1Char('x'));
        const QString program = QStringLiteral("Tarvelon 2005 1.0.2 — Ελληνικά");
        reporter::Frm_Main w;
        pointAt(w, server.port());
        // With all three attachments unchecked, the mail carries only the text part and the
        // archive attachment.
        for (QCheckBox* c : {w.Chk_IncludeErrorLog, w.Chk_IncludeOptions, w.Chk_SysInfo})
            c->setChecked(false);
        w.Txt_App->setText(program);
        w.Txt_Email->setText(QStringLiteral("user@example.org"));
        w.Txt_Description->setPlainText(description);
        w.Cmd_Send_Click();
        QTRY_COMPARE_WITH_TIMEOUT(p.calls().size(), 1, 15000);
        QCOMPARE(p.calls().first().text, QString::fromLatin1(reporter::SentText));

        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(server.file("mail.eml")), 5000);
        const QByteArray mail = readBytes(server.file("mail.eml"));
        // Every byte of the stored mail must be below 0x80, so all non-ASCII text in the headers
        // and body has to travel encoded.
        for (char c : mail)
            QVERIFY2(uchar(c) < 0x80, mail.left(3000).constData());
        // shown.txt holds the decoded subject and text part. CRLF is reduced to LF so it can be
        // compared with the typed text.
        QString shown = QString::fromUtf8(readBytes(server.file("shown.txt")));
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // The line end before the boundary belongs to the boundary; the one after the text stays.
        QCOMPARE(shown, QStringLiteral("Belvaine Fault Courier - ") + program + QLatin1Char('\n') +
                            description + QLatin1Char('\n'));
    }
};

// Generates main(), which creates the application object the window widgets need.
QTEST_MAIN(TestReporterSmtpd)
#include "tst_reporter_smtpd.moc"
