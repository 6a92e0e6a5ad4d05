/*
 * Builds Dimensions from four small numbers (layout kind, size class, sample kind, bit depth) and
 * caches them. get replaces a zero bit depth with the default, packs the numbers into a 32-bit key
 * and calls make only when the cache has no entry. make looks up one row in each of three constant
 * tables and combines them with the factory's own size and default depth; unknown numbers fall
 * back to a fixed row. keyOf goes the other way, by searching the cache.
 */
#include "DimensionsFactory.h"

namespace {

using Factory = DimensionsFactory;

// How a layout kind sizes its frame from the size class's, and where its bit depth comes from.
enum class KindSize
{
    OfSizeClass,
    // Half the width and height left after the size class is applied; with four channels this
    // keeps the sample count, as 3840x2160 becomes 4 planes of 1920x1080.
    Half,
    Fixed2x2,
};
enum class KindDepth
{
    OfKey,
    // The factory's default depth; the bit depth passed to get is then ignored.
    Default,
    Eight,
};

struct LayoutKindRule
{
    int32_t key;
    KindSize size;
    int32_t layout;
    int32_t channels;
    int32_t image;
    KindDepth depth;
};

// One-channel frames carry layout 8, which has no name of its own.
constexpr int32_t oneChannelLayout = 8;

constexpr LayoutKindRule layoutKinds[] = {
    {Factory::Placeholder, KindSize::Fixed2x2, Dimensions::Planar, 3, 0, KindDepth::Eight},
    {Factory::BayerPhases, KindSize::Half, Dimensions::BayerGBRG, 4, 0, KindDepth::Default},
    {Factory::BayerRgb, KindSize::Half, Dimensions::BayerRGB, 3, 0, KindDepth::Default},
    {Factory::PackedRgb, KindSize::OfSizeClass, Dimensions::Packed, 3, 0, KindDepth::OfKey},
    {Factory::PackedRgbaImage, KindSize::OfSizeClass, Dimensions::Packed, 4, 1, KindDepth::OfKey},
    {Factory::PlanarYuv, KindSize::OfSizeClass, Dimensions::PlanarYUV, 3, 0, KindDepth::OfKey},
    {Factory::PlanarYuv420, KindSize::OfSizeClass, Dimensions::PlanarYUV420, 3, 0, KindDepth::OfKey},
    {Factory::RawPlane, KindSize::OfSizeClass, Dimensions::Planar, 1, 0, KindDepth::Default},
    {Factory::MonoImage, KindSize::OfSizeClass, oneChannelLayout, 1, 1, KindDepth::OfKey},
    {Factory::MonoBuffer, KindSize::OfSizeClass, oneChannelLayout, 1, 0, KindDepth::OfKey},
};
constexpr LayoutKindRule otherLayoutKind{0, KindSize::OfSizeClass, Dimensions::Planar, 4, 0, KindDepth::Default};

// The factory's size divided by divisor, or a fixed size where divisor is 0.
struct SizeClassRule
{
    int32_t key;
    int32_t divisor;
    int32_t width;
    int32_t height;
};

constexpr SizeClassRule sizeClasses[] = {
    {Factory::FullSize, 1, 0, 0},
    {Factory::HalfSize, 2, 0, 0},
    {Factory::QuarterSize, 4, 0, 0},
    {Factory::Size1920x1080, 0, 1920, 1080},
    {Factory::Size3840x2160, 0, 3840, 2160},
    {Factory::Size3072x1536, 0, 3072, 1536},
    {Factory::Size4096x2048, 0, 4096, 2048},
};
// Refers to the table by position, so the full-size row has to stay first.
constexpr const SizeClassRule& fullSize = sizeClasses[0];

// Container bits 0: 8 for bit depths up to 8, else 16.
struct SampleKindRule
{
    int32_t key;
    int32_t sampleType;
    int32_t containerBits;
};

constexpr SampleKindRule sampleKinds[] = {
    {Factory::SignedSamples, Dimensions::Int, 0},
    {Factory::UnsignedSamples, Dimensions::UInt, 0},
    {Factory::Float32Samples, Dimensions::Float, 32},
    {Factory::Float16Samples, Dimensions::Float, 16},
};
// Also by position: the unsigned row has to stay second.
constexpr const SampleKindRule& unsignedSamples = sampleKinds[1];

// Returns a reference to a table row or to other, so other must outlive the use; the constants
// above do.
template <typename Rule, size_t N>
const Rule& rowOf(const Rule (&table)[N], int key, const Rule& other)
{
    for (const Rule& rule : table) {
        if (rule.key == key) {
            return rule;
        }
    }
    return other;
}

} // namespace

DimensionsFactory::DimensionsFactory(int32_t width, int32_t height, int32_t defaultBitDepth)
    : width(width)
    , height(height)
    , defaultBitDepth(defaultBitDepth)
{
}

// One byte per field, from the lowest: layout kind, sample kind, bit depth, size class. Layout
// kind 3, size class 1, sample kind 2 and depth 10 give 0x010A0203. Higher bits are cut, so depth
// 266 is stored as 10.
uint32_t DimensionsFactory::makeKey(int layoutKind, int sizeClass, int sampleKind, int bitDepth)
{
    return (static_cast<uint32_t>(layoutKind) & 0xffu) | ((static_cast<uint32_t>(sampleKind) & 0xffu) << 8) |
           ((static_cast<uint32_t>(bitDepth) & 0xffu) << 16) | ((static_cast<uint32_t>(sizeClass) & 0xffu) << 24);
}

const Dimensions& DimensionsFactory::get(int layoutKind, int bitDepth)
{
    return get(layoutKind, 1, 2, bitDepth);
}

const Dimensions& DimensionsFactory::get(int layoutKind, int sampleKind, int bitDepth)
{
    return get(layoutKind, 1, sampleKind, bitDepth);
}

const Dimensions& DimensionsFactory::get(int layoutKind, int sizeClass, int sampleKind, int bitDepth)
{
    // Done before the key is made, so that 0 and the explicit default share one entry.
    if (bitDepth == 0) {
        bitDepth = defaultBitDepth;
    }
    const uint32_t key = makeKey(layoutKind, sizeClass, sampleKind, bitDepth);
    auto found = cache.find(key);
    if (found == cache.end()) {
        // The entry is built from the key's 8-bit fields, so that equal keys give equal entries.
        found = cache.emplace(key, make(key & 0xff, (key >> 24) & 0xff, (key >> 8) & 0xff, (key >> 16) & 0xff)).first;
    }
    return found->second;
}

// Finds only what get has already built. The result's order is layout kind, sample kind, bit
// depth, size class, which differs from get's parameters; four zeros mean no match.
std::array<int32_t, 4> DimensionsFactory::keyOf(const Dimensions& dimensions) const
{
    for (const auto& [key, cached] : cache) {
        if (cached == dimensions) {
            return {static_cast<int32_t>(key & 0xff), static_cast<int32_t>((key >> 8) & 0xff),
                    static_cast<int32_t>((key >> 16) & 0xff), static_cast<int32_t>((key >> 24) & 0xff)};
        }
    }
    return {0, 0, 0, 0};
}

Dimensions DimensionsFactory::make(int layoutKind, int sizeClass, int sampleKind, int bitDepth) const
{
    const SizeClassRule& size = rowOf(sizeClasses, sizeClass, fullSize);
    const LayoutKindRule& kind = rowOf(layoutKinds, layoutKind, otherLayoutKind);
    const SampleKindRule& sample = rowOf(sampleKinds, sampleKind, unsignedSamples);

    Dimensions d;
    d.width = size.divisor != 0 ? width / size.divisor : size.width;
    d.height = size.divisor != 0 ? height / size.divisor : size.height;
    switch (kind.size) {
    case KindSize::Fixed2x2:
        d.width = 2;
        d.height = 2;
        break;
    case KindSize::Half:
        // Applied on top of the size class: a width of 3840 with divisor 2 becomes 1920 and then
        // 960.
        d.width /= 2;
        d.height /= 2;
        break;
    case KindSize::OfSizeClass:
        break;
    }
    d.layout = kind.layout;
    d.channels = kind.channels;
    d.image = kind.image;
    d.bitDepth = kind.depth == KindDepth::Eight ? 8 : kind.depth == KindDepth::OfKey ? bitDepth : defaultBitDepth;
    d.sampleType = sample.sampleType;
    // Depends on d.bitDepth, set just above: depth 10 gives 16 bits, while a nonzero value in the
    // sample row wins whatever the depth.
    d.containerBits = sample.containerBits != 0 ? sample.containerBits : d.bitDepth <= 8 ? 8 : 16;
    d.unnormalized = 0;
    d.subframed = false;
    d.xOffset = 0;
    d.yOffset = 0;
    return d;
}
