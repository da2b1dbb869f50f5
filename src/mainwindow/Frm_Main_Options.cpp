#include "Frm_Main.h"
#include "MainOptionsHost.h"

#include <QAction>
#include <QTimer>

namespace tvl {

void Frm_Main::ConnectOptions()
{
    m_optionsHost = new MainOptionsHost(this);
    // The host is the receiver: rewiring the toolbar through one dispatcher disconnects the
    // buttons from the window, and must not leave the options button dead.
    for (QAction* a : {mnu_Options, TlbrButton[18]}) {
        connect(a, &QAction::triggered, m_optionsHost, [this] { mnu_Options_Click(); });
        a->setEnabled(true);
    }
    // An operation switches the menu item off when it takes the lock and on again when it
    // lets go. The guard must hold before the operation first lets events through, so it is
    // taken at once; the lock itself is released only after the item is back on, so the
    // release is looked at once more when the operation has returned.
    connect(mnu_Options, &QAction::enabledChanged, m_optionsHost, [h = m_optionsHost] {
        h->updateBusyGuard();
        QTimer::singleShot(0, h, &MainOptionsHost::updateBusyGuard);
    });
}

void Frm_Main::mnu_Options_Click()
{
    ShowOptions();
}

void Frm_Main::ShowOptions(const QString& page)
{
    m_optionsHost->open(page);
}

void Frm_Main::CalculateForOptions()
{
    Cmd_CalcSpace_Click();
}

} // namespace tvl
