/*
 * Pins down the data type table and the arithmetic that Format builds on it. The table tests
 * compare lookups by index, name and columns with rows computed independently. The parameterised
 * suite feeds worked shapes through the stride and size getters, and the remaining tests cover
 * what setters do to explicit strides, when a format counts as valid and when two formats are
 * equal. Small helpers take a Format by value and return the changed copy, so cases can be written
 * as single expressions.
 */
#include "Format.h"
#include "Exception.h"

#include <gtest/gtest.h>

using namespace IxaIsp;

namespace {

struct TypeRow
{
    uint32_t index;
    const char* name;
    uint32_t bytesPerPixel, channels, bits, kind;
};

// Worked out from the naming rule (channel set, then 8-, 16-, 32-bit kinds), not from the table.
std::vector<TypeRow> expectedTable()
{
    std::vector<TypeRow> rows = {{0, "Unknown", 0, 0, 0, 0}};
    const char* sets[] = {"R", "RG", "RGB", "RGBA"};
    struct K
    {
        uint32_t bits;
        const char* suffix;
        uint32_t kind;
    };
    const K kinds[] = {{8, "UNORM", 1},  {8, "SIGNED", 2},  {8, "UNSIGNED", 3},  {8, "SNORM", 5},
                       {16, "UNORM", 1}, {16, "SIGNED", 2}, {16, "UNSIGNED", 3}, {16, "FLOAT", 4},
                       {16, "SNORM", 5}, {32, "SIGNED", 2}, {32, "UNSIGNED", 3}, {32, "FLOAT", 4}};
    // The rows keep raw pointers into these strings, so the vector has to outlive the call and
    // must not reallocate while it is filled. One call adds 4 * 12 = 48 names, which fits the 64
    // reserved.
    static std::vector<std::string> names;
    names.reserve(64);
    uint32_t index = 1;
    for (uint32_t c = 0; c < 4; ++c) {
        for (const K& k : kinds) {
            names.push_back(std::string(sets[c]) + std::to_string(k.bits) + "_" + k.suffix);
            // Index order is channel set first, then kind, so R takes 1 to 12, RG 13 to 24, RGB 25
            // to 36 and RGBA 37 to 48. For RGB16 the bytes per pixel are 3 * 16 / 8 = 6.
            rows.push_back({index++, names.back().c_str(), (c + 1) * k.bits / 8, c + 1, k.bits, k.kind});
        }
    }
    // The bit-packed types stand outside the formula above: their size is that of the whole packed
    // word, so 10 + 10 + 10 bits take 4 bytes. For RGB565 the bits column holds 6, the widest
    // channel.
    rows.push_back({49, "RGB565_UNORM", 2, 3, 6, 1});
    rows.push_back({50, "RGB555_UNORM", 2, 3, 5, 1});
    rows.push_back({51, "RGB101010_UNORM", 4, 3, 10, 1});
    return rows;
}

} // namespace

TEST(Format, DataTypeTableFollowsItsNamingRule)
{
    const auto rows = expectedTable();
    ASSERT_EQ(rows.size(), 52u);
    for (const TypeRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dataTypeName(row.index), row.name);
        EXPECT_EQ(dataTypeFromName(row.name), row.index);
        EXPECT_EQ(dataTypeBytesPerPixel(row.index), row.bytesPerPixel);
        EXPECT_EQ(dataTypeChannels(row.index), row.channels);
        EXPECT_EQ(dataTypeBitsPerChannel(row.index), row.bits);
        EXPECT_EQ(dataTypeKind(row.index), row.kind);
    }
    // The last valid index is 51, so 52 is the first one past the table.
    EXPECT_THROW(dataTypeName(52), Exceptions::NotSupported);
    EXPECT_THROW(dataTypeChannels(52), Exceptions::NotSupported);
}

TEST(Format, TableLookupsByColumnsAndNames)
{
    // The arguments are channels, bits and kind. All zeros match the "Unknown" row and return 0
    // instead of throwing.
    EXPECT_EQ(findDataType(0, 0, 0), 0u);
    EXPECT_EQ(findDataType(3, 6, 1), 49u);
    try {
        // Kind 4 is FLOAT, which has no 8-bit row. FAIL() ends the test if nothing is thrown, and
        // an exception of another type escapes the catch and fails it too.
        findDataType(1, 8, 4);
        FAIL();
    } catch (const Exceptions::NotFound& e) {
        EXPECT_STREQ(e.what(), "No matching data type found");
    }
    try {
        // Name lookup is case sensitive, for data types as well as for layouts below.
        dataTypeFromName("r8_unorm");
        FAIL();
    } catch (const Exceptions::NotSupported& e) {
        EXPECT_STREQ(e.what(), "Data type not supported");
    }
    EXPECT_EQ(dataLayoutName(2), "Packed");
    EXPECT_EQ(dataLayoutFromName("Planar"), 1u);
    EXPECT_THROW(dataLayoutName(3), Exceptions::NotSupported);
    EXPECT_THROW(dataLayoutFromName("packed"), Exceptions::NotSupported);
}

// One input format with the values expected from it. Strides and sizes are in bytes; `element` is
// the pixel stride, which covers a single channel when the layout is planar.
struct Derivation
{
    const char* what;
    Format format;
    uint32_t dimensions, element, row, slice, planeSize, byteSize, planes;
};

class FormatDerivation : public testing::TestWithParam<Derivation>
{
};

TEST_P(FormatDerivation, DerivesStridesAndSizes)
{
    const Derivation& d = GetParam();
    EXPECT_EQ(d.format.dimensions(), d.dimensions);
    EXPECT_EQ(d.format.pixelStride(), d.element);
    EXPECT_EQ(d.format.rowStride(), d.row);
    EXPECT_EQ(d.format.sliceStride(), d.slice);
    EXPECT_EQ(d.format.planeSize(), d.planeSize);
    EXPECT_EQ(d.format.byteSize(), d.byteSize);
    EXPECT_EQ(d.format.planeCount(), d.planes);
    EXPECT_TRUE(d.format.isValid());
}

namespace {
Format withRowStride(Format f, uint32_t stride)
{
    f.setStride(1, stride);
    return f;
}
Format withDimensions(Format f, uint32_t dims)
{
    f.setDimensions(dims);
    return f;
}
// All strides are zero, meaning none is explicit, so the getters have to derive them from extent,
// type and layout.
Format derivedOnly(uint32_t w, uint32_t h, uint32_t type, uint32_t layout)
{
    const uint32_t strides[4] = {0, 0, 0, 0};
    return Format(w, h, 1, strides, 0, type, layout);
}
} // namespace

// RGB16 packed has 3 * 2 = 6 bytes per element, 1920 * 6 = 11520 per row and 11520 * 1080 =
// 12441600 in total. Planar has 2 bytes per element and 4147200 per plane, and three planes reach
// the same total. A single column derives zero dimensions, so its sizes cover one element although
// the slice stride is 1080; setting two dimensions makes them 1080.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, FormatDerivation,
    testing::Values(
        Derivation{"RGB16 packed", derivedOnly(1920, 1080, DataType::RGB16_UNORM, DataLayout::Packed), 2, 6, 11520,
                   12441600, 12441600, 12441600, 1},
        Derivation{"RGB16 planar", derivedOnly(1920, 1080, DataType::RGB16_UNORM, DataLayout::Planar), 2, 2, 3840,
                   4147200, 4147200, 12441600, 3},
        Derivation{"R16 with row stride",
                   withRowStride(derivedOnly(1920, 1080, DataType::R16_UNORM, DataLayout::Packed), 4096), 2, 2, 4096,
                   4423680, 4423680, 4423680, 1},
        Derivation{"one row", derivedOnly(1920, 1, DataType::RGBA8_UNORM, DataLayout::Packed), 1, 4, 7680, 7680, 7680,
                   7680, 1},
        Derivation{"one element", derivedOnly(1, 1, DataType::RGBA8_UNORM, DataLayout::Packed), 0, 4, 4, 4, 4, 4, 1},
        Derivation{"one column", derivedOnly(1, 1080, DataType::R8_UNORM, DataLayout::Packed), 0, 1, 1, 1080, 1, 1, 1},
        Derivation{"one column, two dimensions",
                   withDimensions(derivedOnly(1, 1080, DataType::R8_UNORM, DataLayout::Packed), 2), 2, 1, 1, 1080, 1080,
                   1080, 1}),
    [](const testing::TestParamInfo<Derivation>& info) {
        std::string name = info.param.what;
        // GoogleTest accepts only letters, digits and underscores in parameter names, so "RGB16
        // packed" becomes "RGB16_packed". The cast keeps negative char values out of isalnum,
        // where they are undefined.
        for (char& c : name) {
            if (!isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name;
    });

TEST(Format, PlanarFactoriesKeepOneChannelTypesPacked)
{
    EXPECT_EQ(Format::planar2d(1920, 1080, DataType::R16_UNORM).dataLayout(), DataLayout::Packed);
    const Format rgb = Format::planar2d(1920, 1080, DataType::RGB16_UNORM);
    EXPECT_EQ(rgb.dataLayout(), DataLayout::Planar);
    EXPECT_EQ(rgb.planeCount(), 3u);
    EXPECT_EQ(Format::packed3d(4, 4, 4, DataType::R8_UNORM).dimensions(), 3u);
    EXPECT_THROW(Format::planar1d(4, 99), Exceptions::NotSupported);
}

TEST(Format, ValidityNeedsTypeLayoutExtentAndLargeEnoughStrides)
{
    EXPECT_FALSE(Format().isValid());
    EXPECT_TRUE(Format::packed2d(1000, 10, DataType::RGBA8_UNORM).isValid());
    // A row needs 1000 * 4 = 4000 bytes, so 3999 is one byte short.
    EXPECT_FALSE(withRowStride(Format::packed2d(1000, 10, DataType::RGBA8_UNORM), 3999).isValid());
    EXPECT_FALSE(Format::packed2d(0, 10, DataType::RGBA8_UNORM).isValid());
    // A shape whose byte count does not fit 32 bits is refused rather than wrapped.
    EXPECT_FALSE(Format::packed3d(65536, 65536, 2, DataType::RGBA32_FLOAT).isValid());
}

TEST(Format, DimensionsAboveThreeAreRefused)
{
    Format f = Format::packed2d(4, 4, DataType::R8_UNORM);
    // The setter accepts the value; the refusal comes when a size is computed. For this case
    // isValid() throws as well instead of returning false.
    f.setDimensions(4);
    try {
        f.byteSize();
        FAIL();
    } catch (const Exceptions::NotSupported& e) {
        EXPECT_STREQ(e.what(), "Unsupported dimension");
    }
    EXPECT_THROW(f.isValid(), Exceptions::NotSupported);
}

TEST(Format, EqualityComparesEffectiveStridesAndLayoutAsUsed)
{
    const Format derived = Format::packed2d(1920, 1080, DataType::R16_UNORM);
    // The derived stride is 1920 * 2 = 3840, so stating it explicitly changes nothing, while 4096
    // describes a different memory layout. With one channel, planar and packed place pixels alike
    // and compare equal; with three they do not.
    EXPECT_EQ(withRowStride(derived, 3840), derived);
    EXPECT_NE(withRowStride(derived, 4096), derived);
    Format planarGrey = Format::packed2d(1920, 1080, DataType::R16_UNORM);
    planarGrey.setDataLayout(DataLayout::Planar);
    EXPECT_EQ(planarGrey, derived);
    EXPECT_NE(Format::packed2d(1920, 1080, DataType::RGB8_UNORM), Format::planar2d(1920, 1080, DataType::RGB8_UNORM));
}

TEST(Format, LayoutChangeRescalesExplicitStrides)
{
    // Planar rows hold one channel and packed rows hold three, so the explicit 3840 becomes 3840 *
    // 3 = 11520, and going back divides by three again. The padding beyond the 1280 bytes needed
    // survives in proportion.
    Format f = withRowStride(Format::planar2d(1280, 4, DataType::RGB8_UNORM), 3840);
    f.setDataLayout(DataLayout::Packed);
    EXPECT_EQ(f.explicitStride(1), 11520u);
    EXPECT_EQ(f.pixelStride(), 3u);
    f.setDataLayout(DataLayout::Planar);
    EXPECT_EQ(f.explicitStride(1), 3840u);
    EXPECT_EQ(f.pixelStride(), 1u);
}

TEST(Format, TypeChangeReplacesExplicitStridesByDerivedOnes)
{
    Format f = withRowStride(Format::packed2d(1000, 4, DataType::R8_UNORM), 4096);
    f.setDataType(DataType::RGBA8_UNORM);
    // The padded 4096 is dropped for the new type's tight row of 1000 * 4 bytes, unlike a layout
    // change, which scales the stride.
    EXPECT_EQ(f.explicitStride(1), 4000u);
    EXPECT_EQ(f.byteSize(), 16000u);
}

TEST(Format, SetChannelsKeepsWidthAndKind)
{
    Format f = Format::packed2d(4, 4, DataType::RGB16_FLOAT);
    f.setChannels(4);
    EXPECT_EQ(f.dataType(), DataType::RGBA16_FLOAT);
    // No type has five channels. The lookup fails before the format is changed, so the earlier
    // type is still in place afterwards.
    EXPECT_THROW(f.setChannels(5), Exceptions::NotFound);
    EXPECT_EQ(f.dataType(), DataType::RGBA16_FLOAT);
}
