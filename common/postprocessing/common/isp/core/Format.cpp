/*
 * Describes how image pixels lie in memory: extents, data type, planar or packed layout, and byte
 * strides at up to four levels. A table turns a data type into its name and sizes, and the Format
 * methods build on it. A stored stride of 0 means that the value is derived from the level below,
 * so stride() and defaultStride() call each other down to the element. Changing the layout or type
 * rewrites only the nonzero strides. The constructors accept any values, so isValid() has to run
 * before the sizes of a format from outside are relied on.
 */
#include "Format.h"

#include "Exception.h"

namespace IxaIsp {

namespace {

struct DataTypeInfo
{
    const char* name;
    uint32_t bytesPerPixel;
    uint32_t channels;
    // Not a measure of the pixel size: RGB565 has 6 here, and 3 * 6 = 18 bits do not match its 2
    // bytes.
    uint32_t bitsPerChannel;
    uint32_t kind;
};

constexpr uint32_t U = DataKind::UNORM;
constexpr uint32_t S = DataKind::SIGNED;
constexpr uint32_t I = DataKind::UNSIGNED;
constexpr uint32_t F = DataKind::FLOAT;
constexpr uint32_t N = DataKind::SNORM;

// Indexed directly by DataType value, so the rows must stand in the order of those values.
constexpr DataTypeInfo dataTypes[] = {
    {"Unknown", 0, 0, 0, 0},          {"R8_UNORM", 1, 1, 8, U},         {"R8_SIGNED", 1, 1, 8, S},
    {"R8_UNSIGNED", 1, 1, 8, I},      {"R8_SNORM", 1, 1, 8, N},         {"R16_UNORM", 2, 1, 16, U},
    {"R16_SIGNED", 2, 1, 16, S},      {"R16_UNSIGNED", 2, 1, 16, I},    {"R16_FLOAT", 2, 1, 16, F},
    {"R16_SNORM", 2, 1, 16, N},       {"R32_SIGNED", 4, 1, 32, S},      {"R32_UNSIGNED", 4, 1, 32, I},
    {"R32_FLOAT", 4, 1, 32, F},       {"RG8_UNORM", 2, 2, 8, U},        {"RG8_SIGNED", 2, 2, 8, S},
    {"RG8_UNSIGNED", 2, 2, 8, I},     {"RG8_SNORM", 2, 2, 8, N},        {"RG16_UNORM", 4, 2, 16, U},
    {"RG16_SIGNED", 4, 2, 16, S},     {"RG16_UNSIGNED", 4, 2, 16, I},   {"RG16_FLOAT", 4, 2, 16, F},
    {"RG16_SNORM", 4, 2, 16, N},      {"RG32_SIGNED", 8, 2, 32, S},     {"RG32_UNSIGNED", 8, 2, 32, I},
    {"RG32_FLOAT", 8, 2, 32, F},      {"RGB8_UNORM", 3, 3, 8, U},       {"RGB8_SIGNED", 3, 3, 8, S},
    {"RGB8_UNSIGNED", 3, 3, 8, I},    {"RGB8_SNORM", 3, 3, 8, N},       {"RGB16_UNORM", 6, 3, 16, U},
    {"RGB16_SIGNED", 6, 3, 16, S},    {"RGB16_UNSIGNED", 6, 3, 16, I},  {"RGB16_FLOAT", 6, 3, 16, F},
    {"RGB16_SNORM", 6, 3, 16, N},     {"RGB32_SIGNED", 12, 3, 32, S},   {"RGB32_UNSIGNED", 12, 3, 32, I},
    {"RGB32_FLOAT", 12, 3, 32, F},    {"RGBA8_UNORM", 4, 4, 8, U},      {"RGBA8_SIGNED", 4, 4, 8, S},
    {"RGBA8_UNSIGNED", 4, 4, 8, I},   {"RGBA8_SNORM", 4, 4, 8, N},      {"RGBA16_UNORM", 8, 4, 16, U},
    {"RGBA16_SIGNED", 8, 4, 16, S},   {"RGBA16_UNSIGNED", 8, 4, 16, I}, {"RGBA16_FLOAT", 8, 4, 16, F},
    {"RGBA16_SNORM", 8, 4, 16, N},    {"RGBA32_SIGNED", 16, 4, 32, S},  {"RGBA32_UNSIGNED", 16, 4, 32, I},
    {"RGBA32_FLOAT", 16, 4, 32, F},   {"RGB565_UNORM", 2, 3, 6, U},     {"RGB555_UNORM", 2, 3, 5, U},
    {"RGB101010_UNORM", 4, 3, 10, U},
};
// Catches a missing or extra row, but not two rows swapped.
static_assert(sizeof(dataTypes) / sizeof(dataTypes[0]) == DataType::Count, "data-type table out of step");

constexpr const char* layoutNames[] = {"Unknown", "Planar", "Packed"};

// Type 0 gives the all-zero "Unknown" row without an exception, so callers that divide by channels
// must check for 0.
const DataTypeInfo& info(uint32_t dataType)
{
    if (dataType >= DataType::Count) {
        throw Exceptions::NotSupported("Data type not supported");
    }
    return dataTypes[dataType];
}

// Level 0 is the element, 1 the row, 2 the slice and 3 the whole volume.
void checkLevel(uint32_t level)
{
    if (level > 3) {
        throw Exceptions::NotSupported("Unsupported dimension");
    }
}

} // namespace

std::string dataTypeName(uint32_t dataType)
{
    return info(dataType).name;
}

uint32_t dataTypeFromName(const std::string& name)
{
    for (uint32_t i = 0; i < DataType::Count; ++i) {
        if (name == dataTypes[i].name) {
            return i;
        }
    }
    throw Exceptions::NotSupported("Data type not supported");
}

uint32_t dataTypeBytesPerPixel(uint32_t dataType)
{
    return info(dataType).bytesPerPixel;
}

uint32_t dataTypeChannels(uint32_t dataType)
{
    return info(dataType).channels;
}

uint32_t dataTypeBitsPerChannel(uint32_t dataType)
{
    return info(dataType).bitsPerChannel;
}

uint32_t dataTypeKind(uint32_t dataType)
{
    return info(dataType).kind;
}

uint32_t findDataType(uint32_t channels, uint32_t bitsPerChannel, uint32_t kind)
{
    for (uint32_t i = 0; i < DataType::Count; ++i) {
        const DataTypeInfo& t = dataTypes[i];
        // For example, 4 channels of 16 bits and kind FLOAT give RGBA16_FLOAT; 2 channels of 6
        // bits match no row and end in NotFound.
        if (t.channels == channels && t.bitsPerChannel == bitsPerChannel && t.kind == kind) {
            return i;
        }
    }
    throw Exceptions::NotFound("No matching data type found");
}

std::string dataLayoutName(uint32_t dataLayout)
{
    if (dataLayout > DataLayout::Packed) {
        throw Exceptions::NotSupported("Data layout not supported");
    }
    return layoutNames[dataLayout];
}

uint32_t dataLayoutFromName(const std::string& name)
{
    for (uint32_t i = 0; i <= DataLayout::Packed; ++i) {
        if (name == layoutNames[i]) {
            return i;
        }
    }
    throw Exceptions::NotSupported("Data layout not supported");
}

// A 0 in strides leaves that level to be derived.
Format::Format(uint32_t width, uint32_t height, uint32_t depth, const uint32_t (&strides)[4], uint32_t dimensions,
               uint32_t dataType, uint32_t dataLayout)
    : width_(width)
    , height_(height)
    , depth_(depth)
    , stride_{strides[0], strides[1], strides[2], strides[3]}
    , dimensions_(dimensions)
    , dataType_(dataType)
    , dataLayout_(dataLayout)
{
}

Format::Format(uint32_t width, uint32_t height, uint32_t depth, uint32_t dimensions, uint32_t dataType,
               uint32_t dataLayout)
    : width_(width)
    , height_(height)
    , depth_(depth)
    , dimensions_(dimensions)
    , dataType_(dataType)
    , dataLayout_(dataLayout)
{
}

uint32_t Format::planarLayoutFor(uint32_t dataType)
{
    // With one channel the two layouts are identical in memory, so packed is chosen.
    return dataTypeChannels(dataType) == 1 ? DataLayout::Packed : DataLayout::Planar;
}

Format Format::packed1d(uint32_t width, uint32_t dataType)
{
    return Format(width, 1, 1, 1, dataType, DataLayout::Packed);
}

Format Format::packed2d(uint32_t width, uint32_t height, uint32_t dataType)
{
    // Storing 2 keeps a 1x1 image two-dimensional, where dimensions() would otherwise derive 0.
    return Format(width, height, 1, 2, dataType, DataLayout::Packed);
}

Format Format::packed3d(uint32_t width, uint32_t height, uint32_t depth, uint32_t dataType)
{
    return Format(width, height, depth, 3, dataType, DataLayout::Packed);
}

Format Format::planar1d(uint32_t width, uint32_t dataType)
{
    return Format(width, 1, 1, 1, dataType, planarLayoutFor(dataType));
}

Format Format::planar2d(uint32_t width, uint32_t height, uint32_t dataType)
{
    return Format(width, height, 1, 2, dataType, planarLayoutFor(dataType));
}

Format Format::planar3d(uint32_t width, uint32_t height, uint32_t depth, uint32_t dataType)
{
    return Format(width, height, depth, 3, dataType, planarLayoutFor(dataType));
}

uint32_t Format::dataLayout() const
{
    // The type range is tested here instead of through info(), so an out-of-range type does not
    // throw.
    if (dataLayout_ == DataLayout::Planar && dataType_ < DataType::Count && dataTypes[dataType_].channels == 1) {
        return DataLayout::Packed;
    }
    return dataLayout_;
}

// A stored count wins; otherwise it follows from the extents, for example 2 for 640x480x1 and 1
// for 640x1x1.
uint32_t Format::dimensions() const
{
    if (dimensions_ != 0) {
        return dimensions_;
    }
    if (width_ <= 1) {
        return 0;
    }
    if (height_ <= 1) {
        return 1;
    }
    return depth_ > 1 ? 3 : 2;
}

// Packed RGBA8 at 100x50 gives 4, 400 and 20000 bytes for levels 0 to 2. With an explicit row
// stride of 512 the slice becomes 25600, because each level builds on stride(), not on the default
// of the level below.
uint32_t Format::defaultStride(uint32_t level) const
{
    switch (level) {
    case 0: {
        const DataTypeInfo& t = info(dataType_);
        // The "Unknown" type has no channels; its element stride stays 0 instead of dividing by zero.
        if (dataLayout_ == DataLayout::Planar && t.channels != 0) {
            return t.bytesPerPixel / t.channels;
        }
        return t.bytesPerPixel;
    }
    case 1:
        return stride(0) * width_;
    case 2:
        return stride(1) * height_;
    case 3:
        return stride(2) * depth_;
    default:
        throw Exceptions::NotSupported("Unsupported dimension");
    }
}

uint32_t Format::stride(uint32_t level) const
{
    checkLevel(level);
    return stride_[level] != 0 ? stride_[level] : defaultStride(level);
}

uint32_t Format::explicitStride(uint32_t level) const
{
    checkLevel(level);
    return stride_[level];
}

void Format::setStride(uint32_t level, uint32_t value)
{
    checkLevel(level);
    // A value of 0 turns the level back to derived; one that is too small is noticed only by
    // isValid().
    stride_[level] = value;
}

uint32_t Format::planeSize() const
{
    // The stride at the top level spans all extents: in two dimensions it is the row stride times
    // the height, unless set explicitly.
    return stride(dimensions());
}

uint32_t Format::byteSize() const
{
    if (dataLayout_ == DataLayout::Packed) {
        return planeSize();
    }
    // Planar RGBA8 at 100x50 has planes of 5000 bytes and 20000 bytes in total, the same as
    // packed.
    return planeSize() * channels();
}

uint32_t Format::planeCount() const
{
    return dataLayout_ == DataLayout::Packed ? 1 : channels();
}

uint32_t Format::channels() const
{
    return dataTypeChannels(dataType_);
}

uint32_t Format::bitsPerChannel() const
{
    return dataTypeBitsPerChannel(dataType_);
}

uint32_t Format::dataKind() const
{
    return dataTypeKind(dataType_);
}

uint32_t Format::bytesPerChannel() const
{
    const DataTypeInfo& t = info(dataType_);
    return t.channels != 0 ? t.bytesPerPixel / t.channels : 0;
}

bool Format::isValid() const
{
    // Tested first because stride() throws for a type outside the table.
    if (dataType_ < 1 || dataType_ >= DataType::Count) {
        return false;
    }
    if (dataLayout_ != DataLayout::Planar && dataLayout_ != DataLayout::Packed) {
        return false;
    }
    if (width_ < 1 || height_ < 1 || depth_ < 1) {
        return false;
    }
    const uint32_t dims = dimensions();
    for (uint32_t level = 0; level <= dims; ++level) {
        // Explicit strides may add padding but not undercut the derived value.
        if (stride(level) < defaultStride(level)) {
            return false;
        }
    }
    // Formats come from documents too: a shape whose size does not fit the 32-bit byte counts
    // would make every size computed from it wrap, so it is not a valid format.
    uint64_t size = stride(0);
    const uint64_t extents[3] = {width_, height_, depth_};
    for (uint32_t level = 1; level <= dims; ++level) {
        // R8 at 70000x70000 gives 4900000000, above 4294967295, and is rejected; in 32 bits the
        // product would have wrapped to 605032704.
        const uint64_t derived = size * extents[level - 1];
        if (derived > UINT32_MAX) {
            return false;
        }
        // The next level multiplies the explicit stride where there is one, so padding counts
        // towards the limit.
        size = stride_[level] != 0 ? stride_[level] : derived;
    }
    if (dataLayout_ == DataLayout::Planar && static_cast<uint64_t>(planeSize()) * channels() > UINT32_MAX) {
        return false;
    }
    return true;
}

bool Format::operator==(const Format& other) const
{
    if (width_ != other.width_ || height_ != other.height_ || depth_ != other.depth_ || dataType_ != other.dataType_ ||
        dataLayout() != other.dataLayout()) {
        return false;
    }
    const uint32_t dims = dimensions();
    for (uint32_t level = 0; level <= dims; ++level) {
        // Compares effective strides, so an explicit stride equal to the derived one makes no
        // difference.
        if (stride(level) != other.stride(level)) {
            return false;
        }
    }
    return true;
}

void Format::setDataLayout(uint32_t dataLayout)
{
    const uint32_t oldLayout = this->dataLayout();
    dataLayout_ = dataLayout;
    if (dataLayout == oldLayout) {
        return;
    }
    const uint32_t dims = dimensions();
    checkLevel(dims);
    const uint32_t count = channels();
    // The "Unknown" type has no channels and would lead to a division by zero below.
    if (count == 0) {
        return;
    }
    for (uint32_t level = 0; level <= dims; ++level) {
        if (stride_[level] != 0) {
            // With 3 channels a planar row stride of 100 becomes 300 when packed; going to planar,
            // 512 becomes 170 because the division rounds down. Derived strides follow the new
            // layout by themselves.
            stride_[level] = dataLayout == DataLayout::Packed ? stride_[level] * count : stride_[level] / count;
        }
    }
}

void Format::setDataType(uint32_t dataType)
{
    if (dataType == dataType_) {
        return;
    }
    dataType_ = dataType;
    const uint32_t dims = dimensions();
    checkLevel(dims);
    // Levels must go upwards, as each default builds on the stride below it, already renewed. R8,
    // 100 wide with a row stride of 128, becomes 200 as R16: the padding is dropped, not scaled.
    for (uint32_t level = 0; level <= dims; ++level) {
        if (stride_[level] != 0) {
            stride_[level] = defaultStride(level);
        }
    }
}

void Format::setChannels(uint32_t count)
{
    // Keeps depth and kind, so R16_FLOAT with 4 channels becomes RGBA16_FLOAT. The lookup runs
    // first; if it throws, the format is unchanged.
    setDataType(findDataType(count, bitsPerChannel(), dataKind()));
}

} // namespace IxaIsp
