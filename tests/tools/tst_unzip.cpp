/*
 * Runs clsUnZip and the Open Compressed Archive command against archives built on the fly in
 * temporary folders, and checks return codes, last messages, files left on disk and the dialogs
 * shown. The fixture helpers build normal archives, byte-patched archives and oversized
 * zero-filled ones. A ScriptedPrompter records each prompt and feeds the queued answers (files,
 * text, Yes/No, cancel) in order, so dialogs run without a user. Most checks compare treeOf of a
 * folder with an exact list, so any stray or escaped file fails the test. Each *_data function
 * fills columns with rows, and its matching slot fetches them.
 */
#include "BombFixtures.h"
#include "Mdl_Opts.h"
#include "OpenCompressedArchive.h"
#include "ScriptedPrompter.h"
#include "ZipFixtures.h"
#include "clsUnZip.h"
#include "clsZip.h"
#include "mZip.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace tvl;
using namespace tvl::test;

using Members = QList<FixtureMember>;
using Files = QMap<QString, QByteArray>;

// Each private slot is one QTest case, run in declaration order; a slot with a _data partner runs
// once per row.
class TestUnZip : public QObject {
    Q_OBJECT
private slots:
    void newObject()
    {
        // A default-built object must already hold these settings, because Unzip is called
        // elsewhere with nothing set but the archive and the folder.
        clsUnZip u;
        QVERIFY(u.HonorDirectories());
        QVERIFY(u.OverWriteFiles());
        QVERIFY(u.CaseSensitive());
        QCOMPARE(u.MessageLevel(), 2);
        QVERIFY(!u.ExtractNewer() && !u.SpaceToUnderScore() && !u.PromptOverwrite() && !u.WriteToStdOut());
        QVERIFY(!u.TestZip() && !u.ExtractOnlyNewer() && !u.DisplayComment() && !u.ConvertCRtoCRLF());
        QVERIFY(!u.Verbose());
        QCOMPARE(u.ExtractList(), 0);
        QCOMPARE(u.Privilege(), 0);
        QVERIFY(u.ZipFileName().isEmpty());
        QVERIFY(u.ExtractDir().isEmpty());
        QCOMPARE(u.GetLastMessage(), QString());
    }

    void unzipArgumentsReplaceStoredOnlyWhenGiven()
    {
        QTemporaryDir tmp;
        QVERIFY(makeArchive(tmp.filePath("one.zip"), {{"one.txt", "1"}}));
        QVERIFY(makeArchive(tmp.filePath("two.zip"), {{"two.txt", "2"}}));
        clsUnZip u;
        u.setZipFileName(tmp.filePath("one.zip"));
        u.setExtractDir(tmp.filePath("out"));
        // Empty arguments mean "use what is stored", so this extracts one.zip into out.
        QCOMPARE(u.Unzip(QString(), QString()), 0);
        // A given archive name replaces the stored one and is kept afterwards, while the empty
        // folder argument leaves the stored out in place; both archives' files therefore end up
        // together.
        QCOMPARE(u.Unzip(tmp.filePath("two.zip"), QString()), 0);
        QCOMPARE(u.ZipFileName(), tmp.filePath("two.zip"));
        QCOMPARE(u.ExtractDir(), tmp.filePath("out"));
        QCOMPARE(treeOf(tmp.filePath("out")), (QStringList{"one.txt", "two.txt"}));
    }

    void sixteenBitValuesOverflow()
    {
        ScriptedPrompter p;
        QTemporaryDir tmp;
        QVERIFY(makeArchive(tmp.filePath("a.zip"), {{"a.txt", "a"}}));
        clsUnZip u;
        // 40000 is above 32767, the largest signed 16-bit value, so the run must refuse it rather
        // than let it wrap.
        u.setMessageLevel(40000);
        QVERIFY(u.Unzip(tmp.filePath("a.zip"), tmp.filePath("out")) != 0);
        // Exactly one error prompt is expected, and no file may be written before the refusal.
        QCOMPARE(p.calls().size(), 1);
        QCOMPARE(p.calls().first().caption, QStringLiteral("Error while Uncompressing Archive"));
        QVERIFY(!QFileInfo::exists(tmp.filePath("out/a.txt")));
        QVERIFY(!u.GetLastMessage().isEmpty());
    }

    // Hand-made archives with hostile or awkward names. Whatever the names say, everything
    // lands below the target folder; "outside" and the folder above stay as they were.
    void craftedArchives_data()
    {
        // Each row gives the raw member names, whether folder names are kept, the files expected
        // below the target with their contents, and the expected return code.
        QTest::addColumn<Members>("members");
        QTest::addColumn<bool>("honorDirs");
        QTest::addColumn<Files>("expected");
        QTest::addColumn<int>("result");

        // Climbing parts are dropped rather than resolved, so "../x" becomes "x" inside the
        // target.
        QTest::newRow("../x") << Members{{"../x", "X"}} << true << Files{{"x", "X"}} << 0;
        QTest::newRow("../../outside/x") << Members{{"../../outside/x", "X"}} << true
                                         << Files{{"outside/x", "X"}} << 0;
        QTest::newRow("/abs") << Members{{"/abs", "A"}} << true << Files{{"abs", "A"}} << 0;
        // With folders off, only the last name part survives, so "/etc/abs" becomes "abs".
        QTest::newRow("/etc/abs flat") << Members{{"/etc/abs", "A"}} << false << Files{{"abs", "A"}} << 0;
        QTest::newRow("a\\..\\..\\x") << Members{{"a\\..\\..\\x", "W"}} << true << Files{{"x", "W"}} << 0;
        // Backslashes count as separators and the drive prefix is dropped, so the folders are kept
        // below the target.
        QTest::newRow("windows folders") << Members{{"C:\\dir\\sub\\y.txt", "Y"}} << true
                                         << Files{{"dir/sub/y.txt", "Y"}} << 0;
        QTest::newRow("windows folders flat") << Members{{"dir\\sub\\y.txt", "Y"}} << false
                                              << Files{{"y.txt", "Y"}} << 0;
        // The third field makes "link" a link member pointing at "../../outside". The expected
        // tree has no link, and "link/evil.txt" still lands inside, so the call returns
        // UnzipWarning instead of 0.
        QTest::newRow("symbolic link")
            << Members{{"link", "", "../../outside"}, {"link/evil.txt", "E"}, {"plain.txt", "P"}} << true
            << Files{{"link/evil.txt", "E"}, {"plain.txt", "P"}} << int(UnzipWarning);
        QTest::newRow("nested folders") << Members{{"d1/", ""}, {"d1/d2/f.txt", "F"}, {"top.txt", "T"}} << true
                                        << Files{{"d1/d2/f.txt", "F"}, {"top.txt", "T"}} << 0;
        QTest::newRow("nested folders flat") << Members{{"d1/", ""}, {"d1/d2/f.txt", "F"}, {"top.txt", "T"}}
                                             << false << Files{{"f.txt", "F"}, {"top.txt", "T"}} << 0;
        // Two members flatten to one name; the later one is renamed to x_0.txt instead of
        // replacing the first.
        QTest::newRow("duplicate names flat") << Members{{"a/x.txt", "first"}, {"b/x.txt", "second"}} << false
                                              << Files{{"x.txt", "first"}, {"x_0.txt", "second"}} << 0;
        // libzip will not write two equal names; "x.tx!" is patched into "x.txt" afterwards.
        QTest::newRow("duplicate names") << Members{{"x.txt", "first"}, {"x.tx!", "second"}} << true
                                         << Files{{"x.txt", "second"}} << 0;
        // A name made only of climbing parts leaves nothing to write; it is skipped with a warning
        // while ok.txt still arrives.
        QTest::newRow("only climbing parts") << Members{{"../..", "Z"}, {"ok.txt", "O"}} << true
                                             << Files{{"ok.txt", "O"}} << int(UnzipWarning);
    }
    void craftedArchives()
    {
        QFETCH(Members, members);
        QFETCH(bool, honorDirs);
        QFETCH(Files, expected);
        QFETCH(int, result);
        QTemporaryDir tmp;
        const QString target = tmp.filePath("work/target");
        QVERIFY(QDir().mkpath(target));
        QVERIFY(writeFile(tmp.filePath("outside/keep.txt"), "keep"));
        // The same archive path is rebuilt for every row, and its bytes are rewritten next.
        QVERIFY(makeArchive(tmp.filePath("work/crafted.zip"), members));
        // The replace only matters for the "duplicate names" row. It patches every occurrence in
        // the file, so both of the member's name fields read "x.txt" afterwards.
        QVERIFY(writeFile(tmp.filePath("work/crafted.zip"),
                          readFile(tmp.filePath("work/crafted.zip")).replace("x.tx!", "x.txt")));

        clsUnZip u;
        u.setHonorDirectories(honorDirs);
        QCOMPARE(u.Unzip(tmp.filePath("work/crafted.zip"), target), result);

        // QMap keys come back sorted, so this list lines up with treeOf's output.
        QStringList expectedTree = expected.keys();
        // The whole temporary tree is listed: the untouched outside file, the archive, and only
        // the expected files under work/target. Any file written elsewhere breaks the comparison.
        QStringList outside{"outside/keep.txt", "work/crafted.zip"};
        for (const QString& f : expectedTree)
            outside << QStringLiteral("work/target/") + f;
        // Sorting is needed because the prefixed target paths were appended after the two fixed
        // entries.
        outside.sort();
        QCOMPARE(treeOf(tmp.path()), outside);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(readFile(target + QLatin1Char('/') + it.key()), it.value());
        // This check runs for every row, including those whose names aim at "outside".
        QCOMPARE(readFile(tmp.filePath("outside/keep.txt")), QByteArray("keep"));
        // A non-zero code must come with a reason the caller can show.
        if (result != 0)
            QVERIFY(!u.GetLastMessage().isEmpty());
    }

    // With folder names off, members of one name all arrive: the later ones take the
    // auto-rename name, stepping over names of the archive and files already in the folder.
    void flatSameNamesAllArrive_data()
    {
        // The before column lists files placed in the target ahead of extraction; members are
        // written in archive order.
        QTest::addColumn<Members>("members");
        QTest::addColumn<Files>("before");
        QTest::addColumn<Files>("expected");
        QTest::newRow("two folders, one name")
            << Members{{"a/report.txt", "A"}, {"b/report.txt", "B"}} << Files{}
            << Files{{"report.txt", "A"}, {"report_0.txt", "B"}};
        QTest::newRow("renamed name also in the archive")
            << Members{{"a/r.txt", "A"}, {"b/r.txt", "B"}, {"r_0.txt", "C"}, {"c/r.txt", "D"}} << Files{}
            << Files{{"r.txt", "A"}, {"r_0.txt", "B"}, {"r_0_0.txt", "C"}, {"r_1.txt", "D"}};
        // The user agreed to replace files of a member's own name, not others.
        QTest::newRow("files already in the folder")
            << Members{{"a/r.txt", "A"}, {"b/r.txt", "B"}} << Files{{"r.txt", "old"}, {"r_0.txt", "keep"}}
            << Files{{"r.txt", "A"}, {"r_0.txt", "keep"}, {"r_1.txt", "B"}};
    }
    void flatSameNamesAllArrive()
    {
        QFETCH(Members, members);
        QFETCH(Files, before);
        QFETCH(Files, expected);
        QTemporaryDir tmp;
        const QString target = tmp.filePath("target");
        QVERIFY(QDir().mkpath(target));
        // The existing files are written first, so the renaming has to step over them as well as
        // over names from the archive.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QVERIFY(writeFile(target + QLatin1Char('/') + it.key(), it.value()));
        QVERIFY(makeArchive(tmp.filePath("same.zip"), members));
        clsUnZip u;
        u.setHonorDirectories(false);
        QCOMPARE(u.Unzip(tmp.filePath("same.zip"), target), 0);
        // Listing the whole target also proves that no extra rename copies were left behind.
        QCOMPARE(treeOf(target), QStringList(expected.keys()));
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(readFile(target + QLatin1Char('/') + it.key()), it.value());
    }

    // Archives that claim far more than the disk holds are refused before a byte is written,
    // whatever their size on disk.
    void bombsRefusedBeforeWriting_data()
    {
        QTest::addColumn<QString>("kind");
        // Both rows must fail with the disk-space code. They differ in how the oversized total is
        // reached.
        QTest::newRow("10 GB member in 10 MB") << "member";
        QTest::newRow("one block listed 64 times") << "block";
    }
    void bombsRefusedBeforeWriting()
    {
        QFETCH(QString, kind);
        QTemporaryDir tmp;
        const QString archive = tmp.filePath("bomb.zip");
        if (kind == QLatin1String("member")) {
            const DeflatedZeros ten = deflatedZeros(1 << 20, 10240);
            QCOMPARE(ten.size, quint64(10) << 30);
            QVERIFY(writeBlockArchive(archive, ten, {"zeros.bin"}));
        } else {
            // One 100 MiB deflated block is listed under 64 names, so the directory claims 6400
            // MiB while the file stays small.
            const DeflatedZeros block = deflatedZeros(1 << 20, 100);
            QList<QByteArray> names;
            for (int i = 0; i < 64; ++i)
                names << QByteArray("copy") + QByteArray::number(i) + ".bin";
            QVERIFY(writeBlockArchive(archive, block, names));
        }
        // Both archives are under 11 MiB on disk, so only the stated sizes can reveal the total.
        QVERIFY(QFileInfo(archive).size() < (qint64(11) << 20));
        const QString target = tmp.filePath("target");
        QVERIFY(QDir().mkpath(target));
        // The free-space probe is faked to report 1 GiB, which is also the figure the message must
        // print as "1.0 GB".
        setFreeSpaceProbe([](const QString&) { return qint64(1) << 30; });
        clsUnZip u;
        QElapsedTimer timer;
        timer.start();
        const qint32 result = u.Unzip(archive, target);
        const qint64 ms = timer.elapsed();
        // The probe is reset at once so that later tests see the real free space.
        setFreeSpaceProbe({});
        qInfo("%s refused in %lld ms", qPrintable(kind), ms);
        // The disk code, the "Nothing was extracted" text and the empty target together show the
        // refusal came before any write.
        QCOMPARE(result, qint32(UnzipDisk));
        QVERIFY2(u.GetLastMessage().contains(QStringLiteral("Nothing was extracted")),
                 qPrintable(u.GetLastMessage()));
        QVERIFY(u.GetLastMessage().contains(QStringLiteral("1.0 GB")));
        QVERIFY(treeOf(target).isEmpty());
        // The 5 s limit assumes no data is inflated; inflating gigabytes of zeros would take far
        // longer.
        QVERIFY2(ms < 5000, "the refusal should come before any data is read");
    }

    // A member's data may not outgrow the size its directory entry states: the space check
    // went by that size.
    void memberLargerThanStatedIsStopped()
    {
        QTemporaryDir tmp;
        // Eight 1 MiB chunks give 8 MiB of real data, but the directory entry is patched to state
        // 1000 bytes.
        DeflatedZeros lying = deflatedZeros(1 << 20, 8);
        lying.size = 1000;
        QVERIFY(writeBlockArchive(tmp.filePath("liar.zip"), lying, {"small.bin"}));
        QVERIFY(makeArchive(tmp.filePath("honest.zip"), {{"fine.txt", "fine"}}));
        clsUnZip u;
        const QString target = tmp.filePath("target");
        // Extraction must stop once the data passes the stated size, return UnzipError, and leave
        // no partial file in the target.
        QCOMPARE(u.Unzip(tmp.filePath("liar.zip"), target), qint32(UnzipError));
        QVERIFY2(u.GetLastMessage().contains(QStringLiteral("larger than the archive states")),
                 qPrintable(u.GetLastMessage()));
        QVERIFY(treeOf(target).isEmpty());
    }

    void progressByBytesAndCancel()
    {
        QTemporaryDir tmp;
        const QString archive = tmp.filePath("three.zip");
        // Two 300000-byte members plus the one-byte c.bin give a total of 600001 bytes.
        QVERIFY(
            makeArchive(archive, {{"a.bin", noise(300000, 1)}, {"b.bin", noise(300000, 2)}, {"c.bin", "c"}}));
        QList<QPair<qint64, qint64>> seen;
        clsUnZip u;
        // The callback receives bytes done and total bytes; returning true lets the extraction go
        // on.
        u.setProgress([&](qint64 done, qint64 total) {
            seen.append({done, total});
            return true;
        });
        QCOMPARE(u.Unzip(archive, tmp.filePath("all")), 0);
        // More than three calls show that progress is reported within members and not only once
        // per member.
        QVERIFY(seen.size() > 3);
        for (qsizetype i = 1; i < seen.size(); ++i)
            QVERIFY(seen[i].first >= seen[i - 1].first);
        // The last report must be exactly done == total, measured in bytes and not in members.
        QCOMPARE(seen.last(), qMakePair(qint64(600001), qint64(600001)));

        int calls = 0;
        // The first call returns true and the second, still within a.bin's 300000 bytes, returns
        // false.
        u.setProgress([&](qint64, qint64) { return ++calls < 2; }); // Cancel inside a.bin
        QCOMPARE(u.Unzip(archive, tmp.filePath("cancelled")), qint32(UnzipCancelled));
        QVERIFY(u.GetLastMessage().contains(QStringLiteral("cancelled")));
        // After a cancel, even the partly written a.bin must be gone.
        QVERIFY(treeOf(tmp.filePath("cancelled")).isEmpty());
    }

    // Links already in the target folder are never followed out of it.
    void existingLinksInTarget()
    {
        QTemporaryDir tmp;
        const QString target = tmp.filePath("target");
        QVERIFY(QDir().mkpath(target));
        QVERIFY(writeFile(tmp.filePath("outside/victim.txt"), "victim"));
        // target/dir is a link to the outside folder and target/file.txt a link to the victim
        // file, so writing through either would change files outside.
        QVERIFY(QFile::link(tmp.filePath("outside"), target + QStringLiteral("/dir")));
        QVERIFY(QFile::link(tmp.filePath("outside/victim.txt"), target + QStringLiteral("/file.txt")));
        QVERIFY(makeArchive(tmp.filePath("a.zip"), {{"dir/victim.txt", "pwned"}, {"file.txt", "replaced"}}));

        clsUnZip u;
        // The member below the linked folder makes the run fail, and the message names "dir".
        QCOMPARE(u.Unzip(tmp.filePath("a.zip"), target), qint32(UnzipError));
        QCOMPARE(readFile(tmp.filePath("outside/victim.txt")), QByteArray("victim"));
        // file.txt is replaced by a regular file holding the new data, while the file the link
        // pointed to keeps "victim".
        QVERIFY(!QFileInfo(target + QStringLiteral("/file.txt")).isSymLink());
        QCOMPARE(readFile(target + QStringLiteral("/file.txt")), QByteArray("replaced"));
        QVERIFY(u.GetLastMessage().contains(QStringLiteral("dir")));
    }

    // A member whose data is damaged leaves the file it would replace whole.
    void damagedMemberKeepsExistingFile()
    {
        QTemporaryDir tmp;
        const QString archive = tmp.filePath("bad.zip");
        // ZIP_CM_STORE keeps the data uncompressed, so the 1000 'd' bytes can be found verbatim in
        // the archive and damaged in place.
        QVERIFY(makeArchive(archive, {{"data.txt", QByteArray(1000, 'd')}}, ZIP_CM_STORE));
        QByteArray bytes = readFile(archive);
        const qsizetype at = bytes.indexOf(QByteArray(1000, 'd'));
        QVERIFY(at > 0);
        // One byte in the middle is changed, so the member no longer reads back as it was written.
        bytes[at + 500] = 'X';
        QVERIFY(writeFile(archive, bytes));
        QVERIFY(writeFile(tmp.filePath("out/data.txt"), "precious"));

        clsUnZip u;
        QCOMPARE(u.Unzip(archive, tmp.filePath("out")), qint32(UnzipError));
        QCOMPARE(readFile(tmp.filePath("out/data.txt")), QByteArray("precious"));
        // The unchanged contents and the single entry show that the existing file was kept and no
        // temporary file was left beside it.
        QCOMPARE(treeOf(tmp.filePath("out")), QStringList{"data.txt"});
        QVERIFY(u.GetLastMessage().contains(QStringLiteral("data.txt")));
    }

    void notAnArchive_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("exists");
        // The three rows are a missing file, plain text, and a file that stops after a few header
        // bytes; each must give UnzipNoZip.
        QTest::newRow("missing") << QByteArray() << false;
        QTest::newRow("text") << QByteArray("hello, not a zip") << true;
        QTest::newRow("cut short") << QByteArray("PK\x03\x04\x14\x00\x00\x00") << true;
    }
    void notAnArchive()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, exists);
        QTemporaryDir tmp;
        if (exists)
            QVERIFY(writeFile(tmp.filePath("x.zip"), content));
        clsUnZip u;
        // The out folder must not be created for an archive that cannot be opened.
        QCOMPARE(u.Unzip(tmp.filePath("x.zip"), tmp.filePath("out")), qint32(UnzipNoZip));
        QVERIFY(!u.GetLastMessage().isEmpty());
        QVERIFY(treeOf(tmp.filePath("out")).isEmpty());
    }

    // An archive written with a password gives its files only with that password; the
    // reader asks (masked) until it gets the right one or none.
    void encryptedArchive()
    {
        QTemporaryDir tmp;
        // The image is a "BM" prefix followed by 50000 bytes of noise, large enough that wrong
        // decryption cannot match by chance.
        const QByteArray image = QByteArray("BM") + noise(50000);
        QVERIFY(writeFile(tmp.filePath("secret.bmp"), image));
        QVERIFY(writeFile(tmp.filePath("secret.tvlc"), "cfg"));
        clsZip z;
        // The writer takes its password from this callback and not from a dialog.
        z.PasswordRequest = [](QString& pw, qint32, bool, bool&) { pw = QStringLiteral("open sesame"); };
        z.setEncrypt(true);
        z.setZipFile(tmp.filePath("s.zip"));
        z.AddFileSpec(tmp.filePath("secret.bmp"));
        z.AddFileSpec(tmp.filePath("secret.tvlc"));
        z.Zip();
        QVERIFY2(z.Success(), qPrintable(z.LastError()));

        {
            ScriptedPrompter p;
            // Answers are queued in order: first a wrong password, then the right one.
            p.answerText(QStringLiteral("wrong"));
            p.answerText(QStringLiteral("open sesame"));
            clsUnZip u;
            QCOMPARE(u.Unzip(tmp.filePath("s.zip"), tmp.filePath("ok")), 0);
            QCOMPARE(readFile(tmp.filePath("ok/secret.bmp")), image);
            QCOMPARE(readFile(tmp.filePath("ok/secret.tvlc")), QByteArray("cfg"));
            // The good password is tried again for the next member before asking.
            QCOMPARE(p.calls().size(), 2);
            QCOMPARE(p.calls().at(0).kind, QStringLiteral("input"));
            QCOMPARE(p.calls().at(0).text, QStringLiteral("Please Enter The Password!"));
        }
        {
            ScriptedPrompter p;
            // Both queued answers are cancels. The run must end with the bad-password code and
            // write nothing.
            p.cancel();
            p.cancel();
            clsUnZip u;
            QCOMPARE(u.Unzip(tmp.filePath("s.zip"), tmp.filePath("none")), qint32(UnzipBadPassword));
            QVERIFY(treeOf(tmp.filePath("none")).isEmpty());
            QVERIFY(u.GetLastMessage().contains(QStringLiteral("password")));
        }
    }

    // A password longer than the buffer is cut the same way by writer and reader.
    void longPasswordIsCutAlike()
    {
        QTemporaryDir tmp;
        const QString longPassword = QString(300, QLatin1Char('p'));
        QVERIFY(writeFile(tmp.filePath("x.txt"), "x"));
        clsZip z;
        z.PasswordRequest = [&](QString& pw, qint32, bool, bool&) { pw = longPassword; };
        z.setEncrypt(true);
        z.setZipFile(tmp.filePath("l.zip"));
        z.AddFileSpec(tmp.filePath("x.txt"));
        z.Zip();
        QVERIFY2(z.Success(), qPrintable(z.LastError()));
        // Opening with exactly 255 'p' characters shows that the writer kept only the first 255.
        QCOMPARE(readArchive(tmp.filePath("l.zip"), QByteArray(255, 'p').constData()).value("x.txt"),
                 QByteArray("x"));

        ScriptedPrompter p;
        // The reader gets the full 300 characters and must cut them the same way to open the file.
        p.answerText(longPassword);
        clsUnZip u;
        QCOMPARE(u.Unzip(tmp.filePath("l.zip"), tmp.filePath("out")), 0);
        QCOMPARE(readFile(tmp.filePath("out/x.txt")), QByteArray("x"));
    }

    void overwriteChoices()
    {
        QTemporaryDir tmp;
        QVERIFY(makeArchive(tmp.filePath("a.zip"), {{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "new c"}}));
        // Only a.txt and b.txt exist beforehand, so c.txt never collides.
        const auto prepare = [&](const QString& dir) {
            writeFile(dir + QStringLiteral("/a.txt"), "old a");
            writeFile(dir + QStringLiteral("/b.txt"), "old b");
        };
        {   // never overwrite
            prepare(tmp.filePath("never"));
            clsUnZip u;
            // With overwriting off and no prompt, existing files are kept silently while new names
            // are still written.
            u.setOverWriteFiles(false);
            QCOMPARE(u.Unzip(tmp.filePath("a.zip"), tmp.filePath("never")), 0);
            QCOMPARE(readFile(tmp.filePath("never/a.txt")), QByteArray("old a"));
            QCOMPARE(readFile(tmp.filePath("never/c.txt")), QByteArray("new c"));
        }
        {   // ask: No for a, Yes for b
            ScriptedPrompter p;
            // Answers are used in member order, so a gets No and b gets Yes.
            p.answer(MsgAnswer::No);
            p.answer(MsgAnswer::Yes);
            prepare(tmp.filePath("ask"));
            clsUnZip u;
            u.setOverWriteFiles(false);
            u.setPromptOverwrite(true);
            QCOMPARE(u.Unzip(tmp.filePath("a.zip"), tmp.filePath("ask")), 0);
            QCOMPARE(readFile(tmp.filePath("ask/a.txt")), QByteArray("old a"));
            QCOMPARE(readFile(tmp.filePath("ask/b.txt")), QByteArray("new b"));
            // c.txt did not exist, so only two questions are asked.
            QCOMPARE(p.calls().size(), 2);
            QVERIFY(p.calls().at(0).text.startsWith(QStringLiteral("Overwrite ")));
            QVERIFY(p.calls().at(0).caption.endsWith(QStringLiteral(" - File Already Exists!")));
            QCOMPARE(p.calls().at(0).icon, MsgIcon::Exclamation);
        }
    }

    void testAndListDoNotWrite()
    {
        QTemporaryDir tmp;
        QVERIFY(makeArchive(tmp.filePath("a.zip"), {{"d/a.txt", "a"}}));
        clsUnZip u;
        // Test mode reads the archive and reports "OK" in the last message but writes nothing.
        u.setTestZip(true);
        QCOMPARE(u.Unzip(tmp.filePath("a.zip"), tmp.filePath("out")), 0);
        QVERIFY(u.GetLastMessage().contains(QStringLiteral("OK")));
        u.setTestZip(false);
        u.setExtractList(1);
        // The empty arguments reuse the archive and folder stored by the previous call; list mode
        // must not create out either.
        QCOMPARE(u.Unzip(QString(), QString()), 0);
        QVERIFY(!QFileInfo::exists(tmp.filePath("out")));
    }

    // ----- the "Open Compressed Archive" command -----

    void openCommandExtractsFlat()
    {
        QTemporaryDir tmp;
        QVERIFY(makeArchive(tmp.filePath("pack.zip"), {{"img/secret.bmp", "BM"}, {"cfg/secret.tvlc", "C"}}));
        QVERIFY(QDir().mkpath(tmp.filePath("dest/sub")));
        // Opts is shared option state read by the command; it points at the temporary folder so
        // nothing outside it is touched.
        Opts.KeyImgDir = tmp.path();
        ScriptedPrompter p;
        p.answerFiles({tmp.filePath("pack.zip")});
        p.answerText(tmp.filePath("dest"));
        // With a null owner, no widget is disabled or re-enabled.
        OpenCompressedArchive(nullptr);
        // A folder with only subfolders is not warned about.
        QCOMPARE(p.calls().size(), 3);
        QCOMPARE(p.calls().at(0).kind, QStringLiteral("open"));
        QCOMPARE(p.calls().at(0).caption, QStringLiteral("Open Compressed Archive"));
        QCOMPARE(p.calls().at(1).kind, QStringLiteral("folder"));
        QCOMPARE(p.calls().at(1).text, QStringLiteral("Please select a Folder to Extract the Archive's Contents."));
        QCOMPARE(p.calls().at(2).text,
                 QStringLiteral("Contents in the Compressed Archive, were Successfully Uncompressed and Extracted!"));
        QCOMPARE(p.calls().at(2).icon, MsgIcon::Information);
        // The img/ and cfg/ folders of the members are dropped, so both files land directly in
        // dest.
        QCOMPARE(treeOf(tmp.filePath("dest")), (QStringList{"secret.bmp", "secret.tvlc"}));
    }

    // Whatever the folder holds that a member could replace is warned about: plain files, and
    // hidden files and links too (a dot-file is the user's configuration). No leaves it all as it
    // was; Yes replaces the entry itself, never what a link points to.
    void openCommandWarnsAboutExistingFiles_data()
    {
        QTest::addColumn<QString>("existing");
        // Each row pre-creates one entry in dest under the same name as the only member.
        QTest::newRow("plain file") << "a.txt";
        QTest::newRow("dot-file") << ".profile";
        QTest::newRow("link") << "link";
        QTest::newRow("broken link") << "broken";
    }
    void openCommandWarnsAboutExistingFiles()
    {
        QFETCH(QString, existing);
        QTemporaryDir tmp;
        QVERIFY(makeArchive(tmp.filePath("pack.zip"), {{existing.toUtf8(), "new"}}));
        QVERIFY(writeFile(tmp.filePath("mine"), "PATH=$HOME/bin:$PATH"));
        QVERIFY(QDir().mkpath(tmp.filePath("dest")));
        const QString target = tmp.filePath("dest/") + existing;
        // "link" points at the existing file "mine"; "broken" points at "gone", which is never
        // created.
        if (existing == QLatin1String("link") || existing == QLatin1String("broken"))
            QVERIFY(QFile::link(tmp.filePath(existing == QLatin1String("link") ? "mine" : "gone"), target));
        else
            QVERIFY(writeFile(target, "old"));
        // The listing and contents are captured now so that the No answer can be proved to change
        // nothing.
        const QStringList before = treeOf(tmp.filePath("dest"));
        const QByteArray old = readFile(target);
        const QString warning = QStringLiteral("Warning:\r\nFiles with the same name in the directory, will be "
                                               "overwritten without a prompt.\r\nWould you still like to proceed?");
        {
            ScriptedPrompter p;
            p.answerFiles({tmp.filePath("pack.zip")});
            p.answerText(tmp.filePath("dest"));
            // After the file and folder answers, the third prompt is the overwrite warning,
            // answered No.
            p.answer(MsgAnswer::No);
            OpenCompressedArchive(nullptr);
            QCOMPARE(p.calls().size(), 3);
            QCOMPARE(p.calls().at(2).text, warning);
            QCOMPARE(p.calls().at(2).icon, MsgIcon::Question);
            QCOMPARE(treeOf(tmp.filePath("dest")), before);
            QCOMPARE(readFile(target), old);
        }
        {
            ScriptedPrompter p;
            p.answerFiles({tmp.filePath("pack.zip")});
            p.answerText(tmp.filePath("dest"));
            p.answer(MsgAnswer::Yes);
            QWidget owner;
            // A real owner widget is passed, and it must be enabled again once the command
            // finishes.
            OpenCompressedArchive(&owner);
            QVERIFY(owner.isEnabled());
            // Four prompts: file, folder, warning and success.
            QCOMPARE(p.calls().size(), 4);
            QVERIFY(p.saw(QStringLiteral("Successfully Uncompressed")));
            QCOMPARE(readFile(target), QByteArray("new"));
            QVERIFY(!QFileInfo(target).isSymLink());
            // The file the link pointed to keeps its content, so only the link entry itself was
            // replaced.
            QCOMPARE(readFile(tmp.filePath("mine")), QByteArray("PATH=$HOME/bin:$PATH"));
        }
    }

    void openCommandEarlyEnds_data()
    {
        QTest::addColumn<QString>("archive"); // "" = dialog cancelled
        QTest::addColumn<QString>("message");
        // An empty archive column means the open dialog is cancelled instead of answered.
        QTest::newRow("dialog cancelled") << "" << "No file was selected.";
        QTest::newRow("missing archive") << "gone.zip" << "The file gone.zip does not to exist.";
        QTest::newRow("empty archive file") << "empty.zip" << "The file empty.zip appears to be empty.";
    }
    void openCommandEarlyEnds()
    {
        QFETCH(QString, archive);
        QFETCH(QString, message);
        QTemporaryDir tmp;
        // empty.zip is written for every row but only opened in the "empty archive file" row.
        QVERIFY(writeFile(tmp.filePath("empty.zip"), QByteArray()));
        ScriptedPrompter p;
        if (archive.isEmpty())
            p.cancel();
        else
            p.answerFiles({tmp.filePath(archive)});
        OpenCompressedArchive(nullptr);
        // Two prompts: the open dialog and one exclamation message; no folder dialog follows.
        QCOMPARE(p.calls().size(), 2);
        QCOMPARE(p.calls().at(1).text, message);
        QCOMPARE(p.calls().at(1).icon, MsgIcon::Exclamation);
    }

    void openCommandFolderCancelled()
    {
        QTemporaryDir tmp;
        QVERIFY(makeArchive(tmp.filePath("pack.zip"), {{"a.txt", "a"}}));
        ScriptedPrompter p;
        p.answerFiles({tmp.filePath("pack.zip")});
        // An empty text answer cancels the folder dialog, after which nothing more is shown.
        p.answerText(QString());
        OpenCompressedArchive(nullptr);
        QCOMPARE(p.calls().size(), 2);
    }

    // A failed extraction is shown as a failure with its reason, never as a success.
    void openCommandReportsFailure()
    {
        QTemporaryDir tmp;
        QVERIFY(writeFile(tmp.filePath("fake.zip"), "this is no archive"));
        QVERIFY(QDir().mkpath(tmp.filePath("dest")));
        ScriptedPrompter p;
        p.answerFiles({tmp.filePath("fake.zip")});
        p.answerText(tmp.filePath("dest"));
        OpenCompressedArchive(nullptr);
        // The third prompt must be an exclamation naming the archive, and no success text may
        // appear.
        QCOMPARE(p.calls().size(), 3);
        QCOMPARE(p.calls().at(2).icon, MsgIcon::Exclamation);
        QVERIFY(p.calls().at(2).text.contains(QStringLiteral("fake.zip")));
        QVERIFY(!p.saw(QStringLiteral("Successfully")));
    }
};

// QTEST_MAIN builds the application object the QWidget in the link tests needs, then runs every
// slot.
QTEST_MAIN(TestUnZip)
#include "tst_unzip.moc"
