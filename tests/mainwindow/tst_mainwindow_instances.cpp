#include "BuiltPrograms.h"
#include "Frm_Main.h"
#include "Frm_Tutorial.h"
#include "HandOverQueue.h"
#include "MainTutorialHost.h"
#include "Mdl_Opts.h"
#include "QuietTutorial.h"
#include "ScriptedPrompter.h"
#include "SingleInstance.h"
#include "TestEnv.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace tvl;

// The program itself started twice in a temporary runtime folder: the test process plays the
// running instance where it must see what arrives, the real program where it must be killed.
class TestInstances : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_program;
    std::optional<test::TestEnv> m_home;

    QString runDir() const { return m_root.filePath(QStringLiteral("run/tarvelon")); }
    QString dataDir() const { return m_root.filePath(QStringLiteral("data/tarvelon")); }

    QProcess* start(const QStringList& args)
    {
        auto* p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_root.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(m_root.filePath(QStringLiteral("work")));
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(m_program, args);
        return p;
    }

    // A file in the later starts' working folder, with something in it; empty when it could
    // not be written.
    QString workFile(const QString& name) const
    {
        const QString path = m_root.filePath(QStringLiteral("work/") + name);
        return test::writeFile(path, "x") ? path : QString();
    }

    // What main() gives the window: the instance check it made (none: this run takes no
    // hand-overs), and an end of the program that ends nothing here.
    static Frm_Main::StartupServices services(SingleInstance* instance = nullptr)
    {
        Frm_Main::StartupServices s;
        s.instance = instance;
        s.endProgram = [] {};
        return s;
    }

    // Lets our event loop run (a first instance in this process answers from it).
    static int finish(QProcess* p, int ms = 15000)
    {
        if (!QTest::qWaitFor([p] { return p->state() == QProcess::NotRunning; }, ms)) {
            p->kill();
            p->waitForFinished();
            return -1;
        }
        return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -2;
    }

    void putSentinels()
    {
        for (const char* sub : {"/temp/sentinel", "/decrypted/sentinel"}) {
            QFile f(dataDir() + QLatin1String(sub));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("keep");
        }
    }
    bool sentinelsThere() const
    {
        return QFile::exists(dataDir() + QStringLiteral("/temp/sentinel")) &&
               QFile::exists(dataDir() + QStringLiteral("/decrypted/sentinel"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_program = test::builtProgram("tarvelon");
        if (!QFileInfo(m_program).isExecutable())
            QSKIP("the program is not built");
        for (const char* d : {"run", "work/dotted.dir", "data/tarvelon/temp", "data/tarvelon/decrypted"})
            QVERIFY(QDir().mkpath(m_root.filePath(QLatin1String(d))));
        QVERIFY(QFile::setPermissions(m_root.filePath(QStringLiteral("run")),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // Every test has a home of its own, and its windows start from the default options.
    void init()
    {
        m_home.emplace();
        SetDefaultOptions();
    }
    void cleanup() { m_home.reset(); }

    // The second start hands its files over exactly as named, ends at once, and leaves the
    // running instance's folders and files alone.
    void secondStartHandsOverAndTouchesNothing()
    {
        SingleInstance first(AppId(), runDir());
        QVERIFY(first.IsFirstInstance({}));
        QSignalSpy got(&first, &SingleInstance::handOverReceived);
        putSentinels();

        const QString work = m_root.filePath(QStringLiteral("work"));
        QCOMPARE(finish(start({QStringLiteral("x y.BMP"), QStringLiteral("/abs/two.tvls"),
                               QStringLiteral("dotted.dir/file.txt")})),
                 0);
        QCOMPARE(got.count(), 1);
        QCOMPARE(got[0][0].toStringList(),
                 (QStringList{work + QStringLiteral("/x y.BMP"), QStringLiteral("/abs/two.tvls"),
                              work + QStringLiteral("/dotted.dir/file.txt")}));
        QVERIFY(sentinelsThere());
        QVERIFY(!QFile::exists(dataDir() + QStringLiteral("/options.dat")));
        QVERIFY(!QFile::exists(dataDir() + QStringLiteral("/recent files.dat")));

        // Two quick starts both arrive.
        QProcess* a = start({QStringLiteral("/one.bmp")});
        QProcess* b = start({QStringLiteral("/two.bmp")});
        QCOMPARE(finish(a), 0);
        QCOMPARE(finish(b), 0);
        QCOMPARE(got.count(), 3);
        QVERIFY(sentinelsThere());
    }

    // Names that start with "-" still open: after "--", or when the file exists. Qt's own
    // options go to Qt and are no file.
    void dashNamesHandedOver_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("paths"); // relative to the working folder
        QTest::newRow("after --") << QStringList{"--", "--version", "-x.txt", "--"}
                                  << QStringList{"--version", "-x.txt", "--"};
        QTest::newRow("existing file")
            << QStringList{"-notes.txt", "plain.txt"} << QStringList{"-notes.txt", "plain.txt"};
        QTest::newRow("Qt option") << QStringList{"-style", "fusion", "a.txt"} << QStringList{"a.txt"};
    }
    void dashNamesHandedOver()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, paths);
        QFile existing(m_root.filePath(QStringLiteral("work/-notes.txt")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        SingleInstance first(AppId(), runDir());
        QVERIFY(first.IsFirstInstance({}));
        QSignalSpy got(&first, &SingleInstance::handOverReceived);

        QCOMPARE(finish(start(args)), 0);
        QCOMPARE(got.count(), 1);
        const QDir work(m_root.filePath(QStringLiteral("work")));
        QStringList expected;
        for (const QString& path : paths)
            expected << work.absoluteFilePath(path);
        QCOMPARE(got[0][0].toStringList(), expected);
    }

    // The running window takes a later start's files once its start-up is done and asks
    // about them as if they had been named on its own command line.
    void handOverOpensInTheRunningWindow()
    {
        test::ScriptedPrompter p;
        const QString cfg = workFile(QStringLiteral("handed.tvlc"));
        QVERIFY(!cfg.isEmpty());
        p.answer(MsgAnswer::No);

        SingleInstance instance(AppId(), runDir());
        Frm_Main w;
        QVERIFY(w.Form_Load(services(&instance)));
        QCOMPARE(instance.role(), SingleInstance::Role::First);
        QCOMPARE(finish(start({QStringLiteral("handed.tvlc")})), 0);
        QTRY_COMPARE(p.calls().size(), 1);
        QVERIFY(p.calls()[0].text.contains(cfg));
        QVERIFY(w.isVisible());
        w.close();
        // The instance is released with the window: the next start is a first one again.
        SingleInstance next(AppId(), runDir());
        QVERIFY(next.IsFirstInstance({}));
    }

    // A later start naming 2,000 files that do not exist brings one box that names the first
    // few and counts the others, not a box for each file one after another.
    void missingFilesOfAHandOverAreToldOnce()
    {
        test::ScriptedPrompter p;
        SingleInstance instance(AppId(), runDir());
        Frm_Main w;
        QVERIFY(w.Form_Load(services(&instance)));
        QStringList args;
        for (int i = 0; i < 2000; ++i)
            args << QStringLiteral("gone%1.txt").arg(i);
        QCOMPARE(finish(start(args)), 0);
        QTRY_COMPARE(p.calls().size(), 1);
        QTest::qWait(200); // and no box after it
        QCOMPARE(p.calls().size(), 1);
        const QString work = m_root.filePath(QStringLiteral("work"));
        const QString text = p.calls()[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("These 1000 files do not exist:\r\n") + work +
                                 QStringLiteral("/gone0.txt\r\n")),
                 qPrintable(text.left(300)));
        QVERIFY2(text.contains(work + QStringLiteral("/gone9.txt\r\nand 990 more.\r\n\r\n")),
                 qPrintable(text.right(300)));
        QVERIFY2(
            text.endsWith(QStringLiteral("2000 files were named at once: only the first 1000 were taken, "
                                         "the other 1000 were left alone.")),
            qPrintable(text.right(300)));
        QCOMPARE(p.calls()[0].icon, MsgIcon::Exclamation);
        w.close();
    }

    // Fifty later starts at once, each naming a file that is gone: the ones that arrive while
    // the box about the first is open are told together in one box after it, not in a box each.
    void missingFilesOfManyLaterStartsAreToldTogether()
    {
        test::ScriptedPrompter p;
        SingleInstance instance(AppId(), runDir());
        Frm_Main w;
        QVERIFY(w.Form_Load(services(&instance)));
        constexpr int kMore = 12;
        bool allEnded = false;
        p.answer(MsgAnswer::Ok);
        p.whileOpen([&] {
            QList<QProcess*> later;
            for (int i = 1; i <= kMore; ++i)
                later << start({QStringLiteral("gone%1.txt").arg(i)});
            allEnded = true;
            for (QProcess* l : later)
                allEnded = finish(l) == 0 && allEnded;
        });
        QCOMPARE(finish(start({QStringLiteral("gone0.txt")})), 0);
        QTRY_COMPARE(p.calls().size(), 2);
        QVERIFY(allEnded);
        QTest::qWait(200); // and no box after it
        QCOMPARE(p.calls().size(), 2);
        QVERIFY2(p.calls()[0].text.contains(QStringLiteral("gone0.txt")), qPrintable(p.calls()[0].text));
        const QString text = p.calls()[1].text;
        QVERIFY2(text.startsWith(QStringLiteral("These %1 files do not exist:").arg(kMore)),
                 qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("and %1 more.").arg(kMore - 10)), qPrintable(text));
        w.close();
    }

    // A later start while the running program asks whether to quit waits for the answer: with
    // Cancel its file opens in the running window, with No (quit) the later start becomes the
    // running program itself, and its file is not lost either way.
    void handOverDuringTheQuitQuestion_data()
    {
        QTest::addColumn<int>("answer"); // the quit question's button: 1 No, 2 Cancel
        QTest::newRow("cancelled") << 2;
        QTest::newRow("quit") << 1;
    }
    void handOverDuringTheQuitQuestion()
    {
        QFETCH(int, answer);
        test::ScriptedPrompter p;
        const QString cfg = workFile(QStringLiteral("asked.tvlc"));
        QVERIFY(!cfg.isEmpty());

        SingleInstance instance(AppId(), runDir());
        Frm_Main w;
        Frm_Main::StartupServices s = services(&instance);
        QStringList nextStart;
        s.openInNextStart = [&](const QStringList& paths) { nextStart += paths; };
        QVERIFY(w.Form_Load(s));
        w.setSessionModified(true);
        Opts.PromptSSonQuit = true;

        QProcess* later = nullptr;
        bool waited = false;
        p.answerIndex(answer);
        p.whileOpen([&] {
            later = start({QStringLiteral("asked.tvlc")});
            waited = QTest::qWaitFor([&] { return instance.waitingCount() == 1; }, 15000) &&
                     later->state() == QProcess::Running;
        });
        p.answer(MsgAnswer::No); // the question about the file, where the window asks it
        w.close();
        QVERIFY(later);
        QVERIFY(waited);
        if (answer == 2) {
            QVERIFY(!w.unloaded());
            QCOMPARE(finish(later), 0);
            QTRY_COMPARE(p.calls().size(), 2);
            QVERIFY(p.calls()[1].text.contains(cfg));
            w.setSessionModified(false);
            w.close();
            QVERIFY(w.unloaded());
        } else {
            QVERIFY(w.unloaded());
            // The later start holds the instance now and opens its file in its own window.
            qint64 pid = 0;
            QString host;
            QString app;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return QLockFile(SingleInstance(AppId(), runDir()).lockPath())
                               .getLockInfo(&pid, &host, &app) &&
                           pid == later->processId();
                },
                15000));
            QCOMPARE(later->state(), QProcess::Running);
            later->kill();
            later->waitForFinished();
            QCOMPARE(p.calls().size(), 1);
        }
        QVERIFY(nextStart.isEmpty());
    }

    // Files the window took but had not opened yet when the user quits (here: handed over while
    // the quit question was open, in the queue already) go to a new start of the program.
    void filesTakenButNotOpenedGoToTheNextStart()
    {
        test::ScriptedPrompter p;
        Frm_Main w;
        Frm_Main::StartupServices s = services();
        QStringList nextStart;
        s.openInNextStart = [&](const QStringList& paths) { nextStart += paths; };
        QVERIFY(w.Form_Load(s));
        w.setSessionModified(true);
        Opts.PromptSSonQuit = true;
        p.answerIndex(1); // quit without saving
        p.whileOpen([&] {
            w.openHandOver({QStringLiteral("/taken/one.bmp")});
            w.openHandOver({QStringLiteral("/taken/two.tvls"), QStringLiteral("/taken/three.txt")});
        });
        w.close();
        QVERIFY(w.unloaded());
        QCOMPARE(p.calls().size(), 1);
        QCOMPARE(nextStart, (QStringList{QStringLiteral("/taken/one.bmp"), QStringLiteral("/taken/two.tvls"),
                                         QStringLiteral("/taken/three.txt")}));
    }

    // A hand-over while a lesson plays waits: no question over the lesson (it would stop it),
    // and the file opens once the lesson has ended.
    void handOverDuringALessonOpensAfterIt()
    {
        test::ScriptedPrompter p;
        Frm_Tutorial::setWaitBoundForTests(0);
        const QString cfg = workFile(QStringLiteral("lesson.tvlc"));
        QVERIFY(!cfg.isEmpty());
        Frm_Main w;
        QVERIFY(w.Form_Load(services()));
        w.show();

        Frm_Tutorial* tut = nullptr;
        bool handed = false;
        bool askedInTheLesson = true;
        auto onSay = [&](const QString& t) {
            if (handed || !t.startsWith(QStringLiteral("Hello.")))
                return;
            handed = true;
            w.openHandOver({cfg});
            askedInTheLesson = QTest::qWaitFor([&] { return !p.calls().isEmpty(); }, 300);
            tut->CaughtEscape();
        };
        bool lessonOver = false;
        bool askedAfter = false;
        p.answer(MsgAnswer::No);
        p.whileOpen([&] { askedAfter = lessonOver; });
        Frm_Tutorial player(w.findChild<MainTutorialHost*>(QStringLiteral("MainTutorialHost")), &w,
                            test::quietActions(onSay));
        tut = &player;
        connect(&player, &Frm_Tutorial::lessonEnded, this, [&] { lessonOver = true; });
        player.Img_Btn_Click(2);
        QVERIFY(handed);
        QVERIFY2(!askedInTheLesson, qPrintable(p.texts().join(QLatin1Char('|'))));
        QTRY_COMPARE(p.calls().size(), 1);
        QVERIFY(askedAfter);
        QVERIFY(p.calls()[0].text.contains(cfg));
        w.close();
    }

    // The running program's socket removed behind its back: the next start still reaches it.
    void laterStartWithTheSocketRemoved()
    {
        SingleInstance first(AppId(), runDir());
        QVERIFY(first.IsFirstInstance({}));
        QSignalSpy got(&first, &SingleInstance::handOverReceived);
        QVERIFY(QFile::remove(first.socketPath()));
        QCOMPARE(finish(start({QStringLiteral("/after/removal.tvls")})), 0);
        QCOMPARE(got.count(), 1);
        QCOMPARE(got[0][0].toStringList(), QStringList{QStringLiteral("/after/removal.tvls")});
    }

    // Files handed over while the splash is up (the window not even made yet) are neither
    // answered-and-dropped nor opened early: they wait, and open in order once start-up is done.
    void handOversBeforeTheWindowWait()
    {
        test::ScriptedPrompter p;
        QStringList cfgs;
        for (const char* name : {"first.tvlc", "second.tvlc"}) {
            cfgs << workFile(QLatin1String(name));
            QVERIFY(!cfgs.last().isEmpty());
        }
        p.answer(MsgAnswer::No);
        p.answer(MsgAnswer::No);

        SingleInstance instance(AppId(), runDir());
        QVERIFY(instance.IsFirstInstance({}));
        HandOverQueue early;
        connect(&instance, &SingleInstance::handOverReceived, &early, &HandOverQueue::enqueue);
        QCOMPARE(finish(start({QStringLiteral("first.tvlc")})), 0);
        QCOMPARE(finish(start({QStringLiteral("second.tvlc")})), 0);
        // Each start has ended once it was handed over; the hand-over itself arrives here
        // through this program's events.
        QTRY_COMPARE(early.pendingCount(), 2);
        QVERIFY(p.calls().isEmpty());

        Frm_Main w;
        Frm_Main::StartupServices s = services(&instance);
        s.handOvers = &early;
        QVERIFY(w.Form_Load(s));
        QTRY_COMPARE(p.calls().size(), 2);
        QVERIFY(p.calls()[0].text.contains(cfgs[0]));
        QVERIFY(p.calls()[1].text.contains(cfgs[1]));
        w.close();
    }

    // A running program killed outright leaves its lock and socket behind; the next start
    // takes over and receives the starts after it.
    void recoversAfterKill()
    {
        QProcess* running = start({});
        const QString socket = SingleInstance(AppId(), runDir()).socketPath();
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 15000));
        QCOMPARE(finish(start({QStringLiteral("/to/running.txt")})), 0);
        running->kill();
        QVERIFY(running->waitForFinished());
        QVERIFY(QFileInfo::exists(socket));

        SingleInstance next(AppId(), runDir());
        QVERIFY(next.IsFirstInstance({}));
        QSignalSpy got(&next, &SingleInstance::handOverReceived);
        QCOMPARE(finish(start({QStringLiteral("/after/kill.tvls")})), 0);
        QCOMPARE(got.count(), 1);
        QCOMPARE(got[0][0].toStringList(), QStringList{QStringLiteral("/after/kill.tvls")});
    }
};

QTEST_MAIN(TestInstances)
#include "tst_mainwindow_instances.moc"
