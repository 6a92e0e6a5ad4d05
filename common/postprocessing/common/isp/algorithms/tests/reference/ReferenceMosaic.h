#pragma once

#include "ReferenceImage.h"

namespace IxaIspReference {

// A picture a demosaic should restore well: low-frequency colour gradients over the whole frame
// and one soft diagonal edge, RGB in 0.05..0.95, alpha 1.
Image smoothColourScene(uint32_t width, uint32_t height);

// The one-channel mosaic of an RGB picture in the phase the demosaic expects: by (x mod 2,
// y mod 2) green at (0, 0) and (1, 1), blue at (1, 0), red at (0, 1). `swapRedBlue` files red and
// blue at each other's sites, the mosaic of the wrong phase.
Image bayerMosaic(const Image& rgb, bool swapRedBlue = false);

// The plain demosaic: each missing colour the mean of its nearest two or four samples
// (clamp-to-edge), alpha 1.
Image bilinearDemosaic(const Image& mosaic);

// The peak signal-to-noise ratio in dB of the first three channels (peak 1), over the pixels at
// least `margin` from every edge.
double psnr(const Image& a, const Image& b, uint32_t margin = 0);

} // namespace IxaIspReference
