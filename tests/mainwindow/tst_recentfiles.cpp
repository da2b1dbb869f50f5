/*
 * Tests the recent-files helpers: shortening a path for the menu, building a menu caption, keeping
 * the most-recent list, and saving and loading that list. Most checks are data-driven: each
 * `_data` slot fills a table of rows, and the slot of the same name fetches each row's columns and
 * compares one helper's result with the row's expected value. The file tests write and read files
 * at DefaultRecentFilesPath() while a test::TestEnv is alive.
 */
#include "AppPaths.h"
#include "RecentFiles.h"
#include "TestEnv.h"

#include <QFile>
#include <QTest>

using namespace tvl;

namespace {
// Returns an empty array when the file can't be opened, so a missing file reads the same as an
// empty one.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// QVERIFY returns only from this helper on failure; the test is still marked failed, but the
// caller goes on.
void writeBytes(const QString& path, const QByteArray& b)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(b);
}
} // namespace

class TestRecentFiles : public QObject {
    Q_OBJECT
private slots:
    void shortenPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        // Every step stays under 20 characters: the whole path comes back.
        QTest::newRow("short path") << "C:/Docs/s.tvls"
                                    << "C:/Docs/s.tvls";
        QTest::newRow("short absolute") << "/home/alice/s.tvls"
                                        << "/home/alice/s.tvls";
        // 11 + 9 + 1 = 21 reaches the limit at the folder.
        QTest::newRow("long folder") << "C:/My Sessions/work.tvls"
                                     << "../work.tvls";
        // The first test compares the name with itself: 15 + 15 + 1.
        QTest::newRow("long name") << "D:/a/holiday2005.tvls"
                                   << "../holiday2005.tvls";
        // By the sum in the comments above, 10 + 10 + 1 = 21 goes past the limit, so even a name
        // with no folder gets "../"; the next row's 9 + 9 + 1 = 19 does not.
        QTest::newRow("ten-character bare name") << "abcdef.tvl"
                                                 << "../abcdef.tvl";
        QTest::newRow("nine-character bare name") << "abcde.tvl"
                                                  << "abcde.tvl";
        // The leading empty part (before the root "/") counts as a folder of length 0.
        QTest::newRow("stops at the root") << "/home/alice/w/s.tvls"
                                           << "../home/alice/w/s.tvls";
        // Leading folders are dropped until the rest fits, and "../" marks where they were cut.
        QTest::newRow("keeps what fits") << "/srv/share/projects/x/s.tvls"
                                         << "../projects/x/s.tvls";
    }

    void shortenPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        // The expected column is compared exactly, so a case or slash difference fails the row.
        QCOMPARE(ShortenPath(path), shown);
    }

    void menuCaption()
    {
        // The caption starts with "&n " so the number becomes the menu accelerator, and an "&" in
        // the path is doubled so Qt shows it as a literal ampersand instead of a mnemonic.
        QCOMPARE(RecentMenuCaption(1, QStringLiteral("C:/Docs/s.tvls")), QStringLiteral("&1 C:/Docs/s.tvls"));
        QCOMPARE(RecentMenuCaption(2, QStringLiteral("/a/T&J.tvls")), QStringLiteral("&2 /a/T&&J.tvls"));
    }

    // The rows fix the rules: the newest path goes first, a path already listed moves to the top,
    // matching is case-sensitive, the option caps the length and is clamped to 10, an option of
    // zero or below adds nothing, and a tutorial or an empty path leaves the list unchanged.
    void addRecentFile_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("option");
        QTest::addColumn<bool>("inTutorial");
        QTest::addColumn<QStringList>("after");

        const QStringList four{"/a", "/b", "/c", "/d"};
        QTest::newRow("into empty") << QStringList() << "/s" << 4 << false << QStringList{"/s"};
        QTest::newRow("grows below the option")
            << QStringList{"/a", "/b"} << "/s" << 4 << false << QStringList{"/s", "/a", "/b"};
        QTest::newRow("third moves to top")
            << four << "/c" << 4 << false << QStringList{"/c", "/a", "/b", "/d"};
        QTest::newRow("first stays") << four << "/a" << 4 << false << four;
        QTest::newRow("fifth pushes the oldest out")
            << four << "/e" << 4 << false << QStringList{"/e", "/a", "/b", "/c"};
        QTest::newRow("case-sensitive") << QStringList{"/A"} << "/a" << 4 << false << QStringList{"/a", "/A"};
        QTest::newRow("option 0") << QStringList() << "/s" << 0 << false << QStringList();
        QTest::newRow("during a tutorial") << four << "/e" << 4 << true << four;
        QTest::newRow("tutorial does not reorder") << four << "/d" << 4 << true << four;
        QTest::newRow("option over 10 is clamped")
            << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"} << "11" << 32000 << false
            << QStringList{"11", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
        QTest::newRow("negative option") << QStringList() << "/s" << -5 << false << QStringList();
        QTest::newRow("option lowered while running keeps the length")
            << four << "/e" << 2 << false << QStringList{"/e", "/a", "/b", "/c"};
        QTest::newRow("empty path ignored") << four << "" << 4 << false << four;
    }

    void addRecentFile()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, path);
        QFETCH(int, option);
        QFETCH(bool, inTutorial);
        QFETCH(QStringList, after);
        // The row's list is copied because AddRecentFile changes it in place.
        RecentFileList list = before;
        AddRecentFile(list, path, option, inTutorial);
        QCOMPARE(list, after);
    }

    void fileRoundTrip()
    {
        test::TestEnv env;
        const QString path = DefaultRecentFilesPath();
        QCOMPARE(path, AppPaths::userDir() + QStringLiteral("/recent files.dat"));

        const RecentFileList list{QStringLiteral("/a,b/x.tvls"), QStringLiteral("/home/\u00e9/y.tvls")};
        QVERIFY(SaveRecentFiles(path, list));
        // Saving writes UTF-8 with CRLF after every line, including the last; a comma inside a
        // path is kept as it is.
        QCOMPARE(fileBytes(path), QByteArray("/a,b/x.tvls\r\n/home/\xC3\xA9/y.tvls\r\n"));
        // Loading caps the list at the option, so option 1 returns only the newest entry and
        // option 0 returns none.
        QCOMPARE(LoadRecentFiles(path, 4), list);
        QCOMPARE(LoadRecentFiles(path, 1), RecentFileList{list.first()});
        QCOMPARE(LoadRecentFiles(path, 0), RecentFileList());
    }

    void readsWhatOthersWrote_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("option");
        QTest::addColumn<QStringList>("list");
        QTest::newRow("LF lines") << QByteArray("/a\n/b\n") << 4 << QStringList{"/a", "/b"};
        QTest::newRow("no final line end") << QByteArray("/a\r\n/b") << 4 << QStringList{"/a", "/b"};
        QTest::newRow("empty lines skipped")
            << QByteArray("\r\n/a\r\n\r\n/b\r\n") << 4 << QStringList{"/a", "/b"};
        QTest::newRow("capped by the option")
            << QByteArray("/a\n/b\n/c\n/d\n/e\n") << 3 << QStringList{"/a", "/b", "/c"};
        QTest::newRow("option clamped to 10")
            << QByteArray("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n") << 99
            << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
        // These bytes are not valid UTF-8; the row expects them to be read as Windows-1252, so
        // 0xE9 becomes é.
        QTest::newRow("Windows-1252 name")
            << QByteArray("C:\\caf\xE9.tvls\r\n") << 4 << QStringList{QStringLiteral("C:\\caf\u00e9.tvls")};
        // The explicit length of 8 keeps the embedded NUL; without it the array would end at the
        // NUL. The whole line is dropped, not just cut short.
        QTest::newRow("NUL line skipped") << QByteArray("/a\0b\n/c\n", 8) << 4 << QStringList{"/c"};
        // Only the overlong line is skipped; reading goes on and picks up "/c".
        QTest::newRow("overlong line skipped") << QByteArray(100000, 'x') + "\n/c\n"
                                               << 4 << QStringList{"/c"};
        QTest::newRow("empty file") << QByteArray() << 4 << QStringList();
    }

    void readsWhatOthersWrote()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, option);
        QFETCH(QStringList, list);
        // Each row writes its bytes to the default path and then loads them with the row's option.
        test::TestEnv env;
        writeBytes(DefaultRecentFilesPath(), bytes);
        QCOMPARE(LoadRecentFiles(DefaultRecentFilesPath(), option), list);
    }

    void missingOrFolderGivesEmptyList()
    {
        test::TestEnv env;
        QCOMPARE(LoadRecentFiles(DefaultRecentFilesPath(), 4), RecentFileList());
        // A folder path reads like a missing file: an empty list, not an error.
        QCOMPARE(LoadRecentFiles(AppPaths::tempDir(), 4), RecentFileList());
    }
};

// Runs the tests without a GUI application, since none of these helpers opens a window.
QTEST_GUILESS_MAIN(TestRecentFiles)
#include "tst_recentfiles.moc"
