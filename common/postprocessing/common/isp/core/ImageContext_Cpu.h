#pragma once

#include "ImageContext.h"

#include <cstdint>
#include <string>

namespace IxaIsp {

// Host image context: the pixels in processor memory.
class ImageContext_Cpu : public ImageContext
{
public:
    static std::string typeName() { return "Cpu"; }

    ~ImageContext_Cpu() override;
    virtual void setDataLayout(uint32_t dataLayout, bool convert) = 0;
    virtual const uint8_t* getData() const = 0;
    virtual uint8_t* getData() = 0;
};

} // namespace IxaIsp
