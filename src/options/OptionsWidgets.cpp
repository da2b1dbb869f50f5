/*
 * Two small framed widgets for the options dialog: PreviewBox paints a held image one pixel inside
 * its border, and Swatch fills itself with a colour given as 0x00BBGGRR and emits clicked on a
 * left press.
 */
#include "OptionsWidgets.h"

#include <QMouseEvent>
#include <QPainter>

namespace tvl {

PreviewBox::PreviewBox(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::Box);
    setFixedSize(132, 65);
}

void PreviewBox::setCanvas(const QImage& img)
{
    m_img = img;
    update();
}

void PreviewBox::paintEvent(QPaintEvent* e)
{
    QFrame::paintEvent(e);
    if (!m_img.isNull()) {
        QPainter p(this);
        p.drawImage(1, 1, m_img);
    }
}

Swatch::Swatch(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::Box);
    setFixedSize(40, 20);
    setCursor(Qt::PointingHandCursor);
}

void Swatch::setBgr(quint32 bgr)
{
    m_bgr = bgr & 0x00FFFFFFu;
    update();
}

void Swatch::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        emit clicked();
}

void Swatch::paintEvent(QPaintEvent* e)
{
    {
        QPainter p(this);
        // The low byte is red, the next green and the third blue, so 0x000000FF paints pure red
        // and 0x00FF0000 pure blue.
        p.fillRect(rect(), QColor(int(m_bgr & 0xFF), int((m_bgr >> 8) & 0xFF), int((m_bgr >> 16) & 0xFF)));
    }
    // The frame is drawn after the fill so the box border stays visible on top of the colour.
    QFrame::paintEvent(e);
}

} // namespace tvl
