#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QtGlobal>

class QWidget;

namespace tvl {

// Qt lays windows out in device-independent pixels. On a scaled screen (QT_SCALE_FACTOR,
// QT_SCREEN_SCALE_FACTORS, a desktop's own factor) the X server, the pointer, the stacking of
// windows and the tutorial helper count the screen's own pixels instead. A screen's top-left
// corner is the same in both; from there every length is the screen's factor times longer.
struct ScreenScale {
    QPoint origin;
    qreal factor = 1.0;

    QPoint toDevice(QPoint logical) const;
    QRect toDevice(const QRect& logical) const;
    QPoint toLogical(QPoint device) const;
    // A window's size as Qt counts it from the server's (rounded as Qt rounds it).
    QSize toLogical(QSize device) const;
    // A length or an offset, such as a distance from a window's edge.
    int toDevice(int length) const;
};

// The scale of the screen a widget's window is on (factor 1 without a widget or a screen).
ScreenScale ScreenScaleOf(const QWidget* w);

} // namespace tvl
