// The main window's side of the assistant: its host, the start-up steps, the welcome speech's
// voice and the wait for the character at shutdown.

#include "Frm_Main.h"
#include "MainAssistantHost.h"

#include "Frm_Tutorial.h"
#include "HelperLink.h"
#include "Mdl_Agent.h"
#include "Mdl_DTips.h"
#include "Mdl_Opts.h"

#include <QAction>
#include <QTimer>

namespace tvl {

// Both belong to a lesson, and the player playing it says: a value left in the settings by an
// earlier run, or by a lesson that has ended, never silences the welcome, the wizard or anything
// else outside a lesson.
bool MainAssistantHost::isStopRequested() const
{
    const Frm_Tutorial* player = Frm_Tutorial::current();
    return m_window->InTutorial && player && player->helperLink().status().IsStopRequested();
}

bool MainAssistantHost::fastForward() const
{
    const Frm_Tutorial* player = Frm_Tutorial::current();
    return m_window->InTutorial && player && player->FastForward;
}

bool MainAssistantHost::inTutorial() const
{
    return m_window->InTutorial;
}
bool MainAssistantHost::loadingSession() const
{
    return m_window->loadingSession();
}
bool MainAssistantHost::requestDone() const
{
    return m_window->aRequestDone;
}
void MainAssistantHost::setRequestDone(bool done)
{
    m_window->aRequestDone = done;
}
void MainAssistantHost::openHelpContents()
{
    m_window->mnu_Contents_Click();
}
void MainAssistantHost::openHelpSearch()
{
    m_window->mnu_Search_Click();
}
void MainAssistantHost::showOptions(const QString& page)
{
    m_window->showOptions(page);
}
QTimer* MainAssistantHost::thinkTimer() const
{
    return m_window->Tmr_AgentThink;
}
QWidget* MainAssistantHost::ownerWindow() const
{
    return m_window;
}
QSize MainAssistantHost::screenSize() const
{
    return m_screen ? m_screen() : AssistantHost::screenSize();
}

QStringList MainAssistantHost::dailyTips() const
{
    return DailyTips;
}

bool Frm_Main::startAssistantSteps()
{
    if (!m_services.makeAgent)
        return true;
    m_agentControl = m_services.makeAgent();
    if (!m_agentControl)
        return true;
    m_agentControl->setParent(this);
    m_assistantHost = std::make_shared<MainAssistantHost>(this, m_services.screenSize);
    ResetAgentState();
    setAssistantHost(m_assistantHost.get());
    setAgentControl(m_agentControl);
    connect(Tmr_AgentThink, &QTimer::timeout, this, [] { Tmr_AgentThink_Timer(); });
    if (!StartAssistant(this))
        return false;
    // The welcome speech: sentences with the speech tags, the last words as a thought.
    m_services.speak = [](const QString& text, bool think) {
        if (think && AgentChar)
            AgentChar->Think(text);
        else
            SpeakText(text);
    };
    return true;
}

void Frm_Main::assistantExitWait()
{
    if (!m_agentControl || !Opts.WaitAgentToExit)
        return;
    hide();
    HideAgentForExit();
}

void Frm_Main::assistantUnload()
{
    if (!m_agentControl)
        return;
    UnloadAgentChar();
}

void Frm_Main::assistantRelease()
{
    if (!m_agentControl)
        return;
    setAgentControl(nullptr);
    setAssistantHost(nullptr);
    ResetAgentState();
    delete m_agentControl;
    m_agentControl = nullptr;
}

} // namespace tvl
