// One camera code-stream through the decode layer in the order the engine starts and collects a
// part (J2kPartDecoding): the header's image and its plane check, the decode at full or half
// resolution, then the copy into the part's plane. The first byte picks the configuration (bit 0),
// the plane's width and height among a few sides (bits 1-2 and 3-4), and in bit 7 the layer on its
// own, without the engine's check in front of it: the layer must refuse by itself what it cannot
// hold, within the run's memory bound. The rest is the code-stream.
#include "J2kPartDecoding.h"

#include <cstdint>

namespace {

const uint32_t PlaneSides[4] = {16, 32, 64, 128};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    J2kPartDecoding::instance().decode(data + 1, size - 1, PlaneSides[data[0] >> 1 & 3], PlaneSides[data[0] >> 3 & 3],
                                       data[0] & 1, (data[0] & 0x80) == 0);
    return 0;
}
