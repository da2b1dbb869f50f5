/*
 * Converts points, rectangles and lengths between logical and device pixels of one screen, scaling
 * offsets about the screen's top-left corner so that the corner itself stays put.
 */
#include "ScreenPixels.h"

#include <QScreen>
#include <QWidget>

#include <cmath>

namespace tvl {

QPoint ScreenScale::toDevice(QPoint logical) const
{
    // Example: with origin (1920,0) and factor 2, logical (2020,10) gives (100,10)*2 plus the
    // origin, which is (2120,20).
    return (logical - origin) * factor + origin;
}

QRect ScreenScale::toDevice(const QRect& logical) const
{
    // Both corners are scaled, so that the rectangle covers the same pixels however the
    // factor rounds.
    const QPoint topLeft = toDevice(logical.topLeft());
    const QPoint end = toDevice(logical.topLeft() + QPoint(logical.width(), logical.height()));
    // The exclusive end corner is scaled, then one pixel is taken off to get the inclusive
    // bottom-right.
    return QRect(topLeft, end - QPoint(1, 1));
}

QPoint ScreenScale::toLogical(QPoint device) const
{
    return (device - origin) / factor + origin;
}

QSize ScreenScale::toLogical(QSize device) const
{
    return device / factor;
}

int ScreenScale::toDevice(int length) const
{
    return int(std::lround(length * factor));
}

ScreenScale ScreenScaleOf(const QWidget* w)
{
    ScreenScale s;
    const QScreen* screen = w ? w->screen() : nullptr;
    // With no widget or no screen, the default-constructed scale is returned.
    if (!screen)
        return s;
    s.origin = screen->geometry().topLeft();
    s.factor = screen->devicePixelRatio();
    return s;
}

} // namespace tvl
