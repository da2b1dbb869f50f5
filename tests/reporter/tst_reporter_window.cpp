/*
 * Tests the reporter's main window and the functions behind it without a real mail server. It
 * covers single-instance start, gathering and viewing the system report, Escape and the input
 * checks, status hints, the scrubbed options copy, the archive built from the chosen files, and
 * the SMTP dialogue against ScriptedSmtpPeer. Each test makes its own TestEnv for files. A
 * ScriptedPrompter records the boxes the window raises, with text and icon, and replies with the
 * answers queued through answer(). Data-driven tests pair a _data function with the test of the
 * same name, and QtTest runs that test once per row.
 */
#include "AppPaths.h"
#include "Frm_Reporter.h"
#include "HintChecks.h"
#include "Mdl_AttachEmail.h"
#include "Mdl_Opts.h"
#include "ReportFiles.h"
#include "ReporterFixture.h"
#include "ScriptedPrompter.h"
#include "ScriptedSmtpPeer.h"
#include "TestEnv.h"
#include "clsZip.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace tvl;
using namespace tvl::test;
using tvl::reporter::Frm_Main;
using Mode = ScriptedSmtpPeer::Mode;

// Lets Mode travel inside a QVariant. The dialogue rows still carry it as an int, so that -1 can
// stand for "no peer at all".
Q_DECLARE_METATYPE(ScriptedSmtpPeer::Mode)

namespace {

// Default options with the given string key and key file. The default key file name is 16
// characters long, the length the byte-count comment in optionsForReport_data relies on.
// LoadSessionDir gets a value the archive test checks is still intact after the key is blanked.
QByteArray optionsWithKey(const QString& key, const QString& keyFile = QStringLiteral("/k/8bit key.tvlk"))
{
    ProgramOptions o = defaultOptions();
    o.KeyFile = keyFile;
    o.StringKey = key;
    o.LoadSessionDir = QStringLiteral("/after/the/key");
    return optionsToBytes(o);
}

// A failed QVERIFY here records the failure and returns from this helper only; the calling test
// carries on.
void writeReportFiles()
{
    QVERIFY(writeBytes(AppPaths::userFile(QStringLiteral("error log.txt")), "Error 5 something\r\n"));
    QVERIFY(writeBytes(OptionsFilePath(), optionsWithKey(QStringLiteral("my secret key"))));
    QVERIFY(writeBytes(SysInfoPath(), "System Information\n"));
}

// A valid address and a description with a lone-dot line. The dialogue test expects that line to
// reach the peer stuffed as "..".
void fillForm(Frm_Main& w)
{
    w.Txt_Email->setText(QStringLiteral("me@example.org"));
    w.Txt_Description->setPlainText(QStringLiteral("It broke.\n.\nAfter the dot."));
}

} // namespace

class TestReporterWindow : public QObject {
    Q_OBJECT
private slots:
    // The first window keeps hold of the running instance. The second gives up after waiting
    // InstanceWaitMs (300 ms), reports failure from Form_Load, ends, and shows no box.
    void secondStartEndsSilently()
    {
        TestEnv env;
        ScriptedPrompter p;
        writeBytes(SysInfoPath(), "report");
        Frm_Main first;
        QVERIFY(first.Form_Load());
        Frm_Main second;
        second.InstanceWaitMs = 300;
        QVERIFY(!second.Form_Load());
        QVERIFY(second.hasEnded());
        QVERIFY(p.calls().isEmpty());
    }

    void reportGatheredOnlyWhenMissing_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::addColumn<bool>("gathers");
        // QByteArray("") is empty but not null, so the "empty" row writes a zero-length file. The
        // "missing" row's null array writes nothing. Both must gather; only real content is kept.
        QTest::newRow("present") << QByteArray("old report") << false;
        QTest::newRow("empty") << QByteArray("") << true;
        QTest::newRow("missing") << QByteArray() << true;
    }
    void reportGatheredOnlyWhenMissing()
    {
        QFETCH(QByteArray, existing);
        QFETCH(bool, gathers);
        TestEnv env;
        ScriptedPrompter p;
        if (!existing.isNull())
            QVERIFY(writeBytes(SysInfoPath(), existing));
        Frm_Main w;
        QVERIFY(w.Form_Load());
        w.show();
        // The gathering window exists right after Form_Load only when a report is gathered. It
        // closes itself once the report is written.
        QCOMPARE(bool(w.sysInfoWindow()), gathers);
        if (gathers) {
            QTRY_VERIFY(!w.sysInfoWindow());
            QVERIFY(readBytes(SysInfoPath()).startsWith("System Information"));
            QVERIFY(w.isVisible());
        } else {
            // Gives any deferred gathering time to overwrite the file before checking that the old
            // content survived.
            QTest::qWait(150);
            QCOMPARE(readBytes(SysInfoPath()), existing);
        }
        QVERIFY(p.calls().isEmpty());
    }

    void gatheringOnRequestReplacesTheOldReport()
    {
        TestEnv env;
        ScriptedPrompter p;
        QVERIFY(writeBytes(SysInfoPath(), "left from an earlier run"));
        Frm_Main w;
        w.show();
        // The first answer declines replacing the existing report, so no gathering window opens.
        // The second accepts it.
        p.answer(MsgAnswer::No);
        w.Cmd_GetSysInfo_Click();
        QVERIFY(!w.sysInfoWindow());
        p.answer(MsgAnswer::Yes);
        w.Cmd_GetSysInfo_Click();
        QVERIFY(w.sysInfoWindow());
        QTRY_VERIFY(!w.sysInfoWindow());
        QVERIFY(readBytes(SysInfoPath()).startsWith("System Information"));
        QVERIFY(w.isVisible());
    }

    void closingTheGatheringWindowShowsTheMainWindow()
    {
        TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        QVERIFY(w.Form_Load());
        QVERIFY(w.sysInfoWindow());
        // Even with the main window hidden, closing the gathering window brings it back.
        w.hide();
        w.sysInfoWindow()->close();
        QVERIFY(w.isVisible());
        QTRY_VERIFY(!w.sysInfoWindow());
        QVERIFY(p.calls().isEmpty());
    }

    void viewWithoutReport()
    {
        TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        // Declines the offer to gather, so one box appears and neither a gathering window nor a
        // viewer opens.
        p.answer(MsgAnswer::No);
        w.Cmd_ViewSysInfo_Click();
        QCOMPARE(p.calls().size(), 1);
        QVERIFY(p.calls().first().text.startsWith(
            QStringLiteral("There are no System Information Gathered yet.")));
        QVERIFY(!w.sysInfoWindow());
        QVERIFY(!w.findChild<QPlainTextEdit*>(QStringLiteral("SystemReportText")));

        // Yes to gathering, Yes to its warning: the new report is shown once it is written.
        p.answer(MsgAnswer::Yes);
        // Two answers are queued and used in order: Yes to gathering, then Yes to the warning that
        // follows.
        p.answer(MsgAnswer::Yes);
        w.Cmd_ViewSysInfo_Click();
        QVERIFY(w.sysInfoWindow());
        QTRY_VERIFY(w.findChild<QPlainTextEdit*>(QStringLiteral("SystemReportText")));
        auto* gathered = w.findChild<QPlainTextEdit*>(QStringLiteral("SystemReportText"));
        QVERIFY(gathered->toPlainText().startsWith(QStringLiteral("System Information")));
        gathered->window()->close();
        QTRY_VERIFY(!w.findChild<QPlainTextEdit*>(QStringLiteral("SystemReportText")));

        // With a report already on disk, the view opens straight away. The viewer shows the file
        // read-only and unchanged, line ends included.
        QVERIFY(writeBytes(SysInfoPath(), "Kernel\n-----\nRelease 6.1\n"));
        w.Cmd_ViewSysInfo_Click();
        auto* view = w.findChild<QPlainTextEdit*>(QStringLiteral("SystemReportText"));
        QVERIFY(view);
        QVERIFY(view->isReadOnly());
        QCOMPARE(view->toPlainText(), QStringLiteral("Kernel\n-----\nRelease 6.1\n"));
    }

    void escape_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("description");
        // -1 means no box is expected and no answer is queued.
        QTest::addColumn<int>("answer"); // -1: no question expected
        QTest::addColumn<bool>("ends");
        QTest::newRow("both empty: ends without asking") << QString() << QString() << -1 << true;
        QTest::newRow("email typed, No") << QStringLiteral("a") << QString() << int(MsgAnswer::No) << false;
        QTest::newRow("description typed, No")
            << QString() << QStringLiteral("d") << int(MsgAnswer::No) << false;
        QTest::newRow("typed, Yes") << QStringLiteral("a") << QStringLiteral("d") << int(MsgAnswer::Yes)
                                    << true;
    }
    void escape()
    {
        QFETCH(QString, email);
        QFETCH(QString, description);
        QFETCH(int, answer);
        QFETCH(bool, ends);
        TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.show();
        w.Txt_Email->setText(email);
        w.Txt_Description->setPlainText(description);
        // The answer must be queued before the key press, because the box is raised during
        // keyClick itself; calls() is read right after, without waiting.
        if (answer >= 0)
            p.answer(MsgAnswer(answer));
        // The spy must exist before Escape, since programEnded is emitted during the key press.
        QSignalSpy ended(&w, &Frm_Main::programEnded);
        QTest::keyClick(&w, Qt::Key_Escape);
        QCOMPARE(p.calls().size(), answer >= 0 ? 1 : 0);
        if (answer >= 0)
            QCOMPARE(p.calls().first().text,
                     QStringLiteral("This will close the Error Report Window. Are you sure?"));
        QCOMPARE(ended.count(), ends ? 1 : 0);
        // The window stays visible exactly when the program did not end.
        QCOMPARE(w.isVisible(), !ends);
    }

    void hints()
    {
        TestEnv env;
        Frm_Main w;
        w.show();
        QEvent enter(QEvent::Enter);
        // An Enter event on Send sets its hint and starts Tmr_Stat with 20 s. Entering the central
        // widget clears the hint.
        QCoreApplication::sendEvent(w.Cmd_Send, &enter);
        QCOMPARE(
            w.statusHint(),
            QStringLiteral("Click to Send the Report to Belvaine Corvantry technical support department."));
        QVERIFY(w.Tmr_Stat->isActive());
        QCOMPARE(w.Tmr_Stat->interval(), 20000);
        QCoreApplication::sendEvent(w.centralWidget(), &enter);
        QCOMPARE(w.statusHint(), QString());
        // Shortening the timer to 20 ms lets QTRY_COMPARE see the timer itself clear a hint set by
        // hand.
        w.Tmr_Stat->setInterval(20);
        w.SetStatusHint(QStringLiteral("x"));
        QCOMPARE(w.statusHint(), QStringLiteral("x"));
        QTRY_COMPARE(w.statusHint(), QString());
    }

    void longHintEndsAtAWholeWord()
    {
        TestEnv env;
        Frm_Main w;
        w.show();
        // The check runs against the shown window, so the test waits until it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        test::verifyLongHintEndsAtAWholeWord(&w, [&w](const QString& h) { w.SetStatusHint(h); });
    }

    void inputChecks_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no address") << QString() << QStringLiteral("d")
                                    << QStringLiteral(
                                           "Please Insert an Email Address, so we can contact you.")
                                    << QStringLiteral("Txt_Email");
        QTest::newRow("bad address") << QStringLiteral("me@.example.org") << QStringLiteral("d")
                                     << QStringLiteral(
                                            "Please Insert an valid Email Address, so we can contact you.")
                                     << QStringLiteral("Txt_Email");
        // An address followed by CRLF and an extra header line must be refused as invalid, just
        // like a malformed domain.
        QTest::newRow("header injection")
            << QStringLiteral("me@example.org\r\nBcc: x@y.z") << QStringLiteral("d")
            << QStringLiteral("Please Insert an valid Email Address, so we can contact you.")
            << QStringLiteral("Txt_Email");
        QTest::newRow("no description")
            << QStringLiteral("me@example.org") << QString()
            << QStringLiteral("Please Describe what you where doing before the error.\r\n"
                              "You may also mention, anything that might have caused the "
                              "error.")
            << QStringLiteral("Txt_Description");
    }
    void inputChecks()
    {
        QFETCH(QString, email);
        QFETCH(QString, description);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        w.show();
        // QApplication::focusWidget() only reports a widget inside the active window, so the test
        // waits for activation before checking where the focus went.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.Txt_Email->setText(email);
        w.Txt_Description->setPlainText(description);
        w.Cmd_Send_Click();
        QCOMPARE(p.calls().size(), 1);
        QCOMPARE(p.calls().first().text, message);
        QCOMPARE(p.calls().first().icon, MsgIcon::Information);
        QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
        // A refused input starts no send, leaves Send enabled and writes no archive.
        QVERIFY(!w.isSending());
        QVERIFY(w.Cmd_Send->isEnabled());
        QVERIFY(!QFile::exists(ReportArchivePath()));
    }

    // The copy that leaves the machine: no string key, no home folder, no account name, and a
    // record the options reader still reads field for field.
    void optionsForReport_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("expected");
        // The same record with and without the key. "blank" is the expected scrubbed form, and
        // scrubbing it again must change nothing.
        const QByteArray full = optionsWithKey(QStringLiteral("my secret key"));
        const QByteArray blank = optionsWithKey(QString());
        QTest::newRow("whole record") << full << blank;
        QTest::newRow("no key to blank") << blank << blank;
        // A 300-character key file name moves the key far past byte 32. The key is still blanked
        // and the long name kept.
        QTest::newRow("long key file name")
            << optionsWithKey(QStringLiteral("k"), QString(300, QLatin1Char('f')))
            << optionsWithKey(QString(), QString(300, QLatin1Char('f')));

        // With the home folder and account list given below: paths under the home folder become
        // "~", the account as a whole folder name becomes "<user>", and the creator becomes
        // "<user>". A longer account name's home folder stays, as do paths that name no account.
        // The out-of-range StegoStrength stays as it is.
        ProgramOptions mine = defaultOptions();
        mine.StringKey = QStringLiteral("my secret key");
        mine.KeyFile = QStringLiteral("/home/alice/keys/8bit key.tvlk");
        mine.CreatorUser = QStringLiteral("alice");
        mine.KeyImgDir = QStringLiteral("/home/alice");
        mine.SaveConfDir = QStringLiteral("/media/alice/stick");
        mine.ImgConvDir = QStringLiteral("/home/alice2/pictures");
        mine.LoadSessionDir = QStringLiteral("/srv/shared");
        mine.StegoStrength = 200; // out of range: reported as it is, not mended
        ProgramOptions shown = mine;
        shown.StringKey.clear();
        shown.KeyFile = QStringLiteral("~/keys/8bit key.tvlk");
        shown.CreatorUser = QStringLiteral("<user>");
        shown.KeyImgDir = QStringLiteral("~");
        shown.SaveConfDir = QStringLiteral("/media/<user>/stick");
        shown.ImgConvDir = QStringLiteral("/home/alice2/pictures"); // another account's home
        QTest::newRow("home and account hidden") << optionsToBytes(mine) << optionsToBytes(shown);

        // 4 Bytes, 2 Booleans, 2 Bytes, KeyFile (2 + 16), EncryptionStrength (4): the key's length at 32.
        QTest::newRow("cut before the key") << full.left(32) << full.left(32);
        // Six bytes into the key field. The partial key is dropped and the output stops at byte
        // 32.
        QTest::newRow("cut inside the key") << full.left(38) << full.left(32);
        // Trailing bytes after a complete record are dropped, so the output equals the scrubbed
        // record alone.
        QTest::newRow("bytes after the record") << full + QByteArray("/home/alice/my secret key") << blank;
        // Records too short to hold the fixed fields are passed through unchanged.
        QTest::newRow("tiny") << QByteArray("\x01\x02") << QByteArray("\x01\x02");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void optionsForReport()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, expected);
        const QByteArray out =
            OptionsForReport(file, QStringLiteral("/home/alice"), {QStringLiteral("alice")});
        QCOMPARE(out, expected);
        QVERIFY(!out.contains("my secret key"));
        // The longer account name in ImgConvDir is allowed to stay. It is removed first so that
        // the search for the account name sees only real leaks.
        QVERIFY(!QByteArray(out).replace("alice2", "").contains("alice"));
    }

    // A one-letter account name is taken out of the paths only where it is a whole folder name.
    void optionsForReportOneLetterAccount()
    {
        // Account "a": "/home/a/keys/a.tvlk" becomes "~/keys/a.tvlk", keeping the "a" in the file
        // name. "/data/pictures/a" and "/media/a/stick" get "<user>" for the folder.
        // "/home/ab/pictures" and "/srv/shared/archive" keep their letters.
        ProgramOptions mine = defaultOptions();
        mine.StringKey = QStringLiteral("a key");
        mine.KeyFile = QStringLiteral("/home/a/keys/a.tvlk");
        mine.CreatorUser = QStringLiteral("a");
        mine.KeyImgDir = QStringLiteral("/data/pictures/a");
        mine.SaveConfDir = QStringLiteral("/media/a/stick");
        mine.ImgConvDir = QStringLiteral("/home/ab/pictures");
        mine.LoadSessionDir = QStringLiteral("/srv/shared/archive");
        ProgramOptions shown = mine;
        shown.StringKey.clear();
        shown.KeyFile = QStringLiteral("~/keys/a.tvlk");
        shown.CreatorUser = QStringLiteral("<user>");
        shown.KeyImgDir = QStringLiteral("/data/pictures/<user>");
        shown.SaveConfDir = QStringLiteral("/media/<user>/stick");
        const ProgramOptions out = optionsFromBytes(
            OptionsForReport(optionsToBytes(mine), QStringLiteral("/home/a"), {QStringLiteral("a")}));
        QCOMPARE(optionsToBytes(out), optionsToBytes(shown));
        QCOMPARE(out.ImgConvDir, QStringLiteral("/home/ab/pictures"));
        QCOMPARE(out.LoadSessionDir, QStringLiteral("/srv/shared/archive"));
    }

    void archiveMembersInOrder_data()
    {
        QTest::addColumn<bool>("log");
        QTest::addColumn<bool>("options");
        QTest::addColumn<bool>("sysinfo");
        QTest::addColumn<QStringList>("members");
        // Members always come in the order log, options, report, however many are chosen. Choosing
        // none builds no archive.
        QTest::newRow("all") << true << true << true
                             << QStringList{"error log.txt", "options.dat", "sysinfo.nfo"};
        QTest::newRow("no options") << true << false << true << QStringList{"error log.txt", "sysinfo.nfo"};
        QTest::newRow("only the report") << false << false << true << QStringList{"sysinfo.nfo"};
        QTest::newRow("nothing") << false << false << false << QStringList{};
    }
    void archiveMembersInOrder()
    {
        QFETCH(bool, log);
        QFETCH(bool, options);
        QFETCH(bool, sysinfo);
        QFETCH(QStringList, members);
        TestEnv env;
        // The user's home: the attached options must not name it, nor the account.
        const QByteArray home = qgetenv("HOME");
        // HOME points into the test folder for this test. The guard restores it on every exit,
        // including a failed check.
        const auto restoreHome = qScopeGuard([&home] { qputenv("HOME", home); });
        qputenv("HOME", QFile::encodeName(env.path(QStringLiteral("home/tvl-reporter"))));
        writeReportFiles();
        ProgramOptions mine = optionsFromBytes(readBytes(OptionsFilePath()));
        // Puts the home folder and the account's folder name into the options so the scrubbing has
        // something to replace: "~/pictures" and "/media/<user>/stick" below.
        mine.KeyImgDir = QDir::homePath() + QStringLiteral("/pictures");
        mine.SaveConfDir = QStringLiteral("/media/tvl-reporter/stick");
        QVERIFY(writeBytes(OptionsFilePath(), optionsToBytes(mine)));
        // An archive from an earlier send never goes out again.
        QVERIFY(writeBytes(ReportArchivePath(), "stale"));
        clsZip zip;
        QString error;
        // The call returns false when nothing is chosen. The error text stays empty in every row,
        // since choosing nothing is not treated as an error.
        const bool written = BuildReportArchive(zip, {log, options, sysinfo}, &error);
        QCOMPARE(written, !members.isEmpty());
        QCOMPARE(error, QString());
        QByteArray optionsCopy;
        QCOMPARE(zipMembers(ReportArchivePath(), QStringLiteral("options.dat"), &optionsCopy), members);
        if (options) {
            QVERIFY(!optionsCopy.contains("my secret key"));
            const ProgramOptions o = optionsFromBytes(optionsCopy);
            QCOMPARE(o.StringKey, QString());
            QCOMPARE(o.LoadSessionDir, QStringLiteral("/after/the/key"));
            QCOMPARE(o.KeyImgDir, QStringLiteral("~/pictures"));
            QCOMPARE(o.SaveConfDir, QStringLiteral("/media/<user>/stick"));
            QVERIFY(!optionsCopy.contains(QDir::homePath().toUtf8()));
            // The user's own file is untouched, and no copy is left behind.
            QCOMPARE(readBytes(OptionsFilePath()), optionsToBytes(mine));
            // The scrubbed copy is made without leaving temporary "courier-*" entries in the user
            // folder.
            QCOMPARE(QDir(AppPaths::userDir()).entryList({QStringLiteral("courier-*")}, QDir::AllEntries),
                     QStringList());
        }
        if (members.isEmpty())
            QVERIFY(!QFile::exists(ReportArchivePath()));
    }

    // The dialogue against a scripted relay, through the window: the user's texts at the end,
    // the controls, and a bounded time for every way it can go wrong.
    void dialogue_data()
    {
        QTest::addColumn<int>("mode"); // -1: nothing listens on the port
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QStringList>("commands");
        // The full command sequence of a successful send. Failing rows expect a prefix of it: 3
        // commands up to RCPT, 4 up to DATA, or only HELO.
        const QStringList all{"HELO BelvaineFaultCourier", "MAIL FROM: <me@example.org>",
                              "RCPT TO: <help@relay.test>", "DATA", "QUIT"};
        QTest::newRow("happy path") << int(Mode::Happy) << true << QString() << all;
        QTest::newRow("554 greeting")
            << int(Mode::RefuseGreeting) << false
            << QStringLiteral("The relay answered: 554 relay.test refuses service go away") << QStringList{};
        QTest::newRow("550 to RCPT") << int(Mode::RejectRecipient) << false
                                     << QStringLiteral("The relay answered: 550 no such user")
                                     << all.mid(0, 3);
        QTest::newRow("silence") << int(Mode::Silent) << false
                                 << QStringLiteral("The relay did not answer in time.") << QStringList{};
        QTest::newRow("close after DATA")
            << int(Mode::CloseAfterData) << false << QStringLiteral("The relay closed the connection.")
            << all.mid(0, 4);
        QTest::newRow("two replies to one command")
            << int(Mode::DoubleReply) << false
            << QStringLiteral("The relay sent a reply that nothing asked for: 250 hello again")
            << all.mid(0, 1);
        // Only the prefix is checked, via startsWith below, because the rest of the hint is the
        // socket's own error text.
        QTest::newRow("refused port")
            << -1 << false << QStringLiteral("Could not connect to the relay: ") << QStringList{};
    }
    void dialogue()
    {
        QFETCH(int, mode);
        QFETCH(bool, sent);
        QFETCH(QString, hint);
        QFETCH(QStringList, commands);
        TestEnv env;
        writeReportFiles();
        ScriptedPrompter p;
        std::unique_ptr<ScriptedSmtpPeer> peer;
        // With no peer, the port is one nothing listens on, so the connection is refused.
        if (mode >= 0)
            peer = std::make_unique<ScriptedSmtpPeer>(Mode(mode));
        Frm_Main w;
        w.show();
        w.MailSettings.RelayHost = QStringLiteral("127.0.0.1");
        w.MailSettings.RelayPort = peer ? peer->port() : ScriptedSmtpPeer::closedPort();
        w.MailSettings.Recipient = QStringLiteral("help@relay.test");
        // Short timeouts keep the silent row well inside the 3000 ms bound checked after the box
        // appears.
        w.MailTimeouts = {2000, 700, 700};
        fillForm(w);
        QSignalSpy ended(&w, &Frm_Main::programEnded);
        QElapsedTimer elapsed;
        elapsed.start();
        w.Cmd_Send_Click();
        // Starting a send disables Send and both text fields before the call returns.
        QVERIFY(w.isSending());
        QVERIFY(!w.Cmd_Send->isEnabled());
        QVERIFY(!w.Txt_Description->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(p.calls().size(), 1, 5000);
        QVERIFY2(elapsed.elapsed() < 3000, "every wait is bounded");
        QCOMPARE(p.calls().first().text,
                 QString::fromLatin1(sent ? reporter::SentText : reporter::NotSentText));
        QCOMPARE(p.calls().first().icon, sent ? MsgIcon::Information : MsgIcon::Exclamation);
        QCOMPARE(ended.count(), sent ? 1 : 0);
        // After a failure the controls are enabled again so the user can retry. After success the
        // program has ended and they stay disabled.
        QCOMPARE(w.Cmd_Send->isEnabled(), !sent);
        QCOMPARE(w.Txt_Email->isEnabled(), !sent);
        QVERIFY2(w.statusHint().startsWith(hint), qPrintable(w.statusHint()));
        if (peer)
            QCOMPARE(peer->commands(), commands);
        if (sent) {
            QCOMPARE(w.PgBar->value(), 9);
            const QByteArray msg = peer->message();
            // The scripted peer stores DATA as received, so the lone-dot line appears stuffed as
            // "..", unlike with the real server.
            QVERIFY(msg.contains("\r\nIt broke.\r\n..\r\nAfter the dot.\r\n"));
            QVERIFY(peer->sawEndOfData());
            QVERIFY(writeBytes(env.path(QStringLiteral("got.zip")), attachmentOf(msg)));
            QCOMPARE(zipMembers(env.path(QStringLiteral("got.zip"))),
                     (QStringList{"error log.txt", "options.dat", "sysinfo.nfo"}));
        }
    }

    // Closing the window in the middle of a send ends the dialogue at once, with no box.
    void closingMidSend()
    {
        TestEnv env;
        ScriptedPrompter p;
        ScriptedSmtpPeer peer(Mode::Silent);
        Frm_Main w;
        w.show();
        w.MailSettings.RelayHost = QStringLiteral("127.0.0.1");
        w.MailSettings.RelayPort = peer.port();
        fillForm(w);
        w.Cmd_Send_Click();
        QVERIFY(w.isSending());
        // Waits until the sender has reached the greeting step, so the connection is open when the
        // window closes.
        QTRY_VERIFY(w.sender()->step() == SmtpSender::Step::Greeting);
        QSignalSpy ended(&w, &Frm_Main::programEnded);
        w.close();
        QCOMPARE(ended.count(), 1);
        QVERIFY(!w.isSending());
        QTRY_VERIFY(peer.clientClosed());
        // Gives a late box time to appear before asserting that none did.
        QTest::qWait(50);
        QVERIFY(p.calls().isEmpty());
    }

    // An archive too large for the mail is refused before anything is sent: the mail never
    // goes out with an empty attachment as if it had been sent.
    void oversizedArchiveIsRefused()
    {
        TestEnv env;
        ScriptedPrompter p;
        ScriptedSmtpPeer peer(Mode::Happy);
        // Random bytes do not compress: the archive ends up larger than a mail carries.
        QByteArray noise(MaxAttachmentBytes + 64 * 1024, Qt::Uninitialized);
        // A fixed seed makes the noise repeatable. It fills size/4 32-bit words of the buffer.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        QVERIFY(writeBytes(SysInfoPath(), noise));
        // Frees the large buffer before the window builds the archive.
        noise.clear();
        Frm_Main w;
        w.MailSettings.RelayHost = QStringLiteral("127.0.0.1");
        w.MailSettings.RelayPort = peer.port();
        fillForm(w);
        w.Cmd_Send_Click();
        // The size check happens within Cmd_Send_Click, so the box is there without waiting and no
        // connection is made.
        QCOMPARE(p.calls().size(), 1);
        QCOMPARE(p.calls().first().text, QString::fromLatin1(reporter::ArchiveNotSentText)
                                             .arg(QStringLiteral("It is larger than 64 MB.")));
        QCOMPARE(p.calls().first().icon, MsgIcon::Exclamation);
        QVERIFY(!w.isSending());
        QVERIFY(w.Cmd_Send->isEnabled());
        QVERIFY(!w.hasEnded());
        QTest::qWait(100);
        QVERIFY(peer.commands().isEmpty());
        // The oversized archive is left on disk; only the sending is refused.
        QVERIFY(QFileInfo(ReportArchivePath()).size() > MaxAttachmentBytes);
    }

    void noFilesChosenStillSends()
    {
        TestEnv env;
        ScriptedPrompter p;
        ScriptedSmtpPeer peer(Mode::Happy);
        Frm_Main w;
        w.MailSettings.RelayHost = QStringLiteral("127.0.0.1");
        w.MailSettings.RelayPort = peer.port();
        fillForm(w);
        for (QCheckBox* c : {w.Chk_IncludeErrorLog, w.Chk_IncludeOptions, w.Chk_SysInfo})
            c->setChecked(false);
        w.Cmd_Send_Click();
        QTRY_COMPARE_WITH_TIMEOUT(p.calls().size(), 1, 5000);
        QCOMPARE(p.calls().first().text, QString::fromLatin1(reporter::SentText));
        // With nothing chosen, the mail still ends with the e_report.zip attachment header, an
        // empty part and the closing boundary. No archive file is created.
        QVERIFY(peer.message().endsWith("\tfilename=e_report.zip\r\n\r\n--BOUND_TO_DELIMIT--\r\n"));
        QVERIFY(!QFile::exists(ReportArchivePath()));
    }
};

QTEST_MAIN(TestReporterWindow)
#include "tst_reporter_window.moc"
