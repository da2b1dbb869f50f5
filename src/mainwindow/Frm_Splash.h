#pragma once

#include <QWidget>

class QLabel;
class QTimer;

namespace tvl {

// The first window of the program: it loads the options, shows the build for a few seconds
// when the options ask for it, and hands over to the main window when it goes.
class Frm_Splash : public QWidget {
    Q_OBJECT
public:
    explicit Frm_Splash(QWidget* parent = nullptr);

    // Loads the options; shows the window for 3700 ms when ShowSplash is on, otherwise unloads
    // at once. unloaded() follows from the event loop in both cases.
    void Form_Load();
    // Closes the window (click, key, timer); the main window is shown once, whatever closes it.
    void Unload();
    bool isUnloaded() const { return m_unloaded; }

    QLabel* Lbl_Build = nullptr;
    QTimer* Tmr_TimeOut = nullptr;

    // "Build " and major.minor.revision.
    static QString BuildText();

signals:
    // The main window is to be shown now; emitted exactly once.
    void unloaded();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool m_unloaded = false;
};

} // namespace tvl
