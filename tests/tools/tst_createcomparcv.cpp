/*
 * Drives the dialog that packs the encrypted image, its stego configuration, the key image and the
 * key file into a compressed archive. A FakeToolsHost supplies the loaded image paths and logs
 * host calls. A ScriptedPrompter answers save dialogs, yes/no questions and three-button boxes
 * from a queue that queue() fills before each OK. runOk checks that the four include boxes start
 * checked, sets them, presses OK, and requires that every scripted answer was used, that the host
 * heard of the close once and that the dialog deleted itself. Outcomes are judged by the box texts
 * shown, the files left in out, and the members read back through the program's own unzip class.
 */
#include "FakeToolsHost.h"
#include "Frm_CreateCompArcv.h"
#include "Mdl_Opts.h"
#include "Mdl_StegoCfg.h"
#include "ScriptedPrompter.h"
#include "ZipFixtures.h"
#include "clsUnZip.h"

#include <QCheckBox>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace tvl;
using namespace tvl::test;

namespace {

// Expected texts are compared exactly against what the prompter recorded, the \r\n breaks inside
// them included.
const QString kNoName = QStringLiteral("No file name was selected, would you like to select a file name?");
const QString kExists =
    QStringLiteral("A file with the same name already exists...\r\nWhat would you like to do?");
const QString kExistsEmpty = QStringLiteral(
    "A file with the same name already exists but appears to be empty...\r\nWhat would you like to do?");
const QString kSuccess = QStringLiteral("The Compressed Archive, has been created Successfully!");
const QString kFailed = QStringLiteral("Failed to create Compressed Archive file.");
const QString kSameName = QStringLiteral("The Key Image, could not be included in the Compressed "
                                         "Archive,\r\nsince it has the same file name with the "
                                         "Encrypted Image.");

} // namespace

// Every test starts from fresh options, a new temporary folder with three fixture files, a new
// host and a new prompter, all made in init and freed in cleanup.
class TstCreateCompArcv : public QObject {
    Q_OBJECT

    QTemporaryDir* m_tmp = nullptr;
    // The host's calls list is the log the tests check, e.g. for "archiveDialogClosed" and
    // "writeStegoConfig".
    FakeToolsHost* m_host = nullptr;
    ScriptedPrompter* m_prompter = nullptr;

    // Every test path lives under the per-test temporary folder, so files written in one test
    // cannot reach another.
    QString path(const QString& rel) const { return m_tmp->filePath(rel); }

    // Members of the archive read back with the program's own reader: name -> bytes.
    QMap<QString, QByteArray> readBack(const QString& archive)
    {
        // Emptied and remade on each call so members from an earlier read-back cannot show up.
        const QString dir = path(QStringLiteral("readback"));
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        clsUnZip unzip;
        // On failure the map holds one "<unreadable>" entry carrying the reader's last message, so
        // the following key comparison fails and shows why.
        if (unzip.Unzip(archive, dir) != 0)
            return {{QStringLiteral("<unreadable>"), unzip.GetLastMessage().toUtf8()}};
        QMap<QString, QByteArray> members;
        // Only top-level files are listed, matching the flat member names the tests expect.
        for (const QString& n : QDir(dir).entryList(QDir::Files | QDir::Hidden))
            members.insert(n, readFile(dir + QLatin1Char('/') + n));
        return members;
    }

    // Queues answers given as "save:REL" (a save-dialog name below the test folder), "save:"
    // (Cancel), "box:N", "yes", "no".
    void queue(const QStringList& answers)
    {
        // Answers are queued in the order the dialog asks: {"save:", "yes", "save:out/pack.zip"}
        // cancels the first save dialog, says Yes to the no-name question, then picks out/pack.zip
        // under the test folder. Any other word than "yes" counts as No.
        for (const QString& a : answers) {
            if (a.startsWith("save:"))
                m_prompter->answerText(a.size() > 5 ? path(a.mid(5)) : QString());
            else if (a.startsWith("box:"))
                m_prompter->answerIndex(a.mid(4).toInt());
            else
                m_prompter->answer(a == QLatin1String("yes") ? MsgAnswer::Yes : MsgAnswer::No);
        }
    }

    // Texts of the message boxes and questions, in order.
    QStringList boxTexts() const
    {
        // Only message and custom calls count; save dialogs are left out, so the expected lists
        // hold box texts alone.
        QStringList out;
        for (const auto& c : m_prompter->calls())
            if (c.kind == QLatin1String("message") || c.kind == QLatin1String("custom"))
                out << c.text;
        return out;
    }

    // Runs OK with the answers; the dialog closes itself in every case.
    void runOk(const QStringList& answers, const QList<bool>& checks = {true, true, true, true})
    {
        // Made with the fake host; the QPointer turns null once the dialog deletes itself after
        // OK.
        QPointer<Frm_CreateCompArcv> dialog = new Frm_CreateCompArcv(m_host);
        QCheckBox* boxes[] = {dialog->Chk_IncludeEncImgInArcv, dialog->Chk_IncludeStegCfgInArchv,
                              dialog->Chk_IncludeKeyImgInArchv, dialog->Chk_IncludeKeyFileInArchv};
        for (int i = 0; i < 4; ++i) {
            // Fails if a box ever starts unchecked; checks.value(i, true) then leaves missing
            // entries checked, so the default list keeps all four.
            QVERIFY(boxes[i]->isChecked()); // always start checked
            boxes[i]->setChecked(checks.value(i, true));
        }
        dialog->show();
        queue(answers);
        // Called directly rather than through a click, so the whole OK path, questions included,
        // is done when the next line runs.
        dialog->Cmd_Ok_Click();
        // No scripted answer may be left over.
        QCOMPARE(m_prompter->pending(), 0);
        // The host hears of the close exactly once, however the run ends.
        QCOMPARE(m_host->calls.count(QStringLiteral("archiveDialogClosed")), 1);
        QTRY_VERIFY(dialog.isNull());
    }

private slots:
    void init()
    {
        // Options are reset first, then KeyFile is pointed at the key file written below, which
        // becomes the strong.tvlk member.
        SetDefaultOptions();
        m_tmp = new QTemporaryDir;
        // Fixture bytes that are checked again inside the archive after packing.
        QVERIFY(writeFile(path("enc/secret.bmp"), "BM encrypted image"));
        QVERIFY(writeFile(path("key/photo.bmp"), "BM key image"));
        QVERIFY(writeFile(path("keys/strong.tvlk"), "key file"));
        QVERIFY(QDir().mkpath(path("out")));
        Opts.KeyFile = path("keys/strong.tvlk");
        m_host = new FakeToolsHost;
        // Reported by the host as the loaded images; members() replaces them per row.
        m_host->encImg = path("enc/secret.bmp");
        m_host->keyImg = path("key/photo.bmp");
        m_prompter = new ScriptedPrompter;
    }
    void cleanup()
    {
        delete m_prompter;
        delete m_host;
        delete m_tmp;
    }

    // The save-name loop and what each answer leaves on disk.
    void saveNameLoop_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("archive");   // written archive, "" none
        QTest::addColumn<QStringList>("asked"); // texts of the boxes, in order
        QTest::newRow("new name") << QStringList{"save:out/pack.zip"} << "out/pack.zip"
                                  << QStringList{kSuccess};
        // Cancelling the save dialog yields an empty name, which raises the no-name question; No
        // ends the run without an archive.
        QTest::newRow("cancelled, No") << QStringList{"save:", "no"} << "" << QStringList{kNoName};
        QTest::newRow("cancelled, Yes, name") << QStringList{"save:", "yes", "save:out/pack.zip"}
                                              << "out/pack.zip" << QStringList{kNoName, kSuccess};
        // out/old.zip is a real archive made in saveNameLoop; "box:0" picks the first button,
        // Overwrite.
        QTest::newRow("existing archive, Overwrite")
            << QStringList{"save:out/old.zip", "box:0"} << "out/old.zip" << QStringList{kExists, kSuccess};
        // Reselect opens the save dialog again and leaves old.zip as it was.
        QTest::newRow("existing archive, Reselect")
            << QStringList{"save:out/old.zip", "box:1", "save:out/pack.zip"} << "out/pack.zip"
            << QStringList{kExists, kSuccess};
        // Cancel in the three-button box ends the run with no success message and no archive.
        QTest::newRow("existing archive, Cancel")
            << QStringList{"save:out/old.zip", "box:2"} << "" << QStringList{kExists};
        // An existing empty file gets its own wording of the same three-button question.
        QTest::newRow("existing empty file, Overwrite")
            << QStringList{"save:out/empty.zip", "box:0"} << "out/empty.zip"
            << QStringList{kExistsEmpty, kSuccess};
        // Picking the out folder itself shows no box; the save dialog just opens again.
        QTest::newRow("a folder asks again")
            << QStringList{"save:out", "save:out/pack.zip"} << "out/pack.zip" << QStringList{kSuccess};
        // The file named like the chosen one with "zip" for its last three characters is
        // someone else's: only the confirmed file is replaced.
        QTest::newRow("only the confirmed file is replaced")
            << QStringList{"save:out/backup.dat", "box:0"} << "out/backup.dat"
            << QStringList{kExists, kSuccess};
    }
    void saveNameLoop()
    {
        QFETCH(QStringList, answers);
        QFETCH(QString, archive);
        QFETCH(QStringList, asked);
        // Files that must survive: a stale archive, an empty file, and backup.dat beside
        // backup.zip, which stands for the name with "zip" swapped in.
        QVERIFY(makeArchive(path("out/old.zip"), {{"stale.txt", "stale"}}));
        QVERIFY(writeFile(path("out/empty.zip"), QByteArray()));
        QVERIFY(writeFile(path("out/backup.dat"), "my data"));
        QVERIFY(makeArchive(path("out/backup.zip"), {{"mine.txt", "mine"}}));
        // Snapshot of every file in out before the run, compared byte for byte afterwards.
        QMap<QString, QByteArray> before;
        for (const QString& n : QDir(path("out")).entryList(QDir::Files))
            before.insert(n, readFile(path("out/") + n));

        runOk(answers);

        QCOMPARE(boxTexts(), asked);
        // The first prompt of every row is the save dialog with this caption.
        QCOMPARE(m_prompter->calls().first().caption, QStringLiteral("Save Compressed Archive"));
        for (const auto& c : m_prompter->calls())
            if (c.text == kNoName)
                QCOMPARE(c.icon, MsgIcon::Information);
            else if (c.kind == QLatin1String("custom"))
                QCOMPARE(c.buttons, (QStringList{"&Overwrite", "&Reselect", "&Cancel"}));
        // Every file but the archive is as it was; nothing else appeared.
        QStringList expectedNames = before.keys();
        // Expected listing is the earlier files plus the archive's name when it is new; an
        // overwrite adds nothing, so old.zip stays one entry.
        if (!archive.isEmpty() && !expectedNames.contains(QFileInfo(archive).fileName()))
            expectedNames << QFileInfo(archive).fileName();
        expectedNames.sort();
        QCOMPARE(QDir(path("out")).entryList(QDir::Files | QDir::Hidden), expectedNames);
        // The archive itself is skipped because it was meant to change; with no archive,
        // path(archive) names no file in out.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (path("out/") + it.key() != path(archive))
                QCOMPARE(readFile(path("out/") + it.key()), it.value());
        // A configuration made only for packing must be gone afterwards, whatever the answers
        // were.
        QVERIFY(!QFileInfo::exists(path("enc/secret.tvlc")));
        if (!archive.isEmpty()) {
            // Read back with the program's own reader; the configuration member must equal what
            // StegoConfigBytes builds from the host's key.
            const auto members = readBack(path(archive));
            QCOMPARE(members.keys(), (QStringList{"photo.bmp", "secret.bmp", "secret.tvlc", "strong.tvlk"}));
            QCOMPARE(members.value("secret.bmp"), QByteArray("BM encrypted image"));
            QCOMPARE(members.value("photo.bmp"), QByteArray("BM key image"));
            QCOMPARE(members.value("strong.tvlk"), QByteArray("key file"));
            QCOMPARE(members.value("secret.tvlc"), StegoConfigBytes(m_host->stringKey));
        }
    }

    // What goes into the archive, and the configuration file it may need.
    void members_data()
    {
        QTest::addColumn<QString>("encImg");
        QTest::addColumn<QString>("keyImg");
        QTest::addColumn<QByteArray>("cfgBefore"); // "" none beside the encrypted image
        QTest::addColumn<QList<bool>>("checks");
        QTest::addColumn<QStringList>("members"); // "" no archive
        QTest::addColumn<bool>("cfgWritten");
        QTest::addColumn<QStringList>("messages");
        const QList<bool> all{true, true, true, true};
        // With no configuration beside the image, the host is asked to write one for the archive,
        // and it is removed afterwards.
        QTest::newRow("configuration made for the archive")
            << "enc/secret.bmp"
            << "key/photo.bmp" << QByteArray() << all
            << QStringList{"photo.bmp", "secret.bmp", "secret.tvlc", "strong.tvlk"} << true
            << QStringList{kSuccess};
        // An existing configuration is packed as it is, and the host is not asked to write one.
        QTest::newRow("existing configuration packed, left untouched")
            << "enc/secret.bmp"
            << "key/photo.bmp" << QByteArray("user's own configuration") << all
            << QStringList{"photo.bmp", "secret.bmp", "secret.tvlc", "strong.tvlk"} << false
            << QStringList{kSuccess};
        QTest::newRow("configuration unchecked")
            << "enc/secret.bmp"
            << "key/photo.bmp" << QByteArray("user's own configuration")
            << QList<bool>{true, false, true, true} << QStringList{"photo.bmp", "secret.bmp", "strong.tvlk"}
            << false << QStringList{kSuccess};
        // A key image named like the encrypted image is reported and left out, while the encrypted
        // image and configuration still go in.
        QTest::newRow("key image of the same name left out")
            << "enc/secret.bmp"
            << "key/secret.bmp" << QByteArray() << all
            << QStringList{"secret.bmp", "secret.tvlc", "strong.tvlk"} << true
            << QStringList{kSameName, kSuccess};
        // With no encrypted image, neither it nor a configuration is packed, whatever the boxes
        // say.
        QTest::newRow("no encrypted image loaded")
            << ""
            << "key/photo.bmp" << QByteArray() << all << QStringList{"photo.bmp", "strong.tvlk"} << false
            << QStringList{kSuccess};
        QTest::newRow("only the key file")
            << "enc/secret.bmp"
            << "key/photo.bmp" << QByteArray() << QList<bool>{false, false, false, true}
            << QStringList{"strong.tvlk"} << false << QStringList{kSuccess};
        // With nothing to pack, the run reports failure and out stays empty.
        QTest::newRow("nothing to pack") << ""
                                         << "" << QByteArray() << QList<bool>{true, true, true, false}
                                         << QStringList{} << false << QStringList{kFailed};
    }
    void members()
    {
        QFETCH(QString, encImg);
        QFETCH(QString, keyImg);
        QFETCH(QByteArray, cfgBefore);
        QFETCH(QList<bool>, checks);
        QFETCH(QStringList, members);
        QFETCH(bool, cfgWritten);
        QFETCH(QStringList, messages);
        // Written on every row so the same-name row has a key image to clash with.
        QVERIFY(writeFile(path("key/secret.bmp"), "BM key image named like the encrypted one"));
        // Empty row values become empty paths, which the host reports as no image loaded.
        m_host->encImg = encImg.isEmpty() ? QString() : path(encImg);
        m_host->keyImg = keyImg.isEmpty() ? QString() : path(keyImg);
        const QString cfg = path("enc/secret.tvlc");
        if (!cfgBefore.isEmpty())
            QVERIFY(writeFile(cfg, cfgBefore));

        runOk({"save:out/pack.zip"}, checks);

        QCOMPARE(boxTexts(), messages);
        // The host's call log shows whether a configuration was written for this run.
        QCOMPARE(m_host->calls.contains(QStringLiteral("writeStegoConfig")), cfgWritten);
        // A configuration of the user's is never touched; one made for the archive is gone.
        if (cfgBefore.isEmpty())
            QVERIFY(!QFileInfo::exists(cfg));
        else
            QCOMPARE(readFile(cfg), cfgBefore);
        if (members.isEmpty()) {
            // A failed run must leave no partial archive in out.
            QVERIFY(QDir(path("out")).isEmpty());
            return;
        }
        const auto packed = readBack(path("out/pack.zip"));
        QCOMPARE(packed.keys(), members);
        // The configuration member holds the user's bytes when a file existed before, otherwise
        // the bytes of the one made from the host's key.
        if (packed.contains("secret.tvlc"))
            QCOMPARE(packed.value("secret.tvlc"),
                     cfgBefore.isEmpty() ? StegoConfigBytes(m_host->stringKey) : cfgBefore);
        if (packed.contains("secret.bmp"))
            QCOMPARE(packed.value("secret.bmp"), QByteArray("BM encrypted image"));
    }

    // The archive cannot take the place of a file it packs.
    void archiveOverAMember()
    {
        // Picking the encrypted image itself as the archive name and confirming Overwrite must end
        // in failure, leaving the image's bytes intact and no configuration behind.
        runOk({"save:enc/secret.bmp", "box:0"});
        QCOMPARE(boxTexts(), (QStringList{kExists, kFailed}));
        QCOMPARE(readFile(path("enc/secret.bmp")), QByteArray("BM encrypted image"));
        QVERIFY(!QFileInfo::exists(path("enc/secret.tvlc")));
    }

    void cancelCloses()
    {
        // Escape must close without asking anything: the only host call is the close notice, and
        // the prompter sees no call.
        QPointer<Frm_CreateCompArcv> dialog = new Frm_CreateCompArcv(m_host);
        dialog->show();
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(m_host->calls, QStringList{"archiveDialogClosed"});
        QVERIFY(m_prompter->calls().isEmpty());
    }
};

QTEST_MAIN(TstCreateCompArcv)
#include "tst_createcomparcv.moc"
