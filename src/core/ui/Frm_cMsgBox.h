#pragma once

#include "Prompter.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

namespace tvl {

// ShowMsgBox's answer when the box was closed without a button (its close box, the window
// manager's close key, or the program closing it). It matches no button index, so callers
// that act only on their own indexes do nothing; WidgetPrompter::customBox turns it into the
// cancel button where the box has one.
inline constexpr quint8 MsgBoxNoButton = 255;

// The custom message box: a message, an icon with its system sound, one row of buttons with
// the caller's captions and, on request, "&Do not show this message again.". The answer lives
// in the box itself, so boxes open at the same time (NoWait, timers) never mix their answers.
class Frm_cMsgBox : public QDialog {
    Q_OBJECT
public:
    explicit Frm_cMsgBox(QWidget* parent = nullptr);

    // Lays the box out for one question (captions, label, icon, sizes, roles). Call once,
    // before the box is shown.
    void prepare(const QString& prompt, const QList<MsgBoxButton>& buttons, MsgIcon icon,
                 const QString& title, bool showDontShowAgain, bool ticked = false);

    // The pressed button's index, MsgBoxNoButton until one is pressed.
    quint8 pressedButton() const { return m_pressed; }
    // The check box as it was when the box closed (or as it is while it is open).
    bool dontShowAgain() const;
    bool isClosed() const { return m_closed; }

    // The accelerator of a caption: the character after the first "&", or the first
    // character when there is no "&", in lower case; a null QChar for an empty caption.
    static QChar accelerator(const QString& caption);

    QLabel* Img_Icon = nullptr;
    QLabel* Lbl_Msg = nullptr;
    QCheckBox* Chk_DontShowAgain = nullptr;
    QList<QPushButton*> Cmd_Btn;
    QTimer* Tmr_SetTop = nullptr;

signals:
    // Emitted once when the box goes away, whichever way it was closed.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Cmd_Btn_Click(int index);
    void Tmr_SetTop_Timer();
    void finish();
    bool handleKey(QKeyEvent* event);
    int buttonForKey(const QKeyEvent* event) const;

    QList<MsgBoxButton> m_buttons;
    quint8 m_pressed = MsgBoxNoButton;
    bool m_dontShowAgain = false;
    bool m_closed = false;
};

// Shows the custom message box and, unless noWait, waits (letting events through) until it is
// closed. Returns the pressed button's index, or MsgBoxNoButton when it was closed otherwise.
// dontShowAgain: true on entry shows "&Do not show this message again." (unticked); on return
// it holds whether the box was ticked (false when it was not shown). With noWait the function
// returns at once; the result and dontShowAgain then say nothing about this box. An empty
// title means the program's title.
quint8 ShowMsgBox(const QString& prompt, const QList<MsgBoxButton>& buttons, MsgIcon icon,
                  const QString& title, QWidget* owner, bool& dontShowAgain, bool noWait = false);
// The same without the check box, waiting for the answer.
quint8 ShowMsgBox(const QString& prompt, const QList<MsgBoxButton>& buttons, MsgIcon icon,
                  const QString& title = QString(), QWidget* owner = nullptr);

// The worker behind both: showCheck shows the check box, ticked as given; *finalTicked (may be
// null) receives its state when the box closed.
quint8 RunMsgBox(const QString& prompt, const QList<MsgBoxButton>& buttons, MsgIcon icon,
                 const QString& title, QWidget* owner, bool showCheck, bool ticked, bool* finalTicked,
                 bool noWait);

// Shows w above owner (or the active window, unless that is minimized) without parenting it, so
// a disabled owner never disables the box that it waits for.
void attachToOwner(QWidget* w, QWidget* owner);

} // namespace tvl
