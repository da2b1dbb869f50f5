/*
 * Connects the image converter and the compressed-archive dialog to the main window. The host
 * reads the image paths from the shared image slots, supplies the window's zip object, and brings
 * the wizard or the main window to the front. Frm_Main's side creates the host and wires the two
 * menu commands. It also disables the window while the archive dialog is open, until
 * archiveDialogClosed enables it again.
 */
#include "MainToolsHost.h"

#include "Frm_CreateCompArcv.h"
#include "Frm_ImgConverter.h"
#include "Frm_Main.h"
#include "ImageSlots.h"
#include "Mdl_Forms.h"
#include "clsZip.h"

#include <QAction>
#include <QApplication>

namespace tvl {

namespace {

const QString kWizardName = QStringLiteral("Frm_Wizard");

// Returns the first top-level widget with that object name, or nullptr when there is none.
QWidget* topLevelNamed(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return w;
    return nullptr;
}

void bringForward(QWidget* w)
{
    w->show();
    w->raise();
    w->activateWindow();
}

} // namespace

MainToolsHost::MainToolsHost(Frm_Main* window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("MainToolsHost"));
}

QString MainToolsHost::encryptedImagePath() const
{
    return Img.ImgPath[EncryptedImage];
}

QString MainToolsHost::keyImagePath() const
{
    return Img.ImgPath[KeyImage];
}

clsZip& MainToolsHost::zipObject()
{
    // Makes a zip object only when the window has none; the window keeps it through the shared
    // pointer, and later calls reuse it.
    if (!m_window->m_cZ) {
        m_window->m_ownZip = std::make_shared<clsZip>();
        m_window->m_cZ = m_window->m_ownZip.get();
    }
    return *m_window->m_cZ;
}

bool MainToolsHost::writeStegoConfig(const QString& path)
{
    return m_window->writeStegoConfig(path);
}

void MainToolsHost::archiveDialogClosed()
{
    m_window->setEnabled(true);
    bringForward(m_window);
}

bool MainToolsHost::wizardLoaded() const
{
    return IsFormLoaded(kWizardName);
}

void MainToolsHost::showWizard()
{
    if (QWidget* wizard = topLevelNamed(kWizardName))
        bringForward(wizard);
}

void MainToolsHost::showMainWindow()
{
    bringForward(m_window);
}

// --- The main window's side ----------------------------------------------------------------

void Frm_Main::connectTools()
{
    m_toolsHost = new MainToolsHost(this);
    // Its toolbar button reaches mnu_ImgConverter_Click through Tlbr_ButtonClick.
    connect(mnu_ImgConverter, &QAction::triggered, this, &Frm_Main::mnu_ImgConverter_Click);
    connect(mnu_CreateCompArcv, &QAction::triggered, this, &Frm_Main::mnu_CreateCompArcv_Click);
    setCommandEnabled(Command::ImgConverter, true);
    mnu_CreateCompArcv->setEnabled(true);
}

void Frm_Main::mnu_ImgConverter_Click()
{
    Frm_ImgConverter::Open(m_toolsHost, this);
}

void Frm_Main::mnu_CreateCompArcv_Click()
{
    // The dialog packs the images as they are: not while an operation changes them.
    if (refusedWhileBusy())
        return;
    // The dialog gets the tools host; the main window stays disabled until archiveDialogClosed
    // runs.
    auto* dialog = new Frm_CreateCompArcv(m_toolsHost, this);
    dialog->show();
    setEnabled(false);
}

} // namespace tvl
