#include "Clock.h"
#include "ErrorWindows.h"
#include "Frm_Tutorial.h"
#include "Frm_cMsgBox.h"
#include "HelperLink.h"
#include "IdleInhibit.h"
#include "LessonRun.h"
#include "Mdl_Opts.h"
#include "ScriptedPrompter.h"
#include "SettingsStore.h"
#include "StandInScreenSaver.h"
#include "TestEnv.h"
#include "TutorialHost.h"
#include "TutorialLessons.h"
#include "TutorialSamples.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tvl;

namespace {

class FakeClock final : public Clock {
public:
    FakeClock() { setClock(this); }
    ~FakeClock() override { setClock(nullptr); }
    quint32 tickCount() override { return now; }
    quint32 now = 100000;
};

// The main window as far as the player can tell: every state the lessons wait for is there,
// every target is a rectangle of its own.
class FakeHost final : public TutorialHost {
public:
    QWidget* mainWindow() const override { return nullptr; }
    void showMainWindow() override { log << QStringLiteral("show"); }
    bool askNewSession() override
    {
        log << QStringLiteral("ask");
        if (keepWork)
            return false;
        ++newSessions;
        return true;
    }
    void newSession() override
    {
        log << QStringLiteral("new");
        ++newSessions;
    }
    void setInTutorial(bool on) override { inTutorial = on; }
    bool isBusy() const override { return false; }
    void setKeyMasked(bool masked) override { keyMasked = masked; }
    void setKeyText(const QString& text) override { keyText = text; }
    bool condition(LessonCondition c) const override
    {
        if (c == LessonCondition::Calculated && calculated)
            return *calculated;
        if (c == LessonCondition::OptionsOpen)
            return optionsOpen;
        return !never.contains(c);
    }
    void clearFlag(LessonFlag) override {}
    std::optional<QRect> targetRect(LessonTarget t) override
    {
        if (t == LessonTarget::OptionsOk && optionsClosed)
            return std::nullopt;
        return QRect(QPoint(10 * int(t), 20 * int(t)) + shift, QSize(8, 8));
    }
    void revealTarget(LessonTarget) override {}
    QWidget* targetWindow(LessonTarget t) override
    {
        if (list &&
            (t == LessonTarget::OptionsPresetMaxPerformance || t == LessonTarget::OptionsPresetBalanced))
            return list;
        return window;
    }
    void setOptionsPreviewRunning(bool) override {}
    void setOptionsPreset(int index) override
    {
        presets << index;
        if (optionsOpen)
            presetsInOpenOptions << index;
    }
    void selectEncryptedRows(const QList<int>&) override {}
    void selectAllEncryptedRows() override {}
    void closeConverter() override {}
    QList<QWidget*> toolWindows() const override { return tools; }
    void closeToolWindow(QWidget* w) override { closedTools << w; }
    void optionsRestored() override
    {
        ++restored;
        if (onRestored)
            onRestored();
    }

    QStringList log;
    bool keepWork = false;
    int newSessions = 0;
    bool inTutorial = false;
    bool keyMasked = true;
    QString keyText;
    QList<LessonCondition> never;
    const bool* calculated = nullptr; // when set, the state of the space calculation
    bool optionsClosed = false;
    QList<int> presets;
    QList<int> presetsInOpenOptions;
    bool optionsOpen = true;
    int restored = 0;
    std::function<void()> onRestored; // the options window the lesson left open goes
    QList<QWidget*> tools;
    QList<QWidget*> closedTools;
    QWidget* window = nullptr;        // the window every target lies in
    QWidget* list = nullptr;          // the opened preset list, when it is a window of its own
    QPoint shift;                     // where that window has moved to
};

// What the player did, in order.
struct Recorder {
    QStringList said;
    QList<int> pauses;
    QList<QPair<int, int>> moves; // (delay, step)
    QList<int> buttons;
    QStringList helpers;
    QList<bool> awake; // the desktop asked to stay awake (true) and let go (false)
    int stops = 0;
    bool fastForwardAtSpeech = false;
    const Frm_Tutorial* player = nullptr; // whose fast-forward a speech notes
    std::function<void(const QString&)> onSay;

    TutorialActions actions()
    {
        TutorialActions a;
        a.speech.speak = [this](const QString& t, bool) {
            said << t;
            if (player && player->FastForward)
                fastForwardAtSpeech = true;
            if (onSay)
                onSay(t);
        };
        a.speech.waitSpeech = [] {};
        a.time.pause = [this](int ms) { pauses << ms; };
        a.time.hold = [](int) {};
        a.input.moveMouse = [this](QPoint, int d, int s) {
            moves << qMakePair(d, s);
            return true;
        };
        a.input.leftButton = [this](int kind) { buttons << kind; };
        a.helper.run = [this](const QStringList& c) {
            helpers << c.join(QLatin1Char('~'));
            return true;
        };
        a.helper.wait = [] { return true; };
        a.helper.end = [] {};
        a.assistant.pos = [] { return std::optional<QPoint>(); };
        a.assistant.width = [] { return 0; };
        a.assistant.move = [](QPoint, bool) {};
        a.assistant.stop = [this] { ++stops; };
        a.time.pump = [] {};
        a.ensureSamples = [](QString*) { return true; };
        a.input.blockInput = [](bool) { return true; };
        a.screen.windowsOnX11 = [] { return true; };
        a.screen.keepAwake = [this](bool on) { awake << on; };
        return a;
    }
};

// A lesson in a window of its own, on a clock of its own, its questions scripted, and its
// open-ended waits bounded only by its own time while it lasts.
struct TimedLesson {
    TimedLesson()
    {
        host.window = &window;
        Frm_Tutorial::setWaitBoundForTests(-1);
    }
    ~TimedLesson() { Frm_Tutorial::setWaitBoundForTests(0); }
    TimedLesson(const TimedLesson&) = delete;
    TimedLesson& operator=(const TimedLesson&) = delete;

    test::TestEnv env;
    test::ScriptedPrompter prompter;
    FakeClock clk;
    FakeHost host;
    QWidget window;
    Recorder rec;
};

QString writeHelper(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    f.close();
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return path;
}

void choose(Frm_Tutorial& w, int lesson, int step)
{
    w.Cmb_Lesson->setCurrentIndex(lesson);
    w.Cmb_Lesson_Click();
    w.Cmb_Step->setCurrentIndex(step);
}

} // namespace

class TestTutorial : public QObject {
    Q_OBJECT
    // The session bus of the tests that ask the desktop to stay awake: never the desktop's.
    test::PrivateSessionBus m_bus;
    QString m_busError;
    bool m_busUp = false;
    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        // Run by hand, outside the test runner that gives every test a home of its own: the
        // stand-in helpers write the settings file there, never the user's own.
        if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME"))
            qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        m_busUp = m_bus.start(&m_busError);
    }

    void init()
    {
        SetDefaultOptions();
        Frm_Tutorial::setWaitBoundForTests(0);
    }

    // The lists as the user sees them: three lessons, their steps numbered "n)  name".
    void listsAndCaption()
    {
        test::TestEnv env;
        FakeHost host;
        Recorder rec;
        Frm_Tutorial w(&host, nullptr, rec.actions());
        QCOMPARE(w.windowTitle(), QStringLiteral("Tutorial Player - Stopped"));
        QCOMPARE(w.Cmb_Lesson->count(), 3);
        QCOMPARE(w.Cmb_Lesson->itemText(2), QStringLiteral("3) How to Edit the Encrypted Data of an Image"));
        const int counts[3] = {9, 8, 7};
        for (int l = 0; l < 3; ++l) {
            choose(w, l, 0);
            QCOMPARE(w.Cmb_Step->count(), counts[l]);
            QCOMPARE(Lessons()[l].script.size(), counts[l]);
        }
        choose(w, 0, 0);
        QCOMPARE(w.Cmb_Step->itemText(0), QStringLiteral("1)  Using the Image Converter Tool"));
        QCOMPARE(w.Cmb_Step->itemText(8), QStringLiteral("9)  Saving the Session"));
        QCOMPARE(w.Img_Btn[2]->toolTip(), QStringLiteral("Play"));
        // The marker sits on the Stop button's top-right corner.
        QCOMPARE(w.Shp_CurBtn->geometry().topRight(), w.Img_Btn[3]->geometry().topRight());
    }

    // The four jump buttons at and away from the ends of the lists.
    void jumpButtons_data()
    {
        QTest::addColumn<int>("lesson");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("wantLesson");
        QTest::addColumn<int>("wantStep");
        QTest::newRow("previous step on step 1") << 0 << 0 << 1 << 0 << 0;
        QTest::newRow("previous step") << 0 << 4 << 1 << 0 << 3;
        QTest::newRow("next step on the last") << 1 << 7 << 4 << 1 << 7;
        QTest::newRow("next step") << 1 << 2 << 4 << 1 << 3;
        QTest::newRow("next lesson on lesson 3") << 2 << 3 << 5 << 2 << 3;
        QTest::newRow("next lesson resets the step") << 0 << 5 << 5 << 1 << 0;
        QTest::newRow("previous lesson on lesson 1") << 0 << 2 << 0 << 0 << 2;
        QTest::newRow("previous lesson resets the step") << 2 << 6 << 0 << 1 << 0;
    }
    void jumpButtons()
    {
        QFETCH(int, lesson);
        QFETCH(int, step);
        QFETCH(int, button);
        test::TestEnv env;
        FakeHost host;
        Recorder rec;
        Frm_Tutorial w(&host, nullptr, rec.actions());
        choose(w, lesson, step);
        w.PartCounter = 3;
        w.Img_Btn_Click(button);
        QTEST(w.Cmb_Lesson->currentIndex(), "wantLesson");
        QTEST(w.Cmb_Step->currentIndex(), "wantStep");
        // Moving to another step starts it from its first part.
        if (button == 1 || button == 4)
            QCOMPARE(w.PartCounter, step == w.Cmb_Step->currentIndex() ? 3 : 0);
    }

    // The helper program is checked before the player opens: missing and empty files are
    // reported by name, and no window stays.
    void helperCheck_data()
    {
        QTest::addColumn<QByteArray>("content"); // "-" for no file
        QTest::addColumn<QString>("title");
        QTest::newRow("missing") << QByteArray("-") << QStringLiteral("Mentorvox Helper does not exist!");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("Mentorvox Helper is empty!");
        QTest::newRow("there") << QByteArray("#!/bin/sh\n") << QString();
    }
    void helperCheck()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, title);
        test::TestEnv env;
        test::ErrorWindows errors;
        const QString path = env.path(QStringLiteral("mentorvox-helper"));
        if (content != "-")
            writeHelper(path, content);
        Frm_Tutorial::setHelperPath(path);
        FakeHost host;
        Recorder rec;
        Frm_Tutorial* w = Frm_Tutorial::Open(&host, nullptr, rec.actions());
        Frm_Tutorial::setHelperPath(QString());
        if (title.isEmpty()) {
            QVERIFY(w);
            QVERIFY(errors.titles.isEmpty());
            QCOMPARE(Frm_Tutorial::current(), w);
            delete w;
        } else {
            QVERIFY(!w);
            QCOMPARE(errors.titles, QStringList{title});
            // The file named is the one this installation has, not another system's.
            QCOMPARE(errors.texts.size(), 1);
            QVERIFY2(errors.texts[0].contains(QStringLiteral("'mentorvox-helper'")),
                     qPrintable(errors.texts[0]));
            QVERIFY(!errors.texts[0].contains(QStringLiteral(".exe")));
        }
    }

    // Where this program's windows are not on an X display (here offscreen, as a Wayland client
    // would be), Play says that lessons need one and starts nothing: no question about the
    // session, no helper, no input taken.
    void playWithoutAnXDisplay()
    {
        QVERIFY(QGuiApplication::platformName() != QLatin1String("xcb"));
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        FakeHost host;
        Recorder rec;
        TutorialActions a = rec.actions();
        a.screen.windowsOnX11 = nullptr; // the program's own check
        bool blocked = false;
        a.input.blockInput = [&](bool on) {
            blocked = blocked || on;
            return true;
        };
        Frm_Tutorial w(&host, nullptr, a);
        choose(w, 0, 0);
        w.Img_Btn_Click(2);
        QCOMPARE(prompter.calls().size(), 1);
        QCOMPARE(prompter.calls().first().kind, QStringLiteral("message"));
        QVERIFY(
            prompter.calls().first().text.startsWith(QStringLiteral("The Tutorial Lesson cannot start.\n")));
        QVERIFY(prompter.calls().first().text.contains(QStringLiteral("needs an X display")));
        QVERIFY(!w.isPlaying());
        QVERIFY(!w.isLessonActive());
        QVERIFY(rec.helpers.isEmpty());
        QVERIFY(rec.said.isEmpty());
        QVERIFY(!blocked);
        QVERIFY(host.log.isEmpty()); // not asked about the session, nothing shown
        QVERIFY(!host.inTutorial);
        QCOMPARE(w.windowTitle(), QStringLiteral("Tutorial Player - Stopped"));
    }

    // Escape closes the player, except while the assistant's welcome is queued: then it only
    // quiets the assistant.
    void escape()
    {
        test::TestEnv env;
        FakeHost host;
        Recorder rec;
        auto* w = new Frm_Tutorial(&host, nullptr, rec.actions());
        QPointer<Frm_Tutorial> guard(w);
        w->show();
        // As StartTutorial marks it once the welcome is queued.
        w->setProperty("inTalk", true);
        QVERIFY(w->inTalk);
        QTest::keyClick(w, Qt::Key_Escape);
        QVERIFY(guard && w->isVisible());
        QCOMPARE(rec.stops, 1);
        w->inTalk = false;
        QTest::keyClick(w, Qt::Key_Escape);
        QTRY_VERIFY(!guard);
    }

    // One stroke of a stop key arrives as a key-down and a key-up, and a held key repeats:
    // only the first stop within 3000 ms counts.
    void stopKeyDebounce()
    {
        test::TestEnv env;
        FakeClock clk;
        FakeHost host;
        Recorder rec;
        Frm_Tutorial w(&host, nullptr, rec.actions());
        QVERIFY(!w.CaughtEscape());
        QCOMPARE(w.LastStopTime, clk.now);
        // Without a lesson there is nothing to stop, and no request is left behind.
        QCOMPARE(w.helperLink().status().ReadPStatus(), quint8(PlayerStatus::Playing));
        const quint32 first = clk.now;
        clk.now += 10;
        QVERIFY(!w.CaughtAltCtrlDel());
        clk.now += 2980;
        w.CaughtEscape();
        QCOMPARE(w.LastStopTime, first);
        clk.now += 10;
        w.CaughtEscape();
        QCOMPARE(w.LastStopTime, clk.now);
        // Nothing was playing: the user's session is left alone.
        QCOMPARE(host.newSessions, 0);
    }

    // A whole lesson at normal speed: it speaks its texts in order, ends in its last part,
    // gives the main window back and shows step 1 again.
    void wholeLesson()
    {
        test::TestEnv env;
        FakeHost host;
        Recorder rec;
        bool tutorialWhileSpeaking = false;
        rec.onSay = [&](const QString&) { tutorialWhileSpeaking = tutorialWhileSpeaking || host.inTutorial; };
        Frm_Tutorial w(&host, nullptr, rec.actions());
        rec.player = &w;
        choose(w, 1, 0);
        w.Img_Btn_Click(2);
        QVERIFY(!w.isPlaying());
        QVERIFY(tutorialWhileSpeaking);
        QVERIFY(!host.inTutorial);
        QCOMPARE(rec.said.first(), QStringLiteral("Hello. In this Tutorial Lesson, you will learn how to "
                                                  "Decrypt data, from an Encrypted Image."));
        QCOMPARE(rec.said.last(), QStringLiteral("You may now select the Next Lesson, and Learn how to Edit, "
                                                 "the already Encrypted Data, of an Image."));
        QVERIFY(!rec.fastForwardAtSpeech);
        QVERIFY(!rec.pauses.isEmpty());
        for (const auto& m : rec.moves)
            QCOMPARE(m, qMakePair(1, 4));
        QCOMPARE(host.keyText, QStringLiteral("Mark_Each_7_Row"));
        QVERIFY(host.keyMasked); // masked again at the stop
        QCOMPARE(host.presets, (QList<int>{1}));
        QCOMPARE(w.Cmb_Step->currentIndex(), 0);
        QCOMPARE(w.windowTitle(), QStringLiteral("Tutorial Player - Stopped"));
        QCOMPARE(host.newSessions, 2);
        QCOMPARE(host.log.first(), QStringLiteral("ask"));
    }

    // A lesson's run plays without any player window: it shows each step through its view,
    // ends on its own, and says why it stopped only when something stopped it.
    void runPlaysWithoutThePlayer_data()
    {
        QTest::addColumn<bool>("helperFails");
        QTest::addColumn<QString>("word"); // why it stopped; empty for a lesson that ended
        QTest::newRow("to its end") << false << QString();
        QTest::newRow("its helper does not start")
            << true
            << QStringLiteral("The Tutorial Lesson was stopped: its helper program did not start in time.");
    }
    void runPlaysWithoutThePlayer()
    {
        QFETCH(bool, helperFails);
        QFETCH(QString, word);
        test::TestEnv env;
        FakeHost host;
        Recorder rec;
        TutorialActions a = rec.actions();
        if (helperFails) {
            a.helper.wait = [] { return false; };
            a.helper.trouble = [] { return HelperTrouble::NotStarted; };
        }
        HelperLink link([] { return false; });
        a.fillFrom(TutorialActions::real(QString(), link));
        QList<int> shown;
        int stops = 0;
        LessonRun run(&host, a, 1,
                      LessonRun::View{[&](int step) { shown << step; }, [] {},
                                      [&] {
                                          ++stops;
                                          run.halt();
                                      },
                                      [](bool) {}});
        run.play(0);
        QVERIFY(!run.playing());
        QCOMPARE(rec.said.first(), QStringLiteral("Hello. In this Tutorial Lesson, you will learn how to "
                                                  "Decrypt data, from an Encrypted Image."));
        QCOMPARE(run.stopWord().value_or(QString()), word);
        QCOMPARE(stops > 0, helperFails);
        if (!helperFails)
            QCOMPARE(shown, (QList<int>{1, 2, 3, 4, 5, 6, 7, 0}));
    }

    // Play with the last step chosen: the earlier steps are carried out silently and at once,
    // then the chosen step plays at normal speed.
    void fastForwardToLastStep()
    {
        test::TestEnv env;
        FakeHost host;
        Recorder rec;
        QList<bool> ffAtHelper;
        TutorialActions a = rec.actions();
        a.helper.run = [&](const QStringList& c) {
            rec.helpers << c.join(QLatin1Char('~'));
            ffAtHelper << rec.player->FastForward;
            return true;
        };
        Frm_Tutorial w(&host, nullptr, a);
        rec.player = &w;
        choose(w, 0, 8);
        w.Img_Btn_Click(2);
        QCOMPARE(
            rec.said.first(),
            QStringLiteral("The player, will now fast forward, to the Step of the Lesson you selected."));
        QCOMPARE(rec.said.at(1), QStringLiteral("Final step in this Tutorial, is to Save the Session."));
        QVERIFY(!rec.fastForwardAtSpeech);
        QVERIFY(rec.pauses.size() >= 1);
        // Earlier steps jump the pointer; the last one moves it in small steps.
        QCOMPARE(rec.moves.first(), qMakePair(0, 1000));
        QCOMPARE(rec.moves.last(), qMakePair(1, 4));
        // Every dialog of the earlier steps is still answered, with the jump values.
        QCOMPARE(rec.helpers.size(), 7);
        QVERIFY(rec.helpers.first().contains(QStringLiteral("_0_1000_")));
        QCOMPARE(ffAtHelper.count(true), 6);
        QVERIFY(rec.helpers.last().contains(QStringLiteral("_1_4_")));
        QVERIFY(rec.helpers.last().startsWith(QStringLiteral("m_1_Save Session_")));
        QVERIFY(!w.FastForward);
    }

    // A stop key in the middle of a part: the rest of the part is skipped where it waits or
    // speaks, the lesson unwinds and the player shows the step that was playing.
    void stopUnwinds()
    {
        test::TestEnv env;
        FakeClock clk;
        FakeHost host;
        Recorder rec;
        Frm_Tutorial w(&host, nullptr, rec.actions());
        rec.onSay = [&](const QString& t) {
            if (t.startsWith(QStringLiteral("Depending the level")))
                w.CaughtEscape();
        };
        // Step 3 chosen: steps 1 and 2 are fast-forwarded, the stop comes in step 3.
        choose(w, 0, 2);
        w.Img_Btn_Click(2);
        QVERIFY(!w.isPlaying());
        QVERIFY(rec.said.last().startsWith(QStringLiteral("Depending the level")));
        QCOMPARE(w.Cmb_Step->currentIndex(), 2);
        QVERIFY(!host.inTutorial);
        // The window is given back once, after the lesson has unwound; the stop request and the
        // fast-forward of the steps before are over with the lesson.
        QCOMPARE(host.newSessions, 2);
        QCOMPARE(host.restored, 1);
        QCOMPARE(w.helperLink().status().ReadPStatus(), quint8(PlayerStatus::Playing));
        QVERIFY(!w.FastForward);
        // A new Play starts from the first part again, whatever part the stop left.
        rec.onSay = {};
        w.PartCounter = 5;
        choose(w, 0, 0);
        rec.said.clear();
        w.Img_Btn_Click(2);
        QCOMPARE(rec.said.first(),
                 QStringLiteral(
                     "Hello. In this Tutorial Lesson, you will learn how to Encrypt data, into an Image."));
    }

    // The user keeps unsaved work, or the samples cannot be made: nothing starts and nothing
    // of the user's is touched.
    void playRefused()
    {
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        FakeHost host;
        Recorder rec;
        host.keepWork = true;
        Frm_Tutorial w(&host, nullptr, rec.actions());
        const ProgramOptions before = Opts;
        w.Img_Btn_Click(2);
        QVERIFY(!w.isPlaying());
        QVERIFY(rec.said.isEmpty());
        QCOMPARE(host.log, QStringList{QStringLiteral("ask")});

        TutorialActions a = rec.actions();
        a.ensureSamples = [](QString* e) {
            *e = QStringLiteral("No room.");
            return false;
        };
        host.log.clear();
        Frm_Tutorial w2(&host, nullptr, a);
        w2.Img_Btn_Click(2);
        QVERIFY(host.log.isEmpty());
        QVERIFY(prompter.saw(QStringLiteral("No room.")));
        QVERIFY(Opts == before);
    }

    // The lessons change options as they go (folders, presets through OK, companions); the
    // stop puts back the user's record, in memory and byte for byte on disk. Lesson 3 gets the
    // calculation question it waits for even when the user switched it off.
    void optionsComeBack()
    {
        test::TestEnv env;
        FakeHost host;
        Recorder rec;
        Opts.PromptCalculate = false;
        Opts.ImgConvDir = QStringLiteral("/home/someone/pictures/");
        QVERIFY(SaveOptions());
        QFile f(OptionsFilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        f.close();
        const ProgramOptions before = Opts;
        bool promptDuring = false;
        QString convDirDuring;
        rec.onSay = [&](const QString& t) {
            promptDuring = promptDuring || Opts.PromptCalculate;
            if (convDirDuring.isEmpty() && Opts.ImgConvDir != before.ImgConvDir)
                convDirDuring = Opts.ImgConvDir;
            // The lesson's OK in the options window saves what it set.
            if (t.startsWith(QStringLiteral("Since we are finished")))
                SaveOptions();
        };
        Frm_Tutorial w(&host, nullptr, rec.actions());
        choose(w, 2, 0);
        w.Img_Btn_Click(2);
        QVERIFY(promptDuring);
        QVERIFY(Opts == before);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
        f.close();
        QVERIFY(host.restored >= 1);

        rec.said.clear();
        choose(w, 0, 0);
        w.Img_Btn_Click(2);
        QCOMPARE(convDirDuring, TutorialFilesRoot() + QStringLiteral("/lesson 1/key images/"));
        QVERIFY(Opts == before);
    }

    // Old outputs: exactly the files the lessons write go (with their archives and
    // configuration files), nothing else in their folders.
    void removesOnlyItsOutputs()
    {
        test::TestEnv env;
        FakeHost host;
        Recorder rec;
        const QString root = TutorialFilesRoot();
        auto put = [&](const QString& path) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        };
        const QStringList gone = TutorialLessonOutputs(1) + TutorialLessonOutputs(2);
        QVERIFY(gone.size() >= 10);
        const QStringList kept = {root + QStringLiteral("/lesson 1/key images/village lake.jpg"),
                                  root + QStringLiteral("/lesson 1/key images/my own.bmp"),
                                  root + QStringLiteral("/lesson 1/sessions/my session.tvls"),
                                  root + QStringLiteral("/lesson 2/decrypted files/keep me.txt")};
        for (const QString& p : gone + kept)
            put(p);
        // A folder with the name of an output is never removed.
        QFile::remove(gone.last());
        QDir().mkpath(gone.last());
        Frm_Tutorial w(&host, nullptr, rec.actions());
        choose(w, 0, 0);
        w.Img_Btn_Click(2);
        choose(w, 1, 0);
        w.Img_Btn_Click(2);
        for (const QString& p : gone.mid(0, gone.size() - 1))
            QVERIFY2(!QFile::exists(p), qPrintable(p));
        for (const QString& p : kept)
            QVERIFY2(QFile::exists(p), qPrintable(p));
        QVERIFY(QFileInfo(gone.last()).isDir());
    }

    // Lesson 3's question to calculate does not come (no calculation stood when OK was
    // clicked): once the options window has closed, the lesson calculates with the button at
    // once instead of waiting out a bound for a question that will not come.
    void calculatesAtOnceWithoutTheQuestion()
    {
        test::TestEnv env;
        FakeClock clk;
        FakeHost host;
        Recorder rec;
        bool calculated = false;
        host.calculated = &calculated;
        quint32 askedAt = 0;
        quint32 calculatedAt = 0;
        TutorialActions a = rec.actions();
        a.helper.run = [&](const QStringList& c) {
            if (c.join(QLatin1Char('~')).contains(QLatin1String("_Tarvelon_")))
                askedAt = clk.now;
            return true;
        };
        a.time.pump = [&] {
            ++clk.now;
            // The click on OK is handled a moment after it was sent; the window closes.
            if (askedAt && clk.now - askedAt > 20)
                host.optionsClosed = true;
        };
        bool helperEnded = false;
        a.helper.end = [&] { helperEnded = helperEnded || !calculated; };
        a.input.leftButton = [&](int kind) {
            if (kind == 0 && host.optionsClosed && !calculated) {
                calculated = true;
                calculatedAt = clk.now;
            }
        };
        Frm_Tutorial w(&host, nullptr, a);
        choose(w, 2, 3);
        w.Img_Btn_Click(2);
        QVERIFY(!w.isPlaying());
        QVERIFY(askedAt > 0);
        QVERIFY(calculated);
        QVERIFY2(calculatedAt - askedAt < 1000, qPrintable(QString::number(calculatedAt - askedAt)));
        // The helper that looked for the question is ended before the lesson goes on.
        QVERIFY(helperEnded);
    }

    // A state the lesson waits for never comes: only a stop ends the wait.
    void untilWaitsForAStop()
    {
        test::TestEnv env;
        FakeClock clk;
        FakeHost host;
        Recorder rec;
        host.never = {LessonCondition::Decrypted};
        Frm_Tutorial::setWaitBoundForTests(-1);
        int polls = 0;
        TutorialActions a = rec.actions();
        Frm_Tutorial* wp = nullptr;
        a.time.pump = [&] {
            if (!rec.said.isEmpty() &&
                rec.said.last() == QStringLiteral("Everything is ready. Let's Decrypt!") && ++polls == 50)
                wp->CaughtEscape();
        };
        Frm_Tutorial w2(&host, nullptr, a);
        wp = &w2;
        choose(w2, 1, 4);
        w2.Img_Btn_Click(2);
        QVERIFY(!w2.isPlaying());
        QVERIFY(polls >= 50);
        QCOMPARE(w2.Cmb_Step->currentIndex(), 4);
        QCOMPARE(rec.said.last(), QStringLiteral("Everything is ready. Let's Decrypt!"));
    }

    // A stop key while a window's handler waits in a dialog the lesson opened (the key file
    // dialog of the options window, or the options' question to calculate): the dialog is
    // closed so its wait returns, and the options window, which the stop gives back, lives
    // until the handler is done with it.
    void stopInsideADialogFreesNothingUnderIt_data()
    {
        QTest::addColumn<bool>("question");
        QTest::newRow("file dialog") << false;
        QTest::newRow("question") << true;
    }
    void stopInsideADialogFreesNothingUnderIt()
    {
        QFETCH(bool, question);
        test::TestEnv env;
        FakeHost host;
        Recorder rec;
        auto* options = new QObject;
        QPointer<QObject> optionsAlive(options);
        TutorialActions a = rec.actions();
        a.time.pump = [] { QCoreApplication::processEvents(); };
        Frm_Tutorial w(&host, nullptr, a);
        host.onRestored = [&] { delete optionsAlive.data(); };
        bool usedAfterStop = false;
        bool closedByTheStop = false;
        rec.onSay = [&](const QString& t) {
            if (!t.startsWith(QStringLiteral("We will select the Key file")))
                return;
            QTimer stopKey;
            QObject::connect(&stopKey, &QTimer::timeout, &stopKey, [&w] { w.CaughtAltCtrlDel(); });
            stopKey.setSingleShot(true);
            stopKey.start(0);
            if (question) {
                // As the options' OK asks; only the stop can close it here.
                QElapsedTimer t;
                t.start();
                QTimer::singleShot(3000, &stopKey, [] {
                    for (QWidget* top : QApplication::topLevelWidgets())
                        if (qobject_cast<Frm_cMsgBox*>(top) && top->isVisible())
                            top->close();
                });
                const quint8 answer =
                    ShowMsgBox(QStringLiteral("In order to Encrypt, you must Calculate the "
                                              "Useable Space first."),
                               {{1, QStringLiteral("&OK")}, {0, QStringLiteral("&Calculate Now")}},
                               MsgIcon::Information, QStringLiteral("Tarvelon"));
                closedByTheStop = answer == MsgBoxNoButton && t.elapsed() < 3000;
            } else {
                QDialog dialog;
                dialog.setWindowTitle(QStringLiteral("Select a Key File"));
                QTimer::singleShot(3000, &dialog, [&dialog] { dialog.done(2); });
                closedByTheStop = dialog.exec() == QDialog::Rejected;
            }
            // The handler goes on with its window.
            usedAfterStop = !optionsAlive;
        };
        choose(w, 0, 2);
        w.Img_Btn_Click(2);
        QVERIFY(closedByTheStop);
        QVERIFY(!usedAfterStop);
        QVERIFY(!w.isPlaying());
        QCOMPARE(host.restored, 1);
        QVERIFY(!optionsAlive);
        QVERIFY(!host.inTutorial);
        QCOMPARE(w.Cmb_Step->currentIndex(), 2);
    }

    // Closing the player while a lesson plays (from the window manager: the player is only
    // minimized) stops the lesson; the window stays until the lesson has unwound, then closes.
    void closeWhileALessonPlays()
    {
        test::TestEnv env;
        FakeHost host;
        Recorder rec;
        TutorialActions a = rec.actions();
        a.time.pump = [] { QCoreApplication::processEvents(); };
        auto* w = new Frm_Tutorial(&host, nullptr, a);
        QPointer<Frm_Tutorial> guard(w);
        w->show();
        bool aliveInTheLesson = false;
        rec.onSay = [&](const QString& t) {
            if (!t.startsWith(QStringLiteral("Depending the level")))
                return;
            QTimer::singleShot(0, w, [w] { w->close(); });
            // The waits of the lesson let events through.
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            aliveInTheLesson = guard;
        };
        choose(*w, 0, 2);
        w->Img_Btn_Click(2);
        QVERIFY(aliveInTheLesson);
        QVERIFY(guard);
        QVERIFY(!w->isPlaying());
        QVERIFY(!w->isLessonActive());
        QVERIFY(rec.said.last().startsWith(QStringLiteral("Depending the level")));
        QCOMPARE(host.restored, 1);
        QVERIFY(!host.inTutorial);
        QTRY_VERIFY(!guard);
    }

    // However the lesson is stopped (the window manager's close of the player, the Stop button,
    // a stop key), nothing is clicked after the stop: a click still going out would land on
    // whatever lies under the pointer once the lesson has given everything back.
    void noClickAfterAStop_data()
    {
        QTest::addColumn<int>("how"); // 0 close, 1 Stop button, 2 stop key
        QTest::newRow("closed by the window manager") << 0;
        QTest::newRow("Stop button") << 1;
        QTest::newRow("stop key") << 2;
    }
    void noClickAfterAStop()
    {
        QFETCH(int, how);
        test::TestEnv env;
        FakeHost host;
        Recorder rec;
        TutorialActions a = rec.actions();
        a.time.pump = [] { QCoreApplication::processEvents(); };
        auto* w = new Frm_Tutorial(&host, nullptr, a);
        QPointer<Frm_Tutorial> guard(w);
        w->show();
        qsizetype buttonsAtStop = -1;
        rec.onSay = [&](const QString& t) {
            // Said right before the pointer goes to the options button and clicks it.
            if (!t.startsWith(QStringLiteral("So, let's open the options")))
                return;
            buttonsAtStop = rec.buttons.size();
            if (how == 0)
                w->close();
            else if (how == 1)
                w->Img_Btn_Click(3);
            else
                w->CaughtEscape();
        };
        choose(*w, 0, 2);
        w->Img_Btn_Click(2);
        QVERIFY(buttonsAtStop >= 0);
        QCOMPARE(rec.buttons.size(), buttonsAtStop);
        QVERIFY(!host.inTutorial);
        if (how == 0)
            QTRY_VERIFY(!guard);
        else
            delete w;
    }

    // The options step sets the preview and the starting preset once the options window is
    // open: the window opens while the click is handled, in a later pass of events.
    void optionsSetOnceTheWindowIsOpen_data()
    {
        QTest::addColumn<int>("lesson");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("preset");
        QTest::newRow("lesson 1") << 0 << 2 << 1;
        QTest::newRow("lesson 2") << 1 << 2 << 1;
        QTest::newRow("lesson 3") << 2 << 3 << 3;
    }
    void optionsSetOnceTheWindowIsOpen()
    {
        QFETCH(int, lesson);
        QFETCH(int, step);
        QFETCH(int, preset);
        test::TestEnv env;
        FakeHost host;
        Recorder rec;
        host.optionsOpen = false;
        Frm_Tutorial::setWaitBoundForTests(-1);
        const int options = int(LessonTarget::ToolbarOptions);
        const QPoint optionsButton = QRect(10 * options, 20 * options, 8, 8).center();
        QPoint at;
        bool clicked = false;
        TutorialActions a = rec.actions();
        a.input.moveMouse = [&](QPoint p, int, int) {
            at = p;
            return true;
        };
        a.input.leftButton = [&](int kind) { clicked = clicked || (kind == 0 && at == optionsButton); };
        a.time.pump = [&] { host.optionsOpen = clicked; };
        Frm_Tutorial w(&host, nullptr, a);
        choose(w, lesson, step);
        w.Img_Btn_Click(2);
        QVERIFY(clicked);
        QCOMPARE(host.presets.value(0), preset);
        QCOMPARE(host.presetsInOpenOptions, host.presets);
        Frm_Tutorial::setWaitBoundForTests(0);
    }

    // A window the screen never shows where the program has it (a window manager that does not
    // report where it puts windows), or one that keeps moving, stops the lesson with that
    // reason, not with a window closed.
    void unplacedWindowStopsWithItsReason_data()
    {
        QTest::addColumn<bool>("moving");
        QTest::addColumn<QString>("message");
        QTest::newRow("place never reported")
            << false
            << QStringLiteral("The Tutorial Lesson was stopped: the window manager does not report where it "
                              "puts a window the lesson works with, so the lesson cannot point at it.");
        QTest::newRow("keeps moving") << true
                                      << QStringLiteral("The Tutorial Lesson was stopped: a window it works "
                                                        "with does not stay in one place.");
    }
    void unplacedWindowStopsWithItsReason()
    {
        QFETCH(bool, moving);
        QFETCH(QString, message);
        TimedLesson lesson;
        auto& [env, prompter, clk, host, window, rec] = lesson;
        TutorialActions a = rec.actions();
        a.time.pump = [&] { clk.now += 100; };
        int moves = 0;
        a.input.moveMouse = [&](QPoint, int, int) {
            clk.now += 100;
            if (moving)
                host.shift = QPoint(50 * (++moves % 8), 40);
            return true;
        };
        a.screen.windowShown = [&](QWidget*) { return moving; };
        a.screen.clickReaches = [](QWidget*, QPoint) { return true; };
        Frm_Tutorial w(&host, nullptr, a);
        choose(w, 0, 0);
        w.Img_Btn_Click(2);
        QVERIFY(!w.isLessonActive());
        QVERIFY(rec.buttons.isEmpty());
        QCOMPARE(prompter.calls().size(), 1);
        QVERIFY2(prompter.saw(message), qPrintable(prompter.calls().first().text));
        Frm_Tutorial::setWaitBoundForTests(0);
    }

    // A lesson whose window or state has gone from under it (its dialog closed by someone else,
    // an error instead of the result) stops and says why, instead of waiting for ever.
    void lostWindowStopsWithAMessage_data()
    {
        QTest::addColumn<int>("lesson");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("optionsGone");
        QTest::newRow("state never comes") << 1 << 4 << false;
        QTest::newRow("options window gone") << 0 << 2 << true;
    }
    void lostWindowStopsWithAMessage()
    {
        QFETCH(int, lesson);
        QFETCH(int, step);
        QFETCH(bool, optionsGone);
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        FakeClock clk;
        FakeHost host;
        Recorder rec;
        Frm_Tutorial::setWaitBoundForTests(-1);
        if (optionsGone)
            host.optionsClosed = true;
        else
            host.never = {LessonCondition::Decrypted};
        TutorialActions a = rec.actions();
        int passes = 0;
        a.time.pump = [&] {
            clk.now += 100;
            ++passes;
        };
        Frm_Tutorial w(&host, nullptr, a);
        choose(w, lesson, step);
        w.Img_Btn_Click(2);
        QVERIFY(!w.isPlaying());
        QVERIFY(!w.isLessonActive());
        QVERIFY(prompter.saw(QStringLiteral("The Tutorial Lesson was stopped")));
        QVERIFY(!host.inTutorial);
        QCOMPARE(host.restored, 1);
        QCOMPARE(w.Cmb_Step->currentIndex(), step);
        QVERIFY2(passes < 2000, qPrintable(QString::number(passes)));
        Frm_Tutorial::setWaitBoundForTests(0);
    }

    // Before the pointer goes to a target its window is brought to the front and, once the
    // screen shows it in its place, the pointer moves; a click goes out only where it reaches
    // that window. A window shown late, covered a while, or moved after the pointer went there
    // delays the click (at the new place), and the lesson plays to its end.
    void clicksOnlyReachTheirWindow_data()
    {
        QTest::addColumn<int>("shownAfter"); // checks before the window is shown in its place
        QTest::addColumn<int>("coveredFor"); // checks of each click before it reaches the window
        QTest::addColumn<bool>("movesOnce"); // the window moves once the first click is checked
        QTest::addColumn<int>("modalFor");   // passes a dialog answered before stays open
        // Checks of the first click while the screen shows its window elsewhere than the
        // program has it (placed anew by the window manager, the program not told yet).
        QTest::addColumn<int>("unplacedFor");
        QTest::newRow("on top at once") << 0 << 0 << false << 0 << 0;
        QTest::newRow("shown late") << 5 << 0 << false << 0 << 0;
        QTest::newRow("covered until raised again") << 0 << 4 << false << 0 << 0;
        QTest::newRow("moved after pointing") << 0 << 0 << true << 0 << 0;
        QTest::newRow("a dialog still closing") << 0 << 0 << false << 30 << 0;
        QTest::newRow("placed anew after pointing") << 0 << 0 << false << 0 << 6;
    }
    void clicksOnlyReachTheirWindow()
    {
        QFETCH(int, shownAfter);
        QFETCH(int, coveredFor);
        QFETCH(bool, movesOnce);
        QFETCH(int, modalFor);
        QFETCH(int, unplacedFor);
        TimedLesson lesson;
        auto& [env, prompter, clk, host, window, rec] = lesson;
        TutorialActions a = rec.actions();
        QStringList log;
        QPoint pointer;
        QList<QPoint> clickedAt;
        int shownChecks = 0;
        int coveredLeft = coveredFor;
        // A dialog the helper answered holds the other windows while it closes: a click then
        // would be dropped.
        QDialog answered;
        int pumps = -1; // counted from the first move on
        bool clickedWhileHeld = false;
        a.time.pump = [&] {
            clk.now += 20;
            if (pumps >= 0 && ++pumps == modalFor)
                answered.close();
        };
        a.input.moveMouse = [&](QPoint p, int, int) {
            if (modalFor > 0 && pumps < 0) {
                pumps = 0;
                answered.setModal(true);
                answered.show();
            }
            pointer = p;
            log << QStringLiteral("move");
            if (movesOnce)
                host.shift = QPoint(300, 40); // placed anew once the pointer is there
            return true;
        };
        a.screen.bringToFront = [&](QWidget* w) {
            // The player itself comes back through the window manager at the lesson's end.
            if (qobject_cast<Frm_Tutorial*>(w))
                return;
            QCOMPARE(w, &window);
            // Raised again while a click waits: the other window no longer covers it.
            if (!log.isEmpty() && log.last() == QLatin1String("covered"))
                coveredLeft = 0;
            log << QStringLiteral("front");
        };
        int unplacedLeft = unplacedFor;
        a.screen.windowShown = [&](QWidget*) {
            if (unplacedLeft > 0 && log.contains(QStringLiteral("move")) && rec.buttons.isEmpty()) {
                --unplacedLeft;
                log << QStringLiteral("unplaced");
                return false;
            }
            return ++shownChecks > shownAfter;
        };
        a.screen.clickReaches = [&](QWidget*, QPoint at) {
            const bool reaches = coveredLeft == 0 && at == pointer;
            log << (reaches ? QStringLiteral("reaches") : QStringLiteral("covered"));
            return reaches;
        };
        a.input.leftButton = [&](int kind) {
            clickedWhileHeld = clickedWhileHeld || QApplication::activeModalWidget() != nullptr;
            log << QStringLiteral("button");
            rec.buttons << kind;
            clickedAt << pointer;
            coveredLeft = coveredFor;
        };
        Frm_Tutorial w(&host, nullptr, a);
        choose(w, 0, 0);
        w.Img_Btn_Click(2);
        QVERIFY(!w.isPlaying());
        QCOMPARE(w.Cmb_Step->currentIndex(), 0); // the lesson's own end
        QVERIFY(prompter.calls().isEmpty());
        QVERIFY(!rec.buttons.isEmpty());
        // Every move to a target follows a raise of its window; every button follows a check
        // that found its window on top where the pointer is.
        QCOMPARE(log.first(), QStringLiteral("front"));
        for (qsizetype i = 0; i < log.size(); ++i) {
            if (log[i] == QLatin1String("button"))
                QCOMPARE(log[i - 1], QStringLiteral("reaches"));
        }
        QCOMPARE(shownChecks > shownAfter, true);
        QVERIFY(!clickedWhileHeld);
        if (modalFor > 0)
            QVERIFY(pumps >= modalFor);
        if (coveredFor > 0) {
            // The first click waited, covered, until its window was brought to the front again.
            const qsizetype b = log.indexOf(QStringLiteral("button"));
            QCOMPARE(log.mid(b - 3, 4), (QStringList{"covered", "front", "reaches", "button"}));
        }
        if (movesOnce) {
            // The pointer went again to the toolbar button at its new place before the click.
            QCOMPARE(log.mid(0, 5), (QStringList{"front", "move", "move", "reaches", "button"}));
            QCOMPARE(clickedAt.first(), QRect(QPoint(300, 40), QSize(8, 8)).center());
        }
        if (unplacedFor > 0) {
            // The first click was held until the screen showed its window in place.
            QCOMPARE(unplacedLeft, 0);
            QVERIFY(log.indexOf(QStringLiteral("button")) > log.lastIndexOf(QStringLiteral("unplaced")));
        }
        Frm_Tutorial::setWaitBoundForTests(0);
    }

    // The move to a window's new place lets events through, and they may close that window and
    // open the target anew in another one: the click is checked against the window that holds
    // the target now, never against the one that has gone (the sanitizer build sees any read).
    void windowClosedWhileThePointerFollowsIt()
    {
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        FakeClock clk;
        FakeHost host;
        // The name is read by this test's own code, where the sanitizer sees a read of freed memory.
        struct Named : QWidget {
            QString name;
        };
        auto* first = new Named;
        first->name = QStringLiteral("first");
        Named second;
        second.name = QStringLiteral("second");
        host.window = first;
        Recorder rec;
        Frm_Tutorial::setWaitBoundForTests(-1);
        TutorialActions a = rec.actions();
        int moves = 0;
        QStringList checkedIn;
        a.time.pump = [&] { clk.now += 20; };
        a.input.moveMouse = [&](QPoint, int, int) {
            ++moves;
            if (moves == 1) {
                host.shift = QPoint(300, 40); // placed anew once the pointer is there
            } else if (moves == 2) {
                delete first;
                host.window = &second;
            }
            return true;
        };
        a.screen.bringToFront = [](QWidget* w) { QVERIFY(w->isWindow()); };
        a.screen.windowShown = [](QWidget* w) { return w->isWindow(); };
        a.screen.clickReaches = [&](QWidget* w, QPoint) {
            checkedIn << static_cast<Named*>(w)->name;
            return true;
        };
        Frm_Tutorial w(&host, nullptr, a);
        choose(w, 0, 0);
        w.Img_Btn_Click(2);
        QVERIFY(!w.isPlaying());
        QCOMPARE(w.Cmb_Step->currentIndex(), 0); // the lesson's own end
        QVERIFY(prompter.calls().isEmpty());
        QVERIFY(!rec.buttons.isEmpty());
        QVERIFY(!checkedIn.isEmpty());
        QCOMPARE(checkedIn.first(), QStringLiteral("second"));
        QVERIFY(!checkedIn.contains(QStringLiteral("first")));
        Frm_Tutorial::setWaitBoundForTests(0);
    }

    // A window that stays covered (a window manager keeps another over it) is not clicked: the
    // lesson stops and says why, instead of clicking what lies on top.
    void coveredWindowStopsTheLesson()
    {
        TimedLesson lesson;
        auto& [env, prompter, clk, host, window, rec] = lesson;
        TutorialActions a = rec.actions();
        int raises = 0;
        QList<QWidget*> raised;
        a.time.pump = [&] { clk.now += 20; };
        a.screen.bringToFront = [&](QWidget* x) {
            ++raises;
            raised << x;
        };
        a.screen.windowShown = [](QWidget*) { return true; };
        a.screen.clickReaches = [](QWidget*, QPoint) { return false; };
        Frm_Tutorial w(&host, nullptr, a);
        choose(w, 0, 0);
        w.Img_Btn_Click(2);
        QVERIFY(!w.isPlaying());
        QVERIFY(!w.isLessonActive());
        QVERIFY(rec.buttons.isEmpty());
        QVERIFY2(raises > 2, qPrintable(QString::number(raises))); // asked again while it waited
        QVERIFY(prompter.saw(
            QStringLiteral("The Tutorial Lesson was stopped: another window covers the one it works with.")));
        // The player, minimized while the lesson played, is brought in front for that word.
        QCOMPARE(raised.last(), static_cast<QWidget*>(&w));
        QVERIFY(!host.inTutorial);
        QCOMPARE(w.Cmb_Step->currentIndex(), 0);
        Frm_Tutorial::setWaitBoundForTests(0);
    }

    // The helper gives up on its dialog (it did not open within the helper's find time): the
    // lesson stops with its message instead of waiting for ever, also when the dialog opens
    // late and holds the lesson's wait in its own loop; the dialog is closed, input given back.
    // The message names what became of the helper.
    void helperGivingUpStopsWithAMessage_data()
    {
        QTest::addColumn<bool>("dialogOpensLate");
        QTest::addColumn<int>("trouble");
        QTest::addColumn<QString>("message");
        const QString unanswered = QStringLiteral(
            "The Tutorial Lesson was stopped: a dialog it works with could not be answered in time.");
        QTest::newRow("gave up before its dialog") << false << int(HelperTrouble::GaveUp) << unanswered;
        QTest::newRow("its dialog opens after it gave up")
            << true << int(HelperTrouble::GaveUp) << unanswered;
        QTest::newRow("no progress")
            << false << int(HelperTrouble::NoProgress)
            << QStringLiteral("The Tutorial Lesson was stopped: its helper program stopped responding, and "
                              "has been ended.");
        QTest::newRow("an earlier helper runs")
            << false << int(HelperTrouble::NotAlone)
            << QStringLiteral("The Tutorial Lesson was stopped: its helper program could not start, as an "
                              "earlier one is still running.");
        QTest::newRow("ended early")
            << true << int(HelperTrouble::Ended)
            << QStringLiteral("The Tutorial Lesson was stopped: its helper program ended before it had "
                              "finished.");
        QTest::newRow("never started")
            << false << int(HelperTrouble::NotStarted)
            << QStringLiteral("The Tutorial Lesson was stopped: its helper program did not start in time.");
        QTest::newRow("past its bound")
            << false << int(HelperTrouble::TooLong)
            << QStringLiteral("The Tutorial Lesson was stopped: its helper program did not finish in time.");
    }
    void helperGivingUpStopsWithAMessage()
    {
        QFETCH(bool, dialogOpensLate);
        QFETCH(int, trouble);
        QFETCH(QString, message);
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        FakeHost host;
        Recorder rec;
        TutorialActions a = rec.actions();
        a.time.pump = [] { QCoreApplication::processEvents(); };
        bool gaveUp = false;
        bool closedByTheStop = false;
        bool inputBlocked = false;
        a.input.blockInput = [&](bool on) {
            inputBlocked = on;
            return true;
        };
        a.helper.gaveUp = [&] { return gaveUp; };
        a.helper.trouble = [&] { return gaveUp ? HelperTrouble(trouble) : HelperTrouble::None; };
        Frm_Tutorial* player = nullptr;
        a.helper.wait = [&] {
            if (player->Cmb_Step->currentIndex() != 1)
                return true;
            gaveUp = true;
            if (dialogOpensLate) {
                // The wait for the helper is where the late dialog's loop runs.
                QDialog late;
                late.setWindowTitle(QStringLiteral("Load Key Image"));
                QTimer::singleShot(5000, &late, [&late] { late.done(2); });
                QElapsedTimer t;
                t.start();
                closedByTheStop = late.exec() == QDialog::Rejected && t.elapsed() < 5000;
            }
            return false;
        };
        Frm_Tutorial w(&host, nullptr, a);
        player = &w;
        choose(w, 0, 1);
        w.Img_Btn_Click(2);
        QVERIFY(gaveUp);
        if (dialogOpensLate)
            QVERIFY(closedByTheStop);
        QVERIFY(prompter.saw(message));
        QVERIFY(!prompter.saw(QStringLiteral("has been closed")));
        QVERIFY(!w.isPlaying());
        QVERIFY(!w.isLessonActive());
        QVERIFY(!inputBlocked);
        QVERIFY(!host.inTutorial);
        QCOMPARE(host.restored, 1);
        QCOMPARE(w.Cmb_Step->currentIndex(), 1);
    }

    // A helper that stays alive but makes no progress (here one that stops itself, as one held
    // by a debugger or SIGSTOP) no longer holds the lesson, input blocked, for the minutes its
    // commands could take: the lesson stops once it has shown no progress for its find time
    // (no less than its own longest quiet spell), says so, and the helper is ended with it.
    void helperWithoutProgressStopsTheLesson()
    {
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        FakeHost host;
        Recorder rec;
        const QString pidFile = env.path(QStringLiteral("helper.pid"));
        const QString script = writeHelper(
            env.path(QStringLiteral("stand-in-helper")),
            "#!/bin/sh\nexec >/dev/null 2>&1\necho $$ > '" + QFile::encodeName(pidFile) +
                "'\nmkdir -p \"$XDG_CONFIG_HOME/Tarvelon\"\n"
                "printf '[Mentorvox]\\nhStatus=1\\n' > \"$XDG_CONFIG_HOME/Tarvelon/Tarvelon.ini\"\n"
                "kill -STOP $$\n");
        // The player's own link plays the stand-in.
        HelperLink* link = nullptr;
        TutorialActions a = rec.actions();
        a.time.pump = [] { PumpEventsBriefly(); };
        a.helper.run = [&](const QStringList& commands) { return link->RunHelper(script, commands); };
        a.helper.wait = [&] { return link->WaitHelperDone(); };
        a.helper.end = [&] { link->EndRunningHelper(); };
        a.helper.stop = [&] { link->AskRunningHelperToEnd(); };
        a.helper.gaveUp = [&] { return link->HelperGaveUp(); };
        a.helper.atWork = [&] { return link->HelperIsTyping(); };
        bool inputBlocked = false;
        a.input.blockInput = [&](bool on) {
            inputBlocked = on;
            return true;
        };
        Frm_Tutorial w(&host, nullptr, a);
        link = &w.helperLink();
        link->SetHelperFindTimeMs(1000);
        // A lesson that does not stop by itself is stopped, and fails the test.
        bool hung = false;
        QTimer bound;
        bound.setSingleShot(true);
        QObject::connect(&bound, &QTimer::timeout, &w, [&] {
            hung = true;
            w.tStop();
        });
        bound.start(40000);
        choose(w, 0, 1);
        QElapsedTimer t;
        t.start();
        w.Img_Btn_Click(2);
        const qint64 took = t.elapsed();
        bound.stop();
        qInfo("lesson stopped %lld ms after Play, its helper stuck; bound without progress %d ms", took,
              link->HelperStallBoundMs());
        QVERIFY(!hung);
        QVERIFY2(took < link->HelperStallBoundMs() + 8000, qPrintable(QString::number(took)));
        QVERIFY(prompter.saw(QStringLiteral(
            "The Tutorial Lesson was stopped: its helper program stopped responding, and has been ended.")));
        QVERIFY(!w.isLessonActive());
        QVERIFY(!inputBlocked);
        QFile pid(pidFile);
        QVERIFY(pid.open(QIODevice::ReadOnly));
        // Gone, or a zombie nobody has collected yet.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid.readAll().trimmed())));
        const QByteArray line = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
        QVERIFY2(line.isEmpty() || line.mid(line.lastIndexOf(')') + 2, 1) == "Z", line.constData());
    }

    // A question or dialog open with no helper at work to answer it (a message the lesson does
    // not expect, a dialog its helper left open when it ended) holds the lesson in its loop with
    // input blocked: the lesson stops by itself within seconds, says what it met and closes it.
    // One the helper at work looks for is left to the helper.
    void unansweredDialogStopsTheLesson_data()
    {
        QTest::addColumn<int>("kind"); // 0 dialog, 1 message box, 2 the custom box
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("helperAtWork"); // for the first 5 s
        QTest::addColumn<QString>("message");   // empty: the lesson plays to its end
        const QString unanswered = QStringLiteral(
            "The Tutorial Lesson was stopped: a dialog it works with could not be answered in time.");
        const QString unexpected = QStringLiteral(
            "The Tutorial Lesson was stopped: it met a message it does not expect:\n\nUnable to Decrypt!");
        QTest::newRow("helper's dialog, answered") << 0 << "Browse For Folder" << true << QString();
        QTest::newRow("helper's dialog, helper ended") << 0 << "Browse For Folder" << false << unanswered;
        QTest::newRow("message, another caption looked for") << 1 << "Tarvelon" << true << unexpected;
        QTest::newRow("custom box, no helper") << 2 << "Tarvelon" << false << unexpected;
    }
    void unansweredDialogStopsTheLesson()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(bool, helperAtWork);
        QFETCH(QString, message);
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        FakeHost host;
        Recorder rec;
        TutorialActions a = rec.actions();
        a.time.pump = [] { QCoreApplication::processEvents(); };
        bool inputBlocked = false;
        a.input.blockInput = [&](bool on) {
            inputBlocked = on;
            return true;
        };
        QElapsedTimer sinceOpen;
        a.helper.atWork = [&] { return helperAtWork && sinceOpen.isValid() && sinceOpen.elapsed() < 5000; };
        qint64 openFor = -1;
        rec.onSay = [&](const QString& t) {
            // After the helper for "Browse For Folder" was started.
            if (!t.startsWith(QStringLiteral("Since the Conversion has been done")))
                return;
            sinceOpen.start();
            QPointer<QWidget> shown;
            QTimer answer;
            answer.setSingleShot(true);
            QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
                if (shown && kind == 0)
                    static_cast<QDialog*>(shown.data())->accept();
            });
            if (kind == 0) {
                QDialog dialog;
                dialog.setWindowTitle(title);
                dialog.setModal(true);
                shown = &dialog;
                if (helperAtWork)
                    answer.start(4800); // the helper's click, late but in its time
                dialog.exec();
            } else if (kind == 1) {
                QMessageBox box(QMessageBox::Warning, title, QStringLiteral("Unable to Decrypt!"),
                                QMessageBox::Ok);
                shown = &box;
                box.exec();
            } else {
                ShowMsgBox(QStringLiteral("Unable to Decrypt!"), {{0, QStringLiteral("&OK")}},
                           MsgIcon::Exclamation, title);
            }
            openFor = sinceOpen.elapsed();
        };
        Frm_Tutorial w(&host, nullptr, a);
        choose(w, 0, 0);
        w.Img_Btn_Click(2);
        QVERIFY(openFor >= 0);
        QVERIFY(!w.isLessonActive());
        QVERIFY(!inputBlocked);
        QVERIFY(!host.inTutorial);
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY2(!top->isVisible() || !qobject_cast<QDialog*>(top), qPrintable(top->windowTitle()));
        if (message.isEmpty()) {
            QVERIFY(prompter.calls().isEmpty());
            QCOMPARE(w.Cmb_Step->currentIndex(), 0); // the lesson's own end
            QCOMPARE(rec.said.filter(QStringLiteral("This Concludes")).size(), 1);
            return;
        }
        QVERIFY(prompter.saw(message));
        QCOMPARE(prompter.calls().size(), 1);
        // Within a few seconds of the helper's end, or of the box opening with none at work.
        QVERIFY2(openFor >= 3500 && openFor < 12000, qPrintable(QString::number(openFor)));
        QCOMPARE(w.Cmb_Step->currentIndex(), 0);
        QVERIFY(rec.said.last().startsWith(QStringLiteral("Since the Conversion")));
    }

    // Once a lesson is over the player is the user's again: the character, standing over its
    // buttons or lists, goes beside it; one that stands clear stays.
    void characterLeavesThePlayerFree_data()
    {
        QTest::addColumn<QPoint>("offset"); // from the player's top-left
        QTest::addColumn<bool>("moves");
        QTest::newRow("over the buttons") << QPoint(150, 80) << true;
        QTest::newRow("over the lists") << QPoint(-60, 10) << true;
        QTest::newRow("clear of it") << QPoint(500, 0) << false;
    }
    void characterLeavesThePlayerFree()
    {
        QFETCH(QPoint, offset);
        QFETCH(bool, moves);
        test::TestEnv env;
        FakeHost host;
        Recorder rec;
        TutorialActions a = rec.actions();
        const QSize body(100, 120);
        QPoint at;
        QList<QPoint> jumps;
        a.assistant.pos = [&] { return std::optional<QPoint>(at); };
        a.assistant.width = [&] { return body.width(); };
        a.assistant.height = [&] { return body.height(); };
        a.assistant.move = [&](QPoint to, bool jump) {
            if (jump)
                jumps << to;
            at = to;
        };
        std::optional<QPoint> atFarewell;
        rec.onSay = [&](const QString& t) {
            if (t.startsWith(QStringLiteral("This Concludes")))
                atFarewell = at;
        };
        Frm_Tutorial w(&host, nullptr, a);
        const QRect screen = w.screen()->availableGeometry();
        w.move(screen.center() - QPoint(w.width() / 2, w.height() / 2));
        w.show();
        at = w.frameGeometry().topLeft() + offset;
        choose(w, 1, 7);
        w.Img_Btn_Click(2);
        QVERIFY(!w.isLessonActive());
        QCOMPARE(w.Cmb_Step->currentIndex(), 0);
        QVERIFY(atFarewell);
        // Where the lesson left it, it stands over the player or not.
        QCOMPARE(QRect(*atFarewell, body).intersects(w.frameGeometry()), moves);
        if (!moves) {
            QCOMPARE(at, *atFarewell);
            return;
        }
        QVERIFY(!jumps.isEmpty());
        QCOMPARE(jumps.last(), at);
        QVERIFY(!QRect(at, body).intersects(w.frameGeometry()));
        QVERIFY(screen.contains(QRect(at, body)));
    }

    // A click on an item of an opened list is carried out a few passes of events after it went
    // out (the server's round trip, a loaded machine): the lesson goes on, and speaks, only
    // once the list has closed on it, so nothing that comes up meanwhile takes the choice away.
    void choiceFromAnOpenedListIsMadeFirst_data()
    {
        QTest::addColumn<int>("lesson");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("passes"); // passes of events before the click is carried out
        QTest::newRow("lesson 2, at once") << 1 << 2 << 1;
        QTest::newRow("lesson 2, late") << 1 << 2 << 6;
        QTest::newRow("lesson 3, late") << 2 << 3 << 6;
    }
    void choiceFromAnOpenedListIsMadeFirst()
    {
        QFETCH(int, lesson);
        QFETCH(int, step);
        QFETCH(int, passes);
        test::TestEnv env;
        test::ScriptedPrompter prompter;
        FakeHost host;
        QWidget list(nullptr, Qt::Popup);
        host.list = &list;
        Recorder rec;
        TutorialActions a = rec.actions();
        a.screen.windowShown = [](QWidget*) { return true; };
        a.screen.clickReaches = [](QWidget*, QPoint) { return true; };
        a.screen.bringToFront = [](QWidget*) {};
        QPoint pointer;
        a.input.moveMouse = [&](QPoint p, int, int) {
            pointer = p;
            return true;
        };
        const auto itemAt = [&](LessonTarget t) { return host.targetRect(t)->center(); };
        int untilChosen = -1;
        bool chosen = false;
        a.input.leftButton = [&](int kind) {
            rec.buttons << kind;
            // The click on the arrow opens the list, in the same pass as here.
            if (pointer == itemAt(LessonTarget::OptionsPresetsButton))
                list.show();
            if (pointer == itemAt(LessonTarget::OptionsPresetMaxPerformance) ||
                pointer == itemAt(LessonTarget::OptionsPresetBalanced))
                untilChosen = passes;
        };
        a.time.pump = [&] {
            if (untilChosen > 0 && --untilChosen == 0) {
                chosen = true;
                list.hide();
            }
        };
        QStringList saidAfterTheClick;
        rec.onSay = [&](const QString& t) {
            if (untilChosen >= 0)
                saidAfterTheClick << (chosen ? QStringLiteral("chosen: ") : QStringLiteral("open: ")) + t;
        };
        Frm_Tutorial w(&host, nullptr, a);
        choose(w, lesson, step);
        w.Img_Btn_Click(2);
        QVERIFY(chosen);
        QVERIFY(!saidAfterTheClick.isEmpty());
        QVERIFY2(saidAfterTheClick.filter(QStringLiteral("open: ")).isEmpty(),
                 qPrintable(saidAfterTheClick.join(QLatin1Char('\n'))));
        QVERIFY(prompter.calls().isEmpty());
    }

    // The lists are wide enough for every lesson's and step's whole name.
    void listsShowWholeNames()
    {
        test::TestEnv env;
        FakeHost host;
        Recorder rec;
        Frm_Tutorial w(&host, nullptr, rec.actions());
        QVERIFY(w.Cmb_Lesson->width() >= w.Cmb_Lesson->sizeHint().width());
        for (int l = 0; l < 3; ++l) {
            choose(w, l, 0);
            QVERIFY(w.Cmb_Step->width() >= w.Cmb_Step->sizeHint().width());
        }
        QVERIFY(w.width() >= w.Cmb_Lesson->geometry().right());
        QVERIFY(w.Img_Btn[5]->geometry().right() < w.width());
    }

    // While a lesson plays the desktop is asked not to go idle (its screen must not lock under
    // a lesson that runs longer than the lock time), and let go when the lesson ends, however
    // it ends: on its own, stopped by a key, or with the player closed. Here the program's own
    // request on a session bus of the test's, to a stand-in of the desktop's service.
    void desktopKeptAwakeWhileALessonPlays_data()
    {
        QTest::addColumn<int>("lesson");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("endBy"); // "", "key", "close"
        QTest::newRow("to its end") << 1 << 0 << QString();
        QTest::newRow("stopped by a key") << 0 << 2 << QStringLiteral("key");
        QTest::newRow("player closed") << 0 << 2 << QStringLiteral("close");
    }
    void desktopKeptAwakeWhileALessonPlays()
    {
        QFETCH(int, lesson);
        QFETCH(int, step);
        QFETCH(QString, endBy);
        if (!m_busUp)
            QSKIP(qPrintable(m_busError));
        test::StandInScreenSaver saver(m_bus.address());
        QVERIFY(saver.isRegistered());
        test::TestEnv env;
        FakeClock clk; // a stop key counts from the start
        FakeHost host;
        Recorder rec;
        TutorialActions a = rec.actions();
        a.screen.keepAwake = nullptr; // the program's own
        a.time.pump = [] { QCoreApplication::processEvents(); };
        auto* w = new Frm_Tutorial(&host, nullptr, a);
        QPointer<Frm_Tutorial> guard(w);
        w->show();
        int heldWhilePlaying = -1;
        rec.onSay = [&](const QString& t) {
            if (heldWhilePlaying < 0)
                heldWhilePlaying = QTest::qWaitFor([&] { return saver.held.size() == 1; }, 10000) ? 1 : 0;
            if (endBy.isEmpty() || !t.startsWith(QStringLiteral("Depending the level")))
                return;
            if (endBy == QLatin1String("key"))
                w->CaughtEscape();
            else
                QTimer::singleShot(0, w, [w] { w->close(); });
        };
        choose(*w, lesson, step);
        w->Img_Btn_Click(2);
        QCOMPARE(heldWhilePlaying, 1);
        QCOMPARE(saver.reasons, QStringList{QStringLiteral("Tarvelon: A tutorial lesson is playing")});
        QVERIFY(!w->isLessonActive());
        QTRY_VERIFY(saver.held.isEmpty());
        QCOMPARE(saver.inhibits, 1);
        QCOMPARE(saver.unInhibits, 1);
        QVERIFY(saver.unknown.isEmpty());
        QVERIFY(!IdleInhibit::forThisProgram()->isHeld());
        if (endBy == QLatin1String("close"))
            QTRY_VERIFY(!guard);
        else
            delete w;
    }

    // A hold let go before the desktop's answer has come is let go once it comes, and the
    // next hold is a new one: the answer is never waited for, so a short lesson (or one refused
    // at once) cannot leave the desktop held.
    void desktopLetGoBeforeItAnswered()
    {
        if (!m_busUp)
            QSKIP(qPrintable(m_busError));
        test::StandInScreenSaver saver(m_bus.address());
        QVERIFY(saver.isRegistered());
        IdleInhibit inhibit;
        inhibit.hold();
        inhibit.hold(); // held already: no second request
        inhibit.release();
        QVERIFY(!inhibit.isHeld());
        QTRY_COMPARE(saver.unInhibits, 1);
        QCOMPARE(saver.inhibits, 1);
        QVERIFY(saver.held.isEmpty());
        inhibit.hold();
        QTRY_COMPARE(saver.held.size(), 1);
        QCOMPARE(saver.inhibits, 2);
        inhibit.release();
        QTRY_VERIFY(saver.held.isEmpty());
        QVERIFY(saver.unknown.isEmpty());
    }

    // Opening the player again while it is open forgets a stop left in the settings, as the
    // first opening does.
    void openingAgainForgetsAStop()
    {
        test::TestEnv env;
        const QString path = env.path(QStringLiteral("mentorvox-helper"));
        writeHelper(path, "#!/bin/sh\n");
        Frm_Tutorial::setHelperPath(path);
        FakeHost host;
        Recorder rec;
        Frm_Tutorial* w = Frm_Tutorial::Open(&host, nullptr, rec.actions());
        QVERIFY(w);
        QVERIFY(SettingsStore::setValue(Setting::PlayerStatus, QStringLiteral("1")));
        w->helperLink().status().Forget();
        QCOMPARE(Frm_Tutorial::Open(&host, nullptr, rec.actions()), w);
        QCOMPARE(w->helperLink().status().ReadPStatus(), quint8(PlayerStatus::Playing));
        Frm_Tutorial::setHelperPath(QString());
        delete w;
    }
};

QTEST_MAIN(TestTutorial)
#include "tst_tutorial.moc"
