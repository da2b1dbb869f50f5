#pragma once

#include "Frm_Options.h"
#include "OptionsHost.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

namespace tvl {

class Frm_Main;

// The main window as the options window sees it: what OK, Defaults and the closing rules
// change in the main window, and the guard that keeps the options from changing under a
// running operation.
class MainOptionsHost final : public QObject, public OptionsHost {
    Q_OBJECT
public:
    explicit MainOptionsHost(Frm_Main* window);
    ~MainOptionsHost() override;

    // Opens the options window (or brings the open one to the front) with the main window as
    // owner. While an operation runs no new window is created: loading the window reads the
    // key file into the key table the operation is using.
    // owner: the window that opens it (the wizard), the main window when null.
    Frm_Options* open(const QString& pageText, QWidget* owner = nullptr);
    Frm_Options* dialog() const { return m_dialog; }

    // Re-evaluates the guard at once (an operation has just taken or released the lock).
    void updateBusyGuard();

    bool calculated() const override;
    void resetCalculated() override;
    void calculateNow() override;
    bool isBusy() const override;
    void setStringKeyMask(bool masked) override;
    QString stringKeyText() const override;
    void applyKeyText(const QString& key) override;
    void setContentsSorted(bool sorted) override;
    void setThoughtTimerEnabled(bool enabled) override;

    // The assistant's side of the Assistant page (nothing to do when the run has none).
    void reloadAssistant() override;
    void unloadOtherAgentChars() override;
    bool canPreviewAgent() const override;
    void previewAgent(const QString& name, const QString& text) override;
    bool fastForward() const override;

    void optionsClosed() override;

    // Names of the dialog's commands that change Opts or the key table at once (not at OK);
    // they are switched off while an operation runs.
    static const QStringList& guardedControls();

private:
    Frm_Main* m_window;
    QPointer<Frm_Options> m_dialog;
    // The guard is also re-checked now and then while the dialog is open: the dialog switches
    // its own commands back on after a key-file generation, and image loads mark the window
    // busy without touching the menu.
    QTimer m_guardPoll;
};

} // namespace tvl
