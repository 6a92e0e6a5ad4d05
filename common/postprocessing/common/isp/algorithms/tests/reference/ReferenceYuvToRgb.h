#pragma once

#include "ReferencePixel.h"

namespace IxaIspReference {

// Inverse full-range Rec. 601 from the first component of the luma and the first two of the
// chroma (centred on 0.5), clamped, alpha 1.
Pixel yuvToRgbPixel(const Pixel& y, const Pixel& uv);

// The same at the luma's size from a chroma image of any size: the first and last luma pixels of
// a row meet the centres of the first and last chroma texels, linear between; a single luma
// column or row reads the first chroma texel.
Image yuvToRgbSubsampled(const Image& y, const Image& uv);

} // namespace IxaIspReference
