#pragma once

#include "WelcomeHost.h"

namespace tvl {

class Frm_Main;

// The main window as the welcome screen sees it, and the main window's side of the tips and
// the welcome screen (its menu items and its start-up step).
class MainWelcomeHost final : public WelcomeHost {
public:
    explicit MainWelcomeHost(Frm_Main* window) : m_window(window) {}

    QWidget* mainWindow() const override;
    QStringList recentFiles() const override;
    void newSession() override;
    void loadSession(bool selectFile, const QString& fileName) override;
    void loadKeyImage() override;
    bool showWizard() override;
    void startTutorial() override;

private:
    Frm_Main* m_window;
};

} // namespace tvl
