#pragma once

#include "LensModel.h"
#include <CL/cl.h>
#include <QVector>
#include <cstdint>

class Datastorage;
class FlowFilter;
class ImageSet;
class Kernels;
class StitcherParameters;

// One depth image per camera (RGBA float, metres in channel 0, 0 where unknown) from the flows
// of one frame: each slice's flow and reverse flow are triangulated into a depth map of the
// slice's view, the maps are turned back into their cameras' fisheye views, one image-array
// layer per slice, and each camera's layers are fused. Beside that live road: a plane sweep
// over the camera images, logarithmic depth images, a colour-guided filter of the camera
// depths, depths read from host images, and a two-layer (front and behind) panorama with an
// occlusion cache. Used once, on the stage thread, with the main GPU's kernel set; no lock.
// Owns every image it holds and gives them back when destroyed.
class DepthCreator
{
public:
    DepthCreator(Kernels* kernels, Datastorage* datastorage, StitcherParameters* parameters, int imageCount);
    ~DepthCreator();
    DepthCreator(const DepthCreator&) = delete;
    DepthCreator& operator=(const DepthCreator&) = delete;

    void calculateFromFlow(FlowFilter& filter, int mainFlowCount);
    const QVector<cl_mem>& outputImages() const { return outputs; }
    void initializeFlow(int mainFlowCount);
    void initializeOutput();
    void createRotated();
    void fuseRotatedDepths();
    void releaseImages();

    void calculateFromSweep(const cl_mem* inputImages);
    QVector<cl_mem> createLogDepths(int width, int height, const QVector<cl_mem>& images);
    void filterCameraDepths(const cl_mem* guideImages);
    void readFromImages(ImageSet& images);
    void renderLayers(const cl_mem* colourImages);
    void updateOcclusionCache(const cl_mem* colourImages);
    cl_mem colourLayer(int index) const { return colourLayers.value(index); }
    cl_mem depthLayer(int index) const { return depthLayers.value(index); }

    // The sweep's depth of step j of 256: 0.5 m to 200 m in logarithmic steps.
    static float sweepDepth(int step);

    QVector<cl_mem> depthMaps;
    QVector<cl_mem> rotatedDepths;
    QVector<cl_mem> outputs;
    cl_mem depthLayerArray = nullptr;
    cl_mem colourLayerArray = nullptr;
    int32_t imageCount = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t flowWidth = 0;
    int32_t flowHeight = 0;
    int32_t scaledWidth = 0;
    int32_t scaledHeight = 0;
    QVector<cl_mem> colourLayers;
    QVector<cl_mem> depthLayers;
    cl_mem occlusionColourCache = nullptr;
    cl_mem occlusionDepthCache = nullptr;
    // The limit the last calculateFromFlow triangulated to (metres).
    float maxDepth = 0.0f;
    StitcherParameters* parameters = nullptr;
    Kernels* kernels = nullptr;
    Datastorage* datastorage = nullptr;

    // Its kernels' launches, one kernel each, its arguments in the kernel's order.
    static void clearImageArray(Kernels& kernels, const size_t* globalSize, cl_mem array, int firstLayer,
                                int layerCount, float value, int queue);
    static void depthCorrelation(Kernels& kernels, const size_t* globalSize, cl_mem images, int camera, cl_mem lenses,
                                 cl_mem inversePoses, cl_mem poses, int count, float depth, cl_mem correlation,
                                 int queue);
    static void depthCorrelationFilter(Kernels& kernels, const size_t* globalSize, cl_mem images, int camera,
                                       cl_mem best, cl_mem correlation, float depth, cl_mem bestOut, int queue);
    static void flowToDepth(Kernels& kernels, const size_t* globalSize, cl_mem flow, cl_mem reverseFlow,
                            const LensDescriptor& lensA, const LensDescriptor& lensB, float factor, float maxDepth,
                            int tolerance, const cl_float4& baseline, const cl_float4& directionA,
                            const cl_float4& directionB, cl_mem depth, int queue);
    static void fuseDepths(Kernels& kernels, const size_t* globalSize, cl_mem layers, cl_mem destination, int queue);
    static void linearToLog(Kernels& kernels, const size_t* globalSize, cl_mem source, cl_mem destination, int queue);
    static void logToLinear(Kernels& kernels, const size_t* globalSize, cl_mem source, cl_mem destination, int queue);
    static void renderTwoLayerPanorama(Kernels& kernels, const size_t* globalSize, cl_mem colours, cl_mem depths,
                                       cl_mem colourCache, cl_mem depthCache, cl_mem lenses, cl_mem inversePoses,
                                       cl_mem poses, int count, cl_mem colour0, cl_mem depth0, cl_mem colour1,
                                       cl_mem depth1, int queue);
    static void reverseRotatedFisheyeImageArray(Kernels& kernels, const size_t* globalSize, cl_mem depthMap,
                                                cl_mem layers, int layer, const LensDescriptor& lens,
                                                const cl_float4& window, float yaw, float pitch, float roll, int queue);
    static void spatialFilterDepths(Kernels& kernels, const size_t* globalSize, cl_mem depth, cl_mem guide,
                                    cl_mem destination, int radius, int queue);
    static void updateOcclusionCache(Kernels& kernels, const size_t* globalSize, cl_mem currentDepth, int camera,
                                     cl_mem previousColours, cl_mem previousDepths, cl_mem forwardFlow,
                                     cl_mem backwardFlow, float flowScale, cl_mem colourCache, cl_mem depthCache,
                                     int queue);

private:
    cl_mem newImage(const cl_image_format& format, size_t w, size_t h, const char* label, cl_int* status = nullptr);
    cl_mem newArray(const cl_image_format& format, size_t w, size_t h, size_t layers, const char* label);
    void copyLayer(cl_mem image, cl_mem array, size_t layer, size_t w, size_t h, bool intoArray);
};
