/*
 * Qt Test cases for the encryption, decryption, extraction and execute flows of the main window,
 * acting on the shared Img, Opts and DecryptedDir. The helper ready() loads a 32 × 32 key image,
 * calculates the space and sets a long key, and most tests start from that state. whenBusy and the
 * prompter's whileOpen run a callback in the middle of an operation or while a box is open. Tests
 * use them to change files, rows or the list, or to press Escape, and then check what the
 * operation does with the changed state. ErrorCatcher collects error boxes and RecordingShell
 * collects opened paths, so tests can check both without real windows or programs.
 */
#include "ContentsFixture.h"
#include "Frm_Main.h"
#include "ImageSlots.h"
#include "Mdl_Bmp.h"
#include "Mdl_Container.h"
#include "Mdl_Opts.h"
#include "RoadFixture.h"
#include "TestEnv.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>

using namespace tvl;
using tvl::test::whenBusy;
using test::ScriptedPrompter;

namespace {

// The question the window asks when Escape is pressed during an operation. Tests answer it with
// Yes to abort.
const QString kAbort = QStringLiteral("You are about to Abort the current Operation, Are you Sure?");

// Sorted, so that comparisons do not depend on row order.
QStringList names(const Frm_Main& w, int list)
{
    QStringList out = w.contents(list).names();
    out.sort();
    return out;
}

// Writes the content under DecryptedDir, where decrypted rows live, then adds a list 1 row of
// matching size. A tag of 1 makes the row flagged for removal.
quint64 listOneRow(Frm_Main& w, const QString& name, const QByteArray& content, int tag = 0)
{
    test::writeBytes(DecryptedDir + name, content);
    return test::addImageRow(w, name, content.size(), tag);
}

// The Escape is sent only once the window reports that it is busy, so it reaches the running
// operation rather than an idle window.
void pressEscapeWhenBusy(Frm_Main& w)
{
    whenBusy(w, [&w] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(w.LstView_Contents[0], &press);
    });
}

// A window with a calculated key image of 32 x 32 pixels (380 bytes of space).
void ready(Frm_Main& w, test::TestEnv& env)
{
    w.show();
    QCOMPARE(int(w.LoadKeyImg(test::writeNoisyBmp(env.path("key.bmp"), 32, 32))), 0);
    // With the default strength of 8, 32 × 32 × 3 / 8 − 4 gives 380 bytes.
    w.Cmd_CalcSpace_Click();
    QVERIFY(w.Calculated);
    w.Txt_Key->setText(QStringLiteral("a long enough key"));
}

QString lastText(const ScriptedPrompter& p)
{
    return p.calls().isEmpty() ? QString() : p.calls().last().text;
}

} // namespace

class TestMainRoadEncrypt : public QObject {
    Q_OBJECT
private slots:
    void init() { SetDefaultOptions(); }

    void encryptPreChecks()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        test::ErrorCatcher errors;
        Frm_Main w;
        w.show();
        QCOMPARE(int(w.LoadKeyImg(test::writeNoisyBmp(env.path("key.bmp"), 32, 32))), 0);
        // The checks run in a fixed order: calculated space, checked files, available space, key
        // length. Each step below satisfies one check to reach the next.
        w.Cmd_Encrypt_Click();
        QCOMPARE(lastText(p), QStringLiteral("You need to Calculate the Useable Image Space first."));

        w.Cmd_CalcSpace_Click();
        w.Cmd_Encrypt_Click();
        QCOMPARE(lastText(p), QStringLiteral("There are no checked files to Encrypt.\nPlease add some files "
                                             "in the Contents to be Encrypted."));
        // The file is added and then unchecked, which gives the "check some" variant of the
        // message rather than the "add some" one.
        w.AddFilesInListTBE({QString(), test::writeBytes(env.path("a.txt"), "abc")});
        w.contents(0).setChecked(test::idAt(w, 0, 0), false);
        w.Cmd_Encrypt_Click();
        QCOMPARE(lastText(p), QStringLiteral("There are no checked files to Encrypt.\nPlease check some of "
                                             "the Contents to be Encrypted."));
        w.contents(0).setChecked(test::idAt(w, 0, 0), true);

        // The file grew past the space since it was added: its size is taken again.
        test::writeBytes(env.path("a.txt"), QByteArray(1000, 'a'));
        // 1,000 bytes exceed the 380 available, so the larger size must have been read again at
        // encryption time.
        w.Cmd_Encrypt_Click();
        QCOMPARE(p.calls().last().caption, QStringLiteral("Not Enough Available Space"));
        test::writeBytes(env.path("a.txt"), "abc");

        // A short key asks; No stops.
        w.Txt_Key->setText(QStringLiteral("abc"));
        p.answer(MsgAnswer::No);
        w.Cmd_Encrypt_Click();
        QVERIFY(
            lastText(p).startsWith(QLatin1String("It is recommended, to use long Encryption (string) Keys")));
        QVERIFY(!w.Encrypted);

        // Settings changed since the calculation: the figure is withdrawn.
        Opts.StegoStrength = 2;
        w.Txt_Key->setText(QString());
        w.Cmd_Encrypt_Click();
        QCOMPARE(lastText(p), QStringLiteral("You need to Calculate the Useable Image Space first."));
        // The withdrawal also disables the Encrypt button until the space is calculated again.
        QVERIFY(!w.Calculated && !w.Cmd_Encrypt->isEnabled());
        Opts.StegoStrength = 0;

        // An empty key is not warned about.
        w.Cmd_CalcSpace_Click();
        p.clear();
        w.Cmd_Encrypt_Click();
        QVERIFY(w.Encrypted);
        QVERIFY(p.calls().isEmpty());
        QVERIFY(errors.titles.isEmpty());
    }

    // Large contents files are read while the scan runs: one that changes meanwhile fails the
    // encryption with its name, and nothing moves.
    void aFileChangedDuringTheEncryption()
    {
        SetStreamedFilesFrom(1); // the window's small image holds no large file
        // The scope guard restores the 1 MiB threshold even when a QVERIFY returns early, because
        // that threshold is shared global state.
        const auto restore = qScopeGuard([] { SetStreamedFilesFrom(qint64(1) << 20); });
        test::TestEnv env;
        ScriptedPrompter p;
        test::ErrorCatcher errors;
        test::NoCompanionConfig noConfig;
        Frm_Main w;
        ready(w, env);
        const QString path = test::writeBytes(env.path("a.txt"), QByteArray(300, 'a'));
        w.AddFilesInListTBE({QString(), path});
        // The file grows by one byte while the operation is busy, which is what the streamed read
        // must detect.
        whenBusy(w, [path] { test::writeBytes(path, QByteArray(301, 'a')); });
        w.Cmd_Encrypt_Click();
        QVERIFY(!w.Encrypted);
        QCOMPARE(errors.titles, QStringList{QStringLiteral("Error during Encryption")});
        QVERIFY2(errors.texts.value(0).contains(QStringLiteral("changed while it was being encrypted")),
                 qPrintable(errors.texts.value(0)));
        QCOMPARE(w.Lbl_pStatus->text(), QStringLiteral("Encryption has failed."));
        // A failed encryption moves nothing: a.txt stays in list 0 and list 1 stays empty.
        QCOMPARE(names(w, 0), QStringList{QStringLiteral("a.txt")});
        QVERIFY(names(w, 1).isEmpty());
        QVERIFY(Img.EncPixels() == Img.KeyPixels()); // the encrypted image holds nothing
    }

    // The questions before the scan let events through: what moves is what the lists hold
    // once the last question is answered, not what they held when the command began.
    void rowsChangedWhileAQuestionWaits()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        test::ErrorCatcher errors;
        test::NoCompanionConfig noConfig;
        Frm_Main w;
        ready(w, env);
        w.AddFilesInListTBE({QString(), test::writeBytes(env.path("a.txt"), "aa"),
                             test::writeBytes(env.path("b.txt"), "bb"),
                             test::writeBytes(env.path("c.txt"), "cc")});
        w.Txt_Key->setText(QStringLiteral("short"));
        p.answer(MsgAnswer::Yes);
        // Runs while the short-key warning is open. It removes a.txt and unchecks c.txt, so only
        // b.txt is checked once Yes is given.
        p.whileOpen([&w] {
            w.contents(0).remove(test::findRow(w, 0, QStringLiteral("a.txt")));
            w.contents(0).setChecked(test::findRow(w, 0, QStringLiteral("c.txt")), false);
        });
        w.Cmd_Encrypt_Click();
        QVERIFY(p.saw(QStringLiteral("It is recommended, to use long Encryption (string) Keys")));
        QVERIFY(w.Encrypted);
        // c.txt stays in list 0 because it was unchecked, and a.txt never reaches DecryptedDir.
        QCOMPARE(names(w, 0), QStringList{QStringLiteral("c.txt")});
        QCOMPARE(names(w, 1), QStringList{QStringLiteral("b.txt")});
        QCOMPARE(test::readAll(DecryptedDir + QStringLiteral("b.txt")), QByteArray("bb"));
        QVERIFY(!QFile::exists(DecryptedDir + QStringLiteral("a.txt")));
        QVERIFY(errors.titles.isEmpty());
    }

    // What goes into the image is what the lists held when the container was built; a moved
    // row never overwrites a kept file of the same name, and an old file of the decrypted
    // folder is replaced.
    void encryptionMovesTheSnapshot()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        test::ErrorCatcher errors;
        test::NoCompanionConfig noConfig;
        Frm_Main w;
        ready(w, env);
        // notes.txt is already in the image, and old.txt is flagged for removal.
        listOneRow(w, QStringLiteral("notes.txt"), "kept");
        listOneRow(w, QStringLiteral("old.txt"), "dropped", 1);
        QDir().mkpath(env.path("in"));
        p.answerIndex(2); // notes.txt is in the image already: "&Add" it all the same
        w.AddFilesInListTBE({QString(), test::writeBytes(env.path("in/notes.txt"), "new"),
                             test::writeBytes(env.path("in/b.txt"), "bee"),
                             test::writeBytes(env.path("in/c.txt"), "sea")});
        // c.txt starts unchecked, and DecryptedDir already holds a stale b.txt that must be
        // replaced.
        w.contents(0).setChecked(test::findRow(w, 0, QStringLiteral("c.txt")), false);
        test::writeBytes(DecryptedDir + QStringLiteral("b.txt"), "stale and longer");
        w.LstView_Contents_Click(0);

        whenBusy(w, [&w] {
            // Changes while the scan runs do not change what moves.
            w.contents(0).setChecked(test::findRow(w, 0, QStringLiteral("b.txt")), false);
            w.contents(0).setChecked(test::findRow(w, 0, QStringLiteral("c.txt")), true);
        });
        w.Cmd_Encrypt_Click();
        QVERIFY(w.Encrypted);
        QCOMPARE(names(w, 0), QStringList{QStringLiteral("c.txt")});
        // old.txt is gone because it was flagged. The added notes.txt arrives as notes_0.txt, so
        // the kept notes.txt is not overwritten, and c.txt stays behind despite the check made
        // during the scan.
        QCOMPARE(names(w, 1), (QStringList{"b.txt", "notes.txt", "notes_0.txt"}));
        QCOMPARE(test::readAll(DecryptedDir + QStringLiteral("notes.txt")), QByteArray("kept"));
        QCOMPARE(test::readAll(DecryptedDir + QStringLiteral("notes_0.txt")), QByteArray("new"));
        QCOMPARE(test::readAll(DecryptedDir + QStringLiteral("b.txt")), QByteArray("bee"));
        // Each row costs size + name length + 8: kept (4 + 9 + 8), new (3 + 11 + 8), bee (3 + 5 +
        // 8).
        QCOMPARE(w.UsedSpace, qint64(4 + 9 + 8 + 3 + 11 + 8 + 3 + 5 + 8));

        // The image holds exactly what list 1 shows.
        QCOMPARE(int(SaveBmp(env.path("enc.bmp"), Img.ImgHeader(EncryptedImage), Img.EncPixels())), 0);
        p.answerIndex(1);
        // The saved image is opened as the encrypted image, and its box is answered with the
        // second button.
        QVERIFY(w.openEncImgFile(env.path("enc.bmp")));
        w.Cmd_Decrypt_Click();
        QVERIFY(w.Decrypted);
        // Decrypting the saved image gives back the same three names and contents.
        QCOMPARE(names(w, 1), (QStringList{"b.txt", "notes.txt", "notes_0.txt"}));
        QCOMPARE(test::readAll(DecryptedDir + QStringLiteral("notes_0.txt")), QByteArray("new"));
        QCOMPARE(test::readAll(DecryptedDir + QStringLiteral("notes.txt")), QByteArray("kept"));
        QVERIFY(errors.titles.isEmpty());
    }

    // The key file's code length decides: an encryption whose space was calculated with
    // another length stops; an extraction goes on with the file's length at once. An image
    // loaded and not yet decrypted asks before it is written over.
    void keyFileStrengthAndUndecryptedImage()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        test::ErrorCatcher errors;
        test::NoCompanionConfig noConfig;
        Frm_Main w;
        w.show();
        QCOMPARE(int(w.LoadKeyImg(test::writeNoisyBmp(env.path("key.bmp"), 32, 32))), 0);
        // The space is calculated with strength 16: 32 × 32 × 3 / 16 − 4 = 188.
        Opts.EncryptionStrength = 16;
        w.Cmd_CalcSpace_Click();
        QCOMPARE(w.UseableSpace, qint64(32 * 32 * 3 / 16 - 4));
        w.AddFilesInListTBE({QString(), test::writeBytes(env.path("a.txt"), "abc")});
        w.Txt_Key->setText(QStringLiteral("a long enough key"));
        w.Cmd_Encrypt_Click();
        // The key file carries a different code length, so the encryption stops, the calculation
        // is withdrawn and Opts takes the file's value of 8.
        QVERIFY(lastText(p).startsWith(
            QLatin1String("The Encryption Strength in the Key File appears to be Different")));
        QVERIFY(!w.Calculated && !w.Encrypted);
        QCOMPARE(Opts.EncryptionStrength, 8);

        // A new calculation at strength 8 lets the encryption go through.
        w.Cmd_CalcSpace_Click();
        w.Cmd_Encrypt_Click();
        QVERIFY(w.Encrypted);
        QCOMPARE(int(SaveBmp(env.path("enc.bmp"), Img.ImgHeader(EncryptedImage), Img.EncPixels())), 0);
        p.answerIndex(1);
        QVERIFY(w.openEncImgFile(env.path("enc.bmp")));

        // A new file is queued while the loaded image has not been decrypted yet. Answering No to
        // the question stops the encryption.
        w.AddFilesInListTBE({QString(), test::writeBytes(env.path("b.txt"), "bcd")});
        p.answer(MsgAnswer::No);
        w.Cmd_Encrypt_Click();
        QVERIFY(lastText(p).startsWith(QLatin1String("You have not yet Decrypted the Encrypted Image.")));
        QVERIFY(!w.Encrypted);

        // Unlike encryption, decryption does not stop on the mismatch: it proceeds with the file's
        // length of 8 and restores a.txt.
        Opts.EncryptionStrength = 16;
        w.Cmd_Decrypt_Click();
        QVERIFY(w.Decrypted);
        QCOMPARE(Opts.EncryptionStrength, 8);
        QCOMPARE(test::readAll(DecryptedDir + QStringLiteral("a.txt")), QByteArray("abc"));
        p.clear();
        // After the decryption, no question is asked and list 1 holds both the old and the new
        // file.
        w.Cmd_Encrypt_Click();
        QVERIFY(w.Encrypted);
        QVERIFY(p.calls().isEmpty());
        QCOMPARE(names(w, 1), (QStringList{"a.txt", "b.txt"}));
        QVERIFY(errors.titles.isEmpty());
    }

    void encryptionAborted()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        ready(w, env);
        listOneRow(w, QStringLiteral("in image.txt"), "x");
        w.AddFilesInListTBE({QString(), test::writeBytes(env.path("a.txt"), "abc")});
        p.answer(MsgAnswer::Yes);
        // Yes is answered to the abort question that the Escape raises.
        pressEscapeWhenBusy(w);
        w.Cmd_Encrypt_Click();
        QVERIFY(p.saw(kAbort));
        QCOMPARE(w.Lbl_pStatus->text(), QStringLiteral("Encryption was Aborted by the user."));
        QCOMPARE(w.Lbl_UsedSpace->text(), QStringLiteral("Used Space: Encryption was aborted"));
        QVERIFY(!w.Encrypted);
        QVERIFY(Img.EncPixels() == Img.KeyPixels());
        // List 1 ends empty even though it held "in image.txt" before the aborted encryption, and
        // a.txt stays in list 0.
        QCOMPARE(w.contents(1).count(), 0);
        QCOMPARE(names(w, 0), QStringList{QStringLiteral("a.txt")});
        QVERIFY(!w.Cmd_EncImgSave->isEnabled());
        // The window returns to an idle state: not busy, the key editable and the space
        // calculation available again.
        QVERIFY(w.Cmd_CalcSpace->isEnabled() && !w.isBusy() && !w.Txt_Key->isReadOnly());
    }

    void decryptionRefusalsFailureAndAbort()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        test::ErrorCatcher errors;
        test::NoCompanionConfig noConfig;
        Frm_Main w;
        w.show();
        // The first two refusals check prerequisites in order: the key image first, then an
        // encrypted image.
        w.Cmd_Decrypt_Click();
        QCOMPARE(lastText(p), QStringLiteral("You need to load the Key Image first."));
        const QString key = test::writeNoisyBmp(env.path("key.bmp"), 16, 16);
        QCOMPARE(int(w.LoadKeyImg(key)), 0);
        w.Cmd_Decrypt_Click();
        QCOMPARE(lastText(p), QStringLiteral("You need to load an Encrypted Image."));

        // Nothing was embedded in this "encrypted" image.
        QVERIFY(w.openEncImgFile(key));
        test::writeBytes(DecryptedDir + QStringLiteral("left over.txt"), "x");
        w.Cmd_Decrypt_Click();
        QVERIFY(p.saw(QStringLiteral("Unable to Decrypt the Contents of the Encrypted Image!")));
        QVERIFY(!w.Decrypted);
        QCOMPARE(w.Lbl_UseableSpace->text(), QStringLiteral("Useable Space: Decryption was aborted"));
        QCOMPARE(w.Lbl_UsedSpace->text(), QStringLiteral("Used Space: Decryption was aborted"));
        // The failed decryption also empties DecryptedDir, so the leftover file is removed.
        QVERIFY(test::filesIn(DecryptedDir).isEmpty());

        p.clear();
        p.answer(MsgAnswer::Yes);
        // The same image is decrypted again and aborted with Escape, leaving list 1 empty and
        // Decrypt enabled again.
        pressEscapeWhenBusy(w);
        w.Cmd_Decrypt_Click();
        QVERIFY(p.saw(kAbort));
        QCOMPARE(w.Lbl_pStatus->text(), QStringLiteral("Decryption was Aborted by the user."));
        QCOMPARE(w.Lbl_UseableSpace->text(), QStringLiteral("Useable Space: Decryption was aborted"));
        QCOMPARE(w.contents(1).count(), 0);
        QVERIFY(!w.isBusy() && w.Cmd_Decrypt->isEnabled());

        // After a calculation the labels keep their figures.
        w.Cmd_CalcSpace_Click();
        w.Cmd_Decrypt_Click();
        // The decryption fails again, but with a calculated space the Useable label shows its
        // figure instead of the "aborted" text.
        QCOMPARE(w.Lbl_UseableSpace->text(),
                 QStringLiteral("Useable Space: ") + QLocale::system().toString(w.UseableSpace));
        QVERIFY(w.Calculated);
        QVERIFY(errors.titles.isEmpty());
    }

    // A configuration file loaded beside an encrypted image that changes the stegosystem
    // withdraws the calculated space; one that changes nothing keeps it.
    void companionConfigurationWithdrawsTheSpace()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        ready(w, env);
        int strength = 0;
        // The loader replaces the companion configuration read on opening. It sets StegoStrength
        // from the captured variable and always reports success.
        mw::setStegoConfigLoader([&strength](const QString&, QString&) {
            Opts.StegoStrength = quint8(strength);
            return true;
        });
        QVERIFY(w.openEncImgFile(env.path("key.bmp")));
        // Strength 0 matches the defaults, so the calculation made in ready() survives.
        QVERIFY(w.Calculated);
        // Strength 4 changes the stegosystem, so the next open withdraws the space and disables
        // Encrypt.
        strength = 4;
        QVERIFY(w.openEncImgFile(env.path("key.bmp")));
        QVERIFY(!w.Calculated && !w.Cmd_Encrypt->isEnabled());
        // The loader is global, so it is reset to empty before other tests run.
        mw::setStegoConfigLoader({});
    }

    void extractSelected()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        // These rows exist only as files under DecryptedDir. The out folder already holds a
        // report.txt to clash with.
        const quint64 report = listOneRow(w, QStringLiteral("report.txt"), "decrypted report");
        const quint64 data = listOneRow(w, QStringLiteral("data.bin"), QByteArray("\x00\x01\x02", 3));
        listOneRow(w, QStringLiteral("unselected.txt"), "u");
        w.LstView_Contents_Click(1);
        QVERIFY(w.Cmd_SaveContents->isEnabled());
        const QString out = env.path("out");
        QDir().mkpath(out);
        test::writeBytes(out + QStringLiteral("/report.txt"), "mine");

        // No row selected: the folder is asked for and nothing copied.
        p.answerText(out);
        // With no row selected, the folder is still asked for, but nothing is copied.
        w.Cmd_SaveContents->click();
        QCOMPARE(p.calls().first().text,
                 QStringLiteral("Please select a Folder to Extract the Selected Contents"));
        QCOMPARE(test::filesIn(out), QStringList{QStringLiteral("report.txt")});
        // The picker's own steps: an empty start folder option becomes the working folder.
        QCOMPARE(p.calls().first().start, QDir::currentPath());
        QCOMPARE(Opts.SaveContents, QDir::currentPath());

        // Two rows are selected, and the conflict on report.txt is answered with the first button,
        // Auto Rename.
        test::select(w, 1, report);
        test::select(w, 1, data);
        p.answerText(out);
        p.answerIndex(0);
        w.Cmd_SaveContents_Click();
        QVERIFY(p.saw(QStringLiteral(
            "A file with the same name report.txt already exists...\nWhat would you like to do?")));
        // The existing file is kept, and the extracted copy goes to report_0.txt.
        QCOMPARE(test::filesIn(out), (QStringList{"data.bin", "report.txt", "report_0.txt"}));
        QCOMPARE(test::readAll(out + QStringLiteral("/report.txt")), QByteArray("mine"));
        QCOMPARE(test::readAll(out + QStringLiteral("/report_0.txt")), QByteArray("decrypted report"));
        QCOMPARE(test::readAll(out + QStringLiteral("/data.bin")), QByteArray("\x00\x01\x02", 3));
        // The row keeps its own name in column 0, and column 3 shows Yes for each extracted row.
        QCOMPARE(test::cellOf(w, 1, report, 0), QStringLiteral("report.txt"));
        QCOMPARE(test::cellOf(w, 1, report, 3), QStringLiteral("Yes"));
        QCOMPARE(test::cellOf(w, 1, data, 3), QStringLiteral("Yes"));

        // Rename: a name that exists asks again, a path out of the folder is refused, an empty
        // answer skips the row.
        test::select(w, 1, data, false);
        p.clear();
        p.answerText(out);
        // Rename: report_0.txt already exists and asks again; "../escaped.txt" would leave the
        // folder and is refused with an Ok; the empty answer then skips the row.
        p.answerIndex(1);
        p.answerText(QStringLiteral("report_0.txt"));
        p.answerText(QStringLiteral("../escaped.txt"));
        p.answer(MsgAnswer::Ok);
        p.answerText(QString());
        w.Cmd_SaveContents_Click();
        QVERIFY(p.saw(QStringLiteral("The name \"../escaped.txt\" cannot be used")));
        QVERIFY(!QFile::exists(env.path("escaped.txt")));
        QCOMPARE(test::filesIn(out).size(), 3);
        // Every queued answer was used, so no question was left out or asked twice.
        QCOMPARE(p.pending(), 0);

        // Overwrite replaces the file.
        p.answerText(out);
        // The third button overwrites the existing report.txt.
        p.answerIndex(2);
        w.Cmd_SaveContents_Click();
        QCOMPARE(test::readAll(out + QStringLiteral("/report.txt")), QByteArray("decrypted report"));
    }

    // A name from the image with a line break and a right-to-left override: the row and the
    // conflict question show those as codes, and the file is still written under its own name.
    void oddNamesShownVisiblyAndExtractedAsTheyAre()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        Frm_Main w;
        const QString name = QStringLiteral("report\n\u202Etxt.exe");
        const quint64 row = listOneRow(w, name, "decrypted report");
        // The line break and the override are shown as <U+…> codes in the row.
        QCOMPARE(test::cellOf(w, 1, row, 0), QStringLiteral("report<U+000A><U+202E>txt.exe"));
        const QString out = env.path("out");
        QDir().mkpath(out);
        // A file with the raw name is created in out so that the conflict question appears.
        test::writeBytes(out + QLatin1Char('/') + name, "mine");

        test::select(w, 1, row);
        p.answerText(out);
        p.answerIndex(2); // overwrite
        w.Cmd_SaveContents_Click();
        QVERIFY(p.saw(QStringLiteral("A file with the same name report<U+000A><U+202E>txt.exe already "
                                     "exists...\nWhat would you like to do?")));
        // The file is written under the raw name, not the shown one.
        QCOMPARE(test::filesIn(out), QStringList{name});
        QCOMPARE(test::readAll(out + QLatin1Char('/') + name), QByteArray("decrypted report"));
    }

    // The boxes are not modal: a decryption or a new session can empty list 1 while the
    // conflict or the execute question is open. What the question was about is then gone, and
    // nothing of the new list may be touched in its name.
    void listEmptiedWhileTheBoxIsOpen()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        test::RecordingShell shell;
        Frm_Main w;
        const QString out = env.path("out");
        QDir().mkpath(out);
        test::writeBytes(out + QStringLiteral("/report.txt"), "mine");
        // Both rows are selected, and zeta.bin follows report.txt, so it is handled only after
        // report.txt's conflict is answered.
        test::select(w, 1, listOneRow(w, QStringLiteral("report.txt"), "decrypted report"));
        test::select(w, 1, listOneRow(w, QStringLiteral("zeta.bin"), "data")); // after report.txt
        quint64 fresh = 0;
        // Replaces list 1 with a new zeta.bin row of the same name while the box is open.
        auto replaceList = [&] {
            w.contents(1).clear();
            fresh = listOneRow(w, QStringLiteral("zeta.bin"), "new data");
            test::select(w, 1, fresh);
        };

        p.answerText(out);
        p.answerIndex(0);
        p.whileOpen(replaceList);
        w.Cmd_SaveContents_Click();
        // Nothing is written: neither the old zeta.bin nor the new one is extracted, and
        // report.txt keeps "mine".
        QCOMPARE(test::filesIn(out), QStringList{QStringLiteral("report.txt")});
        QCOMPARE(test::readAll(out + QStringLiteral("/report.txt")), QByteArray("mine"));
        // The new row's extracted cell stays empty, so it was not marked for the old question's
        // sake.
        QVERIFY(fresh && test::cellOf(w, 1, fresh, 3).isEmpty());

        p.answerIndex(0);
        // List 1 is emptied while the execute question is open, so accepting it opens nothing.
        p.whileOpen([&] { w.contents(1).clear(); });
        w.LstView_Contents_DblClick(1);
        QVERIFY(shell.opened.isEmpty());
    }

    void executeFirstSelected()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        test::RecordingShell shell;
        Frm_Main w;
        w.appendContentRow(QStringLiteral("plain.txt"), env.path("plain.txt"), 1);
        // A double click on list 0 neither asks nor opens anything.
        test::select(w, 0, test::idAt(w, 0, 0));
        w.LstView_Contents_DblClick(0);
        QVERIFY(shell.opened.isEmpty() && p.calls().isEmpty());

        listOneRow(w, QStringLiteral("a.txt"), "a");
        const quint64 b = listOneRow(w, QStringLiteral("b.txt"), "b");
        const quint64 c = listOneRow(w, QStringLiteral("c.txt"), "c");
        // c is selected before b, but b comes first in the list. That first row is the one acted
        // on.
        test::select(w, 1, c);
        test::select(w, 1, b);
        // The third button (No) opens nothing.
        p.answerIndex(2);
        w.LstView_Contents_DblClick(1);
        QVERIFY(shell.opened.isEmpty());
        QCOMPARE(p.calls().last().buttons, (QStringList{"&Yes", "&Always", "&No"}));

        // Always opens the row and turns off the execute prompt option.
        p.answerIndex(1);
        w.mnu_ExecuteSel->trigger();
        QCOMPARE(shell.opened, QStringList{DecryptedDir + QStringLiteral("b.txt")});
        QVERIFY(!Opts.PromptExecuteContents);
        // The option is read back from storage and is still off, which shows it was saved at once.
        QVERIFY(LoadOptions());
        QVERIFY(!Opts.PromptExecuteContents); // saved at once
        const int asked = int(p.calls().size());
        // No further question is asked, and b is opened a second time.
        w.LstView_Contents_DblClick(1);
        QCOMPARE(int(p.calls().size()), asked);
        QCOMPARE(shell.opened.size(), 2);
    }
};

QTEST_MAIN(TestMainRoadEncrypt)
#include "tst_mainroad_encrypt.moc"
