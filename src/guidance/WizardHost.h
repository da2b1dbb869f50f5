#pragma once

#include <QString>

class QFrame;
class QTimer;
class QWidget;

namespace tvl {

// What the step wizard needs of the main window; the main window implements it, tests may fake
// it. The wizard performs nothing itself: every step calls one of these.
class WizardHost {
public:
    virtual ~WizardHost() = default;

    // The main window: owner of the wizard, disabled while the wizard is open.
    virtual QWidget* mainWindow() const = 0;

    // The state the steps are judged by. slot: 0 key image, 1 encrypted image ("" when none).
    virtual QString imagePath(int slot) const = 0;
    virtual bool calculated() const = 0;
    virtual bool encrypted() const = 0;
    virtual bool decrypted() const = 0;
    virtual qint64 useableSpace() const = 0;
    virtual int contentsRows(int list) const = 0;
    // The main window's status line.
    virtual QString statusText() const = 0;
    // True while an operation or an image load runs: nothing may start then.
    virtual bool isBusy() const = 0;

    // The main window's own procedures.
    virtual void loadKeyImage() = 0;
    virtual void loadEncryptedImage() = 0;
    virtual void calculateSpace() = 0;
    virtual void encrypt() = 0;
    virtual void decrypt() = 0;
    virtual void saveEncryptedImage() = 0;
    virtual void saveSession() = 0;
    // Asks the New Session questions (unsaved image, unsaved session), then empties the main
    // window; false when the user kept what there is.
    virtual bool newSession() = 0;

    // Owned windows, shown modeless above owner; each deletes itself when closed.
    virtual QWidget* openImageConverter(QWidget* owner) = 0;
    virtual QWidget* openSteganographyOptions(QWidget* owner) = 0;

    // What the anchor sequence frames: a contents list (0 to be encrypted, 1 in the encrypted
    // image) with the button below it, the main window's highlight frame and its blink timer.
    virtual QWidget* contentsList(int list) const = 0;
    virtual QWidget* contentsButton(int list) const = 0;
    virtual QFrame* highlightFrame() const = 0;
    virtual QTimer* flashTimer() const = 0;
};

} // namespace tvl
