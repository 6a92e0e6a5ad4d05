/*
 * Smooths chroma by splitting it into a pyramid of half-size bands, filtering the bands while
 * putting them together again, and blurring the result in two passes. initialize() compiles the
 * kernels and keeps them in members, setup() refuses images too small to halve three times, and
 * processImage() goes down the levels and back up. On the way up, levelValues() scales the
 * parameters for each level. The same kernel objects serve all levels, so their arguments are set
 * again before each run.
 */
#include "Algorithm_ChromaNoiseFilter.h"

#include "Context.h"
#include "Context_OpenCl.h"
#include "Exception.h"
#include "Handle.h"
#include "Image.h"
#include "IntermediateFormat.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace IxaIsp {

namespace {

// One level's sub-bands: LL, HL, LH, HH.
using SubBands = std::array<std::shared_ptr<Image>, 4>;

// Each factor is raised to the power of the level, so level 0 uses the settings unscaled. Factors
// below 1 shrink a value towards the coarse levels, those above 1 enlarge it.
constexpr float LowThresholdFactor = 0.65f;
constexpr float HighThresholdFactor = 8.5f;
constexpr float FallbackThresholdFactor = 9.5f;
constexpr float SigmaFactor = 0.58f;
// Keeps the sigmas above 0, as their parameters default to 0.
constexpr float SmallestSigma = 0.001f;
// 1 << 3 = 8, so it follows Levels when that changes.
constexpr uint32_t SmallestSide = 1u << Algorithm_ChromaNoiseFilter::Levels;

} // namespace

Algorithm_ChromaNoiseFilter::Algorithm_ChromaNoiseFilter()
    : SingleFrameAlgorithm(0)
{
    setInputPinName("UV");
    setOutputPinName("UV");
    collection.setName("ChromaNoiseFilter");
}

Algorithm_ChromaNoiseFilter::~Algorithm_ChromaNoiseFilter() = default;

void Algorithm_ChromaNoiseFilter::initialize()
{
    SingleFrameAlgorithm::initialize();
    context = getHandle()->getContext(Context_OpenCl::typeName());
    collection.addSourceFile(context->getTypeName(), "algorithm_chromanoisefilter.cl");
    collection.compile(context);
    forwardKernel = collection.addKernel("chromaNoiseFilter_forwardHaar");
    bilateralKernel = collection.addKernel("chromaNoiseFilter_bilateralFilter");
    inverseKernel = collection.addKernel("chromaNoiseFilter_inverseHaarThreshold");
    blurYKernel = collection.addKernel("chromaNoiseFilter_blurY");
    blurXKernel = collection.addKernel("chromaNoiseFilter_blurX");
    sigmaColor = addParam<float>("sigma_color", 0.0f);
    sigmaSpatial = addParam<float>("sigma_spatial", 0.0f);
    sigmaBlur = addParam<float>("sigma_blur", 0.0f);
    threshold1 = addParam<float>("threshold1", 0.0f);
    threshold2 = addParam<float>("threshold2", 1.0f);
    threshold3 = addParam<float>("threshold3", 1.0f);
    radius = addParam<int>("radius", 3);
}

void Algorithm_ChromaNoiseFilter::setup()
{
    // A side of 8 halves to 4, 2 and 1, while 7 goes to 3, 1 and 0. A disabled instance accepts
    // any size.
    if (isEnabled() && (inputFormat.width() < SmallestSide || inputFormat.height() < SmallestSide)) {
        throw Exceptions::NotSupported("ChromaNoiseFilter needs at least %u x %u pixels, not %u x %u", SmallestSide,
                                       SmallestSide, inputFormat.width(), inputFormat.height());
    }
}

Algorithm_ChromaNoiseFilter::LevelValues Algorithm_ChromaNoiseFilter::levelValues(int level) const
{
    const float j = float(level);
    LevelValues values;
    values.threshold1 = threshold1->get() * std::pow(LowThresholdFactor, j);
    values.threshold2 = threshold2->get() * std::pow(HighThresholdFactor, j);
    values.threshold3 = threshold3->get() * std::pow(FallbackThresholdFactor, j);
    values.sigmaColor = std::max(sigmaColor->get(), SmallestSigma) * std::pow(SigmaFactor, j);
    values.sigmaSpatial = std::max(sigmaSpatial->get(), SmallestSigma) * std::pow(SigmaFactor, j);
    return values;
}

int Algorithm_ChromaNoiseFilter::clampedRadius() const
{
    // The parameter itself is left as set: 0 is used as 1, and 20 as 9.
    return std::min(std::max(radius->get(), 1), MaxRadius);
}

void Algorithm_ChromaNoiseFilter::processImage(const std::shared_ptr<Image>& input,
                                               const std::shared_ptr<Image>& output)
{
    // Shared by the bilateral filter and both blur passes, so one radius holds for the whole
    // frame.
    const int size = clampedRadius();
    const float blurSigma = std::max(sigmaBlur->get(), SmallestSigma);

    // The bands hold chroma around 0 and twice the block mean, so they are float whatever the
    // input holds; two channels, U and V.
    std::array<SubBands, Levels> pyramid;
    std::shared_ptr<Image> current = input;
    for (int j = 0; j < Levels; ++j) {
        Format band = intermediateFormat(current->getFormat(), 2);
        // Integer division drops an odd last column or row: a width of 13 gives bands of 6, 3 and
        // 1.
        band.setWidth(current->getWidth() / 2);
        band.setHeight(current->getHeight() / 2);
        for (std::shared_ptr<Image>& image : pyramid[j]) {
            image = context->createImage(band, nullptr, 0);
        }
        forwardKernel->setImageArg(0, current, 2);
        for (uint32_t b = 0; b < 4; ++b) {
            forwardKernel->setImageArg(1 + b, pyramid[j][b], 2);
        }
        forwardKernel->run(context, band.width(), band.height(), 1, true);
        // The low band feeds the next split; the three detail bands wait for the way back up.
        current = pyramid[j][0];
    }

    std::shared_ptr<Image> rebuilt;
    // Runs from coarse to fine, because each rebuilt image replaces the low band of the next finer
    // level and must be there before that level is filtered.
    for (int j = Levels - 1; j >= 0; --j) {
        const LevelValues values = levelValues(j);
        std::shared_ptr<Image> ll = pyramid[j][0];
        // A separate target, since the filter reads neighbouring pixels that writing in place
        // would already have changed.
        std::shared_ptr<Image> filtered = context->createImage(ll->getFormat(), nullptr, 0);
        bilateralKernel->setImageArg(0, ll, 2);
        bilateralKernel->setImageArg(1, filtered, 2);
        bilateralKernel->setArg<int>(2, size);
        bilateralKernel->setArg<float>(3, values.sigmaColor);
        bilateralKernel->setArg<float>(4, values.sigmaSpatial);
        bilateralKernel->setArg<float>(5, values.threshold3);
        bilateralKernel->run(context, ll->getWidth(), ll->getHeight(), 1, true);
        pyramid[j][0] = filtered;

        Format twice = filtered->getFormat();
        // Doubles the size of the filtered band, not that of the level's former input. For a width
        // of 13 the rebuilt images are 2, 4 and 8 wide, so at the finer levels the low band can be
        // narrower than the detail bands beside it; the run below covers the low band's size.
        twice.setWidth(filtered->getWidth() * 2);
        twice.setHeight(filtered->getHeight() * 2);
        rebuilt = context->createImage(twice, nullptr, 0);
        for (uint32_t b = 0; b < 4; ++b) {
            inverseKernel->setImageArg(b, pyramid[j][b], 2);
        }
        inverseKernel->setImageArg(4, rebuilt, 2);
        inverseKernel->setArg<float>(5, values.threshold1);
        inverseKernel->setArg<float>(6, values.threshold2);
        inverseKernel->run(context, filtered->getWidth(), filtered->getHeight(), 1, true);
        // Lets go of this level's bands before the next finer level creates its larger images.
        pyramid[j] = SubBands{};
        // Level 0 has no finer level to feed; its rebuilt image goes on to the blur.
        if (j > 0) {
            pyramid[j - 1][0] = rebuilt;
        }
    }

    // The rebuilt image is smaller than the output where a size is not divisible by 8: the
    // vertical pass covers what was rebuilt, the horizontal pass every output pixel, reading the
    // last rebuilt column and row again at the edge.
    std::shared_ptr<Image> vertical = context->createImage(rebuilt->getFormat(), nullptr, 0);
    blurYKernel->setImageArg(0, rebuilt, 2);
    blurYKernel->setImageArg(1, vertical, 2);
    blurYKernel->setArg<int>(2, size);
    blurYKernel->setArg<float>(3, blurSigma);
    blurYKernel->run(context, rebuilt->getWidth(), rebuilt->getHeight(), 1, true);
    // Reads what the vertical pass wrote, with the same radius and sigma so that the blur is equal
    // in both directions.
    blurXKernel->setImageArg(0, vertical, 2);
    blurXKernel->setImageArg(1, output, 2);
    blurXKernel->setArg<int>(2, size);
    blurXKernel->setArg<float>(3, blurSigma);
    blurXKernel->run(context, output->getWidth(), output->getHeight(), 1, true);
}

} // namespace IxaIsp
