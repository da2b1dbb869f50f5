/*
 * Test doubles for the options window. FakeHost implements OptionsHost by storing each value the
 * window hands it and counting resets, calculations and closes, so a test can check afterwards
 * what the window asked for. ObjectHost also derives from QObject, so the window can watch the
 * host's lifetime the way it watches the main window's. child() finds a named control and stops
 * the whole run if it is absent, so a renamed widget fails loudly instead of leading to a null
 * dereference.
 */
#pragma once

#include "Frm_Options.h"
#include "Mdl_Opts.h"
#include "OptionsHost.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTest>

namespace tvl::test {

// Records what the options window asks of the main window.
class FakeHost : public OptionsHost {
public:
    bool isCalculated = false;
    bool busy = false;
    bool ff = false;
    bool agent = false;
    int resets = 0;
    int calculations = 0;
    int closed = 0;
    bool hiddenWhenCalculating = false;
    QString key;
    QStringList spoken;
    QWidget* dialog = nullptr;
    // These stay empty until the window calls the matching setter, so a test can tell "never
    // applied" apart from "applied false".
    std::optional<bool> masked, sorted, thoughts;

    bool calculated() const override { return isCalculated; }
    void resetCalculated() override
    {
        ++resets;
        isCalculated = false;
    }
    void calculateNow() override
    {
        ++calculations;
        // Notes whether the window was already hidden when the calculation started; dialog must be
        // set by the test, and if it is null this records false.
        hiddenWhenCalculating = dialog && !dialog->isVisible();
        isCalculated = true;
    }
    bool isBusy() const override { return busy; }
    void setStringKeyMask(bool m) override { masked = m; }
    QString stringKeyText() const override { return key; }
    void applyKeyText(const QString& k) override { key = k; }
    void setContentsSorted(bool s) override { sorted = s; }
    void setThoughtTimerEnabled(bool e) override { thoughts = e; }
    void reloadAssistant() override {}
    void unloadOtherAgentChars() override {}
    bool canPreviewAgent() const override { return agent; }
    void previewAgent(const QString& name, const QString& text) override { spoken << name + QLatin1Char('|') + text; }
    bool fastForward() const override { return ff; }
    void optionsClosed() override { ++closed; }
};

// A host that is an object of its own, as the main window's is: the window watches it.
class ObjectHost final : public QObject, public FakeHost {};

template <class T>
T* child(QWidget* w, const QString& name)
{
    T* c = w->findChild<T*>(name);
    // qFatal ends the process, not just the current test.
    if (!c)
        qFatal("no control %s", qPrintable(name));
    return c;
}

} // namespace tvl::test
