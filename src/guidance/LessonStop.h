#pragma once

#include "TutorialSeams.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace tvl {

// What waits in a loop of its own (a modal dialog, a question); the windows the lesson works in
// (the options, the converter) close when the lesson is given back.
bool WaitsInALoop(const QWidget* w);

// Closes the questions and dialogs a stopped lesson opened, so that their waits return, and, as
// they show, those it still opens until it has unwound (what the closed dialogs' handlers show
// on their way out, "No file was selected.").
class LessonDialogCloser : public QObject {
public:
    using QObject::QObject;
    // Newest first: a question over a file dialog is closed before the dialog. Watches from then on.
    void closeAll();
    // Installed once however often a stop asks for it.
    void watch(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};

// While the word on a stopped lesson is open: the box it comes in stays above every other
// window (the one that covered the lesson may be kept on top), and the player, minimized
// while the lesson played, stands in front of the main window again. Window managers place a
// window that appears without the user's input below the active one, so the box is brought to
// the front as the user would, until it is seen on top. A box that belongs to the main window
// takes the main window along, so the player is raised after it, leaving the box the focus,
// and again whenever the main window has come over it; the box's place above every window
// keeps it over the player.
class StopNoticeInFront final : public QObject {
public:
    StopNoticeInFront(QWidget* player, const TutorialActions& actions);
    ~StopNoticeInFront() override;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void keepInFront();
    bool playerAboveBoxOwner() const;

    QPointer<QWidget> m_player;
    QPointer<QWidget> m_box;
    const TutorialScreen m_screen;
    QTimer m_timer;
    QElapsedTimer m_shown;
    int m_steadyLooks = 0;
};

} // namespace tvl
