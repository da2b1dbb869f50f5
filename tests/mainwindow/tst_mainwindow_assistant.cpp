#include "AgentControl.h"
#include "AppPaths.h"
#include "ErrorWindows.h"
#include "Frm_Error.h"
#include "Frm_Main.h"
#include "Frm_Tutorial.h"
#include "HelperLink.h"
#include "MainTutorialHost.h"
#include "Mdl_Agent.h"
#include "Mdl_Opts.h"
#include "ScriptedPrompter.h"
#include "SettingsStore.h"
#include "TestEnv.h"
#include "TestFiles.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace tvl;
using test::ScriptedPrompter;

namespace {

} // namespace

class TestMainAssistant : public QObject {
    Q_OBJECT

    int m_ended = 0;

    Frm_Main::StartupServices services()
    {
        Frm_Main::StartupServices s;
        s.screenSize = [] { return QSize(1280, 1024); };
        s.endProgram = [this] { ++m_ended; };
        s.makeAgent = [] { return new AgentControl(AgentCharsFolder(), nullptr); };
        return s;
    }

private slots:
    void init()
    {
        SetDefaultOptions();
        m_ended = 0;
        SettingsStore::remove(Setting::WelcomeSpeech);
    }

    // The shipped character comes up with the window, speaks the welcome, and leaves at Quit.
    void characterFromStartToQuit()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        test::ErrorWindows errors;
        Opts.AgentLeft = 1000;
        Opts.AgentTop = 800;
        auto w = std::make_unique<Frm_Main>();
        QVERIFY(w->Form_Load(services()));
        QVERIFY(errors.titles.isEmpty());
        QVERIFY(Agent());
        QVERIFY(AgentChar);
        QCOMPARE(AgentChar->id(), QStringLiteral("Finch"));
        QVERIFY(AgentAnimations.contains(QStringLiteral("Suggest")));
        QVERIFY(QTest::qWaitFor([] { return AgentChar && AgentChar->Visible(); }));
        QCOMPARE(QPoint(AgentChar->Left(), AgentChar->Top()), QPoint(1000, 800));
        QVERIFY(QTest::qWaitFor([] { return AgentChar->balloonShown(); }));
        QVERIFY(w->Tmr_AgentThink->isActive());

        // A reaction of the main road plays on the visible character.
        PlayAssistantReaction({QStringLiteral("Processing")}, true);
        QVERIFY(AgentChar->pendingRequests() >= 1);

        QPointer<AgentCharacter> c(AgentChar);
        w->close();
        QCOMPARE(m_ended, 1);
        QVERIFY(!c || !c->Visible());
        QVERIFY(!Agent()->Item(QStringLiteral("Finch")));
        QVERIFY(!w->Tmr_AgentThink->isActive());
        w.reset();
        QVERIFY(!Agent());
    }

    // A stop and a fast-forward left over by an earlier lesson (the settings keep "pStatus",
    // the player its fast-forward) silence nothing outside a lesson: the welcome and later
    // sentences reach the character.
    void leftoverTutorialStopSilencesNothing()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        test::ErrorWindows errors;
        const QString helper = env.path(QStringLiteral("mentorvox-helper"));
        QVERIFY(test::writeFile(helper, "#!/bin/sh\n"));
        Frm_Tutorial::setHelperPath(helper);
        QVERIFY(SettingsStore::setValue(Setting::PlayerStatus, QStringLiteral("1")));
        Frm_Main w;
        int spoken = 0;
        QVERIFY(w.Form_Load(services()));
        connect(Agent(), &AgentControl::RequestComplete, this, [&](AgentRequest* r) {
            if (r->kind == AgentRequest::Kind::Speak)
                ++spoken;
        });
        // The player open, with the stop and the fast-forward of a lesson left on it (opening it
        // forgets the stop the settings kept).
        Frm_Tutorial* player =
            Frm_Tutorial::Open(w.findChild<MainTutorialHost*>(QStringLiteral("MainTutorialHost")), &w);
        QVERIFY(player);
        player->helperLink().status().WritePStatus(PlayerStatus::StopRequested);
        player->FastForward = true;
        QVERIFY(player->helperLink().status().IsStopRequested());
        QVERIFY(QTest::qWaitFor([&] { return spoken >= 1; }, 20000));
        // As the wizard's steps speak.
        const int before = spoken;
        SpeakText(QStringLiteral("Here you may add the contents."), true);
        QCOMPARE(spoken, before + 1);
        // In a lesson, the same values do silence the character.
        w.InTutorial = true;
        const int pending = AgentChar->pendingRequests();
        SpeakText(QStringLiteral("Not said."), false);
        QCOMPARE(AgentChar->pendingRequests(), pending);
        w.InTutorial = false;
        player->FastForward = false;
        w.close();
        Frm_Tutorial::setHelperPath(QString());
    }

    // The space calculation plays its reaction and stops it at its end, also when it is over
    // before the reaction could start.
    void calculationReaction()
    {
        test::TestEnv env;
        ScriptedPrompter p;
        test::ErrorWindows errors;
        Frm_Main w;
        QVERIFY(w.Form_Load(services()));
        QVERIFY(QTest::qWaitFor([] { return AgentChar && AgentChar->Visible(); }));
        AgentChar->StopAll();
        QStringList played;
        connect(Agent(), &AgentControl::RequestComplete, this, [&](AgentRequest* r) {
            if (r->kind == AgentRequest::Kind::Play)
                played << r->animation;
        });
        QImage key(40, 30, QImage::Format_RGB888);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                key.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) % 256));
        const QString path = env.path(QStringLiteral("k.bmp"));
        QVERIFY(key.save(path, "BMP"));
        QCOMPARE(int(w.LoadKeyImg(path)), 0);
        w.Cmd_CalcSpace_Click();
        QVERIFY(w.Calculated);
        QCOMPARE(played, QStringList{QStringLiteral("Processing")});
        QCOMPARE(AgentChar->pendingRequests(), 0);
        w.close();
    }

    void noCharacterEndsTheProgram()
    {
        QTemporaryDir program;
        test::TestEnv env(program.path());
        ScriptedPrompter p;
        test::ErrorWindows errors;
        Frm_Main w;
        QVERIFY(!w.Form_Load(services()));
        QCOMPARE(errors.titles, QStringList{QStringLiteral("No Ms Agent was found.")});
        QCOMPARE(m_ended, 1);
    }
};

QTEST_MAIN(TestMainAssistant)
#include "tst_mainwindow_assistant.moc"
