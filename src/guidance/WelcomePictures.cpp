// The six pictures of the welcome screen's buttons, drawn with QPainter on a 64-unit grid and
// scaled to the size asked for.

#include "Frm_WScreen.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tvl {

namespace {

// Outline colour shared by page, folder and the key and tutorial pictures, so every picture gets
// the same line weight and tone.
const QColor kInk(60, 64, 80);

// Draws a sheet whose top-right corner is cut off 10 units along each edge; the two extra lines
// close the folded-down triangle of that corner.
void page(QPainter& p, const QRectF& r, const QColor& fill)
{
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - 10, r.top());
    path.lineTo(r.right(), r.top() + 10);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(QPen(kInk, 1.6));
    p.setBrush(fill);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - 10, r.top()), QPointF(r.right() - 10, r.top() + 10));
    p.drawLine(QPointF(r.right() - 10, r.top() + 10), QPointF(r.right(), r.top() + 10));
}

// Draws the back panel with its tab first and then the front panel over it. The front is shifted
// right at the top (x 12 to 60) so it looks tilted open, and the back is filled 15% darker through
// darker(115).
void folder(QPainter& p, const QColor& fill)
{
    QPainterPath back;
    back.moveTo(6, 16);
    back.lineTo(24, 16);
    back.lineTo(29, 21);
    back.lineTo(56, 21);
    back.lineTo(56, 52);
    back.lineTo(6, 52);
    back.closeSubpath();
    p.setPen(QPen(kInk, 1.6));
    p.setBrush(fill.darker(115));
    p.drawPath(back);
    QPainterPath front;
    front.moveTo(6, 52);
    front.lineTo(12, 28);
    front.lineTo(60, 28);
    front.lineTo(56, 52);
    front.closeSubpath();
    p.setBrush(fill);
    p.drawPath(front);
}

// Filled circle of radius 11 with a white rim, used as the round base that a symbol is drawn on.
void badge(QPainter& p, const QPointF& c, const QColor& fill)
{
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(fill);
    p.drawEllipse(c, 11, 11);
}

// The ruled lines fall at y 22, 29 and 36; the next step, 43, passes 42 and ends the loop, so the
// page shows three lines.
void drawNewSession(QPainter& p)
{
    page(p, QRectF(12, 6, 36, 48), QColor(250, 250, 252));
    p.setPen(QPen(QColor(170, 175, 190), 1.4));
    for (int y = 22; y <= 42; y += 7)
        p.drawLine(QPointF(18, y), QPointF(40, y));
    badge(p, QPointF(47, 47), QColor(46, 160, 90));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(47, 41), QPointF(47, 53));
    p.drawLine(QPointF(41, 47), QPointF(53, 47));
}

// Folder with a clock badge: both hands start at the badge centre, one pointing up and one to the
// lower right.
void drawLastSession(QPainter& p)
{
    folder(p, QColor(245, 200, 90));
    badge(p, QPointF(48, 46), QColor(60, 120, 200));
    p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(48, 46), QPointF(48, 39));
    p.drawLine(QPointF(48, 46), QPointF(53, 48));
}

// Folder with a thick arrow pointing down into it.
void drawLoadSession(QPainter& p)
{
    folder(p, QColor(245, 200, 90));
    p.setPen(QPen(QColor(60, 120, 200), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(33, 6), QPointF(33, 22));
    p.drawLine(QPointF(26, 15), QPointF(33, 22));
    p.drawLine(QPointF(40, 15), QPointF(33, 22));
}

void drawKeyImage(QPainter& p)
{
    // A framed landscape with a key in front.
    p.setPen(QPen(kInk, 1.6));
    p.setBrush(QColor(150, 200, 240));
    p.drawRect(QRectF(6, 8, 44, 36));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 80));
    p.drawEllipse(QPointF(38, 18), 5, 5);
    QPainterPath hills;
    hills.moveTo(7, 43);
    hills.lineTo(20, 25);
    hills.lineTo(30, 36);
    hills.lineTo(37, 29);
    hills.lineTo(49, 43);
    hills.closeSubpath();
    p.setBrush(QColor(80, 160, 90));
    p.drawPath(hills);
    p.setPen(QPen(kInk, 1.6));
    p.setBrush(QColor(220, 170, 50));
    p.drawEllipse(QPointF(34, 48), 8, 8);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(34, 48), 3, 3);
    p.setBrush(QColor(220, 170, 50));
    p.drawRect(QRectF(41, 46, 18, 4));
    p.drawRect(QRectF(51, 50, 3, 5));
    p.drawRect(QRectF(56, 50, 3, 4));
}

// Each number is centred in a 22-unit square, the same size as the badge's diameter, so it sits in
// the middle of its circle.
void drawWizard(QPainter& p)
{
    // Three numbered steps joined by a path.
    const QPointF steps[3] = {QPointF(12, 48), QPointF(32, 30), QPointF(52, 14)};
    p.setPen(QPen(QColor(150, 150, 160), 3, Qt::DashLine, Qt::RoundCap));
    p.drawLine(steps[0], steps[1]);
    p.drawLine(steps[1], steps[2]);
    const QColor fills[3] = {QColor(60, 120, 200), QColor(46, 160, 90), QColor(230, 140, 40)};
    QFont f;
    f.setBold(true);
    f.setPixelSize(12);
    p.setFont(f);
    for (int i = 0; i < 3; ++i) {
        badge(p, steps[i], fills[i]);
        p.setPen(Qt::white);
        p.drawText(QRectF(steps[i].x() - 11, steps[i].y() - 11, 22, 22), Qt::AlignCenter,
                   QString::number(i + 1));
    }
}

// Monitor frame, lighter screen, neck and foot, with a red play triangle drawn last and without an
// outline.
void drawTutorial(QPainter& p)
{
    // A screen playing a lesson.
    p.setPen(QPen(kInk, 1.6));
    p.setBrush(QColor(70, 76, 96));
    p.drawRoundedRect(QRectF(4, 8, 56, 38), 3, 3);
    p.setBrush(QColor(230, 236, 245));
    p.drawRect(QRectF(8, 12, 48, 30));
    p.setBrush(QColor(120, 126, 146));
    p.drawRect(QRectF(28, 46, 8, 6));
    p.drawRoundedRect(QRectF(18, 52, 28, 4), 2, 2);
    QPainterPath play;
    play.moveTo(27, 19);
    play.lineTo(40, 27);
    play.lineTo(27, 35);
    play.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(210, 60, 60));
    p.drawPath(play);
}

} // namespace

// Scales the painter so that the 64-unit grid fills the pixmap: size 32 gives a factor of 0.5,
// size 128 a factor of 2.
QPixmap Frm_WScreen::DrawPicture(int index, int size)
{
    QPixmap pm(size, size);
    // A new QPixmap has undefined contents, so it is cleared to transparent before anything is
    // drawn on it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(size / 64.0, size / 64.0);
    switch (index) {
    case NewSession:
        drawNewSession(p);
        break;
    case LoadLastSession:
        drawLastSession(p);
        break;
    case LoadSession:
        drawLoadSession(p);
        break;
    case LoadKeyImage:
        drawKeyImage(p);
        break;
    case StepWizard:
        drawWizard(p);
        break;
    case Tutorial:
        drawTutorial(p);
        break;
    // An index that matches no button returns the pixmap fully transparent.
    default:
        break;
    }
    return pm;
}

} // namespace tvl
