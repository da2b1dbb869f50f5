#include "Mdl_Agent.h"

#include "AppPaths.h"
#include "Clock.h"
#include "Frm_Error.h"
#include "Frm_Tutorial.h"
#include "Mdl_Main.h"
#include "Mdl_Opts.h"
#include "Prompter.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace tvl {

QList<AgentCharEntry> AgentCharList;
QPointer<AgentCharacter> AgentChar;
QStringList AgentAnimations{QString()};
QPointer<AgentRequest> aRequest;
quint32 LastThought = 0;
bool ThoughtDue = true;

namespace {

QPointer<AgentControl> g_agent;
AssistantHost* g_host = nullptr;
QList<QMetaObject::Connection> g_connections;
// When the last speech may at the latest be reported complete (see WaitSpeechEnd).
QDeadlineTimer g_speechDeadline;

constexpr int kHideWaitMs = 5000;
constexpr int kShowWaitMs = 3000;

bool stopRequested()
{
    return g_host && g_host->isStopRequested();
}
bool fastForwarding()
{
    return g_host && g_host->fastForward();
}

QSize screen()
{
    return g_host ? g_host->screenSize() : AssistantHost::screenSizeOfPrimary();
}

// The stored place, moved as little as needed for the whole character to be on the screen: it
// was stored on another screen, perhaps a larger one.
QPoint wholeOnScreen(const AgentCharacter* c, QPoint at)
{
    const QSize s = screen();
    const int maxLeft = std::max(0, s.width() - c->Width());
    const int maxTop = std::max(0, s.height() - c->Height());
    return QPoint(std::clamp(at.x(), 0, maxLeft), std::clamp(at.y(), 0, maxTop));
}

void fillAnimations(const AgentCharacter* c)
{
    AgentAnimations = QStringList{QString()};
    if (c)
        AgentAnimations += c->AnimationNames();
}

} // namespace

QSize AssistantHost::screenSize() const
{
    return screenSizeOfPrimary();
}

QSize AssistantHost::screenSizeOfPrimary()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->size() : QSize(1024, 768);
}

void setAgentControl(AgentControl* control)
{
    for (const auto& c : g_connections)
        QObject::disconnect(c);
    g_connections.clear();
    g_agent = control;
    if (!control)
        return;
    g_connections << QObject::connect(control, &AgentControl::Command, control, &Agent_Command)
                  << QObject::connect(control, &AgentControl::Show, control, &Agent_Show)
                  << QObject::connect(control, &AgentControl::Hide, control, &Agent_Hide)
                  << QObject::connect(control, &AgentControl::Move, control, &Agent_Move)
                  << QObject::connect(control, &AgentControl::RequestComplete, control,
                                      &Agent_RequestComplete);
}

AgentControl* Agent()
{
    return g_agent;
}
void setAssistantHost(AssistantHost* host)
{
    g_host = host;
}
AssistantHost* assistantHost()
{
    return g_host;
}

void ResetAgentState()
{
    AgentCharList.clear();
    AgentChar.clear();
    AgentAnimations = QStringList{QString()};
    aRequest.clear();
    LastThought = 0;
    ThoughtDue = true;
    g_speechDeadline = QDeadlineTimer();
}

// ---- Character list and loading ----

QString AgentCharsFolder()
{
    return AppPaths::programFile(QStringLiteral("characters"));
}

void FillAgentCharList(const QString& folder)
{
    AgentCharList.clear();
    // Sorted by name, so that entry 0 (the fallback character) is the same on every run; hidden
    // files are a file manager's leftovers, not characters (the options' list leaves them out too).
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString& f : files)
        AgentCharList.append({f.left(std::max<qsizetype>(0, f.size() - 4)), f, false});
}

qint16 FindAgentChar(const QString& Name)
{
    const QString wanted = Name.toLower();
    for (int i = 0; i < AgentCharList.size(); ++i)
        if (AgentCharList[i].Name.toLower() == wanted)
            return qint16(i);
    return -1;
}

bool IsAgentCharLoaded(const QString& Name)
{
    for (const AgentCharEntry& e : AgentCharList)
        if (e.Name == Name && e.Loaded)
            return true;
    return false;
}

namespace {

void addPopupCommands(AgentCharacter* c)
{
    static const char* const commands[][2] = {
        {"makemove", "Make a &Move!"},   {"stopall", "Stop Current Action"},
        {"openhelpc", "Help &Contents"}, {"openhelps", "Help &Search"},
        {"openoptions", "&Options"},     {"openaoptions", "&Assistant Options"}};
    for (const auto& cmd : commands)
        c->Commands.Add(QString::fromLatin1(cmd[0]), QString::fromLatin1(cmd[1]));
}

QString g_lastLoadError;

} // namespace

quint8 LoadAgentChar(bool ShowChar)
{
    AgentControl* agent = g_agent;
    if (!agent || AgentCharList.isEmpty())
        return 1;
    int i = FindAgentChar(Opts.AgentChars);
    if (i < 0) {
        Opts.AgentChars = AgentCharList[0].Name;
        Opts.AgentCharFile = AgentCharList[0].File;
        i = FindAgentChar(Opts.AgentChars);
    }
    if (AgentCharList[i].Loaded) {
        AgentCharacter* c = agent->Item(Opts.AgentChars);
        if (!c)
            return 1;
        AgentChar = c;
        c->MoveTo(Opts.AgentLeft, Opts.AgentTop);
        c->LanguageID = 1033;
        c->SoundEffectsOn = Opts.AgentSoundsOn;
        return 0;
    }
    if (!agent->Load(Opts.AgentChars, Opts.AgentCharFile, &g_lastLoadError))
        return 1;
    AgentCharList[i].Loaded = true;
    AgentCharacter* c = agent->Item(Opts.AgentChars);
    AgentChar = c;
    fillAnimations(c);
    c->LanguageID = 1033;
    c->AutoPopupMenu = true;
    addPopupCommands(c);
    const QPoint at = wholeOnScreen(c, QPoint(Opts.AgentLeft, Opts.AgentTop));
    c->MoveTo(at.x(), at.y(), 0);
    c->SoundEffectsOn = Opts.AgentSoundsOn;
    if (ShowChar || Opts.ShowAgent)
        c->Show(false);
    return 0;
}

bool PreloadAgentChar(const QString& Name, QString* error)
{
    const int i = FindAgentChar(Name);
    if (i < 0 || !g_agent) {
        if (error)
            *error = QStringLiteral("The character \"%1\" is not installed.").arg(Name);
        return false;
    }
    if (AgentCharList[i].Loaded)
        return true;
    const AgentCharEntry e = AgentCharList[i];
    if (!g_agent->Load(e.Name, e.File, error))
        return false;
    AgentCharList[i].Loaded = true;
    fillAnimations(AgentChar);
    AgentCharacter* c = g_agent->Item(e.Name);
    c->LanguageID = 1033;
    c->AutoPopupMenu = true;
    c->SoundEffectsOn = true;
    return true;
}

void UnloadOtherAgentChars()
{
    for (AgentCharEntry& e : AgentCharList)
        if (e.Name != Opts.AgentChars && e.Loaded) {
            if (g_agent)
                g_agent->Unload(e.Name);
            e.Loaded = false;
        }
}

bool StartAssistant(QWidget* owner)
{
    if (!g_agent)
        return false;
    g_agent->setConnected(true);
    if (!g_agent->Connected())
        ReportError(QStringLiteral("Unable to Connect to the Ms Agent Server"),
                    QStringLiteral("Ms Agent was unable to connect to the Ms Agent Server."), QString(), 0,
                    false, true, owner);
    FillAgentCharList(AgentCharsFolder());
    if (AgentCharList.isEmpty()) {
        ReportError(QStringLiteral("No Ms Agent was found."),
                    QStringLiteral("Unable to find an Ms Agent. Install one and try again."), QString(), 0,
                    false, true, owner);
        return false;
    }
    g_lastLoadError.clear();
    if (LoadAgentChar(false) != 0) {
        // The reason (a damaged file, a missing animation) goes with the report.
        ReportError(QStringLiteral("Unable to load Ms Agent."),
                    QStringLiteral("Could not load the Ms Agent. Install one and try again."),
                    g_lastLoadError, g_lastLoadError.isEmpty() ? 0 : 1, false, true, owner);
        return false;
    }
    return true;
}

// ---- Events ----

void Agent_Command(const QString&, const QString& name)
{
    if (name == QLatin1String("makemove"))
        PlayIdleAnimation();
    else if (name == QLatin1String("stopall")) {
        if (AgentChar)
            AgentChar->StopAll();
    } else if (name == QLatin1String("openhelpc")) {
        if (g_host)
            g_host->openHelpContents();
    } else if (name == QLatin1String("openhelps")) {
        if (g_host)
            g_host->openHelpSearch();
    } else if (name == QLatin1String("openoptions")) {
        if (g_host)
            g_host->showOptions(QString());
    } else if (name == QLatin1String("openaoptions")) {
        if (g_host)
            g_host->showOptions(QStringLiteral("Assistant"));
    }
}

void Agent_Show(const QString&, int)
{
    if (g_host && !Opts.DisAThoughts && g_host->thinkTimer())
        g_host->thinkTimer()->start();
    if (!AgentChar)
        return;
    const QSize s = screen();
    int L = AgentChar->Left();
    int T = AgentChar->Top();
    bool moved = false;
    if (L < 0) {
        L = 0;
        moved = true;
    }
    if (T < 0) {
        T = 0;
        moved = true;
    }
    if (L > s.width()) {
        L = s.width() - AgentChar->Width();
        moved = true;
    }
    if (T > s.height()) {
        T = s.height() - AgentChar->Height();
        moved = true;
    }
    if (moved)
        AgentChar->MoveTo(L, T);
}

void Agent_Hide(const QString&, int)
{
    if (g_host && g_host->thinkTimer())
        g_host->thinkTimer()->stop();
}

void Agent_Move(const QString& characterId, int, int, int)
{
    if (!AgentChar)
        return;
    const QSize s = screen();
    const double W = s.width();
    const double H = s.height();
    if (AgentChar->Left() < -50)
        AgentChar->setLeft(-50);
    else if (AgentChar->Left() >= W - 80)
        AgentChar->setLeft(int(std::lround(W - 80)));
    if (AgentChar->Top() < -50)
        AgentChar->setTop(-50);
    else if (AgentChar->Top() >= H - 80)
        AgentChar->setTop(int(std::lround(H - 80)));
    if (characterId == Opts.AgentChars) {
        Opts.AgentLeft = AgentChar->Left();
        Opts.AgentTop = AgentChar->Top();
    }
}

void Agent_RequestComplete(AgentRequest*)
{
    if (g_host)
        g_host->setRequestDone(true);
}

// ---- Speech ----

qint32 CalcAgentVolume(qint32 level)
{
    return level < 1 ? 1 : qint32(std::min<qint64>(qint64(level) * 6553, 65530));
}

qint32 CalcAgentSpeed(qint32 level)
{
    return level < 1 ? 0 : qint32(std::min<qint64>(qint64(level) * 10 + 100, 200));
}

QString SpeechTags()
{
    return QStringLiteral("\\Vol=") + QString::number(CalcAgentVolume(Opts.aVolume)) +
           QStringLiteral("\\\\Spd=") + QString::number(CalcAgentSpeed(Opts.aSpeechSpeed)) +
           QStringLiteral("\\");
}

void SpeakText(const QString& Text, bool WaitEnd, bool NoTags)
{
    if (stopRequested() || fastForwarding())
        return;
    if (!AgentChar)
        return;
    const QString prefix = NoTags ? QString() : SpeechTags();
    if (g_host)
        g_host->setRequestDone(false);
    // What is queued ahead and the sentence itself at a slow pace, with room to spare.
    const qint64 bound = 5000 + qint64(Text.size()) * 150 + qint64(AgentChar->pendingRequests()) * 4000;
    const qint64 left = g_speechDeadline.hasExpired() ? 0 : g_speechDeadline.remainingTime();
    g_speechDeadline.setRemainingTime(std::max(bound, left + qint64(Text.size()) * 150 + 2000));
    aRequest = AgentChar->Speak(prefix + Text);
    if (WaitEnd)
        WaitSpeechEnd();
}

bool WaitWithEvents(const std::function<bool()>& done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Each pass sleeps until an event arrives; this timer is one, so the deadline is seen in
    // time. No core is spun meanwhile.
    QTimer wake;
    wake.start(50);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

namespace {

// Lets events through until over() holds, a stop is asked for or the speech's time is up.
void waitForSpeech(const std::function<bool()>& over)
{
    if (stopRequested() || fastForwarding() || !g_host)
        return;
    const qint64 left = g_speechDeadline.hasExpired() ? 0 : g_speechDeadline.remainingTime();
    WaitWithEvents([&over] { return over() || stopRequested(); }, int(std::max<qint64>(left, 1)));
}

} // namespace

void WaitSpeechEnd()
{
    waitForSpeech([] { return !g_host || g_host->requestDone(); });
}

void WaitLastSpeechEnd()
{
    const QPointer<AgentRequest> speech(aRequest);
    // A completed request is deleted soon after its report; either way it is over.
    waitForSpeech([&speech] {
        return !speech || speech->status == AgentRequest::Status::Complete ||
               speech->status == AgentRequest::Status::Interrupted ||
               speech->status == AgentRequest::Status::Failed;
    });
}

void PlayIdleAnimation()
{
    if (!AgentChar)
        return;
    int n = 0;
    for (int i = 1; i < AgentAnimations.size(); ++i)
        if (AgentAnimations[i].left(4).toLower() == QLatin1String("idle"))
            ++n;
    if (n == 0)
        return;
    const int k = RandomInt(0, n - 1);
    int seen = 0;
    for (int i = 1; i < AgentAnimations.size(); ++i) {
        if (AgentAnimations[i].left(4).toLower() != QLatin1String("idle"))
            continue;
        if (seen++ == k) {
            AgentChar->Get(QStringLiteral("Animation"), AgentAnimations[i], false);
            AgentChar->Stop();
            AgentChar->Play(AgentAnimations[i]);
            return;
        }
    }
}

void PlayAssistantReaction(const QStringList& Names, bool SessionLoadingSilences)
{
    if (!AgentChar || !AgentChar->Visible())
        return;
    if (g_host && g_host->inTutorial())
        return;
    if (SessionLoadingSilences && g_host && g_host->loadingSession())
        return;
    AgentChar->Stop();
    for (const QString& n : Names)
        AgentChar->Play(n);
}

void Tmr_AgentThink_Timer()
{
    const quint32 threshold = quint32(RandomInt(300000, 1200000));
    const quint32 now = clock().tickCount();
    const quint32 elapsed = now - LastThought; // modulo 2^32
    // The tick counter starts with the program: the first thought is due at the first tick,
    // not once the program has run for the threshold.
    if (!ThoughtDue && elapsed < threshold)
        return;
    if (!(g_host && g_host->inTutorial()) && AgentChar) {
        const QStringList tips = g_host ? g_host->dailyTips() : QStringList();
        // Without tips there is nothing to suggest: the character stays quiet.
        if (tips.size() > 1) {
            AgentChar->Play(QStringLiteral("Suggest"));
            AgentChar->Think(tips[RandomInt(1, int(tips.size()) - 1)]);
        }
    }
    LastThought = now;
    ThoughtDue = false;
}

namespace {
std::function<QWidget*()> g_tutorialOpener;

// A window's place with its frame. One just shown is framed by the window manager only a
// moment later: until then it is taken to get the frame its owner has.
QRect outerPlace(const QWidget* w)
{
    const QRect frame = w->frameGeometry();
    const QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
    if (frame != w->geometry() || !owner || !owner->isVisible())
        return frame;
    const QRect o = owner->frameGeometry(), inner = owner->geometry();
    return frame.adjusted(o.left() - inner.left(), o.top() - inner.top(), o.right() - inner.right(),
                          o.bottom() - inner.bottom());
}
// Whether a window moved to `to` is there: its frame, or (when the window manager framed it only
// after the move) its inside.
bool atPlace(const QWidget* w, QPoint to)
{
    return w->frameGeometry().topLeft() == to || w->geometry().topLeft() == to;
}
} // namespace

void setTutorialOpener(std::function<QWidget*()> opener)
{
    g_tutorialOpener = std::move(opener);
}

void StartTutorial()
{
    // The player may be closed, and deleted, while the character is awaited below.
    QPointer<QWidget> player = g_tutorialOpener ? g_tutorialOpener() : nullptr;
    if (!player) {
        if (g_tutorialOpener)
            return; // the player reported why it could not start
        // No player in this build: the helper check the player makes on loading, then a plain word.
        if (Frm_Tutorial::checkHelper())
            prompter().message(
                QStringLiteral("The Tutorial Lessons are not available in this version of Tarvelon."),
                MsgIcon::Information, MsgButtons::Ok, QStringLiteral("Tarvelon"));
        return;
    }
    if (!AgentChar)
        return;
    const QSize s = screen();
    // 100 and 540 twips from the right and bottom edges.
    const QPoint to(s.width() - player->width() - 7, s.height() - player->height() - 36);
    QPointer<AgentCharacter> c(AgentChar);
    // The character stands on the player's top edge, over its right edge by 25 pixels. It goes
    // there at once, before it shows and ahead of what it still has to do: a move queued behind
    // the start-up's welcome would leave it for half a minute where it stood, often over the
    // player's buttons, which is where both are placed by default.
    const QPoint stood(c->Left(), c->Top());
    const auto standing = [&c, &player, to] {
        QRect g = outerPlace(player);
        // Until the window system has the player where it was put, it reads where the window
        // manager first had it.
        if (!atPlace(player, to))
            g.moveTopLeft(to);
        return QPoint(g.left() + g.width() - c->Width() + 25, g.top() - c->Height());
    };
    // Out of the way before the player comes under it: the window system takes the two moves
    // in the order they are asked, and a look between them would find the player covered.
    c->placeAt(standing());
    player->move(to);
    c->Show();
    // Until the character shows and the window manager has framed the player where it was put:
    // its title bar is part of the edge the character stands on.
    WaitWithEvents(
        [&c, &player, to] {
            return !c || !player ||
                   (c->Visible() && player->windowHandle() && player->windowHandle()->isExposed() &&
                    atPlace(player, to));
        },
        kShowWaitMs);
    if (!c)
        return;
    if (!player) {
        c->placeAt(stood); // no player to stand on: back where the user had it
        return;
    }
    const QPoint at = standing();
    c->placeAt(at);
    // Queued as any move, so that the place is reported (and kept) when its turn comes.
    c->MoveTo(at.x(), at.y());
    if (Opts.SkipTutorialWS)
        return;
    for (const char* line :
         {"Welcome to the Tutorial Lessons, of Tarvelon.",
          "In these Tutorial Lessons, you will view and learn, the basic steps required, to Encrypt, Decrypt "
          "or Edit, "
          "Encrypted Contents in Images.",
          "Each Tutorial Lesson, has a duration of about 10 or 5 minutes accordingly.",
          "In the case you want to change the Speed, Volume or any other option related to my behaviour and "
          "speech, "
          "you can perform it from the Assistant Options.",
          "You may select a Lesson and click on the Play button, whenever you are ready to begin."})
        SpeakText(QString::fromLatin1(line));
    player->setProperty("inTalk", true);
}

// ---- Shutdown ----

void HideAgentForExit()
{
    AgentCharacter* c = AgentChar;
    if (!c)
        return;
    c->StopAll();
    c->Hide();
    QPointer<AgentCharacter> guard(c);
    WaitWithEvents([&guard] { return !guard || !guard->Visible(); }, kHideWaitMs);
}

void UnloadAgentChar()
{
    if (g_agent)
        g_agent->Unload(Opts.AgentChars);
    const int i = FindAgentChar(Opts.AgentChars);
    if (i >= 0 && AgentCharList[i].Name == Opts.AgentChars)
        AgentCharList[i].Loaded = false;
}

} // namespace tvl
