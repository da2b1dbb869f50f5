#pragma once

#include <QObject>

#include <functional>

namespace tvl {

// While a lesson plays, the user's own keys, clicks and wheel turns do not reach the program;
// the input the tutorial injects does. Installed on the application, so it sees every window's
// events first.
class InputBlocker : public QObject {
public:
    // Whether the latest press (or release) of this X key code or X button came from the
    // tutorial's injected input.
    using InjectedTest = std::function<bool(bool key, quint32 detail, bool press)>;

    // Without a test (no X server to ask) nothing is blocked: a lesson that cannot tell the
    // user's input from its own must not block its own.
    explicit InputBlocker(InjectedTest injected, QObject* parent = nullptr);
    ~InputBlocker() override;

    void setActive(bool on);
    bool isActive() const { return m_active; }

    // The blocker over the stop-key watcher of the keyboard hook.
    static InjectedTest fromKeyboardWatcher();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    InjectedTest m_injected;
    bool m_active = false;
};

} // namespace tvl
