/*
 * Tests the command-line hand-over. Quoted text or an argument list is parsed into paths, each
 * path is classified by its extension, and the paths are opened against a FakeWindow that logs
 * every call it receives. A ScriptedPrompter made in each test gives the message-box answers in
 * the order they were queued and records every box shown. Each test can therefore check both the
 * window's log and the boxes' texts, icons and buttons. OpenCommandLineFiles is driven either with
 * a raw quoted string or with a QStringList, and in every tested case a path is checked through
 * CheckFile before anything else happens to it.
 */
#include "CommandLine.h"
#include "ScriptedPrompter.h"

#include <QTest>

using namespace tvl;

namespace {

// Records what the window would have been asked to do, one line per call.
class FakeWindow : public CommandLineTarget {
public:
    // Every call appends one line here, so a test can compare the exact order of calls and their
    // arguments.
    QStringList log;
    // Looked up before empty in CheckFile, so a path listed in both reports FileMissing.
    QStringList missing; // paths whose file check fails
    QStringList empty;   // paths of empty files
    // Returned by LoadStegoConfig; false makes the caller post the failure status that
    // stegoConfiguration expects.
    bool stegoLoads = true;
    // Returned by LoadKeyFile; the keyFile rows use 0 for loaded, 6 for a changed strength and 5
    // for a file that is not a key file.
    int keyStatus = 0;
    // Read through Calculated() and cleared by ResetCalculated, so a reset shows both in the log
    // and here.
    bool calculated = false;

    // Logs the check, then answers from the two lists; with missing = {"/p/gone.txt"} that path
    // gives FileMissing and every other path FileOk.
    FileCheckResult CheckFile(const QString& p) override
    {
        log << "check " + p;
        return missing.contains(p) ? FileMissing : empty.contains(p) ? FileEmpty : FileOk;
    }
    void LoadKeyImg(const QString& p) override { log << "key image " + p; }
    void LoadEncImg(const QString& p) override { log << "encrypted image " + p; }
    // The list is joined with '|' so that one log line records a whole batch of content files.
    void AddFilesInListTBE(const QStringList& p) override { log << "add " + p.join('|'); }
    void LoadSession(const QString& p) override { log << "session " + p; }
    bool LoadStegoConfig(const QString& p) override
    {
        log << "config " + p;
        return stegoLoads;
    }
    int LoadKeyFile(const QString& p) override
    {
        log << "key file " + p;
        return keyStatus;
    }
    bool Calculated() const override { return calculated; }
    // Both logs and clears, so keyFile can assert that the reset happened and in what order.
    void ResetCalculated() override
    {
        log << "reset";
        calculated = false;
    }
    // Status texts go into the same ordered log as the file actions, with their own prefix.
    void pStat(const QString& t) override { log << "status " + t; }
};

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    // The rows pin down the hand-over format: each path in double quotes, separated by exactly one
    // blank. Any other shape gives no paths, or one path that keeps the inner quotes.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("one quoted path") << "\"/home/u/a.bmp\"" << QStringList{"/home/u/a.bmp"};
        QTest::newRow("two quoted paths")
            << "\"/a/x y.bmp\" \"/b/s.tvls\"" << QStringList{"/a/x y.bmp", "/b/s.tvls"};
        QTest::newRow("three keep their order") << "\"/c\" \"/a\" \"/b\"" << QStringList{"/c", "/a", "/b"};
        // Two blanks: the separator is never found, so the whole text is one bogus path.
        QTest::newRow("two blanks") << "\"/a.bmp\"  \"/b.bmp\"" << QStringList{"/a.bmp\"  \"/b.bmp"};
        // Text that does not start with a quote gives an empty list, so nothing is opened;
        // nothingForUnquotedOrEmpty checks the same through OpenCommandLineFiles.
        QTest::newRow("unquoted") << "/home/u/a.bmp" << QStringList();
        QTest::newRow("unquoted with blank") << "/a.bmp /b.bmp" << QStringList();
        QTest::newRow("empty") << "" << QStringList();
        // Dots in folder names must not end or split a quoted path.
        QTest::newRow("dotted folders")
            << "\"/home/john.smith/.cache/a.bmp\"" << QStringList{"/home/john.smith/.cache/a.bmp"};
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, paths);
        QCOMPARE(ParseCommandLineHandOver(text), paths);
    }

    // Each argument is one path, made absolute and kept whole: quotes and blanks inside it are
    // part of the name. An argument ending in a quote and a blank used to be re-split together
    // with the next one into a path nobody named.
    void pathsFromArguments_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("absolute paths unchanged")
            << QStringList{"/a/x y.BMP", "/b/./s.tvls"} << QStringList{"/a/x y.BMP", "/b/./s.tvls"};
        // Relative arguments are resolved against the base directory passed in, so k.tvlk becomes
        // /work/k.tvlk.
        QTest::newRow("relative made absolute")
            << QStringList{"k.tvlk", "sub/c.txt"} << QStringList{"/work/k.tvlk", "/work/sub/c.txt"};
        QTest::newRow("quotes inside a name survive")
            << QStringList{"/a/say \"hi\".txt", "/b\""} << QStringList{"/a/say \"hi\".txt", "/b\""};
        QTest::newRow("quote and blank at the end")
            << QStringList{"evil.tvls\" ", "b.bmp"} << QStringList{"/work/evil.tvls\" ", "/work/b.bmp"};
        // A quote-blank-quote inside one argument stays in that argument instead of splitting it
        // into two paths.
        QTest::newRow("separator inside a name")
            << QStringList{"/x\" \"/etc/passwd", "/ok.bmp"} << QStringList{"/x\" \"/etc/passwd", "/ok.bmp"};
        // An empty argument yields no path at all, not the base directory itself.
        QTest::newRow("empty argument dropped") << QStringList{"", "/ok.bmp"} << QStringList{"/ok.bmp"};
        QTest::newRow("no arguments") << QStringList() << QStringList();
    }

    void pathsFromArguments()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, paths);
        // The base directory is passed in, so the expected absolute paths do not depend on the
        // process's current directory.
        QCOMPARE(CommandLinePathsFromArguments(args, QStringLiteral("/work")), paths);
    }

    // Opened as a list, the paths are exactly the files named: the session that the quote and
    // blank seemed to name is never loaded.
    void listOpensOnlyTheNamedFiles()
    {
        test::ScriptedPrompter prompt;
        prompt.answerIndex(3); // skip the bitmap
        FakeWindow w;
        // The first path's extension ends in the quote and blank, so it matches no known kind and
        // is added as content. Only b.bmp raises the bitmap question, and since that is answered
        // Skip, b.bmp is checked but not opened.
        OpenCommandLineFiles(CommandLinePathsFromArguments({"evil.tvls\" ", "b.bmp"}, "/work"), w);
        QCOMPARE(w.log,
                 (QStringList{"check /work/evil.tvls\" ", "add /work/evil.tvls\" ", "check /work/b.bmp"}));
        QCOMPARE(prompt.calls().size(), 1);
        QCOMPARE(prompt.calls()[0].text, BitmapQuestionText("/work/b.bmp"));
    }

    // Extensions compare without regard to case, and only the last path component counts. A dot in
    // a folder is ignored, a name with two dots or none is skipped, and a name like .bmp still
    // counts as a bitmap.
    void classify_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<CommandLineFileKind>("kind");
        using K = CommandLineFileKind;
        QTest::newRow("bitmap") << "/p/a.bmp" << K::Bitmap;
        QTest::newRow("upper-case BMP") << "/p/A.BMP" << K::Bitmap;
        QTest::newRow("session") << "/p/s.tvls" << K::Session;
        QTest::newRow("mixed-case session") << "/p/s.TvLs" << K::Session;
        QTest::newRow("stego configuration") << "/p/c.tvlc" << K::StegoConfig;
        QTest::newRow("key file") << "/p/k.tvlk" << K::KeyFile;
        QTest::newRow("anything else") << "/p/notes.txt" << K::Content;
        QTest::newRow("dotted folder") << "/home/john.smith/a.bmp" << K::Bitmap;
        QTest::newRow("hidden folder") << "/home/u/.cache/s.tvls" << K::Session;
        // Two dots give Skip rather than Content, so such a file is not opened at all.
        QTest::newRow("two dots in the name") << "/p/a.tar.gz" << K::Skip;
        QTest::newRow("no dot") << "/p/README" << K::Skip;
        QTest::newRow("no dot under a dotted folder") << "/p/x.d/README" << K::Skip;
        QTest::newRow("dot file") << "/p/.bmp" << K::Bitmap;
        // A bare relative name is classified the same way, so classification does not need an
        // absolute path.
        QTest::newRow("bare name") << "a.tvlk" << K::KeyFile;
    }

    void classify()
    {
        QFETCH(QString, path);
        QFETCH(CommandLineFileKind, kind);
        QCOMPARE(ClassifyCommandLineFile(path), kind);
    }

    // The question's lines are separated by CRLF, and the buttons' order fixes the answer indices
    // that bitmapQuestion scripts.
    void questionTexts()
    {
        QCOMPARE(BitmapQuestionText(QStringLiteral("/p/a.bmp")),
                 QStringLiteral("The following file, appears to be a Bitmap Image file.\r\n/p/a.bmp\r\n"
                                "How would you like to treat the file?"));
        const QList<MsgBoxButton> b = BitmapQuestionButtons();
        QCOMPARE(b.size(), 4);
        QCOMPARE(b[0].Caption, QStringLiteral("&Key Image"));
        QCOMPARE(b[0].Role, 1);
        QCOMPARE(b[3].Caption, QStringLiteral("&Skip"));
        QCOMPARE(b[3].Role, 2);
    }

    // The answer is a button index in the order BitmapQuestionButtons gives; index 3 is Skip, so
    // its row expects no action.
    void bitmapQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("action");
        QTest::newRow("key image") << 0 << "key image /p/A.BMP";
        QTest::newRow("encrypted image") << 1 << "encrypted image /p/A.BMP";
        QTest::newRow("content") << 2 << "add /p/A.BMP";
        QTest::newRow("skip") << 3 << "";
    }

    void bitmapQuestion()
    {
        QFETCH(int, answer);
        QFETCH(QString, action);
        test::ScriptedPrompter p;
        p.answerIndex(answer);
        FakeWindow w;
        // The upper-case extension still leads to the bitmap question, and the window receives the
        // path exactly as it was quoted.
        OpenCommandLineFiles("\"/p/A.BMP\"", w);
        QStringList expected{"check /p/A.BMP"};
        // A skipped file adds nothing to the log after its check line.
        if (!action.isEmpty())
            expected << action;
        QCOMPARE(w.log, expected);
        QCOMPARE(p.calls().size(), 1);
        QCOMPARE(p.calls()[0].kind, QStringLiteral("custom"));
        QCOMPARE(p.calls()[0].icon, MsgIcon::Exclamation);
        QCOMPARE(p.calls()[0].text, BitmapQuestionText("/p/A.BMP"));
        QCOMPARE(p.calls()[0].buttons,
                 (QStringList{"&Key Image", "&Encrypted Image", "&Content To Be Encrypted", "&Skip"}));
    }

    void pathsHandledInOrder()
    {
        // A session, a content file, a missing file, a two-dot name and a dotted folder.
        test::ScriptedPrompter p;
        FakeWindow w;
        // Only gone.txt fails its check; the other paths default to FileOk.
        w.missing = {"/p/gone.txt"};
        OpenCommandLineFiles("\"/p/s.tvls\" \"/p/notes.txt\" \"/p/gone.txt\" \"/p/a.tar.gz\" "
                             "\"/home/john.smith/b.doc\"",
                             w);
        // a.tar.gz never appears in the log, so a path classified Skip is dropped before its file
        // is checked. The missing file is checked but nothing further is done with it.
        QCOMPARE(w.log, (QStringList{"check /p/s.tvls", "session /p/s.tvls", "check /p/notes.txt",
                                     "add /p/notes.txt", "check /p/gone.txt", "check /home/john.smith/b.doc",
                                     "add /home/john.smith/b.doc"}));
        // With a single failure the message names the file by its file name, not its full path.
        QCOMPARE(p.texts(), QStringList{"The file gone.txt does not to exist."});
    }

    // A name cannot turn round, hide in or break the question that shows it, nor the message
    // about a missing file: what the box says is the name as it is, with every such character
    // written as its code.
    void namesAreShownVisibly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("right-to-left override") << QStringLiteral("photo\u202Egpj") << "photo<U+202E>gpj";
        QTest::newRow("leading byte-order mark") << QStringLiteral("\uFEFFphoto") << "<U+FEFF>photo";
        QTest::newRow("control characters")
            << QStringLiteral("pho\x01to\r\nx") << "pho<U+0001>to<U+000D><U+000A>x";
    }
    void namesAreShownVisibly()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        test::ScriptedPrompter p;
        p.answerIndex(3);        // skip the bitmap
        p.answer(MsgAnswer::No); // not the configuration
        p.answer(MsgAnswer::No); // not the key file
        FakeWindow w;
        // The .txt path is made missing so the failure message is shown too; the other three paths
        // pass their check and raise their questions.
        w.missing = {"/p/" + name + ".txt"};
        OpenCommandLineFiles(QStringList{"/p/" + name + ".bmp", "/p/" + name + ".tvlc",
                                         "/p/" + name + ".tvlk", "/p/" + name + ".txt"},
                             w);
        // The escaped name appears in all four texts. The questions show the full path, while the
        // missing-file message shows only the file name.
        QCOMPARE(
            p.texts(),
            (QStringList{"The following file, appears to be a Bitmap Image file.\r\n/p/" + shown +
                             ".bmp\r\nHow would you like to treat the file?",
                         "Would you like to Load and set the Steganography Configuration of the file\r\n/p/" +
                             shown + ".tvlc\r\nas the current, ready for use?",
                         "Would you like to Load and set the Key file\r\n/p/" + shown +
                             ".tvlk\r\nas the current, ready for use?",
                         "The file " + shown + ".txt does not to exist."}));
    }

    // The files of one command line that cannot be opened are told in one box at the end, not
    // one box each; the paths past the limit are not opened, and the box says how many.
    void failuresAreToldTogether_data()
    {
        QTest::addColumn<int>("good"); // existing files, named first
        QTest::addColumn<int>("missingCount");
        QTest::addColumn<int>("emptyCount");
        QTest::addColumn<int>("opened"); // content files added
        QTest::addColumn<QStringList>("texts");
        // Builds a heading followed by one CRLF line per path; for example, listed(h, "gone", 0,
        // 3) gives h, then /p/gone0.txt, /p/gone1.txt and /p/gone2.txt.
        const auto listed = [](const QString& first, const QString& stem, int from, int count) {
            QString text = first;
            for (int i = from; i < from + count; ++i)
                text += QStringLiteral("\r\n/p/%1%2.txt").arg(stem).arg(i);
            return text;
        };
        const QString tooMany = QStringLiteral(
            "%1 files were named at once: only the first 1000 were taken, the other %2 were left alone.");
        // Of 2000 missing paths only the first 1000 are checked. The box lists ten of them, counts
        // the other 990, and after a blank line states that 1000 paths were left alone.
        QTest::newRow("2,000 missing files")
            << 0 << 2000 << 0 << 0
            << QStringList{listed("These 1000 files do not exist:", "gone", 0, 10) +
                           "\r\nand 990 more.\r\n\r\n" + tooMany.arg(2000).arg(1000)};
        QTest::newRow("1,000 missing files")
            << 0 << 1000 << 0 << 0
            << QStringList{listed("These 1000 files do not exist:", "gone", 0, 10) + "\r\nand 990 more."};
        // A single missing file gets the one-file wording, and the two good files are still added.
        QTest::newRow("one missing among good ones")
            << 2 << 1 << 0 << 2 << QStringList{"The file gone0.txt does not to exist."};
        // Missing and empty files share one box, separated by a blank line; with only three
        // missing, all are listed and no "and N more" line appears.
        QTest::newRow("missing and empty files in one box")
            << 1 << 3 << 2 << 1
            << QStringList{listed("These 3 files do not exist:", "gone", 0, 3) + "\r\n\r\n" +
                           listed("These 2 files appear to be empty:", "void", 0, 2)};
        QTest::newRow("one empty file")
            << 0 << 0 << 1 << 0 << QStringList{"The file void0.txt appears to be empty."};
        // Only the limit's worth of good paths is added, and the only text is the notice, which
        // names 1500 paths and 500 left alone.
        QTest::newRow("past the limit") << MaxCommandLinePaths + 500 << 0 << 0 << MaxCommandLinePaths
                                        << QStringList{tooMany.arg(1500).arg(500)};
        // The good paths plus gone0.txt fill the limit, so only gone0.txt is checked and reported.
        // The last two missing paths are only counted in the notice.
        QTest::newRow("missing past the limit are not checked")
            << MaxCommandLinePaths - 1 << 3 << 0 << MaxCommandLinePaths - 1
            << QStringList{"The file gone0.txt does not to exist.\r\n\r\n" + tooMany.arg(1002).arg(2)};
    }
    void failuresAreToldTogether()
    {
        QFETCH(int, good);
        QFETCH(int, missingCount);
        QFETCH(int, emptyCount);
        QFETCH(int, opened);
        QFETCH(QStringList, texts);
        FakeWindow w;
        QStringList paths;
        for (int i = 0; i < good; ++i)
            paths << QStringLiteral("/p/file%1.txt").arg(i);
        for (int i = 0; i < missingCount; ++i)
            w.missing << QStringLiteral("/p/gone%1.txt").arg(i);
        for (int i = 0; i < emptyCount; ++i)
            w.empty << QStringLiteral("/p/void%1.txt").arg(i);
        // Missing and empty paths follow the good ones, so the limit cuts from the end of the
        // list.
        paths << w.missing << w.empty;
        test::ScriptedPrompter p;
        OpenCommandLineFiles(paths, w);
        QCOMPARE(p.texts(), texts);
        for (const auto& call : p.calls())
            QCOMPARE(call.icon, MsgIcon::Exclamation);
        // Content files are counted by their add lines and checks by their check lines; the check
        // count stops at the limit, which shows that paths past it are never touched.
        QCOMPARE(w.log.filter(QStringLiteral("add ")).size(), opened);
        QCOMPARE(w.log.filter(QStringLiteral("check ")).size(),
                 qMin<qsizetype>(paths.size(), MaxCommandLinePaths));
    }

    // Both an unquoted string and an empty one must leave the window untouched, without even a
    // file check.
    void nothingForUnquotedOrEmpty()
    {
        test::ScriptedPrompter p;
        FakeWindow w;
        OpenCommandLineFiles("/p/s.tvls", w);
        OpenCommandLineFiles(QString(), w);
        QVERIFY(w.log.isEmpty());
    }

    void stegoConfiguration()
    {
        test::ScriptedPrompter p;
        FakeWindow w;
        // The first pass answers No, so the configuration file is checked but never loaded.
        p.answer(MsgAnswer::No);
        OpenCommandLineFiles("\"/p/c.tvlc\"", w);
        QCOMPARE(w.log, QStringList{"check /p/c.tvlc"});
        QCOMPARE(p.calls()[0].text, StegoConfigQuestionText("/p/c.tvlc"));
        // The confirmation uses the question icon, unlike the exclamation icon of the bitmap
        // question and the failure boxes.
        QCOMPARE(p.calls()[0].icon, MsgIcon::Question);

        w.log.clear();
        // The second pass makes the load fail, which must be reported through the status line
        // rather than through another box.
        w.stegoLoads = false;
        p.answer(MsgAnswer::Yes);
        OpenCommandLineFiles("\"/p/c.tvlc\"", w);
        QCOMPARE(w.log,
                 (QStringList{"check /p/c.tvlc", "config /p/c.tvlc",
                              "status Steganography Configuration was not Loaded. Error(s) occurred."}));
    }

    void keyFile_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("calculated");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("reset");
        // Status 0 gives the success notice and leaves Calculated alone. Status 6 resets it and
        // shows a notice whose wording depends on whether a calculation had been done. Status 5
        // shows no notice.
        QTest::newRow("loaded") << 0 << true << "Encryption Key File was loaded successfully!" << false;
        QTest::newRow("other strength, calculated") << 6 << true << KeyStrengthChangedText(true) << true;
        QTest::newRow("other strength, not calculated")
            << 6 << false << KeyStrengthChangedText(false) << true;
        QTest::newRow("not a key file") << 5 << true << "" << false;
    }

    void keyFile()
    {
        QFETCH(int, status);
        QFETCH(bool, calculated);
        QFETCH(QString, notice);
        QFETCH(bool, reset);
        test::ScriptedPrompter p;
        p.answer(MsgAnswer::Yes);
        FakeWindow w;
        w.keyStatus = status;
        w.calculated = calculated;
        // The queued Yes confirms loading, and the upper-case extension still makes this a key
        // file.
        OpenCommandLineFiles("\"/p/k.TVLK\"", w);
        QStringList expected{"check /p/k.TVLK", "key file /p/k.TVLK"};
        if (reset)
            expected << "reset";
        QCOMPARE(w.log, expected);
        QCOMPARE(p.calls()[0].text, KeyFileQuestionText("/p/k.TVLK"));
        // The first call is always the load question; a second appears only when the status brings
        // a notice.
        QCOMPARE(p.calls().size(), notice.isEmpty() ? 1 : 2);
        if (!notice.isEmpty())
            QCOMPARE(p.calls()[1].text, notice);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
