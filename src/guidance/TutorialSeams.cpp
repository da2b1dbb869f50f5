/*
 * Builds the real side effects a lesson player calls and merges them with a test's partial set.
 * Each group is assembled by its own factory from lambdas over program services: the speech
 * engine, mouse playback, the helper link, window requests, the animated character and the idle
 * inhibitor. The helper, the pauses and the stop test capture the link by reference, so every call
 * reads its current status. fillFrom then completes a set in which only some members were filled,
 * taking each empty one from a fallback.
 */
#include "TutorialSeams.h"

#include "HelperLink.h"
#include "IdleInhibit.h"
#include "Mdl_Agent.h"
#include "Mdl_Mouse.h"
#include "TutorialSamples.h"
#include "WindowRequests.h"

#include <QThread>
#include <QWidget>

namespace tvl {

namespace {

TutorialSpeech realSpeech()
{
    TutorialSpeech a;
    a.speak = [](const QString& text, bool wait) { SpeakText(text, wait); };
    a.waitSpeech = [] { WaitSpeechEnd(); };
    return a;
}

TutorialTime realTime(HelperLink& link)
{
    TutorialTime a;
    // pause goes through the link's wait, while hold sleeps this thread outright and lets no
    // events through meanwhile.
    a.pause = [&link](int ms) { link.TutorialWait(ms); };
    a.hold = [](int ms) { QThread::msleep(ulong(ms)); };
    a.pump = [] { PumpEventsBriefly(); };
    a.stopRequested = [&link] { return link.status().IsStopRequested(); };
    return a;
}

TutorialInput realInput(HelperLink& link)
{
    TutorialInput a;
    // The mouse host is built once and copied into the lambda, and its stop test asks the link at
    // every call, so mouse playback can notice a stop that is requested partway through a move.
    const MouseHost mouse = tutorialMouse([&link] { return link.status().IsStopRequested(); });
    a.moveMouse = [mouse](QPoint p, int delay, int step) {
        return MoveMouse(p.x(), p.y(), delay, step, mouse);
    };
    // Only kinds 0, 1 and 3 are matched; any other value, 2 or anything else, releases the left
    // button.
    a.leftButton = [mouse](int kind) {
        const quint8 left = quint8(MouseButton::Left);
        if (kind == 0)
            MouseClick(left, mouse);
        else if (kind == 1)
            MouseButtonDown(left, mouse);
        else if (kind == 3)
            MouseClick(quint8(MouseButton::Right), mouse);
        else
            MouseButtonUp(left, mouse);
    };
    // blockInput is never set here, so it stays empty even after fillFrom takes the rest from
    // these.
    return a;
}

TutorialHelper realHelper(const QString& helperPath, HelperLink& link)
{
    TutorialHelper a;
    a.run = [helperPath, &link](const QStringList& commands) {
        QString error;
        const bool ok = link.RunHelper(helperPath, commands, &error);
        // A failure during a requested stop is expected and stays silent; either way the result is
        // passed on unchanged.
        if (!ok && !link.status().IsStopRequested())
            qWarning("tutorial: %s", qPrintable(error));
        return ok;
    };
    a.wait = [&link] { return link.WaitHelperDone(); };
    a.end = [&link] { link.EndRunningHelper(); };
    a.stop = [&link] { link.AskRunningHelperToEnd(); };
    a.gaveUp = [&link] { return link.HelperGaveUp(); };
    a.trouble = [&link] { return link.LastHelperTrouble(); };
    a.atWork = [&link] { return link.HelperIsTyping(); };
    return a;
}

TutorialAssistant realAssistant()
{
    TutorialAssistant a;
    // Without a character, pos yields no position, width and height yield 0, and move and stop do
    // nothing.
    a.pos = []() -> std::optional<QPoint> {
        if (!AgentChar)
            return std::nullopt;
        return QPoint(AgentChar->Left(), AgentChar->Top());
    };
    a.width = [] { return AgentChar ? AgentChar->Width() : 0; };
    a.height = [] { return AgentChar ? AgentChar->Height() : 0; };
    a.move = [](QPoint to, bool jump) {
        if (AgentChar)
            AgentChar->MoveTo(to.x(), to.y(), jump ? 0 : -1);
    };
    a.stop = [] {
        if (AgentChar)
            AgentChar->StopAll();
    };
    return a;
}

TutorialScreen realScreen()
{
    TutorialScreen a;
    a.bringToFront = WindowRequests::bringToFront;
    a.raise = WindowRequests::raise;
    a.windowShown = WindowRequests::shownWhereQtHasIt;
    a.clickReaches = WindowRequests::clickReaches;
    a.stackedAbove = WindowRequests::stackedAbove;
    a.windowsOnX11 = WindowRequests::onX11;
    // Each call only holds or releases the idle inhibitor, so callers switch it on and off in
    // pairs.
    a.keepAwake = [](bool on) {
        if (on)
            IdleInhibit::forThisProgram()->hold();
        else
            IdleInhibit::forThisProgram()->release();
    };
    return a;
}

} // namespace

TutorialActions TutorialActions::real(const QString& helperPath, HelperLink& link)
{
    TutorialActions a;
    a.speech = realSpeech();
    a.input = realInput(link);
    a.helper = realHelper(helperPath, link);
    a.screen = realScreen();
    a.assistant = realAssistant();
    a.time = realTime(link);
    a.ensureSamples = [](QString* error) { return EnsureTutorialSamples(error); };
    return a;
}

void TutorialActions::fillFrom(const TutorialActions& from)
{
    // Only an empty member takes the fallback. When a test has set speech.speak and
    // fillFrom(real(...)) runs, the test's speak stays and waitSpeech comes from the real set.
    auto pick = [](auto& mine, const auto& fallback) {
        if (!mine)
            mine = fallback;
    };
    pick(speech.speak, from.speech.speak);
    pick(speech.waitSpeech, from.speech.waitSpeech);
    pick(input.moveMouse, from.input.moveMouse);
    pick(input.leftButton, from.input.leftButton);
    pick(input.blockInput, from.input.blockInput);
    pick(helper.run, from.helper.run);
    pick(helper.wait, from.helper.wait);
    pick(helper.end, from.helper.end);
    pick(helper.stop, from.helper.stop);
    pick(helper.gaveUp, from.helper.gaveUp);
    pick(helper.trouble, from.helper.trouble);
    pick(helper.atWork, from.helper.atWork);
    pick(screen.bringToFront, from.screen.bringToFront);
    pick(screen.raise, from.screen.raise);
    pick(screen.windowShown, from.screen.windowShown);
    pick(screen.clickReaches, from.screen.clickReaches);
    pick(screen.stackedAbove, from.screen.stackedAbove);
    pick(screen.windowsOnX11, from.screen.windowsOnX11);
    pick(screen.keepAwake, from.screen.keepAwake);
    pick(assistant.pos, from.assistant.pos);
    pick(assistant.width, from.assistant.width);
    pick(assistant.height, from.assistant.height);
    pick(assistant.move, from.assistant.move);
    pick(assistant.stop, from.assistant.stop);
    pick(time.pause, from.time.pause);
    pick(time.hold, from.time.hold);
    pick(time.pump, from.time.pump);
    pick(time.stopRequested, from.time.stopRequested);
    pick(ensureSamples, from.ensureSamples);
}

} // namespace tvl
