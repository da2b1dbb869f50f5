/*
 * Connects the options dialog to the main window. Most overrides forward straight to the window's
 * fields, timers or key box. open and updateBusyGuard switch the dialog's guarded commands off
 * whenever the window reports an operation running. The guard marks each command it disables with
 * a dynamic property, so that only those are switched back on, and a 250 ms timer re-checks it
 * while the dialog exists. optionsClosed stops the timer and returns focus to the wizard or the
 * main window.
 */
#include "MainOptionsHost.h"

#include "ContentsAndOperations.h"
#include "Frm_Error.h"
#include "Frm_Main.h"
#include "Frm_Options.h"
#include "Frm_Tutorial.h"
#include "Mdl_Agent.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTreeView>

namespace tvl {

namespace {

// Marks a command of the dialog that the guard switched off (and so must switch on again).
constexpr const char* kHeldProperty = "tvlHeldByOperation";

} // namespace

// The host is a child of the window, so Qt deletes it with the window; the poll timer is started
// only by updateBusyGuard.
MainOptionsHost::MainOptionsHost(Frm_Main* window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("MainOptionsHost"));
    m_guardPoll.setInterval(250);
    connect(&m_guardPoll, &QTimer::timeout, this, &MainOptionsHost::updateBusyGuard);
}

MainOptionsHost::~MainOptionsHost()
{
    // The dialog keeps a pointer to its host; it must not outlive it.
    delete m_dialog.data();
}

const QStringList& MainOptionsHost::guardedControls()
{
    static const QStringList names{QStringLiteral("Cmd_Defaults"), QStringLiteral("Cmd_LoadBoth"),
                                   QStringLiteral("Cmd_BrowseKeyFile")};
    return names;
}

Frm_Options* MainOptionsHost::open(const QString& pageText, QWidget* owner)
{
    // While busy, an already open dialog may still be brought forward; with none open, nullptr is
    // returned and no dialog is created.
    if (isBusy() && !m_dialog)
        return nullptr;
    m_dialog = Frm_Options::Open(this, owner ? owner : m_window, pageText);
    // Applies the guard at once to the new or raised dialog and starts the poll.
    updateBusyGuard();
    return m_dialog;
}

void MainOptionsHost::updateBusyGuard()
{
    // The QPointer turns null once the dialog is destroyed, and that is what ends the polling.
    if (!m_dialog) {
        m_guardPoll.stop();
        return;
    }
    if (!m_guardPoll.isActive())
        m_guardPoll.start();
    const bool busy = isBusy();
    for (const QString& name : guardedControls()) {
        QWidget* w = m_dialog->findChild<QWidget*>(name);
        if (!w)
            continue;
        const bool held = w->property(kHeldProperty).toBool();
        // Only the command's own state counts: a page switched off by the dialog itself (a
        // key-file generation) is the dialog's business.
        const bool ownEnabled = !w->testAttribute(Qt::WA_ForceDisabled);
        // Example: while busy, an enabled command is disabled and held; once no longer busy, only
        // held commands are enabled again, so a command the dialog disabled itself stays off.
        if (busy && ownEnabled) {
            w->setEnabled(false);
            w->setProperty(kHeldProperty, true);
        } else if (!busy && held) {
            w->setProperty(kHeldProperty, false);
            w->setEnabled(true);
        }
    }
}

bool MainOptionsHost::calculated() const
{
    return m_window->Calculated;
}

void MainOptionsHost::resetCalculated()
{
    m_window->ResetCalculated();
}

void MainOptionsHost::calculateNow()
{
    m_window->calculateForOptions();
}

bool MainOptionsHost::isBusy() const
{
    return m_window->isBusy();
}

void MainOptionsHost::setStringKeyMask(bool masked)
{
    m_window->Txt_Key->setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

QString MainOptionsHost::stringKeyText() const
{
    return m_window->Txt_Key->text();
}

void MainOptionsHost::applyKeyText(const QString& key)
{
    m_window->Txt_Key->setText(key);
}

void MainOptionsHost::setContentsSorted(bool sorted)
{
    for (QTreeView* list : m_window->LstView_Contents)
        road::setListSorted(list, sorted);
}

void MainOptionsHost::setThoughtTimerEnabled(bool enabled)
{
    if (enabled)
        m_window->Tmr_AgentThink->start();
    else
        m_window->Tmr_AgentThink->stop();
}

void MainOptionsHost::reloadAssistant()
{
    if (!Agent())
        return;
    // Passes whether the current character was visible to LoadAgentChar.
    const bool wasVisible = AgentChar && AgentChar->Visible();
    LoadAgentChar(wasVisible);
}

void MainOptionsHost::unloadOtherAgentChars() { UnloadOtherAgentChars(); }

bool MainOptionsHost::canPreviewAgent() const { return Agent() != nullptr; }

void MainOptionsHost::previewAgent(const QString& name, const QString& text)
{
    if (!Agent())
        return;
    QString error;
    // Preloads the character only when it is not loaded yet; a failed preload is reported with the
    // dialog as owner, and nothing is spoken.
    if (!IsAgentCharLoaded(name) && !PreloadAgentChar(name, &error)) {
        ReportError(QStringLiteral("Unable to load Ms Agent."), error, QString(), 0, false, true, m_dialog);
        return;
    }
    AgentCharacter* c = Agent()->Item(name);
    if (!c)
        return;
    c->Show();
    c->Speak(text);
}

// The player says whether its lesson fast-forwards: the preview must not paint then.
bool MainOptionsHost::fastForward() const
{
    const Frm_Tutorial* player = Frm_Tutorial::current();
    return player && player->FastForward;
}

void MainOptionsHost::optionsClosed()
{
    m_guardPoll.stop();
    // The wizard hid itself while it had the dialog open; otherwise the main window comes back.
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Stops at the first top-level widget named Frm_Wizard, and the main window is then left as it
    // is.
    for (QWidget* w : windows) {
        if (w->objectName() == QLatin1String("Frm_Wizard")) {
            w->show();
            w->raise();
            w->activateWindow();
            return;
        }
    }
    if (!m_window->isVisible())
        m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace tvl
