#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <utility>

class QSocketNotifier;
struct _XDisplay;

namespace tvl {

// One key event of the whole session, in the shape the tutorial's stop-key filter takes.
struct KeyInfo {
    quint32 vkCode = 0;
    quint32 scanCode = 0; // the X key code
    quint32 flags = 0;
    quint32 time = 0;
    quint32 extraInfo = 0;
};

namespace KeyFlag {
inline constexpr quint32 Injected = 0x10; // sent through XTest, not typed by the user
inline constexpr quint32 AltDown = 0x20;
inline constexpr quint32 Up = 0x80;
} // namespace KeyFlag

namespace Vk {
inline constexpr quint32 Escape = 0x1B;
inline constexpr quint32 Delete = 0x2E;
inline constexpr quint32 Shift = 0x10;
inline constexpr quint32 Control = 0x11;
inline constexpr quint32 Menu = 0x12; // Alt
} // namespace Vk

// The virtual-key code of an X keysym for the keys the stop filter looks at (and letters and
// digits); 0 for the others.
quint32 vkFromKeysym(quint32 keysym);

// Injected input reaches the server through XTest's own slave devices ("Virtual core XTEST
// keyboard", "Virtual core XTEST pointer"); everything from any other device is the user's.
bool isInjectingDeviceName(const QString& name);
QSet<int> injectingDevices(const QList<std::pair<int, QString>>& devices,
                           const std::function<bool(const QString&)>& rule = isInjectingDeviceName);

// The event the watcher reports for one raw key event.
KeyInfo keyInfoFor(quint32 keysym, quint32 keycode, bool press, bool injected, bool altDown, quint32 time);

// Watches every key and button event of the X session through XInput2 raw events, on a
// connection of its own, and tells the user's events from injected ones by their source device.
class RawKeyWatcher : public QObject {
    Q_OBJECT
public:
    explicit RawKeyWatcher(QObject* parent = nullptr);
    ~RawKeyWatcher() override;

    // False without an X server or without XInput 2.
    bool start();
    void stop();
    bool isRunning() const { return m_dpy != nullptr; }

    // Which devices count as injecting; tests may widen or narrow the rule before start().
    void setInjectingRule(std::function<bool(const QString&)> rule) { m_rule = std::move(rule); }
    // Keys from an injecting device count as injected only while this holds (the tutorial's own
    // typist is at work); at other times they are someone's on-screen keyboard, and so the
    // user's. Without it every injected key is the tutorial's. Buttons are not affected.
    void setKeysInjectedWhile(std::function<bool()> now) { m_keysInjectedNow = std::move(now); }

    // Stops reading and reporting at once, but keeps the object usable: the owner may call this
    // from inside keyEvent() and delete the watcher later.
    void silence();

    // Reads everything the server has sent so far (a round trip), then answers whether the
    // latest raw press (or release) of this key code or button came from an injecting device.
    // Nothing seen: false.
    bool lastWasInjected(bool key, quint32 detail, bool press);

    // Control held on a user's keyboard.
    bool controlDown() const { return !m_controlsDown.isEmpty(); }

signals:
    void keyEvent(const tvl::KeyInfo& info, bool controlDown);

private:
    void readEvents();
    void refreshDevices();

    _XDisplay* m_dpy = nullptr;
    int m_opcode = 0;
    QSocketNotifier* m_notifier = nullptr;
    QSet<int> m_injecting;
    std::function<bool(const QString&)> m_rule = isInjectingDeviceName;
    std::function<bool()> m_keysInjectedNow;
    bool m_silent = false;
    QSet<quint32> m_controlsDown;
    QSet<quint32> m_altsDown;
    // (key?, detail, press?) -> injected?
    QHash<quint64, bool> m_lastSource;
};

} // namespace tvl
