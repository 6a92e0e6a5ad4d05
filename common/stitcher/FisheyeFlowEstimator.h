#pragma once

#include "FlowEstimator.h"
#include "LensModel.h"
#include "SliceLayout.h"

// The estimator for a pair of fisheye views: before each warp it turns the warp flow toward the
// direction the pair's baseline allows. Made, used once and destroyed by one flow job.
class FisheyeFlowEstimator : public FlowEstimator
{
public:
    explicit FisheyeFlowEstimator(int32_t queueIndex);

    void setResources(Datastorage* datastorage, Kernels* kernels, StitcherParameters* parameters);
    cl_mem calculateFlow(cl_mem mask, cl_mem imageA, cl_mem imageB, size_t width, size_t height, int32_t d0, int32_t d1,
                         int32_t d2, int32_t d3, const Slice& slice);

    // Its kernels' launches, one kernel each, its arguments in the kernel's order.
    static void refineFisheyeFlowDirection(Kernels& kernels, const size_t* globalSize, const LensDescriptor& lens,
                                           cl_mem warpFlow, float left, float right, float bottom, float top,
                                           float counterFlowX, float counterFlowY, float accuracyLimit,
                                           const float (&baseline)[3], cl_mem destination, int queue);

protected:
    void prepareWarp(int levelIndex) override;

private:
    Slice slice;
    Datastorage* datastorage = nullptr;
};
