#include "SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <cstdio>
#include <cstring>

using namespace tvl;

namespace {

// The test binary doubles as the other program sharing the store:
// "--tvl-child write <setting> <value>" or "--tvl-child read <setting>" (prints the value).
int runChild(const QStringList& args)
{
    const auto s = static_cast<Setting>(args.value(1).toInt());
    if (args.value(0) == QLatin1String("write"))
        return SettingsStore::setValue(s, args.value(2)) ? 0 : 1;
    std::fputs(SettingsStore::text(s).toUtf8().constData(), stdout);
    return 0;
}

QString child(const QStringList& args)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--tvl-child")} + args);
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return QStringLiteral("<child failed>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

QString num(Setting s)
{
    return QString::number(static_cast<int>(s));
}

} // namespace

class TestSettingsStore : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(SettingsStore::resetAll()); }

    void oneIniFileWithOneGroupPerSection()
    {
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        QVERIFY(!config.isEmpty());
        QCOMPARE(SettingsStore::filePath(), config + QStringLiteral("/Tarvelon/Tarvelon.ini"));

        QVERIFY(SettingsStore::setValue(Setting::RemoveFlagMsg, QStringLiteral("no")));
        QVERIFY(SettingsStore::setValue(Setting::WelcomeSpeech, 1));
        QVERIFY(SettingsStore::setValue(Setting::PlayerStatus, QStringLiteral("1")));
        QVERIFY(SettingsStore::setValue(Setting::HelperStatus, QStringLiteral("2")));

        // Every value is in the one file, under its section; the native-format file that an
        // earlier build also wrote is never made.
        QSettings ini(SettingsStore::filePath(), QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("Various/RemoveFlagMsg")).toString(), QStringLiteral("no"));
        QCOMPARE(ini.value(QStringLiteral("General/WelcomeSpeech")).toInt(), 1);
        QCOMPARE(ini.value(QStringLiteral("Mentorvox/pStatus")).toString(), QStringLiteral("1"));
        QCOMPARE(ini.value(QStringLiteral("Mentorvox/hStatus")).toString(), QStringLiteral("2"));
        QVERIFY(!QFile::exists(config + QStringLiteral("/Tarvelon/Tarvelon.conf")));
    }

    void missingValuesReadAsTheirDefaults()
    {
        QCOMPARE(SettingsStore::text(Setting::RemoveFlagMsg), QStringLiteral("yes"));
        QCOMPARE(SettingsStore::value(Setting::WelcomeSpeech).toInt(), 0);
        QCOMPARE(SettingsStore::text(Setting::FirstRun), QString());
        QCOMPARE(SettingsStore::value(Setting::PlayerStatus).toInt(), 0);
        QCOMPARE(SettingsStore::value(Setting::HelperStatus).toInt(), 0);
        // Each key is named once.
        QSet<QString> names;
        for (Setting s : SettingsStore::all())
            names << QString::fromLatin1(SettingsStore::spec(s).section) + QLatin1Char('/') +
                         QString::fromLatin1(SettingsStore::spec(s).key);
        QCOMPARE(names.size(), SettingsStore::all().size());
    }

    // The two programs of a tutorial share the link values: what one process writes, the other
    // reads at once, also when a value changes to another of the same length in quick succession.
    void aValueWrittenByOneProgramIsReadByTheOther()
    {
        QVERIFY(SettingsStore::setValue(Setting::PlayerStatus, QStringLiteral("1")));
        QCOMPARE(child({QStringLiteral("read"), num(Setting::PlayerStatus)}), QStringLiteral("1"));

        for (const char* v : {"1", "2", "1", "2"}) {
            QCOMPARE(child({QStringLiteral("write"), num(Setting::HelperStatus), QString::fromLatin1(v)}),
                     QString());
            QCOMPARE(SettingsStore::text(Setting::HelperStatus), QString::fromLatin1(v));
        }
        // Our own earlier value in the same section survives the other program's writes.
        QCOMPARE(SettingsStore::text(Setting::PlayerStatus), QStringLiteral("1"));
    }

    // The other program may replace the file just as this one looks at it, so that the file's
    // size and time are those of the new file while the copy this one parsed is the old one.
    // Here the file gets the same size and time behind the store's back: the helper's status
    // is still read as the file holds it.
    void aStatusIsReadAsTheFileHoldsItWhateverItsTimes()
    {
        QVERIFY(SettingsStore::setValue(Setting::HelperStatus, QStringLiteral("1")));
        QVERIFY(SettingsStore::setValue(Setting::RemoveFlagMsg, QStringLiteral("no")));
        QCOMPARE(SettingsStore::text(Setting::HelperStatus), QStringLiteral("1"));
        QCOMPARE(SettingsStore::text(Setting::RemoveFlagMsg), QStringLiteral("no"));

        QFile f(SettingsStore::filePath());
        QVERIFY(f.open(QIODevice::ReadWrite));
        const QDateTime written = f.fileTime(QFileDevice::FileModificationTime);
        QByteArray text = f.readAll();
        QVERIFY(text.contains("hStatus=1"));
        text.replace("hStatus=1", "hStatus=2");
        QVERIFY(f.seek(0) && f.write(text) == text.size() && f.flush());
        QVERIFY(f.setFileTime(written, QFileDevice::FileModificationTime));
        f.close();

        QCOMPARE(SettingsStore::text(Setting::HelperStatus), QStringLiteral("2"));
        QCOMPARE(SettingsStore::text(Setting::RemoveFlagMsg), QStringLiteral("no"));
    }

    void resetAllRemovesEveryValue()
    {
        for (Setting s : SettingsStore::all())
            QVERIFY(SettingsStore::setValue(s, QStringLiteral("7")));
        QVERIFY(SettingsStore::resetAll());
        for (Setting s : SettingsStore::all())
            QCOMPARE(SettingsStore::value(s), SettingsStore::spec(s).fallback);
    }
};

int main(int argc, char* argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--tvl-child") == 0) {
        QCoreApplication app(argc, argv);
        return runChild(QCoreApplication::arguments().mid(2));
    }
    QCoreApplication app(argc, argv);
    TestSettingsStore tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_settingsstore.moc"
