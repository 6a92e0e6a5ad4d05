#pragma once

#include "Format.h"

namespace IxaIsp {

// The format of an intermediate image made from `source`: its size, packed, with `channels`
// channels. Intermediates hold values outside 0..1 (negative chroma, wavelet coefficients above
// 1), so a source of normalised samples gets 32-bit float ones; a float source keeps its precision.
Format intermediateFormat(const Format& source, uint32_t channels);

} // namespace IxaIsp
