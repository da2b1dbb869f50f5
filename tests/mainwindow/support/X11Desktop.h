#pragma once

#include <QProcess>
#include <QSize>
#include <QString>

namespace tvl::test {

// An X server of its own at the given size, with openbox on it. openbox's own key bindings are
// left out: keys a test types (Escape, Alt+C, Enter) must reach the program, as on a desktop
// whose manager binds none of them. Its available area is the whole screen (no panels).
class X11Desktop {
public:
    ~X11Desktop() { stop(); }

    // configDir receives openbox's configuration.
    bool start(QSize size, const QString& configDir, QString* error);
    void stop();
    QString display() const { return m_display; }

private:
    static bool writeConfig(const QString& path, QString* error);

    QProcess m_server;
    QProcess m_wm;
    QString m_display;
};

} // namespace tvl::test
