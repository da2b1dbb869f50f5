/*
 * Tests saving the encrypted image through Cmd_EncImgSave_Click and the Save button. This covers
 * the optional configuration file (.tvlc) beside the image and the zip archive that can hold the
 * image, that configuration, the key image and the key file. Each test builds a Setup, which
 * resets Opts to defaults with the automatic configuration, automatic archive and their questions
 * switched off, and writes a key bitmap and a key file into a test folder. makeEncrypted then
 * derives an unsaved encrypted image in memory from that key image. Dialogs and questions take
 * answers from ScriptedPrompter's queue in order, so the queued answers must follow the order in
 * which the save asks. Results are read back from disk, and archives are opened with libzip
 * directly rather than through clsZip.
 */
#include "ContentsFixture.h"
#include "Frm_Main.h"
#include "ImageSlots.h"
#include "MainWindowFixture.h"
#include "Mdl_Bmp.h"
#include "Mdl_Opts.h"
#include "PaneWidgets.h"
#include "ScriptedPrompter.h"
#include "TestEnv.h"
#include "clsZip.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <sys/stat.h>
#include <zip.h>

using namespace tvl;
using test::ScriptedPrompter;

namespace {

// Whole file contents; a missing or unreadable file gives an empty array, the same as an empty
// file.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Member names and bytes of an archive, read with the library directly.
QMap<QString, QByteArray> zipMembers(const QString& path)
{
    // Returns an empty map if the archive cannot be opened, so member checks then fail instead of
    // crashing.
    QMap<QString, QByteArray> out;
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!za)
        return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, zip_uint64_t(i), 0, &st);
        // The buffer is sized from the entry's uncompressed size; if the entry cannot be opened it
        // stays zero-filled.
        QByteArray data(qsizetype(st.size), '\0');
        zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0);
        if (f) {
            zip_fread(f, data.data(), st.size);
            zip_fclose(f);
        }
        // QMap keeps keys sorted, which is why the tests compare keys() against alphabetical
        // lists.
        out.insert(QString::fromUtf8(st.name), data);
    }
    zip_close(za);
    return out;
}

// The bytes a bitmap file of the encrypted image slot holds.
QByteArray encryptedImageBytes()
{
    // The bitmap header serialised from the encrypted slot, kBmpHeaderSize bytes, followed by the
    // raw pixel data: the exact contents expected of a saved .bmp.
    const auto head = BmpHeaderToBytes(Img.ImgHeader(EncryptedImage));
    QByteArray b(reinterpret_cast<const char*>(head.data()), kBmpHeaderSize);
    b.append(reinterpret_cast<const char*>(Img.EncPixels().data()), qsizetype(Img.EncPixels().size()));
    return b;
}

// A window with a key image loaded from keyPath and an encrypted image made in memory from it.
void makeEncrypted(Frm_Main& w, const QString& keyPath)
{
    // The key image must load (0 is success) before the encrypted slot is copied from it.
    QCOMPARE(w.LoadKeyImg(keyPath), quint8(0));
    Img.Bmp[EncryptedImage] = Img.Bmp[KeyImage];
    // Flipping the lowest bit of the first channel makes the encrypted pixels differ from the key
    // image by exactly one value.
    Img.EncPixels()[0] ^= 1; // one changed channel: the images differ
    // An empty path marks the image as unsaved; after a failed or cancelled save, tests check that
    // it is still empty.
    Img.ImgPath[EncryptedImage].clear();
    w.Encrypted = true;
    test::addImageRow(w, QStringLiteral("a.txt"), 10);
}

// Holds the test environment, the prompter and the paths one test uses; env is declared first, so
// the folder outlives the prompter.
struct Setup {
    test::TestEnv env;
    ScriptedPrompter p;
    QString keyPath;
    QString keyFile;
    QString out;

    // The default key image is 6x5; longCompressionKeepsTheWindowAlive asks for 1200x1200 and then
    // overwrites the file.
    Setup(int w = 6, int h = 5)
    {
        SetDefaultOptions();
        // These four switches are off, so a plain save asks only for a file name; tests switch
        // individual ones back on.
        Opts.ASaveOptEI = false;
        Opts.PromptAutoSaveCfgEI = false;
        Opts.AutoCompEncImg = false;
        Opts.PromptCompressEI = false;
        QDir().mkpath(env.path("keys"));
        QDir().mkpath(env.path("out"));
        keyPath = test::writeBmp(env.path("keys/key.bmp"), w, h, 24, QColor(90, 80, 70));
        // The key file's name is the member name mine.tvlk that the archive checks expect.
        keyFile = env.path("keys/mine.tvlk");
        test::writeFile(keyFile, "key file bytes");
        Opts.KeyFile = keyFile;
        out = env.path("out");
    }
};

} // namespace

class TestMainSave : public QObject {
    Q_OBJECT

private slots:
    // Img is global, so without clearing it an image would carry over into the next test.
    void cleanup() { Img.clear(); }

    // With both options set to "always", a single save dialog is shown and no question is asked,
    // yet the image, its configuration and the archive are all written.
    void bothAlwaysOptionsWriteImageConfigAndArchive()
    {
        Setup s;
        Opts.ASaveOptEI = true;
        Opts.AutoCompEncImg = true;
        Frm_Main w;
        makeEncrypted(w, s.keyPath);
        const QString path = s.out + QStringLiteral("/secret.bmp");
        s.p.answerText(path);
        QVERIFY(w.Cmd_EncImgSave_Click());

        QCOMPARE(s.p.calls().size(), 1); // the dialog, and no question
        QCOMPARE(s.p.calls().first().kind, QStringLiteral("save"));
        QCOMPARE(s.p.calls().first().caption, QStringLiteral("Save Encrypted Image"));
        QCOMPARE(readAll(path), encryptedImageBytes());
        QVERIFY(QFileInfo(s.out + QStringLiteral("/secret.tvlc")).size() > 0);
        const auto members = zipMembers(s.out + QStringLiteral("/secret.zip"));
        // The four members in QMap's sorted order: the key image, the key file, the image and its
        // configuration.
        QCOMPARE(members.keys(), (QStringList{"key.bmp", "mine.tvlk", "secret.bmp", "secret.tvlc"}));
        QCOMPARE(members.value("secret.bmp"), encryptedImageBytes());
        QCOMPARE(members.value("key.bmp"), readAll(s.keyPath));
        QCOMPARE(Img.ImgPath[EncryptedImage], path);
        // The path box shows only the file name, not the full path.
        QCOMPARE(w.Txt_ImgFilePath[1]->text(), QStringLiteral("secret.bmp"));
        QCOMPARE(w.Lbl_pStatus->text(), QStringLiteral("Encrypted Image was saved successfully."));
        // The window is released after the archive.
        QVERIFY(w.Cmd_KeyImgLoad->isEnabled());
        QVERIFY(!w.isBusy());
    }

    // The archive includes a configuration although ASaveOptEI is off; that file is created only
    // for packing and is gone from disk afterwards.
    void configMadeOnlyForTheArchiveIsRemoved()
    {
        Setup s;
        Opts.AutoCompEncImg = true;
        Opts.IncludeKeyImgInArchv = false;
        Opts.IncludeKeyFileInArchv = false;
        Frm_Main w;
        makeEncrypted(w, s.keyPath);
        s.p.answerText(s.out + QStringLiteral("/secret.bmp"));
        QVERIFY(w.Cmd_EncImgSave_Click());
        QCOMPARE(zipMembers(s.out + QStringLiteral("/secret.zip")).keys(),
                 (QStringList{"secret.bmp", "secret.tvlc"}));
        QVERIFY(!QFile::exists(s.out + QStringLiteral("/secret.tvlc")));
    }

    // The image is saved as key.bmp in another folder than the key image, so the archive can hold
    // only one file with that name.
    void imageNamedLikeItsKeyImageLeavesTheKeyImageOut()
    {
        Setup s;
        Opts.AutoCompEncImg = true;
        Frm_Main w;
        makeEncrypted(w, s.keyPath);
        const QString path = s.out + QStringLiteral("/key.bmp");
        s.p.answerText(path);
        // Queued after the file name: the answer to the same-name question that follows the
        // dialog.
        s.p.answerIndex(0); // Continue
        QVERIFY(w.Cmd_EncImgSave_Click());
        QVERIFY(s.p.saw(
            QStringLiteral("The Key Image has the same name. This, is not recommended.\n"
                           "Two files with the same name, cannot coexist in the same compressed archive.")));
        // calls() index 0 is the save dialog and index 1 the question.
        QCOMPARE(s.p.calls().at(1).buttons, (QStringList{"&Continue", "&Reselect", "&Cancel"}));
        QVERIFY(s.p.saw(QStringLiteral("The Key Image, could not be included in the Compressed Archive,\n"
                                       "since it has the same file name with the Encrypted Image.")));
        const auto members = zipMembers(s.out + QStringLiteral("/key.zip"));
        QCOMPARE(members.keys(), (QStringList{"key.bmp", "key.tvlc", "mine.tvlk"}));
        // The archive's key.bmp member holds the encrypted image, not the key image.
        QCOMPARE(members.value("key.bmp"), encryptedImageBytes());
    }

    void sameNameQuestionReselectAndCancel()
    {
        Setup s;
        Frm_Main w;
        makeEncrypted(w, s.keyPath);
        s.p.answerText(s.out + QStringLiteral("/key.bmp"));
        // Reselect reopens the dialog, which gets the same name again; that brings the question
        // back, and Cancel ends the save.
        s.p.answerIndex(1); // Reselect
        s.p.answerText(s.out + QStringLiteral("/key.bmp"));
        s.p.answerIndex(2); // Cancel
        QVERIFY(!w.Cmd_EncImgSave_Click());
        QCOMPARE(s.p.pending(), 0);
        // After Cancel, nothing is written and the image stays unsaved.
        QVERIFY(Img.ImgPath[EncryptedImage].isEmpty());
        QVERIFY(!QFile::exists(s.out + QStringLiteral("/key.bmp")));
    }

    // Three spellings of the key image's own path: the same string, one routed through "/../" and
    // "/./", and a symbolic link to it.
    void savingOverTheKeyImageIsRefused_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("same path") << "same";
        QTest::newRow("dotted path") << "dots";
        QTest::newRow("symbolic link") << "link";
    }
    void savingOverTheKeyImageIsRefused()
    {
        QFETCH(QString, how);
        Setup s;
        Frm_Main w;
        makeEncrypted(w, s.keyPath);
        const QByteArray keyBytes = readAll(s.keyPath);
        QString target = s.keyPath;
        if (how == QLatin1String("dots"))
            target = s.out + QStringLiteral("/../keys/./key.bmp");
        if (how == QLatin1String("link")) {
            target = s.out + QStringLiteral("/other.bmp");
            // QFile::link creates the symbolic link, so the chosen name differs from the key path
            // yet points at the same file.
            QVERIFY(QFile::link(s.keyPath, target));
        }
        s.p.answerText(target);
        // After the refusal, the dialog opens again and is cancelled; the following question about
        // picking a name is answered No, which ends the save.
        s.p.cancel();              // the dialog again: Cancel
        s.p.answer(MsgAnswer::No); // no other name
        QVERIFY(!w.Cmd_EncImgSave_Click());
        QVERIFY(s.p.saw(QStringLiteral("The Encrypted Image cannot be saved over its own Key Image.")));
        // The key image's bytes must be unchanged byte for byte.
        QCOMPARE(readAll(s.keyPath), keyBytes);
        QVERIFY(Img.ImgPath[EncryptedImage].isEmpty());
    }

    void dialogAnswers_data()
    {
        // Either no file exists at the chosen name, or one holding "old", or an empty one; each
        // case brings its own question text.
        QTest::addColumn<QString>("existing"); // "", "full" or "empty" file at the chosen name
        QTest::addColumn<int>("choice");       // custom box answer; -1 when no box is expected
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("saved");
        const QString exists =
            QStringLiteral("A file with the same name already exists...\nWhat would you like to do?");
        const QString empty =
            QStringLiteral("A file with the same name already exists but appears to be empty...\n"
                           "What would you like to do?");
        // A new name asks nothing, so no box answer is queued.
        QTest::newRow("new file") << "" << -1 << QString() << true;
        QTest::newRow("existing, overwrite") << "full" << 0 << exists << true;
        QTest::newRow("existing, cancel") << "full" << 2 << exists << false;
        QTest::newRow("empty, overwrite") << "empty" << 0 << empty << true;
    }
    void dialogAnswers()
    {
        QFETCH(QString, existing);
        QFETCH(int, choice);
        QFETCH(QString, prompt);
        QFETCH(bool, saved);
        Setup s;
        Frm_Main w;
        makeEncrypted(w, s.keyPath);
        const QString path = s.out + QStringLiteral("/enc.bmp");
        if (!existing.isEmpty())
            test::writeFile(path, existing == QLatin1String("full") ? QByteArray("old") : QByteArray());
        s.p.answerText(path);
        if (choice >= 0)
            s.p.answerIndex(choice);
        QCOMPARE(w.Cmd_EncImgSave_Click(), saved);
        if (!prompt.isEmpty()) {
            // Index 1 is the box that follows the save dialog.
            QCOMPARE(s.p.calls().at(1).text, prompt);
            QCOMPARE(s.p.calls().at(1).buttons, (QStringList{"&Overwrite", "&Reselect", "&Cancel"}));
        }
        // The file holds the encrypted image only when the save went through; after Cancel, "old"
        // remains.
        QCOMPARE(readAll(path) == encryptedImageBytes(), saved);
        QCOMPARE(Img.ImgPath[EncryptedImage], saved ? path : QString());
    }

    // Cancelling the dialog asks whether to pick a name: Yes reopens the dialog, and No ends the
    // save with nothing saved.
    void cancelledDialogAsksForAName()
    {
        Setup s;
        Frm_Main w;
        makeEncrypted(w, s.keyPath);
        s.p.cancel();
        s.p.answer(MsgAnswer::Yes);
        s.p.answerText(s.out + QStringLiteral("/second.bmp"));
        QVERIFY(w.Cmd_EncImgSave_Click());
        QVERIFY(s.p.saw(QStringLiteral("No file name was selected, would you like to select a file name?")));
        QCOMPARE(Img.ImgPath[EncryptedImage], s.out + QStringLiteral("/second.bmp"));

        // Clearing the path makes the image unsaved again, and clearing the prompter empties its
        // log for the second round.
        Img.ImgPath[EncryptedImage].clear();
        s.p.clear();
        s.p.cancel();
        s.p.answer(MsgAnswer::No);
        QVERIFY(!w.Cmd_EncImgSave_Click());
        QVERIFY(Img.ImgPath[EncryptedImage].isEmpty());
    }

    void failedWriteLeavesTheImageUnsavedAndSaysSo()
    {
        Setup s;
        Opts.ASaveOptEI = true;
        Opts.AutoCompEncImg = true;
        Frm_Main w;
        makeEncrypted(w, s.keyPath);
        // A folder that does not exist makes the image write fail.
        s.p.answerText(s.out + QStringLiteral("/no such folder/secret.bmp"));
        QVERIFY(!w.Cmd_EncImgSave_Click());
        QVERIFY(Img.ImgPath[EncryptedImage].isEmpty());
        QVERIFY(w.Txt_ImgFilePath[1]->text().isEmpty());
        QVERIFY(s.p.saw(QStringLiteral("An error occurred while trying to Save the Encrypted Image.")));
        QCOMPARE(s.p.calls().last().icon, MsgIcon::Critical);
        QCOMPARE(w.Lbl_pStatus->text(),
                 QStringLiteral("Encrypted Image could not be saved. Error(s) occurred."));
        // The output folder stays empty: no image, no configuration, no archive and no leftover
        // file.
        QVERIFY(QDir(s.out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    // The load of another encrypted image goes on only once the unsaved one was really saved.
    void loadingAnotherImageSavesFirst_data()
    {
        // The write fails when the target's folder does not exist.
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("saved") << "enc.bmp" << true;
        QTest::newRow("write fails") << "missing/enc.bmp" << false;
    }
    void loadingAnotherImageSavesFirst()
    {
        QFETCH(QString, target);
        QFETCH(bool, goesOn);
        Setup s;
        Frm_Main w;
        makeEncrypted(w, s.keyPath);
        // Answers the question about saving the unsaved image before loading another.
        s.p.answerIndex(0); // Yes, save first
        s.p.answerText(s.out + QLatin1Char('/') + target);
        if (goesOn)
            s.p.cancel(); // the "Load Encrypted Image" dialog
        w.Cmd_EncImgLoad_Click();
        bool loadDialog = false;
        for (const auto& c : s.p.calls())
            loadDialog |= c.caption == QLatin1String("Load Encrypted Image");
        QCOMPARE(loadDialog, goesOn);
        QCOMPARE(Img.ImgPath[EncryptedImage].isEmpty(), !goesOn);
    }

    // The load filters and the command line know an encrypted image by its extension: a name
    // typed without one gets ".bmp"; one with an extension is taken as typed.
    void typedNameGetsTheImageExtension_data()
    {
        // "enc." counts as having no extension, and any other extension is kept as typed.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("no extension") << "enc"
                                      << "enc.bmp";
        QTest::newRow("trailing dot") << "enc."
                                      << "enc.bmp";
        QTest::newRow("bitmap") << "enc.bmp"
                                << "enc.bmp";
        QTest::newRow("other extension") << "enc.dat"
                                         << "enc.dat";
    }
    void typedNameGetsTheImageExtension()
    {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        Setup s;
        Frm_Main w;
        makeEncrypted(w, s.keyPath);
        s.p.answerText(s.out + QLatin1Char('/') + typed);
        QVERIFY(w.Cmd_EncImgSave_Click());
        QCOMPARE(Img.ImgPath[EncryptedImage], s.out + QLatin1Char('/') + saved);
        // With Setup's options nothing else is written, so the folder holds just the saved name.
        QCOMPARE(QDir(s.out).entryList(QDir::Files), QStringList{saved});
    }

    void archiveNameComesFromTheBaseName_data()
    {
        // The image's last extension is replaced by .zip, except that ".zip" itself is kept
        // ("x.zip" gives "x.zip.zip"). A dot in a folder name or at the start of a file name is
        // not taken as an extension.
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("archive");
        QTest::newRow("bitmap") << "/d/image.bmp"
                                << "/d/image.zip";
        QTest::newRow("two dots") << "/d/a.b.bmp"
                                  << "/d/a.b.zip";
        QTest::newRow("no extension") << "/d/secret"
                                      << "/d/secret.zip";
        QTest::newRow("ends in zip") << "/d/myzip"
                                     << "/d/myzip.zip";
        QTest::newRow("named .zip") << "/d/x.zip"
                                    << "/d/x.zip.zip";
        QTest::newRow("dotted folder") << "/d.e/pic"
                                       << "/d.e/pic.zip";
        QTest::newRow("hidden name") << "/d/.pic"
                                     << "/d/.pic.zip";
    }
    void archiveNameComesFromTheBaseName()
    {
        QFETCH(QString, image);
        QFETCH(QString, archive);
        // encImgArchivePath is static, so it is called without a window.
        QCOMPARE(Frm_Main::encImgArchivePath(image), archive);
    }

    // Because a .zip image keeps its extension, its archive is pic.zip.zip, and the image saved as
    // pic.zip is not overwritten.
    void imageSavedAsZipIsNotReplacedByItsArchive()
    {
        Setup s;
        Opts.AutoCompEncImg = true;
        Frm_Main w;
        makeEncrypted(w, s.keyPath);
        const QString path = s.out + QStringLiteral("/pic.zip");
        s.p.answerText(path);
        QVERIFY(w.Cmd_EncImgSave_Click());
        QCOMPARE(readAll(path), encryptedImageBytes());
        QVERIFY(zipMembers(path + QStringLiteral(".zip")).contains(QStringLiteral("pic.zip")));
    }

    void archiveNeverReplacesTheKeyImage()
    {
        Setup s;
        Opts.AutoCompEncImg = true;
        Opts.IncludeKeyImgInArchv = false;
        // The key image itself is named photo.zip, which is the archive name that photo.bmp would
        // get.
        const QString key = test::writeBmp(s.out + QStringLiteral("/photo.zip"), 6, 5);
        Frm_Main w;
        makeEncrypted(w, key);
        const QByteArray keyBytes = readAll(key);
        s.p.answerText(s.out + QStringLiteral("/photo.bmp"));
        // Queued after the image name: Ok to the refusal message, then the name given in the "Save
        // Compressed Archive" dialog.
        s.p.answer(MsgAnswer::Ok);
        s.p.answerText(s.out + QStringLiteral("/photo-archive.zip"));
        QVERIFY(w.Cmd_EncImgSave_Click());
        QVERIFY(
            s.p.saw(QStringLiteral("The Compressed Archive cannot be saved over the Encrypted Image, its Key "
                                   "Image or its Key File:")));
        QCOMPARE(s.p.calls().last().caption, QStringLiteral("Save Compressed Archive"));
        QCOMPARE(readAll(key), keyBytes);
        QVERIFY(
            zipMembers(s.out + QStringLiteral("/photo-archive.zip")).contains(QStringLiteral("photo.bmp")));
    }

    void existingArchiveIsReplacedWholeOrNotAtAll()
    {
        Setup s;
        Opts.AutoCompEncImg = true;
        Frm_Main w;
        makeEncrypted(w, s.keyPath);
        const QString archive = s.out + QStringLiteral("/secret.zip");
        // A stale member is packed into an archive at secret.zip beforehand, so replacement can be
        // seen.
        test::writeFile(s.out + QStringLiteral("/stale.txt"), "stale");
        clsZip old;
        old.setZipFile(archive);
        old.setStoreFolderNames(false);
        old.AddFileSpec(s.out + QStringLiteral("/stale.txt"));
        old.Zip();
        QVERIFY(old.Success());
        const QByteArray before = readAll(archive);

        // A cancelled run leaves the old archive exactly as it was.
        clsZip cancelling;
        // Cancels as soon as the callback is first called, so the run aborts before completing.
        cancelling.Cancel = [](const QString&, bool& cancel) { cancel = true; };
        // m_cZ lets the test supply the clsZip object the save uses.
        w.m_cZ = &cancelling;
        s.p.answerText(s.out + QStringLiteral("/secret.bmp"));
        s.p.answerIndex(0); // overwrite the archive
        // The save still reports success, since the image itself was written; only the archive
        // failed.
        QVERIFY(w.Cmd_EncImgSave_Click());
        QVERIFY(s.p.saw(QStringLiteral("Failed to create Compressed Archive file.")));
        QCOMPARE(w.Lbl_pStatus->text(),
                 QStringLiteral("Compressed Archive could not be created. Error(s) occurred."));
        // The archive on disk is byte for byte as it was before the cancelled run.
        QCOMPARE(readAll(archive), before);

        // A complete run replaces it: the old member is gone.
        clsZip plain;
        w.m_cZ = &plain;
        // The path is cleared so the image counts as unsaved again; the bitmap from the first run
        // now exists, hence the extra overwrite answer.
        Img.ImgPath[EncryptedImage].clear();
        s.p.answerText(s.out + QStringLiteral("/secret.bmp"));
        s.p.answerIndex(0); // overwrite the bitmap of the first run
        s.p.answerIndex(0); // and the archive
        QVERIFY(w.Cmd_EncImgSave_Click());
        const auto members = zipMembers(archive);
        QVERIFY(!members.contains(QStringLiteral("stale.txt")));
        QVERIFY(members.contains(QStringLiteral("secret.bmp")));
        // w outlives both local clsZip objects, so it must not keep a pointer to them after they
        // are destroyed.
        w.m_cZ = nullptr;
    }

    // The user's own file under the archive's name is replaced only on their word; the save
    // itself is made through the window's Save button, with the default options (which make
    // the archive without asking).
    void existingFileUnderTheArchiveNameIsKept_data()
    {
        // Each choice answers the question about the file already at the archive's name.
        QTest::addColumn<int>("choice"); // 0 Overwrite, 1 Reselect, 2 Cancel
        QTest::addColumn<bool>("empty");
        QTest::newRow("cancel") << 2 << false;
        QTest::newRow("reselect") << 1 << false;
        QTest::newRow("overwrite") << 0 << false;
        QTest::newRow("empty file, cancel") << 2 << true;
    }
    void existingFileUnderTheArchiveNameIsKept()
    {
        QFETCH(int, choice);
        QFETCH(bool, empty);
        Setup s;
        // Resets Setup's switches back to the defaults, under which the archive is made without
        // asking; the key file is then set again.
        SetDefaultOptions();
        Opts.KeyFile = s.keyFile;
        Frm_Main w;
        w.show();
        makeEncrypted(w, s.keyPath);
        // QTest::mouseClick on a disabled button does nothing, so the button is enabled first.
        w.Cmd_EncImgSave->setEnabled(true);
        const QString mine = s.out + QStringLiteral("/photo.zip");
        const QByteArray myBytes = empty ? QByteArray() : QByteArray("the user's own archive");
        test::writeFile(mine, myBytes);
        s.p.answerText(s.out + QStringLiteral("/photo.bmp"));
        s.p.answerIndex(choice);
        // After Reselect, the archive's own dialog gets a name without extension, and the archive
        // becomes photo-2.zip.
        if (choice == 1)
            s.p.answerText(s.out + QStringLiteral("/photo-2"));
        // The click goes through the button's signal rather than a direct call to
        // Cmd_EncImgSave_Click.
        QTest::mouseClick(w.Cmd_EncImgSave, Qt::LeftButton);

        // The image is saved under every choice; only the archive depends on the answer.
        QCOMPARE(Img.ImgPath[EncryptedImage], s.out + QStringLiteral("/photo.bmp"));
        // The dialog, the question, and after Reselect the archive's own dialog.
        QCOMPARE(s.p.calls().size(), choice == 1 ? 3 : 2);
        QCOMPARE(s.p.calls().at(1).kind, QStringLiteral("custom"));
        QCOMPARE(
            s.p.calls().at(1).text,
            (empty ? QStringLiteral("A file with the same name as the Compressed Archive already exists but "
                                    "appears to be empty...\n")
                   : QStringLiteral(
                         "A file with the same name as the Compressed Archive already exists...\n")) +
                mine + QStringLiteral("\nWhat would you like to do?"));
        QCOMPARE(s.p.calls().at(1).buttons, (QStringList{"&Overwrite", "&Reselect", "&Cancel"}));
        // The user's file keeps its bytes unless Overwrite was chosen.
        QCOMPARE(readAll(mine) == myBytes, choice != 0);
        if (choice == 0)
            QVERIFY(zipMembers(mine).contains(QStringLiteral("photo.bmp")));
        if (choice == 1) {
            QCOMPARE(s.p.calls().at(2).caption, QStringLiteral("Save Compressed Archive"));
            QVERIFY(zipMembers(s.out + QStringLiteral("/photo-2.zip")).contains(QStringLiteral("photo.bmp")));
        }
        if (choice == 2)
            QCOMPARE(w.Lbl_pStatus->text(),
                     QStringLiteral("Encrypted Image was saved successfully. The Compressed "
                                    "Archive was not created: the existing file was kept."));
        else
            QCOMPARE(w.Lbl_pStatus->text(), QStringLiteral("Encrypted Image was saved successfully."));
        QCOMPARE(s.p.pending(), 0);
    }

    // What decrypts the image (the key file, a saved string key) is its owner's alone: the
    // archive holding it is written owner-only, as the configuration file beside the image is.
    void archiveHoldingAKeyIsOwnerOnly_data()
    {
        // Which key material goes into the archive, and whether the archive must end up
        // owner-only.
        QTest::addColumn<bool>("keyFile");
        QTest::addColumn<bool>("stringKey");
        QTest::addColumn<bool>("ownerOnly");
        QTest::newRow("defaults: key file and string key") << true << true << true;
        QTest::newRow("key file only") << true << false << true;
        QTest::newRow("string key only") << false << true << true;
        QTest::newRow("neither") << false << false << false;
    }
    void archiveHoldingAKeyIsOwnerOnly()
    {
        QFETCH(bool, keyFile);
        QFETCH(bool, stringKey);
        QFETCH(bool, ownerOnly);
        Setup s;
        SetDefaultOptions();
        Opts.KeyFile = s.keyFile;
        Opts.IncludeKeyFileInArchv = keyFile;
        Opts.SaveStringKey = stringKey;
        Frm_Main w;
        w.show();
        makeEncrypted(w, s.keyPath);
        w.Txt_Key->setText(QStringLiteral("the string key"));
        w.Cmd_EncImgSave->setEnabled(true);
        // With umask 022, a file created normally is readable by group and others, so finding no
        // such bits shows the permissions were set on purpose; the old mask is restored
        // afterwards.
        const mode_t mask = ::umask(022);
        s.p.answerText(s.out + QStringLiteral("/photo.bmp"));
        QTest::mouseClick(w.Cmd_EncImgSave, Qt::LeftButton);
        ::umask(mask);
        const QString archive = s.out + QStringLiteral("/photo.zip");
        const auto members = zipMembers(archive);
        QCOMPARE(members.contains(QStringLiteral("mine.tvlk")), keyFile);
        // A saved string key appears inside the configuration member as plain bytes.
        QCOMPARE(members.value(QStringLiteral("photo.tvlc")).contains("the string key"), stringKey);
        const QFile::Permissions others =
            QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
        // Owner-only means none of the group or other read and write bits are set, and the owner
        // can still read.
        QCOMPARE((QFileInfo(archive).permissions() & others) == QFile::Permissions(), ownerOnly);
        QVERIFY(QFileInfo(archive).permissions() & QFile::ReadOwner);
        // Nothing is left behind: no private file of the writing, no configuration made only for
        // the archive.
        QCOMPARE(QDir(s.out).entryList(QDir::Files | QDir::Hidden), (QStringList{"photo.bmp", "photo.zip"}));
    }

    // Answers given with "do not ask again" or "Always" are stored in the options file and govern
    // the next save without any question.
    void alwaysAnswerIsKeptInTheOptionsFile()
    {
        Setup s;
        Opts.PromptCompressEI = true;
        Opts.PromptAutoSaveCfgEI = true;
        Frm_Main w;
        makeEncrypted(w, s.keyPath);
        s.p.answerText(s.out + QStringLiteral("/a.bmp"));
        // Index 1 is the configuration question and index 2 the archive question, both after the
        // save dialog.
        s.p.answerIndex(2, true); // configuration: No, and do not ask again
        s.p.answerIndex(1);       // archive: Always
        QVERIFY(w.Cmd_EncImgSave_Click());
        QVERIFY(s.p.saw(QStringLiteral(
            "Would you like to Save the Steganography Configuration file along with the Encrypted Image?")));
        QVERIFY(s.p.saw(QStringLiteral("Would you like to Compress the Encrypted Image into an Archive?")));
        QCOMPARE(s.p.calls().at(2).buttons, (QStringList{"&Yes", "&Always", "&No"}));
        QVERIFY(!QFile::exists(s.out + QStringLiteral("/a.tvlc")));
        QVERIFY(QFile::exists(s.out + QStringLiteral("/a.zip")));
        // As after a restart: the options file holds both answers.
        SetDefaultOptions();
        QVERIFY(LoadOptions());
        QVERIFY(Opts.AutoCompEncImg);
        QVERIFY(!Opts.PromptAutoSaveCfgEI);
        QVERIFY(!Opts.ASaveOptEI);

        // Second save: only the file dialog appears, the archive is made and no configuration is
        // written.
        Img.ImgPath[EncryptedImage].clear();
        s.p.clear();
        s.p.answerText(s.out + QStringLiteral("/b.bmp"));
        QVERIFY(w.Cmd_EncImgSave_Click());
        QCOMPARE(s.p.calls().size(), 1);
        QVERIFY(QFile::exists(s.out + QStringLiteral("/b.zip")));
    }

    void longCompressionKeepsTheWindowAlive()
    {
        // Noise does not compress: packing it takes long enough for the timer to fire.
        Setup s(1200, 1200);
        // A fixed seed gives the same noise image on every run.
        QRandomGenerator rng(7);
        test::writeFile(s.keyPath, test::bmpBytes(1200, 1200, 24, [&rng](int, int) {
                            return QColor::fromRgb(rng.generate() & 0xFFFFFF);
                        }));
        Opts.AutoCompEncImg = true;
        Frm_Main w;
        w.show();
        makeEncrypted(w, s.keyPath);
        int ticks = 0;
        int progressSeen = 0; // only the writer's progress moves the bar: seen, the writer let events through
        bool alwaysBusy = true, alwaysLocked = true, closeRefused = true;
        QTimer timer;
        // A zero-interval timer fires whenever the event loop runs, which happens during the save
        // only if the writer lets events through.
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, &w, [&] {
            // Ticks count only while the status says compression is under way.
            if (!w.Lbl_pStatus->text().startsWith(QLatin1String("Please Wait, Compressing")))
                return;
            ++ticks;
            progressSeen = qMax(progressSeen, w.PgBar->value());
            alwaysBusy &= w.isBusy();
            alwaysLocked &= !w.Cmd_KeyImgLoad->isEnabled() && !w.Cmd_EncImgSave->isEnabled();
            // close() returns false when the window refuses to close, and the window must refuse
            // at every tick.
            closeRefused &= !w.close();
        });
        timer.start();
        s.p.answerText(s.out + QStringLiteral("/big.bmp"));
        QVERIFY(w.Cmd_EncImgSave_Click());
        timer.stop();
        QVERIFY(ticks > 0);
        QVERIFY(progressSeen > 0);
        QVERIFY(alwaysBusy);
        QVERIFY(alwaysLocked);
        QVERIFY(closeRefused);
        QVERIFY(w.isVisible());
        QVERIFY(w.Cmd_KeyImgLoad->isEnabled());
        // The packed image has the full expected size, so the compression finished despite the
        // close attempts.
        QCOMPARE(zipMembers(s.out + QStringLiteral("/big.zip")).value("big.bmp").size(),
                 encryptedImageBytes().size());
    }
};

// Expands to a main function that runs every test slot of TestMainSave.
QTEST_MAIN(TestMainSave)
#include "tst_mainwindow_save.moc"
