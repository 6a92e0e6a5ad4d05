#pragma once

#include "SliceLayout.h"

#include <CL/cl.h>
#include <QVector>
#include <cstdint>

class Datastorage;
class FlowUpscaler;
class Kernels;
class StitcherParameters;

// Dense optical flow from image A to image B on one GPU, coarse to fine: per level a number of
// warps, each linearising the data term over a small window and running a fixed number of
// primal-dual iterations with a non-local, bilaterally weighted regulariser (the scheme is laid
// out in kernels/opticalflow.cl). All memory comes from the resource manager. Used by one
// thread, the flow job that owns it; its kernels go to one in-order queue without waits.
class FlowEstimator
{
public:
    explicit FlowEstimator(int32_t queueIndex);
    virtual ~FlowEstimator();
    FlowEstimator(const FlowEstimator&) = delete;
    FlowEstimator& operator=(const FlowEstimator&) = delete;

    void setResources(Kernels* kernels, StitcherParameters* parameters);
    // Width x height is level 0; the mask may be null. The result (RG half, width x height)
    // belongs to the caller.
    cl_mem calculateFlow(cl_mem mask, cl_mem imageA, cl_mem imageB, size_t width, size_t height, int32_t d0, int32_t d1,
                         int32_t d2, int32_t d3);

    // Level sizes the pyramid of width x height has, finest first.
    static QVector<QPair<size_t, size_t>> levelSizes(size_t width, size_t height);

    // Its kernels' launches, one kernel each, its arguments in the kernel's order.
    static void computeBilateralFilter(Kernels& kernels, const size_t* globalSize, cl_mem lab, cl_mem verification,
                                       cl_mem weights, float sigmaColor, float sigmaDistance, float darkThreshold,
                                       float darkMultiplier, int nx, int ny, int queue);
    static void computeTransform(Kernels& kernels, const size_t* globalSize, cl_mem warped, cl_mem gradients,
                                 cl_mem flowInside, int dx, int dy, cl_mem values, cl_mem gradientX, cl_mem gradientY,
                                 int queue);
    static void remap(Kernels& kernels, const size_t* globalSize, cl_mem grey, cl_mem warpFlow, cl_mem warped,
                      cl_mem gradients, cl_mem flowInside, int queue);
    static void remapAccurate(Kernels& kernels, const size_t* globalSize, cl_mem source, cl_mem flow,
                              cl_mem destination, int queue);
    static void rgb2lab(Kernels& kernels, const size_t* globalSize, cl_mem source, cl_mem lab, int queue);
    static void solveEquation_initMatrices1(Kernels& kernels, const size_t* globalSize, cl_mem xx, cl_mem xy, cl_mem yy,
                                            float tau, cl_mem matrix, int queue);
    static void solveEquation_initSCC(Kernels& kernels, const size_t* globalSize, cl_mem gradientX, cl_mem gradientY,
                                      cl_mem constants, cl_mem verification, float dws, float lambda, int dww, int dwh,
                                      cl_mem xx, cl_mem xy, cl_mem yy, cl_mem vector, int queue);
    static void verifyRemap(Kernels& kernels, const size_t* globalSize, cl_mem remapped, cl_mem a, cl_mem b,
                            cl_mem verification, int queue);

protected:
    virtual void prepareWarp(int levelIndex);

    void createImagePyramid(cl_mem imageA, cl_mem imageB, size_t width, size_t height, cl_mem mask);
    void initializeLevel(size_t width, size_t height, bool first, size_t previousWidth, size_t previousHeight);
    void createTransformedWarps(cl_mem out0, cl_mem out1, cl_mem out2, cl_mem grey, cl_mem warp, size_t width,
                                size_t height);
    void antiAlias(cl_mem image, cl_image_format format, int x, int y, size_t width, size_t height, int factor);
    void solve(int iterations, cl_mem t0, cl_mem t1, cl_mem t2, cl_mem t3, cl_mem weights, cl_mem mask,
               cl_mem verification, int32_t d0, int32_t d1, int32_t d2, int32_t d3);
    cl_mem newImage(cl_channel_order order, size_t width, size_t height, const char* label, cl_int* status);
    cl_mem newBuffer(size_t bytes, const char* label, cl_int* status);
    void releaseLevels();

    cl_mem flowImage = nullptr;
    // The solver's two-component fields in buffer form hold an x plane followed by a y plane.
    cl_mem auxiliaryBuffer = nullptr;
    cl_mem neighbourBuffer = nullptr;
    cl_mem flowBuffer = nullptr;
    cl_mem auxiliaryFlowImage = nullptr;
    cl_mem warpFlowImage = nullptr;
    cl_mem scalarPlanes[3] = {nullptr, nullptr, nullptr};
    cl_mem vectorPlane = nullptr;
    cl_mem matrixPlane = nullptr;
    uint64_t levelWidth = 0;
    uint64_t levelHeight = 0;
    uint64_t inputWidth = 0;
    uint64_t inputHeight = 0;
    QVector<cl_mem> masks;
    QVector<cl_mem> imagesA;
    QVector<cl_mem> imagesB;
    QVector<cl_mem> imagesAntiAliased;
    QVector<uint64_t> levelWidths;
    QVector<uint64_t> levelHeights;
    int32_t queueIndex = 0;
    float flowScale = 1.0f;
    FlowUpscaler* upscaler = nullptr;
    Kernels* kernels = nullptr;
    StitcherParameters* parameters = nullptr;
};
