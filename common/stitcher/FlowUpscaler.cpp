/*
 * Enlarges a two-channel flow bicubically, then smooths it with joint bilateral passes that read
 * their weights from two tables uploaded at construction. initialize must come before upscale and
 * filter, as it sets the size and step and makes the two working images. upscale resamples into
 * one of these and lets the passes alternate between them, so that the last pass leaves its output
 * where upscaledFlow finds it. filter runs a single pass between images of the caller's. Both go
 * through the static jointBilateralFilter, which does the launch.
 */
#include "FlowUpscaler.h"
#include "KernelArguments.h"

#include "Kernels.h"
#include "ResourceManager.h"
#include "StitcherException.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// One half float for each flow component. Both working images share the format, so they can trade
// places between passes.
const cl_image_format flowFormat{CL_RG, CL_HALF_FLOAT};

} // namespace

FlowUpscaler::FlowUpscaler(Kernels* kernels, float colourSigma, float distanceSigma, int32_t radius)
    : radius(radius)
    , colourSigma(colourSigma)
    , distanceSigma(distanceSigma)
    , flowScale(1.0f)
    , kernels(kernels)
{
    // Checked before createLUT, since a radius above maxRadius would make distanceTable write
    // outside its 11 x 11 entries. A null kernels is stopped here too, because the upload needs
    // its context and queue.
    if (kernels == nullptr || radius < 0 || radius > maxRadius) {
        checkStitcherError(1, QStringLiteral("FlowUpscaler::FlowUpscaler"),
                           QStringLiteral("Filter radius %1 outside 0 to %2").arg(radius).arg(maxRadius));
    }
    createLUT();
}

FlowUpscaler::~FlowUpscaler()
{
    ResourceManager::releaseMemObject(distanceWeights);
    ResourceManager::releaseMemObject(bilateralWeights);
    releaseImages();
}

void FlowUpscaler::releaseImages()
{
    ResourceManager::releaseMemObject(resultImage);
    // Nulled so that, should a creation in initialize fail, the destructor does not release the
    // old handle a second time.
    resultImage = nullptr;
    ResourceManager::releaseMemObject(workImage);
    workImage = nullptr;
}

std::vector<float> FlowUpscaler::bilateralTable(float colourSigma)
{
    // Summed in single precision, the steps of 0.1 stay below 50 once more than 500 times.
    std::vector<float> table;
    // Entry i holds the weight at a distance of about i / 10: with a colourSigma of 5, entry 20 is
    // exp(-2 / 5), about 0.67.
    for (float x = 0.0f; x < 50.0f; x += 0.1f) {
        table.push_back(std::exp(-x / colourSigma));
    }
    return table;
}

std::vector<float> FlowUpscaler::distanceTable(float distanceSigma, int32_t radius)
{
    // The side is fixed at 11 whatever the radius, with offset (0, 0) at entry 60 and weight 1. At
    // radius 5, the offset l = 3, k = 4 lands at (4 + 5) * 11 + 3 + 5 = 107 with exp(-5 /
    // distanceSigma). Entries outside the square of the radius stay zero.
    std::vector<float> table(distanceTableSide * distanceTableSide, 0.0f);
    for (int k = -radius; k <= radius; ++k) {
        for (int l = -radius; l <= radius; ++l) {
            table[(k + maxRadius) * distanceTableSide + l + maxRadius] =
                std::exp(-std::sqrt(static_cast<float>(l * l + k * k)) / distanceSigma);
        }
    }
    return table;
}

void FlowUpscaler::createLUT()
{
    // These two describe how bilateralTable samples its curve, 10 entries a unit up to 50, and go
    // to the kernel beside the table. A change of step or limit there has to be made here as well.
    tableRange = 50.0f;
    tableResolution = 10;
    std::vector<float> bilateral = bilateralTable(colourSigma);
    std::vector<float> distance = distanceTable(distanceSigma, radius);
    cl_int status = CL_SUCCESS;
    bilateralWeights =
        ResourceManager::createBuffer(kernels->context, CL_MEM_READ_WRITE, sizeof(float) * bilateral.size(), nullptr,
                                      &status, QStringLiteral("bilateralWeights"));
    distanceWeights =
        ResourceManager::createBuffer(kernels->context, CL_MEM_READ_WRITE, sizeof(float) * distance.size(), nullptr,
                                      &status, QStringLiteral("distanceWeights"));
    // Both writes block, because the host vectors are gone when this function returns. Their codes
    // are joined by or, which leaves zero, success, only if both succeeded.
    cl_int upload = clEnqueueWriteBuffer(kernels->queues[0], bilateralWeights, CL_TRUE, 0,
                                         sizeof(float) * bilateral.size(), bilateral.data(), 0, nullptr, nullptr);
    upload |= clEnqueueWriteBuffer(kernels->queues[0], distanceWeights, CL_TRUE, 0, sizeof(float) * distance.size(),
                                   distance.data(), 0, nullptr, nullptr);
    checkStitcherError(upload, QStringLiteral("FlowUpscaler::createLUT"), QString());
}

void FlowUpscaler::initialize(int32_t width, int32_t height, int32_t step, float flowScale)
{
    this->width = width;
    this->height = height;
    this->step = step;
    this->flowScale = flowScale;
    releaseImages();
    // OpenCL refuses images without width or height, so an empty level gets images of at least one
    // pixel a side, while the width and height members keep the values given.
    const size_t w = static_cast<size_t>(std::max(width, 1));
    const size_t h = static_cast<size_t>(std::max(height, 1));
    cl_int status = CL_SUCCESS;
    resultImage = ResourceManager::createImage2D(kernels->context, CL_MEM_READ_WRITE, &flowFormat, w, h, 0, nullptr,
                                                 &status, QStringLiteral("FlowUpscaler::initialize"));
    workImage = ResourceManager::createImage2D(kernels->context, CL_MEM_READ_WRITE, &flowFormat, w, h, 0, nullptr,
                                               &status, QStringLiteral("FlowUpscaler::initialize"));
}

// Each later pass reads maxRadius * step pixels further out. With a step of 3 and two passes to
// follow, the margin is 2 * 5 * 3 = 30: a window of rows 100 to 149 grows to rows 70 to 179, cut
// off at the level's edges.
SeamViewWindow FlowUpscaler::passWindow(const SeamViewWindow& window, int32_t passesAfter) const
{
    // The filter reads its whole window of taps, however many the radius weights.
    const size_t by = static_cast<size_t>(std::max(passesAfter, 0)) * static_cast<size_t>(maxRadius) *
                      static_cast<size_t>(std::abs(step));
    const size_t w = static_cast<size_t>(std::max(width, 0));
    const size_t h = static_cast<size_t>(std::max(height, 0));
    const size_t run = Kernels::bilateralRun;
    SeamViewWindow out;
    // The comparison keeps the unsigned subtraction from wrapping near the left edge. Rounding
    // down to a whole run moves the edge outwards, so it can add pixels but not lose needed ones.
    out.x = window.x > by ? (window.x - by) / run * run : 0;
    out.y = window.y > by ? window.y - by : 0;
    const size_t pastX = std::min(w, window.x + window.width + by);
    const size_t pastY = std::min(h, window.y + window.height + by);
    // A window that lies past the level ends before it starts once its end is clamped; it gets a
    // width of zero instead of a wrapped one.
    out.width = pastX > out.x ? pastX - out.x : 0;
    out.height = pastY > out.y ? pastY - out.y : 0;
    return out;
}

void FlowUpscaler::upscale(cl_mem lowResolutionFlow, cl_mem guide, int32_t iterations, const SeamViewWindow* window)
{
    const size_t size[2] = {static_cast<size_t>(width), static_cast<size_t>(height)};
    // The resample covers the full size even when a window is given; only the filter passes are
    // narrowed.
    kernels->copyImage(kernels->copyImageBicubicKernel, size, lowResolutionFlow, workImage, flowScale, 0, 0, 0, 0, 0);
    for (int32_t pass = 1; pass <= iterations; ++pass) {
        SeamViewWindow part;
        size_t region[4] = {};
        if (window != nullptr) {
            // Of three passes, the first is widened for two followers, the second for one and the
            // third not at all, apart from the rounding to a run.
            part = passWindow(*window, iterations - pass);
            region[0] = part.x;
            region[1] = part.y;
            region[2] = part.width;
            region[3] = part.height;
        }
        // An empty window leaves nothing to filter.
        if (window == nullptr || (part.width > 0 && part.height > 0)) {
            jointBilateralFilter(*kernels, size, workImage, guide, resultImage, bilateralWeights, distanceWeights, step,
                                 step, tableResolution, tableRange, 0, window != nullptr ? region : nullptr);
        }
        // The next pass reads what this one wrote. The last pass does not swap, so its output
        // stays in resultImage; this takes at least one iteration, as the resample itself goes to
        // workImage.
        if (pass < iterations) {
            std::swap(resultImage, workImage);
        }
    }
}

void FlowUpscaler::filter(cl_mem sourceFlow, cl_mem guide, cl_mem destination)
{
    const size_t size[2] = {static_cast<size_t>(width), static_cast<size_t>(height)};
    jointBilateralFilter(*kernels, size, sourceFlow, guide, destination, bilateralWeights, distanceWeights, step, step,
                         tableResolution, tableRange, 0);
}

void FlowUpscaler::jointBilateralFilter(Kernels& kernels, const size_t* globalSize, cl_mem flow, cl_mem guide,
                                        cl_mem destination, cl_mem bilateralWeights, cl_mem distanceWeights, int stepX,
                                        int stepY, int tableResolution, float tableRange, int queue,
                                        const size_t* window)
{
    KernelArguments args(kernels, kernels.jointBilateralFilterKernel,
                         KERNEL_LAUNCH_LABEL(FlowUpscaler, jointBilateralFilter));
    args << flow << guide << destination << bilateralWeights << distanceWeights << stepX << stepY << tableResolution
         << tableRange;
    // The offset below divides x by the run length, which would quietly move an unaligned window
    // to the left, so such an x is recorded as an error in the arguments' status.
    if (window != nullptr && window[0] % Kernels::bilateralRun != 0) {
        args.status |= CL_INVALID_GLOBAL_OFFSET;
    }
    // Its groups share their windows' pixels in local tiles. Square groups: at the panorama's
    // window step of 3 a 32 x 8 pixel group's tiles are nine times its size, a 32 x 32 group's
    // under four. A window starts the groups at its corner (the kernel counts in runs).
    const TileGroup group = kernels.bilateralGroup(window != nullptr ? window + 2 : globalSize);
    // The first axis counts runs and the second rows: x = 4 * bilateralRun and y = 10 give the
    // offset {4, 10}.
    const size_t offset[2] = {window != nullptr ? window[0] / Kernels::bilateralRun : 0,
                              window != nullptr ? window[1] : 0};
    args.launch(queue, 2, group.global, group.localSize(), offset);
}
