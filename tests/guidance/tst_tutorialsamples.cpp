/*
 * Tests that EnsureTutorialSamples builds the tutorial folder tree under the user directory with
 * every file the three lessons read, leaves that tree untouched when called again, and remakes
 * only the pieces that were damaged or deleted. The helpers in the anonymous namespace take a
 * snapshot of every file under the tutorial root, turn a preset into stego settings, load and
 * permute a key table, and run the engine's extraction on a lesson's encrypted image. The tests
 * compare snapshots taken before and after calls. They also decrypt lesson 2's image to confirm it
 * still gives back lesson 1's source files. Every test function creates its own test::TestEnv
 * before it touches the samples, and init resets the global options before each one.
 */
#include "AppPaths.h"
#include "ContentsModel.h"
#include "Frm_Main.h"
#include "ImgConvert.h"
#include "Mdl_Bmp.h"
#include "Mdl_Container.h"
#include "Mdl_Engine.h"
#include "Mdl_Key.h"
#include "Mdl_Opts.h"
#include "Mdl_Scan.h"
#include "Mdl_StegoCfg.h"
#include "OptionsLogic.h"
#include "ScriptedPrompter.h"
#include "SessionFile.h"
#include "TestEnv.h"
#include "TestFiles.h"
#include "TutorialSamples.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTest>
#include <QTreeWidget>

using namespace tvl;
using test::readAll;
using test::ScriptedPrompter;

namespace {

// Every file below the tutorial folder: relative path -> bytes and modification time.
struct Snapshot {
    QMap<QString, QByteArray> bytes;
    QMap<QString, QDateTime> times;
};
// Walks the root recursively and keys both maps by the path relative to TutorialFilesRoot, so
// snapshots taken before and after a call can be compared key by key. The modification times show
// a file that was rewritten with identical bytes.
Snapshot snapshot()
{
    Snapshot s;
    const QDir root(TutorialFilesRoot());
    for (QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString p = it.next();
        s.bytes.insert(root.relativeFilePath(p), readAll(p));
        s.times.insert(root.relativeFilePath(p), QFileInfo(p).lastModified());
    }
    return s;
}

// Builds settings from a local ProgramOptions rather than the global Opts, with the preset's
// combination applied on top before conversion.
StegoSettings presetSettings(int preset)
{
    ProgramOptions o;
    ApplyCombination(o, PresetValues(preset));
    return StegoSettings::from(o);
}

// The file is read first and the string key then permutes the table it loaded. ReadKeyFile's
// status is not checked here. The tests find out about a bad key through the extraction result
// instead.
KeyTable keyTable(const QString& keyFile, const QByteArray& stringKey)
{
    KeyFileInfo info;
    KeyTable t;
    ReadKeyFile(info, keyFile, 0, t);
    PermuteKeyTable(t, stringKey);
    return t;
}

// The engine's own extraction of an encrypted image into a folder.
EngineResult extract(int lesson, const QString& enc, const StegoSettings& s, const QString& to,
                     std::vector<ContentsEntry>& list1)
{
    BmpImage key, image;
    // The key image always comes from the lesson's own key images folder, whichever encrypted
    // image is passed in.
    LoadBmp(TutorialFile(lesson, kTutorialKeyImages, kTutorialKeyImage), key, false);
    LoadBmp(enc, image, false);
    WorkFiles work;
    UsableMapCache map;
    // Fills list1 with one entry per extracted file and writes the files into the folder given as
    // to. The key is lesson 2's 8-bit key file permuted by the lesson's string key.
    return ExtractContents(
        key, image, s, map, work, to, list1, nullptr,
        keyTable(TutorialFile(lesson, kTutorialKeyFiles, kTutorialKeyFile8), "Mark_Each_7_Row"));
}

} // namespace

class TestTutorialSamples : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test slot. It keeps changes to the global Opts, such as those made in the
    // lesson 3 test, from reaching later tests.
    void init() { SetDefaultOptions(); }

    void makesEveryFileTheLessonsExpect()
    {
        // The environment redirects the user directory, which is why the tutorial root must start
        // with env.root().
        test::TestEnv env;
        QString why;
        QVERIFY2(EnsureTutorialSamples(&why), qPrintable(why));
        QCOMPARE(TutorialFilesRoot(), AppPaths::userDir() + QStringLiteral("/tutorial files"));
        QVERIFY(TutorialFilesRoot().startsWith(env.root()));

        const QString jpeg = TutorialFile(1, kTutorialKeyImages, kTutorialJpeg);
        // A JPEG file starts with the bytes FF D8 FF.
        QCOMPARE(readAll(jpeg).left(3), QByteArray("\xFF\xD8\xFF"));
        QCOMPARE(MeasureImage(jpeg), QSize(kTutorialPictureWidth, kTutorialPictureHeight));
        // Lessons 2 and 3 get the picture as a 24-bit BMP whose width matches the JPEG's width.
        for (int lesson : {2, 3}) {
            BmpImage img;
            QCOMPARE(LoadBmp(TutorialFile(lesson, kTutorialKeyImages, kTutorialKeyImage), img, false),
                     qint16(BmpOk));
            QCOMPARE(img.width(), kTutorialPictureWidth);
            QCOMPARE(img.Header.info.biBitCount, quint16(24));
        }
        // Three source files of different types for lesson 1, one new one for lesson 3.
        QStringList suffixes;
        for (const QString& n : TutorialSourceNames(1)) {
            QVERIFY(QFileInfo(TutorialFile(1, kTutorialSourceFiles, n)).size() > 0);
            suffixes << QFileInfo(n).suffix();
        }
        // Three names with three distinct suffixes means three different file types.
        QCOMPARE(suffixes.size(), 3);
        QCOMPARE(QSet<QString>(suffixes.begin(), suffixes.end()).size(), 3);
        QVERIFY(
            MeasureImage(TutorialFile(1, kTutorialSourceFiles, QStringLiteral("lake badge.png"))).isValid());
        QCOMPARE(TutorialSourceNames(3).size(), 1);
        QVERIFY(QFileInfo(TutorialFile(3, kTutorialSourceFiles, TutorialSourceNames(3).first())).size() > 0);

        // One 8-bit key per user, the same file in every lesson folder; a 10-bit key for lesson 3.
        const QByteArray key8 = readAll(TutorialFile(1, kTutorialKeyFiles, kTutorialKeyFile8));
        QCOMPARE(readAll(TutorialFile(2, kTutorialKeyFiles, kTutorialKeyFile8)), key8);
        QCOMPARE(readAll(TutorialFile(3, kTutorialKeyFiles, kTutorialKeyFile8)), key8);
        // Each key is checked in a lesson that has it: the 8-bit key from lesson 1 and the 10-bit
        // key from lesson 3. The third argument is the expected bit count.
        for (auto [name, bits] : {std::pair{kTutorialKeyFile8, 8}, std::pair{kTutorialKeyFile10, 10}}) {
            KeyFileInfo info;
            KeyTable t;
            QCOMPARE(ReadKeyFile(info, TutorialFile(bits == 8 ? 1 : 3, kTutorialKeyFiles, name), bits, t),
                     qint16(KeyFileLoaded));
            QCOMPARE(t.codeLength(), bits);
        }

        for (int lesson = 1; lesson <= 3; ++lesson)
            QVERIFY(QFileInfo(TutorialFolder(lesson, kTutorialSessions)).isDir());
        QVERIFY(QFileInfo(TutorialFolder(1, kTutorialEncryptedImages)).isDir());
        // Lesson 2's decrypted files folder must hold nothing before the lesson writes into it.
        QVERIFY(QDir(TutorialFolder(2, kTutorialDecryptedFiles)).isEmpty());
        QVERIFY(QFileInfo::exists(TutorialFile(2, kTutorialEncryptedImages, kTutorialEncryptedImage)));
        QVERIFY(QFileInfo::exists(TutorialFile(3, kTutorialSessions, kTutorialSession1)));
        // Nothing the lessons write exists before they run.
        for (int lesson = 1; lesson <= 3; ++lesson)
            for (const QString& out : TutorialLessonOutputs(lesson))
                QVERIFY2(!QFileInfo::exists(out), qPrintable(out));
    }

    // Lesson 2's encrypted image gives back the lesson 1 source files byte for byte with the
    // lesson's preset, key file and string key, and nothing with another preset.
    void lessonTwoImageDecryptsToTheSources()
    {
        test::TestEnv env;
        QVERIFY(EnsureTutorialSamples());
        const QString enc = TutorialFile(2, kTutorialEncryptedImages, kTutorialEncryptedImage);
        const QString out = env.path("out");
        QDir().mkpath(out);
        std::vector<ContentsEntry> list1;
        // The preset the lesson uses, so this extraction must succeed.
        const EngineResult r = extract(2, enc, presetSettings(PresetMaxPerformance), out, list1);
        QVERIFY2(r.Status == EngineStatus::Ok, qPrintable(r.Error));
        QStringList names;
        for (const ContentsEntry& e : list1)
            names << e.Name;
        // The entry order must equal TutorialSourceNames(1) order, not only the same set of names.
        QCOMPARE(names, TutorialSourceNames(1));
        for (const QString& n : names)
            QCOMPARE(readAll(out + "/" + n), readAll(TutorialFile(1, kTutorialSourceFiles, n)));

        // The list is emptied and the folder rebuilt so the second attempt starts from nothing.
        list1.clear();
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        // The same key and string key under a different preset must not extract.
        QCOMPARE(extract(2, enc, presetSettings(PresetBalanced), out, list1).Status, EngineStatus::Failed);
    }

    // The real main window loads lesson 3's session as the lesson does (companion configuration
    // on): both images, the key file, and at least two rows of encrypted contents. Lesson 3's
    // edit then fits: the last row and the new file under "Balanced" with the 10-bit key.
    void lessonThreeSessionLoadsAndItsEditFits()
    {
        test::TestEnv env;
        QVERIFY(EnsureTutorialSamples());
        // The user's settings are not the samples'; the session's configuration file brings them.
        Opts.StegoStrength = 5;
        Opts.StartPt = 0;
        Opts.Dir = 1;
        Opts.ALoadOptSession = true;
        ScriptedPrompter p;
        const QString session = TutorialFile(3, kTutorialSessions, kTutorialSession1);
        {
            Frm_Main w;
            // When the load fails, the failure message lists everything the scripted prompter was
            // shown.
            QVERIFY2(w.LoadSession(false, session), qPrintable(p.texts().join(" | ")));
            QCOMPARE(w.SessionfPath, session);
            QVERIFY(w.Calculated);
            QVERIFY(w.contents(1).rows().size() >= 2);
            QCOMPARE(Opts.KeyFile, TutorialFile(3, kTutorialKeyFiles, kTutorialKeyFile8));
        }

        const QStringList old = TutorialSourceNames(1);
        const QString kept = TutorialFile(1, kTutorialSourceFiles, old.last());
        const QString added = TutorialFile(3, kTutorialSourceFiles, TutorialSourceNames(3).first());
        // Counts each file as its size plus its UTF-8 name length plus 8. For example, a 1000-byte
        // "a.txt" counts 1000 + 5 + 8 = 1013.
        const qint64 need = QFileInfo(kept).size() + old.last().toUtf8().size() + 8 +
                            QFileInfo(added).size() + TutorialSourceNames(3).first().toUtf8().size() + 8;
        BmpImage key;
        LoadBmp(TutorialFile(3, kTutorialKeyImages, kTutorialKeyImage), key, false);
        UsableMapCache map;
        // The 10 matches the 10-bit key that lesson 3's edit uses.
        const EngineResult space = CalcSpaceCore(key, presetSettings(PresetBalanced), 10, map);
        // The failure message prints the space that was found.
        QVERIFY2(space.UseableSpace > need, qPrintable(QString::number(space.UseableSpace)));
    }

    void secondCallChangesNothing()
    {
        test::TestEnv env;
        QVERIFY(EnsureTutorialSamples());
        const Snapshot before = snapshot();
        // Fifteen files exist after the first call.
        QCOMPARE(before.bytes.size(), 15);
        // Waits 20 ms so that any rewrite on the second call would show a later modification time.
        QTest::qWait(20);
        QVERIFY(EnsureTutorialSamples());
        const Snapshot after = snapshot();
        QCOMPARE(after.bytes, before.bytes);
        QCOMPARE(after.times, before.times);
    }

    void damagedPieceIsRemade_data()
    {
        // damaged lists relative paths to spoil. with is their replacement content, where "-"
        // means delete the file. remade lists files expected to be rebuilt even though they were
        // not damaged.
        QTest::addColumn<QStringList>("damaged");
        QTest::addColumn<QByteArray>("with");
        QTest::addColumn<QStringList>("remade");
        const QStringList encrypted{"lesson 2/encrypted images/village lake - encrypted.bmp",
                                    "lesson 3/encrypted images/village lake - encrypted.bmp"};
        // Leaves only a JPEG start marker, so the picture is truncated.
        QTest::newRow("picture cut short") << QStringList{"lesson 1/key images/village lake.jpg"}
                                           << QByteArray("\xFF\xD8\xFF\xE0") << QStringList{};
        QTest::newRow("key image emptied")
            << QStringList{"lesson 2/key images/village lake.bmp"} << QByteArray() << QStringList{};
        QTest::newRow("one copy of the key damaged") << QStringList{"lesson 1/key files/8bit key.tvlk"}
                                                     << QByteArray("[Key File]\r\n") << QStringList{};
        QTest::newRow("source file deleted")
            << QStringList{"lesson 1/source files/boat rentals.csv"} << QByteArray("-") << QStringList{};
        QTest::newRow("encrypted image overwritten")
            << QStringList{encrypted.first()} << QByteArray(1000, 'x') << QStringList{};
        QTest::newRow("session damaged") << QStringList{"lesson 3/sessions/tutorial session 1.tvls"}
                                         << QByteArray("Tarvelon_Session File01.00") << QStringList{};
        QTest::newRow("configuration deleted")
            << QStringList{"lesson 3/sessions/tutorial session 1.tvlc"} << QByteArray("-") << QStringList{};
        // Every copy of the 8-bit key lost: a new key is drawn, and the images made with the
        // old one are made again with it.
        QTest::newRow("every 8-bit key lost")
            << QStringList{"lesson 1/key files/8bit key.tvlk", "lesson 2/key files/8bit key.tvlk",
                           "lesson 3/key files/8bit key.tvlk"}
            << QByteArray("-") << encrypted;
    }
    void damagedPieceIsRemade()
    {
        QFETCH(QStringList, damaged);
        QFETCH(QByteArray, with);
        QFETCH(QStringList, remade);
        test::TestEnv env;
        QVERIFY(EnsureTutorialSamples());
        const Snapshot before = snapshot();
        const QString root = TutorialFilesRoot() + "/";
        for (const QString& d : damaged) {
            // The "-" sentinel deletes the file instead of overwriting it.
            if (with == "-")
                QVERIFY(QFile::remove(root + d));
            else
                QVERIFY(test::writeFile(root + d, with));
        }
        QString why;
        QVERIFY2(EnsureTutorialSamples(&why), qPrintable(why));
        const Snapshot after = snapshot();
        // The repair must restore exactly the same set of files, with none missing and none extra.
        QCOMPARE(after.bytes.keys(), before.bytes.keys());
        for (auto it = before.bytes.cbegin(); it != before.bytes.cend(); ++it) {
            // Files that were neither damaged nor expected to be remade must keep both their bytes
            // and their time.
            const bool wasHit = damaged.contains(it.key()) || remade.contains(it.key());
            if (!wasHit) {
                QVERIFY2(after.bytes.value(it.key()) == it.value(), qPrintable(it.key()));
                QVERIFY2(after.times.value(it.key()) == before.times.value(it.key()), qPrintable(it.key()));
            } else if (it.key().endsWith(".tvlk") && damaged.size() > 1) {
                QVERIFY2(after.bytes.value(it.key()) != it.value(), qPrintable(it.key())); // a new key
            } else if (!it.key().endsWith("encrypted.bmp")) {
                // Drawn and written by the program: the same bytes as before.
                QVERIFY2(after.bytes.value(it.key()) == it.value(), qPrintable(it.key()));
            }
        }
        // Whatever was remade, lesson 2's image still gives back the sources.
        std::vector<ContentsEntry> list1;
        QDir().mkpath(env.path("out"));
        QCOMPARE(extract(2, TutorialFile(2, kTutorialEncryptedImages, kTutorialEncryptedImage),
                         presetSettings(PresetMaxPerformance), env.path("out"), list1)
                     .Status,
                 EngineStatus::Ok);
        // Lesson 1 has three source files, so the extraction must return three entries.
        QCOMPARE(int(list1.size()), 3);
    }

    // A source file the user changed is the user's: it stays.
    void changedSourceIsKept()
    {
        test::TestEnv env;
        QVERIFY(EnsureTutorialSamples());
        const QString notes = TutorialFile(1, kTutorialSourceFiles, TutorialSourceNames(1).first());
        // Overwrites the first source file with user content. The second call must not restore the
        // sample.
        QVERIFY(test::writeFile(notes, "my own notes"));
        QVERIFY(EnsureTutorialSamples());
        QCOMPARE(readAll(notes), QByteArray("my own notes"));
    }

    // The outputs are exactly the files the lessons write, and never one of their inputs.
    void outputsOfEachLesson()
    {
        test::TestEnv env;
        QVERIFY(EnsureTutorialSamples());
        const QString root = TutorialFilesRoot() + "/";
        QStringList all;
        for (int lesson = 1; lesson <= 3; ++lesson)
            for (const QString& p : TutorialLessonOutputs(lesson))
                all << QString(p).remove(0, root.size());
        QCOMPARE(
            all,
            (QStringList{
                "lesson 1/key images/village lake.bmp",
                "lesson 1/encrypted images/village lake - encrypted.bmp",
                "lesson 1/encrypted images/village lake - encrypted.zip",
                "lesson 1/encrypted images/village lake - encrypted.tvlc",
                "lesson 1/sessions/tutorial session 1.tvls", "lesson 1/sessions/tutorial session 1.tvlc",
                "lesson 2/decrypted files/lake notes.txt", "lesson 2/decrypted files/boat rentals.csv",
                "lesson 2/decrypted files/lake badge.png", "lesson 2/sessions/tutorial session 1.tvls",
                "lesson 2/sessions/tutorial session 1.tvlc",
                "lesson 3/encrypted images/village lake - encrypted2.bmp",
                "lesson 3/encrypted images/village lake - encrypted2.zip",
                "lesson 3/encrypted images/village lake - encrypted2.tvlc",
                "lesson 3/sessions/tutorial session 2.tvls", "lesson 3/sessions/tutorial session 2.tvlc"}));
        // Lesson numbers outside 1 to 3 have no outputs.
        QVERIFY(TutorialLessonOutputs(0).isEmpty());
        QVERIFY(TutorialLessonOutputs(4).isEmpty());
    }
};

QTEST_MAIN(TestTutorialSamples)
#include "tst_tutorialsamples.moc"
