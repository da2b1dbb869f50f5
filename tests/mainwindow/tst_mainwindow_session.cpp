/*
 * Qt Test suite that drives the main window's session handling end to end: resetting to a new
 * session, saving and loading session files, recovering from moved files, bad row names or damaged
 * files, save dialogs, companion configuration files, questions before a load, and the recent
 * files menu. Each test builds a Setup, which resets the global options and writes a key image
 * into a temporary folder. It then calls Frm_Main methods whose dialogs are answered, in queue
 * order, by the Setup's ScriptedPrompter, and checks both the window and the global Img and Opts
 * state. cleanup clears Img after every test so image slots never carry over.
 */
#include "AppPaths.h"
#include "ContentsFixture.h"
#include "Frm_Error.h"
#include "Frm_Main.h"
#include "ImageSlots.h"
#include "MainServices.h"
#include "MainWindowFixture.h"
#include "Mdl_Opts.h"
#include "RecentFiles.h"
#include "ScriptedPrompter.h"
#include "SessionFile.h"
#include "TestEnv.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>
#include <QTreeView>

using namespace tvl;
using test::ScriptedPrompter;

namespace {

// Returns an empty array when the file cannot be opened, so a missing decrypted file only matches
// empty expected content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Collects one column from every row of contents list 0; the tests read column 0 as the name, 1 as
// the formatted size and 2 as the full path.
QStringList rowTexts(const Frm_Main& w, int column = 0)
{
    QStringList out;
    for (int i = 0; i < w.contents(0).count(); ++i)
        out << test::cell(w, 0, i, column);
    return out;
}

// Per-test fixture: env owns the temporary folder, p answers every dialog, keyImage is a small BMP
// written into it and keyFile points at a key file shipped with the program.
struct Setup {
    test::TestEnv env;
    ScriptedPrompter p;
    QString keyImage;
    QString keyFile;

    Setup()
    {
        SetDefaultOptions();
        // Replaces the configuration loader with one that always fails, so no test loads a real
        // steganography configuration unless it installs its own; the destructor resets the hook
        // to an empty function.
        mw::setStegoConfigLoader([](const QString&, QString&) { return false; });
        // Automatic configuration save and load are switched off, and list sorting too;
        // saveThenLoadRestoresTheSession adds b before a and expects that order back.
        Opts.ASaveOptSession = false;
        Opts.ALoadOptSession = false;
        Opts.SortConLists = false;
        // The files folder must exist before writeBmp and content write into it.
        QDir().mkpath(env.path("files"));
        keyImage = test::writeBmp(env.path("files/key.bmp"), 8, 6);
        keyFile = AppPaths::programFile(QStringLiteral("key files/8bit key.tvlk"));
        Opts.KeyFile = keyFile;
    }
    ~Setup() { mw::setStegoConfigLoader({}); }

    // Writes the bytes under files/ and returns the full path, which tests use as a row's source
    // path.
    QString content(const QString& name, const QByteArray& bytes)
    {
        const QString path = env.path("files/" + name);
        test::writeFile(path, bytes);
        return path;
    }

    // A session file written by the session module itself.
    QString session(const QString& name, const SessionData& d)
    {
        const QString path = env.path(name);
        test::writeFile(path, SessionFile::Encode(d));
        return path;
    }
};

// The row's size comes from the file on disk, so it must be written first; the row index returned
// by appendContentRow selects the row whose check state is set.
void addRow(Frm_Main& w, const QString& path, bool checked)
{
    w.contents(0).setChecked(w.appendContentRow(QFileInfo(path).fileName(), path, QFileInfo(path).size()),
                             checked);
}

} // namespace

class TestMainSession : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row, so key and encrypted image
    // slots start empty every time.
    void cleanup() { Img.clear(); }

    // Dirties every part of the window state (key image, a row, session path, caption, calculated
    // space, files in TempDir and DecryptedDir) and checks that NewSession puts each back,
    // including the key text returning to Opts.StringKey.
    void newSessionResetsEverything()
    {
        Setup s;
        // Set before the window is built; after the reset the key box is expected to show this
        // default rather than an empty string.
        Opts.StringKey = QStringLiteral("default key");
        Frm_Main w;
        QCOMPARE(w.LoadKeyImg(s.keyImage), quint8(0));
        addRow(w, s.content("a.txt", "aaa"), true);
        w.SessionfPath = s.env.path("old.tvls");
        w.setWindowTitle(QStringLiteral("old.tvls - Tarvelon"));
        w.Calculated = true;
        w.UseableSpace = 500;
        // Files planted in both working folders prove that NewSession empties them.
        test::writeFile(TempDir + QStringLiteral("feed_data.dat"), "x");
        test::writeFile(DecryptedDir + QStringLiteral("a.txt"), "x");

        w.NewSession();
        QVERIFY(Img.ImgPath[KeyImage].isEmpty());
        QVERIFY(!Img.hasSurface(KeyImage));
        QVERIFY(w.Txt_ImgFilePath[0]->text().isEmpty());
        QCOMPARE(w.contents(0).count(), 0);
        QVERIFY(QDir(TempDir).isEmpty());
        QVERIFY(QDir(DecryptedDir).isEmpty());
        QCOMPARE(w.Txt_Key->text(), QStringLiteral("default key"));
        QVERIFY(!w.sessionModified());
        QVERIFY(w.SessionfPath.isEmpty());
        QCOMPARE(w.windowTitle(), QStringLiteral("Tarvelon"));
        QCOMPARE(w.Lbl_pStatus->text(), QStringLiteral("Status Information"));
        QCOMPARE(w.Lbl_UseableSpace->text(), QStringLiteral("Useable Space: Not Calculated Yet..."));
        QCOMPARE(w.UseableSpace, 0);
        QVERIFY(!w.Calculated);
        QVERIFY(!w.Cmd_CalcSpace->isEnabled() && !w.Cmd_EncImgLoad->isEnabled());
        QVERIFY(w.Cmd_KeyImgLoad->isEnabled());
    }

    // Three keys, including an empty one and one with leading and trailing blanks and accented
    // letters, to check the key is stored and restored exactly, without trimming.
    void saveThenLoadRestoresTheSession_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << "secret";
        QTest::newRow("empty") << "";
        QTest::newRow("accents and blanks") << QStringLiteral(" p\u00e9 \u00e7a ");
    }
    void saveThenLoadRestoresTheSession()
    {
        QFETCH(QString, key);
        Setup s;
        const QString a = s.content("a.txt", "aaaa");
        const QString b = s.content("b b.txt", "bb");
        QString path;
        {
            Frm_Main w;
            QCOMPARE(w.LoadKeyImg(s.keyImage), quint8(0));
            // b is added unchecked before a checked, so the reload must keep insertion order and
            // each row's state; the sizes 2 and 4 come from the file contents.
            addRow(w, b, false);
            addRow(w, a, true);
            w.Txt_Key->setText(key);
            path = s.env.path("work.tvls");
            // Queued reply to the first dialog, which must be the Save Session file dialog.
            s.p.answerText(path);
            w.mnu_SaveSession_Click();
            QCOMPARE(s.p.calls().first().caption, QStringLiteral("Save Session"));
            QCOMPARE(w.SessionfPath, path);
            QCOMPARE(w.windowTitle(), QStringLiteral("work.tvls - Tarvelon"));
            QCOMPARE(w.Lbl_pStatus->text(), QStringLiteral("Session was Saved Successfully."));
            QVERIFY(!w.sessionModified());
            QCOMPARE(w.RecentFileList, QStringList{path});
            // The saved file must not be readable by group or others.
            QCOMPARE(QFile(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                     QFileDevice::Permissions());
        }
        // Reads the file with SessionFile directly, so the stored key and key image path are
        // checked independently of the window.
        const SessionReadResult stored = SessionFile::ReadFile(path);
        QCOMPARE(stored.Status, SessionReadStatus::Ok);
        QCOMPARE(stored.Data.StringKey, key);
        QCOMPARE(stored.Data.KeyImagePath, s.keyImage);

        // Clearing the prompter and the image slots makes the second window start with no key
        // image; loading with false and a given path must then ask no question at all.
        s.p.clear();
        Img.clear();
        Frm_Main w;
        QVERIFY(w.LoadSession(false, path));
        QVERIFY(s.p.calls().isEmpty());
        QCOMPARE(Img.ImgPath[KeyImage], s.keyImage);
        QCOMPARE(w.Txt_Key->text(), key);
        QVERIFY(!w.sessionModified());
        QCOMPARE(rowTexts(w), (QStringList{"b b.txt", "a.txt"}));
        QCOMPARE(rowTexts(w, 1), (QStringList{mw::formatThousands(2), mw::formatThousands(4)}));
        QCOMPARE(rowTexts(w, 2), (QStringList{b, a}));
        QCOMPARE(test::checkState(w, 0), Qt::Unchecked);
        QCOMPARE(test::checkState(w, 1), Qt::Checked);
        QCOMPARE(w.SessionfPath, path);
        QCOMPARE(w.windowTitle(), QStringLiteral("work.tvls - Tarvelon"));
        QCOMPARE(w.Lbl_pStatus->text(), QStringLiteral("Session was Loaded Successfully."));
        QVERIFY(!w.loadingSession());
    }

    // Encrypt, save the session (saving the image first when asked), and load it into a fresh
    // window: the decryption it runs brings the files back.
    void sessionWithAnEncryptedImageRestoresItsFiles()
    {
        Setup s;
        QStringList errors;
        // Collects the caption of every error window so the end of the test can require that none
        // appeared.
        setErrorWindowHandler([&errors](Frm_Error& e) { errors << e.Lbl_ErrorCaption->text(); });
        // A fixed seed gives the same random-colour 64x48 24-bit key image on every run; the
        // 0xFFFFFF mask keeps the low 24 bits as RGB.
        QRandomGenerator rng(11);
        const QString key = s.env.path("files/noisy.bmp");
        test::writeFile(key, test::bmpBytes(64, 48, 24, [&rng](int, int) {
                            return QColor::fromRgb(rng.generate() & 0xFFFFFF);
                        }));
        // One text file and one binary file holding a zero byte; QMap keeps keys sorted, which
        // matches the sorted restored list below.
        const QMap<QString, QByteArray> files{{"one.txt", "first file"},
                                              {"two.bin", QByteArray("\x00\x01\xff", 3)}};
        QStringList paths;
        for (auto it = files.begin(); it != files.end(); ++it)
            paths << s.content(it.key(), it.value());
        const QString sessionPath = s.env.path("road.tvls");
        const QString encPath = s.env.path("files/road.bmp");
        {
            Frm_Main w;
            w.show();
            QCOMPARE(w.LoadKeyImg(key), quint8(0));
            w.Cmd_CalcSpace_Click();
            QVERIFY(w.Calculated);
            s.p.answerFiles(paths);
            w.Cmd_Add_Click();
            w.Txt_Key->setText(QStringLiteral("road key"));
            w.Cmd_Encrypt_Click();
            // On failure, the message joins every text the window showed.
            QVERIFY2(w.Encrypted, qPrintable(s.p.texts().join(QLatin1String(" | "))));
            s.p.clear();
            // Consumed in order: the session file name, index 0 to the question about the unsaved
            // encrypted image, then the image's file name; pending() being 0 proves all three were
            // asked.
            s.p.answerText(sessionPath);
            s.p.answerIndex(0); // save the encrypted image first
            s.p.answerText(encPath);
            w.mnu_SaveSession_Click();
            QCOMPARE(s.p.pending(), 0);
            QCOMPARE(Img.ImgPath[EncryptedImage], encPath);
        }
        const SessionReadResult stored = SessionFile::ReadFile(sessionPath);
        QCOMPARE(stored.Data.EncImagePath, encPath);
        QVERIFY(stored.Data.Encrypted);

        s.p.clear();
        Img.clear();
        Frm_Main w;
        w.show();
        w.NewSession(); // as at start-up: the folder holds nothing of the first window's
        QVERIFY(QDir(DecryptedDir).isEmpty());
        QVERIFY2(w.LoadSession(false, sessionPath), qPrintable(s.p.texts().join(QLatin1String(" | "))));
        QVERIFY(w.Decrypted);
        QVERIFY(!w.sessionModified());
        QVERIFY(!w.loadingSession());
        QCOMPARE(w.Txt_Key->text(), QStringLiteral("road key"));
        QStringList restored;
        // List 1 holds the files brought back by the decryption the load runs.
        for (int i = 0; i < w.contents(1).count(); ++i)
            restored << test::cell(w, 1, i, 0);
        restored.sort();
        QCOMPARE(restored, QStringList(files.keys()));
        for (auto it = files.begin(); it != files.end(); ++it)
            QCOMPARE(readAll(DecryptedDir + it.key()), it.value());
        QCOMPARE(w.Lbl_pStatus->text(), QStringLiteral("Session was Loaded Successfully."));
        QVERIFY(errors.isEmpty());
        setErrorWindowHandler({});
    }

    // choice is the button index picked for the missing file; rows is what list 0 should hold
    // afterwards: locate keeps gone.txt in place, skip drops it, abort leaves nothing.
    void movedContentFile_data()
    {
        QTest::addColumn<int>("choice"); // 0 locate, 1 skip, 2 abort
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("locate") << 0 << QStringList{"a.txt", "gone.txt", "c.txt"};
        QTest::newRow("skip") << 1 << QStringList{"a.txt", "c.txt"};
        QTest::newRow("abort") << 2 << QStringList{};
    }
    void movedContentFile()
    {
        QFETCH(int, choice);
        QFETCH(QStringList, rows);
        Setup s;
        SessionData d;
        d.KeyImagePath = s.keyImage;
        d.KeyFilePath = s.keyFile;
        const QString gone = s.env.path("files/gone.txt");
        // a.txt and c.txt are written to disk, but gone.txt is only a path that never exists.
        d.Rows = {{true, "a.txt", s.content("a.txt", "1")},
                  {true, "gone.txt", gone},
                  {false, "c.txt", s.content("c.txt", "333")}};
        const QString path = s.session("moved.tvls", d);
        QDir().mkpath(s.env.path("files/found"));
        // The replacement is 5 bytes, so a located row must show size 5 and the new path.
        const QString found = s.content("found/gone.txt", "12345");

        Frm_Main w;
        s.p.answerIndex(choice);
        // Only the locate choice opens a file dialog, so only it needs a second answer.
        if (choice == 0)
            s.p.answerFiles({found});
        QCOMPARE(w.LoadSession(false, path), choice != 2);
        QCOMPARE(s.p.calls().first().text,
                 QStringLiteral("The file in the Contents To Be Encrypted with the path:\n") + gone +
                     QStringLiteral(
                         "\nCould not be located in the specified location.\nWhat would you like to do?"));
        QCOMPARE(s.p.calls().first().buttons, (QStringList{"&Locate file", "&Skip file", "&Abort load"}));
        QCOMPARE(rowTexts(w), rows);
        if (choice == 0) {
            QCOMPARE(s.p.calls().at(1).caption, QStringLiteral("Locate file gone.txt"));
            QCOMPARE(test::cell(w, 0, 1, 2), found);
            QCOMPARE(test::cell(w, 0, 1, 1), mw::formatThousands(5));
        }
        if (choice == 2) {
            QCOMPARE(w.Lbl_pStatus->text(),
                     QStringLiteral("There was an error while trying to Load a Session."));
            QVERIFY(w.SessionfPath.isEmpty());
            QVERIFY(Img.ImgPath[KeyImage].isEmpty());
        }
    }

    // The first load locates the key image through a file dialog. The second has only two buttons,
    // so index 1 means Abort, and it clears the key image the first load had set.
    void missingKeyImageIsLocatedOrAborts()
    {
        Setup s;
        SessionData d;
        d.KeyImagePath = s.env.path("old place/key.bmp");
        d.KeyFilePath = s.keyFile;
        const QString path = s.session("k.tvls", d);
        Frm_Main w;
        s.p.answerIndex(0);
        s.p.answerFiles({s.keyImage});
        QVERIFY(w.LoadSession(false, path));
        QVERIFY(s.p.calls().first().text.startsWith(QStringLiteral("The Key Image with the path:\n") +
                                                    d.KeyImagePath));
        QCOMPARE(s.p.calls().first().buttons, (QStringList{"&Locate file", "&Abort load"}));
        QCOMPARE(Img.ImgPath[KeyImage], s.keyImage);

        s.p.clear();
        s.p.answerIndex(1);
        QVERIFY(!w.LoadSession(false, path));
        QVERIFY(Img.ImgPath[KeyImage].isEmpty());
        QCOMPARE(w.Lbl_pStatus->text(), QStringLiteral("There was an error while trying to Load a Session."));
    }

    // Each name is refused as a row name: it has path parts, is empty, or has a colon. For rename,
    // the prompter first offers still/bad, which is refused and asked again, then either a valid
    // name or Cancel, which drops the row as skip does.
    void rowNamesTheContainerCannotStore_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("choice");    // 0 rename, 1 skip, 2 abort
        QTest::addColumn<QString>("typed"); // the new name, "" for Cancel
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("rename") << "../../evil" << 0 << "fine.txt" << QStringList{"fine.txt", "ok.txt"};
        QTest::newRow("rename cancelled") << "a/b" << 0 << "" << QStringList{"ok.txt"};
        QTest::newRow("skip") << "" << 1 << "" << QStringList{"ok.txt"};
        QTest::newRow("abort") << "x:y" << 2 << "" << QStringList{};
    }
    void rowNamesTheContainerCannotStore()
    {
        QFETCH(QString, name);
        QFETCH(int, choice);
        QFETCH(QString, typed);
        QFETCH(QStringList, rows);
        Setup s;
        SessionData d;
        d.KeyFilePath = s.keyFile;
        d.Rows = {{true, name, s.content("evil.txt", "e")}, {true, "ok.txt", s.content("ok.txt", "o")}};
        const QString path = s.session("names.tvls", d);
        Frm_Main w;
        s.p.answerIndex(choice);
        if (choice == 0) {
            s.p.answerText("still/bad"); // refused: asked again
            if (typed.isEmpty())
                s.p.cancel();
            else
                s.p.answerText(typed);
        }
        QCOMPARE(w.LoadSession(false, path), choice != 2);
        QVERIFY(s.p.calls().first().text.startsWith(
            QStringLiteral("The file in the Contents To Be Encrypted with the name:\n") + name));
        // Nothing left in the queue shows the refused still/bad led to a second prompt.
        QCOMPARE(s.p.pending(), 0);
        QCOMPARE(rowTexts(w), rows);
        // Every row that survives the load passes the session module's own name check.
        for (const QString& r : rowTexts(w))
            QVERIFY(SessionFile::IsValidRowName(r));
    }

    void damagedSessionFileEndsInAFreshSession_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QString invalid =
            QStringLiteral("The file you are trying to Load is not a valid Tarvelon Session File.");
        const QString invalidEnd =
            QStringLiteral("The file you are trying to Load, is not a valid Tarvelon Session File.");
        // good is a valid encoding; the variants below damage it at known places.
        SessionData d;
        d.KeyImagePath = QStringLiteral("/nowhere/k.bmp");
        d.Rows = {{true, "a", "/nowhere/a"}};
        const QByteArray good = SessionFile::Encode(d);
        QByteArray version = good;
        // The readable wrong-magic row shows the version text at bytes 21 to 25; here only the
        // version changes, to 01.01.
        version.replace(21, 5, "01.01");
        // Bytes 26 to 29 become FF FF FF 7F, which read little-endian is 0x7FFFFFFF, the length
        // the row name gives.
        QByteArray huge = good.left(26) + QByteArray("\xFF\xFF\xFF\x7F", 4) + good.mid(30);
        QTest::newRow("wrong magic") << QByteArray("Tarvelon_Session Fild01.00...") << invalid;
        QTest::newRow("other version") << version
                                       << QStringLiteral("The version 01.01 of the Tarvelon Session File you "
                                                         "are trying to Load, is not supported.");
        // The last three bytes become "..!" and 40 bytes stop inside a field; both expect the
        // message with the comma, unlike the wrong-magic row.
        QTest::newRow("wrong end marker") << good.left(good.size() - 3) + "..!" << invalidEnd;
        QTest::newRow("cut inside a field") << good.left(40) << invalidEnd;
        QTest::newRow("length 0x7FFFFFFF") << huge << invalidEnd;
    }
    // Before the load the window has a key image and a session path; a damaged file must raise
    // exactly one Information message and end in a fresh session, with no key image, path, caption
    // or recent entry.
    void damagedSessionFileEndsInAFreshSession()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        Setup s;
        const QString path = s.env.path("bad.tvls");
        test::writeFile(path, bytes);
        Frm_Main w;
        QCOMPARE(w.LoadKeyImg(s.keyImage), quint8(0));
        w.SessionfPath = s.env.path("before.tvls");
        w.setSessionModified(false);
        QVERIFY(!w.LoadSession(false, path));
        QCOMPARE(s.p.calls().size(), 1);
        QCOMPARE(s.p.calls().first().text, message);
        QCOMPARE(s.p.calls().first().icon, MsgIcon::Information);
        QVERIFY(Img.ImgPath[KeyImage].isEmpty());
        QVERIFY(w.SessionfPath.isEmpty());
        QCOMPARE(w.windowTitle(), QStringLiteral("Tarvelon"));
        QCOMPARE(w.Lbl_pStatus->text(), QStringLiteral("There was an error while trying to Load a Session."));
        QVERIFY(w.RecentFileList.isEmpty());
    }

    // A cancelled file dialog and an empty file both fail before anything is cleared, so the key
    // image loaded first is still there.
    void failedFileCheckKeepsTheCurrentSession()
    {
        Setup s;
        Frm_Main w;
        QCOMPARE(w.LoadKeyImg(s.keyImage), quint8(0));
        w.setSessionModified(false);
        // LoadSession(true) opens the Load Session dialog, and this cancel answers it.
        s.p.cancel();
        QVERIFY(!w.LoadSession(true));
        QCOMPARE(s.p.calls().first().caption, QStringLiteral("Load Session"));
        QVERIFY(s.p.saw(QStringLiteral("No file was selected.")));
        test::writeFile(s.env.path("zero.tvls"), QByteArray());
        QVERIFY(!w.LoadSession(false, s.env.path("zero.tvls")));
        QVERIFY(s.p.saw(QStringLiteral("The file zero.tvls appears to be empty.")));
        QCOMPARE(Img.ImgPath[KeyImage], s.keyImage);
    }

    // A Save As that is cancelled, either in the dialog or later in the question about an unsaved
    // encrypted image, keeps the first file's path and caption and writes nothing.
    void cancelledSaveAsKeepsPathAndCaption()
    {
        Setup s;
        Frm_Main w;
        const QString first = s.env.path("first.tvls");
        s.p.answerText(first);
        w.mnu_SaveSession_Click();
        QCOMPARE(w.windowTitle(), QStringLiteral("first.tvls - Tarvelon"));

        // Cancel in the dialog.
        s.p.clear();
        s.p.cancel();
        s.p.answer(MsgAnswer::No);
        w.mnu_SaveSessionAs_Click();
        QCOMPARE(s.p.calls().first().caption, QStringLiteral("Save Session As..."));
        QCOMPARE(w.SessionfPath, first);
        QCOMPARE(w.windowTitle(), QStringLiteral("first.tvls - Tarvelon"));

        // Cancel in the question about the unsaved encrypted image, after a new name was given.
        Img.Bmp[EncryptedImage].Pixels = {1, 2, 3};
        w.Encrypted = true;
        test::addImageRow(w, QStringLiteral("x.txt"), 1);
        s.p.clear();
        s.p.answerText(s.env.path("second.tvls"));
        // Index 2 cancels the unsaved-image question even though a new name was already given.
        s.p.answerIndex(2);
        w.mnu_SaveSessionAs_Click();
        QVERIFY(s.p.saw(QStringLiteral("If you Save the Session, without first saving the Encrypted Image")));
        QCOMPARE(w.SessionfPath, first);
        QCOMPARE(w.windowTitle(), QStringLiteral("first.tvls - Tarvelon"));
        QVERIFY(!QFile::exists(s.env.path("second.tvls")));
        QCOMPARE(s.p.calls().size(), 2); // no error message
    }

    // A name typed without an extension is saved as a session file the load dialog and the
    // command line will find again.
    void typedNameGetsTheSessionExtension()
    {
        Setup s;
        Frm_Main w;
        s.p.answerText(s.env.path("s1"));
        w.mnu_SaveSession_Click();
        // The .tvls extension is appended, and no file is written under the bare name.
        QCOMPARE(w.SessionfPath, s.env.path("s1.tvls"));
        QCOMPARE(SessionFile::ReadFile(s.env.path("s1.tvls")).Status, SessionReadStatus::Ok);
        QVERIFY(!QFile::exists(s.env.path("s1")));
    }

    void failedWriteForgetsThePathAndSaysSo()
    {
        Setup s;
        Frm_Main w;
        // The no folder directory is never created, so the write fails, a Critical message is
        // shown and the path is dropped.
        s.p.answerText(s.env.path("no folder/s.tvls"));
        w.mnu_SaveSession_Click();
        QVERIFY(s.p.saw(QStringLiteral("An error occurred while trying to Save Session.")));
        QCOMPARE(s.p.calls().last().icon, MsgIcon::Critical);
        QVERIFY(w.SessionfPath.isEmpty());
        QCOMPARE(w.windowTitle(), QStringLiteral("Tarvelon"));
    }

    // The first answer picks an existing file; Reselect opens the dialog again, and the second
    // time Overwrite replaces the old bytes with a readable session.
    void existingFileAsksBeforeOverwriting()
    {
        Setup s;
        Frm_Main w;
        const QString path = s.env.path("there.tvls");
        test::writeFile(path, "old");
        s.p.answerText(path);
        s.p.answerIndex(1); // Reselect
        s.p.answerText(path);
        s.p.answerIndex(0); // Overwrite
        w.mnu_SaveSession_Click();
        QCOMPARE(s.p.calls().at(1).text,
                 QStringLiteral("A file with the same name already exists...\nWhat would you like to do?"));
        QCOMPARE(SessionFile::ReadFile(path).Status, SessionReadStatus::Ok);
    }

    // With the prompt on, answering Always writes a .tvlc file with the session's base name next
    // to it and turns automatic saving on; the load half then checks that Yes hands that same
    // .tvlc path to the configuration loader.
    void companionConfigurationFile()
    {
        Setup s;
        Opts.ASaveOptSession = false;
        Opts.PromptAutoSaveCfgSession = true;
        Frm_Main w;
        const QString path = s.env.path("cfg.tvls");
        s.p.answerText(path);
        s.p.answerIndex(1); // Always
        w.mnu_SaveSession_Click();
        QVERIFY(s.p.saw(QStringLiteral(
            "Would you like to Save the Steganography Configuration file along with the Session?")));
        QVERIFY(QFileInfo(s.env.path("cfg.tvlc")).size() > 0);
        QVERIFY(Opts.ASaveOptSession);

        QStringList loads;
        // Records each path it is asked to load and reports success.
        mw::setStegoConfigLoader([&loads](const QString& p, QString&) {
            loads << p;
            return true;
        });
        Opts.ALoadOptSession = false;
        Opts.PromptAutoLoadCfgSession = true;
        s.p.clear();
        s.p.answerIndex(0); // Yes
        QVERIFY(w.LoadSession(false, path));
        QVERIFY(s.p.saw(QStringLiteral(
            "Would you like to Load the Steganography Configuration file along with the session?")));
        QCOMPARE(loads, QStringList{s.env.path("cfg.tvlc")});
    }

    void questionsBeforeALoad()
    {
        Setup s;
        Frm_Main w;
        const QString path = s.env.path("q.tvls");
        s.p.answerText(path);
        w.mnu_SaveSession_Click();
        w.Txt_Key->setText(QStringLiteral("changed"));
        QVERIFY(w.sessionModified());

        // Cancel keeps everything; a ticked box switches the question off for loads only.
        s.p.clear();
        // Index 2 cancels the load with the tick box checked; this turns off only the load
        // question, while the one for new sessions stays on.
        s.p.answerIndex(2, true);
        QVERIFY(!w.LoadSession(false, path));
        QVERIFY(s.p.saw(QStringLiteral("Would you like to Save the changes made, to the current Session?")));
        QCOMPARE(w.Txt_Key->text(), QStringLiteral("changed"));
        QVERIFY(!Opts.PromptSSLoadSession);
        QVERIFY(Opts.PromptSSNewSession);

        s.p.clear();
        s.p.answerIndex(1); // new session: No, do not save
        // Exactly one question is asked; answering No discards the changed key.
        w.mnu_NewSession_Click();
        QCOMPARE(s.p.calls().size(), 1);
        QVERIFY(w.Txt_Key->text().isEmpty());
    }

    // Yes asks to save the encrypted image first, but the save dialog is cancelled; the kept image
    // row and key image show the new session did not go ahead.
    void unsavedEncryptedImageQuestionGoesOnOnlyAfterASave()
    {
        Setup s;
        Frm_Main w;
        QCOMPARE(w.LoadKeyImg(s.keyImage), quint8(0));
        Img.Bmp[EncryptedImage] = Img.Bmp[KeyImage];
        w.Encrypted = true;
        test::addImageRow(w, QStringLiteral("x.txt"), 1);
        w.setSessionModified(false);
        s.p.answerIndex(0); // Yes, save the image first
        s.p.cancel();       // ... but cancel the save dialog
        s.p.answer(MsgAnswer::No);
        w.mnu_NewSession_Click();
        QVERIFY(s.p.saw(QStringLiteral("If you create a New Session, you will lose it.")));
        QCOMPARE(w.contents(1).count(), 1);
        QCOMPARE(Img.ImgPath[KeyImage], s.keyImage);
    }

    // With a limit of 3, four saves keep the three newest, newest first. Clearing SessionfPath
    // after each save makes the next click take the next queued name.
    void recentFilesMenu()
    {
        Setup s;
        Opts.RecentFiles = 3;
        QStringList paths;
        {
            Frm_Main w;
            for (const char* name : {"one.tvls", "two.tvls", "three.tvls", "four.tvls"}) {
                paths << s.env.path(QString::fromLatin1(name));
                s.p.answerText(paths.last());
                w.mnu_SaveSession_Click();
                w.SessionfPath.clear();
            }
            QCOMPARE(w.RecentFileList, (QStringList{paths[3], paths[2], paths[1]}));
            QCOMPARE(w.mnu_RecentFile[0]->text(), RecentMenuCaption(1, paths[3]));
            // Only as many menu entries as list items are visible, plus the separator.
            QVERIFY(w.mnu_RecentFile[2]->isVisible());
            QVERIFY(!w.mnu_RecentFile[3]->isVisible());
            QVERIFY(w.mnu_rsplit->isVisible());
            // Loading the third entry moves it to the top.
            w.mnu_RecentFile_Click(2);
            QCOMPARE(w.RecentFileList, (QStringList{paths[1], paths[3], paths[2]}));
            w.show();
            // Closing the window stores the list, which LoadRecentFiles then reads back from
            // RecentFilesPath.
            QVERIFY(w.close());
        }
        QCOMPARE(LoadRecentFiles(RecentFilesPath, 10), (QStringList{paths[1], paths[3], paths[2]}));

        // The next start reads the list back.
        Frm_Main again;
        QCOMPARE(again.RecentFileList, (QStringList{paths[1], paths[3], paths[2]}));
        QCOMPARE(again.mnu_RecentFile[1]->text(), RecentMenuCaption(2, paths[3]));

        // During a tutorial nothing is added.
        again.InTutorial = true;
        again.AddRecentFile(s.env.path("tutorial.tvls"));
        QCOMPARE(again.RecentFileList.size(), 3);
    }

    // A limit of 0 keeps the list empty and hides every recent entry and the separator, even after
    // a save.
    void recentFilesOptionZeroShowsNothing()
    {
        Setup s;
        Opts.RecentFiles = 0;
        Frm_Main w;
        s.p.answerText(s.env.path("z.tvls"));
        w.mnu_SaveSession_Click();
        QVERIFY(w.RecentFileList.isEmpty());
        for (QAction* a : w.mnu_RecentFile)
            QVERIFY(!a->isVisible());
        QVERIFY(!w.mnu_rsplit->isVisible());
    }

    // Clicking an entry whose file no longer exists shows a message but keeps the entry in the
    // list.
    void recentFileThatIsGoneStaysListed()
    {
        Setup s;
        Frm_Main w;
        w.RecentFileList = {s.env.path("gone.tvls")};
        w.BuildRecentMenu();
        w.mnu_RecentFile_Click(0);
        QVERIFY(s.p.saw(QStringLiteral("The file gone.tvls does not to exist.")));
        QCOMPARE(w.RecentFileList, QStringList{s.env.path("gone.tvls")});
    }
};

// QTEST_MAIN creates the application object and runs every private slot; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestMainSession)
#include "tst_mainwindow_session.moc"
