#pragma once

#include <QString>

namespace tvl {

class clsZip;

// What the image converter and the archive dialog need of the main window (tests use a fake).
// Neither window sees the main window's class, only this.
class ToolsHost {
public:
    virtual ~ToolsHost() = default;

    // ---- Archive dialog ----
    // Paths of the loaded images; "" when none is loaded (or the encrypted image is unsaved).
    virtual QString encryptedImagePath() const = 0;
    virtual QString keyImagePath() const = 0;
    // The program's one archive writer.
    virtual clsZip& zipObject() = 0;
    // Writes a stegosystem configuration file from the current options and string key; false
    // when it could not be written (the failure has been reported).
    virtual bool writeStegoConfig(const QString& path) = 0;
    // The archive dialog has closed: the main window, disabled while it was open, comes back.
    virtual void archiveDialogClosed() = 0;

    // ---- Image converter ----
    // The converter hands back to the step wizard when the wizard is open (the main window's
    // host looks for the window named "Frm_Wizard"), else to the main window.
    virtual bool wizardLoaded() const = 0;
    virtual void showWizard() = 0;
    virtual void showMainWindow() = 0;
};

} // namespace tvl
