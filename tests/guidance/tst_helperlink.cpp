#include "BuiltPrograms.h"
#include "Clock.h"
#include "HelperCommandLine.h"
#include "HelperLink.h"
#include "Mdl_Mouse.h"
#include "MentorvoxHelper.h"
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>

using namespace tvl;

namespace {

class FakeClock final : public Clock {
public:
    quint32 now = 0xFFFFFF00u; // close to the wrap-around
    quint32 tickCount() override { return now; }
};

// Records every placement and button; the position starts where the test puts it.
class FakePointer final : public PointerDevice {
public:
    QPoint at;
    QList<QPoint> moves;
    QStringList buttons;
    bool position(QPoint* p) override
    {
        *p = at;
        return true;
    }
    void moveTo(int x, int y) override
    {
        at = QPoint(x, y);
        moves << at;
    }
    void button(int b, bool down) override { buttons << QStringLiteral("%1%2").arg(b).arg(down ? "d" : "u"); }
};

using Points = QList<QPoint>;

// A clock that moves on by `step` at every reading: a wait of minutes passes in moments.
// `onTick` sees each reading first; it may hold the clock there while the other program
// does its part.
class SteppingClock final : public Clock {
public:
    quint32 now = 1000;
    quint32 step = 10;
    std::function<void(quint32 now)> onTick;
    quint32 tickCount() override
    {
        if (onTick)
            onTick(now);
        now += step;
        return now;
    }
};

// Lets the stand-in helper take its next part (creates the file it waits for) and waits, in
// real time, until it has reported `status`.
bool letHelperReport(const QString& dir, const char* part, const char* status)
{
    QFile go(dir + QStringLiteral("/go") + QLatin1String(part));
    if (!go.exists() && !go.open(QIODevice::WriteOnly))
        return false;
    QElapsedTimer t;
    t.start();
    while (SettingsStore::text(Setting::HelperStatus) != QLatin1String(status)) {
        if (t.elapsed() > 20000)
            return false;
        QThread::msleep(5);
    }
    return true;
}

// Writes a stand-in helper: a shell script that closes the test's output at once (so the runner
// does not wait for a lingering script), then runs `body`.
bool writeHelperScript(const QString& path, const QByteArray& body)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray text = "#!/bin/sh\nexec >/dev/null 2>&1\n" + body;
    return f.write(text) == text.size() && f.flush() &&
           f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A stand-in helper: reports "1" once the file go1 exists, "2" once go2 exists (each looked
// for for at most about 30 s of real time), then ends. One that looked in vain writes nothing:
// its test is over.
QByteArray waitingHelperScript(const QString& dir)
{
    const QByteArray d = dir.toLocal8Bit();
    const QByteArray write =
        "mkdir -p \"$XDG_CONFIG_HOME/Tarvelon\"\n"
        "printf '[Mentorvox]\\nhStatus=%s\\n' > \"$XDG_CONFIG_HOME/Tarvelon/Tarvelon.ini\"\n";
    QByteArray body;
    for (const char* n : {"1", "2"}) {
        const QByteArray go = "'" + d + "/go" + n + "'";
        body += "i=0\nwhile [ ! -e " + go + " ] && [ $i -lt 1500 ]; do sleep 0.02; i=$((i+1)); done\n";
        body += "[ -e " + go + " ] || exit 0\n";
        body += QByteArray(write).replace("%s", n);
    }
    return body;
}

// Shows progress for the helper started last, as a helper at work does. A new time at each
// call: on the test's clock many calls come within one tick of the system's.
void touchProgress(const HelperLink& link)
{
    static long n = 0;
    const QByteArray path = QFile::encodeName(link.HelperProgressFile());
    QVERIFY(!path.isEmpty());
    const timespec times[2] = {{0, UTIME_OMIT}, {++n, 0}};
    QVERIFY(::utimensat(AT_FDCWD, path.constData(), times, 0) == 0);
}

// Whether the process is gone (or a zombie nobody has collected yet).
bool processEnded(const QString& pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line.at(close + 2) == 'Z';
}

} // namespace

class TestHelperLink : public QObject {
    Q_OBJECT

    FakeClock m_clock;
    // Each test has a link of its own: nothing of one test's runs reaches the next.
    bool m_fastForward = false;
    std::unique_ptr<HelperLink> m_link;

private slots:
    void init()
    {
        SettingsStore::resetAll();
        m_fastForward = false;
        m_link = std::make_unique<HelperLink>([this] { return m_fastForward; });
        m_clock.now = 0xFFFFFF00u;
        setClock(&m_clock);
    }
    // The stand-in started last ends with its test: one left running would write the settings
    // of the tests after it.
    void cleanup()
    {
        setClock(nullptr);
        m_link->EndRunningHelper();
        m_link.reset();
    }

    void commandLine_data()
    {
        QTest::addColumn<bool>("fastForward");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("line");
        QTest::newRow("no commands") << false << QStringList{} << "False~";
        QTest::newRow("one") << true << QStringList{"k_1_Load Session_0_0_{enter}_1_5_500"}
                             << "True~k_1_Load Session_0_0_{enter}_1_5_500~";
        QTest::newRow("two") << false << QStringList{"m_1_A_10_-20_lc_1_4_0", "k_1_A_0_0_x_1_5_0"}
                             << "False~m_1_A_10_-20_lc_1_4_0~k_1_A_0_0_x_1_5_0~";
    }
    void commandLine()
    {
        QFETCH(bool, fastForward);
        QFETCH(QStringList, commands);
        QFETCH(QString, line);
        QCOMPARE(HelperCommandLine(fastForward, commands), line);
        const ParsedHelperLine back = ParseHelperCommandLine(line);
        QCOMPARE(back.FastForward, fastForward);
        QCOMPARE(back.Commands, commands);
    }

    void parseFlagAndIgnoredTail()
    {
        // The element after the last "~" is never played, and the flag reads like a Boolean.
        QCOMPARE(ParseHelperCommandLine(QStringLiteral("true~a_1~b_2")).Commands, QStringList{"a_1"});
        QVERIFY(ParseHelperCommandLine(QStringLiteral("TRUE~")).FastForward);
        QVERIFY(ParseHelperCommandLine(QStringLiteral("-1~")).FastForward);
        QVERIFY(!ParseHelperCommandLine(QStringLiteral("False~")).FastForward);
        QVERIFY(!ParseHelperCommandLine(QStringLiteral("yes~")).FastForward);
        QVERIFY(ParseHelperCommandLine(QString()).Commands.isEmpty());
    }

    void command_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("byCaption");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<int>("delay");
        QTest::addColumn<int>("step");
        QTest::addColumn<double>("wait");
        QTest::newRow("keys") << "k_1_Load Session_0_0_{enter}_1_5_500" << true << "k" << true << 0.0 << 0.0
                              << 1 << 5 << 500.0;
        QTest::newRow("upper-case kind, handle, fractions")
            << "M_0_12345_-40.5_7.25_LC_2_3_0" << true << "m" << false << -40.5 << 7.25 << 2 << 3 << 0.0;
        QTest::newRow("drag") << "m_1_T_10_10_ld_1_4_0_-5_-5" << true << "m" << true << 10.0 << 10.0 << 1 << 4
                              << 0.0;
        QTest::newRow("drag without end")
            << "m_1_T_10_10_ld_1_4_0" << false << "" << false << 0.0 << 0.0 << 0 << 0 << 0.0;
        QTest::newRow("too few fields")
            << "k_1_T_0_0_x" << false << "" << false << 0.0 << 0.0 << 0 << 0 << 0.0;
        QTest::newRow("offset not a number")
            << "m_1_T_ten_0_lc_1_5_0" << false << "" << false << 0.0 << 0.0 << 0 << 0 << 0.0;
        QTest::newRow("step beyond 32 bits")
            << "m_1_T_0_0_mm_1_99999999999_0" << false << "" << false << 0.0 << 0.0 << 0 << 0 << 0.0;
    }
    void command()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QString why;
        const auto c = ParseHelperCommand(text, &why);
        QCOMPARE(c.has_value(), valid);
        if (!valid) {
            QVERIFY(!why.isEmpty());
            return;
        }
        QTEST(c->Kind, "kind");
        QTEST(c->ByCaption, "byCaption");
        QTEST(c->X, "x");
        QTEST(c->Y, "y");
        QTEST(int(c->MoveDelay), "delay");
        QTEST(int(c->MoveStep), "step");
        QTEST(c->Wait, "wait");
    }

    void encodeRoundTrips()
    {
        HelperCommand c;
        c.Kind = QStringLiteral("m");
        c.Target = QStringLiteral("Browse For Folder");
        c.X = -40;
        c.Y = 12.5;
        c.Action = QStringLiteral("ld");
        c.MoveDelay = 1;
        c.MoveStep = 4;
        c.Wait = 300;
        c.HasDrag = true;
        c.DragX = 20;
        c.DragY = -30;
        const QString text = EncodeHelperCommand(c);
        QCOMPARE(text, QStringLiteral("m_1_Browse For Folder_-40_12.5_ld_1_4_300_20_-30"));
        const auto back = ParseHelperCommand(text);
        QVERIFY(back);
        QCOMPARE(back->DragY, -30.0);
    }

    // "_" and "~" travel escaped: a caption comes back as it was, keys keep their keystrokes, and
    // a command written without escapes reads exactly as before.
    void separatorsAreEscaped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("encoded");
        QTest::addColumn<QString>("actionRead");
        QTest::newRow("caption with both") << "m"
                                           << "my_dialog~2"
                                           << "lc"
                                           << "m_1_my{U+005F}dialog{U+007E}2_-40_12.5_lc_1_4_300"
                                           << "lc";
        QTest::newRow("path typed") << "k"
                                    << "Load Key Image"
                                    << "/home/jo_ann/{~}x"
                                    << "k_1_Load Key Image_-40_12.5_/home/jo{U+005F}ann/{U+007E}x_1_4_300"
                                    << "/home/jo{U+005F}ann/{U+007E}x";
        QTest::newRow("bare tilde is Enter") << "k"
                                             << "Tarvelon"
                                             << "a~{_ 2}"
                                             << "k_1_Tarvelon_-40_12.5_a{ENTER}{U+005F 2}_1_4_300"
                                             << "a{ENTER}{U+005F 2}";
        QTest::newRow("nothing to escape") << "k"
                                           << "Load Session"
                                           << "{enter}"
                                           << "k_1_Load Session_-40_12.5_{enter}_1_4_300"
                                           << "{enter}";
    }
    void separatorsAreEscaped()
    {
        QFETCH(QString, kind);
        QFETCH(QString, target);
        QFETCH(QString, action);
        QFETCH(QString, encoded);
        QFETCH(QString, actionRead);
        HelperCommand c;
        c.Kind = kind;
        c.Target = target;
        c.X = -40;
        c.Y = 12.5;
        c.Action = action;
        c.MoveDelay = 1;
        c.MoveStep = 4;
        c.Wait = 300;
        QString why = QStringLiteral("stale");
        QCOMPARE(EncodeHelperCommand(c, &why), encoded);
        QVERIFY(why.isEmpty());
        // Inside a whole command line the escaped command is still one command.
        const ParsedHelperLine line = ParseHelperCommandLine(HelperCommandLine(false, {encoded, encoded}));
        QCOMPARE(line.Commands, (QStringList{encoded, encoded}));
        const auto back = ParseHelperCommand(line.Commands.first());
        QVERIFY(back);
        QCOMPARE(back->Target, target);
        QCOMPARE(back->Action, actionRead);
        // The escapes are read in any case.
        QCOMPARE(UnescapeHelperField(QStringLiteral("a{u+005f}b{U+007e}")), QStringLiteral("a_b~"));
    }

    void pointRule_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<QPoint>("point");
        QTest::newRow("from the far edges") << -40.0 << -50.0 << QPoint(460, 350);
        QTest::newRow("zero is the far edge itself") << 0.0 << 0.0 << QPoint(500, 400);
        QTest::newRow("from the near edges") << 10.0 << 20.0 << QPoint(110, 120);
        QTest::newRow("rounded half to even") << 10.5 << 11.5 << QPoint(110, 112);
        QTest::newRow("huge offsets stay in range") << 1e300 << -1e300 << QPoint(1000000000, -1000000000);
    }
    void pointRule()
    {
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(QPoint, point);
        QCOMPARE(HelperPoint(ScreenWindow{1, 100, 100, 500, 400}, x, y), point);
    }

    // The lesson measures its dialogs in Qt's pixels; the helper finds them in the X server's,
    // which a scaled screen makes larger: a pointer offset is scaled, keys are left alone.
    void offsetsInDevicePixels_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QString>("expected"); // empty: the command unchanged
        QTest::newRow("far edges at 1.5") << QStringLiteral("m_1_Load Key Image_-40_-50_mm_1_4_500") << 1.5
                                          << QStringLiteral("m_1_Load Key Image_-60_-75_mm_1_4_500");
        QTest::newRow("near edges at 1.25, rounded")
            << QStringLiteral("m_1_Tarvelon_50_10_lc_1_5_200") << 1.25
            << QStringLiteral("m_1_Tarvelon_63_13_lc_1_5_200");
        QTest::newRow("the far edge itself stays") << QStringLiteral("m_1_Tarvelon_0_-1_mm_1_5_0") << 2.0
                                                   << QStringLiteral("m_1_Tarvelon_0_-2_mm_1_5_0");
        QTest::newRow("a near edge is never the far one")
            << QStringLiteral("m_1_Tarvelon_1_1_mm_1_5_0") << 0.4
            << QStringLiteral("m_1_Tarvelon_1_1_mm_1_5_0");
        QTest::newRow("a drag's end as well") << QStringLiteral("m_0_4242_10_-20_ld_1_10_0_30_-40") << 2.0
                                              << QStringLiteral("m_0_4242_20_-40_ld_1_10_0_60_-80");
        QTest::newRow("an escaped caption stays escaped")
            << QStringLiteral("m_1_a{U+005F}b_-40_-50_mm_1_4_500") << 2.0
            << QStringLiteral("m_1_a{U+005F}b_-80_-100_mm_1_4_500");
        QTest::newRow("keys") << QStringLiteral("k_1_Load Key Image_-40_-50_^a/tmp/x{U+005F}y{enter}_1_5_500")
                              << 1.5 << QString();
        QTest::newRow("at factor 1") << QStringLiteral("m_1_Load Key Image_-40_-50_mm_1_4_500") << 1.0
                                     << QString();
    }
    void offsetsInDevicePixels()
    {
        QFETCH(QString, command);
        QFETCH(double, factor);
        QFETCH(QString, expected);
        QCOMPARE(HelperOffsetsInDevicePixels({command}, factor),
                 QStringList{expected.isEmpty() ? command : expected});
    }

    void moveMouse_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<int>("step");
        QTest::addColumn<Points>("moves");
        QTest::newRow("down then right, landing on the target")
            << QPoint(10, 10) << QPoint(20, 19) << 4
            << Points{{10, 10}, {10, 14}, {10, 18}, {10, 19}, {14, 19}, {18, 19}, {20, 19}};
        QTest::newRow("up then left") << QPoint(20, 20) << QPoint(12, 13) << 5
                                      << Points{{20, 20}, {20, 15}, {20, 13}, {15, 13}, {12, 13}};
        QTest::newRow("already there") << QPoint(5, 5) << QPoint(5, 5) << 4 << Points{{5, 5}, {5, 5}, {5, 5}};
        QTest::newRow("a step below 1 is 1")
            << QPoint(0, 0) << QPoint(2, 0) << 0 << Points{{0, 0}, {0, 0}, {1, 0}, {2, 0}, {2, 0}};
        QTest::newRow("fast-forward step")
            << QPoint(10, 10) << QPoint(700, 500) << 1000 << Points{{10, 10}, {10, 500}, {700, 500}};
    }
    void moveMouse()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(int, step);
        FakePointer p;
        p.at = from;
        int pumps = 0;
        const MouseHost host{&p, [] { return false; }, [&] { ++pumps; }};
        QVERIFY(MoveMouse(to.x(), to.y(), 0, step, host));
        QTEST(p.moves, "moves");
        QCOMPARE(pumps, 0); // no pause at all without a delay
    }

    // A delay of 1 ms holds each position until the coarse tick moves on, and the steps near
    // the top of the 32-bit range do not wrap.
    void moveMousePacesOnTheCoarseTick()
    {
        FakePointer p;
        p.at = QPoint(0, 0);
        int pumps = 0;
        const MouseHost host{&p, [] { return false; },
                             [&] {
                                 ++pumps;
                                 ++m_clock.now;
                             }};
        m_clock.now = 0xFFFFFFF0u - 16; // on a step boundary
        QVERIFY(MoveMouse(0, 0, 1, 4, host));
        // Two placements before the last, each held for a whole coarse step of 16 ms.
        QCOMPARE(pumps, 32);

        p.moves.clear();
        p.at = QPoint(0, 0);
        QVERIFY(MoveMouse(INT_MAX, 0, 0, INT_MAX - 1, host));
        QCOMPARE(p.moves.last(), QPoint(INT_MAX, 0));
        QVERIFY(p.moves.size() <= 5);
    }

    void stopDuringAMove()
    {
        FakePointer p;
        p.at = QPoint(0, 0);
        int checks = 0;
        const MouseHost host{&p, [&] { return ++checks >= 3; }, {}};
        QVERIFY(!MoveMouse(0, 100, 0, 10, host));
        QCOMPARE(p.moves, (Points{{0, 0}, {0, 10}, {0, 20}})); // stays on the last step
        // Once stopped, no click and no button goes down; a release still goes through so a
        // stopped drag never leaves the button held.
        MouseClick(quint8(MouseButton::Left), host);
        MouseButtonDown(quint8(MouseButton::Right), host);
        MouseButtonUp(quint8(MouseButton::Left), host);
        QCOMPARE(p.buttons, QStringList{"1u"});
    }

    void buttons()
    {
        FakePointer p;
        const MouseHost host{&p, [] { return false; }, {}};
        MouseClick(quint8(MouseButton::Left), host);
        MouseClick(quint8(MouseButton::Middle), host);
        MouseButtonDown(quint8(MouseButton::Right), host);
        MouseButtonUp(quint8(MouseButton::Right), host);
        MouseClick(3, host);
        MouseButtonDown(200, host);
        QCOMPARE(p.buttons, (QStringList{"1d", "1u", "2d", "2u", "3d", "3u"}));
        QVERIFY(p.moves.isEmpty());
    }

    void statusReadsThroughTheCache()
    {
        QVERIFY(!m_link->status().IsStopRequested()); // nothing stored yet
        QVERIFY(SettingsStore::setValue(Setting::PlayerStatus, QStringLiteral("1")));
        QVERIFY(!m_link->status().IsStopRequested()); // within 100 ms of the last read
        m_clock.now += 99;
        QVERIFY(!m_link->status().IsStopRequested());
        m_clock.now += 1;
        QVERIFY(m_link->status().IsStopRequested());
        // Our own write is seen at once.
        QVERIFY(m_link->status().WritePStatus(PlayerStatus::Playing));
        QVERIFY(!m_link->status().IsStopRequested());
        QVERIFY(SettingsStore::setValue(Setting::HelperStatus, QStringLiteral("junk")));
        QCOMPARE(m_link->status().ReadHStatus(), 0);
    }

    void tutorialWait()
    {
        setClock(nullptr);
        QElapsedTimer t;
        t.start();
        m_fastForward = true;
        m_link->TutorialWait(3000);
        QVERIFY(t.elapsed() < 500);
        m_fastForward = false;
        m_link->status().WritePStatus(PlayerStatus::StopRequested);
        m_link->TutorialWait(3000);
        QVERIFY(t.elapsed() < 500);
        m_link->status().WritePStatus(PlayerStatus::Playing);
        m_link->TutorialWait(150);
        QVERIFY(t.elapsed() >= 150);
    }

    // A helper that never starts or never reports cannot hang the lesson, and the "2" an earlier
    // run left does not end the wait for the next one.
    void waitHelperDoneIsBounded()
    {
        setClock(nullptr);
        QTemporaryDir dir;
        QString script;
        int scripts = 0;
        // A new file each time: a shell still running an earlier script reads on in its file.
        auto writeScript = [&](const QByteArray& body) {
            script = dir.filePath(QStringLiteral("helper%1.sh").arg(++scripts));
            QVERIFY(writeHelperScript(script, body));
        };
        QVERIFY(SettingsStore::setValue(Setting::HelperStatus, QStringLiteral("2"))); // stale
        writeScript("exit 0\n");                                                      // ends without a word
        QElapsedTimer t;
        t.start();
        QVERIFY(m_link->RunHelper(script, {QStringLiteral("k_1_X_0_0_a_1_5_0")}));
        QCOMPARE(SettingsStore::text(Setting::HelperStatus), QStringLiteral("0"));
        QVERIFY(!m_link->WaitHelperDone(20000, 20000));
        QVERIFY(t.elapsed() < 5000);

        // Hangs without reporting: the overall bound ends the wait.
        writeScript("sleep 5\n");
        QVERIFY(m_link->RunHelper(script, {}));
        t.restart();
        QVERIFY(!m_link->WaitHelperDone(800, 20000));
        QVERIFY2(t.elapsed() >= 750 && t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));

        // Reports "2" through the store: the wait ends on it.
        writeScript(
            "sleep 0.3\nmkdir -p \"$XDG_CONFIG_HOME/Tarvelon\"\n"
            "printf '[Mentorvox]\\nhStatus=2\\n' > \"$XDG_CONFIG_HOME/Tarvelon/Tarvelon.ini\"\nsleep 5\n");
        QVERIFY(m_link->RunHelper(script, {}));
        t.restart();
        QVERIFY(m_link->WaitHelperDone(20000, 20000));
        QVERIFY(t.elapsed() < 5000);

        // Nothing is started once a stop is requested; a missing program is refused with a reason.
        m_link->status().WritePStatus(PlayerStatus::StopRequested);
        QString why;
        QVERIFY(!m_link->RunHelper(script, {}, &why));
        m_link->status().WritePStatus(PlayerStatus::Playing);
        QVERIFY(!m_link->RunHelper(dir.filePath(QStringLiteral("missing")), {}, &why));
        QVERIFY(why.contains(QLatin1String("missing")));
    }

    // The link's bounds are the helper's own: a helper that starts slowly on a loaded machine
    // (later than 10 s) or answers several slow dialogs (longer than 2 minutes in all) is waited
    // for, and the wait ends on its "2". Time passes on the test's clock: no real wait.
    void slowHelperIsWaitedFor_data()
    {
        QTest::addColumn<int>("startsAt"); // ms after the wait begins
        QTest::addColumn<int>("doneAt");
        QTest::addColumn<int>("dialogs"); // commands on its line, each for a dialog
        QTest::newRow("starts after 11 s") << 11000 << 11500 << 1;
        QTest::newRow("starts after 25 s") << 25000 << 26000 << 1;
        QTest::newRow("five dialogs in 130 s") << 0 << 130000 << 5;
    }
    void slowHelperIsWaitedFor()
    {
        QFETCH(int, startsAt);
        QFETCH(int, doneAt);
        QFETCH(int, dialogs);
        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("helper.sh"));
        QVERIFY(writeHelperScript(script, waitingHelperScript(dir.path())));
        QStringList commands;
        for (int i = 0; i < dialogs; ++i)
            commands << QStringLiteral("k_1_Dialog %1_0_0_{enter}_1_5_500").arg(i);
        SteppingClock clk;
        clk.step = 100;
        setClock(&clk);
        QVERIFY(m_link->RunHelper(script, commands));
        const quint32 t0 = clk.now;
        // Each part comes at its time, and the clock stays there until the helper has said it.
        bool started = false;
        bool finished = false;
        bool answered = true;
        clk.onTick = [&](quint32 now) {
            // At work all along, as a helper answering slow dialogs is.
            if (now - t0 >= 1000)
                touchProgress(*m_link);
            if (!started && now - t0 >= quint32(startsAt)) {
                started = true;
                answered = answered && letHelperReport(dir.path(), "1", "1");
            }
            if (started && !finished && now - t0 >= quint32(doneAt)) {
                finished = true;
                answered = answered && letHelperReport(dir.path(), "2", "2");
            }
        };
        QElapsedTimer t;
        t.start();
        const bool done = m_link->WaitHelperDone();
        const quint32 waited = clk.now - t0;
        clk.onTick = {};
        // Whatever happened, the stand-in ends.
        for (const char* n : {"go1", "go2"})
            QFile(dir.filePath(QLatin1String(n))).open(QIODevice::WriteOnly);
        QVERIFY(answered);
        QVERIFY2(done, qPrintable(QStringLiteral("ended after %1 ms of the clock").arg(waited)));
        QVERIFY(waited >= quint32(doneAt));
        QVERIFY2(t.elapsed() < 30000, qPrintable(QString::number(t.elapsed())));
        setClock(nullptr);
    }

    // The wait still ends by itself: a helper at work that never reports is given up on once its
    // own bounds are past, one that shows no progress once its find time is past, and one that
    // never starts once its find time is past. The lesson hears which.
    void silentHelperIsGivenUpOn_data()
    {
        QTest::addColumn<bool>("starts");
        QTest::addColumn<bool>("atWork"); // shows progress all along
        QTest::addColumn<int>("trouble");
        QTest::newRow("at work, never done") << true << true << int(HelperTrouble::TooLong);
        QTest::newRow("started, no progress") << true << false << int(HelperTrouble::NoProgress);
        QTest::newRow("never started") << false << false << int(HelperTrouble::NotStarted);
    }
    void silentHelperIsGivenUpOn()
    {
        QFETCH(bool, starts);
        QFETCH(bool, atWork);
        QFETCH(int, trouble);
        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("helper.sh"));
        QVERIFY(writeHelperScript(script, waitingHelperScript(dir.path())));
        const QStringList commands{QStringLiteral("m_1_Dialog_10_10_mm_1_5_500")};
        SteppingClock clk;
        clk.step = 200;
        setClock(&clk);
        QVERIFY(m_link->RunHelper(script, commands));
        if (starts)
            QVERIFY(letHelperReport(dir.path(), "1", "1"));
        const quint32 t0 = clk.now;
        if (atWork)
            clk.onTick = [this](quint32) { touchProgress(*m_link); };
        QVERIFY(!m_link->WaitHelperDone());
        clk.onTick = {};
        const quint32 waited = clk.now - t0;
        QCOMPARE(int(m_link->LastHelperTrouble()), trouble);
        const quint32 bound = atWork   ? quint32(m_link->HelperRunBoundMs(false, commands))
                              : starts ? quint32(m_link->HelperStallBoundMs())
                                       : quint32(m_link->HelperFindTimeMs());
        QVERIFY2(waited >= bound && waited < bound + 5000,
                 qPrintable(QStringLiteral("%1 ms, bound %2 ms").arg(waited).arg(bound)));
        // Generous, not endless.
        QVERIFY(m_link->HelperRunBoundMs(false, commands) < 30 * 60 * 1000);
        for (const char* n : {"go1", "go2"})
            QFile(dir.filePath(QLatin1String(n))).open(QIODevice::WriteOnly);
        setClock(nullptr);
    }

    // The lesson hears that the helper started last gave up: by its "3" (at once, while it may
    // still be ending) or by its end without a "2". A "2" is a finished run.
    void helperGivingUpIsHeard_data()
    {
        const QByteArray write =
            "mkdir -p \"$XDG_CONFIG_HOME/Tarvelon\"\n"
            "printf '[Mentorvox]\\nhStatus=%s\\n' > \"$XDG_CONFIG_HOME/Tarvelon/Tarvelon.ini\"\n";
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("gaveUp");
        QTest::newRow("reports 3") << (QByteArray(write).replace("%s", "3") + "sleep 3\n") << true;
        QTest::newRow("ends without a word") << QByteArray("exit 0\n") << true;
        QTest::newRow("reports 1 and ends") << QByteArray(write).replace("%s", "1") << true;
        QTest::newRow("reports 2 and ends") << QByteArray(write).replace("%s", "2") << false;
    }
    void helperGivingUpIsHeard()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, gaveUp);
        setClock(nullptr);
        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("helper.sh"));
        QVERIFY(writeHelperScript(script, body));
        // Started after the helper, whose start first waits for an earlier one to end.
        QVERIFY(m_link->RunHelper(script, {QStringLiteral("k_1_X_0_0_a_1_5_0")}));
        QElapsedTimer t;
        t.start();
        QCOMPARE(m_link->WaitHelperDone(20000, 20000), !gaveUp);
        if (gaveUp)
            QCOMPARE(m_link->LastHelperTrouble(),
                     body.contains("hStatus=3") ? HelperTrouble::GaveUp : HelperTrouble::Ended);
        // A "3" is heard without waiting for the program's end.
        QVERIFY2(t.elapsed() < 2500, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(m_link->HelperGaveUp(), gaveUp);
    }

    // The helper's last keys reach this program only when it handles events again: held up on a
    // loaded machine, it reads them after the helper has ended, long after it last looked at it.
    // They are still the helper's (its Ctrl is no stop key of the user's) until a moment after
    // the end has been seen; then injected keys are the user's again.
    void keysReadLateAreTheHelpers_data()
    {
        QTest::addColumn<bool>("lookedWhileItRan");
        QTest::newRow("never looked at it") << false;
        QTest::newRow("looked at it while it ran") << true;
    }
    void keysReadLateAreTheHelpers()
    {
        QFETCH(bool, lookedWhileItRan);
        QTemporaryDir dir;
        const QByteArray d = dir.path().toLocal8Bit();
        const QString script = dir.filePath(QStringLiteral("helper.sh"));
        // Says who it is, then ends once told to.
        QVERIFY(
            writeHelperScript(script, "echo $$ > '" + d + "/pid'\ni=0\nwhile [ ! -e '" + d +
                                          "/go' ] && [ $i -lt 1500 ]; do sleep 0.02; i=$((i+1)); done\n"));
        QVERIFY(m_link->RunHelper(script, {QStringLiteral("k_1_Dialog_0_0_^a_1_5_0")}));
        QFile pidFile(dir.filePath(QStringLiteral("pid")));
        QTRY_VERIFY_WITH_TIMEOUT(pidFile.size() > 0, 20000);
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const QString pid = QString::fromLatin1(pidFile.readAll().trimmed());
        if (lookedWhileItRan) {
            m_clock.now += 1000;
            QVERIFY(m_link->HelperIsTyping());
        }
        QVERIFY(QFile(dir.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly));
        // Ended (gone, or a zombie nobody has collected yet) while this program looked away.
        QTRY_VERIFY_WITH_TIMEOUT(processEnded(pid), 20000);
        m_clock.now += 5000; // held up that long
        QVERIFY(m_link->HelperIsTyping());
        m_clock.now += kHelperKeysSettleMs - 1;
        QVERIFY(m_link->HelperIsTyping());
        m_clock.now += 1;
        QVERIFY(!m_link->HelperIsTyping());
    }

    // The real helper searches as long as the lesson tells it to, then gives up and says so; a
    // helper this program ends itself (the next one starts, the lesson stops) has not given up.
    void realHelperSearchesForTheLessonsFindTime()
    {
        setClock(nullptr);
        const QString helper = test::builtProgram("mentorvox-helper");
        QVERIFY(QFileInfo::exists(helper));
        m_link->SetHelperFindTimeMs(300);
        QElapsedTimer t;
        t.start();
        QVERIFY(m_link->RunHelper(helper, {QStringLiteral("m_1_No such window anywhere_1_1_lc_1_5_0")}));
        QVERIFY(!m_link->WaitHelperDone(20000, 20000));
        // Well before the helper's own 5 s.
        QVERIFY2(t.elapsed() < 4000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(SettingsStore::text(Setting::HelperStatus), QStringLiteral("3"));
        QVERIFY(m_link->HelperGaveUp());

        // Longer than the helper's own 5 s (the helper takes such a time from its environment:
        // tst_helperprogram): still searching, until ended here.
        m_link->SetHelperFindTimeMs(60000);
        QVERIFY(m_link->RunHelper(helper, {QStringLiteral("m_1_No such window anywhere_1_1_lc_1_5_0")}));
        QTRY_COMPARE(SettingsStore::text(Setting::HelperStatus), QStringLiteral("1"));
        QVERIFY(!m_link->HelperGaveUp());
        m_link->EndRunningHelper();
        QCOMPARE(SettingsStore::text(Setting::HelperStatus), QStringLiteral("2"));
        QVERIFY(!m_link->HelperGaveUp());
    }

    // A helper still searching for a dialog that never came is ended when the next one starts:
    // only one may run at a time, and the next one must not be turned away (nor its wait ended
    // by the earlier one's late "2").
    void nextHelperEndsTheOneStillAtWork()
    {
        setClock(nullptr);
        const QString helper = test::builtProgram("mentorvox-helper");
        QVERIFY(QFileInfo::exists(helper));
        QVERIFY(m_link->RunHelper(helper, {QStringLiteral("m_1_No such window anywhere_1_1_lc_1_5_0")}));
        QTRY_COMPARE(SettingsStore::text(Setting::HelperStatus), QStringLiteral("1"));
        QElapsedTimer t;
        t.start();
        QVERIFY(m_link->RunHelper(helper, {}));
        QVERIFY(m_link->WaitHelperDone(20000, 20000));
        QVERIFY2(t.elapsed() < 4000, qPrintable(QString::number(t.elapsed())));
    }

    // A helper that stays alive but makes no progress (stopped, or asleep) holds the lesson only
    // for its find time (no less than the helper's own longest quiet spell), not for the minutes
    // its commands could take; then it is ended, a stopped one too.
    void helperWithoutProgressIsEnded_data()
    {
        QTest::addColumn<QByteArray>("hang");
        QTest::newRow("stopped") << QByteArray("kill -STOP $$\n");
        QTest::newRow("asleep") << QByteArray("exec sleep 120\n");
    }
    void helperWithoutProgressIsEnded()
    {
        QFETCH(QByteArray, hang);
        setClock(nullptr);
        QTemporaryDir dir;
        const QByteArray d = dir.path().toLocal8Bit();
        const QString script = dir.filePath(QStringLiteral("helper.sh"));
        QVERIFY(writeHelperScript(script, "echo $$ > '" + d +
                                              "/pid'\nmkdir -p \"$XDG_CONFIG_HOME/Tarvelon\"\n"
                                              "printf '[Mentorvox]\\nhStatus=1\\n' > "
                                              "\"$XDG_CONFIG_HOME/Tarvelon/Tarvelon.ini\"\n" +
                                              hang));
        m_link->SetHelperFindTimeMs(1000);
        // A dialog with a long way for the pointer: its run bound is many times its find time.
        const QStringList commands{QStringLiteral("m_1_Browse For Folder_10_10_ld_10_1_500_300_300")};
        QVERIFY(m_link->HelperRunBoundMs(false, commands) > 10 * m_link->HelperStallBoundMs());
        QElapsedTimer t;
        t.start();
        QVERIFY(m_link->RunHelper(script, commands));
        QVERIFY(!m_link->WaitHelperDone());
        const qint64 waited = t.elapsed();
        QCOMPARE(m_link->LastHelperTrouble(), HelperTrouble::NoProgress);
        QVERIFY2(
            waited >= m_link->HelperStallBoundMs() - 200 && waited < m_link->HelperStallBoundMs() + 4000,
            qPrintable(QStringLiteral("%1 ms, bound %2 ms").arg(waited).arg(m_link->HelperStallBoundMs())));
        QFile pidFile(dir.filePath(QStringLiteral("pid")));
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const QString pid = QString::fromLatin1(pidFile.readAll().trimmed());
        QVERIFY(!processEnded(pid));
        t.restart();
        m_link->EndRunningHelper();
        qInfo("given up after %lld ms without progress (bound %d ms), ended in %lld ms", waited,
              m_link->HelperStallBoundMs(), t.elapsed());
        QVERIFY(processEnded(pid));
        QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
    }

    // The helper started while an earlier one still holds the one-helper lock (still giving
    // back its key codes, or searching on) waits for it as long as for a dialog, and plays once
    // it has ended; when it never ends, the new one says so ("4") and the lesson hears it at
    // once, instead of a helper gone without a word.
    void nextHelperWaitsForTheLock_data()
    {
        QTest::addColumn<bool>("released"); // the earlier helper ends after a second
        QTest::newRow("earlier one ends") << true;
        QTest::newRow("earlier one holds on") << false;
    }
    void nextHelperWaitsForTheLock()
    {
        QFETCH(bool, released);
        setClock(nullptr);
        const QString helper = test::builtProgram("mentorvox-helper");
        QVERIFY(QFileInfo::exists(helper));
        m_link->SetHelperFindTimeMs(released ? 10000 : 1500);
        auto earlier = std::make_unique<HelperInstance>();
        QVERIFY(earlier->isFirst());
        if (released)
            QTimer::singleShot(1000, [&earlier] { earlier.reset(); });
        QElapsedTimer t;
        t.start();
        QVERIFY(m_link->RunHelper(helper, {}));
        QCOMPARE(m_link->WaitHelperDone(), released);
        const qint64 waited = t.elapsed();
        qInfo("the next helper's run ended after %lld ms (find time %d ms)", waited,
              m_link->HelperFindTimeMs());
        if (released) {
            QVERIFY(!earlier);
            QVERIFY2(waited >= 900 && waited < 8000, qPrintable(QString::number(waited)));
        } else {
            QCOMPARE(m_link->LastHelperTrouble(), HelperTrouble::NotAlone);
            QCOMPARE(SettingsStore::text(Setting::HelperStatus), QStringLiteral("4"));
            QVERIFY2(waited >= 1400 && waited < 8000, qPrintable(QString::number(waited)));
        }
    }
};

QTEST_GUILESS_MAIN(TestHelperLink)
#include "tst_helperlink.moc"
