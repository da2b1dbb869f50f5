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
        QTest::newRow("longer key is not the key") << QByteArray("PRETTY_NAME_X=No\n") << QString();
        QTest::newRow("missing file") << QByteArray() << QString();
    }
    void osReleaseValues()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, expected);
        QCOMPARE(sysreport::osReleaseValue(file, "PRETTY_NAME"), expected);
    }

    void reportReadsItsSources()
    {
        QTemporaryDir dir;
        sysreport::Sources src;
        src.osRelease =
            writeFixture(dir, QStringLiteral("os-release"), "PRETTY_NAME=\"Testing OS 7\"\nVERSION_ID=7\n");
        src.cpuInfo = writeFixture(dir, QStringLiteral("cpuinfo"),
                                   "processor\t: 0\nmodel name\t: Imaginary CPU 3000\n\n"
                                   "processor\t: 1\nmodel name\t: Imaginary CPU 3000\n");
        src.memInfo = writeFixture(dir, QStringLiteral("meminfo"),
                                   "MemTotal:        8388608 kB\nMemAvailable:    1048576 kB\n");
        src.includeDisks = false;
        const QString text = sysreport::reportText(src);
        QVERIFY2(text.contains(QStringLiteral("Testing OS 7")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Imaginary CPU 3000")));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Logical processors\\s+2\n"))));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Total\\s+8.0 GB\n"))));
        QVERIFY(text.contains(QRegularExpression(QStringLiteral("Available\\s+1.0 GB\n"))));
        QVERIFY(text.contains(QString::fromLatin1(qVersion())));
        // A missing os-release falls back, and a missing fact never ends the report.
        src.osRelease = dir.filePath(QStringLiteral("absent"));
        src.osReleaseFallback = dir.filePath(QStringLiteral("absent too"));
        src.memInfo = dir.filePath(QStringLiteral("absent"));
        const QString sparse = sysreport::reportText(src);
        QVERIFY(sparse.contains(QRegularExpression(QStringLiteral("Name\\s+unknown\n"))));
        QVERIFY(sparse.contains(QStringLiteral("Software")));
    }

    void sizes_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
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
        qputenv("TVL_REPORT_PROBE", "probe-value-7f3a");
        const QString text = systemReportText();
        QVERIFY(!text.contains(QStringLiteral("probe-value-7f3a")));
        const QString home = QDir::homePath();
        if (home != QLatin1String("/"))
            QVERIFY2(!text.contains(home + QLatin1Char('/')) && !text.contains(home + QLatin1Char('\n')),
                     qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Screen 1")));
    }

    // Removable media are mounted under the account's name; no line of the report names it.
    void accountNameInNoLine()
    {
        QTemporaryDir dir;
        sysreport::Sources src;
        src.osRelease = writeFixture(dir, QStringLiteral("os-release"), "PRETTY_NAME=\"jdoe's own build\"\n");
        src.home = QStringLiteral("/home/jdoe");
        src.accountNames = QStringList{QStringLiteral("jdoe")};
        src.volumes = QList<sysreport::Volume>{
            {QStringLiteral("/"), QStringLiteral("ext4"), 1 << 30, qint64(8) << 30, false},
            {QStringLiteral("/home/jdoe"), QStringLiteral("ext4"), 1 << 20, 1 << 30, false},
            {QStringLiteral("/media/jdoe/USB STICK"), QStringLiteral("vfat"), 1 << 20, 1 << 30, false},
            {QStringLiteral("/run/media/jdoe/CDROM"), QStringLiteral("iso9660"), 0, 1 << 20, true},
            {QStringLiteral("/mnt/backup-of-jdoe"), QStringLiteral("xfs"), 1 << 20, 1 << 30, false},
            {QStringLiteral("/srv/jdoes"), QStringLiteral("xfs"), 1 << 20, 1 << 30, false},
        };
        const QString text = sysreport::reportText(src);
        for (const QString& line : text.split(QLatin1Char('\n')))
            QVERIFY2(!line.contains(QStringLiteral("jdoe")), qPrintable(line));
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("\n~\\s+ext4, 1.0 MB free of 1.0 GB\n"))),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("\n/media/<user>/USB STICK ")));
        QVERIFY(text.contains(QStringLiteral("\n/run/media/<user>/CDROM ")));
        QVERIFY(text.contains(QStringLiteral("\n/mnt/backup-of-<user> ")));
        QVERIFY(text.contains(QStringLiteral("<user>'s own build")));
        QVERIFY(text.contains(QStringLiteral("\n/ ")));
        // The machine's own facts stay: only the whole name is taken out of them.
        QCOMPARE(
            sysreport::withoutAccountNames(QStringLiteral("ann annex ann-1 ann"), {QStringLiteral("ann")}),
            QStringLiteral("<user> annex ann-1 <user>"));
    }

    void writesAtomicallyAndReportsFailure()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sysinfo.nfo"));
        QString error;
        QVERIFY(writeSystemReport(path, &error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().startsWith("System Information"));
        QVERIFY(!writeSystemReport(dir.filePath(QStringLiteral("no such folder/sysinfo.nfo")), &error));
        QVERIFY(!error.isEmpty());
    }

    void viewerIsReadOnlyAndOwned()
    {
        QWidget owner;
        showSystemReport(&owner, QStringLiteral("line one\nline two"));
        auto* view = owner.findChild<QPlainTextEdit*>(QStringLiteral("SystemReportText"));
        QVERIFY(view);
        QVERIFY(view->isReadOnly());
        QCOMPARE(view->toPlainText(), QStringLiteral("line one\nline two"));
        QVERIFY(view->window()->isVisible());
        view->window()->close();
    }
};

QTEST_MAIN(TestSystemReport)
#include "tst_systemreport.moc"
