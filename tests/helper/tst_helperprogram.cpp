#include "Clock.h"
#include "HelperLink.h"
#include "MentorvoxHelper.h"
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QTest>
#include <algorithm>
#include <memory>

#include <X11/keysym.h>

using namespace tvl;

namespace {

class FakeClock final : public Clock {
public:
    quint32 now = 5000;
    quint32 tickCount() override { return now; }
};

// The screen as the helper sees it: a log of what it did, in order.
struct Screen final : PointerDevice, KeyboardDevice {
    QPoint at{0, 0};
    QStringList log;
    QHash<QString, ScreenWindow> windows;
    // The window keys go to; 0 for none yet.
    quint64 focus = 77;
    // Checks of a click that find another window on top there, until a raise lifts it.
    int coveredChecks = 0;
    bool raiseUncovers = true;
    QList<quint64> raised;
    // Where raising a window moves it (onto the screen).
    QPoint raiseMoves;
    std::function<void()> onMove;
    bool position(QPoint* p) override
    {
        *p = at;
        return true;
    }
    void moveTo(int x, int y) override
    {
        at = QPoint(x, y);
        if (onMove)
            onMove();
    }
    void button(int b, bool down) override
    {
        log << QStringLiteral("button %1 %2 at %3,%4")
                   .arg(b)
                   .arg(down ? "down" : "up")
                   .arg(at.x())
                   .arg(at.y());
    }
    bool type(const KeyStroke& s) override
    {
        log << QStringLiteral("key %1%2%3%4")
                   .arg(s.control ? "^" : "", s.alt ? "%" : "", s.shift ? "+" : "")
                   .arg(s.keysym, 0, 16);
        return true;
    }
};

} // namespace

class TestHelperProgram : public QObject {
    Q_OBJECT

    FakeClock m_clock;
    Screen m_screen;
    HelperEnvironment m_env;
    QString m_reason;
    quint32 m_waited = 0;
    int m_finds = 0;

private slots:
    void init()
    {
        SettingsStore::resetAll();
        setClock(&m_clock);
        m_screen = Screen();
        m_screen.windows.insert(QStringLiteral("Load Key Image"), ScreenWindow{77, 100, 100, 500, 400});
        m_reason.clear();
        m_waited = 0;
        m_finds = 0;
        m_env = HelperEnvironment();
        m_env.FindByCaption = [this](const QString& c) -> std::optional<ScreenWindow> {
            ++m_finds;
            if (m_screen.windows.contains(c))
                return m_screen.windows.value(c);
            return std::nullopt;
        };
        m_env.FindById = [this](quint64 id) -> std::optional<ScreenWindow> {
            for (const ScreenWindow& w : std::as_const(m_screen.windows))
                if (w.id == id)
                    return w;
            return std::nullopt;
        };
        m_env.Pointer = &m_screen;
        m_env.Keyboard = &m_screen;
        m_env.Pump = [this] {
            ++m_clock.now;
            ++m_waited;
        };
        m_env.KeysReach = [this](quint64 id) { return m_screen.focus == id; };
        m_env.DescribeWindows = [this] { return m_screen.windows.keys(); };
        m_env.BringToFront = [this](quint64 id) {
            m_screen.raised << id;
            if (m_screen.raiseUncovers)
                m_screen.coveredChecks = 0;
            for (ScreenWindow& w : m_screen.windows)
                if (w.id == id) {
                    w.left += m_screen.raiseMoves.x();
                    w.right += m_screen.raiseMoves.x();
                    w.top += m_screen.raiseMoves.y();
                    w.bottom += m_screen.raiseMoves.y();
                }
            m_screen.raiseMoves = QPoint();
        };
        m_env.ClickReaches = [this](quint64 id, QPoint at) {
            if (m_screen.coveredChecks > 0) {
                --m_screen.coveredChecks;
                return false;
            }
            const auto& ws = m_screen.windows;
            const bool shown =
                std::any_of(ws.cbegin(), ws.cend(), [id](const ScreenWindow& w) { return w.id == id; });
            return shown && at == m_screen.at;
        };
        m_env.Reason = &m_reason;
    }
    void cleanup() { setClock(nullptr); }

    void playsClicksAndKeysInOrder()
    {
        const int code = RunMentorvoxHelper(
            QStringLiteral("False~m_1_Load Key Image_-40_-50_lc_1_5_0~"
                           "k_0_77_0_0_%C{enter}_1_5_0~m_1_Load Key Image_10_20_rc_1_5_0~"),
            m_env);
        QCOMPARE(m_screen.log,
                 (QStringList{"button 1 down at 460,350", "button 1 up at 460,350", "key %63", "key ff0d",
                              "button 3 down at 110,120", "button 3 up at 110,120"}));
        QCOMPARE(SettingsStore::text(Setting::HelperStatus), QStringLiteral("2"));
        QCOMPARE(code, 0);
        QVERIFY(m_reason.isEmpty());
    }

    // Each "(" of a key command was one level of recursion (90,000 ran the helper off its
    // stack); deep nesting is refused with its reason, nothing is typed, and the tutorial hears
    // that the helper gave up.
    void deeplyNestedKeysAreRefused()
    {
        const QString keys =
            QString(30000, QLatin1Char('(')) + QLatin1Char('a') + QString(30000, QLatin1Char(')'));
        const int code =
            RunMentorvoxHelper(QStringLiteral("False~k_0_77_0_0_") + keys + QStringLiteral("_1_5_0~"), m_env);
        QVERIFY(m_screen.log.isEmpty());
        QVERIFY2(m_reason.contains(QStringLiteral("nested deeper than 32")), qPrintable(m_reason.right(200)));
        QCOMPARE(SettingsStore::text(Setting::HelperStatus), QStringLiteral("3"));
        QCOMPARE(code, 1);
    }

    void flagOnlyPlaysNothing()
    {
        RunMentorvoxHelper(QStringLiteral("False~"), m_env);
        QVERIFY(m_screen.log.isEmpty());
        QCOMPARE(m_finds, 0);
        QCOMPARE(SettingsStore::text(Setting::HelperStatus), QStringLiteral("2"));
    }

    void emptyCommandLineLeavesRunning()
    {
        RunMentorvoxHelper(QString(), m_env);
        QCOMPARE(SettingsStore::text(Setting::HelperStatus), QStringLiteral("1"));
    }

    // A caption no window has: searched for as long as the find time says, then the run
    // gives up: "3", exit status 1, nothing played after it. A window found in time is played.
    void missingWindowEndsTheRun_data()
    {
        QTest::addColumn<qint32>("findMs");
        QTest::addColumn<quint32>("appearsAfter"); // ms; 0: never
        QTest::addColumn<bool>("played");
        QTest::newRow("the program's own 5 s") << 5000 << 0u << false;
        QTest::newRow("a minute, never comes") << 60000 << 0u << false;
        QTest::newRow("a minute, comes after 20 s") << 60000 << 20000u << true;
        QTest::newRow("5 s, comes after 20 s") << 5000 << 20000u << false;
    }
    void missingWindowEndsTheRun()
    {
        QFETCH(qint32, findMs);
        QFETCH(quint32, appearsAfter);
        QFETCH(bool, played);
        m_env.FindTimeoutMs = findMs;
        m_env.Pump = [&] {
            ++m_clock.now;
            if (++m_waited == appearsAfter)
                m_screen.windows.insert(QStringLiteral("Late"), ScreenWindow{78, 0, 0, 300, 200});
        };
        const int code = RunMentorvoxHelper(
            QStringLiteral("False~m_1_Late_1_1_lc_1_5_0~m_1_Load Key Image_1_1_lc_1_5_0~"), m_env);
        if (played) {
            QCOMPARE(m_screen.log.size(), 4);
            QCOMPARE(code, 0);
            QCOMPARE(SettingsStore::text(Setting::HelperStatus), QStringLiteral("2"));
            return;
        }
        QVERIFY(m_screen.log.isEmpty());
        QVERIFY2(m_waited >= quint32(findMs) && m_waited < quint32(findMs) + 100,
                 qPrintable(QString::number(m_waited)));
        QVERIFY(m_reason.contains(QLatin1String("Late")));
        // The log says what was on the screen instead, for whoever looks into why.
        QVERIFY2(m_reason.contains(QLatin1String("on the screen, top first:\n  Load Key Image")),
                 qPrintable(m_reason));
        QCOMPARE(SettingsStore::text(Setting::HelperStatus), QStringLiteral("3"));
        QCOMPARE(code, 1);
    }

    void malformedCommandEndsTheRun()
    {
        const int code = RunMentorvoxHelper(
            QStringLiteral("False~m_1_Load Key Image_x_1_lc_1_5_0~k_1_Load Key Image_0_0_a_1_5_0~"), m_env);
        QVERIFY(m_screen.log.isEmpty());
        QVERIFY(!m_reason.isEmpty());
        QCOMPARE(SettingsStore::text(Setting::HelperStatus), QStringLiteral("3"));
        QCOMPARE(code, 1);
    }

    // The find time comes from the program that starts the helper; anything else leaves the
    // helper's own.
    void findTimeFromTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("value"); // empty: not set
        QTest::addColumn<qint32>("expected");
        QTest::newRow("not set") << QByteArray() << 5000;
        QTest::newRow("a minute") << QByteArray("60000") << 60000;
        QTest::newRow("not a number") << QByteArray("soon") << 5000;
        QTest::newRow("zero") << QByteArray("0") << 5000;
        QTest::newRow("negative") << QByteArray("-40") << 5000;
        QTest::newRow("past a day") << QByteArray("86400001") << 5000;
    }
    void findTimeFromTheEnvironment()
    {
        QFETCH(QByteArray, value);
        if (value.isEmpty())
            qunsetenv(kHelperFindTimeVariable);
        else
            qputenv(kHelperFindTimeVariable, value);
        QTEST(HelperFindTimeFromEnvironment(5000), "expected");
        qunsetenv(kHelperFindTimeVariable);
    }

    void waits_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<int>("wait");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("normal") << "False" << 700 << 700u;
        QTest::newRow("no wait") << "False" << 0 << 0u;
        QTest::newRow("fast-forward") << "True" << 700 << 200u;
    }
    void waits()
    {
        QFETCH(QString, flag);
        QFETCH(int, wait);
        RunMentorvoxHelper(QStringLiteral("%1~x_1_Load Key Image_0_0_none_1_5_%2~").arg(flag).arg(wait),
                           m_env);
        QTEST(m_waited, "expected");
    }

    void dragsMoveStepByStepWithTheButtonDown()
    {
        QList<QPoint> path;
        m_screen.onMove = [&] { path << m_screen.at; };
        RunMentorvoxHelper(QStringLiteral("True~m_1_Load Key Image_20_20_ld_50_1_0_40_20~"), m_env);
        // Fast-forward: 10 px steps, whatever the command says.
        QCOMPARE(path.first(), QPoint(0, 0));
        QVERIFY(path.contains(QPoint(0, 10)));
        QVERIFY(path.contains(QPoint(130, 120)));
        QCOMPARE(path.last(), QPoint(140, 120));
        QCOMPARE(m_screen.log, (QStringList{"button 1 down at 120,120", "button 1 up at 140,120"}));
    }

    // A stop during a move ends the run: no click after it, no key after it, "2" reported.
    void stopEndsTheRunWithoutFurtherInput()
    {
        int moves = 0;
        m_screen.onMove = [&] {
            if (++moves == 3)
                SettingsStore::setValue(Setting::PlayerStatus, QStringLiteral("1"));
        };
        RunMentorvoxHelper(
            QStringLiteral("False~m_1_Load Key Image_300_200_mm_1_5_0~"
                           "m_1_Load Key Image_1_1_lc_1_5_0~k_1_Load Key Image_0_0_abc_1_5_0~"),
            m_env);
        QVERIFY(m_screen.log.isEmpty());
        QCOMPARE(m_reason, QStringLiteral("a stop was requested"));
        QCOMPARE(SettingsStore::text(Setting::HelperStatus), QStringLiteral("2"));

        // Already stopped when the keys come: none is typed.
        init();
        SettingsStore::setValue(Setting::PlayerStatus, QStringLiteral("1"));
        RunMentorvoxHelper(QStringLiteral("False~k_1_Load Key Image_0_0_abc_1_5_0~"), m_env);
        QVERIFY(m_screen.log.isEmpty());
    }

    // The dialog is on the screen before its program has given it the focus: the keys wait
    // for the focus, and are never typed into whatever window holds it when it does not come.
    void keysWaitForTheFocus_data()
    {
        QTest::addColumn<quint32>("focusAfter");
        QTest::addColumn<quint64>("otherFocus");
        QTest::addColumn<bool>("typed");
        QTest::newRow("at once") << 0u << quint64(0) << true;
        QTest::newRow("a moment later") << 400u << quint64(0) << true;
        QTest::newRow("never, no focus") << 100000u << quint64(0) << false;
        QTest::newRow("never, another window") << 100000u << quint64(12) << false;
    }
    void keysWaitForTheFocus()
    {
        QFETCH(quint32, focusAfter);
        QFETCH(quint64, otherFocus);
        QFETCH(bool, typed);
        m_screen.focus = otherFocus;
        const quint32 start = m_clock.now;
        m_env.Pump = [&] {
            ++m_clock.now;
            if (m_clock.now - start >= focusAfter)
                m_screen.focus = 77;
        };
        RunMentorvoxHelper(
            QStringLiteral("True~k_1_Load Key Image_0_0_ab_1_5_0~m_1_Load Key Image_1_1_lc_1_5_0~"), m_env);
        if (typed) {
            QCOMPARE(m_screen.log,
                     (QStringList{"key 61", "key 62", "button 1 down at 101,101", "button 1 up at 101,101"}));
            QVERIFY(m_reason.isEmpty());
        } else {
            QVERIFY(m_screen.log.isEmpty());
            QVERIFY(m_reason.contains(QLatin1String("focus")));
            // About the focus bound after the fast-forward wait.
            QVERIFY(m_clock.now - start >= 3200 && m_clock.now - start < 3300);
        }
        QCOMPARE(SettingsStore::text(Setting::HelperStatus),
                 typed ? QStringLiteral("2") : QStringLiteral("3"));
    }

    // Every pointer command brings its window to the front first; a window moved by that
    // (onto the screen) is pointed at in its new place.
    void pointerCommandsRaiseTheirWindowFirst_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QPoint>("at");
        QTest::newRow("left click") << "lc_1_5_0"
                                    << QStringList{"button 1 down at 410,320", "button 1 up at 410,320"}
                                    << QPoint(410, 320);
        QTest::newRow("right click") << "rc_1_5_0"
                                     << QStringList{"button 3 down at 410,320", "button 3 up at 410,320"}
                                     << QPoint(410, 320);
        QTest::newRow("move") << "mm_1_5_0" << QStringList{} << QPoint(410, 320);
        QTest::newRow("drag") << "ld_1_5_0_10_20"
                              << QStringList{"button 1 down at 410,320", "button 1 up at 60,90"}
                              << QPoint(60, 90);
    }
    void pointerCommandsRaiseTheirWindowFirst()
    {
        QFETCH(QString, command);
        m_screen.raiseMoves = QPoint(-50, -30);
        m_screen.coveredChecks = 2; // under the main window until raised
        RunMentorvoxHelper(QStringLiteral("True~m_1_Load Key Image_-40_-50_%1~").arg(command), m_env);
        QCOMPARE(m_screen.raised, QList<quint64>{77});
        QTEST(m_screen.log, "log");
        QTEST(m_screen.at, "at");
        QVERIFY(m_reason.isEmpty());
    }

    // A click waits while another window covers its point, raising its window again now and
    // then; one that stays covered ends the run instead of clicking what lies on top.
    void clicksWaitWhileCovered_data()
    {
        QTest::addColumn<bool>("forGood");
        QTest::newRow("covered a while") << false;
        QTest::newRow("covered for good") << true;
    }
    void clicksWaitWhileCovered()
    {
        QFETCH(bool, forGood);
        m_screen.raiseUncovers = false;
        m_screen.coveredChecks = forGood ? 1000000 : 600;
        RunMentorvoxHelper(QStringLiteral("False~m_1_Load Key Image_-40_-50_lc_1_5_0~k_0_77_0_0_a_1_5_0~"),
                           m_env);
        QVERIFY2(m_screen.raised.size() >= 3, qPrintable(QString::number(m_screen.raised.size())));
        if (forGood) {
            QVERIFY(m_screen.log.isEmpty()); // neither the click nor the keys after it
            QVERIFY2(m_reason.contains(QLatin1String("\"Load Key Image\" stays covered at 460,350")),
                     qPrintable(m_reason));
            QVERIFY(m_waited >= 5000 && m_waited < 5100);
        } else {
            QCOMPARE(m_screen.log,
                     (QStringList{"button 1 down at 460,350", "button 1 up at 460,350", "key 61"}));
            QVERIFY(m_reason.isEmpty());
        }
    }

    void secondInstanceDoesNothing()
    {
        HelperInstance first;
        QVERIFY(first.isFirst());
        HelperInstance second;
        QVERIFY(!second.isFirst());
    }

    // A helper started while an earlier one still holds the lock waits its turn for as long as
    // it is given, letting events through, and takes the lock once the earlier one has ended.
    void nextInstanceWaitsItsTurn()
    {
        auto first = std::make_unique<HelperInstance>();
        QVERIFY(first->isFirst());
        HelperInstance second;
        QVERIFY(!second.isFirst());
        int pumps = 0;
        const quint32 t0 = m_clock.now;
        QVERIFY(!second.waitFirst(300, [&] {
            ++pumps;
            m_clock.now += 50;
        }));
        QVERIFY(pumps > 0);
        QVERIFY(m_clock.now - t0 >= 300);
        QVERIFY(second.waitFirst(60000, [&] {
            m_clock.now += 50;
            if (++pumps == 10)
                first.reset();
        }));
        QVERIFY(second.isFirst());
        QVERIFY(m_clock.now - t0 < 60000);
    }
};

QTEST_GUILESS_MAIN(TestHelperProgram)
#include "tst_helperprogram.moc"
