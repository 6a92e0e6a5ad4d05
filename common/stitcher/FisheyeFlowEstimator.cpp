/*
 * Adds a direction correction to the coarse-to-fine estimation of the base class. calculateFlow
 * keeps the pair's slice and runs the base estimation, which calls prepareWarp once for each warp
 * of each level. There a kernel that is given the lens, the baseline and limits scaled to the
 * level turns the current warp flow into a new image, which takes its place for the rest of that
 * warp. setResources has to come before calculateFlow.
 */
#include "FisheyeFlowEstimator.h"
#include "KernelArguments.h"
#include "StitcherException.h"

#include "CameraParameters.h"
#include "Datastorage.h"
#include "Kernels.h"
#include "ResourceManager.h"
#include "StitcherParameters.h"

FisheyeFlowEstimator::FisheyeFlowEstimator(int32_t queueIndex)
    : FlowEstimator(queueIndex)
{
    slice.angles = QVector3D();
    slice.reverseAngles = QVector3D();
    slice.baseline = QVector3D();
}

void FisheyeFlowEstimator::setResources(Datastorage* datastorage, Kernels* kernels, StitcherParameters* parameters)
{
    this->datastorage = datastorage;
    FlowEstimator::setResources(kernels, parameters);
}

cl_mem FisheyeFlowEstimator::calculateFlow(cl_mem mask, cl_mem imageA, cl_mem imageB, size_t width, size_t height,
                                           int32_t d0, int32_t d1, int32_t d2, int32_t d3, const Slice& slice)
{
    // Stored before the base call, since prepareWarp reads it from inside that call.
    this->slice = slice;
    return FlowEstimator::calculateFlow(mask, imageA, imageB, width, height, d0, d1, d2, d3);
}

void FisheyeFlowEstimator::prepareWarp(int levelIndex)
{
    // In these cases the warp flow stays the median-filtered flow that the base class has just
    // written.
    if (datastorage == nullptr || datastorage->allCamerasAtOrigin() || parameters->flowAngularAccuracyLimit >= 90.0f ||
        (slice.directionFlags[0] == 0 && slice.directionFlags[1] == 0)) {
        return;
    }
    const size_t w = levelWidths[levelIndex];
    const size_t h = levelHeights[levelIndex];
    const float rw = static_cast<float>(w) / static_cast<float>(levelWidths[0]);
    const float rh = static_cast<float>(h) / static_cast<float>(levelHeights[0]);
    const int64_t width = static_cast<int64_t>(inputWidth);
    const int64_t height = static_cast<int64_t>(inputHeight);
    // Half of what the shorter side lacks to a square, so at most one of a and b is above 0. An
    // 800 x 600 input gives a 0 and b 100; on a 200 x 150 level rh is 0.25, and the bottom and top
    // margins become 25.
    const int64_t a = height > width ? (height - width) / 2 : 0;
    const int64_t b = width > height ? (width - height) / 2 : 0;
    cl_int status = CL_SUCCESS;
    cl_mem refined = newImage(CL_RG, w, h, "FisheyeFlowEstimator::prepareWarp", &status);
    const LensDescriptor lens = CameraParameters::lensDescriptor(datastorage->cameraParameters(slice.cameraA));
    const size_t level[2] = {w, h};
    const float baseline[3] = {slice.baseline.x(), slice.baseline.y(), slice.baseline.z()};
    refineFisheyeFlowDirection(*kernels, level, lens, warpFlowImage, a * rw, a * rw, b * rh, b * rh,
                               static_cast<float>(w) * parameters->maxHorizontalCounterFlow,
                               static_cast<float>(h) * parameters->maxVerticalCounterFlow,
                               parameters->flowAngularAccuracyLimit, baseline, refined, queueIndex);
    ResourceManager::releaseMemObject(warpFlowImage);
    // The base class reads warpFlowImage again after this call, so the member must name the new
    // image once the old one is released.
    warpFlowImage = refined;
}

void FisheyeFlowEstimator::refineFisheyeFlowDirection(Kernels& kernels, const size_t* globalSize,
                                                      const LensDescriptor& lens, cl_mem warpFlow, float left,
                                                      float right, float bottom, float top, float counterFlowX,
                                                      float counterFlowY, float accuracyLimit,
                                                      const float (&baseline)[3], cl_mem destination, int queue)
{
    KernelArguments args(kernels, kernels.refineFisheyeFlowDirectionKernel,
                         KERNEL_LAUNCH_LABEL(FisheyeFlowEstimator, refineFisheyeFlowDirection));
    const cl_float4 direction = {{baseline[0], baseline[1], baseline[2], 0.0f}};
    args << warpFlow << left << right << bottom << top << cl_float2{{counterFlowX, counterFlowY}} << accuracyLimit
         << direction << destination << lens;
    args.launch(queue, 2, globalSize);
}
