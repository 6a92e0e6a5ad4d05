#pragma once

#include "ReferencePixel.h"

namespace IxaIspReference {

// Full-range Rec. 601: "Y" (one channel) and "UV" (two channels, centred on 0.5), both at the
// input's size.
struct RgbToYuvResult
{
    Image y;
    Image uv;
};

void rgbToYuvPixel(const Pixel& rgb, Pixel& y, Pixel& uv);
RgbToYuvResult rgbToYuv(const Image& rgb);

} // namespace IxaIspReference
