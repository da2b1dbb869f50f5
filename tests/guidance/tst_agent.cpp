/*
 * Tests the assistant-character layer through Qt Test: loading and listing characters, speech tags
 * and waits, move and screen limits, popup commands, idle and reaction animations, the thinking
 * timer, tutorial start-up and start-up failures. FakeHost, RecordingSpeech, FixedClock and
 * FixedRandom are installed as the host, speech engine, clock and random source, so each test
 * controls host flags, reads back spoken text and pins time and random draws. Each test builds an
 * AgentControl over a characters folder with startWith or startWithLarge and registers it
 * globally. Most steps then wait with idle() because queued requests finish only through the event
 * loop. init and cleanup reset the global options and agent state around every test.
 */
#include "AgentControl.h"
#include "CharacterFixture.h"
#include "Clock.h"
#include "ErrorWindows.h"
#include "Frm_Error.h"
#include "Mdl_Agent.h"
#include "Mdl_Opts.h"
#include "RandomSource.h"
#include "TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tvl;

namespace {

class FakeHost final : public AssistantHost {
public:
    bool tutorial = false;
    bool loading = false;
    bool done = false;
    bool stop = false;
    bool ff = false;
    QStringList calls;
    // A single empty entry is the default; thinkingWithoutTips relies on it to get no thought, and
    // the tests that want thoughts put their real tips after an empty first entry.
    QStringList tips{QString()};
    // Handed out as the think timer; showPullsTheCharacterBackOnScreen expects it running after
    // Show and stopped after Hide.
    QTimer timer;
    // The 1000 x 700 screen is the base of every limit in the move, show and tutorial data rows
    // below.
    QSize screen{1000, 700};
    bool inTutorial() const override { return tutorial; }
    bool loadingSession() const override { return loading; }
    bool requestDone() const override { return done; }
    void setRequestDone(bool d) override { done = d; }
    void openHelpContents() override { calls << QStringLiteral("contents"); }
    void openHelpSearch() override { calls << QStringLiteral("search"); }
    void showOptions(const QString& page) override { calls << QStringLiteral("options:") + page; }
    QStringList dailyTips() const override { return tips; }
    // The override is const but must hand out a mutable timer, hence the const_cast on a member
    // that is never itself const.
    QTimer* thinkTimer() const override { return const_cast<QTimer*>(&timer); }
    QWidget* ownerWindow() const override { return nullptr; }
    bool isStopRequested() const override { return stop; }
    bool fastForward() const override { return ff; }
    QSize screenSize() const override { return screen; }
    // Called from init so flags, recorded calls, tips and a running timer left by one test never
    // reach the next.
    void reset()
    {
        tutorial = loading = done = stop = ff = false;
        calls.clear();
        tips = {QString()};
        timer.stop();
    }
};

// Records what the character was asked to say.
class RecordingSpeech final : public SpeechEngine {
public:
    // One synthesize call as the character layer made it, kept so tests can compare text, volume
    // and speed.
    struct Said {
        QString text;
        int volume;
        int speed;
    };
    // Not owned: it points at AgentTest::m_said, which lives as long as the test object and
    // outlasts every control that owns this engine.
    QList<Said>* said;
    explicit RecordingSpeech(QList<Said>* s) : said(s) {}
    SpeechClip synthesize(const QString& text, int volume, int speed) override
    {
        said->append({text, volume, speed});
        SpeechClip c;
        // Every clip reports a fixed 400 ms duration whatever the text, so spoken requests take a
        // predictable time.
        c.durationMs = 400;
        return c;
    }
};

// tickCount returns whatever now holds; tests move now by hand, and because it is a quint32 they
// can also build wrapped-around counter values.
class FixedClock final : public Clock {
public:
    quint32 now = 0;
    quint32 tickCount() override { return now; }
};

// next always returns value; the default 0.5 is the draw that thinkingTimer_data's 600000 ms
// threshold is based on.
class FixedRandom final : public RandomSource {
public:
    double value = 0.5;
    double next() override { return value; }
};

class AgentTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestEnv> m_env;
    QString m_chars;
    FakeHost m_host;
    QList<RecordingSpeech::Said> m_said;
    // Owned here but also registered globally through setAgentControl, so cleanup must unregister
    // it before destroying it.
    std::unique_ptr<AgentControl> m_control;

    // Two characters; Opts names the first.
    void startWith(const QStringList& files)
    {
        m_chars = m_env->path(QStringLiteral("characters"));
        for (const QString& f : files)
            QVERIFY(
                test::writeCharacter(m_chars, f, test::makeCharacterSpec(20, {QStringLiteral("idleTwo")})));
        // The control takes ownership of the recording engine, which writes into m_said for the
        // life of the control.
        m_control = std::make_unique<AgentControl>(m_chars, std::make_unique<RecordingSpeech>(&m_said));
        setAgentControl(m_control.get());
        // Builds AgentCharList from the folder just written, so the names must be on disk before
        // this call.
        FillAgentCharList(m_chars);
    }
    // One character of 150 x 120 pixels, as large as real ones are.
    void startWithLarge()
    {
        m_chars = m_env->path(QStringLiteral("characters"));
        test::CharacterSpec spec = test::makeCharacterSpec(20);
        spec.files.insert(QStringLiteral("f.png"), test::pngOfSize(150, 120));
        spec.manifest.insert(QStringLiteral("width"), 150);
        spec.manifest.insert(QStringLiteral("height"), 120);
        QVERIFY(test::writeCharacter(m_chars, QStringLiteral("Finch.tva"), spec));
        m_control = std::make_unique<AgentControl>(m_chars, std::make_unique<RecordingSpeech>(&m_said));
        setAgentControl(m_control.get());
        FillAgentCharList(m_chars);
    }
    // True once no character is loaded or its queue is empty. qWaitFor keeps the event loop
    // running so queued requests can complete. The default is 5 s; the tutorial tests pass 15 s.
    bool idle(int ms = 5000)
    {
        return QTest::qWaitFor([] { return !AgentChar || AgentChar->pendingRequests() == 0; }, ms);
    }

private slots:
    // Defaults first, then Finch at 100,100, so every test starts from the same options before the
    // fakes and agent state are reset and the host is installed.
    void init()
    {
        m_env = std::make_unique<test::TestEnv>();
        SetDefaultOptions();
        Opts.AgentChars = QStringLiteral("Finch");
        Opts.AgentLeft = 100;
        Opts.AgentTop = 100;
        m_host.reset();
        m_said.clear();
        ResetAgentState();
        setAssistantHost(&m_host);
    }
    // Control and host are unregistered before the state reset and before m_control is destroyed,
    // so no global pointer is left to a deleted object. Clock and random source go back to null
    // because tests install stack objects that die when the test returns.
    void cleanup()
    {
        setAgentControl(nullptr);
        setAssistantHost(nullptr);
        ResetAgentState();
        m_control.reset();
        setClock(nullptr);
        setRandomSource(nullptr);
        m_env.reset();
    }

    // Worked rows: volume is 6553 per level (5 gives 32765, 10 gives 65530) and speed is 100 plus
    // 10 per level (1 gives 110, 5 gives 150). Levels at or below 0 give volume 1 and speed 0, and
    // levels from 10 up stay at 65530 and 200. The huge row checks that INT_MAX is capped rather
    // than multiplied into an overflow.
    void tagValues_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("volume");
        QTest::addColumn<int>("speed");
        QTest::newRow("-3") << -3 << 1 << 0;
        QTest::newRow("0") << 0 << 1 << 0;
        QTest::newRow("1") << 1 << 6553 << 110;
        QTest::newRow("5") << 5 << 32765 << 150;
        QTest::newRow("10") << 10 << 65530 << 200;
        QTest::newRow("15") << 15 << 65530 << 200;
        QTest::newRow("huge") << 2147483647 << 65530 << 200;
    }
    void tagValues()
    {
        QFETCH(int, level);
        QTEST(CalcAgentVolume(level), "volume");
        QTEST(CalcAgentSpeed(level), "speed");
    }

    // With aVolume 1 and aSpeechSpeed 5 the tags match the tagValues rows for levels 1 and 5. The
    // second call's flags make the text's own leading tag count instead: the engine gets speed 110
    // and volume -1, with the tag stripped from the text.
    void speakTextAddsTheTagsOfTheOptions()
    {
        startWith({QStringLiteral("Finch.tva")});
        QCOMPARE(LoadAgentChar(false), quint8(0));
        Opts.aVolume = 1;
        Opts.aSpeechSpeed = 5;
        QCOMPARE(SpeechTags(), QStringLiteral("\\Vol=6553\\\\Spd=150\\"));
        SpeakText(QStringLiteral("Hello"));
        // SpeakText only queues the speech; done stays false until the request completes through
        // the event loop.
        QVERIFY(!m_host.done);
        SpeakText(QStringLiteral("\\Spd=110\\As it stands"), false, true);
        QVERIFY(idle());
        QCOMPARE(m_said.size(), 2);
        QCOMPARE(m_said[0].text, QStringLiteral("Hello"));
        QCOMPARE(m_said[0].volume, 6553);
        QCOMPARE(m_said[0].speed, 150);
        QCOMPARE(m_said[1].text, QStringLiteral("As it stands"));
        QCOMPARE(m_said[1].volume, -1);
        QCOMPARE(m_said[1].speed, 110);
        QVERIFY(m_host.done);
    }

    // For which 0 the host reports a stop request, for which 1 fast-forward. Either way the speech
    // is skipped, so the wait returns within 500 ms, nothing is queued and nothing reaches the
    // engine.
    void silentWhileTheTutorialStopsOrFastForwards()
    {
        startWith({QStringLiteral("Finch.tva")});
        LoadAgentChar(false);
        QVERIFY(idle());
        for (int which = 0; which < 2; ++which) {
            m_host.stop = which == 0;
            m_host.ff = which == 1;
            // done is preset to true so the test can see that the skipped speech leaves it
            // untouched.
            m_host.done = true;
            QElapsedTimer t;
            t.start();
            SpeakText(QStringLiteral("Nothing"), true);
            WaitSpeechEnd();
            QVERIFY(t.elapsed() < 500);
            QVERIFY(m_host.done);
            QCOMPARE(AgentChar->pendingRequests(), 0);
        }
        QVERIFY(m_said.isEmpty());
    }

    void waitSpeechEndEndsWithAnEarlierCompletion()
    {
        startWith({QStringLiteral("Finch.tva")});
        LoadAgentChar(true);
        QVERIFY(idle());
        // An animation queued before the speech completes first and ends the wait.
        AgentChar->Play(QStringLiteral("Wave"));
        bool speechDone = false;
        SpeakText(QStringLiteral("Later"));
        // Connected after the calls but before the wait, which is early enough because completions
        // are only delivered while the wait runs the event loop.
        connect(m_control.get(), &AgentControl::RequestComplete, this,
                [&](AgentRequest* r) { speechDone = speechDone || r->kind == AgentRequest::Kind::Speak; });
        WaitSpeechEnd();
        QVERIFY(m_host.done);
        QVERIFY(!speechDone);
        // Lets the speech still queued finish, so cleanup does not meet a pending request.
        QVERIFY(idle());
    }

    void waitSpeechEndIsBounded()
    {
        startWith({QStringLiteral("Finch.tva")});
        LoadAgentChar(false);
        QVERIFY(idle());
        // A report that never comes: the host forgets every completion.
        setAgentControl(nullptr);
        SpeakText(QStringLiteral("Hi"));
        QElapsedTimer t;
        t.start();
        WaitSpeechEnd();
        QVERIFY(!m_host.done);
        QVERIFY(t.elapsed() < 15000);
    }

    void findAndLoadCharacters()
    {
        startWith({QStringLiteral("Zed.tva"), QStringLiteral("Finch.tva"), QStringLiteral("Bad.tva"),
                   QStringLiteral("noext")});
        // Cut to 10 bytes after the list was filled, so Bad stays listed but fails when it is
        // actually loaded.
        QFile::resize(QDir(m_chars).filePath(QStringLiteral("Bad.tva")), 10);
        // Sorted by name; a name is the file name less four characters, whatever they are.
        QStringList names;
        for (const AgentCharEntry& e : AgentCharList)
            names << e.Name;
        // noext keeps only n once four characters are dropped, and sorting puts it after Zed.
        QCOMPARE(names, (QStringList{QStringLiteral("Bad"), QStringLiteral("Finch"), QStringLiteral("Zed"),
                                     QStringLiteral("n")}));
        // The lookup ignores case and returns the sorted index (Finch is 1); an unknown name gives
        // -1.
        QCOMPARE(FindAgentChar(QStringLiteral("fINCH")), qint16(1));
        QCOMPARE(FindAgentChar(QStringLiteral("Nobody")), qint16(-1));

        Opts.AgentChars = QStringLiteral("finch"); // found, case ignored
        Opts.AgentCharFile = QStringLiteral("Finch.tva");
        QCOMPARE(LoadAgentChar(false), quint8(0));
        QVERIFY(AgentChar);
        // The six commands are the popup entries that popupCommands lists by name.
        QCOMPARE(AgentChar->Commands.Count(), 6);
        QCOMPARE(AgentAnimations.first(), QString());
        QVERIFY(AgentAnimations.contains(QStringLiteral("Processing")));
        QVERIFY(AgentChar->AutoPopupMenu);
        // The load itself leaves the character hidden; showing happens later in the event loop.
        QVERIFY(AgentChar->Visible() == false);
        QVERIFY(QTest::qWaitFor([] { return AgentChar->Visible(); })); // ShowAgent is on
        // Loaded under the options' spelling: the exact-case tests do not see it.
        QVERIFY(!IsAgentCharLoaded(QStringLiteral("finch")));
        QVERIFY(IsAgentCharLoaded(QStringLiteral("Finch")));

        // The same character again only moves and takes the sound setting.
        Opts.AgentLeft = 300;
        Opts.AgentSoundsOn = false;
        QCOMPARE(LoadAgentChar(false), quint8(0));
        QCOMPARE(AgentChar->Commands.Count(), 6);
        QVERIFY(!AgentChar->SoundEffectsOn);
        QVERIFY(idle());
        QCOMPARE(AgentChar->Left(), 300);

        // An unknown name falls back to entry 0, which here is damaged: result 1.
        Opts.AgentChars = QStringLiteral("Nobody");
        // Result 1 means the fallback entry failed to load, and the options are rewritten to that
        // entry's name.
        QCOMPARE(LoadAgentChar(false), quint8(1));
        QCOMPARE(Opts.AgentChars, QStringLiteral("Bad"));
    }

    // A preload adds a second character without replacing AgentChar; the preloaded one has sound
    // effects on and no popup commands. UnloadOtherAgentChars drops every character except the
    // current one.
    void previewsAndUnloading()
    {
        startWith({QStringLiteral("Finch.tva"), QStringLiteral("Zed.tva")});
        Opts.AgentChars = QStringLiteral("Finch");
        Opts.AgentCharFile = QStringLiteral("Finch.tva");
        QCOMPARE(LoadAgentChar(false), quint8(0));
        AgentCharacter* current = AgentChar;
        QString error;
        QVERIFY(PreloadAgentChar(QStringLiteral("Zed"), &error));
        QVERIFY(IsAgentCharLoaded(QStringLiteral("Zed")));
        QCOMPARE(AgentChar.data(), current);
        AgentCharacter* zed = m_control->Item(QStringLiteral("Zed"));
        QVERIFY(zed->SoundEffectsOn);
        QCOMPARE(zed->Commands.Count(), 0);
        UnloadOtherAgentChars();
        QVERIFY(!IsAgentCharLoaded(QStringLiteral("Zed")));
        QVERIFY(!m_control->Item(QStringLiteral("Zed")));
        QVERIFY(IsAgentCharLoaded(QStringLiteral("Finch")));
        QVERIFY(!PreloadAgentChar(QStringLiteral("Nobody"), &error));
        // A preview character's moves are not the stored position.
        QVERIFY(PreloadAgentChar(QStringLiteral("Zed"), &error));
        QVERIFY(idle());
        Opts.AgentLeft = 5;
        m_control->Item(QStringLiteral("Zed"))->MoveTo(400, 300, 0);
        QVERIFY(QTest::qWaitFor(
            [this] { return m_control->Item(QStringLiteral("Zed"))->pendingRequests() == 0; }));
        // Moving the preview character must not touch the stored position, so Opts.AgentLeft keeps
        // the 5 set just before.
        QCOMPARE(Opts.AgentLeft, 5);
    }

    // On the 1000 x 700 screen with the small character, x is held within -50 to 920 and y within
    // -50 to 620. For example, a drag to -200,100 ends at -50,100 and a drag to 10,5000 ends at
    // 10,620. Every row here expects the result to be stored.
    void moveLimits_data()
    {
        QTest::addColumn<QString>("optsName");
        QTest::addColumn<QPoint>("dragTo");
        QTest::addColumn<QPoint>("after");
        QTest::addColumn<bool>("stored");
        QTest::newRow("past the left") << "Finch" << QPoint(-200, 100) << QPoint(-50, 100) << true;
        QTest::newRow("past the top") << "Finch" << QPoint(100, -51) << QPoint(100, -50) << true;
        QTest::newRow("at the right edge") << "Finch" << QPoint(1000, 100) << QPoint(920, 100) << true;
        QTest::newRow("right limit itself") << "Finch" << QPoint(920, 620) << QPoint(920, 620) << true;
        QTest::newRow("below the bottom") << "Finch" << QPoint(10, 5000) << QPoint(10, 620) << true;
        QTest::newRow("inside") << "Finch" << QPoint(-50, 619) << QPoint(-50, 619) << true;
        // Loaded under the options' own spelling, the character's moves are its own.
        QTest::newRow("other case") << "finch" << QPoint(-200, 100) << QPoint(-50, 100) << true;
    }
    void moveLimits()
    {
        QFETCH(QString, optsName);
        QFETCH(QPoint, dragTo);
        QFETCH(QPoint, after);
        QFETCH(bool, stored);
        startWith({QStringLiteral("Finch.tva")});
        Opts.AgentChars = optsName;
        QCOMPARE(LoadAgentChar(false), quint8(0));
        QVERIFY(idle());
        // Set to 7,7 after the load so the final check shows whether the move itself wrote the
        // options.
        Opts.AgentLeft = Opts.AgentTop = 7;
        AgentChar->MoveTo(dragTo.x(), dragTo.y(), 0);
        QVERIFY(idle());
        QCOMPARE(QPoint(AgentChar->Left(), AgentChar->Top()), after);
        QCOMPARE(QPoint(Opts.AgentLeft, Opts.AgentTop), stored ? after : QPoint(7, 7));
    }

    // A character past the right or bottom edge comes back 16 pixels inside it (1010 becomes 984,
    // 701 becomes 684). Negative coordinates become 0, and a place already on screen gives no Move
    // at all.
    void showPullsTheCharacterBackOnScreen_data()
    {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QPoint>("after");
        QTest::newRow("right of the screen") << QPoint(1010, 100) << QPoint(1000 - 16, 100);
        QTest::newRow("below the screen") << QPoint(100, 701) << QPoint(100, 700 - 16);
        QTest::newRow("left and above") << QPoint(-5, -5) << QPoint(0, 0);
        QTest::newRow("on screen") << QPoint(30, 40) << QPoint(30, 40);
    }
    void showPullsTheCharacterBackOnScreen()
    {
        QFETCH(QPoint, at);
        QFETCH(QPoint, after);
        startWith({QStringLiteral("Finch.tva")});
        Opts.ShowAgent = false;
        QCOMPARE(LoadAgentChar(false), quint8(0));
        QVERIFY(idle());
        // Placed without the move limits, as a position stored by another screen would be.
        AgentChar->setLeft(at.x());
        AgentChar->setTop(at.y());
        // Thoughts are switched on so that Show starts the think timer checked below.
        Opts.DisAThoughts = false;
        QSignalSpy moves(m_control.get(), &AgentControl::Move);
        AgentChar->Show();
        QVERIFY(idle());
        QVERIFY(m_host.timer.isActive());
        // The move of the show comes first (the move limits may follow it).
        if (after == at) {
            QVERIFY(moves.isEmpty());
        } else {
            QVERIFY(!moves.isEmpty());
            // Arguments 1 and 2 of the first Move emission are compared as the new x and y.
            QCOMPARE(QPoint(moves[0][1].toInt(), moves[0][2].toInt()), after);
        }
        AgentChar->Hide();
        QVERIFY(idle());
        QVERIFY(!m_host.timer.isActive());
    }

    void popupCommands()
    {
        startWith({QStringLiteral("Finch.tva")});
        QCOMPARE(LoadAgentChar(true), quint8(0));
        QVERIFY(idle());
        const QList<AgentCommand> items = AgentChar->Commands.items();
        QStringList names;
        for (const AgentCommand& c : items)
            names << c.name + QLatin1Char('=') + c.caption;
        QCOMPARE(names, (QStringList{"makemove=Make a &Move!", "stopall=Stop Current Action",
                                     "openhelpc=Help &Contents", "openhelps=Help &Search",
                                     "openoptions=&Options", "openaoptions=&Assistant Options"}));
        for (const char* n : {"openhelpc", "openhelps", "openoptions", "openaoptions", "unknown"})
            emit m_control->Command(QStringLiteral("Finch"), QString::fromLatin1(n));
        // openhelpc and openhelps map to contents and search, openoptions opens options with an
        // empty page, openaoptions opens the Assistant page, and the unknown command records
        // nothing.
        QCOMPARE(m_host.calls, (QStringList{"contents", "search", "options:", "options:Assistant"}));

        // "Stop Current Action" ends every queued request of the character.
        int completed = 0;
        connect(m_control.get(), &AgentControl::RequestComplete, this, [&] { ++completed; });
        AgentChar->Play(QStringLiteral("Wave"));
        AgentChar->Speak(QStringLiteral("One"));
        AgentChar->Think(QStringLiteral("Two"));
        emit m_control->Command(QStringLiteral("Finch"), QStringLiteral("stopall"));
        // Checked right after the emit with no wait, so stopall must complete all three queued
        // requests before returning.
        QCOMPARE(completed, 3);
        QCOMPARE(AgentChar->pendingRequests(), 0);

        // "Make a Move!" plays one of the idle animations (idleTwo among them, any case).
        FixedRandom r;
        // With a draw of 0.99 the pick is expected to land on idleTwo, the idle animation the spec
        // added.
        r.value = 0.99;
        setRandomSource(&r);
        QString played;
        connect(m_control.get(), &AgentControl::RequestComplete, this,
                [&](AgentRequest* r) { played = r->animation; });
        emit m_control->Command(QStringLiteral("Finch"), QStringLiteral("makemove"));
        QVERIFY(QTest::qWaitFor([&] { return !played.isEmpty(); }));
        QCOMPARE(played, QStringLiteral("idleTwo"));
    }

    void idleMoveNeedsAnIdleAnimation()
    {
        startWith({QStringLiteral("Finch.tva")});
        LoadAgentChar(true);
        QVERIFY(idle());
        // Idl does not qualify as an idle animation, so nothing is queued.
        AgentAnimations = {QString(), QStringLiteral("Wave"), QStringLiteral("Idl")};
        PlayIdleAnimation();
        QCOMPARE(AgentChar->pendingRequests(), 0);
        AgentAnimations = {QString(), QStringLiteral("Wave"), QStringLiteral("IDLE_only")};
        FixedRandom r;
        for (double v : {0.0, 0.7, 0.99}) {
            r.value = v;
            setRandomSource(&r);
            PlayIdleAnimation();
            // IDLE_only qualifies for every draw tried, and exactly one request is queued each
            // time; idle() then waits for its failure to clear it.
            QCOMPARE(AgentChar->pendingRequests(), 1); // IDLE_only does not exist: it fails at once
            QVERIFY(idle());
        }
    }

    // Hidden or in a lesson plays nothing. While a session loads, a silencing call plays nothing,
    // but a non-silencing call still plays.
    void reactions_data()
    {
        QTest::addColumn<bool>("visible");
        QTest::addColumn<bool>("tutorial");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("silences");
        QTest::addColumn<bool>("plays");
        QTest::newRow("visible") << true << false << false << true << true;
        QTest::newRow("hidden") << false << false << false << true << false;
        QTest::newRow("in a lesson") << true << true << false << false << false;
        QTest::newRow("engine while a session loads") << true << false << true << true << false;
        QTest::newRow("session routine while loading") << true << false << true << false << true;
    }
    void reactions()
    {
        QFETCH(bool, visible);
        QFETCH(bool, plays);
        startWith({QStringLiteral("Finch.tva")});
        Opts.ShowAgent = visible;
        LoadAgentChar(false);
        QVERIFY(idle());
        // The lesson flag comes from the row's data tag.
        m_host.tutorial = QTest::currentDataTag() == QByteArray("in a lesson");
        QFETCH(bool, loading);
        QFETCH(bool, silences);
        m_host.loading = loading;
        // Processing stands for an operation's running reaction; the 5 ms wait lets it start
        // before the queue is counted.
        AgentChar->Play(QStringLiteral("Processing")); // the running reaction of an operation
        QTest::qWait(5);
        const int before = AgentChar->pendingRequests();
        PlayAssistantReaction({QStringLiteral("Write"), QStringLiteral("WriteReturn")}, silences);
        // When the reaction plays, exactly its two animations are left queued, whatever was
        // pending before.
        if (plays)
            QCOMPARE(AgentChar->pendingRequests(), 2);
        else
            QCOMPARE(AgentChar->pendingRequests(), before);
        // Clears the queue so cleanup finds no pending requests.
        AgentChar->StopAll();
    }

    // Elapsed time is now minus last in unsigned 32-bit arithmetic. 0x00100000 - 0xFFFF0000 wraps
    // to 0x00110000 (1114112 ms, over the threshold), while 0x100 - 0xFFFFFF00 wraps to 0x200 (512
    // ms, under it). The threshold value itself already counts as due.
    void thinkingTimer_data()
    {
        QTest::addColumn<quint32>("last");
        QTest::addColumn<quint32>("now");
        QTest::addColumn<bool>("thinks");
        // The threshold drawn with 0.5 is 600000 ms.
        QTest::newRow("wrapped, long ago") << 0xFFFF0000u << 0x00100000u << true;
        QTest::newRow("wrapped, just now") << 0xFFFFFF00u << 0x00000100u << false;
        QTest::newRow("exactly the threshold") << 0u << 600000u << true;
        QTest::newRow("just short") << 0u << 599999u << false;
    }
    void thinkingTimer()
    {
        QFETCH(quint32, last);
        QFETCH(quint32, now);
        QFETCH(bool, thinks);
        startWith({QStringLiteral("Finch.tva")});
        LoadAgentChar(true);
        QVERIFY(idle());
        FixedClock clk;
        clk.now = now;
        setClock(&clk);
        FixedRandom r;
        setRandomSource(&r);
        m_host.tips = {QString(), QStringLiteral("Tip one"), QStringLiteral("Tip two")};
        LastThought = last;
        // ThoughtDue is cleared so only the elapsed time decides.
        ThoughtDue = false;
        Tmr_AgentThink_Timer();
        // A thought queues two requests, and LastThought moves to now only when one was due.
        QCOMPARE(AgentChar->pendingRequests(), thinks ? 2 : 0);
        QCOMPARE(LastThought, thinks ? now : last);
        if (thinks)
            QVERIFY(QTest::qWaitFor([] { return AgentChar->thoughtShown(); }));
        AgentChar->StopAll();

        // In a lesson nothing is played, but the interval starts anew.
        m_host.tutorial = true;
        LastThought = last;
        Tmr_AgentThink_Timer();
        QCOMPARE(AgentChar->pendingRequests(), 0);
        QCOMPARE(LastThought, thinks ? now : last);
    }

    // The tick counter starts with the program: the first thought comes at the first tick after
    // the character is shown, not once the program has run for the drawn threshold.
    void firstThoughtAtTheFirstTick()
    {
        startWith({QStringLiteral("Finch.tva")});
        FixedClock clk;
        clk.now = 3000;
        setClock(&clk);
        FixedRandom r;
        setRandomSource(&r);
        m_host.tips = {QString(), QStringLiteral("Tip one")};
        LoadAgentChar(true);
        QVERIFY(idle());
        clk.now += 60000;
        Tmr_AgentThink_Timer();
        QCOMPARE(AgentChar->pendingRequests(), 2);
        QCOMPARE(LastThought, clk.now);
        QVERIFY(QTest::qWaitFor([] { return AgentChar->thoughtShown(); }));
        AgentChar->StopAll();
        QVERIFY(idle());
        // The next ones wait for the threshold again.
        clk.now += 60000;
        Tmr_AgentThink_Timer();
        QCOMPARE(AgentChar->pendingRequests(), 0);
    }

    // A place stored on a larger screen: the character starts whole on this one.
    void startsWholeOnASmallerScreen_data()
    {
        QTest::addColumn<QPoint>("stored");
        QTest::newRow("partly off the right") << QPoint(950, 100);
        QTest::newRow("partly off the bottom") << QPoint(100, 650);
        QTest::newRow("beyond both") << QPoint(1800, 1000);
        QTest::newRow("partly off the left and top") << QPoint(-40, -40);
    }
    void startsWholeOnASmallerScreen()
    {
        QFETCH(QPoint, stored);
        startWithLarge();
        Opts.AgentLeft = stored.x();
        Opts.AgentTop = stored.y();
        Opts.ShowAgent = true;
        QCOMPARE(LoadAgentChar(false), quint8(0));
        QVERIFY(idle());
        // Confirms the large spec is in use, or containment would be trivially easy to meet.
        QCOMPARE(AgentChar->Width(), 150);
        const QRect onScreen(QPoint(0, 0), m_host.screen);
        const QRect at(AgentChar->Left(), AgentChar->Top(), AgentChar->Width(), AgentChar->Height());
        QVERIFY2(onScreen.contains(at), qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
    }

    // The tutorial player at the bottom right, the character shown and standing on its top
    // edge, then the welcome (unless switched off) and the player's inTalk.
    void startTutorial_data()
    {
        QTest::addColumn<bool>("skip");
        QTest::newRow("welcome") << false;
        QTest::newRow("welcome switched off") << true;
    }
    // The opener hands StartTutorial a 300 x 150 player, and StartTutorial must return within 4 s
    // while the speech goes on afterwards.
    void startTutorial()
    {
        QFETCH(bool, skip);
        startWithLarge();
        Opts.ShowAgent = false;
        Opts.SkipTutorialWS = skip;
        QCOMPARE(LoadAgentChar(false), quint8(0));
        QVERIFY(idle());
        QVERIFY(!AgentChar->Visible());
        QWidget player;
        player.resize(300, 150);
        player.setProperty("inTalk", false);
        setTutorialOpener([&player]() -> QWidget* {
            player.show();
            return &player;
        });
        QElapsedTimer t;
        t.start();
        StartTutorial();
        QVERIFY(t.elapsed() < 4000);
        // Cleared at once so no opener capturing this stack widget stays installed.
        setTutorialOpener(nullptr);
        // Bottom right of the screen: 1000 - 300 - 7 = 693 and 700 - 150 - 36 = 514.
        QCOMPARE(player.pos(), QPoint(1000 - 300 - 7, 700 - 150 - 36));
        QVERIFY(AgentChar->Visible());
        QVERIFY(idle(15000));
        const QRect g = player.frameGeometry();
        // The character's right edge lies 25 pixels past the player's and its bottom on the
        // player's top edge. With no window frame around the player at 693,514, that is 993 - 150
        // + 25 = 868 and 514 - 120 = 394.
        QCOMPARE(QPoint(AgentChar->Left(), AgentChar->Top()),
                 QPoint(g.right() + 1 - AgentChar->Width() + 25, g.top() - AgentChar->Height()));
        QStringList said;
        for (const auto& s : m_said)
            said << s.text;
        if (skip) {
            QVERIFY(said.isEmpty());
            QCOMPARE(player.property("inTalk").toBool(), false);
            return;
        }
        QCOMPARE(said.size(), 5);
        QCOMPARE(said.first(), QStringLiteral("Welcome to the Tutorial Lessons, of Tarvelon."));
        QCOMPARE(
            said.last(),
            QStringLiteral("You may select a Lesson and click on the Play button, whenever you are ready to "
                           "begin."));
        // Five sentences are spoken from the welcome to the closing hint, and the player's inTalk
        // property is set once they are queued.
        QCOMPARE(player.property("inTalk").toBool(), true);
    }

    // The character stands where the player opens (the default places of both lie at the
    // bottom right): from the moment the player shows, the character never covers it, whether
    // it still has to show, has the start-up's welcome to say first, or has nothing to do.
    void startTutorialNeverCoversThePlayer_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("sentencesBefore");
        QTest::newRow("hidden") << false << 0;
        QTest::newRow("saying the start-up's welcome") << true << 4;
        QTest::newRow("shown, nothing to do") << true << 0;
    }
    // The stored place 800,540 with a 150 x 120 character overlaps where the player opens (693,514
    // to 993,664), so any moment the character stays there while visible would be recorded.
    // sentencesBefore queues welcome speeches ahead of the start.
    void startTutorialNeverCoversThePlayer()
    {
        QFETCH(bool, shown);
        QFETCH(int, sentencesBefore);
        startWithLarge();
        Opts.AgentLeft = 800;
        Opts.AgentTop = 540;
        Opts.ShowAgent = shown;
        QCOMPARE(LoadAgentChar(false), quint8(0));
        QVERIFY(idle());
        for (int i = 0; i < sentencesBefore; ++i)
            SpeakText(QStringLiteral("Welcome to Tarvelon."));
        QWidget player;
        player.resize(300, 150);
        QWidget* character = AgentChar->window();
        QStringList covered;
        QTimer look;
        QElapsedTimer since;
        // Samples every 10 ms from the moment the player is shown, comparing the character window
        // with the player's frame.
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (player.isVisible() && character->isVisible() &&
                character->geometry().intersects(player.frameGeometry()))
                covered << QStringLiteral("%1 ms at %2,%3")
                               .arg(since.elapsed())
                               .arg(character->x())
                               .arg(character->y());
        });
        setTutorialOpener([&]() -> QWidget* {
            player.show();
            since.start();
            look.start(10);
            return &player;
        });
        StartTutorial();
        setTutorialOpener(nullptr);
        QVERIFY(idle(15000));
        look.stop();
        QVERIFY2(covered.isEmpty(), qPrintable(covered.mid(0, 3).join(QStringLiteral("; ")) +
                                               QStringLiteral(" (%1 looks)").arg(covered.size())));
        QVERIFY(AgentChar->Visible());
        const QRect g = player.frameGeometry();
        QCOMPARE(QPoint(AgentChar->Left(), AgentChar->Top()),
                 QPoint(g.right() + 1 - AgentChar->Width() + 25, g.top() - AgentChar->Height()));
        // Its place is reported as any move's, and kept.
        QCOMPARE(QPoint(Opts.AgentLeft, Opts.AgentTop), QPoint(AgentChar->Left(), AgentChar->Top()));
    }

    // The player closed (and gone) while the character is awaited: nothing is done with it.
    void startTutorialWithThePlayerGone()
    {
        // As large as real ones: where it stands beside the player lies on the screen (a tiny
        // one standing over the player's right edge would be shown past the screen's edge, and
        // moved back in as any character is).
        startWithLarge();
        Opts.ShowAgent = false;
        QCOMPARE(LoadAgentChar(false), quint8(0));
        QVERIFY(idle());
        // Created on the heap and deleted by a zero-delay single shot right after it is shown, so
        // it is gone before the character is ready.
        auto* player = new QWidget;
        player->resize(300, 150);
        setTutorialOpener([player]() -> QWidget* {
            player->show();
            QTimer::singleShot(0, [player] { delete player; });
            return player;
        });
        const QPoint before(AgentChar->Left(), AgentChar->Top());
        QSignalSpy moves(m_control.get(), &AgentControl::Move);
        StartTutorial();
        setTutorialOpener(nullptr);
        // Neither moved onto a player that is not there, nor speaking to it.
        QVERIFY(idle(15000));
        // No Move emission, no change of place and nothing spoken: the deleted player is ignored.
        QVERIFY(moves.isEmpty());
        QCOMPARE(QPoint(AgentChar->Left(), AgentChar->Top()), before);
        QVERIFY(m_said.isEmpty());
    }

    void thinkingWithoutTips()
    {
        startWith({QStringLiteral("Finch.tva")});
        LoadAgentChar(true);
        QVERIFY(idle());
        FixedClock clk;
        // 0x7FFFFFFF ms is far past any threshold, so only the missing tips prevent a thought;
        // LastThought is still moved to now.
        clk.now = 0x7FFFFFFF;
        setClock(&clk);
        FixedRandom r;
        setRandomSource(&r);
        Tmr_AgentThink_Timer();
        QCOMPARE(AgentChar->pendingRequests(), 0);
        QCOMPARE(LastThought, 0x7FFFFFFFu);
    }

    void startUpFailures()
    {
        // Collects the titles of the error windows shown during the test.
        test::ErrorWindows errors;
        // No character at all.
        m_control = std::make_unique<AgentControl>(m_env->path(QStringLiteral("none")), nullptr);
        setAgentControl(m_control.get());
        test::TestEnv emptyProgram(m_env->path(QStringLiteral("emptyprogram")));
        QVERIFY(!StartAssistant(nullptr));
        // Exactly one error window is expected, with this title.
        QCOMPARE(errors.titles, QStringList{QStringLiteral("No Ms Agent was found.")});
    }

    void startUpRefusesADamagedCharacter()
    {
        test::ErrorWindows errors;
        const QString program = m_env->path(QStringLiteral("program"));
        test::TestEnv env(program);
        QDir().mkpath(program + QStringLiteral("/characters"));
        QFile f(program + QStringLiteral("/characters/Finch.tva"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Plain text under the name Finch.tva, so the file is present but cannot be loaded as a
        // character.
        f.write("not a character");
        f.close();
        // Built on whatever AgentCharsFolder() returns while env is in scope; start-up must refuse
        // it and show the single load error.
        m_control = std::make_unique<AgentControl>(AgentCharsFolder(), nullptr);
        setAgentControl(m_control.get());
        QVERIFY(!StartAssistant(nullptr));
        QCOMPARE(errors.titles, QStringList{QStringLiteral("Unable to load Ms Agent.")});
    }

    void hideForExitWaitsForTheHide()
    {
        startWith({QStringLiteral("Finch.tva")});
        LoadAgentChar(true);
        AgentChar->Speak(QStringLiteral("Still talking"));
        QVERIFY(QTest::qWaitFor([] { return AgentChar->Visible(); }));
        QElapsedTimer t;
        t.start();
        // Called while a speech is still queued, yet it must leave the character hidden on return
        // within 4 s.
        HideAgentForExit();
        QVERIFY(!AgentChar->Visible());
        QVERIFY(t.elapsed() < 4000);
        // After unloading, the control no longer holds Finch and the loaded check agrees.
        UnloadAgentChar();
        QVERIFY(!m_control->Item(QStringLiteral("Finch")));
        QVERIFY(!IsAgentCharLoaded(QStringLiteral("Finch")));
    }
};

} // namespace

// QTEST_MAIN supplies main, creates the application and runs each private slot with init and
// cleanup around it. The moc include is required because AgentTest declares Q_OBJECT inside this
// .cpp file.
QTEST_MAIN(AgentTest)
#include "tst_agent.moc"
