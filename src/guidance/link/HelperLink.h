#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

#include <ctime>

namespace tvl {

enum class Setting;

// The two values through which the tutorial and its helper program talk (section "Mentorvox"
// of the settings store). Each program reads them through a 100 ms cache.
enum class PlayerStatus : quint8 { Playing = 0, StopRequested = 1 };
// GaveUp: the helper ended without playing all its commands (a dialog it did not find in its
// find time, a key it could not type); the dialog it was meant to answer is nobody's then.
// NotAlone: it never played: an earlier helper still held the one-helper lock after its whole
// find time.
enum class HelperStatus : qint32 { NotStarted = 0, Running = 1, Finished = 2, GaveUp = 3, NotAlone = 4 };

// What went wrong with the helper started last, as the lesson tells the user.
enum class HelperTrouble : quint8 {
    None,
    GaveUp,     // it said so ("3")
    NotAlone,   // it said so ("4")
    NotStarted, // no word and no sign of life within its start time
    NoProgress, // alive, but no sign of progress for HelperStallBoundMs
    Ended,      // gone without a word
    TooLong,    // at work past HelperRunBoundMs
};

inline constexpr quint32 kLinkCacheMs = 100;

// "pStatus" and "hStatus" as one program sees them: each read through a cache of kLinkCacheMs,
// so the settings store is not read on every step of a move or every pass of a wait. Whoever
// talks over the link owns one: the lesson (through its HelperLink), and the helper program.
class LinkStatus {
public:
    quint8 ReadPStatus();
    qint32 ReadHStatus();
    bool IsStopRequested();
    // Writes "pStatus" and drops the cached value, so this program sees its own change at once.
    bool WritePStatus(PlayerStatus s);
    // The same for "hStatus", which the lesson writes only before it starts a helper.
    bool WriteHStatus(HelperStatus s);
    // The next read of "hStatus" goes to the store (a helper may have written it just before it
    // ended).
    void ForgetHStatus();
    // Forget both cached values.
    void Forget();

private:
    struct CachedValue {
        qint32 value = 0;
        quint32 time = 0;
        bool valid = false;
    };
    static qint32 readCached(CachedValue& c, Setting s);

    CachedValue m_pStatus;
    CachedValue m_hStatus;
};

// Lets events through (and sleeps a moment so a wait does not spin the processor).
void PumpEventsBriefly();

// How long a helper looks for each of its dialogs. The lesson decides it, not the helper: a
// dialog may take seconds to open on a loaded machine, and a helper that gives up leaves it
// open with nobody to answer it. The helper reads it from its environment (a test shortens it).
inline constexpr qint32 kHelperFindTimeoutMs = 30000;
inline constexpr char kHelperFindTimeVariable[] = "TARVELON_HELPER_FIND_MS";
// The lesson also tells the helper that it is the one starting it: a helper started any other
// way (by hand) plays nothing and touches no setting.
inline constexpr char kHelperStartedVariable[] = "TARVELON_HELPER_RUN";
bool HelperStartedByLesson();
// The helper's side: the find time its starter gave it, or fallback when none or not a number.
qint32 HelperFindTimeFromEnvironment(qint32 fallback);

// The helper shows that it is at work by touching a file of the lesson's, named in its
// environment, as it goes (at most every kHelperProgressEveryMs). A helper alive that has not
// touched it for HelperStallBoundMs is stuck (stopped, or hung in a call): the lesson does not
// wait its whole run bound for it.
inline constexpr char kHelperProgressVariable[] = "TARVELON_HELPER_PROGRESS";
inline constexpr quint32 kHelperProgressEveryMs = 200;
// Its longest quiet spell at work: the wait for its keys to be read (5 s), and a moment.
inline constexpr qint32 kHelperQuietMs = 6000;

// The helper's side of that file: touches the file its environment names (not more often than
// said above).
class HelperProgress {
public:
    void Show();

private:
    QByteArray m_path = qgetenv(kHelperProgressVariable);
    quint32 m_last = 0;
    bool m_shown = false;
};

// How long a helper asked to end may take to do so by its own bounds: the wait for its keys to
// be read and the pause that follows a wait that got no answer, twice over for a loaded
// machine. One that is still there after it is killed.
inline constexpr qint32 kHelperExitBoundMs = 2 * (5000 + 500);

// Whether keys injected now may be the helper's: from the start of the helper started last
// until a moment after this program has seen it ended, as its last keys can reach this program
// after it has ended (long after, when this program was held up meanwhile).
inline constexpr quint32 kHelperKeysSettleMs = 1500;

// The lesson's side of its helper runs: it starts the helper program, follows the run it
// started last (its process, its progress file, its word in "hStatus") and ends it. Only one
// helper may run at a time, so a link starts the next run only once the last one has ended.
class HelperLink {
public:
    // fastForward says whether the lesson fast-forwards now: its pauses are skipped and its
    // helper plays at the fast pace. Left out, it never does.
    explicit HelperLink(std::function<bool()> fastForward = {});
    HelperLink(const HelperLink&) = delete;
    HelperLink& operator=(const HelperLink&) = delete;

    LinkStatus& status() { return m_status; }

    // Blocks the thread for Ms milliseconds unless a stop is requested or the lesson
    // fast-forwards.
    void TutorialWait(qint32 Ms);

    // Starts the helper program with its command line as one argument, unless a stop is
    // requested. "hStatus" is set to "0" first, so the "2" an earlier run left cannot end the
    // wait for this one. False, with a reason, when nothing was started.
    bool RunHelper(const QString& helperPath, const QStringList& commands, QString* error = nullptr);

    void SetHelperFindTimeMs(qint32 ms); // 0 or less: kHelperFindTimeoutMs
    qint32 HelperFindTimeMs() const;
    qint32 HelperStallBoundMs() const; // its find time, and never less than kHelperQuietMs

    // How long a helper run may take in all, by its own bounds: its start (as long as its find
    // time: a machine loaded enough to open a dialog slowly starts a program slowly too), then
    // for each command the find time, the command's wait, the helper's waits for the focus and
    // for a covered window, its moves at their pace and its keys; then the wait for its keys to
    // be read. Moves and keys are counted generously, as a loaded machine plays them slower.
    qint32 HelperRunBoundMs(bool fastForward, const QStringList& commands) const;
    static qint32 RunBoundMs(qint32 findTimeMs, bool fastForward, const QStringList& commands);

    // Whether the helper started last has ended without playing all its commands: it reported
    // "3" or "4", it is gone without having reported "2", or it shows no progress any more.
    // False once this link has ended it itself.
    bool HelperGaveUp();
    // What HelperGaveUp or WaitHelperDone found wrong last; None since the last start.
    HelperTrouble LastHelperTrouble() const { return m_trouble; }

    // The progress file of the helper started last; empty when none could be made (no stall is
    // seen then).
    QString HelperProgressFile() const { return m_progress.file; }

    // Ends the helper started last when it is still at work (searching for a dialog that did
    // not come), and waits, letting events through, until it is gone: up to kHelperExitBoundMs,
    // after which it is killed. Starting a helper does this first, as only one may run at a time.
    void EndRunningHelper();
    // The same without the wait: for a stop, which must not let events through where it is
    // called.
    void AskRunningHelperToEnd();

    // Whether keys injected now may be the helper's (kHelperKeysSettleMs).
    bool HelperIsTyping();

    // Waits, letting events through, until the helper started last reports "2". The wait also
    // ends when that helper gave up or has ended without reporting, when it never reported "1"
    // nor showed progress within startTimeoutMs, when it shows no progress for
    // HelperStallBoundMs, or after timeoutMs in all (LastHelperTrouble says which). True only
    // for the helper's "2". Left out (or 0 or less), the bounds are the run's own: its find time
    // for the start, HelperRunBoundMs in all.
    bool WaitHelperDone(qint32 timeoutMs = 0, qint32 startTimeoutMs = 0);

private:
    bool fastForward() const { return m_fastForward && m_fastForward(); }
    bool startProcess(const QString& program, const QStringList& commands);
    void signalHelper(int sig);
    bool helperAlive();
    bool helperProgressing();
    void makeProgressFile();
    void dropProgressFile();
    HelperTrouble endedTrouble();
    HelperTrouble noted(HelperTrouble t);

    std::function<bool()> m_fastForward;
    LinkStatus m_status;
    qint32 m_findTimeMs = 0;
    HelperTrouble m_trouble = HelperTrouble::None;
    int m_runs = 0;

    // The helper started last.
    qint64 m_pid = 0;
    // When its process began, in the system's ticks since boot: an id the system has given to
    // another process since is not that helper's.
    qint64 m_started = -1;
    bool m_following = false; // a run whose end the lesson is to hear about
    qint32 m_runBoundMs = 0;
    qint32 m_runStartMs = 0; // the find time it was given, which bounds its start

    // The file that helper touches as it goes, the time it was last seen touched, and when this
    // link saw that change (or started the helper).
    struct Progress {
        QString file;
        timespec stamp{};
        quint32 seen = 0;
        quint32 read = 0;
        bool readValid = false;
        bool shown = false; // touched at least once since the start
    } m_progress;

    // When that helper was last known to run; once this link has seen it ended, the time it
    // did so.
    quint32 m_seen = 0;
    bool m_seenValid = false;
    bool m_endSeen = false;
};

} // namespace tvl
