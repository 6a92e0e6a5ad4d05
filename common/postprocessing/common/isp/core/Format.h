/*
 * Describes how an image lies in memory and names the pixel types it may hold. The three enums
 * carry a type's identity, its numeric kind and its channel arrangement, and the free functions
 * translate between those values, their names and their bit counts. Format combines one type and
 * one layout with an extent and four strides. Its getters come in two sorts: those that give the
 * value in use, and the Field and explicitStride getters that give what was stored, where 0 can
 * stand for a derived value.
 */
#pragma once

#include <cstdint>
#include <string>

namespace IxaIsp {

// Index into the fixed data-type table.
namespace DataType {
// Values run without gaps from 0 to 51, so Count is 52; inserting an entry in the middle renumbers
// all that follow and moves them off their table rows. The R, RG, RGB and RGBA groups have the
// same twelve entries in the same order: R16_FLOAT is 8, RG16_FLOAT 20 and RGBA16_FLOAT 44.
enum Value : uint32_t
{
    Unknown = 0,
    R8_UNORM,
    R8_SIGNED,
    R8_UNSIGNED,
    R8_SNORM,
    R16_UNORM,
    R16_SIGNED,
    R16_UNSIGNED,
    R16_FLOAT,
    R16_SNORM,
    R32_SIGNED,
    R32_UNSIGNED,
    R32_FLOAT,
    RG8_UNORM,
    RG8_SIGNED,
    RG8_UNSIGNED,
    RG8_SNORM,
    RG16_UNORM,
    RG16_SIGNED,
    RG16_UNSIGNED,
    RG16_FLOAT,
    RG16_SNORM,
    RG32_SIGNED,
    RG32_UNSIGNED,
    RG32_FLOAT,
    RGB8_UNORM,
    RGB8_SIGNED,
    RGB8_UNSIGNED,
    RGB8_SNORM,
    RGB16_UNORM,
    RGB16_SIGNED,
    RGB16_UNSIGNED,
    RGB16_FLOAT,
    RGB16_SNORM,
    RGB32_SIGNED,
    RGB32_UNSIGNED,
    RGB32_FLOAT,
    RGBA8_UNORM,
    RGBA8_SIGNED,
    RGBA8_UNSIGNED,
    RGBA8_SNORM,
    RGBA16_UNORM,
    RGBA16_SIGNED,
    RGBA16_UNSIGNED,
    RGBA16_FLOAT,
    RGBA16_SNORM,
    RGBA32_SIGNED,
    RGBA32_UNSIGNED,
    RGBA32_FLOAT,
    RGB565_UNORM,
    RGB555_UNORM,
    RGB101010_UNORM,
    Count
};
} // namespace DataType

namespace DataKind {
enum Value : uint32_t
{
    None = 0,
    UNORM = 1,
    SIGNED = 2,
    UNSIGNED = 3,
    FLOAT = 4,
    SNORM = 5
};
} // namespace DataKind

namespace DataLayout {
// Planar keeps each channel in its own plane; Packed keeps a pixel's channels side by side. The
// enclosing namespace separates this Unknown from the one in DataType, and the unscoped enum still
// converts to the uint32_t the functions take.
enum Value : uint32_t
{
    Unknown = 0,
    Planar = 1,
    Packed = 2
};
} // namespace DataLayout

std::string dataTypeName(uint32_t dataType);
uint32_t dataTypeFromName(const std::string& name);
uint32_t dataTypeBytesPerPixel(uint32_t dataType);
uint32_t dataTypeChannels(uint32_t dataType);
uint32_t dataTypeBitsPerChannel(uint32_t dataType);
uint32_t dataTypeKind(uint32_t dataType);
uint32_t findDataType(uint32_t channels, uint32_t bitsPerChannel, uint32_t kind);
std::string dataLayoutName(uint32_t dataLayout);
uint32_t dataLayoutFromName(const std::string& name);

// Memory shape of one image: extent, pixel type, layout and byte strides (element, row, slice,
// volume). A stride of 0 and a dimension count of 0 mean "derived".
class Format
{
public:
    Format() = default;
    // Every field as stored, nothing derived; used when a format is read back from a document.
    Format(uint32_t width, uint32_t height, uint32_t depth, const uint32_t (&strides)[4], uint32_t dimensions,
           uint32_t dataType, uint32_t dataLayout);

    static Format packed1d(uint32_t width, uint32_t dataType);
    static Format packed2d(uint32_t width, uint32_t height, uint32_t dataType);
    static Format packed3d(uint32_t width, uint32_t height, uint32_t depth, uint32_t dataType);
    static Format planar1d(uint32_t width, uint32_t dataType);
    static Format planar2d(uint32_t width, uint32_t height, uint32_t dataType);
    static Format planar3d(uint32_t width, uint32_t height, uint32_t depth, uint32_t dataType);

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint32_t depth() const { return depth_; }
    uint32_t dataType() const { return dataType_; }
    // The layout as used: Planar with one channel counts as Packed.
    uint32_t dataLayout() const;
    uint32_t dimensions() const;
    uint32_t defaultStride(uint32_t level) const;
    uint32_t stride(uint32_t level) const;
    uint32_t pixelStride() const { return stride(0); }
    uint32_t rowStride() const { return stride(1); }
    uint32_t sliceStride() const { return stride(2); }
    uint32_t planeSize() const;
    uint32_t byteSize() const;
    uint32_t planeCount() const;
    uint32_t channels() const;
    uint32_t bitsPerChannel() const;
    uint32_t dataKind() const;
    uint32_t bytesPerChannel() const;
    bool isValid() const;

    // The stored fields, as a document keeps them.
    uint32_t dataLayoutField() const { return dataLayout_; }
    uint32_t dimensionsField() const { return dimensions_; }
    uint32_t explicitStride(uint32_t level) const;

    // The extent setters store one number and leave explicit strides alone. With 64 RGBA8 pixels
    // and a row stride set to 256, setWidth(128) keeps 256 although a row now takes 512 bytes, so
    // the stride has to be set again.
    void setWidth(uint32_t width) { width_ = width; }
    void setHeight(uint32_t height) { height_ = height; }
    void setDepth(uint32_t depth) { depth_ = depth; }
    void setDimensions(uint32_t dimensions) { dimensions_ = dimensions; }
    void setStride(uint32_t level, uint32_t stride);
    void setDataLayout(uint32_t dataLayout);
    void setDataType(uint32_t dataType);
    void setChannels(uint32_t channels);

    bool operator==(const Format& other) const;
    bool operator!=(const Format& other) const { return !(*this == other); }

private:
    // All six parameters are uint32_t, so the compiler does not notice two that are swapped.
    Format(uint32_t width, uint32_t height, uint32_t depth, uint32_t dimensions, uint32_t dataType,
           uint32_t dataLayout);
    static uint32_t planarLayoutFor(uint32_t dataType);

    uint32_t width_ = 1;
    uint32_t height_ = 1;
    uint32_t depth_ = 1;
    // Valid levels are 0 to 3; the last one has no named getter.
    uint32_t stride_[4] = {0, 0, 0, 0};
    uint32_t dimensions_ = 0;
    uint32_t dataType_ = DataType::Unknown;
    uint32_t dataLayout_ = DataLayout::Unknown;
};

} // namespace IxaIsp
