#pragma once

#include "AgentControl.h"
#include "AssistantHost.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

namespace tvl {

struct AgentCharEntry {
    QString Name; // the file name without its last four characters
    QString File; // the file name inside the characters folder
    bool Loaded = false;
};

// The installed characters, the current one and its animation names (element 0 empty).
extern QList<AgentCharEntry> AgentCharList;
extern QPointer<AgentCharacter> AgentChar;
extern QStringList AgentAnimations;
// The request of the last speech.
extern QPointer<AgentRequest> aRequest;
// Tick count of the last tick at which a thought was due; ThoughtDue until the first one.
extern quint32 LastThought;
extern bool ThoughtDue;

// The control and the host of this run (neither owned); the control's events are connected
// to the handlers below. Passing null disconnects.
void setAgentControl(AgentControl* control);
AgentControl* Agent();
void setAssistantHost(AssistantHost* host);
AssistantHost* assistantHost();
// Forgets every character and the thinking state (a new main window, a test).
void ResetAgentState();

// The characters folder of the program data, and its files sorted by name.
QString AgentCharsFolder();
void FillAgentCharList(const QString& folder);

// The start-up's assistant steps: connect, list the characters, load the chosen one. False
// when the program must end (the reason has been reported).
bool StartAssistant(QWidget* owner);

quint8 LoadAgentChar(bool ShowChar);
// False with the reason when the character cannot be loaded.
bool PreloadAgentChar(const QString& Name, QString* error = nullptr);
void UnloadOtherAgentChars();
bool IsAgentCharLoaded(const QString& Name);
qint16 FindAgentChar(const QString& Name);

// Event handlers of the control.
void Agent_Command(const QString& characterId, const QString& name);
void Agent_Show(const QString& characterId, int cause);
void Agent_Hide(const QString& characterId, int cause);
void Agent_Move(const QString& characterId, int x, int y, int cause);
void Agent_RequestComplete(AgentRequest* request);

// Speech, idle moves, thoughts, reactions.
qint32 CalcAgentVolume(qint32 level);
qint32 CalcAgentSpeed(qint32 level);
QString SpeechTags();
void SpeakText(const QString& Text, bool WaitEnd = false, bool NoTags = false);
// Bounded: a lost completion report holds the caller at most a while past the speech's length.
void WaitSpeechEnd();
// Waits, with the same bound, for the last speech itself to end: a move or an animation queued
// ahead of it that completes first does not end this wait (it ends WaitSpeechEnd's).
void WaitLastSpeechEnd();
void PlayIdleAnimation();
void PlayAssistantReaction(const QStringList& Names, bool SessionLoadingSilences);
void Tmr_AgentThink_Timer();
// Opens the tutorial player with the character on its top edge and queues its welcome speech.
void StartTutorial();
// Makes the tutorial player (shown, owned by the main window); null when it could not start
// (it has reported why). Until one is installed the player cannot start.
void setTutorialOpener(std::function<QWidget*()> opener);

// Shutdown: stops and hides the character and waits (bounded) until it is hidden; then
// unloads the current character.
void HideAgentForExit();
void UnloadAgentChar();

// Lets events through until done() holds or timeoutMs have passed, sleeping between events.
// True when done() held.
bool WaitWithEvents(const std::function<bool()>& done, int timeoutMs);

} // namespace tvl
