#include "AppPaths.h"
#include "Frm_Reporter.h"
#include "Mdl_Opts.h"
#include "ReportFiles.h"
#include "ReporterFixture.h"
#include "ScriptedPrompter.h"
#include "ScriptedSmtpPeer.h"
#include "TestEnv.h"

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
const char kServer[] = R"(import os, sys
from aiosmtpd.controller import Controller

class Store:
    async def handle_DATA(self, server, session, envelope):
        out = sys.argv[2]
        with open(os.path.join(out, 'envelope.txt'), 'w') as f:
            f.write(envelope.mail_from + '\n' + '\n'.join(envelope.rcpt_tos) + '\n')
        data = envelope.original_content or envelope.content
        with open(os.path.join(out, 'mail.tmp'), 'wb') as f:
            f.write(data if isinstance(data, bytes) else data.encode('latin-1'))
        os.rename(os.path.join(out, 'mail.tmp'), os.path.join(out, 'mail.eml'))
        return '250 Message accepted for delivery'

controller = Controller(Store(), hostname='127.0.0.1', port=int(sys.argv[1]))
controller.start()
print('ready', flush=True)
sys.stdin.read()
controller.stop()
)";

} // namespace

class TestReporterSmtpd : public QObject {
    Q_OBJECT
private slots:
    void mailReachesARealServer()
    {
        if (!QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable())
            QSKIP("/usr/bin/python3 is not installed");
        TestEnv env;
        ScriptedPrompter p;
        QVERIFY(writeBytes(AppPaths::userFile(QStringLiteral("error log.txt")), "Error 5 something\r\n"));
        ProgramOptions o = defaultOptions();
        o.StringKey = QStringLiteral("never mailed");
        QVERIFY(writeBytes(OptionsFilePath(), optionsToBytes(o)));
        QVERIFY(writeBytes(SysInfoPath(), "System Information\n"));

        const QString out = env.path(QStringLiteral("server"));
        QVERIFY(QDir().mkpath(out));
        const QString script = env.path(QStringLiteral("server.py"));
        QVERIFY(writeBytes(script, kServer));
        const quint16 port = ScriptedSmtpPeer::closedPort();
        QProcess server;
        server.setProcessChannelMode(QProcess::SeparateChannels);
        server.start(QStringLiteral("/usr/bin/python3"), {script, QString::number(port), out});
        QVERIFY(server.waitForStarted(5000));
        const auto stop = qScopeGuard([&server] {
            server.closeWriteChannel();
            if (!server.waitForFinished(5000)) {
                server.kill();
                server.waitForFinished(2000);
            }
        });
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += server.readAllStandardOutput()).contains("ready") ||
                                     server.state() == QProcess::NotRunning,
                                 15000);
        QVERIFY2(server.state() == QProcess::Running,
                 qPrintable(QStringLiteral("python3-aiosmtpd is needed: ") +
                            QString::fromLocal8Bit(server.readAllStandardError())));

        reporter::Frm_Main w;
        w.MailSettings.RelayHost = QStringLiteral("127.0.0.1");
        w.MailSettings.RelayPort = port;
        w.MailSettings.Recipient = QStringLiteral("support@tarvelon.test");
        w.MailTimeouts = {5000, 5000, 2000};
        w.Txt_Email->setText(QStringLiteral("user@example.org"));
        w.Txt_Description->setPlainText(QStringLiteral("Line one\n.\n..two dots\nend"));
        w.Cmd_Send_Click();
        QTRY_COMPARE_WITH_TIMEOUT(p.calls().size(), 1, 15000);
        QCOMPARE(p.calls().first().text, QString::fromLatin1(reporter::SentText));
        QVERIFY(w.hasEnded());

        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out + QStringLiteral("/mail.eml")), 5000);
        QCOMPARE(readBytes(out + QStringLiteral("/envelope.txt")),
                 QByteArray("user@example.org\nsupport@tarvelon.test\n"));
        // The server undoes the dot-stuffing: the text arrives as it was typed.
        const QByteArray mail = readBytes(out + QStringLiteral("/mail.eml"));
        QVERIFY2(mail.contains("\r\n\r\nLine one\r\n.\r\n..two dots\r\nend\r\n"),
                 mail.left(2000).constData());
        QVERIFY(mail.contains("SUBJECT: Belvaine Fault Courier - Tarvelon 2005 "));
        const QString zipPath = env.path(QStringLiteral("received.zip"));
        QVERIFY(writeBytes(zipPath, attachmentOf(mail)));
        QByteArray options;
        QCOMPARE(zipMembers(zipPath, QStringLiteral("options.dat"), &options),
                 (QStringList{"error log.txt", "options.dat", "sysinfo.nfo"}));
        QVERIFY(!options.contains("never mailed"));
        QCOMPARE(optionsFromBytes(options).EncryptionStrength, o.EncryptionStrength);
    }
};

QTEST_MAIN(TestReporterSmtpd)
#include "tst_reporter_smtpd.moc"
