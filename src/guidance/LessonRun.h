#pragma once

#include "AssistantPlacement.h"
#include "TutorialLessons.h"
#include "TutorialSeams.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace tvl {

class TutorialHost;
enum class HelperTrouble : quint8;

// The run of one lesson: its steps' blocks played from a chosen step (those before it
// fast-forwarded), the pointer taken to the host's targets and clicked there, the helper started
// and waited for, the bounds of every wait, and why the lesson stopped. It shows nothing itself:
// whoever plays it (the player) is told the step and asked to stop through a View, so that a
// test can drive a run without the player.
class LessonRun {
public:
    struct View {
        std::function<void(int step)> showStep; // the step now playing
        std::function<void()> playing;          // a part begins
        // The lesson must stop: whoever shows it stops it (and calls requestStop while the
        // lesson still holds the main window).
        std::function<void()> stop;
        // The steps before the chosen one play at once and silently; the one after plays as usual.
        std::function<void(bool on)> fastForwarding;
    };

    // host and actions are not owned and must outlive the run.
    LessonRun(TutorialHost* host, const TutorialActions& actions, int lesson, View view);

    // Plays from chosenStep until the lesson's end, a stop, or a lost window.
    void play(int chosenStep);

    // The run ends at the next block (a Stop, or the player shown stopped).
    void halt() { m_playing = false; }
    // A stop from outside while the lesson may be waiting deep below (in a dialog it opened, in a
    // question): its waits end, the user's input is free again, and a helper at work is asked
    // to end (it would go on typing into whatever has the focus once its dialog is gone: it
    // looks at "pStatus" only while it moves the pointer).
    void requestStop();
    // What a click of the lesson still opens while it is given back is nobody's to answer.
    void markStopAsked() { m_stopAsked = true; }
    bool playing() const { return m_playing; }
    bool stopAsked() const { return m_stopAsked; }
    bool stopping() const;

    // The helper gave up on its dialog, which nobody answers now: the lesson stops and says so.
    void helperFailed();
    // A question or dialog stayed open with nobody to answer it: its text when it is a
    // message (the user is told what it said), empty for a dialog a helper left open.
    void unanswered(const QString& messageText);
    // Whether the helper at work is the one to answer this dialog (within its find time).
    bool helperAnswers(const QWidget* dialog) const;

    // The word on a lesson that did not end as planned and was not stopped by the user; none
    // otherwise.
    std::optional<QString> stopWord() const;

    // The Until loops and the wait for a target's window give up only on a stop; a test may
    // bound them (-1: no test bound).
    static void setWaitBoundForTests(int ms);

    // The pace of the pointer and of the helper's moves: slow while playing, at once while
    // fast-forwarding.
    qint32 MoveDelay = 1;
    qint32 MoveStep = 4;
    // The command line the helper was started with last.
    QString HelperCommands;

private:
    // The lesson's window or state is gone from under it, or another window covers it: it
    // stops and says so.
    // NotShown: the screen never showed its window where the program has it (a window manager
    // that does not report where it puts windows); Unsettled: its window kept moving.
    enum class LostBy : quint8 { Closed, Covered, NoState, NotShown, Unsettled };

    // One part; false when the lesson ended with it.
    bool playPart(int step, int part);
    void enterStep(int step, int chosenStep);
    void setFastForward(bool on);
    // One block; false when the lesson ended with it.
    bool playBlock(const LessonBlock& b);
    void playTalk(const LessonBlock& b);
    void playPointer(const LessonBlock& b);
    void startHelper(const LessonBlock& b);
    void waitUntil(LessonCondition c);
    void awaitCalculation();
    void applySetting(LessonSetting s);
    void pointAt(LessonTarget t);
    // Before a click on what was pointed at last: the pointer is still on the target and the
    // click reaches its window; otherwise the lesson stops (false) rather than click another
    // window.
    bool clickReady();
    // Gives the target up once its window has not settled within the bound.
    bool outOfTime(quint32 since, const char* what, LostBy why);
    void reportCovered(const QWidget* window, const QWidget* modal);
    void click(int kind);
    QStringList helperCommandsFor(const LessonBlock& b) const;
    void lost(LostBy why = LostBy::Closed);
    static QString lostStopText(LostBy why);
    void removeOutput(const QString& relative);
    void removeExtracted(const QString& relativeFolder);

    TutorialHost* m_host;
    const TutorialActions& m_actions;
    const int m_lesson;
    View m_view;
    AssistantPlacement m_assistant;
    int m_step = 0;
    bool m_playing = true;
    bool m_fastForward = false;
    bool m_stopAsked = false; // a stop that is not the keyboard's (Stop, a close, a lost window)
    bool m_nextStep = false;
    bool m_lost = false;
    LostBy m_lostBy = LostBy::Closed;
    bool m_helperFailed = false;
    HelperTrouble m_helperTrouble{};
    // The message that stopped the lesson, when it was one it did not expect.
    std::optional<QString> m_unexpected;
    // The captions the helper started last looks for (none: it addresses windows by id).
    QStringList m_helperCaptions;
    bool m_helperById = false;
    // What was pointed at last, and where.
    std::optional<LessonTarget> m_pointed;
    QPoint m_pointAt;
};

} // namespace tvl
