/*
 * Denoises one frame by splitting it into wavelet sub-bands, shrinking the detail bands and
 * rebuilding the image from the coarsest level up. processImage keeps the bands in a local
 * pyramid: on the way down each level's LL band is the next level's input, and on the way up each
 * rebuilt image takes the LL slot of the next finer level, until level 0 writes the output.
 * initialize has to run first, since it builds the kernels and declares the settings that
 * processImage reads.
 */
#include "Algorithm_SpatialNoiseFilter.h"

#include "Context.h"
#include "Context_OpenCl.h"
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

} // namespace

Algorithm_SpatialNoiseFilter::Algorithm_SpatialNoiseFilter()
    : SingleFrameAlgorithm(0)
{
    collection.setName("SpatialNoiseFilter");
}

Algorithm_SpatialNoiseFilter::~Algorithm_SpatialNoiseFilter() = default;

void Algorithm_SpatialNoiseFilter::initialize()
{
    SingleFrameAlgorithm::initialize();
    context = getHandle()->getContext(Context_OpenCl::typeName());
    collection.addSourceFile(context->getTypeName(), "algorithm_spatialnoisefilter.cl");
    collection.compile(context);
    forwardKernel = collection.addKernel("spatialNoiseFilter_forwardD4");
    thresholdKernel = collection.addKernel("spatialNoiseFilter_threshold");
    inverseKernel = collection.addKernel("spatialNoiseFilter_inverseD4");
    threshold = addParam<float>("threshold", 0.0f);
    decompositionLevels = addParam<int>("decompositionLevels", 4);
}

float Algorithm_SpatialNoiseFilter::levelThreshold(float threshold, uint32_t width, int level)
{
    // For a width of 1920 and a threshold of 0.01, level 0 gives 0.01 x sqrt(2 x 3.283), about
    // 0.0256, and level 3 works with 240 and gives about 0.0218. The levels that levelsFor allows
    // leave at least 2 here, so the logarithm stays positive.
    const float logarithm = float(std::log10(double(width) / double(1u << level)));
    return threshold * std::sqrt(2.0f * logarithm);
}

int Algorithm_SpatialNoiseFilter::levelsFor(int requested, uint32_t width, uint32_t height)
{
    int levels = std::min(std::max(requested, 1), MaxLevels);
    // Both sides must keep at least one pixel after the last halving: 100 x 6 with 4 requested
    // drops to 2, as 6 >> 3 is 0 and 6 >> 2 is 1.
    while (levels > 0 && ((width >> levels) == 0 || (height >> levels) == 0)) {
        --levels;
    }
    return levels;
}

void Algorithm_SpatialNoiseFilter::processImage(const std::shared_ptr<Image>& input,
                                                const std::shared_ptr<Image>& output)
{
    const uint32_t width = input->getWidth();
    const uint32_t height = input->getHeight();
    const int levels = levelsFor(decompositionLevels->get(), width, height);
    const float base = threshold->get();

    // Pixels the levels do not reach (all of them when the image cannot be halved) keep the
    // input's values; the reconstruction writes the rest.
    const uint32_t coveredWidth = (width >> levels) << levels;
    const uint32_t coveredHeight = (height >> levels) << levels;
    if (levels == 0 || coveredWidth != width || coveredHeight != height) {
        std::shared_ptr<KernelImpl> copy = collection.getKernel("spatialNoiseFilter_copyUncovered");
        copy->setImageArg(0, input, 2);
        copy->setImageArg(1, output, 2);
        // With no levels the covered size equals the full size, which would leave nothing to copy,
        // so 0 is passed to mark the whole image as uncovered.
        copy->setArg<int>(2, levels == 0 ? 0 : int(coveredWidth));
        copy->setArg<int>(3, levels == 0 ? 0 : int(coveredHeight));
        copy->run(context, width, height, 1, true);
    }
    if (levels == 0) {
        return;
    }

    // Coefficients leave 0..1, so the bands are float whatever the input holds.
    std::array<SubBands, MaxLevels> pyramid;
    std::shared_ptr<Image> current = input;
    for (int i = 0; i < levels; ++i) {
        Format band = intermediateFormat(current->getFormat(), current->getFormat().channels());
        band.setWidth(current->getWidth() / 2);
        band.setHeight(current->getHeight() / 2);
        for (std::shared_ptr<Image>& image : pyramid[i]) {
            image = context->createImage(band, nullptr, 0);
        }
        forwardKernel->setImageArg(0, current, 2);
        for (uint32_t b = 0; b < 4; ++b) {
            forwardKernel->setImageArg(1 + b, pyramid[i][b], 2);
        }
        forwardKernel->run(context, band.width(), band.height(), 1, true);
        // The last level's LL band stays in the pyramid as the start of the reconstruction.
        current = pyramid[i][0];
    }

    for (int i = levels - 1; i >= 0; --i) {
        const float levelValue = levelThreshold(base, width, i);
        // Starts at 1 because the LL band holds the coarse image rather than detail and must not
        // be shrunk.
        for (uint32_t b = 1; b < 4; ++b) {
            // The shrink rule looks at neighbouring coefficients, so the result goes to a second
            // image; in place, items could read values already shrunk.
            std::shared_ptr<Image> shrunk = context->createImage(pyramid[i][b]->getFormat(), nullptr, 0);
            thresholdKernel->setImageArg(0, pyramid[i][b], 2);
            thresholdKernel->setImageArg(1, shrunk, 2);
            thresholdKernel->setArg<float>(2, levelValue);
            thresholdKernel->run(context, shrunk->getWidth(), shrunk->getHeight(), 1, true);
            pyramid[i][b] = shrunk;
        }
        const std::shared_ptr<Image>& ll = pyramid[i][0];
        std::shared_ptr<Image> rebuilt = output;
        if (i > 0) {
            // Twice the LL size can be a pixel short of the level's original input. A width of
            // 1922 gives bands of 961, 480, 240 and 120, rebuilt as 240, 480, 960 and 1920, which
            // is exactly coveredWidth.
            Format twice = ll->getFormat();
            twice.setWidth(ll->getWidth() * 2);
            twice.setHeight(ll->getHeight() * 2);
            rebuilt = context->createImage(twice, nullptr, 0);
        }
        for (uint32_t b = 0; b < 4; ++b) {
            inverseKernel->setImageArg(b, pyramid[i][b], 2);
        }
        inverseKernel->setImageArg(4, rebuilt, 2);
        inverseKernel->setArg<int>(5, i == 0 ? 1 : 0);
        inverseKernel->run(context, ll->getWidth(), ll->getHeight(), 1, true);
        // Lets go of this level's bands before the next one allocates its own. ll refers to a slot
        // cleared here, so it must not be used below; rebuilt holds its own reference.
        pyramid[i] = SubBands{};
        if (i > 0) {
            pyramid[i - 1][0] = rebuilt;
        }
    }
}

} // namespace IxaIsp
