#pragma once

#include <QByteArray>
#include <QImage>

namespace tvl {

// The tutorial's picture: a village on the far shore of a lake, drawn by the program (always
// the same pixels), 640 x 480.
QImage DrawVillageLake();

// The small picture among the tutorial's source files: a sailing boat on a round badge.
QImage DrawLakeBadge();

// The image file bytes in a format Qt writes ("JPG", "PNG"); empty when it cannot.
QByteArray EncodePicture(const QImage& image, const char* format, int quality = -1);

} // namespace tvl
