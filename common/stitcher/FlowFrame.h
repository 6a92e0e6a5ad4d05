#pragma once

#include "GPUArray.h"

#include <CL/cl.h>
#include <QString>
#include <QVector>
#include <cstddef>

class Datastorage;
class FlowCreator;
class StitcherParameters;

// The optical flows of one input frame: one flow per main slice of the slice layout (flow i maps
// the pixels of slice i's source camera into its target camera), the optional extra flows to the
// top and bottom cameras, and what the flow filter keeps of the frame (grey views, change-area
// masks, skip flags). Lives on the stage thread; only the flow jobs of calculateRadialFlows run
// elsewhere, on a pool local to that call, each on its own FlowCreator and its GPU's kernel set
// (the resource manager locks itself). No lock of its own.
class FlowFrame
{
public:
    static constexpr int extraFlowCount = 24;

    // A plain holder of image vectors (the background model's use): no GPUs, no pointers.
    FlowFrame();
    FlowFrame(GPUArray gpus, Datastorage* datastorage, StitcherParameters* parameters);
    ~FlowFrame();
    FlowFrame(const FlowFrame&) = delete;
    FlowFrame& operator=(const FlowFrame&) = delete;

    void initialize(const cl_mem* images, bool makeGray);
    void calculateFlows(const cl_mem* images, int imageCount, int frameNumber, bool noTopBottom);
    void calculateRadialFlows(const cl_mem* images, bool noTopBottom, int frameNumber);
    void calculateExtras(const cl_mem* images, int imageCount);
    void createGrayImages(const cl_mem* images);
    cl_mem convertRGBAtoGRAY(cl_mem source, size_t width, size_t height, int queueIndex);
    void collectFlow(int flowIndex, FlowCreator* flowCreator, QVector<cl_mem>* target, int gpuIndex);
    void createSeamAreaMask(cl_mem target, size_t width, size_t height, int flowIndex);
    bool isFlowCorrect(int width, int height, cl_mem flow);
    void recalculateFlow(const cl_mem* images, bool noTopBottom);

    // The flow cache on disk: cacheDirectory + flow number + "_" + frame number + ".tmp" per flow
    // ("e" before the number for extra flows), written after a frame's flows were computed and
    // tried before computing them.
    void writeToFiles(QString cacheDirectory, int frameNumber, int firstFlow, int flowCount, bool compress);
    bool loadCachedFlows(QString cacheDirectory, int frameNumber, bool compressed);

    void setResources(Datastorage* datastorage, StitcherParameters* parameters);
    void invalidate() { flowsValid = false; }
    void clearInitialized() { initialized = false; }

    // The cache file of flow index (extra flow when extra is set) of a frame.
    static QString flowFileName(const QString& cacheDirectory, int index, int frameNumber, bool extra);

    QVector<cl_mem> flows;
    // Grey views of the flows' source cameras at the flow size, held as RGBA half floats with the
    // grey value in every colour channel (PoCL writes wrong values into CL_R half images).
    QVector<cl_mem> grayImages;
    QVector<cl_mem> extras;
    QVector<cl_mem> areaMasks;
    QVector<bool> skipFlags;
    bool flowsValid = false;
    bool initialized = false;
    size_t width = 0;
    size_t height = 0;
    GPUArray gpus;
    Datastorage* datastorage = nullptr;
    StitcherParameters* parameters = nullptr;

private:
    // Stores image into entry index of list, giving back what the entry held.
    static void replace(QVector<cl_mem>& list, int index, cl_mem image);
    static void releaseAll(QVector<cl_mem>& list);
    // Raises "Failed to estimate flow" for the first creator whose job failed or whose result
    // is not of this frame's size (code 1).
    void checkJobs(const QVector<FlowCreator*>& creators, const QVector<int>& pending) const;
};

// A flow value that is a number and of a magnitude below 1e9 in both components.
bool isValidFlowValue(float u, float v);
