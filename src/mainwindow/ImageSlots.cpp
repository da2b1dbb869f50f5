#include "ImageSlots.h"

namespace tvl {

ImageSlots Img;

} // namespace tvl
