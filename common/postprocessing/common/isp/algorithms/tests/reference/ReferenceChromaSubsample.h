#pragma once

#include "ReferenceImage.h"

namespace IxaIspReference {

// A two-channel (U, V) image of even size halved in both directions, each output the mean of a
// 2 x 2 block; the result has two channels.
Image chromaSubsample(const Image& uv);

} // namespace IxaIspReference
