#include "ParamBase.h"

#include "Exception.h"

namespace IxaIsp {

const char* kernelTypeName(int32_t type)
{
    switch (type) {
    case ParamType::Bool:
        return "int";
    case ParamType::Float:
        return "float";
    case ParamType::Float2:
        return "float2";
    case ParamType::Float3:
        return "float3";
    case ParamType::Float4:
        return "float4";
    case ParamType::Int:
        return "int";
    case ParamType::Int2:
        return "int2";
    case ParamType::Int3:
        return "int3";
    case ParamType::Int4:
        return "int4";
    case ParamType::Image1d:
        return "image1d_t";
    case ParamType::Image2d:
        return "image2d_t";
    case ParamType::Image3d:
        return "image3d_t";
    case ParamType::Buffer:
        // Nothing else in a kernel writes a table, so its loads may move out of the work-item loop.
        return "global const float* restrict";
    case ParamType::Pixels8:
        return "pixels8";
    case ParamType::Planar16:
        return "global const ushort* restrict";
    default:
        throw Exceptions::NotSupported("Unsupported data type");
    }
}

ParamBase::ParamBase(int32_t kind)
    : kind(kind)
{
}

ParamBase::~ParamBase() = default;

int32_t ParamBase::getKind() const
{
    return kind;
}

bool ParamBase::isByReference() const
{
    return false;
}

void ParamBase::setLinkedParam(const std::shared_ptr<ParamBase>& param)
{
    linkedParam = param;
}

std::shared_ptr<ParamBase> ParamBase::getLinkedParam() const
{
    return linkedParam;
}

bool ParamBase::hasLinkedParam() const
{
    return linkedParam != nullptr;
}

bool ParamBase::isImage() const
{
    const int32_t type = getType();
    // A buffer table or planar frame is bound like an image: its image's device storage is the argument.
    return type == ParamType::Image1d || type == ParamType::Image2d || type == ParamType::Image3d ||
           type == ParamType::Buffer || type == ParamType::Planar16;
}

void ParamBase::setKind(int32_t newKind)
{
    kind = newKind;
}

} // namespace IxaIsp
