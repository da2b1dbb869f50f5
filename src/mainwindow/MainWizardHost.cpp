/*
 * Adapts the main window to the step wizard's host interface. Most methods read a flag, label or
 * widget of Frm_Main, or forward to one of its button handlers, so the wizard drives the same code
 * the user's clicks do. The constructor styles the first highlight frame as a thick red box and
 * ties it to the window's flash timer; the wizard gets that frame and timer back through
 * highlightFrame and flashTimer. open keeps a guarded pointer to the wizard it returns, so the
 * destructor can detach and delete a wizard that is still open, and Frm_Main::openStepWizard turns
 * that result into true or false.
 */
#include "MainWizardHost.h"

#include "ContentsModel.h"
#include "Frm_ImgConverter.h"
#include "Frm_Main.h"
#include "Frm_Options.h"
#include "Frm_Wizard.h"
#include "Frm_WizardAnchor.h"
#include "ImageSlots.h"
#include "MainOptionsHost.h"
#include "MainToolsHost.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

namespace tvl {

// Parented to the main window, so the host is destroyed along with it.
MainWizardHost::MainWizardHost(Frm_Main* window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("MainWizardHost"));
    QFrame* frame = window->Shp_Box[0];
    frame->setLineWidth(3);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::WindowText, QColor(220, 0, 0));
    frame->setPalette(pal);
    ConnectHighlightBlinker(window->Tmr_FlashBoxes, frame);
}

// Each one is detached before it is deleted: the anchor from its wizard, and the wizard from this
// host.
MainWizardHost::~MainWizardHost()
{
    // The wizard and its anchor are windows of their own: they go with the main window.
    if (Frm_WizardAnchor* anchor = Frm_WizardAnchor::current()) {
        anchor->detachWizard();
        delete anchor;
    }
    if (m_wizard) {
        m_wizard->detachHost();
        // m_wizard is a QPointer, so it is already null here if the wizard window was deleted
        // elsewhere; data() gives the raw pointer to delete.
        delete m_wizard.data();
    }
}

Frm_Wizard* MainWizardHost::open()
{
    // Whatever Frm_Wizard::Open returns replaces the stored pointer, null included.
    m_wizard = Frm_Wizard::Open(this);
    return m_wizard;
}

QWidget* MainWizardHost::mainWindow() const
{
    return m_window;
}
QString MainWizardHost::imagePath(int slot) const
{
    // Slot 0 is the key image; any other slot value maps to the encrypted image.
    return Img.ImgPath[slot == 0 ? KeyImage : EncryptedImage];
}
bool MainWizardHost::calculated() const
{
    return m_window->Calculated;
}
bool MainWizardHost::encrypted() const
{
    return m_window->Encrypted;
}
bool MainWizardHost::decrypted() const
{
    return m_window->Decrypted;
}
qint64 MainWizardHost::useableSpace() const
{
    return m_window->UseableSpace;
}
int MainWizardHost::contentsRows(int list) const
{
    return m_window->contents(list).count();
}
QString MainWizardHost::statusText() const
{
    return m_window->Lbl_pStatus->text();
}
bool MainWizardHost::isBusy() const
{
    return m_window->isBusy();
}
void MainWizardHost::loadKeyImage()
{
    m_window->Cmd_KeyImgLoad_Click();
}
void MainWizardHost::loadEncryptedImage()
{
    m_window->Cmd_EncImgLoad_Click();
}
void MainWizardHost::calculateSpace()
{
    m_window->Cmd_CalcSpace_Click();
}
void MainWizardHost::encrypt()
{
    m_window->Cmd_Encrypt_Click();
}
void MainWizardHost::decrypt()
{
    m_window->Cmd_Decrypt_Click();
}
void MainWizardHost::saveEncryptedImage()
{
    m_window->Cmd_EncImgSave_Click();
}
void MainWizardHost::saveSession()
{
    m_window->mnu_SaveSession_Click();
}

bool MainWizardHost::newSession()
{
    // Unlike the other actions, this one reports back whether a new session was started.
    return m_window->startNewSessionIfAllowed();
}

QWidget* MainWizardHost::openImageConverter(QWidget* owner)
{
    return Frm_ImgConverter::Open(m_window->m_toolsHost, owner);
}

QWidget* MainWizardHost::openSteganographyOptions(QWidget* owner)
{
    return m_window->m_optionsHost->open(QStringLiteral("Steganography"), owner);
}

QWidget* MainWizardHost::contentsList(int list) const
{
    return m_window->LstView_Contents[list];
}

QWidget* MainWizardHost::contentsButton(int list) const
{
    // List 0's button is Cmd_Add; any other list's is Cmd_SaveContents.
    return list == 0 ? m_window->Cmd_Add : m_window->Cmd_SaveContents;
}

QFrame* MainWizardHost::highlightFrame() const
{
    return m_window->Shp_Box[0];
}
QTimer* MainWizardHost::flashTimer() const
{
    return m_window->Tmr_FlashBoxes;
}

// --- The main window's side ----------------------------------------------------------------

void Frm_Main::connectWizard()
{
    // A raw new: the QObject parent set in the constructor owns the host.
    m_wizardHost = new MainWizardHost(this);
    // Its toolbar button reaches mnu_StepWizard_Click through Tlbr_ButtonClick.
    connect(mnu_StepWizard, &QAction::triggered, this, &Frm_Main::mnu_StepWizard_Click);
    mnu_StepWizard->setEnabled(true);
    toolbarButton(Command::StepWizard)->setEnabled(true);
}

void Frm_Main::mnu_StepWizard_Click()
{
    openStepWizard();
}

bool Frm_Main::openStepWizard()
{
    // True when a wizard window was opened or brought forward; the welcome host's showWizard
    // passes this on.
    return m_wizardHost->open() != nullptr;
}

} // namespace tvl
