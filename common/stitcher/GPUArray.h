#pragma once

#include "ComputingDeviceList.h"
#include "Kernels.h"

#include <CL/cl.h>
#include <QVector>

class StitcherParameters;

// The GPUs the stitcher works on: one kernel set and one context each, the main GPU (in the
// application's shared context) first. Lives on the stage thread. The array that ran initialize
// owns the kernel sets and one reference to each context until release; copies (the flow
// frames') share the vectors and own nothing, so they must not outlive that release.
class GPUArray
{
public:
    GPUArray() = default;

    void initialize(cl_context sharedContext, StitcherParameters* parameters);
    void release();
    void finish();
    cl_mem createCopyImage2D(int fromGpu, int toGpu, cl_mem image, cl_image_format format, size_t width, size_t height,
                             void* hostBuffer);
    bool hasMultipleContexts() const;
    cl_context contextAt(int index) const { return contexts.at(index); }

    static void printDevices(const ComputingDeviceList& devices);
    static bool largeMemoryDeviceAvailable(bool required, bool useContextDevices);
    static bool largeMemoryDeviceAvailable(bool required, bool useContextDevices, const ComputingDeviceList& preferred);
    // The GPU choice over given lists: the shared context's known devices and the preferred ones.
    static ComputingDeviceList chooseDevices(const ComputingDeviceList& contextDevices,
                                             const ComputingDeviceList& preferred,
                                             const StitcherParameters& parameters);

    QVector<Kernels*> kernels;
    QVector<cl_context> contexts;
};
