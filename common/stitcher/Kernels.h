#pragma once

#include "FlowProgram.h"
#include "KernelValues.h"
#include "LensModel.h"
#include "RotationPositions.h"
#include "RotationStaging.h"
#include "TileGroup.h"

#include <CL/cl.h>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// One kernel argument or launch as a wrapper made it; see Kernels::recorder.
struct KernelLaunch
{
    QString label;
    cl_kernel kernel = nullptr;
    std::vector<size_t> argumentSizes;
    std::vector<std::vector<uint8_t>> argumentValues;
    cl_uint dimensions = 0;
    size_t global[2] = {0, 0};
    size_t local[2] = {0, 0};
    bool hasLocal = false;
    int queue = 0;
};

// One GPU's program, queues and kernels, and the wrappers that launch them. It has no lock: the
// thread that drives it (the stage thread, or the one flow job of its GPU) is its only user.
class Kernels
{
public:
    Kernels() = default;
    ~Kernels();
    Kernels(const Kernels&) = delete;
    Kernels& operator=(const Kernels&) = delete;

    void init(cl_context context, cl_device_id device, bool verbose, const char* kernelDirectory);
    void finish();

    static char* kernelcode(const char* fileName, const char* directory);
    static std::vector<char*> kernelSources(const char* kernelDirectory);
    static char* loadKernelSource(const char* name, const char* kernelDirectory);
    static const char* const* kernelFileNames();
    static constexpr int kernelFileCount = 22;
    static const char* buildOptions() { return "-D USE_CL_BUFFER"; }
    static cl_command_queue createCommandQueue(cl_context context, cl_device_id device);
    void createCommandQueues(cl_context context, cl_device_id device, bool verbose);
    static cl_context createContext(cl_device_id device);
    static cl_context createContext(const std::vector<cl_device_id>& devices);
    static cl_context createContextFromPlatforms();
    static std::vector<cl_device_id> contextDevices(cl_context context);
    static int contextDeviceCount(cl_context context);
    static std::vector<cl_device_id> sliceDevices(std::vector<cl_device_id>&& devices, int count, int start);
    static size_t roundUpToMultiple(size_t a, size_t b);
    static void printDeviceInfo(cl_device_id device);
    static void printPlatformInfo(const cl_platform_id* platforms, cl_uint count);
    static RotationQuaternion rotationQuaternion(float yaw, float pitch, float roll);
    static RotationQuaternion inverseRotationQuaternion(float yaw, float pitch, float roll);

    // The kernels of the table: name, creation label, whether init creates it.
    struct KernelRow
    {
        const char* name;
        const char* label;
        bool written;
        cl_kernel Kernels::*handle;
    };
    static const std::vector<KernelRow>& kernelTable();

    // Wrappers: global size first (width, height), queue index last. Here stand the ones several
    // stages launch and the ones no stage launches; a stage's own kernels are launched by static
    // members of its class (FlowFilter, BandPyramid, FlowEstimator, SphericalStereoPanorama, ...).
    void rotatedSphericalImage(const size_t* globalSize, cl_mem source, cl_mem destination, const LensDescriptor& lens,
                               const cl_float2& projectionOffset, const cl_float2& destinationOffset, float yaw,
                               float pitch, float roll, const PixelRange& range, int projection, int queue);
    void rotatedSphericalImageCrop(const size_t* globalSize, cl_mem source, cl_mem destination,
                                   const LensDescriptor& lens, const cl_float2& panoramaSize,
                                   const cl_float2& bandOrigin, float yaw, float pitch, float roll,
                                   const PixelRange& range, int projection, int queue);
    void rotatedSphericalImageNoDistortion(const size_t* globalSize, cl_mem source, cl_mem destination,
                                           const cl_float2& destinationOffset, float yaw, float pitch, float roll,
                                           float fov, float zoom, const PixelRange& range, int projection, int queue);
    void rotatedSphericalToSphericalImage(const size_t* globalSize, cl_mem source, cl_mem destination, float yaw,
                                          float pitch, float roll, const PixelRange& range, int queue);
    void rotatedPartialSphericalImage(const size_t* globalSize, cl_mem source, cl_mem destination,
                                      const LensDescriptor& lens, const cl_float2& panoramaOrigin, float yaw,
                                      float pitch, float roll, int panoramaWidth, int panoramaHeight, int projection,
                                      int queue);
    void buildRotatedFisheyeWarp(const size_t* globalSize, cl_mem warp, const LensDescriptor& lens, float yaw,
                                 float pitch, float roll, int queue);
    void clearBuffer(const size_t* globalSize, cl_mem buffer, int channels, int value, int queue);
    void checkerFill(const size_t* globalSize, cl_mem image, int queue);
    void clearImage(const size_t* globalSize, cl_mem image, float value, int offsetX, int offsetY, int queue);
    void cropImage(const size_t* globalSize, cl_mem source, cl_mem destination, float factor, int sourceX, int sourceY,
                   int destinationX, int destinationY, int queue);
    void copyPixels(const size_t* globalSize, cl_mem source, cl_mem destination, float factor, int sourceX, int sourceY,
                    int destinationX, int destinationY, int queue);
    void copyPixelsBackSeam(const size_t* globalSize, cl_mem source, cl_mem destination, float factor, int sourceX,
                            int sourceY, int destinationX, int destinationY, int queue);
    void copyImage(cl_kernel kernel, const size_t* globalSize, cl_mem source, cl_mem destination, float factor,
                   int sourceX, int sourceY, int destinationX, int destinationY, int queue);
    void copyImageLensCorrection(const size_t* globalSize, cl_mem source, cl_mem destination, int radius,
                                 const cl_float4& correction, int queue);
    void gaussianDirectionalBlur(const size_t* globalSize, cl_mem source, float sigma, int stepX, int stepY, int radius,
                                 cl_mem destination, int queue);
    void averageFilterImageHorizontal(const size_t* globalSize, cl_mem source, cl_mem destination, int radius,
                                      int queue);
    void averageFilterImageVertical(const size_t* globalSize, cl_mem source, cl_mem destination, int radius, int queue);
    void boxDownScale(const size_t* globalSize, cl_mem source, cl_mem destination, int queue);
    void combineChannels(const size_t* globalSize, cl_mem first, cl_mem second, cl_mem destination, int queue);
    void convertImage(cl_kernel kernel, const size_t* globalSize, cl_mem source, cl_mem destination, int queue);
    void convertPartialImage(cl_kernel kernel, const size_t* globalSize, cl_mem source, cl_mem destination, int sourceX,
                             int sourceY, int destinationX, int destinationY, int width, int height, int queue);
    void combineTransforms(const size_t* globalSize, cl_mem first, cl_mem second, cl_mem firstMask, cl_mem secondMask,
                           cl_mem destination, int queue);
    void computeMapping(const size_t* globalSize, cl_mem transform, cl_mem mask, int width, int height, cl_mem flow,
                        int queue);
    void computeTransforms(const size_t* globalSize, cl_mem flow, int width, int height, cl_mem transform, int queue);
    void inpaint(const size_t* globalSize, cl_mem source, cl_mem mask, cl_mem destination, int queue);
    void refineFlowDepth(const size_t* globalSize, cl_mem flow, cl_mem guide, cl_mem confidence, int radius,
                         int sigmaColour, int sigmaSpace, cl_mem destination, int queue);
    void refineFlowInpaint(const size_t* globalSize, cl_mem flow, cl_mem mask, cl_mem guide, cl_mem destination,
                           int queue);
    void remapShifts(const size_t* globalSize, cl_mem source, cl_mem shifts, int dx, int dy, cl_mem destination,
                     int queue);
    void seamAreaFisheyeMask(const size_t* globalSize, const cl_float4& angles, const cl_float4& strips, float fov,
                             cl_mem target, int queue);
    void verifyFlow(const size_t* globalSize, cl_mem forward, cl_mem backward, cl_mem validity, int tolerance,
                    int queue);
    void medianBlur3x3(const size_t* globalSize, cl_mem source, cl_mem destination, int queue);
    void motionFilter(const size_t* globalSize, cl_mem g0, cl_mem g1, cl_mem g2, cl_mem g3, cl_mem g4, cl_mem g5,
                      cl_mem g6, cl_mem g7, cl_mem g8, cl_mem destination, int noiseLevel, int queue);
    void imageChangeDetect(const size_t* globalSize, cl_mem a, cl_mem b, cl_mem destination, int threshold,
                           void* result, int queue);

    // The one-kernel wrappers of KernelWrappers.cpp; each binds its kernel's arguments in order.
    void applyAdjointLinearOperator(const size_t* globalSize, float tau, cl_mem vector, cl_mem matrix, int forwardFlag,
                                    int backwardFlag, int downwardFlag, int upwardFlag, float counterFlowX,
                                    float counterFlowY, float limit, int nx, int ny, cl_mem dual, cl_mem flow,
                                    cl_mem relaxed, cl_mem mask, int queue);
    void applyFlowReverse(const size_t* globalSize, cl_mem source, cl_mem flow, cl_mem destination, int queue);
    void applyLinearOperator(const size_t* globalSize, float sigma, cl_mem weights, int nww, int nwh, cl_mem relaxed,
                             cl_mem dual, int queue);
    void applyLinearOperator_S(const size_t* globalSize, float sigma, cl_mem weights, int nww, int nwh, cl_mem relaxed,
                               cl_mem dual, cl_mem mask, int queue);
    void applyWarpImage(const size_t* globalSize, cl_mem source, cl_mem warp, cl_mem destination, int queue);
    void copyBuffer(cl_kernel kernel, const size_t* globalSize, cl_mem source, cl_mem destination, int count,
                    int queue);
    void compareImages(const size_t* globalSize, cl_mem a, cl_mem b, cl_mem destination, int queue);
    void finalizeTransformedWarps(const size_t* globalSize, cl_mem referenceValues, cl_mem referenceX,
                                  cl_mem referenceY, cl_mem warpedValues, cl_mem warpedX, cl_mem warpedY,
                                  cl_mem gradientX, cl_mem gradientY, cl_mem difference, int queue);
    void floatconvert2image(const size_t* globalSize, cl_mem source, cl_mem destination, int queue);
    void imageconvert2float(const size_t* globalSize, cl_mem source, cl_mem destination, int queue);
    void interpolationSphericalMask(const size_t* globalSize, const cl_float4& range, cl_mem mask, int queue);
    void inverseGammaCorrection(const size_t* globalSize, cl_mem source, cl_mem destination, int queue);
    void maskImage(cl_kernel kernel, const size_t* globalSize, cl_mem source, cl_mem mask, cl_mem destination,
                   int queue);
    void maskImage(const size_t* globalSize, cl_mem source, cl_mem mask, cl_mem destination, int queue);
    void medianBlur(const size_t* globalSize, cl_mem flow, cl_mem destination, int queue);
    void rgb2gray(const size_t* globalSize, cl_mem source, cl_mem destination, float factor, int queue);
    void solveEquation_initC0(const size_t* globalSize, cl_mem difference, cl_mem gradientX, cl_mem gradientY,
                              cl_mem warpFlow, cl_mem constants, int dww, int dwh, int queue);
    void solveEquation_initC0_S(const size_t* globalSize, cl_mem difference, cl_mem gradientX, cl_mem gradientY,
                                cl_mem warpFlow, cl_mem constants, int dww, int dwh, int queue);
    void warpedPartialSphericalImage(const size_t* globalSize, cl_mem image, cl_mem flow, cl_mem mask, cl_mem buffer,
                                     const LensDescriptor& lens, int panoramaWidth, int panoramaHeight,
                                     const Any8& origin, const Any8& share, const Any8& margins, float yaw, float pitch,
                                     float roll, int queue);
    void applyFlow(const size_t* globalSize, cl_mem imageA, cl_mem imageB, cl_mem output, cl_mem flowA, float factorA,
                   cl_mem flowB, float factorB, int queue);

    cl_context context = nullptr;
    cl_command_queue queues[16] = {};
    cl_command_queue hostQueue = nullptr;
    cl_command_queue transferQueues[16] = {};
    cl_command_queue transferQueue = nullptr;
    uint32_t queueCount = 0;
    cl_program program = nullptr;
// Kernel handles are the kernel's name followed by "Kernel": the plain name is its wrapper's.
#define IXA_KERNEL(name, label, written) cl_kernel name##Kernel = nullptr;
#include "KernelTable.h"
#undef IXA_KERNEL
    size_t workGroupMultiple = 1;
    cl_device_id device = nullptr;
    // The pair flow's own program, built by init after this one.
    std::unique_ptr<FlowProgram> flow;

    // The tile group of a kernel that shares per-column and per-row work within its groups, on
    // this device (see TileGroup).
    TileGroup tileGroup(cl_kernel kernel, const size_t* size, bool mayRound, size_t width = 32,
                        size_t height = 8) const;

    // The joint bilateral filter's work items each filter a run of this many pixels of a row
    // (its kernel's IXA_BILATERAL_RUN).
    static constexpr size_t bilateralRun = 8;
    // Its launch over a destination of size pixels: groups of groupRuns x groupRows work items
    // (fewer rows where the device allows fewer items), the global size rounded up to whole
    // groups, since the kernel leaves pixels past the destination alone. The default covers 32 x
    // 32 pixels, whose windows at the panorama's step of 3 fit the kernel's tiles.
    TileGroup bilateralGroup(const size_t* size, size_t groupRuns = 4, size_t groupRows = 32) const;

    // When set, wrappers record each argument size and launch here instead of calling OpenCL,
    // so that their bindings can be compared with the program's own argument lists.
    std::vector<KernelLaunch>* recorder = nullptr;

private:
    friend class KernelArguments;
    size_t workGroupItems(cl_kernel kernel) const;

    // The positions of the last panorama rotation, worked out again only when it changes.
    RotationPositions rotationPositions;
    RotationStaging rotationStaging;
};
