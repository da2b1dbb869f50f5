#include "PaneWidgets.h"

#include "FileDrops.h"
#include "MainServices.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tvl {

void RenderPane(QPainter& p, const QSize& paneSize, const PaneView& view)
{
    p.fillRect(QRect(QPoint(0, 0), paneSize), kPaneBackground);
    if (!view.source || view.source->isNull() || view.width < 1 || view.height < 1)
        return;
    const qint64 dw = mw::roundHalfEven(view.zoom / 10.0 * view.width);
    const qint64 dh = mw::roundHalfEven(view.zoom / 10.0 * view.height);
    if (dw < 1 || dh < 1)
        return;
    // The source rectangle starts at the scroll position and is the image's size; what lies
    // beyond the image's right and bottom edges stays background.
    const int sx = qBound(0, view.scrollX, view.width - 1);
    const int sy = qBound(0, view.scrollY, view.height - 1);
    const int sw = qMin(view.width, view.source->width()) - sx;
    const int sh = qMin(view.height, view.source->height()) - sy;
    if (sw < 1 || sh < 1)
        return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.scale(double(dw) / view.width, double(dh) / view.height);
    p.drawImage(QPointF(0, 0), *view.source, QRectF(sx, sy, sw, sh));
    p.restore();
}

ImagePane::ImagePane(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

void ImagePane::setView(const PaneView& view)
{
    m_view = view;
    update();
}

void ImagePane::paintEvent(QPaintEvent*)
{
    if (m_frozen)
        return;
    QPainter p(this);
    RenderPane(p, size(), m_view);
}

void ImagePane::mouseReleaseEvent(QMouseEvent* e)
{
    emit rightReleased(e->position().toPoint(), e->button() == Qt::RightButton);
    QWidget::mouseReleaseEvent(e);
}

void ImagePane::dragEnterEvent(QDragEnterEvent* e)
{
    // The cursor promises a copy also when the window cannot load an image now: the drop is
    // where the user hears why.
    if (acceptDrops())
        drops::offerCopy(e);
}

void ImagePane::dragMoveEvent(QDragMoveEvent* e)
{
    if (acceptDrops())
        drops::offerCopy(e);
}

void ImagePane::dropEvent(QDropEvent* e)
{
    const QStringList paths = acceptDrops() ? drops::filesToCopy(e) : QStringList();
    if (paths.isEmpty()) {
        drops::answerDrop(e, false);
        return;
    }
    // The source learns at once whether the files were taken; the loading, and the word when
    // it cannot be done, wait until the drag-and-drop machinery is left.
    const bool taken = !m_canTakeDrop || m_canTakeDrop();
    drops::answerDrop(e, taken);
    if (taken)
        emit filesDropped(paths);
    else
        emit dropRefused();
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(e);
}

TextProgressBar::TextProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(false);
}

void TextProgressBar::setOverlayText(const QString& text)
{
    m_overlay = text;
    m_overlayMax = maximum();
    m_overlayValue = value();
    update();
}

QString TextProgressBar::overlayText() const
{
    // The text belongs to the run that wrote it: a bar that went back (emptied by a new session)
    // or took another range (refilled by the archive's packing) no longer shows its figures.
    if (maximum() != m_overlayMax || value() < m_overlayValue)
        return QString();
    return m_overlay;
}

void TextProgressBar::paintEvent(QPaintEvent* e)
{
    QProgressBar::paintEvent(e);
    const QString overlay = overlayText();
    if (overlay.isEmpty())
        return;
    // White on the filled part of the bar; on the empty groove white would vanish, so there the
    // text takes the window's text colour.
    const int span = maximum() - minimum();
    const int filled = span > 0 ? int(qint64(width()) * (value() - minimum()) / span) : 0;
    const int flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine;
    QPainter p(this);
    p.setClipRect(0, 0, filled, height());
    p.setPen(Qt::white);
    p.drawText(rect(), flags, overlay);
    p.setClipRect(filled, 0, width() - filled, height());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(rect(), flags, overlay);
}

} // namespace tvl
