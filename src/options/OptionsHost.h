#pragma once

#include <QString>

namespace tvl {

// What the options dialog needs of the window that opened it (the main window; tests use a
// fake). The dialog never sees the main window's class, only this.
class OptionsHost {
public:
    virtual ~OptionsHost() = default;

    // Whether the useable space of the current key image has been calculated.
    virtual bool calculated() const = 0;
    // Withdraws the calculation (the settings it was made with no longer hold).
    virtual void resetCalculated() = 0;
    // Runs the space calculation to its end (the main window's Calculate button).
    virtual void calculateNow() = 0;
    // True while an engine operation runs; the dialog then refuses to apply its options.
    virtual bool isBusy() const = 0;

    // The main window's string-key box: shown masked with "*" or in the clear.
    virtual void setStringKeyMask(bool masked) = 0;
    // The text of the string-key box (a configuration file may include it) ...
    virtual QString stringKeyText() const = 0;
    // ... and the text a loaded configuration file puts into it.
    virtual void applyKeyText(const QString& key) = 0;
    // Sorting of both contents lists.
    virtual void setContentsSorted(bool sorted) = 0;
    // The assistant's thought timer.
    virtual void setThoughtTimerEnabled(bool enabled) = 0;
    // Makes Opts.AgentChars the current character, shown when it was visible, with
    // Opts.AgentSoundsOn as its sound setting.
    virtual void reloadAssistant() = 0;
    // Unloads characters that were loaded only for a preview on the Assistant page.
    virtual void unloadOtherAgentChars() = 0;
    // Whether an assistant is there to speak the test sentences of the Assistant page.
    virtual bool canPreviewAgent() const = 0;
    // Shows the named character and lets it speak text (tags included); does not wait.
    virtual void previewAgent(const QString& name, const QString& text) = 0;

    // True while the tutorial fast-forwards to a step: the preview must not paint then.
    virtual bool fastForward() const = 0;

    // The dialog has been closed: the wizard, when it opened the dialog, or the main window
    // comes back to the front.
    virtual void optionsClosed() = 0;
};

} // namespace tvl
