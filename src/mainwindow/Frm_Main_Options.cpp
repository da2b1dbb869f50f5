#include "Frm_Main.h"
#include "MainOptionsHost.h"

#include <QAction>
#include <QTimer>

namespace tvl {

void Frm_Main::connectOptions()
{
    m_optionsHost = new MainOptionsHost(this);
    // The toolbar button reaches mnu_Options_Click through Tlbr_ButtonClick.
    connect(mnu_Options, &QAction::triggered, m_optionsHost, [this] { mnu_Options_Click(); });
    mnu_Options->setEnabled(true);
    toolbarButton(Command::Options)->setEnabled(true);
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
    showOptions();
}

void Frm_Main::showOptions(const QString& page)
{
    m_optionsHost->open(page);
}

void Frm_Main::calculateForOptions()
{
    Cmd_CalcSpace_Click();
}

} // namespace tvl
