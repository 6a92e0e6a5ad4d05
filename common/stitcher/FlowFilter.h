#pragma once

#include <CL/cl.h>
#include <QVector>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class Datastorage;
class FlowFilterBackground;
class FlowFrame;
class Kernels;
class StitcherParameters;

// One-channel images of the filter (change masks, seam areas, background grey views and masks)
// are made with four channels: PoCL stores wrong values in CL_R half-float images, and every
// kernel reads channel 0 only.
constexpr cl_image_format flowFilterMaskFormat{CL_RGBA, CL_HALF_FLOAT};
constexpr cl_image_format flowFilterFlowFormat{CL_RG, CL_HALF_FLOAT};

// Smooths the current frame's flows over a window of nine flow frames (index 4 the current one,
// 0 to 3 before it, 5 to 8 after it) and decides which flows of a new frame need computing at
// all. Owns its window, its background model and its per-flow images, which it makes once on
// the main GPU. Lives on the stage thread and runs all its work on the main GPU's compute
// queue; no lock.
class FlowFilter
{
public:
    static constexpr int windowSize = 9;
    static constexpr int currentIndex = 4;

    FlowFilter(Datastorage* datastorage, Kernels* kernels, StitcherParameters* parameters);
    ~FlowFilter();
    FlowFilter(const FlowFilter&) = delete;
    FlowFilter& operator=(const FlowFilter&) = delete;

    // Takes ownership; beyond nine frames the oldest one is deleted.
    void addFrame(FlowFrame* frame);
    void recycleFrame();
    int validFrameCount() const;
    void initialize(Kernels* kernels, int flowCount);
    void detectChanges(int noiseLevel);
    void changeAnalysis(FlowFrame* current, bool* changed);
    void changeAreaBasedLogic(FlowFrame* previous, FlowFrame* current);
    void processFrames(const cl_mem* images);
    void filterTemporal(int flow, QVector<cl_mem>* currentFlows, const cl_mem* images);
    void calculateTemporalFlows(int flow, const cl_mem* currentImages, const cl_mem* previousImages, cl_mem* forward,
                                cl_mem* backward);
    void bufferInputImages(const cl_mem* images, int count);
    cl_mem filteredFlow(int flow) const { return filteredFlows.value(flow); }
    bool isFiltering() const { return filtering != 0; }

    std::vector<std::unique_ptr<FlowFrame>> window;
    std::unique_ptr<FlowFilterBackground> background;
    size_t width = 0;
    size_t height = 0;
    QVector<cl_mem> filteredFlows;
    QVector<cl_mem> referenceFlows;
    QVector<cl_mem> changeMasks;
    QVector<bool> changedFlags;
    QVector<cl_mem> temporalStates;
    QVector<cl_mem> previousImages;
    bool medianDone = false;
    bool initialized = false;
    int32_t filterType = 1;
    int32_t smoothing = 1;
    int32_t filtering = 0;
    bool cachingMode = false;
    Datastorage* datastorage = nullptr;
    Kernels* kernels = nullptr;
    StitcherParameters* parameters = nullptr;

    // Its kernels' launches, one kernel each, its arguments in the kernel's order.
    static void averageFlowFilter(Kernels& kernels, const size_t* globalSize, cl_mem f0, cl_mem f1, cl_mem f2,
                                  cl_mem f3, cl_mem f4, cl_mem f5, cl_mem f6, cl_mem f7, cl_mem f8, cl_mem destination,
                                  int queue);
    static void changeAreaMask(Kernels& kernels, const size_t* globalSize, cl_mem areaMask, cl_mem changeMask,
                               cl_mem destination, cl_mem counter, int queue);
    static void changeFilter(Kernels& kernels, const size_t* globalSize, cl_mem g0, cl_mem g1, cl_mem g2, cl_mem g3,
                             cl_mem g4, cl_mem g5, cl_mem g6, cl_mem g7, cl_mem g8, cl_mem destination, float threshold,
                             int queue);
    static void flowFilter(Kernels& kernels, const size_t* globalSize, cl_mem reference, cl_mem changeMask,
                           cl_mem current, cl_mem destination, int queue);
    static void medianFlowFilter(Kernels& kernels, const size_t* globalSize, cl_mem f0, cl_mem f1, cl_mem f2, cl_mem f3,
                                 cl_mem f4, cl_mem f5, cl_mem f6, cl_mem f7, cl_mem f8, cl_mem destination, int queue);
    static void temporalFlowFilter(Kernels& kernels, const size_t* globalSize, cl_mem state, cl_mem current,
                                   cl_mem reverse, cl_mem forward, cl_mem backward, const cl_float4& direction,
                                   float fov, cl_mem destination, int queue);

private:
    // Flow image b of window frame index, or null when the frame holds none.
    cl_mem windowFlow(int index, int b) const;
    cl_mem newImage(const cl_image_format& format, size_t w, size_t h, const char* label, cl_mem_flags flags);
};
