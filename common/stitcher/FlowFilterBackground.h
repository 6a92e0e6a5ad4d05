#pragma once

#include <CL/cl.h>
#include <QVector>
#include <cstddef>
#include <memory>

class Datastorage;
class FlowFilter;
class FlowFrame;
class Kernels;
class StitcherParameters;

// The flow filter's background model: per flow a background flow and grey view learned from the
// current frames while the rig stands still, a mask of where the current view departs from it,
// and the fusion of the current flows with the background ones. Owned by the flow filter; lives
// on the stage thread and works on the main GPU's compute queue; no lock.
class FlowFilterBackground
{
public:
    FlowFilterBackground(Datastorage* datastorage, Kernels* kernels, StitcherParameters* parameters);
    ~FlowFilterBackground();
    FlowFilterBackground(const FlowFilterBackground&) = delete;
    FlowFilterBackground& operator=(const FlowFilterBackground&) = delete;

    void initialize(int flowCount, FlowFilter* owner);
    void update();
    void fuseBackgroundIntoFrame(QVector<cl_mem>* flows);
    void seedFrame(int flow);
    void updateFrame(int flow);
    void resetFrame(int flow);
    void disableBackgroundFrame() { backgroundFrameEnabled = false; }
    void enableBackgroundFrame() { backgroundFrameEnabled = true; }
    size_t width() const { return flowWidth; }

    FlowFilter* owner = nullptr;
    // Only a holder of two image vectors: flows (background flows) and grayImages (background
    // grey views), one per flow.
    std::unique_ptr<FlowFrame> model;
    QVector<cl_mem> backgroundMasks;
    size_t flowWidth = 0;
    size_t height = 0;
    bool modelValid = false;
    bool backgroundFrameEnabled = false;
    bool initialized = false;
    Datastorage* datastorage = nullptr;
    Kernels* kernels = nullptr;
    StitcherParameters* parameters = nullptr;

    // Its kernels' launches, one kernel each, its arguments in the kernel's order.
    static void backgroundChangeFilter(Kernels& kernels, const size_t* globalSize, cl_mem current, cl_mem background,
                                       cl_mem destination, float threshold, int queue);
    static void fuseBackground(Kernels& kernels, const size_t* globalSize, cl_mem flow, cl_mem partner,
                               cl_mem backgroundFlow, cl_mem backgroundPartner, cl_mem mask, cl_mem destination,
                               int queue);
    static void updateBackground(Kernels& kernels, const size_t* globalSize, cl_mem flow, cl_mem partner,
                                 cl_mem backgroundFlow, cl_mem grey, cl_mem backgroundGrey, cl_mem newFlow,
                                 cl_mem newGrey, int queue);

private:
    FlowFrame* current() const;
    bool isLastFlow(int flow) const;
    cl_mem newImage(const cl_image_format& format, const char* label);
};
