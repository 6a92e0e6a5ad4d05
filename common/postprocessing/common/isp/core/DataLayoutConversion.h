#pragma once

#include <cstdint>

namespace IxaIsp {

class Format;

// In-place rearrangement of host pixels between planar and packed order. The format is the one
// describing the pixels before the change; the caller updates its layout afterwards.
void convertToPacked(uint8_t* data, const Format& format);
void convertToPlanar(uint8_t* data, const Format& format);

} // namespace IxaIsp
