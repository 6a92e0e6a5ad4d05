#pragma once

#include "ImageParamImpl.h"

namespace IxaIsp {

// An image parameter that reaches its kernel as a read-only float buffer: the image it holds has
// buffer storage on the device, and generated kernels declare the argument as a pointer. It is
// bound and reset like any image parameter.
class BufferParamImpl : public ImageParamImpl
{
public:
    BufferParamImpl();
    ~BufferParamImpl() override;

    int32_t getType() const override;
};

} // namespace IxaIsp
