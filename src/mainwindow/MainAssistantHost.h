/*
 * Declares the main window's implementation of the assistant's host interface, holding a pointer
 * to the window and an optional callable for the screen size.
 */
#pragma once

#include "AssistantHost.h"

#include <functional>

namespace tvl {

class Frm_Main;

// The main window as the assistant sees it.
class MainAssistantHost final : public AssistantHost {
public:
    // The window is not owned; screen may be left empty, and it is moved into the member.
    explicit MainAssistantHost(Frm_Main* window, std::function<QSize()> screen = {})
        : m_window(window), m_screen(std::move(screen))
    {
    }
    bool inTutorial() const override;
    bool loadingSession() const override;
    bool requestDone() const override;
    void setRequestDone(bool done) override;
    void openHelpContents() override;
    void openHelpSearch() override;
    void showOptions(const QString& page) override;
    QStringList dailyTips() const override;
    QTimer* thinkTimer() const override;
    QWidget* ownerWindow() const override;
    QSize screenSize() const override;
    bool isStopRequested() const override;
    bool fastForward() const override;

private:
    Frm_Main* m_window;
    std::function<QSize()> m_screen;
};

} // namespace tvl
