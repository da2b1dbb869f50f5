#pragma once

#include "Keyboardhandler.h"
#include "Mdl_Opts.h"
#include "TutorialLessons.h"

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
class TutorialHost;
enum class HelperTrouble : quint8;

// What the player does to the world outside the main window: speech, the pointer, the helper
// program, the assistant's position, the clock. The real ones by default; tests record.
struct TutorialActions {
    std::function<void(const QString& text, bool waitEnd)> speak;
    std::function<void()> waitSpeech;
    std::function<void(int ms)> pause; // skipped while fast-forwarding or stopping
    std::function<void(int ms)> hold;  // always blocks
    std::function<bool(QPoint target, int delay, int step)> moveMouse;
    // kind: 0 click, 1 down, 2 up of the left button; 3 a right click
    std::function<void(int kind)> leftButton;
    std::function<bool(const QStringList& commands)> runHelper;
    std::function<bool()> waitHelper;
    std::function<void()> endHelper; // ends a helper still waiting for a dialog that did not come
    std::function<void()> stopHelper;                    // asks a helper at work to end, without waiting
    std::function<bool()> helperGaveUp;                  // the helper ended without playing all its commands
    std::function<HelperTrouble()> helperTrouble;        // what went wrong with it, for the user
    std::function<bool()> helperAtWork;                  // a helper runs, or its last keys may still come
    std::function<std::optional<QPoint>()> assistantPos; // nothing without a character
    std::function<int()> assistantWidth;
    std::function<int()> assistantHeight;
    std::function<void(QPoint to, bool jump)> moveAssistant;
    std::function<void()> stopAssistant;
    std::function<void()> pump;
    std::function<bool()> stopRequested;
    std::function<bool(QString* error)> ensureSamples;
    std::function<bool(bool on)> blockInput; // false when the input cannot be told apart
    // The window a target lies in, on the screen: brought to the front before the pointer goes
    // there; whether the screen shows it where the program has placed it (a window just
    // opened, or placed anew by a window manager, is not there yet); whether a click at a point
    // reaches it, nothing covering it there.
    std::function<void(QWidget* window)> bringToFront;
    // Above the other windows, the keyboard focus left where it is.
    std::function<void(QWidget* window)> raise;
    std::function<bool(QWidget* window)> windowShown;
    std::function<bool(QWidget* window, QPoint at)> clickReaches;
    // Whether the pointer and the helper can reach this program's windows: only on an X
    // display (X11, or XWayland), where they play their input.
    std::function<bool()> windowsOnX11;
    // While a lesson plays the desktop is asked not to go idle: the lesson's own input does not
    // count as the user's everywhere, and its screen must not lock under it.
    std::function<void(bool on)> keepAwake;

    // The helper's seams, the pauses and the stop test go through link, which outlives them.
    static TutorialActions real(const QString& helperPath, HelperLink& link);
};

// A small image button of the player, with its press and hover effects.
class TutorialButton;

// The "Tutorial Player": choose a lesson and a step, then Play or Stop. Playing hands the main
// window to the lesson (Lessons()): input is blocked, the player minimizes itself and the
// stop keys are watched; stopping gives everything back, the user's options included.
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
    bool isPlaying() const { return m_playing; }
    // From Play until the lesson has unwound and everything is given back.
    bool isLessonActive() const { return m_lessonActive; }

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
    qint32 MoveDelay = 1;
    qint32 MoveStep = 4;
    QString HelperCommands;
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
    // While a stopped lesson unwinds: closes the questions and dialogs its stop causes.
    bool eventFilter(QObject* watched, QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    friend class TutorialButton;
    void buildUi();
    void Form_Load();
    void fitLists();
    void HighlightButton(int Index);
    void StopByKeyboard();
    void Play();
    void PlayLessonPart();
    // One block; false when the lesson ended with it.
    bool playBlock(const LessonBlock& b);
    void applySetting(LessonSetting s);
    void pointAt(LessonTarget t);
    // Before a click on what was pointed at last: the pointer is still on the target and the
    // click reaches its window; otherwise the lesson stops (false) rather than click another
    // window.
    bool clickReady();
    void click(int kind);
    QStringList helperCommandsFor(const LessonBlock& b) const;
    bool stopping() const;
    // The helper gave up on its dialog, which nobody answers now: the lesson stops and says so.
    void helperFailed();
    // The lesson's window or state is gone from under it, or another window covers it: it
    // stops and says so.
    // NotShown: the screen never showed its window where the program has it (a window manager
    // that does not report where it puts windows); Unsettled: its window kept moving.
    enum class LostBy : quint8 { Closed, Covered, NoState, NotShown, Unsettled };
    void lost(LostBy why = LostBy::Closed);
    static QString lostStopText(LostBy why);
    // A question or dialog open that no helper at work is to answer: nobody can, input being
    // blocked. Once it has waited a few seconds the lesson stops and says what it met.
    void watchUnanswered();
    // The character out of the player's way once the lesson is over.
    void assistantOffPlayer();
    // Closes the dialogs and questions the lesson opened, so that their waits return.
    void closeLessonDialogs();
    // Closes, as they show, the questions and dialogs a stopped lesson still opens (eventFilter).
    void watchStopDialogs(bool on);
    static bool waitsInALoop(const QWidget* w);
    // The player's stopped look: caption, marker, no key watcher, window restored, assistant quiet.
    void showStopped();
    // Back from the minimized state the lesson left the player in, through the window manager too.
    void restoreFromMinimized();
    // Gives back input, window, session and options once the lesson has unwound; the tool
    // windows it opened close, unless the main window is going (closingDown).
    void restoreAfterLesson(bool closingDown = false);
    // The word on a stopped lesson, in front of whatever stopped it, with the player in front.
    void tellStop(const QString& text);
    void removeOutput(const QString& relative);
    void removeExtracted(const QString& relativeFolder);

    TutorialHost* m_host;
    std::unique_ptr<HelperLink> m_link;
    TutorialActions m_actions;
    std::unique_ptr<InputBlocker> m_blocker;
    // Readies the dialogs the lesson opens for the helper while a lesson plays.
    std::unique_ptr<HelperDialogPreparer> m_dialogs;
    bool m_playing = false;
    bool m_inPlay = false;
    bool m_lessonActive = false; // from Play until the lesson has unwound
    bool m_stopAsked = false;    // a stop that is not the keyboard's (Stop, a close, a lost window)
    bool m_lost = false;
    bool m_helperFailed = false;
    HelperTrouble m_helperTrouble{};
    // The captions the helper started last looks for (none: it addresses windows by id).
    QStringList m_helperCaptions;
    bool m_helperById = false;
    // The question or dialog open with nobody to answer it, and since when.
    QPointer<QWidget> m_unanswered;
    quint32 m_unansweredSince = 0;
    // The message that stopped the lesson, when it was one it did not expect.
    std::optional<QString> m_unexpected;
    // Looks at the helper while the lesson may be held inside the dialog the helper is to answer.
    QTimer* m_helperWatch = nullptr;
    // The tool windows open when the lesson started: they are the user's.
    QList<QPointer<QWidget>> m_userToolWindows;
    LostBy m_lostBy = LostBy::Closed;
    // What was pointed at last, and where.
    std::optional<LessonTarget> m_pointed;
    QPoint m_pointAt;
    bool m_closeAfterStop = false;
    std::optional<ProgramOptions> m_userOptions;
    QPoint m_savedAssistant;
    bool m_haveSavedAssistant = false;
    bool m_nextStep = false;
};

} // namespace tvl
