#pragma once

#include "SeamViewWindow.h"

#include <CL/cl.h>
#include <cstdint>
#include <vector>

class Kernels;

// Brings a flow to a finer resolution: a bicubic resample to the target size, then joint
// bilateral filter passes guided by an image of that size. The weight tables are computed
// once on the host so that the filter reads them instead of evaluating exponentials. Used by
// the thread of the one estimator or panorama that owns it.
class FlowUpscaler
{
public:
    // The filter kernel's window reaches this far; smaller radii zero the outer table entries.
    static constexpr int maxRadius = 5;
    static constexpr int distanceTableSide = 2 * maxRadius + 1;

    // Radius outside 0..maxRadius raises code 1.
    FlowUpscaler(Kernels* kernels, float colourSigma, float distanceSigma, int32_t radius);
    ~FlowUpscaler();
    FlowUpscaler(const FlowUpscaler&) = delete;
    FlowUpscaler& operator=(const FlowUpscaler&) = delete;

    void initialize(int32_t width, int32_t height, int32_t step, float flowScale);
    void setFlowScale(float flowScale) { this->flowScale = flowScale; }
    // With a window (of the upscaled flow's pixels), the result holds the whole upscaling's bits
    // there and nothing of worth elsewhere: each filter pass runs only over the window widened
    // by the reach of the passes after it.
    void upscale(cl_mem lowResolutionFlow, cl_mem guide, int32_t iterations, const SeamViewWindow* window = nullptr);
    cl_mem upscaledFlow() const { return resultImage; }
    void filter(cl_mem sourceFlow, cl_mem guide, cl_mem destination);

    // The host tables, as uploaded.
    static std::vector<float> bilateralTable(float colourSigma);
    static std::vector<float> distanceTable(float distanceSigma, int32_t radius);

    int32_t width = 0;
    int32_t height = 0;
    int32_t step = 0;
    int32_t radius = 0;
    int32_t tableResolution = 0;
    float colourSigma = 0.0f;
    float distanceSigma = 0.0f;
    float tableRange = 0.0f;
    float flowScale = 1.0f;

    // The pixels a filter pass writes so that the passes after it give their bits in window.
    SeamViewWindow passWindow(const SeamViewWindow& window, int32_t passesAfter) const;

    // Its kernels' launches, one kernel each, its arguments in the kernel's order.
    // window (x, y, width, height; null for the whole work size): only that part of the
    // destination is filtered, x a multiple of bilateralRun.
    static void jointBilateralFilter(Kernels& kernels, const size_t* globalSize, cl_mem flow, cl_mem guide,
                                     cl_mem destination, cl_mem bilateralWeights, cl_mem distanceWeights, int stepX,
                                     int stepY, int tableResolution, float tableRange, int queue,
                                     const size_t* window = nullptr);

private:
    void createLUT();
    void releaseImages();

    cl_mem resultImage = nullptr;
    cl_mem workImage = nullptr;
    Kernels* kernels = nullptr;
    cl_mem bilateralWeights = nullptr;
    cl_mem distanceWeights = nullptr;
};
