#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace tvl {

// The two values through which the tutorial and its helper program talk (section "Mentorvox"
// of the settings store). Each program reads them through a 100 ms cache.
enum class PlayerStatus : quint8 { Playing = 0, StopRequested = 1 };
enum class HelperStatus : qint32 { NotStarted = 0, Running = 1, Finished = 2 };

inline constexpr quint32 kLinkCacheMs = 100;

// Set by the lesson player while a lesson fast-forwards.
extern bool FastForward;

quint8 ReadPStatus();
qint32 ReadHStatus();
bool IsStopRequested();
// Writes "pStatus" and drops the cached value, so this program sees its own change at once.
bool WritePStatus(PlayerStatus s);
// Forget both cached values (a test, or a new helper run).
void ResetLinkCache();

// Blocks the thread for Ms milliseconds unless a stop is requested or the lesson fast-forwards.
void TutorialWait(qint32 Ms);

// Lets events through (and sleeps a moment so a wait does not spin the processor).
void PumpEventsBriefly();

// Starts the helper program with its command line as one argument, unless a stop is requested.
// "hStatus" is set to "0" first, so the "2" an earlier run left cannot end the wait for this one.
// False, with a reason, when nothing was started.
bool RunHelper(const QString& helperPath, const QStringList& commands, QString* error = nullptr);

// Ends the helper started last when it is still at work (searching for a dialog that did not
// come), and waits, letting events through, until it is gone. Starting a helper does this
// first, as only one may run at a time.
void EndRunningHelper();
// The same without the wait: for a stop, which must not let events through where it is called.
void AskRunningHelperToEnd();

// Whether keys injected now may be the helper's: from the start of the helper started last
// until a moment after it was last seen running, as its last keys can reach this program after
// it has ended.
inline constexpr quint32 kHelperKeysSettleMs = 1500;
bool HelperIsTyping();

// Waits, letting events through, until the helper started last reports "2". The wait also ends
// when that helper has ended without reporting, when it never reported "1" within
// startTimeoutMs, or after timeoutMs in all. True only for the helper's "2".
inline constexpr qint32 kHelperStartTimeoutMs = 10000;
inline constexpr qint32 kHelperTimeoutMs = 120000;
bool WaitHelperDone(qint32 timeoutMs = kHelperTimeoutMs, qint32 startTimeoutMs = kHelperStartTimeoutMs);

} // namespace tvl
