/*
 * Checks which Dimensions the factory makes from a key, that equal keys share one cached object,
 * and how keyOf finds a key again. The remaining tests take Dimensions from a factory, or a
 * default one, change single fields and look at comparison, validity, derived sizes and text.
 * Tests that modify fields work on copies, because get returns a reference to the const cache
 * entry.
 */
#include "DimensionsFactory.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

// One row of the table below. The rows are filled by position, so the order of the fields must
// match them.
struct FactoryCase
{
    // The key, in the argument order of the four-argument get.
    int layoutKind, sizeClass, sampleKind, bitDepth;
    // What the made Dimensions must hold for that key.
    int width, height, channels, layout, image, containerBits, expectedBitDepth, sampleType;
};

// Empty, but TEST_P needs a fixture class that carries the parameter type.
class DimensionsFactoryKeys : public ::testing::TestWithParam<FactoryCase>
{
};

} // namespace

TEST_P(DimensionsFactoryKeys, MakeTheGeometryAndSampleFormatOfTheirKey)
{
    const FactoryCase c = GetParam();
    // The full size is 2048 x 2048 and the default depth 10; the table's numbers derive from
    // these.
    DimensionsFactory factory(2048, 2048, 10);
    const Dimensions& d = factory.get(c.layoutKind, c.sizeClass, c.sampleKind, c.bitDepth);
    EXPECT_EQ(d.width, c.width);
    EXPECT_EQ(d.height, c.height);
    EXPECT_EQ(d.channels, c.channels);
    EXPECT_EQ(d.layout, c.layout);
    EXPECT_EQ(d.image, c.image);
    EXPECT_EQ(d.containerBits, c.containerBits);
    EXPECT_EQ(d.bitDepth, c.expectedBitDepth);
    EXPECT_EQ(d.sampleType, c.sampleType);
    EXPECT_EQ(d.unnormalized, 0);
    EXPECT_FALSE(d.subframed);
    EXPECT_TRUE(d.isValid());
}

// The Bayer kinds halve the size on top of the size class: kind 3 at half size goes from 2048 to
// 1024 to 512. Kind 1 ignores size and depth, and kinds 2 and 8 keep the default depth 10 although
// the key says 12 or 16. Depths 10 and 12 get a 16-bit container, while Float32 gets 32 bits and
// keeps the key's depth of 16. The last row has no known kind, size class or sample kind and shows
// the fallbacks.
INSTANTIATE_TEST_SUITE_P(
    AllKindsAndSizes, DimensionsFactoryKeys,
    ::testing::Values(
        // kind, size class, sample kind, bit depth -> w, h, channels, layout, image, container, depth, type
        FactoryCase{1, 5, 2, 16, 2, 2, 3, 0, 0, 8, 8, Dimensions::UInt},
        FactoryCase{2, 1, 2, 0, 1024, 1024, 4, 3, 0, 16, 10, Dimensions::UInt},
        FactoryCase{2, 1, 2, 12, 1024, 1024, 4, 3, 0, 16, 10, Dimensions::UInt},
        FactoryCase{3, 2, 2, 0, 512, 512, 3, 7, 0, 16, 10, Dimensions::UInt},
        FactoryCase{4, 1, 3, 16, 2048, 2048, 3, 1, 0, 32, 16, Dimensions::Float},
        FactoryCase{4, 5, 2, 0, 3840, 2160, 3, 1, 0, 16, 10, Dimensions::UInt},
        FactoryCase{5, 1, 2, 8, 2048, 2048, 4, 1, 1, 8, 8, Dimensions::UInt},
        FactoryCase{6, 3, 1, 8, 512, 512, 3, 5, 0, 8, 8, Dimensions::Int},
        FactoryCase{7, 4, 4, 12, 1920, 1080, 3, 6, 0, 16, 12, Dimensions::Float},
        FactoryCase{8, 6, 2, 16, 3072, 1536, 1, 0, 0, 16, 10, Dimensions::UInt},
        FactoryCase{9, 7, 2, 16, 4096, 2048, 1, 8, 1, 16, 16, Dimensions::UInt},
        FactoryCase{10, 9, 2, 8, 2048, 2048, 1, 8, 0, 8, 8, Dimensions::UInt},
        FactoryCase{42, 0, 7, 4, 2048, 2048, 4, 0, 0, 16, 10, Dimensions::UInt}),
    [](const ::testing::TestParamInfo<FactoryCase>& info) {
        const FactoryCase& c = info.param;
        // GoogleTest wants unique names of letters and digits, so the name spells out the whole
        // key. Two rows with the same key would clash, and a negative value would put a minus sign
        // into the name.
        return "Kind" + std::to_string(c.layoutKind) + "Size" + std::to_string(c.sizeClass) + "Sample" +
               std::to_string(c.sampleKind) + "Depth" + std::to_string(c.bitDepth);
    });

TEST(DimensionsFactory, ShortFormsUseUnsignedFullSizeAndTheDefaultDepth)
{
    DimensionsFactory factory(2048, 2048, 10);
    // Compares addresses, not values, as the point is that both calls give the same cache entry.
    EXPECT_EQ(&factory.get(5, 8), &factory.get(5, 1, 2, 8));
    EXPECT_EQ(&factory.get(5, 8), &factory.get(5, 8));
    EXPECT_EQ(&factory.get(4, 3, 16), &factory.get(4, 1, 3, 16));
    // Depth 0 is the default depth, so it names the same cache entry as depth 10.
    EXPECT_EQ(&factory.get(2, 0), &factory.get(2, 10));
}

TEST(DimensionsFactory, CachedEntriesStayPutWhileTheCacheGrows)
{
    DimensionsFactory factory(64, 32, 10);
    const Dimensions* first = &factory.get(4, 8);
    // The kinds run from 0 to 39 with size classes 1 to 7 and depths 8 to 16, which fills the
    // cache with other keys. A std::map never moves its nodes on insertion; a container that does
    // would leave first dangling.
    for (int kind = 0; kind < 40; ++kind) {
        factory.get(kind, 1 + kind % 7, 2, 8 + kind % 9);
    }
    EXPECT_EQ(first, &factory.get(4, 8));
    EXPECT_EQ(first->width, 64);
}

TEST(DimensionsFactory, KeyOfFindsTheFirstEqualEntryIgnoringTheImageFlag)
{
    DimensionsFactory factory(2048, 2048, 10);
    factory.get(5, 1, 2, 8); // packed 4-channel image
    factory.get(4, 1, 2, 8); // packed 3-channel buffer
    Dimensions buffer = factory.get(5, 1, 2, 8);
    buffer.image = 0;
    buffer.unnormalized = 1;
    // The image and unnormalized flags take no part in the comparison, so the packed four-channel
    // entry still matches. The result lists kind, sample kind, depth and size class, which is not
    // the argument order of get.
    EXPECT_EQ(factory.keyOf(buffer), (std::array<int32_t, 4>{5, 2, 8, 1}));

    // Kinds 9 and 10 differ only in the image flag: the smaller key wins.
    factory.get(10, 1, 2, 16);
    // Made after kind 10, to show that the order of the keys decides and not the order of
    // insertion.
    factory.get(9, 1, 2, 16);
    EXPECT_EQ(factory.keyOf(factory.get(10, 1, 2, 16)), (std::array<int32_t, 4>{9, 2, 16, 1}));

    // The factory has only made 2048 x 2048 frames here, so a 7 x 7 one matches none and gives
    // four zeros.
    Dimensions never;
    never.width = never.height = 7;
    never.channels = 1;
    never.bitDepth = never.containerBits = 8;
    EXPECT_EQ(factory.keyOf(never), (std::array<int32_t, 4>{0, 0, 0, 0}));
}

TEST(Dimensions, UndefinedDimensionsEqualNothingNotEvenThemselves)
{
    Dimensions undefined;
    EXPECT_FALSE(undefined.isDefined());
    // Equality is not reflexive for undefined Dimensions, much as with a floating-point NaN, so
    // two unset frames never pass as the same.
    EXPECT_FALSE(undefined == undefined);
    EXPECT_FALSE(undefined.sameSize(undefined));
    EXPECT_FALSE(undefined.sameFormat(undefined));
    EXPECT_FALSE(undefined.sameSampleFormat(undefined));
}

TEST(Dimensions, ComparisonsLookOnlyAtTheirOwnFields)
{
    DimensionsFactory factory(100, 50, 10);
    // A copy, so that each case below can start again from it with one field changed.
    const Dimensions base = factory.get(4, 16);
    Dimensions other = base;
    other.image = 1;
    other.unnormalized = 1;
    EXPECT_TRUE(other == base);

    other = base;
    other.width = 101;
    EXPECT_FALSE(other == base);
    EXPECT_FALSE(other.sameSize(base));
    // The size belongs to neither format comparison.
    EXPECT_TRUE(other.sameFormat(base));
    EXPECT_TRUE(other.sameSampleFormat(base));

    other = base;
    other.subframed = true;
    EXPECT_FALSE(other == base);
    other = base;
    other.yOffset = 3;
    EXPECT_FALSE(other == base);
    other = base;
    other.sampleType = Dimensions::Int;
    EXPECT_FALSE(other.sameSampleFormat(base));
    // The sample type counts for sameSampleFormat but not for sameFormat, whereas the layout below
    // does count for sameFormat.
    EXPECT_TRUE(other.sameFormat(base));
    other = base;
    other.layout = Dimensions::Planar;
    EXPECT_FALSE(other.sameFormat(base));
}

TEST(Dimensions, ValidityNeedsAWholeByteContainerAtLeastAsWideAsTheDepth)
{
    // Must be a copy: the factory is a temporary that dies at the end of this statement and takes
    // the referenced entry with it. The depth is the default 10 in a 16-bit container.
    Dimensions d = DimensionsFactory(8, 8, 10).get(8, 0);
    EXPECT_TRUE(d.isValid());
    // 12 bits would hold the depth of 10 but are no whole number of bytes.
    d.containerBits = 12;
    EXPECT_TRUE(d.isDefined());
    EXPECT_FALSE(d.isValid());
    // One whole byte, but narrower than the 10 bits it has to hold.
    d.containerBits = 8;
    EXPECT_FALSE(d.isValid());
    d.clear();
    EXPECT_FALSE(d.isDefined());
    EXPECT_EQ(d.layout, 0);
    EXPECT_EQ(d.width, -1);
}

TEST(Dimensions, DerivedSizesFollowTheLayout)
{
    DimensionsFactory factory(2048, 2048, 10);
    const Dimensions& packed = factory.get(5, 16);
    EXPECT_EQ(packed.planeCount(), 1);
    // A packed row holds all channels: 2048 pixels x 4 channels x 2 bytes are 16384 bytes.
    EXPECT_EQ(packed.rowBytes(), 2048u * 4 * 2);
    const Dimensions& bayer = factory.get(2, 0);
    EXPECT_TRUE(bayer.isBayer());
    EXPECT_EQ(bayer.planeCount(), 4);
    // A planar row holds one channel only, so 1024 x 2 bytes, and the four channels count as four
    // planes.
    EXPECT_EQ(bayer.rowBytes(), 1024u * 2);
    EXPECT_FALSE(packed.isBayer());
    EXPECT_TRUE(factory.get(3, 0).isBayer());

    Dimensions d = packed;
    // The maximum is 2 to the power of the depth, less 1: depth 10 gives 1023. Depth 31 just fits
    // a signed 32-bit int; 32 does not, and gives 0 like depth 0.
    for (const auto& [depth, max] :
         std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {10, 1023}, {31, 0x7fffffff}, {32, 0}}) {
        d.bitDepth = depth;
        EXPECT_EQ(d.maxValue(), max) << depth;
    }
}

TEST(Dimensions, TextFormNamesGeometryFormatAndRange)
{
    DimensionsFactory factory(2048, 2048, 10);
    Dimensions d = factory.get(5, 10);
    d.containerBits = 16;
    // The range follows from the 10-bit depth, not from the 16-bit container.
    EXPECT_EQ(d.toString(), QStringLiteral("2048x2048+0+0 4x16bit UInt Packed, 10bit [0-1023]"));

    Dimensions window = factory.get(10, 1, 1, 12);
    window.xOffset = 16;
    window.yOffset = 32;
    // Layout 8 has no name.
    EXPECT_EQ(window.toString(), QStringLiteral("2048x2048+16+32 1x16bit Int , 12bit [0-4095]"));

    std::ostringstream stream;
    // Streaming writes the value range only, unlike toString.
    stream << d;
    EXPECT_EQ(stream.str(), "[0-1023]");
}
