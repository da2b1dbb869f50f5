#pragma once

#include "Mdl_Bmp.h"

#include <QImage>
#include <QString>
#include <array>

namespace tvl {

enum ImageSlot : int { KeyImage = 0, EncryptedImage = 1, PreviewImage = 2 };

// The program-wide image state shared by the engine, the panes, sessions and the guided tours.
// Bmp[KeyImage].Pixels are the key pixels and Bmp[EncryptedImage].Pixels the encrypted ones,
// in file layout. ImgDC holds each slot's drawing surface; a null image means "no surface".
struct ImageSlots {
    std::array<QString, 2> ImgPath;
    std::array<BmpImage, 2> Bmp;
    std::array<QImage, 3> ImgDC;
    bool PreviewShown = false;
    bool PreviewAvailable = false;

    BmpHeader& ImgHeader(int slot) { return Bmp[slot].Header; }
    PixelBuffer& KeyPixels() { return Bmp[KeyImage].Pixels; }
    PixelBuffer& EncPixels() { return Bmp[EncryptedImage].Pixels; }
    bool hasSurface(int slot) const { return !ImgDC[slot].isNull(); }
    void freeSurface(int slot) { ImgDC[slot] = QImage(); }
    void clear() { *this = ImageSlots(); }
};

extern ImageSlots Img;

} // namespace tvl
