#pragma once

#include "Mdl_Bmp.h"

#include <QImage>
#include <QString>
#include <functional>
#include <vector>

namespace tvl {

// The memory drawing surfaces of the image slots: one QImage (32-bit RGB) stands for the pair
// of device context and bitmap. A null image means "none".

// Replaces dc by a new black surface of biWidth x |biHeight| pixels; false when there is none
// to make (a size below 1 or too large for memory). keepGoing, when given, is asked after each
// row of the fill; false from it leaves dc null and is returned as false.
bool CreateImageDC(QImage& dc, const BitmapInfoHeader& info, const std::function<bool()>& keepGoing = {});
void FreeImageDC(QImage& dc);

// Paints every pixel of the array onto the surface at (x + xOffset, y + yOffset); what falls
// outside the surface is dropped. The walk is bounded by the pixel data the header states and
// by the array itself. keepGoing, when given, is asked after each row (it lets events through
// on its own clock); false from it leaves the rest unpainted and is returned.
bool DrawBmpToDC(const BmpHeader& header, std::span<const quint8> pixels, qint32 pad, QImage& dc, int xOffset,
                 int yOffset, const std::function<bool()>& keepGoing = {});

// Reads every pixel of the surface into the (already sized) array; 32-bit pixels get alpha 255,
// positions outside the surface read as white. 0 ok, 1 error (the array is shorter than the
// header states, or the header describes no picture); on error the array is untouched.
quint8 ReadBmpFromDC(const QImage& dc, const BmpHeader& header, std::span<quint8> pixels, qint32 pad);

// Loads a bitmap file straight into a new surface; false when it cannot be read as a bitmap.
bool LoadBmpToDC(const QString& path, QImage& dc);

} // namespace tvl
