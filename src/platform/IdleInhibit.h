#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QDBusPendingCallWatcher;

namespace tvl {

// Asks the desktop not to go idle (no screen saver, no lock, no blanking) while it is held:
// input the program plays itself (XTest into XWayland) is no user activity to a Wayland
// compositor, and a lesson runs longer than a desktop's default lock time. Two ways, each
// where there is one: the freedesktop screen saver service on the session bus
// (org.freedesktop.ScreenSaver Inhibit and UnInhibit), and the X server's own screen saver.
// Both let go by themselves when the program ends, so a crash leaves nothing held. The calls
// on the bus never wait: the answer to Inhibit arrives later, and a release before it is
// carried out once it has come.
class IdleInhibit final : public QObject {
    Q_OBJECT
public:
    explicit IdleInhibit(QObject* parent = nullptr);
    ~IdleInhibit() override;
    IdleInhibit(const IdleInhibit&) = delete;
    IdleInhibit& operator=(const IdleInhibit&) = delete;

    // The one this program's lessons use; it lives as long as the application object.
    static IdleInhibit* forThisProgram();

    // Both do nothing when already so.
    void hold();
    void release();
    bool isHeld() const { return m_wanted; }

    // What the program tells the desktop, which may show it ("why does the screen not lock").
    static inline const QString kApplication = QStringLiteral("Tarvelon");
    static inline const QString kReason = QStringLiteral("A tutorial lesson is playing");

private:
    void askBus();
    void inhibitAnswered(QDBusPendingCallWatcher* call);
    void unInhibit(quint32 cookie);

    bool m_wanted = false;
    bool m_asking = false;           // an Inhibit on its way, its answer not come
    std::optional<quint32> m_cookie; // what the service gave for the hold it has
    bool m_x11Held = false;
};

} // namespace tvl
