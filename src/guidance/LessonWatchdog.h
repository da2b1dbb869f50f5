#pragma once

#include "TutorialSeams.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace tvl {

class LessonRun;

// Looks, while a lesson plays, at what its own waits cannot see: a helper that has given up on
// its dialog, and a question or dialog that nobody answers (input being blocked, nobody can).
// A timer, not the lesson's waits: a dialog the helper gave up on holds the lesson inside the
// dialog's loop, where only events come.
class LessonWatchdog : public QObject {
public:
    // player is left out of the windows looked at; actions must outlive this.
    LessonWatchdog(QWidget* player, const TutorialActions& actions);

    void start(LessonRun* run);
    void stop();

private:
    void look();
    // A question or dialog open that no helper at work is to answer: once it has waited a few
    // seconds the lesson stops and says what it met.
    void watchUnanswered();

    QWidget* m_player;
    const TutorialActions& m_actions;
    LessonRun* m_run = nullptr;
    QTimer m_timer;
    // The question or dialog open with nobody to answer it, and since when.
    QPointer<QWidget> m_unanswered;
    quint32 m_unansweredSince = 0;
};

} // namespace tvl
