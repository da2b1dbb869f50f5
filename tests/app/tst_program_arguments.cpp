#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// tarvelon's own command line, run as a user runs it: the real program, without a display (no
// DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM), so that anything that would start the window
// instead of answering fails.
class TestProgramArguments : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_program;

    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };

    Run run(const QStringList& args, bool display)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        if (display)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Nothing that starts by mistake may touch the user's files or meet a running program.
        for (const char* name :
             {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            env.insert(QLatin1String(name), m_root.filePath(QLatin1String(name)));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(m_root.path());
        p.start(m_program, args);
        Run r;
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_program = QCoreApplication::applicationDirPath() + QStringLiteral("/tarvelon");
        if (!QFileInfo(m_program).isExecutable())
            QSKIP("the program is not built");
        for (const char* d :
             {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            QVERIFY(QDir().mkpath(m_root.filePath(QLatin1String(d))));
        QVERIFY(QFile::setPermissions(m_root.filePath(QStringLiteral("XDG_RUNTIME_DIR")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // exit: the exit status; out and err: how standard output and error start ("" for nothing).
    void answers_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("display");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        const QString usage = QStringLiteral("Usage: tarvelon");
        const QString version = QStringLiteral("tarvelon " TVL_VERSION "\n");
        const auto unknown = [](const char* option) {
            return QStringLiteral("tarvelon: unknown option '%1'\n\nUsage: tarvelon")
                .arg(QLatin1String(option));
        };
        QTest::newRow("unknown long option")
            << QStringList{"--bogus"} << false << 2 << "" << unknown("--bogus");
        QTest::newRow("unknown option, display")
            << QStringList{"--bogus"} << true << 2 << "" << unknown("--bogus");
        QTest::newRow("unknown short option") << QStringList{"-x"} << false << 2 << "" << unknown("-x");
        QTest::newRow("lone dash") << QStringList{"-"} << false << 2 << "" << unknown("-");
        QTest::newRow("after a file")
            << QStringList{"a.bmp", "--bogus"} << false << 2 << "" << unknown("--bogus");
        QTest::newRow("the first of two") << QStringList{"-y", "-z"} << false << 2 << "" << unknown("-y");
        QTest::newRow("beside a known one")
            << QStringList{"--help", "--bogus"} << false << 2 << "" << unknown("--bogus");
        QTest::newRow("Qt option without its value")
            << QStringList{"-style"} << false << 2 << "" << unknown("-style");
        QTest::newRow("help") << QStringList{"--help"} << false << 0 << usage << "";
        QTest::newRow("version then help")
            << QStringList{"--version", "--help"} << false << 0 << version << "";
        QTest::newRow("help then version") << QStringList{"--help", "--version"} << false << 0 << usage << "";
        QTest::newRow("-h after a file") << QStringList{"a.bmp", "-h"} << false << 0 << usage << "";
        QTest::newRow("after a Qt option")
            << QStringList{"-style", "fusion", "--version"} << false << 0 << version << "";
        QTest::newRow("check first") << QStringList{"--check-install", "--version"} << false << -1
                                     << "program folder: "
                                     << "";
    }
    void answers()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, display);
        QFETCH(int, exit);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const Run r = run(args, display);
        // The install check's status tells what it found; it only must not fail to run.
        if (exit < 0)
            QVERIFY2(r.exitCode == 0 || r.exitCode == 1, qPrintable(QString::number(r.exitCode) + r.err));
        else
            QCOMPARE(r.exitCode, exit);
        QVERIFY2(out.isEmpty() ? r.out.isEmpty() : r.out.startsWith(out), qPrintable(r.out));
        QVERIFY2(err.isEmpty() ? r.err.isEmpty() : r.err.startsWith(err), qPrintable(r.err));
    }

    // "--check-install" touches no file: not even with XDG_RUNTIME_DIR unset, where Qt would
    // make a runtime folder of its own in the temporary folder.
    void checkInstallWritesNothing()
    {
        QTemporaryDir home;
        QTemporaryDir temp;
        QVERIFY(home.isValid() && temp.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR",
                                 "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home.path());
        p.start(m_program, {QStringLiteral("--check-install")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0 || p.exitCode() == 1, p.readAllStandardError().constData());
        QVERIFY(p.readAllStandardOutput().startsWith("program folder: "));
        const auto everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        QCOMPARE(QDir(home.path()).entryList(everything), QStringList());
        QCOMPARE(QDir(temp.path()).entryList(everything), QStringList());
    }
};

QTEST_MAIN(TestProgramArguments)
#include "tst_program_arguments.moc"
