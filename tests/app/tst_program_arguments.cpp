/*
 * Runs the built tarvelon, fault-courier and mentorvox-helper programs as child processes and
 * checks their exit status and how standard output and error start for many command lines;
 * platformChoice instead calls the two platform functions inside the test process. Every child
 * goes through run(), which strips the display variables, may ask for the offscreen platform, and
 * points HOME and the XDG folders into the temporary root that initTestCase creates, so
 * initTestCase must succeed before any row runs. The two helper tests share one settings file
 * under that root, and each writes or removes it before starting the helper.
 */
#include "BuiltPrograms.h"
#include "GraphicalDisplay.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The programs' own command lines, run as a user runs them: the real programs, without a display
// (no DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM), so that anything that would start the
// window instead of answering fails.
class TestProgramArguments : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Full path of tarvelon beside the test binary; run() starts it when a row names no program,
    // and checkInstallWritesNothing starts it directly.
    QString m_program;

    // Outcome of one child run: exitCode stays -1 when the child did not finish in time and
    // becomes -2 when it crashed, so neither can match a status a row expects.
    struct Run {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Starts program (m_program when empty) with args and blocks for at most 30 s. Each extraEnv
    // entry is split at its first '=': "DISPLAY=:97" sets DISPLAY to ":97", and because section(…,
    // 1) takes every field after the first, a value that itself holds '=' stays whole.
    Run run(const QStringList& args, bool display, const QString& program = {},
            const QStringList& extraEnv = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // TARVELON_HELPER_RUN is dropped as well, so only a row that passes it in extraEnv starts
        // the helper the way a lesson does.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "TARVELON_HELPER_RUN"})
            env.remove(QLatin1String(name));
        // Offscreen gives the child a platform that needs no display; without it the child sees
        // none of the display variables.
        if (display)
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Inserted after the removals, so a row's DISPLAY or WAYLAND_DISPLAY survives, and before
        // the folders below, so no row can move HOME or the XDG folders out of the root.
        for (const QString& e : extraEnv)
            env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
        // Nothing that starts by mistake may touch the user's files or meet a running program.
        for (const char* name :
             {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            env.insert(QLatin1String(name), m_root.filePath(QLatin1String(name)));
        QProcess p;
        p.setProcessEnvironment(env);
        // With the root as working folder, a relative argument such as a.bmp resolves inside the
        // temporary root rather than the folder the test runs in.
        p.setWorkingDirectory(m_root.path());
        p.start(program.isEmpty() ? m_program : program, args);
        Run r;
        // On timeout the child is killed and reaped, and the default Run with exitCode -1 comes
        // back, which fails every row's status check instead of blocking the suite.
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return r;
        }
        // A crash becomes -2 so that it can never pass as status 0, 1 or 2.
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
        r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
        r.err = QString::fromLocal8Bit(p.readAllStandardError());
        return r;
    }

private slots:
    // Skips every test when tarvelon is not beside the test. The five folders must exist before
    // any child starts, since run() points the child's home and XDG variables at them.
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_program = tvl::test::builtProgram("tarvelon");
        if (!QFileInfo(m_program).isExecutable())
            QSKIP("the program is not built");
        for (const char* d :
             {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
            QVERIFY(QDir().mkpath(m_root.filePath(QLatin1String(d))));
        // The runtime folder gets owner-only read, write and search permissions, as the XDG base
        // directory rules ask of a runtime folder.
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
        // TVL_VERSION has to expand to a string literal so that it joins the literals around it;
        // the row compares the whole first line, newline included.
        const QString version = QStringLiteral("tarvelon " TVL_VERSION "\n");
        const auto unknown = [](const char* option) {
            return QStringLiteral("tarvelon: unknown option '%1'\n\nUsage: tarvelon")
                .arg(QLatin1String(option));
        };
        // Each unknown option ends with status 2 and nothing on standard output, with or without
        // the offscreen platform and wherever it stands on the line.
        QTest::newRow("unknown long option")
            << QStringList{"--bogus"} << false << 2 << "" << unknown("--bogus");
        QTest::newRow("unknown option, display")
            << QStringList{"--bogus"} << true << 2 << "" << unknown("--bogus");
        QTest::newRow("unknown short option") << QStringList{"-x"} << false << 2 << "" << unknown("-x");
        QTest::newRow("lone dash") << QStringList{"-"} << false << 2 << "" << unknown("-");
        QTest::newRow("after a file")
            << QStringList{"a.bmp", "--bogus"} << false << 2 << "" << unknown("--bogus");
        // Only the first unknown option is named: with -y and -z the message names -y.
        QTest::newRow("the first of two") << QStringList{"-y", "-z"} << false << 2 << "" << unknown("-y");
        QTest::newRow("beside a known one")
            << QStringList{"--help", "--bogus"} << false << 2 << "" << unknown("--bogus");
        // -style takes a value; given alone it is reported as unknown rather than passed on.
        QTest::newRow("Qt option without its value")
            << QStringList{"-style"} << false << 2 << "" << unknown("-style");
        QTest::newRow("help") << QStringList{"--help"} << false << 0 << usage << "";
        // Of help and version, whichever comes first answers: version then help prints the version
        // line, help then version prints the usage.
        QTest::newRow("version then help")
            << QStringList{"--version", "--help"} << false << 0 << version << "";
        QTest::newRow("help then version") << QStringList{"--help", "--version"} << false << 0 << usage << "";
        // -h behind a file name still answers with the usage.
        QTest::newRow("-h after a file") << QStringList{"a.bmp", "-h"} << false << 0 << usage << "";
        // A Qt option together with its value is stepped over, so --version behind it still
        // answers.
        QTest::newRow("after a Qt option")
            << QStringList{"-style", "fusion", "--version"} << false << 0 << version << "";
        // Here -1 is not a status: it tells answers() to accept either 0 or 1, and the row only
        // requires the output to begin with "program folder: ".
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
        // Without a display the child sees no display variable at all, so a row that reached the
        // window instead of answering would fail.
        const Run r = run(args, display);
        // The install check's status tells what it found; it only must not fail to run.
        if (exit < 0)
            QVERIFY2(r.exitCode == 0 || r.exitCode == 1, qPrintable(QString::number(r.exitCode) + r.err));
        else
            QCOMPARE(r.exitCode, exit);
        // An empty expectation requires the stream to be empty; otherwise it must start with the
        // expected text. The actual stream is printed when the check fails.
        QVERIFY2(out.isEmpty() ? r.out.isEmpty() : r.out.startsWith(out), qPrintable(r.out));
        QVERIFY2(err.isEmpty() ? r.err.isEmpty() : r.err.startsWith(err), qPrintable(r.err));
    }

    // The platform asked for when the user chose none, and whether a display is certainly
    // missing, for the sessions users have. "-": the variable is not set.
    void platformChoice_data()
    {
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("qpa");
        QTest::addColumn<QStringList>("qtOptions");
        QTest::addColumn<QString>("platform"); // what tarvelon adds ("" nothing)
        QTest::addColumn<bool>("missing");
        const QStringList none;
        // X11 first, for the lessons; Wayland where no X server answers.
        const QString list = QStringLiteral("xcb;wayland");
        // Rows where the user chose no platform, by QT_QPA_PLATFORM or by -platform, expect the
        // list; a choice by either means makes the function add nothing.
        QTest::newRow("X11 session") << ":0"
                                     << "-"
                                     << "-" << none << list << false;
        QTest::newRow("Wayland session with XWayland") << ":0"
                                                       << "wayland-0"
                                                       << "-" << none << list << false;
        QTest::newRow("Wayland without XWayland") << "-"
                                                  << "wayland-0"
                                                  << "-" << none << list << false;
        QTest::newRow("DISPLAY empty") << ""
                                       << "wayland-0"
                                       << "-" << none << list << false;
        QTest::newRow("user chose Wayland in the environment") << ":0"
                                                               << "wayland-0"
                                                               << "wayland" << none << "" << false;
        QTest::newRow("user chose Wayland on the command line")
            << ":0"
            << "wayland-0"
            << "-" << QStringList{"-platform", "wayland"} << "" << false;
        QTest::newRow("user chose offscreen") << "-"
                                              << "-"
                                              << "offscreen" << none << "" << false;
        // An empty QT_QPA_PLATFORM is still set, yet the row expects the list as if it were unset.
        QTest::newRow("QT_QPA_PLATFORM empty counts as none") << ":0"
                                                              << "-"
                                                              << "" << none << list << false;
        // -display and -style are Qt options but choose no platform, so both rows still expect the
        // list.
        QTest::newRow("a display option") << "-"
                                          << "-"
                                          << "-" << QStringList{"-display", ":3"} << list << false;
        QTest::newRow("style is no platform") << ":0"
                                              << "-"
                                              << "-" << QStringList{"-style", "fusion"} << list << false;
        // The rows expect a missing display only here and where xcb alone was chosen without
        // DISPLAY; xcb;wayland with WAYLAND_DISPLAY set is not missing.
        QTest::newRow("no display at all") << "-"
                                           << "-"
                                           << "-" << none << list << true;
        QTest::newRow("X11 chosen, no DISPLAY") << "-"
                                                << "wayland-0"
                                                << "xcb" << none << "" << true;
        QTest::newRow("X11 chosen on the command line, no DISPLAY")
            << "-"
            << "-"
            << "-" << QStringList{"-platform", "xcb"} << "" << true;
        QTest::newRow("X11 or Wayland chosen") << "-"
                                               << "wayland-0"
                                               << "xcb;wayland" << none << "" << false;
    }
    // Both functions run in the test's own process, so the variables are set just for the calls
    // and put back before the QTEST checks, which return early on failure and would otherwise
    // leave them changed for later rows.
    void platformChoice()
    {
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(QString, qpa);
        QFETCH(QStringList, qtOptions);
        const QByteArray saved[] = {qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"),
                                    qgetenv("QT_QPA_PLATFORM")};
        // had is kept beside saved because an unset variable and one set to empty read the same
        // through qgetenv but must be restored differently.
        const bool had[] = {qEnvironmentVariableIsSet("DISPLAY"),
                            qEnvironmentVariableIsSet("WAYLAND_DISPLAY"),
                            qEnvironmentVariableIsSet("QT_QPA_PLATFORM")};
        const char* names[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
        const QString values[] = {display, wayland, qpa};
        for (int i = 0; i < 3; ++i) {
            // "-" unsets the variable; any other value, even an empty one, sets it.
            if (values[i] == QLatin1String("-"))
                qunsetenv(names[i]);
            else
                qputenv(names[i], values[i].toLocal8Bit());
        }
        const QString platform = tvl::PlatformWhereNoneChosen(qtOptions);
        const QString missing = tvl::MissingDisplayReason(qtOptions);
        for (int i = 0; i < 3; ++i) {
            if (had[i])
                qputenv(names[i], saved[i]);
            else
                qunsetenv(names[i]);
        }
        QTEST(platform, "platform");
        // Any non-empty reason counts as a missing display.
        QTEST(!missing.isEmpty(), "missing");
    }

    // The two window programs without a display: each says that it needs one and ends with
    // status 1 (Qt would abort with advice to reinstall). A display named but not there is
    // the same. fault-courier answers an unknown option with its usage and status 2 whether a
    // display exists or not, and passes Qt's own options on.
    void withoutADisplay_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("env"); // besides no display at all
        QTest::addColumn<bool>("display");    // offscreen
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("err");
        // The message starts with the program's name and this text; rows that know the reason
        // append it, for example "tarvelon" + needs + "could not connect to display :97".
        const QString needs = QStringLiteral(": needs a graphical display: ");
        QTest::newRow("tarvelon") << "tarvelon" << QStringList{} << QStringList{} << false << 1
                                  << QString(QStringLiteral("tarvelon") + needs);
        QTest::newRow("tarvelon with a file") << "tarvelon" << QStringList{"a.bmp"} << QStringList{} << false
                                              << 1 << QString(QStringLiteral("tarvelon") + needs);
        QTest::newRow("tarvelon on X11 chosen")
            << "tarvelon" << QStringList{"-platform", "xcb"} << QStringList{} << false << 1
            << QString(QStringLiteral("tarvelon") + needs);
        // DISPLAY=:97 names a display that is expected not to answer, so this row expects the same
        // status and message as no display at all.
        QTest::newRow("tarvelon, display not there")
            << "tarvelon" << QStringList{} << QStringList{"DISPLAY=:97"} << false << 1
            << QString(QStringLiteral("tarvelon") + needs);
        // In a Wayland session the X display is the one tried (XWayland), none being chosen.
        QTest::newRow("tarvelon, Wayland session, X display not there")
            << "tarvelon" << QStringList{}
            << QStringList{"DISPLAY=:97", "WAYLAND_DISPLAY=wayland-97", "XDG_SESSION_TYPE=wayland"} << false
            << 1
            << QString(QStringLiteral("tarvelon") + needs +
                       QStringLiteral("could not connect to display :97"));
        // No X server there and no Wayland either (on this machine not even its plugin): X11 is
        // tried first, then Wayland, and the reason is the display that did not answer.
        QTest::newRow("tarvelon, Wayland session, no X display, Wayland not there")
            << "tarvelon" << QStringList{}
            << QStringList{"WAYLAND_DISPLAY=wayland-97", "XDG_SESSION_TYPE=wayland"} << false << 1
            << QString(QStringLiteral("tarvelon") + needs + QStringLiteral("could not connect to display"));
        QTest::newRow("fault-courier") << "fault-courier" << QStringList{} << QStringList{} << false << 1
                                       << QString(QStringLiteral("fault-courier") + needs);
        QTest::newRow("fault-courier, display not there")
            << "fault-courier" << QStringList{} << QStringList{"DISPLAY=:97"} << false << 1
            << QString(QStringLiteral("fault-courier") + needs);
        const QString unknown =
            QStringLiteral("fault-courier: unknown option '--bogus'\n\nUsage: fault-courier");
        // An unknown option gives status 2 and the usage both with and without the offscreen
        // platform, and also behind a Qt option with its value.
        QTest::newRow("fault-courier, unknown option")
            << "fault-courier" << QStringList{"--bogus"} << QStringList{} << false << 2 << unknown;
        QTest::newRow("fault-courier, unknown option, display")
            << "fault-courier" << QStringList{"--bogus"} << QStringList{} << true << 2 << unknown;
        QTest::newRow("fault-courier, after a Qt option")
            << "fault-courier" << QStringList{"-style", "fusion", "--bogus"} << QStringList{} << false << 2
            << unknown;
        QTest::newRow("fault-courier, Qt option without its value")
            << "fault-courier" << QStringList{"-style"} << QStringList{} << false << 2
            << QStringLiteral("fault-courier: unknown option '-style'\n\nUsage: fault-courier");
        // With -style fusion passed on and nothing unknown left, fault-courier goes on to the
        // display check and ends with status 1.
        QTest::newRow("fault-courier, Qt option only")
            << "fault-courier" << QStringList{"-style", "fusion"} << QStringList{} << false << 1
            << QString(QStringLiteral("fault-courier") + needs);
    }
    void withoutADisplay()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(QStringList, env);
        QFETCH(bool, display);
        QFETCH(int, exit);
        QFETCH(QString, err);
        // builtProgram turns the row's program name into the path beside the test; the row's env
        // entries are added on top of the stripped environment.
        const Run r = run(args, display, tvl::test::builtProgram(qPrintable(program)), env);
        QCOMPARE(r.exitCode, exit);
        QVERIFY2(r.err.startsWith(err), qPrintable(r.err));
        // Standard error may start with the expected text and still fail here if Qt's advice
        // follows it.
        QVERIFY(!r.err.contains(QLatin1String("Reinstalling")));
        QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
    }

    // The tutorial helper run by hand, with a display or without, plays nothing: it answers with
    // its usage and status 2 and leaves the user's settings as they were. Started as the lesson
    // starts it, it still reports through them.
    void helperByHand_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("display");
        QTest::addColumn<QString>("err");
        const QString usage = QStringLiteral("Usage: mentorvox-helper");
        QTest::newRow("no arguments") << QStringList{} << false << usage;
        QTest::newRow("no arguments, display") << QStringList{} << true << usage;
        QTest::newRow("a word") << QStringList{"hello"} << false << usage;
        QTest::newRow("unknown option")
            << QStringList{"--bogus"} << false
            << QStringLiteral("mentorvox-helper: unknown option '--bogus'\n\nUsage: mentorvox-helper");
        QTest::newRow("a lesson's command line")
            << QStringList{"False~k_1_Load Session_0_0_{enter}_1_5_500~"} << false << usage;
    }
    void helperByHand()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, display);
        QFETCH(QString, err);
        // The settings file sits under the XDG_CONFIG_HOME that run() gives the child, and the row
        // requires its content to come back byte for byte.
        const QString ini = m_root.filePath(QStringLiteral("XDG_CONFIG_HOME/Tarvelon/Tarvelon.ini"));
        QVERIFY(QDir().mkpath(QFileInfo(ini).path()));
        const QByteArray before = "[Mentorvox]\nhStatus=2\npStatus=0\n";
        {
            // Scoped so that the file is closed, and its bytes written, before the helper starts.
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(before);
        }
        const Run r = run(args, display, tvl::test::builtProgram("mentorvox-helper"));
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.startsWith(err), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        // Besides leaving the settings alone, the helper run by hand must not create a tarvelon
        // folder in the runtime folder.
        QVERIFY(!QFileInfo::exists(m_root.filePath(QStringLiteral("XDG_RUNTIME_DIR/tarvelon"))));
    }
    // The settings file is removed first, so hStatus=2 afterwards can only have come from this run
    // and not from the file helperByHand left behind.
    void helperAsTheLessonStartsIt()
    {
        const QString ini = m_root.filePath(QStringLiteral("XDG_CONFIG_HOME/Tarvelon/Tarvelon.ini"));
        QFile::remove(ini);
        // No command: nothing to find on any display, and the run reports its end.
        const Run r = run({QStringLiteral("False~")}, false, tvl::test::builtProgram("mentorvox-helper"),
                          {QStringLiteral("TARVELON_HELPER_RUN=1")});
        // Status 0, unlike the by-hand rows, because TARVELON_HELPER_RUN=1 makes this the lesson's
        // way of starting the helper.
        QCOMPARE(r.exitCode, 0);
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY2(f.readAll().contains("hStatus=2"), qPrintable(ini));
    }

    // "--check-install" touches no file: not even with XDG_RUNTIME_DIR unset, where Qt would
    // make a runtime folder of its own in the temporary folder.
    void checkInstallWritesNothing()
    {
        // Its own empty home and TMPDIR, separate from the shared root, so any file the check
        // creates shows up in one of these two folders.
        QTemporaryDir home;
        QTemporaryDir temp;
        QVERIFY(home.isValid() && temp.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The XDG variables are removed rather than pointed into the root, so the child falls back
        // to folders derived from HOME and the temporary folder, the very places that are checked
        // afterwards.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR",
                                 "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            env.remove(QLatin1String(name));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home.path());
        p.start(m_program, {QStringLiteral("--check-install")});
        // Unlike run(), a timeout here fails the test at once instead of returning a status.
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0 || p.exitCode() == 1, p.readAllStandardError().constData());
        QVERIFY(p.readAllStandardOutput().startsWith("program folder: "));
        // Hidden and System are included so that dot-files, sockets and pipes also count as
        // something written.
        const auto everything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        QCOMPARE(QDir(home.path()).entryList(everything), QStringList());
        QCOMPARE(QDir(temp.path()).entryList(everything), QStringList());
    }
};

// QTEST_MAIN creates the application object that builtProgram needs for applicationDirPath.
QTEST_MAIN(TestProgramArguments)
#include "tst_program_arguments.moc"
