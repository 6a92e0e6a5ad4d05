/*
 * Shrinks a chroma image by averaging 2 x 2 blocks, channel by channel.
 */
#include "ReferenceChromaSubsample.h"

namespace IxaIspReference {

Image chromaSubsample(const Image& uv)
{
    // The integer division drops an odd last column or row: width 5 gives 2, so columns 0..3 are
    // read.
    Image out(uv.width / 2, uv.height / 2, 2);
    for (uint32_t y = 0; y < out.height; ++y) {
        for (uint32_t x = 0; x < out.width; ++x) {
            for (uint32_t c = 0; c < 2; ++c) {
                const double sum = uv.at(2 * x, 2 * y, c) + uv.at(2 * x + 1, 2 * y, c) + uv.at(2 * x, 2 * y + 1, c) +
                                   uv.at(2 * x + 1, 2 * y + 1, c);
                out.at(x, y, c) = sum / 4.0;
            }
        }
    }
    return out;
}

} // namespace IxaIspReference
