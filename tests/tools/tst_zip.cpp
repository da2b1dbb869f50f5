/*
 * Exercises clsZip as a black box: each slot sets properties and file specs on a fresh object,
 * calls Zip or Delete, then checks Success, LastResult and LastError and reads the archive back
 * with the ZipFixtures helpers. The Progress, Cancel, PasswordRequest and CommentRequest handlers
 * are plain callables that the tests fill with lambdas to record or steer each call. Failure cases
 * also compare the bytes of any existing archive or file before and after, and list the output
 * folder, so a failed run must leave disk as it was. Two tests change process-wide state (the
 * clock given to setClock, and the current folder that BasePath sets) and put it back with scope
 * guards.
 */
#include "Clock.h"
#include "ZipFixtures.h"
#include "clsZip.h"

#include <QDateTime>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <utime.h>

using namespace tvl;
using namespace tvl::test;

namespace {
// A clock on which every reading is 10 ms after the one before, so that every block the
// writer handles counts as "a while later".
class SteppingClock final : public Clock {
public:
    // Each call adds 10 before returning, so the readings go 10, 20, 30 and so on.
    quint32 tickCount() override { return m_now += 10; }

private:
    // Starts at zero, so the first reading a caller sees is 10.
    quint32 m_now = 0;
};
} // namespace

// Every slot builds its own clsZip and QTemporaryDir, so no archive or spec list carries over from
// one test to the next.
class TestZip : public QObject {
    Q_OBJECT
private slots:
    // Pins the defaults: no specs, level 2, and folder names and directory entries both left out,
    // which shows up as fNoDirEntries and fJunkDir set to 1.
    void newObject()
    {
        clsZip z;
        QVERIFY(z.Success());
        QCOMPARE(z.FileSpecCount(), 0);
        QVERIFY(!z.StoreFolderNames());
        QVERIFY(!z.StoreDirectories());
        QVERIFY(!z.RecurseSubDirs());
        QVERIFY(!z.Encrypt());
        QVERIFY(!z.ReplaceArchive());
        QCOMPARE(z.MessageLevel(), 2);
        QCOMPARE(z.Options().fNoDirEntries, 1);
        QCOMPARE(z.Options().fJunkDir, 1);
        QCOMPARE(z.Options().fRecurse, 0);
        QCOMPARE(z.Options().fLevel, 0);
    }

    // Checks how each boolean property maps onto the option fields, including the inverted ones
    // and recursion, which is stored as 2 rather than 1.
    void propertyEncodings()
    {
        clsZip z;
        z.setEncrypt(true);
        QCOMPARE(z.Options().fEncrypt, 1);
        z.setRecurseSubDirs(true);
        QCOMPARE(z.Options().fRecurse, 2);
        QVERIFY(z.RecurseSubDirs());
        z.setStoreDirectories(true);
        QVERIFY(z.StoreDirectories());
        QCOMPARE(z.Options().fNoDirEntries, 0);
        z.setStoreFolderNames(true);
        QCOMPARE(z.Options().fJunkDir, 0);

        // AddComment is a separate flag: setting it leaves Encrypt on, and clearing Encrypt
        // afterwards leaves it on.
        z.setAddComment(true);
        QVERIFY(z.AddComment());
        QVERIFY(z.Encrypt()); // untouched by the comment flag
        z.setEncrypt(false);
        QVERIFY(z.AddComment());

        // Freshen sets only fFreshen, not fUpdate.
        z.setFreshenFiles(true);
        QCOMPARE(z.Options().fFreshen, 1);
        QCOMPARE(z.Options().fUpdate, 0);

        // Level 0 turns verbose on; an out-of-range 5 gives the same reading as 0; level 1 swaps
        // verbose for quiet.
        z.setMessageLevel(0);
        QCOMPARE(z.Options().fVerbose, 1);
        QCOMPARE(z.Options().fQuiet, 0);
        QCOMPARE(z.MessageLevel(), 0);
        z.setMessageLevel(5);
        QCOMPARE(z.Options().fVerbose, 1);
        QCOMPARE(z.MessageLevel(), 0);
        z.setMessageLevel(1);
        QCOMPARE(z.Options().fVerbose, 0);
        QCOMPARE(z.Options().fQuiet, 1);
        QCOMPARE(z.MessageLevel(), 1);
        z.setMessageLevel(2);
        QCOMPARE(z.MessageLevel(), 2);

        z.setAllowAppend(true);
        QVERIFY(z.AllowAppend());
        QCOMPARE(z.Options().fGrow, 1);
    }

    // Specs are numbered from 1: index 0 and the index one past the last both give an empty
    // string, not an error.
    void fileSpecList()
    {
        clsZip z;
        QCOMPARE(z.AddFileSpec(QStringLiteral("/a")), 0);
        QCOMPARE(z.AddFileSpec(QStringLiteral("/b")), 0);
        QCOMPARE(z.FileSpecCount(), 2);
        QCOMPARE(z.FileSpec(1), QStringLiteral("/a"));
        QCOMPARE(z.FileSpec(2), QStringLiteral("/b"));
        QCOMPARE(z.FileSpec(0), QString());
        QCOMPARE(z.FileSpec(3), QString());
        z.ClearFileSpecs();
        QCOMPARE(z.FileSpecCount(), 0);
    }

    // The way the program packs an image with its companions: full paths from several
    // folders, stored without folder names.
    void roundTripWithoutFolderNames()
    {
        // The image gets a "BM" start and 200000 filler bytes; the key file is 3 MB of noise, so
        // at least one member is far larger than a single buffer.
        QTemporaryDir tmp;
        const QByteArray image = QByteArray("BM") + QByteArray(200000, 'x');
        const QByteArray config("configuration bytes");
        const QByteArray big = noise(3 * 1024 * 1024);
        QVERIFY(writeFile(tmp.filePath("images/secret.bmp"), image));
        QVERIFY(writeFile(tmp.filePath("cfg/deep/secret.tvlc"), config));
        QVERIFY(writeFile(tmp.filePath("keys/8bit key.tvlk"), big));

        clsZip z;
        QStringList progress;
        // Every progress call is expected to carry a count of 1; the messages are gathered so that
        // the lines for each member and for completion can be checked afterwards.
        z.Progress = [&](qint32 count, const QString& msg) {
            QCOMPARE(count, 1);
            progress << msg;
        };
        z.setZipFile(tmp.filePath("out/secret.zip"));
        // The output folder is created here because the test does not expect Zip to create missing
        // folders.
        QDir().mkpath(tmp.filePath("out"));
        z.AddFileSpec(tmp.filePath("images/secret.bmp"));
        z.AddFileSpec(tmp.filePath("cfg/deep/secret.tvlc"));
        z.AddFileSpec(tmp.filePath("keys/8bit key.tvlk"));
        z.Zip();
        QVERIFY2(z.Success(), qPrintable(z.LastError()));
        QCOMPARE(z.LastResult(), 0);

        const auto members = readArchive(tmp.filePath("out/secret.zip"));
        // Only base names come back because StoreFolderNames is off. The list is in sorted order,
        // with '8' before 's', which is how the keys are compared.
        QCOMPARE(members.keys(), (QStringList{"8bit key.tvlk", "secret.bmp", "secret.tvlc"}));
        QCOMPARE(members.value("secret.bmp"), image);
        QCOMPARE(members.value("secret.tvlc"), config);
        QCOMPARE(members.value("8bit key.tvlk"), big);
        // unzipTest gives a second, independent check that the archive is well formed, beyond what
        // readArchive extracts.
        QCOMPARE(unzipTest(tmp.filePath("out/secret.zip")), 0);
        QVERIFY(progress.contains(QStringLiteral("  adding: secret.bmp")));
        QVERIFY(progress.contains(QStringLiteral("  100% done")));
        // Nothing but the archive is left in its folder.
        QCOMPARE(QDir(tmp.filePath("out")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"secret.zip"});
    }

    // Each row must end in ZipNothingToDo: no specs, specs for missing files, a folder without
    // recursion, or a named pipe, which is not treated as a packable file.
    void nothingToPack_data()
    {
        QTest::addColumn<QStringList>("specs");
        QTest::addColumn<bool>("archiveExists");
        QTest::newRow("no spec") << QStringList{} << false;
        QTest::newRow("every file missing") << QStringList{"missing1.bmp", "gone/missing2.tvlc"} << false;
        // This row starts from an existing archive to show that a run with nothing to pack leaves
        // its bytes unchanged, even with ReplaceArchive on.
        QTest::newRow("missing, archive kept") << QStringList{"missing1.bmp"} << true;
        QTest::newRow("folder without recursion") << QStringList{"emptydir"} << false;
        QTest::newRow("a pipe") << QStringList{"fifo"} << false;
    }
    void nothingToPack()
    {
        QFETCH(QStringList, specs);
        QFETCH(bool, archiveExists);
        QTemporaryDir tmp;
        // The empty folder and the FIFO are created for every row, though only their own rows name
        // them.
        QDir().mkpath(tmp.filePath("emptydir"));
        QCOMPARE(::mkfifo(QFile::encodeName(tmp.filePath("fifo")).constData(), 0600), 0);
        const QString archive = tmp.filePath("a.zip");
        QByteArray before;
        if (archiveExists) {
            QVERIFY(makeArchive(archive, {{"old.txt", "old"}}));
            before = readFile(archive);
        }
        clsZip z;
        // ReplaceArchive is on, so the "archive kept" row shows that nothing is removed or
        // rewritten before the files are found to be missing.
        z.setReplaceArchive(true);
        z.setZipFile(archive);
        for (const QString& s : specs)
            z.AddFileSpec(tmp.filePath(s));
        z.Zip();
        QVERIFY(!z.Success());
        QCOMPARE(z.LastResult(), qint32(ZipNothingToDo));
        QVERIFY(!z.LastError().isEmpty());
        if (archiveExists)
            QCOMPARE(readFile(archive), before);
        else
            QVERIFY(!QFileInfo::exists(archive));
    }

    // A handler that cancels leaves an archive that was there byte for byte as it was, and
    // leaves no temporary file behind.
    void cancelKeepsExistingArchive_data()
    {
        // Row 1 cancels before any data is written; row 40 cancels partway through the 8 MB
        // member, once the writer is already deep into it.
        QTest::addColumn<int>("cancelAtCall");
        QTest::newRow("first call") << 1;
        QTest::newRow("inside the large member") << 40;
    }
    void cancelKeepsExistingArchive()
    {
        QFETCH(int, cancelAtCall);
        QTemporaryDir tmp;
        const QString archive = tmp.filePath("pack/secret.zip");
        QDir().mkpath(tmp.filePath("pack"));
        QVERIFY(makeArchive(archive, {{"secret.bmp", "old image"}}));
        const QByteArray before = readFile(archive);
        QVERIFY(writeFile(tmp.filePath("src/secret.bmp"), noise(8 * 1024 * 1024)));
        // With the stepping clock every block counts as a while later, so Cancel is called often
        // enough for a call count of 40 to be reached within one member.
        SteppingClock steps;
        setClock(&steps);
        // QVERIFY returns from the slot on failure, so the guard makes sure the global clock never
        // points at this stack object after the slot ends.
        auto restore = qScopeGuard([] { setClock(nullptr); });

        clsZip z;
        int calls = 0;
        QString firstMessage;
        // The handler records the message of the first call, which should be the member name, and
        // sets cancel once the call count reaches the row's value.
        z.Cancel = [&](const QString& msg, bool& cancel) {
            if (++calls == 1)
                firstMessage = msg;
            cancel = calls >= cancelAtCall;
        };
        z.setReplaceArchive(true);
        z.setZipFile(archive);
        z.AddFileSpec(tmp.filePath("src/secret.bmp"));
        z.Zip();
        QVERIFY(!z.Success());
        QCOMPARE(z.LastResult(), qint32(ZipAborted));
        // Zip must stop at the first cancel, so the number of calls equals the chosen row value
        // exactly.
        QCOMPARE(calls, cancelAtCall);
        QCOMPARE(firstMessage, QStringLiteral("secret.bmp"));
        QCOMPARE(readFile(archive), before);
        // Only the original archive may remain, so any temporary file written next to it must be
        // removed on abort.
        QCOMPARE(QDir(tmp.filePath("pack")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"secret.zip"});
    }

    // Replacing writes the archive afresh; without it the old members stay (update).
    void replaceOrUpdate()
    {
        QTemporaryDir tmp;
        const QString archive = tmp.filePath("a.zip");
        QVERIFY(writeFile(tmp.filePath("new.txt"), "new"));
        // The archive is rebuilt on each pass because the previous pass has rewritten it.
        for (bool replace : {true, false}) {
            // new.txt is already in the archive as "stale", so both modes must swap in the file's
            // current contents, and only the fate of old.txt tells the modes apart.
            QVERIFY(makeArchive(archive, {{"old.txt", "old"}, {"new.txt", "stale"}}));
            clsZip z;
            z.setReplaceArchive(replace);
            z.setZipFile(archive);
            z.AddFileSpec(tmp.filePath("new.txt"));
            z.Zip();
            QVERIFY2(z.Success(), qPrintable(z.LastError()));
            const auto members = readArchive(archive);
            QCOMPARE(members.value("new.txt"), QByteArray("new"));
            QCOMPARE(members.contains("old.txt"), !replace);
        }
    }

    // An empty file of the archive's name (what a deletion of non-empty files leaves) is
    // taken as an empty archive.
    void existingEmptyFileBecomesArchive()
    {
        QTemporaryDir tmp;
        // The file is zero bytes long and its name is set as ZipFile without ReplaceArchive.
        QVERIFY(writeFile(tmp.filePath("e.zip"), QByteArray()));
        QVERIFY(writeFile(tmp.filePath("x.txt"), "x"));
        clsZip z;
        z.setZipFile(tmp.filePath("e.zip"));
        z.AddFileSpec(tmp.filePath("x.txt"));
        z.Zip();
        QVERIFY2(z.Success(), qPrintable(z.LastError()));
        QCOMPARE(readArchive(tmp.filePath("e.zip")).value("x.txt"), QByteArray("x"));
    }

    // An archive name that equals one of the files to pack (an image called "secret.zip")
    // fails instead of writing the archive over that file.
    void archiveNamedAsAMember()
    {
        QTemporaryDir tmp;
        const QByteArray image = QByteArray("BM") + noise(1000);
        QVERIFY(writeFile(tmp.filePath("secret.zip"), image));
        QVERIFY(writeFile(tmp.filePath("secret.tvlc"), "cfg"));
        // Both replace and update must refuse, and the file on disk must still hold the image
        // bytes afterwards.
        for (bool replace : {true, false}) {
            clsZip z;
            z.setReplaceArchive(replace);
            z.setZipFile(tmp.filePath("secret.zip"));
            z.AddFileSpec(tmp.filePath("secret.zip"));
            z.AddFileSpec(tmp.filePath("secret.tvlc"));
            z.Zip();
            QVERIFY(!z.Success());
            QCOMPARE(readFile(tmp.filePath("secret.zip")), image);
        }
    }

    // A non-empty file that is not an archive gives ZipFormat and is left byte for byte as it was.
    void existingFileThatIsNoArchive()
    {
        QTemporaryDir tmp;
        const QString archive = tmp.filePath("notes.zip");
        QVERIFY(writeFile(archive, "these are my notes, not an archive"));
        QVERIFY(writeFile(tmp.filePath("x.txt"), "x"));
        clsZip z;
        z.setZipFile(archive);
        z.AddFileSpec(tmp.filePath("x.txt"));
        z.Zip();
        QCOMPARE(z.LastResult(), qint32(ZipFormat));
        QCOMPARE(readFile(archive), QByteArray("these are my notes, not an archive"));
    }

    void failureThenSuccessPerObject()
    {
        QTemporaryDir tmp;
        QVERIFY(writeFile(tmp.filePath("a/x.txt"), "one"));
        QVERIFY(writeFile(tmp.filePath("b/x.txt"), "two"));
        // other is never used to zip; it shows that a failure on z does not change the result that
        // a fresh object reports.
        clsZip z, other;
        z.setZipFile(tmp.filePath("z.zip"));
        z.AddFileSpec(tmp.filePath("a/x.txt"));
        // With folder names dropped, both files would be stored as x.txt, so Zip fails with
        // ZipParams and creates no archive.
        z.AddFileSpec(tmp.filePath("b/x.txt")); // same member name from another file
        z.Zip();
        QCOMPARE(z.LastResult(), qint32(ZipParams));
        QVERIFY(!z.Success());
        QVERIFY(!QFileInfo::exists(tmp.filePath("z.zip")));
        QVERIFY(other.Success()); // another object keeps its own state

        // The same object succeeds after its specs are cleared, so a failed run leaves nothing
        // that blocks the next one.
        z.ClearFileSpecs();
        z.AddFileSpec(tmp.filePath("a/x.txt"));
        z.AddFileSpec(tmp.filePath("a/x.txt")); // the same file twice is packed once
        z.Zip();
        QVERIFY2(z.Success(), qPrintable(z.LastError()));
        QCOMPARE(readArchive(tmp.filePath("z.zip")).keys(), QStringList{"x.txt"});
    }

    // Each row lists the answers given on successive password requests; a row with fewer answers
    // than requests gets empty strings for the rest.
    void password_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("result");
        QTest::newRow("given and confirmed") << QStringList{"s3cret pass", "s3cret pass"} << int(ZipOk);
        // Leading and trailing blanks differ between the two answers but are trimmed before they
        // are compared, so they match.
        QTest::newRow("blanks are trimmed") << QStringList{"  s3cret pass", "s3cret pass  "} << int(ZipOk);
        QTest::newRow("confirmation differs") << QStringList{"s3cret pass", "other"} << int(ZipParams);
        // Blanks trim down to an empty password, which aborts at the first request.
        QTest::newRow("empty answer") << QStringList{"   "} << int(ZipAborted);
    }
    void password()
    {
        QFETCH(QStringList, answers);
        QFETCH(int, result);
        QTemporaryDir tmp;
        const QByteArray image = QByteArray("BM") + noise(100000);
        QVERIFY(writeFile(tmp.filePath("secret.bmp"), image));
        clsZip z;
        QList<bool> confirms;
        // The handler checks the length limit it is offered, returns the answer at the current
        // call count, and records whether each call asked for confirmation.
        z.PasswordRequest = [&](QString& pw, qint32 maxLen, bool confirm, bool&) {
            QCOMPARE(maxLen, 256);
            pw = answers.value(int(confirms.size()));
            confirms << confirm;
        };
        z.setEncrypt(true);
        z.setZipFile(tmp.filePath("s.zip"));
        z.AddFileSpec(tmp.filePath("secret.bmp"));
        z.Zip();
        QCOMPARE(z.LastResult(), result);
        if (result != ZipOk) {
            QVERIFY(!QFileInfo::exists(tmp.filePath("s.zip")));
            return;
        }
        // A successful run asks exactly twice: first for the password, then for its confirmation.
        QCOMPARE(confirms, (QList<bool>{false, true}));
        // "<unreadable>" is what readArchive returns for a member that it cannot decrypt, both
        // with no password and with a wrong one.
        QCOMPARE(readArchive(tmp.filePath("s.zip")).value("secret.bmp"), QByteArray("<unreadable>"));
        QCOMPARE(readArchive(tmp.filePath("s.zip"), "wrong").value("secret.bmp"), QByteArray("<unreadable>"));
        QCOMPARE(readArchive(tmp.filePath("s.zip"), "s3cret pass").value("secret.bmp"), image);

        // libzip is opened read-only to check that the first entry uses AES-256; zip_discard
        // closes it without writing anything back.
        int err = 0;
        zip_t* za = zip_open(QFile::encodeName(tmp.filePath("s.zip")).constData(), ZIP_RDONLY, &err);
        QVERIFY(za);
        zip_stat_t st;
        QCOMPARE(zip_stat_index(za, 0, 0, &st), 0);
        QCOMPARE(st.encryption_method, zip_uint16_t(ZIP_EM_AES_256));
        zip_discard(za);
    }

    // The expected values fit a cap of 255 UTF-8 bytes that is cut only at character boundaries:
    // 300 'c' keep 255, and 200 'é' at two bytes each keep 127 (254 bytes), since 128 would need
    // 256.
    void comment_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("stored"); // "<abort>": nothing written
        QTest::newRow("short") << "Report of today" << "Report of today";
        QTest::newRow("300 characters") << QString(300, QLatin1Char('c')) << QString(255, QLatin1Char('c'));
        QTest::newRow("never splits a character")
            << QString(200, QChar(0x00E9)) << QString(127, QChar(0x00E9));
        // A comment of blanks only trims to nothing and aborts the run, so no archive is written.
        QTest::newRow("blanks only") << "     " << "<abort>";
    }
    void comment()
    {
        QFETCH(QString, answer);
        QFETCH(QString, stored);
        QTemporaryDir tmp;
        QVERIFY(writeFile(tmp.filePath("x.txt"), "x"));
        clsZip z;
        // The same answer is returned on every request; the cancel flag is never set.
        z.CommentRequest = [&](QString& c, bool&) { c = answer; };
        z.setAddComment(true);
        z.setZipFile(tmp.filePath("c.zip"));
        z.AddFileSpec(tmp.filePath("x.txt"));
        z.Zip();
        if (stored == QLatin1String("<abort>")) {
            QCOMPARE(z.LastResult(), qint32(ZipAborted));
            QVERIFY(!QFileInfo::exists(tmp.filePath("c.zip")));
            return;
        }
        QVERIFY2(z.Success(), qPrintable(z.LastError()));
        QString comment;
        // A null password is passed, and the archive comment is read into the out-parameter.
        readArchive(tmp.filePath("c.zip"), nullptr, &comment);
        QCOMPARE(comment, stored);
    }

    void specLimit()
    {
        QTemporaryDir tmp;
        clsZip z;
        z.setZipFile(tmp.filePath("many.zip"));
        // 1023 specs, one file each, are accepted and all packed.
        for (int i = 0; i < 1023; ++i) {
            const QString f = tmp.filePath(QStringLiteral("f/%1.txt").arg(i));
            QVERIFY(writeFile(f, QByteArray::number(i)));
            z.AddFileSpec(f);
        }
        z.Zip();
        QVERIFY2(z.Success(), qPrintable(z.LastError()));
        QCOMPARE(readArchive(tmp.filePath("many.zip")).size(), 1023);

        // A 1024th spec makes the run fail with ZipParams, even though it names a file already
        // listed, and the existing archive is untouched even with ReplaceArchive on.
        z.AddFileSpec(tmp.filePath("f/0.txt"));
        z.setReplaceArchive(true);
        const QByteArray before = readFile(tmp.filePath("many.zip"));
        z.Zip();
        QCOMPARE(z.LastResult(), qint32(ZipParams));
        QCOMPARE(readFile(tmp.filePath("many.zip")), before);
    }

    void folderNamesAndRecursion()
    {
        QTemporaryDir tmp;
        QVERIFY(writeFile(tmp.filePath("d/a.txt"), "a"));
        QVERIFY(writeFile(tmp.filePath("d/sub/b.bmp"), "b"));
        QVERIFY(writeFile(tmp.filePath("d/.hidden"), "h"));
        QVERIFY(writeFile(tmp.filePath("elsewhere/c.txt"), "c"));
        // BasePath becomes the current folder and stays so; later tests must not sit in a
        // folder that is about to be removed.
        auto restore = qScopeGuard([cwd = QDir::currentPath()] { QDir::setCurrent(cwd); });
        // ReplaceArchive is on, so the second pass writes a new archive instead of updating the
        // first one's members.
        for (bool hidden : {false, true}) {
            clsZip z;
            z.setBasePath(tmp.path());
            z.setStoreFolderNames(true);
            z.setStoreDirectories(true);
            z.setRecurseSubDirs(true);
            z.setIncludeSystemAndHiddenFiles(hidden);
            z.setReplaceArchive(true);
            // The archive name and both specs are relative, so they resolve against BasePath;
            // r.zip ends up in the temporary folder.
            z.setZipFile(QStringLiteral("r.zip"));
            z.AddFileSpec(QStringLiteral("d"));
            // This spec leaves the base folder through "../" and comes back in; its stored name
            // keeps the folder's own name and drops the "../".
            z.AddFileSpec(QStringLiteral("../") + QFileInfo(tmp.path()).fileName() + QStringLiteral("/elsewhere/c.txt"));
            z.Zip();
            QVERIFY2(z.Success(), qPrintable(z.LastError()));
            // Directory entries carry a trailing slash, and d/.hidden appears only when hidden
            // files are included.
            QStringList expected{"d/", "d/a.txt", "d/sub/", "d/sub/b.bmp",
                                 QFileInfo(tmp.path()).fileName() + QStringLiteral("/elsewhere/c.txt")};
            if (hidden)
                expected << "d/.hidden";
            expected.sort();
            QCOMPARE(readArchive(tmp.filePath("r.zip")).keys(), expected);
            // canonicalPath resolves any symlink in the temporary path, so it matches the absolute
            // path that currentPath reports.
            QCOMPARE(QDir::currentPath(), QDir(tmp.path()).canonicalPath());
        }
    }

    void freshenOnlyReplacesNewer()
    {
        QTemporaryDir tmp;
        const QString archive = tmp.filePath("f.zip");
        QVERIFY(writeFile(tmp.filePath("a.txt"), "a old"));
        QVERIFY(writeFile(tmp.filePath("b.txt"), "b old"));
        clsZip z;
        z.setZipFile(archive);
        z.AddFileSpec(tmp.filePath("a.txt"));
        z.AddFileSpec(tmp.filePath("b.txt"));
        // Archive times are older than the files on disk by a minute.
        const qint64 past = QDateTime::currentSecsSinceEpoch() - 60;
        // Setting both access and modification times a minute back makes the members stored next
        // older than the rewrite of a.txt below.
        struct utimbuf t{time_t(past), time_t(past)};
        ::utime(QFile::encodeName(tmp.filePath("a.txt")).constData(), &t);
        ::utime(QFile::encodeName(tmp.filePath("b.txt")).constData(), &t);
        z.Zip();
        QVERIFY(z.Success());

        QVERIFY(writeFile(tmp.filePath("a.txt"), "a new"));
        QVERIFY(writeFile(tmp.filePath("c.txt"), "c"));
        // c.txt is not in the archive, and freshening only replaces members that already exist, so
        // it must not be added.
        z.AddFileSpec(tmp.filePath("c.txt"));
        z.setFreshenFiles(true);
        z.Zip();
        QVERIFY2(z.Success(), qPrintable(z.LastError()));
        const auto members = readArchive(archive);
        QCOMPARE(members.keys(), (QStringList{"a.txt", "b.txt"}));
        QCOMPARE(members.value("a.txt"), QByteArray("a new"));
        QCOMPARE(members.value("b.txt"), QByteArray("b old"));
    }

    void deleteMembers()
    {
        QTemporaryDir tmp;
        const QString archive = tmp.filePath("d.zip");
        QVERIFY(makeArchive(archive, {{"a.bmp", "a"}, {"b.bmp", "b"}, {"c.txt", "c"}}));
        clsZip z;
        z.setZipFile(archive);
        // In Delete the spec is a wildcard pattern matched against member names, not a path on
        // disk.
        z.AddFileSpec(QStringLiteral("*.bmp"));
        z.Delete();
        QVERIFY2(z.Success(), qPrintable(z.LastError()));
        QCOMPARE(readArchive(archive).keys(), QStringList{"c.txt"});
        // fDeleteEntries reads 0 once Delete returns, so a later Zip on the same object does not
        // delete.
        QCOMPARE(z.Options().fDeleteEntries, 0);

        z.ClearFileSpecs();
        // A pattern that matches no member gives ZipNothingToDo.
        z.AddFileSpec(QStringLiteral("nothing.here"));
        z.Delete();
        QCOMPARE(z.LastResult(), qint32(ZipNothingToDo));

        // The spec is kept, but the archive does not exist, which gives ZipNoArchive.
        z.setZipFile(tmp.filePath("absent.zip"));
        z.Delete();
        QCOMPARE(z.LastResult(), qint32(ZipNoArchive));
    }
};

// Runs the test object without a GUI application, since nothing here needs one.
QTEST_GUILESS_MAIN(TestZip)
#include "tst_zip.moc"
