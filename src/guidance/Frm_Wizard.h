#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>
#include <array>

class QLabel;
class QPushButton;
class QRadioButton;

namespace tvl {

class WizardHost;

// "Tarvelon Wizard": leads through the encryption (7 steps) and the decryption (5 steps), one
// panel at a time. It performs nothing itself: the step buttons call the main window's
// procedures through the host, and Next follows the main window's state. The main window is
// disabled while the wizard is open, except while a step hands it to the user.
//
// The wizard is a top-level window kept above the main window (never its child: the main
// window is disabled meanwhile). While a step runs, the wizard's own controls are switched
// off rather than the window itself, so that the windows it opens (file dialogs, the image
// converter, the options) stay usable.
class Frm_Wizard : public QDialog {
    Q_OBJECT
public:
    // host is not owned and must outlive the window, or call detachHost() first.
    explicit Frm_Wizard(WizardHost* host);
    ~Frm_Wizard() override;

    // Shows the one wizard (made on first use) and brings it to the front; null while the main
    // window is busy with an operation.
    static Frm_Wizard* Open(WizardHost* host);
    // The open wizard, null when none.
    static Frm_Wizard* current();

    // The anchor window calls it when the user comes back (encryption step 3 re-judges Next).
    void ReturnAnchor();
    // The host is going away: the window must not call it any more.
    void detachHost() { m_host = nullptr; }
    WizardHost* host() const { return m_host; }

    qint16 stepIndex() const { return StepIndex; }
    qint16 processKind() const { return ProcessKind; }
    qint16 stepCount() const { return StepCount; }
    QString stepTitle() const { return StepTitle; }
    // The panel now shown.
    QWidget* currentPanel() const;
    // True while a step button's call or wait runs.
    bool stepRunning() const { return m_running > 0; }

    // Handlers, public so that tests can drive them as a click would.
    void Cmd_Next_Click();
    void Cmd_Previous_Click();
    void Cmd_LoadKeyImg_Click();
    void Cmd_OpenImgConv_Click();
    void Cmd_CalculateSpace_Click();
    void Cmd_StegosysOpts_Click();
    void Cmd_ManageContents_Click();
    void Cmd_Encrypt_Click();
    void Cmd_SaveEncImg_Click();
    void Cmd_SaveSession_Click();
    void Cmd_LoadEncImg_Click();
    void Cmd_Decrypt_Click();
    void Cmd_ExtractConts_Click();
    void Cmd_Restart_Click();

    QWidget* Pic_StepsA = nullptr;
    std::array<QWidget*, 7> Pic_StepsB{};
    std::array<QWidget*, 5> Pic_StepsC{};
    std::array<QRadioButton*, 2> Opt_Choice{};
    QPushButton* Cmd_Previous = nullptr;
    QPushButton* Cmd_Next = nullptr;
    QPushButton* Cmd_Finish = nullptr;
    QPushButton* Cmd_Cancel = nullptr;
    QLabel* Lbl_UseableSpace = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    friend class WizardStepScope;
    void buildUi();
    QWidget* buildPanel(int process, int step);
    void ResetWizard();
    void HideStepPanels();
    void SetWizardCaption();
    void EnterWizardStep();
    bool NextCondition() const;
    // The anchor sequence on a contents list (0 to be encrypted, 1 in the encrypted image).
    void RunAnchorSequence(int list);
    void RunOnMainWindow(bool decrypt);
    void RunEncImageStep(bool save);

public:
    // Switches the wizard's own controls off (or back on) for the length of a step's call.
    void setStepRunning(bool running);

private:
    void Unload();

    WizardHost* m_host;
    qint16 StepIndex = 0;
    qint16 ProcessKind = 0;
    qint16 StepCount = 0;
    QString StepTitle;
    QWidget* m_body = nullptr;
    int m_running = 0;
    bool m_unloaded = false;
};

} // namespace tvl
