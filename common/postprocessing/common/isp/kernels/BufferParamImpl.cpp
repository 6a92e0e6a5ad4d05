/*
 * Reports the buffer type code whatever the held image, override or format says.
 */
#include "BufferParamImpl.h"

namespace IxaIsp {

BufferParamImpl::BufferParamImpl() = default;
BufferParamImpl::~BufferParamImpl() = default;

int32_t BufferParamImpl::getType() const
{
    return ParamType::Buffer;
}

} // namespace IxaIsp
