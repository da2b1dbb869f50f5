#include "Frm_cMsgBox.h"

#include "MessageText.h"
#include "SystemSound.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QWindow>

namespace tvl {

namespace {

// Design geometry in pixels (the original form's twips divided by 15).
constexpr int kIconLeft = 8, kIconTop = 8, kIconSize = 32;
constexpr int kLabelLeft = 64, kLabelTop = 17;
constexpr int kCheckWidth = 177, kCheckHeight = 17;
constexpr int kButtonWidth = 75, kButtonHeight = 23;
constexpr int kMinWidth = 180; // 2700 twips
constexpr int kButtonGap = 16; // from the lowest of icon, message and check box to the buttons

QIcon iconFor(MsgIcon icon, const QStyle* style)
{
    switch (icon) {
    case MsgIcon::Critical: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case MsgIcon::Exclamation: return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case MsgIcon::Information: return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case MsgIcon::Question: return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case MsgIcon::None: break;
    }
    return {};
}

void playIconSound(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Critical: systemSound().play(Sound::Critical); break;
    case MsgIcon::Exclamation: systemSound().play(Sound::Exclamation); break;
    case MsgIcon::Information: systemSound().play(Sound::Asterisk); break;
    case MsgIcon::Question: systemSound().play(Sound::Question); break;
    case MsgIcon::None: break;
    }
}

// Callers join lines with CR LF; a plain-text label wants bare line feeds.
QString displayText(QString s)
{
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

} // namespace

void attachToOwner(QWidget* w, QWidget* owner)
{
    // A dialog that belongs to a minimized window stays hidden with it under some window
    // managers (mutter): without an owner of its own, a minimized active window is none.
    if (!owner && QApplication::activeWindow() && !QApplication::activeWindow()->isMinimized())
        owner = QApplication::activeWindow();
    if (!owner || owner == w)
        return;
    w->winId(); // makes the native window so it can name its transient parent
    if (QWindow* mine = w->windowHandle())
        if (QWindow* theirs = owner->window()->windowHandle())
            mine->setTransientParent(theirs);
}

Frm_cMsgBox::Frm_cMsgBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Frm_cMsgBox"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    setSizeGripEnabled(false);

    Img_Icon = new QLabel(this);
    Img_Icon->setObjectName(QStringLiteral("Img_Icon"));
    Img_Icon->setGeometry(kIconLeft, kIconTop, kIconSize, kIconSize);

    Lbl_Msg = new QLabel(this);
    Lbl_Msg->setObjectName(QStringLiteral("Lbl_Msg"));
    // Prompts carry file names and other outside text: never interpret them as markup.
    Lbl_Msg->setTextFormat(Qt::PlainText);
    Lbl_Msg->setText(QStringLiteral("Please make a selection from the buttons below..."));
    Lbl_Msg->move(kLabelLeft, kLabelTop);
    Lbl_Msg->adjustSize();

    Chk_DontShowAgain = new QCheckBox(QStringLiteral("&Do not show this message again."), this);
    Chk_DontShowAgain->setObjectName(QStringLiteral("Chk_DontShowAgain"));
    Chk_DontShowAgain->setGeometry(kLabelLeft, 0, kCheckWidth, kCheckHeight);
    Chk_DontShowAgain->hide();

    Tmr_SetTop = new QTimer(this);
    Tmr_SetTop->setObjectName(QStringLiteral("Tmr_SetTop"));
    Tmr_SetTop->setSingleShot(true);
    Tmr_SetTop->setInterval(10);
    connect(Tmr_SetTop, &QTimer::timeout, this, &Frm_cMsgBox::Tmr_SetTop_Timer);

    installEventFilter(this);
    Chk_DontShowAgain->installEventFilter(this);
}

QChar Frm_cMsgBox::accelerator(const QString& caption)
{
    const qsizetype amp = caption.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        return amp + 1 < caption.size() ? caption.at(amp + 1).toLower() : QChar();
    return caption.isEmpty() ? QChar() : caption.at(0).toLower();
}

void Frm_cMsgBox::prepare(const QString& prompt, const QList<MsgBoxButton>& buttons, MsgIcon icon,
                          const QString& title, bool showDontShowAgain, bool ticked)
{
    m_buttons = buttons;
    setWindowTitle(title.isEmpty() ? programTitle() : title);

    const QFontMetrics fm(font());
    int w = 0;
    for (const MsgBoxButton& b : buttons)
        w = std::max(w, fm.horizontalAdvance(b.Caption) + 20);

    for (int i = 0; i < buttons.size(); ++i) {
        if (i >= Cmd_Btn.size()) {
            auto* btn = new QPushButton(this);
            btn->setObjectName(QStringLiteral("Cmd_Btn_%1").arg(i));
            btn->resize(kButtonWidth, kButtonHeight);
            btn->installEventFilter(this);
            connect(btn, &QPushButton::clicked, this, [this, i] { Cmd_Btn_Click(i); });
            Cmd_Btn.append(btn);
        }
        QPushButton* btn = Cmd_Btn[i];
        btn->setText(buttons[i].Caption);
        if (btn->width() < w)
            btn->resize(w, btn->height());
    }

    // A long name must not push the box, and its buttons, past the screen.
    Lbl_Msg->setText(FitMessageLines(displayText(prompt), QFontMetrics(Lbl_Msg->font()),
                                     MessageLineLimit(parentWidget())));
    Lbl_Msg->adjustSize();
    const QIcon pic = iconFor(icon, style());
    Img_Icon->setPixmap(pic.isNull() ? QPixmap() : pic.pixmap(kIconSize, kIconSize));

    Chk_DontShowAgain->move(Lbl_Msg->x(), Lbl_Msg->y() + Lbl_Msg->height() + 5);

    const int n = static_cast<int>(buttons.size());
    const int bw = n > 0 ? Cmd_Btn[0]->width() : kButtonWidth;
    int width = (bw + 10) * n;
    // The design's figure (label + icon + 89) was the outer height, title bar and frame
    // included; here the window is measured inside, so the rows are stacked as they are: the
    // message beside its icon, the check box under it, then the buttons.
    int contentBottom = std::max(kIconTop + kIconSize, Lbl_Msg->y() + Lbl_Msg->height());
    if (width < kMinWidth)
        width = kMinWidth;
    if (kIconSize + Lbl_Msg->width() + 55 > width)
        width = kIconSize + Lbl_Msg->width() + 55;
    if (showDontShowAgain) {
        Chk_DontShowAgain->setVisible(true);
        Chk_DontShowAgain->setChecked(ticked);
        Chk_DontShowAgain->adjustSize();
        Chk_DontShowAgain->resize(std::max(kCheckWidth, Chk_DontShowAgain->width()), kCheckHeight);
        contentBottom = std::max(contentBottom, Chk_DontShowAgain->y() + Chk_DontShowAgain->height());
        width = std::max(width, Chk_DontShowAgain->x() + Chk_DontShowAgain->width() + 10);
    }
    const int height = contentBottom + kButtonGap + (n > 0 ? Cmd_Btn[0]->height() : kButtonHeight) + 10;
    setFixedSize(width, height);

    // The row is centred as the box always centred it: the first button starts half the row
    // left of the middle, less 5 pixels, and each next one follows 5 pixels after it.
    int left = 0;
    for (int i = 0; i < n; ++i) {
        QPushButton* btn = Cmd_Btn[i];
        const int top = height - btn->height() - 10;
        if (i == 0)
            left = qRound(width / 2.0 - (btn->width() / 2.0) * n - 5);
        else
            left = Cmd_Btn[i - 1]->x() + Cmd_Btn[i - 1]->width() + 5;
        btn->move(left, top);
        btn->setVisible(true);
        btn->setAutoDefault(false);
        btn->setDefault(buttons[i].Role == 1);
    }

    // The default button takes the focus, so Enter presses it unless the user tabs away.
    QPushButton* focus = n > 0 ? Cmd_Btn[0] : nullptr;
    for (int i = 0; i < n; ++i)
        if (buttons[i].Role == 1) {
            focus = Cmd_Btn[i];
            break;
        }
    if (focus)
        focus->setFocus();
}

bool Frm_cMsgBox::dontShowAgain() const
{
    return m_closed ? m_dontShowAgain : (!Chk_DontShowAgain->isHidden() && Chk_DontShowAgain->isChecked());
}

void Frm_cMsgBox::Cmd_Btn_Click(int index)
{
    if (m_closed)
        return;
    m_pressed = static_cast<quint8>(index);
    close();
}

void Frm_cMsgBox::Tmr_SetTop_Timer()
{
    raise();
    activateWindow();
}

void Frm_cMsgBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Tmr_SetTop->start();
}

void Frm_cMsgBox::closeEvent(QCloseEvent* event)
{
    finish();
    QDialog::closeEvent(event);
}

void Frm_cMsgBox::finish()
{
    if (m_closed)
        return;
    m_closed = true;
    m_dontShowAgain = !Chk_DontShowAgain->isHidden() && Chk_DontShowAgain->isChecked();
    Tmr_SetTop->stop();
    emit closed();
}

int Frm_cMsgBox::buttonForKey(const QKeyEvent* event) const
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (mods != Qt::NoModifier && mods != Qt::AltModifier)
        return -1;
    QChar ch;
    const int key = event->key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        ch = QChar(key).toLower();
    else if (!event->text().isEmpty() && event->text().at(0).isPrint())
        ch = event->text().at(0).toLower();
    if (ch.isNull() || ch.isSpace())
        return -1;
    for (int i = 0; i < m_buttons.size(); ++i)
        if (accelerator(m_buttons[i].Caption) == ch)
            return i;
    return -1;
}

bool Frm_cMsgBox::handleKey(QKeyEvent* event)
{
    if (m_closed)
        return false;
    const int key = event->key();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // Enter presses the focused button, otherwise the default one; the check box passes
        // it on to the default button as a dialog does.
        for (int i = 0; i < Cmd_Btn.size() && i < m_buttons.size(); ++i)
            if (Cmd_Btn[i]->hasFocus()) {
                Cmd_Btn_Click(i);
                return true;
            }
        for (int i = 0; i < m_buttons.size(); ++i)
            if (m_buttons[i].Role == 1) {
                Cmd_Btn_Click(i);
                return true;
            }
        return true;
    }
    if (plain && key == Qt::Key_Escape) {
        // Without a cancel button Escape does nothing: the caller must get one of its answers.
        for (int i = 0; i < m_buttons.size(); ++i)
            if (m_buttons[i].Role == 2) {
                Cmd_Btn_Click(i);
                return true;
            }
        return true;
    }
    const int i = buttonForKey(event);
    if (i < 0)
        return false;
    Cmd_Btn_Click(i);
    return true;
}

bool Frm_cMsgBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Claim Alt+letter before the buttons' own mnemonics, so that two buttons sharing a
        // letter never cycle the focus: the lowest index is pressed.
        auto* ke = static_cast<QKeyEvent*>(event);
        if (ke->modifiers() & Qt::AltModifier && buttonForKey(ke) >= 0) {
            event->accept();
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        if (handleKey(static_cast<QKeyEvent*>(event)))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void Frm_cMsgBox::keyPressEvent(QKeyEvent* event)
{
    if (!handleKey(event))
        QDialog::keyPressEvent(event);
}

quint8 RunMsgBox(const QString& prompt, const QList<MsgBoxButton>& buttons, MsgIcon icon,
                 const QString& title, QWidget* owner, bool showCheck, bool ticked, bool* finalTicked,
                 bool noWait)
{
    auto* box = new Frm_cMsgBox();
    box->prepare(prompt, buttons, icon, title, showCheck, ticked);
    attachToOwner(box, owner);
    box->show();
    playIconSound(icon);

    if (noWait) {
        box->setAttribute(Qt::WA_DeleteOnClose);
        return MsgBoxNoButton;
    }

    QPointer<Frm_cMsgBox> guard(box);
    if (!box->isClosed()) {
        QEventLoop loop;
        QObject::connect(box, &Frm_cMsgBox::closed, &loop, &QEventLoop::quit);
        QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!guard)
        return MsgBoxNoButton;
    const quint8 result = box->pressedButton();
    if (finalTicked)
        *finalTicked = box->dontShowAgain();
    box->deleteLater();
    return result;
}

quint8 ShowMsgBox(const QString& prompt, const QList<MsgBoxButton>& buttons, MsgIcon icon,
                  const QString& title, QWidget* owner, bool& dontShowAgain, bool noWait)
{
    bool ticked = false;
    const quint8 r = RunMsgBox(prompt, buttons, icon, title, owner, dontShowAgain, false, &ticked, noWait);
    if (!noWait)
        dontShowAgain = ticked;
    return r;
}

quint8 ShowMsgBox(const QString& prompt, const QList<MsgBoxButton>& buttons, MsgIcon icon,
                  const QString& title, QWidget* owner)
{
    return RunMsgBox(prompt, buttons, icon, title, owner, false, false, nullptr, false);
}

} // namespace tvl
