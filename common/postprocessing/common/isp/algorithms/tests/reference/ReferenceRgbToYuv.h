#pragma once

#include "ReferenceHostImage.h"

namespace IxaIspReference {

// Full-range Rec. 601: "Y" = (Y, 0, 0, 0) and "UV" = (U, V, 0, 0), chroma centred on 0.5.
struct RgbToYuvResult
{
    HostImage y;
    HostImage uv;
};

void rgbToYuvPixel(const Pixel& rgb, Pixel& y, Pixel& uv);
RgbToYuvResult rgbToYuv(const HostImage& rgb);

} // namespace IxaIspReference
