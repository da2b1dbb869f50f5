#pragma once

#include "Frm_Main.h"
#include "Frm_Tutorial.h"
#include "MainTutorialHost.h"
#include "Prompter.h"
#include "TutorialSamples.h"
#include "WidgetPrompter.h"

#include <QComboBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <utility>

// What a test's child process needs to play a lesson on the display it was given: the stage
// (samples, prompter, main window, player), a bound on a lesson that hangs, and checks made
// while the lesson plays. Each child prints what it saw for its parent to assert on.
namespace tvl::test {

// A player's own pieces of the lesson without its voice: every step, click, dialog and pause is
// played, the speech left out.
inline TutorialActions quietLessonActions()
{
    TutorialActions quiet;
    quiet.speech.speak = [](const QString&, bool) {};
    quiet.speech.waitSpeech = [] {};
    return quiet;
}

// Checks `ready` every `intervalMs` while events run; the first time it holds, stops and does
// `act`. Nothing more once `context` is gone.
class OnceWhen {
public:
    OnceWhen(QObject* context, int intervalMs, std::function<bool()> ready, std::function<void()> act)
    {
        QObject::connect(&m_timer, &QTimer::timeout, context,
                         [this, ready = std::move(ready), act = std::move(act)] {
                             if (!ready())
                                 return;
                             m_timer.stop();
                             act();
                         });
        m_timer.start(intervalMs);
    }
    void stop() { m_timer.stop(); }

private:
    QTimer m_timer;
};

// A lesson that hangs is stopped as a user would stop it, after `ms`, and counts as not
// finished.
class LessonBound {
public:
    LessonBound(Frm_Tutorial* player, int ms)
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, player, [this, player] {
            m_hung = true;
            player->tStop();
        });
        m_timer.start(ms);
    }
    void stop() { m_timer.stop(); }
    bool hung() const { return m_hung; }

private:
    QTimer m_timer;
    bool m_hung = false;
};

// The child's stage: the lesson's sample files, the prompter installed, the main window and the
// player. What it made goes when it ends (the player, then the main window), the prompter last.
// Each step prints why it failed.
class LessonStage {
public:
    LessonStage() = default;
    LessonStage(const LessonStage&) = delete;
    LessonStage& operator=(const LessonStage&) = delete;
    ~LessonStage()
    {
        delete m_player;
        delete m_window;
        WidgetPrompter::setOwner(nullptr);
        if (m_prompterSet)
            setPrompter(nullptr);
    }

    // Makes the samples, installs `prompter` and makes the main window, not yet shown.
    bool begin(Prompter& prompter)
    {
        QString error;
        if (!EnsureTutorialSamples(&error)) {
            std::printf("samples: %s\n", qPrintable(error));
            return false;
        }
        setPrompter(&prompter);
        m_prompterSet = true;
        m_window = new Frm_Main;
        // As the program does: its dialogs belong to the main window, whichever window is active.
        WidgetPrompter::setOwner(m_window);
        return true;
    }
    Frm_Main* mainWindow() const { return m_window; }
    MainTutorialHost* host() const
    {
        return m_window ? m_window->findChild<MainTutorialHost*>(QStringLiteral("MainTutorialHost"))
                        : nullptr;
    }

    bool showMainWindow()
    {
        m_window->show();
        if (QTest::qWaitForWindowExposed(m_window, 20000))
            return true;
        std::printf("main window not shown\n");
        return false;
    }

    // A player of the main window that plays without speech; not yet shown.
    Frm_Tutorial* openQuietPlayer()
    {
        m_player = new Frm_Tutorial(host(), m_window, quietLessonActions());
        return m_player;
    }
    // The player the program itself opened.
    void takePlayer(Frm_Tutorial* player) { m_player = player; }
    Frm_Tutorial* player() const { return m_player; }

    // Lesson 0..2 chosen in the player, and the step it starts from (a later one than 0:
    // fast-forwarded to it), counted from the end when negative (-1: the last).
    void choose(int lesson, int step)
    {
        m_player->Cmb_Lesson->setCurrentIndex(lesson);
        m_player->Cmb_Lesson_Click();
        m_player->Cmb_Step->setCurrentIndex(step < 0 ? m_player->Cmb_Step->count() + step : step);
    }

private:
    QPointer<Frm_Main> m_window;
    QPointer<Frm_Tutorial> m_player;
    bool m_prompterSet = false;
};

} // namespace tvl::test
