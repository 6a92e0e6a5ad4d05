#pragma once

#include "Exception.h"
#include "Image.h"
#include "ImageParamImpl.h"

namespace IxaIsp {

// A supplied image of another shape would be bound to a kernel argument of the wrong image type,
// which the device does not check: refuse it clearly instead. A count of 0 (derived, a single
// texel) passes for two dimensions.
inline void requireImageDimensions(const ImageParamImpl& param, uint32_t dimensions)
{
    if (!param.hasImage()) {
        return;
    }
    const uint32_t have = param.getImage()->getFormat().dimensions();
    if (have != dimensions && !(dimensions == 2 && have == 0)) {
        throw Exceptions::InvalidArg("Image %s must have %u dimensions, not %u", param.getName(false).c_str(),
                                     static_cast<unsigned>(dimensions), static_cast<unsigned>(have));
    }
}

} // namespace IxaIsp
