#pragma once

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace tvl {

// The tip-of-the-day window: one tip of DailyTips at a time, Previous and Next wrap round.
// It is a window of its own, transient for its owner, so that it stays usable while the main
// window is disabled under the welcome screen.
class Frm_TipOfDay : public QDialog {
    Q_OBJECT
public:
    // Shows the window modeless, owned by owner (the welcome screen or the main window); an open
    // one comes to the front instead. mainWindow takes the focus back when it closes.
    static Frm_TipOfDay* Open(QWidget* owner, QWidget* mainWindow);

    Frm_TipOfDay(QWidget* owner, QWidget* mainWindow);

    QLabel* Lbl_Diduknow = nullptr;
    QLabel* Lbl_TipOfDay = nullptr;
    QCheckBox* Chk_Show = nullptr;
    QPushButton* Cmd_Prev = nullptr;
    QPushButton* Cmd_Next = nullptr;
    QPushButton* Cmd_Ok = nullptr;
    QTimer* Tmr_BringFront = nullptr;
    QLabel* Img_Picture = nullptr;

    // The shown tip's index (the label's Tag); 0 when none is shown.
    int ShownIndex() const;

    void Form_Load();
    void Cmd_Next_Click();
    void Cmd_Prev_Click();
    void Cmd_Ok_Click();

    // The decoration: a lamp drawn for this window.
    static QPixmap DrawPicture(int size);

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void ShowTip(int index);
    void Tmr_BringFront_Timer();
    void Form_Unload();

    QPointer<QWidget> m_mainWindow;
    bool m_unloaded = false;
};

} // namespace tvl
