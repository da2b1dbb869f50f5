/*
 * Tests the system report builder through its sysreport helpers and the public write and show
 * functions. Most cases fill a sysreport::Sources with fixture files in a temporary folder, or
 * with made-up volumes, so that reportText runs on known input rather than on the machine's own
 * files. os-release parsing, size text and path shortening are also checked alone from data rows.
 * The privacy cases require that the environment, the home folder and the account name stay out of
 * the text, and that the name is replaced only where it is a whole word or folder. QTEST_MAIN
 * builds a QApplication because the last case opens a widget.
 */
#include "SystemReport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace tvl;

namespace {

// Writes bytes to name inside dir and returns the full path. A failed open is not reported, so a
// later read finds the file empty or absent.
QString writeFixture(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

} // namespace

class TestSystemReport : public QObject {
    Q_OBJECT
private slots:
    // Rows cover the value forms an os-release line can take: double or single quotes, bare values
    // and backslash escapes. An empty expected value means the key was not found.
    void osReleaseValues_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("double quotes")
            << QByteArray("ID=debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n")
            << QStringLiteral("Debian GNU/Linux 12 (bookworm)");
        QTest::newRow("single quotes")
            << QByteArray("PRETTY_NAME='Plain OS'\n") << QStringLiteral("Plain OS");
        QTest::newRow("bare") << QByteArray("PRETTY_NAME=Bare\n") << QStringLiteral("Bare");
        QTest::newRow("escaped quote")
            << QByteArray("PRETTY_NAME=\"Say \\\"hi\\\"\"\n") << QStringLiteral("Say \"hi\"");
        QTest::newRow("commented out") << QByteArray("#PRETTY_NAME=\"Old\"\n") << QString();
        // The key must match all the way to the '=', so a longer key that shares its start is not
        // taken.
        QTest::newRow("longer key is not the key") << QByteArray("PRETTY_NAME_X=No\n") << QString();
        // Empty input gives an empty result.
        QTest::newRow("missing file") << QByteArray() << QString();
    }
    void osReleaseValues()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        // osReleaseValue takes the file's bytes rather than a path, so these rows need no files.
        QCOMPARE(sysreport::osReleaseValue(file, "PRETTY_NAME"), expected);
    }

    void reportReadsItsSources()
    {
        QTemporaryDir dir;
        sysreport::Sources src;
        src.osRelease =
            writeFixture(dir, QStringLiteral("os-release"), "PRETTY_NAME=\"Testing OS 7\"\nVERSION_ID=7\n");
        // Two processor blocks give a count of 2 logical processors. The model name repeats but
        // must still appear in the report.
        src.cpuInfo = writeFixture(dir, QStringLiteral("cpuinfo"),
                                   "processor\t: 0\nmodel name\t: Imaginary CPU 3000\n\n"
                                   "processor\t: 1\nmodel name\t: Imaginary CPU 3000\n");
        // Values are in kB: 8388608 kB is 8 GiB and 1048576 kB is 1 GiB, which the expressions
        // below expect as 8.0 GB and 1.0 GB.
        src.memInfo = writeFixture(dir, QStringLiteral("meminfo"),
                                   "MemTotal:        8388608 kB\nMemAvailable:    1048576 kB\n");
        // Disks are left out so the report does not depend on the test machine's mounts.
        src.includeDisks = false;
        const QString text = sysreport::reportText(src);
        QVERIFY2(text.contains(QStringLiteral("Testing OS 7")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Imaginary CPU 3000")));
        // \s+ allows any column padding between a label and its value.
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Logical processors\\s+2\n"))));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Total\\s+8.0 GB\n"))));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Available\\s+1.0 GB\n"))));
        // The Qt version found at run time must appear in the report.
        QVERIFY(text.contains(QString::fromLatin1(qVersion())));
        // A missing os-release falls back, and a missing fact never ends the report.
        src.osRelease = dir.filePath(QStringLiteral("absent"));
        // Both os-release paths are missing, so the name falls back to unknown.
        src.osReleaseFallback = dir.filePath(QStringLiteral("absent too"));
        src.memInfo = dir.filePath(QStringLiteral("absent"));
        const QString sparse = sysreport::reportText(src);
        QVERIFY(sparse.contains(QRegularExpression(QStringLiteral("Name\\s+unknown\n"))));
        // Sections after the missing facts are still written.
        QVERIFY(sparse.contains(QStringLiteral("Software")));
    }

    void sizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        // Below 1024 the count is written in whole bytes. From 1024 up it is one decimal in the
        // largest unit that fits: 1536 / 1024 gives 1.5 KB, and 8 * 1024^3 bytes gives 8.0 GB.
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0 bytes");
        QTest::newRow("below a KB") << qint64(1023) << QStringLiteral("1023 bytes");
        QTest::newRow("KB") << qint64(1536) << QStringLiteral("1.5 KB");
        QTest::newRow("GB") << qint64(8) * 1024 * 1024 * 1024 << QStringLiteral("8.0 GB");
    }
    void sizes()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(sysreport::sizeText(bytes), expected);
    }

    // The report leaves the machine by mail: the environment and the home folder stay out of it.
    void reportKeepsPrivateFactsOut()
    {
        // A distinctive value is put in the environment just before the report, so any environment
        // variable copied into the text would show up.
        qputenv("TVL_REPORT_PROBE", "probe-value-7f3a");
        // systemReportText reads the real machine, not fixtures.
        const QString text = systemReportText();
        QVERIFY(!text.contains(QStringLiteral("probe-value-7f3a")));
        const QString home = QDir::homePath();
        // With home at / every path would contain it, so the check is skipped.
        if (home != QLatin1String("/"))
            QVERIFY2(!text.contains(home + QLatin1Char('/')) && !text.contains(home + QLatin1Char('\n')),
                     qPrintable(text));
        // The real report must still list a first screen, which the test's QApplication provides.
        QVERIFY(text.contains(QStringLiteral("Screen 1")));
    }

    // Removable media are mounted under the account's name; no line of the report names it.
    void accountNameInNoLine()
    {
        QTemporaryDir dir;
        sysreport::Sources src;
        // The name inside the os-release text must be replaced too, giving <user>'s own build.
        src.osRelease = writeFixture(dir, QStringLiteral("os-release"), "PRETTY_NAME=\"jdoe's own build\"\n");
        // home lets paths under it show as ~, and accountNames lists the whole names to take out.
        src.home = QStringLiteral("/home/jdoe");
        src.accountNames = QStringList{QStringLiteral("jdoe")};
        // The third and fourth values are free and total bytes, as the ~ line below shows: 1 << 20
        // is 1.0 MB free of 1 << 30, 1.0 GB.
        src.volumes = QList<sysreport::Volume>{
            {QStringLiteral("/"), QStringLiteral("ext4"), 1 << 30, qint64(8) << 30, false},
            {QStringLiteral("/home/jdoe"), QStringLiteral("ext4"), 1 << 20, 1 << 30, false},
            {QStringLiteral("/media/jdoe/USB STICK"), QStringLiteral("vfat"), 1 << 20, 1 << 30, false},
            {QStringLiteral("/run/media/jdoe/CDROM"), QStringLiteral("iso9660"), 0, 1 << 20, true},
            {QStringLiteral("/mnt/backup-of-jdoe"), QStringLiteral("xfs"), 1 << 20, 1 << 30, false},
            {QStringLiteral("/srv/jdoes"), QStringLiteral("xfs"), 1 << 20, 1 << 30, false},
        };
        const QString text = sysreport::reportText(src);
        // Only a longer word holds the name: the folders named by someone else stay as they are.
        for (const QString& line : text.split(QLatin1Char('\n')))
            QVERIFY2(!line.contains(QStringLiteral("jdoe")) ||
                         line.startsWith(QLatin1String("/mnt/backup-of-jdoe ")) ||
                         line.startsWith(QLatin1String("/srv/jdoes ")),
                     qPrintable(line));
        // The home mount itself is shown as ~.
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\n~\\s+ext4, 1.0 MB free of 1.0 GB\n"))),
                 qPrintable(text));
        // Under /media and /run/media the name is a whole folder and becomes <user>. The backup
        // and /srv folders hold it only inside a longer word and stay as they are.
        QVERIFY(text.contains(QStringLiteral("\n/media/<user>/USB STICK ")));
        QVERIFY(text.contains(QStringLiteral("\n/run/media/<user>/CDROM ")));
        QVERIFY(text.contains(QStringLiteral("\n/mnt/backup-of-jdoe ")));
        QVERIFY(text.contains(QStringLiteral("\n/srv/jdoes ")));
        QVERIFY(text.contains(QStringLiteral("<user>'s own build")));
        // The root volume keeps its path unchanged.
        QVERIFY(text.contains(QStringLiteral("\n/ ")));
        // The machine's own facts stay: only the whole name is taken out of them.
        QCOMPARE(
            sysreport::withoutAccountNames(QStringLiteral("ann annex ann-1 ann"), {QStringLiteral("ann")}),
            QStringLiteral("<user> annex ann-1 <user>"));
    }

    // The account's name is taken out of a path only where it is a whole folder name: inside
    // another name it is someone else's word, and a one-letter name would garble every path.
    void shownPathTakesWholeFolderNames_data()
    {
        // Rows give a path, the home folder, the account names, and the path as the report should
        // show it.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("shown");
        const QStringList a{QStringLiteral("a")};
        // Home, as the whole path or as its start, becomes ~. Otherwise each folder equal to a
        // name becomes <user>.
        QTest::newRow("home itself") << "/home/a"
                                     << "/home/a" << a << "~";
        QTest::newRow("inside home") << "/home/a/pictures/a.bmp"
                                     << "/home/a" << a << "~/pictures/a.bmp";
        QTest::newRow("removable media") << "/media/a/USB a"
                                         << "/home/a" << a << "/media/<user>/USB a";
        // Every matching folder is replaced, not only the first, so both folders named a become
        // <user>.
        QTest::newRow("another mount") << "/run/media/a/data/a"
                                       << "/home/a" << a << "/run/media/<user>/data/<user>";
        QTest::newRow("letters in other names") << "/srv/data/backup/archive.tar"
                                                << "/home/a" << a << "/srv/data/backup/archive.tar";
        // A home prefix must end at a folder boundary, so /home/a2 is not inside /home/a.
        QTest::newRow("neighbour's home") << "/home/a2/x"
                                          << "/home/a" << a << "/home/a2/x";
        // A path with no slash is a single folder name and is replaced.
        QTest::newRow("the name alone") << "a"
                                        << "/home/a" << a << "<user>";
        QTest::newRow("root") << "/"
                              << "/home/a" << a << "/";
        QTest::newRow("empty") << ""
                               << "/home/a" << a << "";
        QTest::newRow("longer name inside a word")
            << "/home/alice2/pictures"
            << "/home/alice" << QStringList{"alice"} << "/home/alice2/pictures";
        // A name standing as one word among spaces in a folder name is left alone; only a whole
        // folder counts.
        QTest::newRow("name as a word of a folder")
            << "/mnt/backup of alice"
            << "/home/alice" << QStringList{"alice"} << "/mnt/backup of alice";
        // Several names may be given. Each is replaced where it is a whole folder, and the shorter
        // one does not cut into the longer.
        QTest::newRow("login and home folder names")
            << "/media/jd/x/jdoe"
            << "/home/jdoe" << QStringList{"jd", "jdoe"} << "/media/<user>/x/<user>";
    }
    void shownPathTakesWholeFolderNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, home);
        QFETCH(QStringList, names);
        QFETCH(QString, shown);
        QCOMPARE(sysreport::shownPath(path, home, names), shown);
    }

    // A one-letter account name takes out its own folders and nothing else of the report.
    void oneLetterAccountName()
    {
        // The same sources are reported twice, once with the one-letter name and once with a name
        // found nowhere, and the two reports are compared line by line.
        QTemporaryDir dir;
        sysreport::Sources src;
        src.osRelease =
            writeFixture(dir, QStringLiteral("os-release"),
                         "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\nVERSION_ID=12\n");
        src.cpuInfo = writeFixture(dir, QStringLiteral("cpuinfo"),
                                   "processor\t: 0\nmodel name\t: AMD Ryzen 5 3600 6-Core Processor\n");
        src.memInfo =
            writeFixture(dir, QStringLiteral("meminfo"),
                         "MemTotal: 16384 kB\nMemAvailable: 8192 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n");
        src.home = QStringLiteral("/home/a");
        src.volumes = QList<sysreport::Volume>{
            {QStringLiteral("/"), QStringLiteral("ext4"), 1 << 30, qint64(8) << 30, false},
            {QStringLiteral("/home/a"), QStringLiteral("ext4"), 1 << 20, 1 << 30, false},
            {QStringLiteral("/media/a/Stick"), QStringLiteral("vfat"), 1 << 20, 1 << 30, false},
            {QStringLiteral("/data/shared"), QStringLiteral("xfs"), 1 << 20, 1 << 30, false},
            {QStringLiteral("/var/a.b"), QStringLiteral("xfs"), 1 << 20, 1 << 30, false},
        };
        // nobody is copied before accountNames is set, so the two Sources differ only in their
        // names.
        sysreport::Sources nobody = src;
        src.accountNames = QStringList{QStringLiteral("a")};
        nobody.accountNames = QStringList{QStringLiteral("zq-nobody")};
        const QString text = sysreport::reportText(src);
        const QStringList lines = text.split(QLatin1Char('\n'));
        const QStringList plain = sysreport::reportText(nobody).split(QLatin1Char('\n'));
        // Replacement must neither add nor drop lines, or the line-by-line comparison below would
        // misalign.
        QCOMPARE(lines.size(), plain.size());
        QStringList changed;
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines.at(i) != plain.at(i))
                changed << lines.at(i);
        // Only the removable-media line may differ. The CPU name, the os-release name and the
        // /data/shared and /var/a.b lines all hold the letter a, but never as a whole word or
        // folder.
        QCOMPARE(changed, QStringList{QStringLiteral("/media/<user>/Stick  vfat, 1.0 MB free of 1.0 GB")});
        // All paths are padded to the same column, here 21 characters: /data/shared is 12
        // characters plus 9 spaces.
        QVERIFY2(text.contains(QStringLiteral("\n/data/shared         xfs, ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\n/var/a.b             xfs, ")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\n~                    ext4, ")), qPrintable(text));
    }

    void writesAtomicallyAndReportsFailure()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sysinfo.nfo"));
        QString error;
        // A report written to a valid path starts with the System Information heading.
        QVERIFY(writeSystemReport(path, &error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("System Information"));
        // A folder that does not exist makes the write fail and fills in an error text.
        QVERIFY(!writeSystemReport(dir.filePath(QStringLiteral("no such folder/sysinfo.nfo")), &error));
        QVERIFY(!error.isEmpty());
    }

    // showSystemReport must place a read-only QPlainTextEdit named SystemReportText under the
    // given owner, holding the text as given, and show its window.
    void viewerIsReadOnlyAndOwned()
    {
        QWidget owner;
        showSystemReport(&owner, QStringLiteral("line one\nline two"));
        auto* view = owner.findChild<QPlainTextEdit*>(QStringLiteral("SystemReportText"));
        QVERIFY(view);
        QVERIFY(view->isReadOnly());
        QCOMPARE(view->toPlainText(), QStringLiteral("line one\nline two"));
        QVERIFY(view->window()->isVisible());
        // The window is closed before owner goes out of scope.
        view->window()->close();
    }
};

QTEST_MAIN(TestSystemReport)
#include "tst_systemreport.moc"
