// The main window's side of the welcome screen and the tips of the day.

#include "MainWelcomeHost.h"

#include "Frm_Main.h"
#include "Frm_TipOfDay.h"
#include "Frm_WScreen.h"
#include "Mdl_Agent.h"
#include "Mdl_DTips.h"
#include "Mdl_Forms.h"
#include "Mdl_Opts.h"
#include "Prompter.h"

#include <QAction>

namespace tvl {

QWidget* MainWelcomeHost::mainWindow() const
{
    return m_window;
}

QStringList MainWelcomeHost::recentFiles() const
{
    return m_window->RecentFileList;
}

void MainWelcomeHost::newSession()
{
    m_window->mnu_NewSession_Click();
}

// A load is dropped while the main window reports a running operation, so the welcome screen
// cannot replace the session under it.
void MainWelcomeHost::loadSession(bool selectFile, const QString& fileName)
{
    if (m_window->isBusy())
        return;
    m_window->LoadSession(selectFile, fileName);
}

void MainWelcomeHost::loadKeyImage()
{
    m_window->Cmd_KeyImgLoad_Click();
}

bool MainWelcomeHost::showWizard()
{
    return m_window->openStepWizard();
}

void MainWelcomeHost::startTutorial()
{
    StartTutorial();
}

// --- The main window's side ----------------------------------------------------------------

void Frm_Main::connectGuidance()
{
    // The host is created before the two menu items are enabled; the welcome-screen handler and
    // startupGuidance pass out its raw pointer, so it must already exist when either runs.
    m_welcomeHost = std::make_shared<MainWelcomeHost>(this);
    connect(mnu_DailyTip, &QAction::triggered, this, &Frm_Main::mnu_DailyTip_Click);
    connect(mnu_WelcomeScreen, &QAction::triggered, this, &Frm_Main::mnu_WelcomeScreen_Click);
    for (QAction* a : {mnu_DailyTip, mnu_WelcomeScreen})
        a->setEnabled(true);
}

void Frm_Main::mnu_DailyTip_Click()
{
    Frm_TipOfDay::Open(nullptr, this);
}

void Frm_Main::mnu_WelcomeScreen_Click()
{
    // The welcome screen's choices replace the images and lists: not under a running operation.
    if (isBusy())
        return;
    Frm_WScreen::Open(m_welcomeHost.get());
}

// The welcome screen opens first. The tips are loaded whether or not any window shows. The tip
// window is given, as its first argument, whatever FindForm finds under the welcome screen's name.
void Frm_Main::startupGuidance()
{
    const bool windows = m_services.guidanceWindows;
    if (windows && Opts.ShowWScreen)
        Frm_WScreen::Open(m_welcomeHost.get());
    LoadDailyTips();
    if (windows && Opts.ShowTipOfDay) {
        Frm_TipOfDay::Open(FindForm(QStringLiteral("Frm_WScreen")), this);
    }
}

} // namespace tvl
