#include "LessonWatchdog.h"

#include "Clock.h"
#include "Frm_cMsgBox.h"
#include "LessonRun.h"
#include "LessonStop.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QWidget>

namespace tvl {

namespace {

// How often the lesson looks whether its helper has given up.
constexpr int kHelperWatchMs = 200;
// How long a question or a dialog may stay open with no helper at work to answer it: a helper's
// click or key that closes it has arrived long before.
constexpr quint32 kUnansweredMs = 4000;

} // namespace

LessonWatchdog::LessonWatchdog(QWidget* player, const TutorialActions& actions)
    : QObject(player), m_player(player), m_actions(actions)
{
    m_timer.setInterval(kHelperWatchMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { look(); });
}

void LessonWatchdog::start(LessonRun* run)
{
    m_run = run;
    m_unanswered.clear();
    m_timer.start();
}

void LessonWatchdog::stop()
{
    m_timer.stop();
    m_unanswered.clear();
    m_run = nullptr;
}

void LessonWatchdog::look()
{
    if (!m_run)
        return;
    if (m_actions.helper.gaveUp())
        m_run->helperFailed();
    else
        watchUnanswered();
}

void LessonWatchdog::watchUnanswered()
{
    if (m_run->stopping()) {
        m_unanswered.clear();
        return;
    }
    QWidget* open = nullptr;
    auto isMessage = [](const QWidget* w) {
        return qobject_cast<const Frm_cMsgBox*>(w) || qobject_cast<const QMessageBox*>(w);
    };
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != m_player && w->isVisible() && WaitsInALoop(w)) {
            // A message over a dialog is what holds the lesson, and what the user is told.
            if (!open || !isMessage(open))
                open = w;
            if (m_run->helperAnswers(w))
                return void(m_unanswered.clear());
        }
    if (!open) {
        m_unanswered.clear();
        return;
    }
    if (m_unanswered != open) {
        m_unanswered = open;
        m_unansweredSince = clock().tickCount();
        return;
    }
    if (ticksSince(m_unansweredSince) < kUnansweredMs)
        return;
    // A message says what went wrong: the user is told what it said. A dialog left open by a
    // helper that has ended is one the lesson could not answer.
    QString text;
    if (const auto* box = qobject_cast<const Frm_cMsgBox*>(open))
        text = box->Lbl_Msg->text();
    else if (const auto* qbox = qobject_cast<const QMessageBox*>(open))
        text = qbox->text();
    qWarning("tutorial: \"%s\" is open with nobody to answer it", qPrintable(open->windowTitle()));
    m_unanswered.clear();
    m_run->unanswered(text);
}

} // namespace tvl
