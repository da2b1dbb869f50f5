#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

class QTimer;
class QWidget;

namespace tvl {

// What the assistant needs of the main window; the main window implements it, tests fake it.
class AssistantHost {
public:
    virtual ~AssistantHost() = default;

    // The main window's InTutorial and LoadingSession.
    virtual bool inTutorial() const = 0;
    virtual bool loadingSession() const = 0;
    // The main window's aRequestDone.
    virtual bool requestDone() const = 0;
    virtual void setRequestDone(bool done) = 0;
    // The popup commands' actions.
    virtual void openHelpContents() = 0;
    virtual void openHelpSearch() = 0;
    // The options window modeless, with the named page ("Assistant") or the first one.
    virtual void showOptions(const QString& page) = 0;
    // The tips of the day, element 0 unused; only element 0 when none were loaded.
    virtual QStringList dailyTips() const = 0;
    // The thinking timer (Tmr_AgentThink).
    virtual QTimer* thinkTimer() const = 0;
    // The owner of the assistant's messages.
    virtual QWidget* ownerWindow() const = 0;
    // The tutorial's stop request and fast-forward: speech stays silent while either holds.
    virtual bool isStopRequested() const { return false; }
    virtual bool fastForward() const { return false; }
    // The screen the character lives on, in pixels.
    virtual QSize screenSize() const;
    static QSize screenSizeOfPrimary();
};

} // namespace tvl
