#pragma once

#include "LensModel.h"
#include "SliceLayout.h"

#include <CL/cl.h>
#include <QList>
#include <QRunnable>
#include <cstdint>

class Datastorage;
class Kernels;
class QThreadPool;
class StitcherParameters;

// The flow of one camera pair: both fisheye images re-rendered toward the slice's direction and
// masked by each other, the margins cropped, the flow estimated at a reduced scale and placed
// back at flow resolution. Belongs to the thread that drives it; while an asynchronous job runs,
// to that job's worker, until the pool is idle again.
class FlowCreator
{
public:
    explicit FlowCreator(int32_t queueIndex);
    ~FlowCreator();
    FlowCreator(const FlowCreator&) = delete;
    FlowCreator& operator=(const FlowCreator&) = delete;

    void setResources(Datastorage* datastorage, Kernels* kernels, StitcherParameters* parameters);
    void initializeFisheyeInput(cl_mem imageA, cl_mem imageB, const Slice& slice, float scale);
    void calculateFlow(cl_mem mask, int a, int b, int32_t d0, int32_t d1, int32_t d2, int32_t d3, bool noTopBottom);
    void calculateFlowAsync(QThreadPool* pool, cl_mem mask, int a, int b, int32_t d0, int32_t d1, int32_t d2,
                            int32_t d3, bool noTopBottom);
    cl_mem createCroppedImage(cl_mem image, int left, int right, int bottom, int top);
    void prepareCrop(int left, int right, int bottom, int top, float scale);
    void uncropFlow(size_t width, size_t height);
    cl_mem createMaskedRotatedImage(int a, int b);
    void createFisheyeSeamAreaMask(cl_mem image, size_t width, size_t height, int a, int b);
    void releaseInputs(int count);
    // Columns x0 to x1 and x2 to x3 of an S x S image moved next to each other, gap columns either
    // side of the centre, the rest 0; unpackFlow puts the flow of such an image back in place.
    cl_mem createPackedImage(cl_mem image, int gap, int x0, int x1, int x2, int x3);
    void unpackFlow(int gap, int x0, int x1, int x2, int x3);

    int32_t queueIndex = 0;
    int32_t errorCode = 0;
    cl_mem flow = nullptr;
    QList<cl_mem> inputs;
    uint64_t flowWidth = 0;
    uint64_t flowHeight = 0;
    uint64_t estimationWidth = 0;
    uint64_t estimationHeight = 0;
    QList<Slice> slices;
    int32_t scaledLeftMargin = 0;
    int32_t scaledRightMargin = 0;
    int32_t scaledBottomMargin = 0;
    int32_t scaledTopMargin = 0;
    int32_t fisheyeSize = 0;
    float scale = 1.0f;

    // Its kernels' launches, one kernel each, its arguments in the kernel's order.
    static void rotatedFisheyeImage(Kernels& kernels, const size_t* globalSize, cl_mem source, cl_mem destination,
                                    const LensDescriptor& lens, float yaw, float pitch, float roll, int queue);

private:
    cl_mem newImage(cl_channel_order order, size_t width, size_t height, const char* label);

    Datastorage* datastorage = nullptr;
    Kernels* kernels = nullptr;
    StitcherParameters* parameters = nullptr;
};

// One pair flow as a pool job; deleted by the pool when run returns. A stitcher error leaves
// its code on the FlowCreator, any other standard exception 1.
class AsyncFlowCreator : public QRunnable
{
public:
    AsyncFlowCreator();
    AsyncFlowCreator(FlowCreator* creator, cl_mem mask, int a, int b, int32_t d0, int32_t d1, int32_t d2, int32_t d3,
                     bool noTopBottom);
    void run() override;

private:
    FlowCreator* creator = nullptr;
    cl_mem mask = nullptr;
    int a = 0;
    int b = 1;
    int32_t d[4] = {0, 0, 0, 0};
    bool noTopBottom = false;
};
