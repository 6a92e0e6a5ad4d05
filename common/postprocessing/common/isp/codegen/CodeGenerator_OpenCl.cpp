#include "CodeGenerator_OpenCl.h"

#include "Exception.h"
#include "ParamTypes.h"
#include "PlanarBufferParamImpl.h"

namespace IxaIsp {

namespace {

const char* const SamplerLine =
    "const sampler_t _sampler = CLK_NORMALIZED_COORDS_FALSE | CLK_FILTER_NEAREST | CLK_ADDRESS_CLAMP;\n";
const char* const CoordinateLines = "size_t _x = get_global_id(0);\nsize_t _y = get_global_id(1);\n";
const char* const EightPixelCoordinateLines = "size_t _x = get_global_id(0) * 8;\nsize_t _y = get_global_id(1);\n";
const char* const Channels[] = {"x", "y", "z", "w"};
constexpr int Lanes = 8;

bool isImageType(int32_t type)
{
    return type == ParamType::Image1d || type == ParamType::Image2d || type == ParamType::Image3d;
}

} // namespace

CodeGenerator_OpenCl::CodeGenerator_OpenCl() = default;
CodeGenerator_OpenCl::~CodeGenerator_OpenCl() = default;

void CodeGenerator_OpenCl::writeComment(std::ostream& stream, const std::string& text)
{
    stream << "// " << text;
}

void CodeGenerator_OpenCl::writeKernelHead(std::ostream& stream, const std::string& name)
{
    stream << "kernel void " << name;
}

void CodeGenerator_OpenCl::writeImageStatement(std::ostream& stream, const std::string& image, int32_t imageType,
                                               const std::string& value)
{
    if (imageType != ParamType::Image2d) {
        throw Exceptions::NotSupported("Can only write to 2D images");
    }
    writePrelude(stream);
    if (getPixelsPerItem() == 1) {
        stream << "write_imagef(" << image << ", (int2)(_x, _y), " << value << ");";
        return;
    }
    // Lanes past the right edge of an odd width are worked out but never written.
    stream << "{\nconst size_t _width = get_image_width(" << image << ");\n";
    for (int i = 0; i < Lanes; ++i) {
        stream << "if (_x + " << i << " < _width) write_imagef(" << image << ", (int2)(_x + " << i
               << ", _y), (float4)(";
        for (int c = 0; c < 4; ++c) {
            stream << (c ? ", " : "") << value << "." << Channels[c] << ".s" << i;
        }
        stream << "));\n";
    }
    stream << "}";
}

void CodeGenerator_OpenCl::writePrelude(std::ostream& stream)
{
    if (!preludeWritten) {
        stream << (getPixelsPerItem() == 1 ? CoordinateLines : EightPixelCoordinateLines);
        preludeWritten = true;
    }
}

void CodeGenerator_OpenCl::readPlanarStatement(std::ostream& stream, const std::string& buffer,
                                               const std::string& value)
{
    writePrelude(stream);
    // Each sample goes through half precision with rounding to nearest even, the way the copy into
    // a half-float image stores it, so the fused kernel sees the same values bit for bit. Without
    // half arithmetic on the device, the halves are kept as their bits in a private array.
    const std::string width = buffer + PlanarBufferParamImpl::widthSuffix();
    const std::string plane = buffer + PlanarBufferParamImpl::planeSuffix();
    const std::string scale = buffer + PlanarBufferParamImpl::scaleSuffix();
    stream << "{\nconst size_t _i = _y * (size_t)" << width << " + _x;\n";
    if (getPixelsPerItem() == 1) {
        stream << "const float4 _s = (float4)(" << buffer << "[_i], " << buffer << "[" << plane << " + _i], " << buffer
               << "[2 * (size_t)" << plane << " + _i], 0.0f) * " << scale << ";\n"
               << "ushort _h[4];\nvstore_half4_rte(_s, 0, (half*)_h);\n"
               << value << " = vload_half4(0, (const half*)_h);\n}";
        return;
    }
    // The item that holds the right edge of a width not a multiple of eight loads lane by lane,
    // so that it reads nothing past its row (nor past the buffer on the last row).
    stream << "ushort8 _s[3];\n"
           << "if (_x + " << Lanes << " <= (size_t)" << width << ") {\n";
    for (int c = 0; c < 3; ++c) {
        stream << "_s[" << c << "] = vload8(0, " << buffer << " + " << c << " * (size_t)" << plane << " + _i);\n";
    }
    stream << "} else {\nushort _l[3][" << Lanes << "];\n"
           << "for (int _k = 0; _k < " << Lanes << "; ++_k) {\n"
           << "const int _in = _x + _k < (size_t)" << width << ";\n";
    for (int c = 0; c < 3; ++c) {
        stream << "_l[" << c << "][_k] = _in ? " << buffer << "[" << c << " * (size_t)" << plane
               << " + _i + _k] : (ushort)0;\n";
    }
    stream << "}\n";
    for (int c = 0; c < 3; ++c) {
        stream << "_s[" << c << "] = vload8(0, _l[" << c << "]);\n";
    }
    stream << "}\nushort _h[" << Lanes << "];\n";
    for (int c = 0; c < 3; ++c) {
        stream << "vstore_half8_rte(convert_float8(_s[" << c << "]) * " << scale << ", 0, (half*)_h);\n"
               << value << "." << Channels[c] << " = vload_half8(0, (const half*)_h);\n";
    }
    stream << value << ".w = (float8)(0.0f);\n}";
}

void CodeGenerator_OpenCl::readImageStatement(std::ostream& stream, const std::string& image, int32_t imageType,
                                              const std::string& value)
{
    if (imageType == ParamType::Planar16) {
        readPlanarStatement(stream, image, value);
        return;
    }
    if (imageType != ParamType::Image2d) {
        throw Exceptions::NotSupported("Can only read from 2D images");
    }
    if (!samplerWritten) {
        stream << SamplerLine;
        samplerWritten = true;
    }
    writePrelude(stream);
    if (getPixelsPerItem() == 1) {
        stream << value << " = read_imagef(" << image << ", _sampler, (int2)(_x, _y));";
        return;
    }
    // Lanes past the right edge of an odd width read the border; their results are dropped.
    stream << "{\n";
    for (int i = 0; i < Lanes; ++i) {
        stream << "const float4 _p" << i << " = read_imagef(" << image << ", _sampler, (int2)(_x + " << i
               << ", _y));\n";
    }
    for (int c = 0; c < 4; ++c) {
        stream << value << "." << Channels[c] << " = (float8)(";
        for (int i = 0; i < Lanes; ++i) {
            stream << (i ? ", " : "") << "_p" << i << "." << Channels[c];
        }
        stream << ");\n";
    }
    stream << "}";
}

void CodeGenerator_OpenCl::imageDimStatement(std::ostream& stream, const std::string& image, int32_t imageType,
                                             const std::string& dimension)
{
    if (imageType == ParamType::Planar16) {
        stream << dimension << " = (int2)(" << image << PlanarBufferParamImpl::widthSuffix() << ", " << image
               << PlanarBufferParamImpl::heightSuffix() << ");";
        return;
    }
    if (imageType != ParamType::Image2d) {
        throw Exceptions::NotSupported("Can only read dimensions from 2D images");
    }
    stream << dimension << " =  get_image_dim(" << image << ");";
}

std::string CodeGenerator_OpenCl::declaration(const Variable& variable, bool withType, bool withReferenceMark)
{
    std::string text;
    if (withType) {
        text = typeName(variable.type, variable.access) + " ";
    }
    if (withReferenceMark && variable.access == Reference) {
        text += "&";
    }
    return text + variable.name;
}

std::string CodeGenerator_OpenCl::typeName(int32_t type, VariableAccess access)
{
    // Throws NotSupported "Unsupported data type" outside the table.
    const std::string name = kernelTypeName(type);
    // A buffer is read-only through its const pointer; access qualifiers belong to images.
    if (type == ParamType::Bool || type == ParamType::Buffer || type == ParamType::Planar16) {
        return name;
    }
    if (access == ReadOnly || (access == None && isImageType(type))) {
        return "read_only " + name;
    }
    if (access == WriteOnly) {
        return "write_only " + name;
    }
    return name;
}

} // namespace IxaIsp
