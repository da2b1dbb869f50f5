#pragma once

#include "Keyboardhandler.h"
#include "LessonRun.h"
#include "Mdl_Opts.h"
#include "TutorialLessons.h"
#include "TutorialSeams.h"

#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QTimer;

namespace tvl {

class HelperDialogPreparer;
class HelperLink;
class InputBlocker;
class LessonDialogCloser;
class LessonWatchdog;
class TutorialHost;

// A small image button of the player, with its press and hover effects.
class TutorialButton;

// The "Tutorial Player": choose a lesson and a step, then Play or Stop. Playing hands the main
// window to the lesson (a LessonRun of Lessons()): input is blocked, the player minimizes itself
// and the stop keys are watched; stopping gives everything back, the user's options included.
// The player only shows the lesson and takes the user's choices; the run plays it.
class Frm_Tutorial : public QWidget, public KeyboardHook {
    Q_OBJECT
    // Set by StartTutorial once the assistant's welcome is queued.
    Q_PROPERTY(bool inTalk MEMBER inTalk)
public:
    // host is not owned and must outlive the window.
    Frm_Tutorial(TutorialHost* host, QWidget* owner = nullptr, TutorialActions actions = {});
    ~Frm_Tutorial() override;

    // Checks the helper program and opens the player (or brings the open one to the front).
    // Null when the helper is missing or empty: the reason has been reported.
    static Frm_Tutorial* Open(TutorialHost* host, QWidget* owner, TutorialActions actions = {});
    static Frm_Tutorial* current();
    // Where the helper program is; the program's own folder unless a test says otherwise.
    static QString helperPath();
    static void setHelperPath(const QString& path);
    // The check made on loading: false when the helper program is missing, empty or unreadable;
    // the first two are reported, naming the helper's file.
    static bool checkHelper();
    // The link to this player's helper runs, with the stop request of its lessons.
    HelperLink& helperLink() const;

    void Img_Btn_Click(int Index);
    void Cmb_Lesson_Click();
    // Stops the lesson. Called from anywhere (a stop key inside a dialog's wait, a close, the
    // lesson itself), it only asks: the lesson unwinds, and what it used is given back once
    // nothing of it is left on the stack.
    void tStop();
    bool isPlaying() const { return m_run && m_run->playing(); }
    // From Play until the lesson has unwound and everything is given back.
    bool isLessonActive() const { return m_lessonActive; }
    // Whether the user's own keys and clicks are held back (while a lesson plays).
    bool isInputBlocked() const;

signals:
    // A lesson has unwound and everything it used is given back.
    void lessonEnded();

public:
    // KeyboardHook: both stop the lesson (debounced) and let the key pass.
    bool CaughtEscape() override;
    bool CaughtAltCtrlDel() override;

    // The window's fields.
    QString HelperPath;
    std::array<QPoint, 6> BtnPos{};
    bool inTalk = false;
    qint32 PartCounter = 0;
    qint16 ChosenStep = 0;
    quint32 LastStopTime = 0;
    bool FastForward = false; // while the steps before the chosen one are played

    QComboBox* Cmb_Lesson = nullptr;
    QComboBox* Cmb_Step = nullptr;
    std::array<QLabel*, 2> Lbl_Info{};
    std::array<QLabel*, 6> Img_Btn{}; // image buttons
    QFrame* Shp_CurBtn = nullptr;
    QFrame* Ln_Sel = nullptr;
    QTimer* Tmr_Flash = nullptr;

    static constexpr quint32 kStopDebounceMs = 3000;
    // The Until loops and the wait for a target's window give up only on a stop; a test may
    // bound them.
    static void setWaitBoundForTests(int ms);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    friend class TutorialButton;
    void buildUi();
    void Form_Load();
    void fitLists();
    void HighlightButton(int Index);
    void StopByKeyboard();
    // A close of the player asked by the window manager, seen before Qt: while a lesson plays
    // it is the lesson's stop (see closeEvent), also when a dialog of the lesson holds the
    // program and Qt would drop it. False otherwise: the request goes on to Qt.
    bool takeCloseRequest();
    // Stops the lesson and closes the player once it has unwound.
    void stopAndCloseAfter();
    void Play();
    // The checks before a lesson may start: an X display, the samples.
    bool readyToPlay();
    // Hands the main window to a new run: options kept, keys watched, input blocked.
    void beginLesson();
    // Gives everything back once the run has unwound, and tells why it stopped.
    void endLesson();
    // The player's stopped look: caption, marker, no key watcher, window restored, assistant quiet.
    void showStopped();
    // Back from the minimized state the lesson left the player in, through the window manager too.
    void restoreFromMinimized();
    // Gives back input, window, session and options once the lesson has unwound; the tool
    // windows it opened close, unless the main window is going (closingDown).
    void restoreAfterLesson(bool closingDown = false);
    void closeLessonToolWindows();
    // The word on a stopped lesson, in front of whatever stopped it, with the player in front.
    void tellStop(const QString& text);

    TutorialHost* m_host;
    // The helper runs outlive a lesson's run: a helper's last keys, and its end, may come after
    // the lesson has unwound.
    std::unique_ptr<HelperLink> m_link;
    TutorialActions m_actions;
    std::unique_ptr<InputBlocker> m_blocker;
    // Readies the dialogs the lesson opens for the helper while a lesson plays.
    std::unique_ptr<HelperDialogPreparer> m_dialogs;
    // The lesson playing, or the last one played (kept until the next: a stop may still be on
    // its way out of it).
    std::unique_ptr<LessonRun> m_run;
    LessonWatchdog* m_watchdog = nullptr;
    LessonDialogCloser* m_closer = nullptr;
    bool m_inPlay = false;
    bool m_lessonActive = false; // from Play until the lesson has unwound
    // The tool windows open when the lesson started: they are the user's.
    QList<QPointer<QWidget>> m_userToolWindows;
    bool m_closeAfterStop = false;
    std::optional<ProgramOptions> m_userOptions;
};

} // namespace tvl
