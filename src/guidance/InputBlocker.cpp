#include "InputBlocker.h"

#include "Keyboardhandler.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace tvl {

namespace {

quint32 xButton(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton:
        return 1;
    case Qt::MiddleButton:
        return 2;
    case Qt::RightButton:
        return 3;
    case Qt::BackButton:
        return 8;
    case Qt::ForwardButton:
        return 9;
    default:
        return 0;
    }
}

} // namespace

InputBlocker::InputBlocker(InjectedTest injected, QObject* parent)
    : QObject(parent), m_injected(std::move(injected))
{
}

InputBlocker::~InputBlocker()
{
    setActive(false);
}

void InputBlocker::setActive(bool on)
{
    if (on == m_active || !QCoreApplication::instance())
        return;
    m_active = on;
    if (on)
        QCoreApplication::instance()->installEventFilter(this);
    else
        QCoreApplication::instance()->removeEventFilter(this);
}

InputBlocker::InjectedTest InputBlocker::fromKeyboardWatcher()
{
    return [](bool key, quint32 detail, bool press) {
        RawKeyWatcher* w = KeyboardWatcher();
        return !w || w->lastWasInjected(key, detail, press);
    };
}

bool InputBlocker::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_injected)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(event);
        // Asking reads the session's latest keys, and a stop key among them switches the
        // blocker off: the key that stopped the lesson then reaches the program.
        if (m_injected(true, k->nativeScanCode(), event->type() != QEvent::KeyRelease) || !m_active)
            break;
        // An accepted override keeps the user's key from firing a shortcut or a mnemonic.
        event->accept();
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(event);
        if (m_injected(false, xButton(m->button()), event->type() != QEvent::MouseButtonRelease) || !m_active)
            break;
        return true;
    }
    case QEvent::Wheel:
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tvl
