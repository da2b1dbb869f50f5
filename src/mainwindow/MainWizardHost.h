#pragma once

#include "WizardHost.h"

#include <QObject>
#include <QPointer>

namespace tvl {

class Frm_Main;
class Frm_Wizard;

// The main window as the step wizard sees it.
class MainWizardHost final : public QObject, public WizardHost {
    Q_OBJECT
public:
    explicit MainWizardHost(Frm_Main* window);
    ~MainWizardHost() override;

    // Opens the wizard (or brings the open one to the front); null while an operation runs.
    Frm_Wizard* open();

    QWidget* mainWindow() const override;
    QString imagePath(int slot) const override;
    bool calculated() const override;
    bool encrypted() const override;
    bool decrypted() const override;
    qint64 useableSpace() const override;
    int contentsRows(int list) const override;
    QString statusText() const override;
    bool isBusy() const override;
    void loadKeyImage() override;
    void loadEncryptedImage() override;
    void calculateSpace() override;
    void encrypt() override;
    void decrypt() override;
    void saveEncryptedImage() override;
    void saveSession() override;
    bool newSession() override;
    QWidget* openImageConverter(QWidget* owner) override;
    QWidget* openSteganographyOptions(QWidget* owner) override;
    QWidget* contentsList(int list) const override;
    QWidget* contentsButton(int list) const override;
    QFrame* highlightFrame() const override;
    QTimer* flashTimer() const override;

private:
    Frm_Main* m_window;
    QPointer<Frm_Wizard> m_wizard;
};

} // namespace tvl
