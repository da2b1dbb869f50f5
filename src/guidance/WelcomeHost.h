#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace tvl {

// What the welcome screen needs of the main window; the main window implements it, tests fake
// it. The welcome screen sees the main window only through this.
class WelcomeHost {
public:
    virtual ~WelcomeHost() = default;

    // The main window: the owner of the welcome screen, disabled while it is open.
    virtual QWidget* mainWindow() const = 0;
    // The recent session files, most recent first ("" entries possible).
    virtual QStringList recentFiles() const = 0;
    // The six ways of working.
    virtual void newSession() = 0;
    virtual void loadSession(bool selectFile, const QString& fileName) = 0;
    virtual void loadKeyImage() = 0;
    // Opens the step wizard, owned by the main window, which it keeps disabled. False when no
    // wizard opened: the main window then comes back as after any other choice.
    virtual bool showWizard() = 0;
    virtual void startTutorial() = 0;
};

} // namespace tvl
