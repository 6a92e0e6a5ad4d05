/*
 * Estimates dense flow between two images from coarse to fine. calculateFlow builds a pyramid and
 * walks it from the smallest level up: initializeLevel carries the flow over from the level
 * before, the second image is warped by the current flow, and solve refines the flow with
 * alternating dual and primal steps. flowImage, auxiliaryFlowImage and neighbourBuffer pass from
 * level to level; within a level the flow lives in plane buffers and goes back to images at the
 * end. setResources must come first, as the work depends on its kernels and parameters.
 */
#include "FlowEstimator.h"
#include "KernelArguments.h"
#include "StitcherException.h"

#include "FlowUpscaler.h"
#include "Kernels.h"
#include "ResourceManager.h"
#include "StitcherLogging.h"
#include "StitcherParameters.h"

#include <QDebug>
#include <QPair>
#include <algorithm>
#include <cmath>

namespace {

// Shared by the flow images and the dual tiles, which have to be filtered alike.
constexpr int antiAliasFactor = 4;
// One-channel images (grey levels, the verification) are made with four channels: PoCL stores
// wrong values when a kernel writes a CL_R half-float image, and the kernels read channel 0 only.
constexpr cl_channel_order oneChannel = CL_RGBA;

// Clears the handle as well, so that a later release of the same member, by the next level or the
// destructor, meets null and not a handle already given up.
void release(cl_mem& mem)
{
    ResourceManager::releaseMemObject(mem);
    mem = nullptr;
}

} // namespace

FlowEstimator::FlowEstimator(int32_t queueIndex)
    : queueIndex(queueIndex)
{
}

FlowEstimator::~FlowEstimator()
{
    for (cl_mem* mem :
         {&flowImage, &auxiliaryBuffer, &neighbourBuffer, &flowBuffer, &auxiliaryFlowImage, &warpFlowImage,
          &scalarPlanes[0], &scalarPlanes[1], &scalarPlanes[2], &vectorPlane, &matrixPlane}) {
        release(*mem);
    }
    releaseLevels();
    // setResources makes the upscaler under the same flag. parameters is read once more here, so
    // it must outlive the estimator and keep that flag.
    if (parameters != nullptr && parameters->bfPyramidLevel) {
        delete upscaler;
    }
}

void FlowEstimator::setResources(Kernels* kernels, StitcherParameters* parameters)
{
    this->kernels = kernels;
    this->parameters = parameters;
    if (parameters->bfPyramidLevel) {
        // A repeated call replaces the upscaler, so it always works with the kernels just given.
        delete upscaler;
        upscaler = new FlowUpscaler(kernels, 5.0f, 10.0f, 5);
    }
}

cl_mem FlowEstimator::newImage(cl_channel_order order, size_t width, size_t height, const char* label, cl_int* status)
{
    const cl_image_format format{order, CL_HALF_FLOAT};
    return ResourceManager::createImage2D(kernels->context, CL_MEM_READ_WRITE, &format, width, height, 0, nullptr,
                                          status, QString::fromLatin1(label));
}

cl_mem FlowEstimator::newBuffer(size_t bytes, const char* label, cl_int* status)
{
    return ResourceManager::createBuffer(kernels->context, CL_MEM_READ_WRITE, bytes, nullptr, status,
                                         QString::fromLatin1(label));
}

void FlowEstimator::releaseLevels()
{
    // The lists share one index, with level 0 the finest, so they are emptied together with the
    // sizes.
    for (QVector<cl_mem>* list : {&masks, &imagesA, &imagesB, &imagesAntiAliased}) {
        for (cl_mem& mem : *list) {
            release(mem);
        }
        list->clear();
    }
    levelWidths.clear();
    levelHeights.clear();
}

QVector<QPair<size_t, size_t>> FlowEstimator::levelSizes(size_t width, size_t height)
{
    QVector<QPair<size_t, size_t>> sizes;
    // Halving stops when either side is no longer above the limit, which is 15 or, for small
    // input, one less than the shorter side. 1000 x 600 gives 1000 x 600, 500 x 300, 250 x 150,
    // 125 x 75, 62 x 37 and 31 x 18; 15 x 9 is left out. For 10 x 8 the limit is 7, so the full
    // size still makes one level. A side of 0 gives -1, which the cast turns into the largest
    // uint64_t, and the list stays empty.
    const int64_t limit = std::min<int64_t>({static_cast<int64_t>(width) - 1, static_cast<int64_t>(height) - 1, 15});
    uint64_t w = width;
    uint64_t h = height;
    while (w > static_cast<uint64_t>(limit) && h > static_cast<uint64_t>(limit)) {
        sizes.append({w, h});
        w = static_cast<uint64_t>(std::floor(static_cast<double>(w) * 0.5));
        h = static_cast<uint64_t>(std::floor(static_cast<double>(h) * 0.5));
    }
    return sizes;
}

void FlowEstimator::antiAlias(cl_mem image, cl_image_format format, int x, int y, size_t width, size_t height,
                              int factor)
{
    // One kernel gives the pixels that enlarging by factor with the bicubic copy and taking every
    // factor-th pixel back with the nearest copy gave, without the enlargement (factor^2 times the
    // work, most of it dropped); a copy brings them back, since a kernel cannot read and write the
    // same image.
    cl_int status = CL_SUCCESS;
    // Covers only the region to filter, so the copy back starts at 0, 0 here and at x, y in image.
    cl_mem filtered = ResourceManager::createImage2D(kernels->context, CL_MEM_READ_WRITE, &format, width, height, 0,
                                                     nullptr, &status, QStringLiteral("FlowEstimator::antiAlias"));
    const size_t size[2] = {width, height};
    kernels->flow->antiAliasBicubic(size, image, filtered, x, y, factor, queueIndex);
    kernels->copyPixels(size, filtered, image, 1.0f, 0, 0, x, y, queueIndex);
    ResourceManager::releaseMemObject(filtered);
}

void FlowEstimator::createImagePyramid(cl_mem imageA, cl_mem imageB, size_t width, size_t height, cl_mem mask)
{
    releaseLevels();
    cl_int status = CL_SUCCESS;
    const char* label = "FlowEstimator::createImagePyramid";
    int n = 1;
    for (const QPair<size_t, size_t>& size : levelSizes(width, height)) {
        const size_t w = size.first;
        const size_t h = size.second;
        const size_t global[2] = {w, h};
        cl_mem antiAliased = newImage(CL_RGBA, w, h, label, &status);
        // Each level is sampled straight from the full input and not from the level above, so
        // resampling losses do not pile up.
        kernels->copyImage(kernels->copyImageLinearKernel, global, imageA, antiAliased, 1.0f, 0, 0, 0, 0, queueIndex);
        // n is 1 at the finest level, so the three largest levels are filtered. Only this extra
        // copy of A is: it feeds the Lab image behind the bilateral weights, while the matching
        // uses the unfiltered a and b.
        if (n <= 3) {
            antiAlias(antiAliased, {CL_RGBA, CL_HALF_FLOAT}, 0, 0, w, h, antiAliasFactor);
        }
        cl_mem a = newImage(CL_RGBA, w, h, label, &status);
        kernels->copyImage(kernels->copyImageLinearKernel, global, imageA, a, 1.0f, 0, 0, 0, 0, queueIndex);
        cl_mem b = newImage(CL_RGBA, w, h, label, &status);
        kernels->copyImage(kernels->copyImageLinearKernel, global, imageB, b, 1.0f, 0, 0, 0, 0, queueIndex);
        imagesA.append(a);
        imagesB.append(b);
        imagesAntiAliased.append(antiAliased);
        levelWidths.append(w);
        levelHeights.append(h);
        // Only the finest level gets the caller's mask. The others store null to keep the list in
        // step with the images, and calculateFlow then passes view A's level to solve instead.
        cl_mem levelMask = nullptr;
        if (mask != nullptr && n == 1) {
            levelMask = newImage(CL_RGBA, w, h, label, &status);
            kernels->copyImage(kernels->copyImageLinearKernel, global, mask, levelMask, 1.0f, 0, 0, 0, 0, queueIndex);
        }
        masks.append(levelMask);
        ++n;
    }
    if (status != CL_SUCCESS) {
        qCDebug(lcStitcher).noquote() << "FlowEstimator::createImagePyramid failed: " << status;
    }
}

void FlowEstimator::initializeLevel(size_t width, size_t height, bool first, size_t previousWidth,
                                    size_t previousHeight)
{
    const char* label = "FlowEstimator::initializeLevel";
    cl_int status = CL_SUCCESS;
    levelWidth = width;
    levelHeight = height;
    // The neighbour buffer has nww x nwh entries of 4 bytes for each pixel. With both at 3, a 100
    // x 50 level takes 300 x 150 entries, 180000 bytes.
    const size_t nw = static_cast<size_t>(parameters->nww) * width;
    const size_t nh = static_cast<size_t>(parameters->nwh) * height;
    const size_t level[2] = {width, height};
    const size_t window[2] = {nw, nh};
    // The coarsest level has nothing to inherit and starts from zero flow. Releasing first drops
    // what an earlier calculateFlow left behind.
    if (first) {
        release(flowImage);
        release(auxiliaryFlowImage);
        release(neighbourBuffer);
        flowImage = newImage(CL_RG, width, height, label, &status);
        auxiliaryFlowImage = newImage(CL_RG, width, height, label, &status);
        neighbourBuffer = newBuffer(nw * nh * 4, label, &status);
        kernels->clearImage(level, flowImage, 0.0f, 0, 0, queueIndex);
        kernels->clearImage(level, auxiliaryFlowImage, 0.0f, 0, 0, queueIndex);
        // Two halves a window pixel: one int each.
        kernels->clearBuffer(window, neighbourBuffer, 1, 0, queueIndex);
    } else {
        // The coarser level's vectors grow with the level: both components by the width ratio.
        const float s = static_cast<float>(width) / static_cast<float>(previousWidth);
        // The old handles are set aside because the new fields are filled from them; they may be
        // released only after the last launch that reads them. From a level 62 wide to one 125
        // wide, s is about 2.016.
        cl_mem oldFlow = flowImage;
        cl_mem oldAuxiliary = auxiliaryFlowImage;
        cl_mem oldNeighbour = neighbourBuffer;
        flowImage = newImage(CL_RG, width, height, label, &status);
        auxiliaryFlowImage = newImage(CL_RG, width, height, label, &status);
        neighbourBuffer = newBuffer(nw * nh * 4, label, &status);
        kernels->copyImage(kernels->copyImageBicubicKernel, level, oldFlow, flowImage, s, 0, 0, 0, 0, queueIndex);
        kernels->copyImage(kernels->copyImageBicubicKernel, level, oldAuxiliary, auxiliaryFlowImage, s, 0, 0, 0, 0,
                           queueIndex);
        antiAlias(flowImage, {CL_RG, CL_HALF_FLOAT}, 0, 0, width, height, antiAliasFactor);
        antiAlias(auxiliaryFlowImage, {CL_RG, CL_HALF_FLOAT}, 0, 0, width, height, antiAliasFactor);
        // The dual fields' tiles go through the same enlargement and anti-aliasing as the flow,
        // every tile in one launch a step, in their planes.
        cl_mem enlarged = newBuffer(nw * nh * 4, label, &status);
        kernels->flow->enlargeTilesBicubic(window, oldNeighbour, static_cast<int>(previousWidth),
                                           static_cast<int>(previousHeight), enlarged, static_cast<int>(width),
                                           static_cast<int>(height), parameters->nww, parameters->nwh, queueIndex);
        kernels->flow->antiAliasTiles(window, enlarged, neighbourBuffer, static_cast<int>(width),
                                      static_cast<int>(height), parameters->nww, parameters->nwh, antiAliasFactor,
                                      queueIndex);
        ResourceManager::releaseMemObject(enlarged);
        ResourceManager::releaseMemObject(oldFlow);
        ResourceManager::releaseMemObject(oldAuxiliary);
        ResourceManager::releaseMemObject(oldNeighbour);
    }
    release(warpFlowImage);
    warpFlowImage = newImage(CL_RG, width, height, label, &status);
    kernels->clearImage(level, warpFlowImage, 0.0f, 0, 0, queueIndex);
    const size_t pixels = width * height;
    // The planes hold 2-byte halves, so the factors give the values per pixel: 4 bytes for two, 2
    // for one and 6 for three. Nothing is carried over in the scalar, vector and matrix planes:
    // solve fills them before it iterates.
    release(vectorPlane);
    vectorPlane = newBuffer(pixels * 4, label, &status);
    for (cl_mem& plane : scalarPlanes) {
        release(plane);
        plane = newBuffer(pixels * 2, label, &status);
    }
    release(matrixPlane);
    matrixPlane = newBuffer(pixels * 6, label, &status);
    release(auxiliaryBuffer);
    // Has no defined content yet. calculateFlow loads it from auxiliaryFlowImage before the first
    // warp.
    auxiliaryBuffer = newBuffer(pixels * 4, label, &status);
    release(flowBuffer);
    flowBuffer = newBuffer(pixels * 4, label, &status);
    // Loaded once a level and from then on changed only by solve, so each warp continues from the
    // flow the previous one reached.
    kernels->flow->imageToPlanes(level, flowImage, flowBuffer, queueIndex);
}

void FlowEstimator::createTransformedWarps(cl_mem out0, cl_mem out1, cl_mem out2, cl_mem grey, cl_mem warp,
                                           size_t width, size_t height)
{
    cl_int status = CL_SUCCESS;
    const char* label = "FlowEstimator::createTransformedWarps";
    cl_mem s0 = newBuffer(width * height * 8, label, &status);
    cl_mem s1 = newBuffer(width * height * 2, label, &status);
    cl_mem s2 = newBuffer(width * height * 8, label, &status);
    const size_t level[2] = {width, height};
    // s1 takes the warped grey values, s0 the gradients and s2 the inside data, which is why s1
    // comes first here. The three are only needed until computeTransform has read them.
    remap(*kernels, level, grey, warp, s1, s0, s2, queueIndex);
    // One work item for each of a pixel's dww x dwh samples, so the three outputs must be sized
    // for this larger grid and not for the level.
    const size_t data[2] = {static_cast<size_t>(parameters->dww) * width,
                            static_cast<size_t>(parameters->dwh) * height};
    computeTransform(*kernels, data, s1, s0, s2, parameters->dx, parameters->dy, out0, out1, out2, queueIndex);
    ResourceManager::releaseMemObject(s0);
    ResourceManager::releaseMemObject(s1);
    ResourceManager::releaseMemObject(s2);
}

void FlowEstimator::solve(int iterations, cl_mem t0, cl_mem t1, cl_mem t2, cl_mem t3, cl_mem weights, cl_mem mask,
                          cl_mem verification, int32_t d0, int32_t d1, int32_t d2, int32_t d3)
{
    const size_t w = levelWidth;
    const size_t h = levelHeight;
    const size_t level[2] = {w, h};
    // Every level runs the solver over planes, eight pixels a work item: on this kind of device
    // that is faster than a work item per pixel and window offset even on the coarsest levels.
    cl_int status = CL_SUCCESS;
    const char* label = "FlowEstimator::solve";
    cl_mem warpPlanes = newBuffer(w * h * 4, label, &status);
    // prepareWarp has run by now, so the warp flow is final for this warp. Its planes serve only
    // the next launch and are released right after it.
    kernels->flow->imageToPlanes(level, warpFlowImage, warpPlanes, queueIndex);
    // t0 is the output here: calculateFlow hands it over unfilled, while t1 to t3 already hold the
    // samples of this warp.
    kernels->flow->initSamplesPlanes(level, t3, t1, t2, warpPlanes, t0, parameters->dww, parameters->dwh, queueIndex);
    ResourceManager::releaseMemObject(warpPlanes);
    // Condenses the window samples into three scalars and a vector for each pixel. The next launch
    // builds the matrix from those scalars, so the two cannot change places. All of it depends on
    // the warp and is redone on each call, but stays fixed during the iterations.
    solveEquation_initSCC(*kernels, level, t1, t2, t0, verification, static_cast<float>(parameters->dws),
                          parameters->lambda, parameters->dww, parameters->dwh, scalarPlanes[0], scalarPlanes[1],
                          scalarPlanes[2], vectorPlane, queueIndex);
    solveEquation_initMatrices1(*kernels, level, scalarPlanes[0], scalarPlanes[1], scalarPlanes[2], parameters->tau,
                                matrixPlane, queueIndex);
    // The longer side of the level, capped at 100: a 62 x 37 level gets 62, a 1000 x 600 level
    // 100.
    const float limit = std::min(static_cast<float>(std::max(w, h)), 100.0f);
    // The counter flow limits are fractions of the level's size, so they stand for the same share
    // of the picture on every level.
    const float counterX = static_cast<float>(w) * parameters->maxHorizontalCounterFlow;
    const float counterY = static_cast<float>(h) * parameters->maxVerticalCounterFlow;
    // The mask, read by every primal step, as a plane.
    cl_mem seen = newBuffer(w * h * 2, label, &status);
    // The mask does not change during the iterations, so one conversion before the loop is enough.
    kernels->flow->seenPlane(level, mask, seen, queueIndex);
    for (int i = 0; i < iterations; ++i) {
        // The dual step brings neighbourBuffer up to date with the auxiliary flow, and the primal
        // step then moves the flow and the auxiliary flow by it. Each needs the newest result of
        // the other, so the order within an iteration matters. eta must not be 0.
        kernels->flow->dualStepPlanes(level, 1.0f / parameters->eta, weights, parameters->nww, parameters->nwh,
                                      auxiliaryBuffer, neighbourBuffer, mask, queueIndex);
        kernels->flow->primalStepPlanes(level, parameters->tau, vectorPlane, matrixPlane, d1, d0, d2, d3, counterX,
                                        counterY, limit, parameters->nx, parameters->ny, neighbourBuffer, flowBuffer,
                                        auxiliaryBuffer, seen, queueIndex);
    }
    ResourceManager::releaseMemObject(seen);
}

// Called for each warp, after the median has written warpFlowImage and before that image is
// sampled. An override may put another image in its place, as FisheyeFlowEstimator does; here the
// flow is used as it is.
void FlowEstimator::prepareWarp(int) {}

cl_mem FlowEstimator::calculateFlow(cl_mem mask, cl_mem imageA, cl_mem imageB, size_t width, size_t height, int32_t d0,
                                    int32_t d1, int32_t d2, int32_t d3)
{
    // FisheyeFlowEstimator::prepareWarp derives its margins from these two, so they are set before
    // the first level starts.
    inputWidth = width;
    inputHeight = height;
    createImagePyramid(imageA, imageB, width, height, mask);
    const int levels = imagesA.size();
    size_t previousWidth = 0;
    size_t previousHeight = 0;
    const char* label = "FlowEstimator::calculateFlow";
    // n counts down from the coarsest level to 1, the full estimation size, and m is the matching
    // index into the level lists.
    for (int n = levels; n >= 1; --n) {
        const int m = n - 1;
        const size_t w = levelWidths[m];
        const size_t h = levelHeights[m];
        initializeLevel(w, h, n == levels, previousWidth, previousHeight);
        cl_int status = CL_SUCCESS;
        const size_t level[2] = {w, h};
        const size_t window[2] = {static_cast<size_t>(parameters->nww) * w, static_cast<size_t>(parameters->nwh) * h};
        const size_t data[2] = {static_cast<size_t>(parameters->dww) * w, static_cast<size_t>(parameters->dwh) * h};
        // One half for each sample, which is the size of every references and data4 buffer.
        const size_t dataBytes = data[0] * data[1] * 2;
        cl_mem greyA = newImage(oneChannel, w, h, label, &status);
        cl_mem greyB = newImage(oneChannel, w, h, label, &status);
        cl_mem lab = newBuffer(w * h * 8, label, &status);
        cl_mem weights = newBuffer(window[0] * window[1] * 2, label, &status);
        cl_mem references[3];
        for (cl_mem& reference : references) {
            reference = newBuffer(dataBytes, label, &status);
        }
        kernels->rgb2gray(level, imagesA[m], greyA, 255.0f, queueIndex);
        kernels->rgb2gray(level, imagesB[m], greyB, 255.0f, queueIndex);
        rgb2lab(*kernels, level, imagesAntiAliased[m], lab, queueIndex);
        // The two finest levels, where an iteration costs most, take minIterationsForWarp. The
        // sigmas switch later, at the four finest: with six levels, only n 6 and 5 use the max
        // sigmas.
        const int iterations = n <= 2 ? parameters->minIterationsForWarp : parameters->maxIterationsForWarp;
        const float sigmaColor = n <= 4 ? parameters->minbfSigmaColor : parameters->maxbfSigmaColor;
        const float sigmaDistance = n <= 4 ? parameters->minbfSigmaDistance : parameters->maxbfSigmaDistance;
        cl_mem verification = newImage(oneChannel, w, h, label, &status);
        kernels->clearImage(level, verification, 0.0f, 0, 0, queueIndex);
        // The two coarsest levels skip the check and keep the cleared verification. With six
        // levels it runs for n 4 to 1, where flowImage has already been refined on at least two
        // levels.
        if (n < levels - 1) {
            cl_mem remapped = newImage(CL_RGBA, w, h, label, &status);
            remapAccurate(*kernels, level, imagesB[m], flowImage, remapped, queueIndex);
            verifyRemap(*kernels, level, remapped, imagesA[m], imagesB[m], verification, queueIndex);
            ResourceManager::releaseMemObject(remapped);
        }
        // The weights depend on the Lab image and the verification, neither of which changes
        // during the warps, so they are computed once a level and read by each dual step.
        computeBilateralFilter(*kernels, window, lab, verification, weights, sigmaColor, sigmaDistance,
                               parameters->darkSigmaThreshold, parameters->darkSigmaMultiplier, parameters->nx,
                               parameters->ny, queueIndex);
        kernels->clearImage(level, warpFlowImage, 0.0f, 0, 0, queueIndex);
        // With the warp flow cleared just before, this samples view A where it stands. These
        // references stay the same for all warps of the level, and finalizeWarpSamples sets each
        // warped view B against them.
        createTransformedWarps(references[0], references[1], references[2], greyA, warpFlowImage, w, h);
        ResourceManager::releaseMemObject(greyA);
        ResourceManager::releaseMemObject(lab);
        // Must come before the warp loop, whose first step reads auxiliaryBuffer.
        kernels->flow->imageToPlanes(level, auxiliaryFlowImage, auxiliaryBuffer, queueIndex);
        cl_mem data4[4];
        for (cl_mem& t : data4) {
            t = newBuffer(dataBytes, label, &status);
        }
        int warps = parameters->warpsForLevel;
        int levelIterations = iterations;
        // At full size a flow scale of 1.1 or more cuts the work to one warp of five iterations,
        // whatever the parameters ask for.
        if (n == 1 && flowScale >= 1.1f) {
            qCDebug(lcStitcher).noquote() << "Flow scale is large, performing only quick last level iteration.";
            warps = 1;
            levelIterations = 5;
        }
        // The median reads the auxiliary flow's planes through an image: the image median's result
        // is the one the buffer median gave for pairs.
        cl_mem auxiliaryPlanes = newImage(CL_RG, w, h, label, &status);
        for (int warp = 0; warp < warps; ++warp) {
            kernels->flow->planesToImage(level, auxiliaryBuffer, auxiliaryPlanes, queueIndex);
            // The warp starts from the auxiliary flow and not from flowBuffer; the median takes
            // out single outliers that would sample view B at the wrong place.
            kernels->medianBlur3x3(level, auxiliaryPlanes, warpFlowImage, queueIndex);
            // May release warpFlowImage and set another image, so the code below has to read the
            // member again and not a handle taken earlier.
            prepareWarp(m);
            // computeTransform of the warped grey image and finalizeTransformedWarps in one pass.
            cl_mem s0 = newBuffer(w * h * 8, label, &status);
            cl_mem s1 = newBuffer(w * h * 2, label, &status);
            cl_mem s2 = newBuffer(w * h * 8, label, &status);
            remap(*kernels, level, greyB, warpFlowImage, s1, s0, s2, queueIndex);
            // Fills data4[1] to data4[3] only; data4[0] is left for solve, which computes it from
            // these three.
            kernels->flow->finalizeWarpSamples(level, references[0], references[1], references[2], s1, s0, s2,
                                               parameters->dx, parameters->dy, data4[1], data4[2], data4[3],
                                               queueIndex);
            for (cl_mem s : {s0, s1, s2}) {
                ResourceManager::releaseMemObject(s);
            }
            solve(levelIterations, data4[0], data4[1], data4[2], data4[3], weights,
                  masks[m] != nullptr ? masks[m] : imagesA[m], verification, d0, d1, d2, d3);
        }
        ResourceManager::releaseMemObject(auxiliaryPlanes);
        ResourceManager::releaseMemObject(verification);
        ResourceManager::releaseMemObject(greyB);
        for (cl_mem reference : references) {
            ResourceManager::releaseMemObject(reference);
        }
        for (cl_mem t : data4) {
            ResourceManager::releaseMemObject(t);
        }
        ResourceManager::releaseMemObject(weights);
        // The next level enlarges images and not planes, and initializeLevel replaces both
        // buffers, so the two fields have to be written back here.
        kernels->flow->planesToImage(level, flowBuffer, flowImage, queueIndex);
        kernels->flow->planesToImage(level, auxiliaryBuffer, auxiliaryFlowImage, queueIndex);
        cl_mem masked = newImage(CL_RG, w, h, label, &status);
        // Only flowImage is masked with view A. The auxiliary flow goes on to the next level
        // unmasked.
        kernels->maskImage(level, flowImage, imagesA[m], masked, queueIndex);
        if (parameters->bfPyramidLevel && n < 4 && upscaler != nullptr) {
            // The upscaler runs on the three finest levels only. The third argument depends on the
            // pixel count: 250 x 150 has 37500 pixels and gives 1, 500 x 300 has 150000 and gives
            // 2.
            upscaler->initialize(static_cast<int32_t>(w), static_cast<int32_t>(h), w * h < 40000 ? 1 : 2, 1.0f);
            upscaler->upscale(masked, imagesA[m], parameters->bfPyramidLevelIterations);
            // Copying into flowImage, rather than taking over the upscaler's handle, keeps the
            // member an image of the estimator's own, which it can release or give away.
            kernels->copyImage(kernels->copyImageLinearKernel, level, upscaler->upscaledFlow(), flowImage, 1.0f, 0, 0,
                               0, 0, queueIndex);
            ResourceManager::releaseMemObject(masked);
        } else {
            ResourceManager::releaseMemObject(flowImage);
            flowImage = masked;
        }
        // This level's images are not read again, so their memory is given back before the next,
        // larger level allocates. The size lists stay, because prepareWarp overrides may still
        // need the sizes of level 0.
        release(imagesA[m]);
        release(imagesAntiAliased[m]);
        release(imagesB[m]);
        // The next level takes its enlargement ratio from these.
        previousWidth = w;
        previousHeight = h;
    }
    cl_mem result = flowImage;
    // Hands the image over to the caller; if the member kept it, the destructor would release it
    // too.
    flowImage = nullptr;
    return result;
}

void FlowEstimator::computeBilateralFilter(Kernels& kernels, const size_t* globalSize, cl_mem lab, cl_mem verification,
                                           cl_mem weights, float sigmaColor, float sigmaDistance, float darkThreshold,
                                           float darkMultiplier, int nx, int ny, int queue)
{
    KernelArguments args(kernels, kernels.computeBilateralFilterKernel,
                         KERNEL_LAUNCH_LABEL(FlowEstimator, computeBilateralFilter));
    args << lab << verification << weights << sigmaColor << sigmaDistance << darkThreshold << darkMultiplier << nx
         << ny;
    // calculateFlow passes the level size times nww and nwh here, one work item for each weight
    // and not for each pixel.
    args.launch(queue, 2, globalSize);
}

void FlowEstimator::computeTransform(Kernels& kernels, const size_t* globalSize, cl_mem warped, cl_mem gradients,
                                     cl_mem flowInside, int dx, int dy, cl_mem values, cl_mem gradientX,
                                     cl_mem gradientY, int queue)
{
    KernelArguments args(kernels, kernels.computeTransformKernel, KERNEL_LAUNCH_LABEL(FlowEstimator, computeTransform));
    args << warped << gradients << flowInside << dx << dy << values << gradientX << gradientY;
    // Like the bilateral filter, this runs over a window grid, here dww x dwh samples a pixel.
    args.launch(queue, 2, globalSize);
}

void FlowEstimator::remap(Kernels& kernels, const size_t* globalSize, cl_mem grey, cl_mem warpFlow, cl_mem warped,
                          cl_mem gradients, cl_mem flowInside, int queue)
{
    KernelArguments args(kernels, kernels.remapKernel, KERNEL_LAUNCH_LABEL(FlowEstimator, remap));
    args << grey << warpFlow << warped << gradients << flowInside;
    args.launch(queue, 2, globalSize);
}

void FlowEstimator::remapAccurate(Kernels& kernels, const size_t* globalSize, cl_mem source, cl_mem flow,
                                  cl_mem destination, int queue)
{
    KernelArguments args(kernels, kernels.remapAccurateKernel, KERNEL_LAUNCH_LABEL(FlowEstimator, remapAccurate));
    // flow is the flow carried over from the coarser level, not the warp flow, so verifyRemap
    // judges the result reached so far.
    args << source << flow << destination;
    args.launch(queue, 2, globalSize);
}

void FlowEstimator::rgb2lab(Kernels& kernels, const size_t* globalSize, cl_mem source, cl_mem lab, int queue)
{
    KernelArguments args(kernels, kernels.rgb2labKernel, KERNEL_LAUNCH_LABEL(FlowEstimator, rgb2lab));
    args << source << lab;
    args.launch(queue, 2, globalSize);
}

void FlowEstimator::solveEquation_initMatrices1(Kernels& kernels, const size_t* globalSize, cl_mem xx, cl_mem xy,
                                                cl_mem yy, float tau, cl_mem matrix, int queue)
{
    KernelArguments args(kernels, kernels.solveEquation_initMatrices1Kernel,
                         KERNEL_LAUNCH_LABEL(FlowEstimator, solveEquation_initMatrices1));
    // The first three are read and matrix is written, so solveEquation_initSCC must have filled
    // them.
    args << xx << xy << yy << tau << matrix;
    args.launch(queue, 2, globalSize);
}

void FlowEstimator::solveEquation_initSCC(Kernels& kernels, const size_t* globalSize, cl_mem gradientX,
                                          cl_mem gradientY, cl_mem constants, cl_mem verification, float dws,
                                          float lambda, int dww, int dwh, cl_mem xx, cl_mem xy, cl_mem yy,
                                          cl_mem vector, int queue)
{
    KernelArguments args(kernels, kernels.solveEquation_initSCCKernel,
                         KERNEL_LAUNCH_LABEL(FlowEstimator, solveEquation_initSCC));
    // constants is the t0 of solve, and the last four are outputs. The images and buffers share
    // the type cl_mem, so two swapped arguments would still compile.
    args << gradientX << gradientY << constants << verification << dws << lambda << dww << dwh << xx << xy << yy
         << vector;
    args.launch(queue, 2, globalSize);
}

void FlowEstimator::verifyRemap(Kernels& kernels, const size_t* globalSize, cl_mem remapped, cl_mem a, cl_mem b,
                                cl_mem verification, int queue)
{
    KernelArguments args(kernels, kernels.verifyRemapKernel, KERNEL_LAUNCH_LABEL(FlowEstimator, verifyRemap));
    // a and b are the unwarped views; remapped is b moved by the flow.
    args << remapped << a << b << verification;
    args.launch(queue, 2, globalSize);
}
