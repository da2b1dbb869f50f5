#include "AgentWindow.h"

#include "AgentControl.h"

#include <QBitmap>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

namespace tvl {

// In AgentX11.cpp, apart from Xlib's macros.
void agentWindowBeforeMap(QWidget* w);

namespace {

constexpr Qt::WindowFlags kFloatFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                        Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;

QRect screenRect()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

AgentWindow::AgentWindow(AgentCharacter* owner) : QWidget(nullptr, kFloatFlags), m_owner(owner)
{
    setObjectName(QStringLiteral("AgentWindow"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    // Only a real display has window shapes.
    m_shaped = QGuiApplication::platformName() == QLatin1String("xcb") && !AgentControl::compositing();
}

void AgentWindow::setFrame(const QImage& image)
{
    m_image = image;
    if (size() != image.size())
        setFixedSize(image.size());
    // Without a compositor the transparent parts would show black: cut them away instead.
    if (m_shaped && image.cacheKey() != m_maskKey) {
        m_maskKey = image.cacheKey();
        setMask(QBitmap::fromImage(image.createAlphaMask()));
    }
    update();
}

void AgentWindow::showEvent(QShowEvent* e)
{
    // The character is no task of its own and goes wherever the user goes: it is left out of
    // the taskbar and the pager and shown on every desktop (a main window brought over to
    // the desktop the user is on finds it there).
    if (!e->spontaneous() && QGuiApplication::platformName() == QLatin1String("xcb"))
        agentWindowBeforeMap(this);
    QWidget::showEvent(e);
}

void AgentWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(0, 0, m_image);
}

void AgentWindow::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        m_dragging = true;
        m_dragged = false;
        m_grab = e->globalPosition().toPoint() - pos();
    } else if (e->button() == Qt::RightButton) {
        m_owner->openPopupMenu(e->globalPosition().toPoint());
    }
}

void AgentWindow::mouseMoveEvent(QMouseEvent* e)
{
    if (!m_dragging)
        return;
    m_dragged = true;
    m_owner->dragTo(e->globalPosition().toPoint() - m_grab);
}

void AgentWindow::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    if (m_dragged)
        m_owner->dragEnded();
}

// ---- Balloon ----

namespace {
constexpr int kMaxTextWidth = 240;
constexpr int kPad = 10;
constexpr int kTail = 16;
} // namespace

// Transparent for input at the window system too: a balloon lingering over another window's
// button (a dialog's Open) must not take the click meant for it. A tool tip and nothing else:
// with the character's own kind (a tool window) added, the flags make a splash screen, and
// showing one closes whatever list or menu is open at that moment, so a balloon coming up
// while a click on an opened list waited to be carried out took the choice away.
AgentBalloon::AgentBalloon()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint |
                           Qt::WindowTransparentForInput)
{
    setObjectName(QStringLiteral("AgentBalloon"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void AgentBalloon::setContent(const QString& shown, const QString& full, bool thought)
{
    m_text = shown;
    m_fullText = full;
    m_thought = thought;
    update();
}

void AgentBalloon::placeNear(const QRect& character)
{
    const QFontMetrics fm(font());
    // Sized for the whole sentence, so the balloon does not jump while the words appear.
    const QRect textBox = fm.boundingRect(QRect(0, 0, kMaxTextWidth, 2000), Qt::TextWordWrap, m_fullText);
    // A thought's oval needs room around its text.
    const int padX = m_thought ? kPad + 18 : kPad;
    const int padY = m_thought ? kPad + 10 : kPad;
    const int w = std::max(textBox.width(), 60) + 2 * padX;
    const int h = textBox.height() + 2 * padY;
    const QRect screen = screenRect();
    m_tailDown = character.top() - h - kTail >= screen.top();
    const int x = std::clamp(character.center().x() - w / 2, screen.left(),
                             std::max(screen.left(), screen.right() - w));
    const int y = m_tailDown ? character.top() - h - kTail : character.bottom();
    m_textRect = QRect(padX, (m_tailDown ? 0 : kTail) + padY, w - 2 * padX, h - 2 * padY);
    m_tailX = std::clamp(character.center().x() - x, 20, w - 20);
    setFixedSize(w, h + kTail);
    move(x, y);
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !AgentControl::compositing())
        setMask(QRegion(shape().toFillPolygon().toPolygon()));
    update();
}

QPainterPath AgentBalloon::shape() const
{
    const int h = height() - kTail;
    const QRectF body(0.5, m_tailDown ? 0.5 : kTail + 0.5, width() - 1.0, h - 1.0);
    QPainterPath path;
    if (m_thought) {
        path.addEllipse(body);
        const qreal cx = m_tailX;
        if (m_tailDown) {
            path.addEllipse(QPointF(cx, body.bottom() + 6), 5, 4);
            path.addEllipse(QPointF(cx + 4, body.bottom() + 13), 3, 2.5);
        } else {
            path.addEllipse(QPointF(cx, body.top() - 6), 5, 4);
            path.addEllipse(QPointF(cx + 4, body.top() - 13), 3, 2.5);
        }
        return path.simplified();
    }
    path.addRoundedRect(body, 10, 10);
    QPolygonF tail;
    if (m_tailDown)
        tail << QPointF(m_tailX - 8, body.bottom() - 1) << QPointF(m_tailX, body.bottom() + kTail - 1)
             << QPointF(m_tailX + 6, body.bottom() - 1);
    else
        tail << QPointF(m_tailX - 8, body.top() + 1) << QPointF(m_tailX, body.top() - kTail + 1)
             << QPointF(m_tailX + 6, body.top() + 1);
    QPainterPath t;
    t.addPolygon(tail);
    return path.united(t);
}

void AgentBalloon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(QColor(255, 255, 225));
    p.drawPath(shape());
    p.setPen(Qt::black);
    p.drawText(m_textRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_text);
}

} // namespace tvl
