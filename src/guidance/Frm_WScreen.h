#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <array>

class QCheckBox;
class QFrame;
class QTimer;

namespace tvl {

class WelcomeHost;

// The welcome screen: six picture buttons start the six usual ways of working. A window of
// its own, transient for the main window, which it keeps disabled while it is open.
class Frm_WScreen : public QDialog {
    Q_OBJECT
public:
    // Disables the main window and shows the welcome screen modeless above it; an open one comes
    // to the front instead.
    static Frm_WScreen* Open(WelcomeHost* host);

    explicit Frm_WScreen(WelcomeHost* host);

    enum Button { NewSession, LoadLastSession, LoadSession, LoadKeyImage, StepWizard, Tutorial };
    static constexpr int kButtons = 6;
    static QString ButtonTitle(int index);
    static QString ButtonHint(int index);
    static QString IdleHint();

    std::array<QLabel*, kButtons> Img_Button{};
    std::array<QLabel*, kButtons> Lbl_BtnTitle{};
    QLabel* Lbl_Info = nullptr;
    QLabel* Lbl_Welcome = nullptr;
    QFrame* Shp_Disabled = nullptr;
    QWidget* Pic_MainHolder = nullptr;
    QCheckBox* Chk_ShowWScreen = nullptr;
    QTimer* Tmr_BringFront = nullptr;

    bool WizardChosen() const { return m_wizardChosen; }

    // A window above this one has just closed on a click: for the next `ms` a click here is
    // the rest of that click (the second of a double click), not a choice, and is ignored.
    void ignoreClicksFor(int ms);
    bool clicksIgnored() const;

    void Img_Button_MouseMove(int index);
    void Pic_MainHolder_MouseMove();
    void Img_Button_Click(int index);

    // The pictures of the six buttons, drawn for this window.
    static QPixmap DrawPicture(int index, int size);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void Form_Load();
    void Form_Unload();
    void Tmr_BringFront_Timer();
    void keepAboveMainWindow();
    void RunAction(int index);

    WelcomeHost* m_host;
    QPointer<QWidget> m_mainWindow;
    bool m_wizardChosen = false;
    bool m_acting = false;
    bool m_unloaded = false;
    QElapsedTimer m_clicksIgnoredSince;
    int m_clicksIgnoredMs = 0;
    // A press that came while clicks were ignored: its release is ignored too.
    bool m_pressIgnored = false;
};

} // namespace tvl
