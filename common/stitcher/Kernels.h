#pragma once

#include "FlowProgram.h"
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

// An 8-byte value whose meaning the caller gives (two floats, two ints, a handle that may be null).
union Any8 {
    cl_mem mem;
    cl_float2 floats;
    cl_int2 ints;
    uint64_t bits;
};
static_assert(sizeof(Any8) == 8, "kernels take 8 bytes");

// A 32-byte record whose fields the caller gives.
struct Record32
{
    float values[8];
};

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

    // Wrappers: global size first (width, height), queue index last.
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
    void clearImageArray(const size_t* globalSize, cl_mem array, int firstLayer, int layerCount, float value,
                         int queue);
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
    void buildGaussianKernel(float radius, float sigma, cl_mem kernelImage, int queue);
    void gaussianDirectionalBlur(const size_t* globalSize, cl_mem source, float sigma, int stepX, int stepY, int radius,
                                 cl_mem destination, int queue);
    // These three may run over a window of their images: globalSize pixels from origin (null: the
    // whole work from (0, 0)). Pixels outside the window are left as they were.
    void gaussianMaskedDirectionalBlur(const size_t* globalSize, cl_mem source, cl_mem mask, float stepX, float stepY,
                                       cl_mem destination, int queue, const size_t* origin = nullptr);
    void convolutionFilter(const size_t* globalSize, cl_mem image, cl_mem weights, cl_mem scratch, int queue,
                           const size_t* origin = nullptr);
    void averageFilterImageHorizontal(const size_t* globalSize, cl_mem source, cl_mem destination, int radius,
                                      int queue);
    void averageFilterImageVertical(const size_t* globalSize, cl_mem source, cl_mem destination, int radius, int queue);
    void boxDownScale(const size_t* globalSize, cl_mem source, cl_mem destination, int queue);
    void combineChannels(const size_t* globalSize, cl_mem first, cl_mem second, cl_mem destination, int queue);
    void convertImage(cl_kernel kernel, const size_t* globalSize, cl_mem source, cl_mem destination, int queue);
    void convertPartialImage(cl_kernel kernel, const size_t* globalSize, cl_mem source, cl_mem destination, int sourceX,
                             int sourceY, int destinationX, int destinationY, int width, int height, int queue);
    void combineTransforms(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5, int queue);
    void computeMapping(const size_t* globalSize, cl_mem p1, cl_mem p2, int p3, int p4, cl_mem p5, int queue);
    void computeTransforms(const size_t* globalSize, cl_mem p1, int p2, int p3, cl_mem p4, int queue);
    void inpaint(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int queue);
    void refineFlowDepth(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int p4, int p5, int p6, cl_mem p7,
                         int queue);
    void refineFlowInpaint(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, int queue);
    void remapShifts(const size_t* globalSize, cl_mem p1, cl_mem p2, int p3, int p4, cl_mem p5, int queue);
    void seamAreaFisheyeMask(const size_t* globalSize, const cl_float4& p1, const cl_float4& p2, float p3, cl_mem p4,
                             int queue);
    void verifyFlow(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int p4, int queue);
    void averageFlowFilter(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5, cl_mem p6,
                           cl_mem p7, cl_mem p8, cl_mem p9, cl_mem p10, int queue);
    void backgroundChangeFilter(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, float p4, int queue);
    void changeAreaMask(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, int queue);
    void changeFilter(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5, cl_mem p6,
                      cl_mem p7, cl_mem p8, cl_mem p9, cl_mem p10, float p11, int queue);
    void flowFilter(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, int queue);
    void fuseBackground(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5, cl_mem p6,
                        int queue);
    void medianBlur3x3(const size_t* globalSize, cl_mem p1, cl_mem p2, int queue);
    void medianFlowFilter(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5, cl_mem p6,
                          cl_mem p7, cl_mem p8, cl_mem p9, cl_mem p10, int queue);
    void motionFilter(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5, cl_mem p6,
                      cl_mem p7, cl_mem p8, cl_mem p9, cl_mem p10, int p11, int queue);
    void temporalFlowFilter(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5,
                            const cl_float4& p6, float p7, cl_mem p8, int queue);
    void updateBackground(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5, cl_mem p6,
                          cl_mem p7, int queue);
    void imageChangeDetect(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int p4, void* result, int queue);

    // The wrappers nothing in the tree calls yet; their kernels come with their first callers.
    void applyAdjointLinearOperator(const size_t* globalSize, float p1, cl_mem p2, cl_mem p3, int p4, int p5, int p6,
                                    int p7, float p8, float p9, float p10, int p11, int p12, cl_mem p13, cl_mem p14,
                                    cl_mem p15, cl_mem p16, int queue);
    void applyFlowReverse(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int queue);
    void applyLinearOperator(const size_t* globalSize, float p1, cl_mem p2, int p3, int p4, cl_mem p5, cl_mem p6,
                             int queue);
    void applyLinearOperator_S(const size_t* globalSize, float p1, cl_mem p2, int p3, int p4, cl_mem p5, cl_mem p6,
                               cl_mem p7, int queue);
    void applyWarpImage(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int queue);
    void copyBuffer(cl_kernel kernel, const size_t* globalSize, cl_mem p1, cl_mem p2, int p3, int queue);
    void combineImagesSideBySide(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int queue);
    void combineImagesTopBottom(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int queue);
    void compareImages(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int queue);
    void computeBilateralFilter(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, float p4, float p5, float p6,
                                float p7, int p8, int p9, int queue);
    void computeSeamDistortion(const size_t* globalSize, cl_mem p1, cl_mem p2, int p3, int p4, cl_mem p5, int queue);
    void computeSphericalToFisheyeLUT(const size_t* globalSize, cl_mem p1, const LensDescriptor& p2,
                                      const cl_float2& p3, const cl_float2& p4, const Any8& p5, float p6, float p7,
                                      float p8, float p9, float p10, float p11, float p12, float p13, int p14,
                                      int queue);
    void computeTransform(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int p4, int p5, cl_mem p6,
                          cl_mem p7, cl_mem p8, int queue);
    void depthCorrelation(const size_t* globalSize, cl_mem p1, int p2, cl_mem p3, cl_mem p4, cl_mem p5, int p6,
                          float p7, cl_mem p8, int queue);
    void depthCorrelationFilter(const size_t* globalSize, cl_mem p1, int p2, cl_mem p3, cl_mem p4, float p5, cl_mem p6,
                                int queue);
    void distortedFisheye(const size_t* globalSize, cl_mem p1, cl_mem p2, float p3, float p4, cl_mem p5, int queue);
    void distortionFisheyeMask(const size_t* globalSize, const cl_float4& p1, const LensDescriptor& p2, float p3,
                               cl_mem p4, int p5, float p6, float p7, float p8, float p9, float p10, cl_mem p11,
                               int queue);
    void distortionInterpolateMask(const size_t* globalSize, const cl_float4& p1, const cl_float4& p2,
                                   const LensDescriptor& p3, float p4, cl_mem p5, int p6, float p7, float p8, float p9,
                                   float p10, float p11, cl_mem p12, int queue);
    void edgeFilter(const size_t* globalSize, cl_mem p1, cl_mem p2, int queue, const size_t* origin = nullptr);
    void fastBlur(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5, cl_mem p6, float p7,
                  float p8, float p9, float p10, float p11, float p12, cl_mem p13, int queue);
    void finalizeTransformedWarps(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5,
                                  cl_mem p6, cl_mem p7, cl_mem p8, cl_mem p9, int queue);
    void floatconvert2image(const size_t* globalSize, cl_mem p1, cl_mem p2, int queue);
    void flowToDepth(const size_t* globalSize, cl_mem p1, cl_mem p2, const LensDescriptor& p3, const LensDescriptor& p4,
                     float p5, float p6, int p7, const cl_float4& p8, const cl_float4& p9, const cl_float4& p10,
                     cl_mem p11, int queue);
    void fuseDepths(const size_t* globalSize, cl_mem p1, cl_mem p2, int queue);
    void gradientBlend(const size_t* globalSize, cl_mem p1, cl_mem p2, const Record32& p3, cl_mem p4, int queue);
    void gradientBlendHorizontal(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, const cl_float2& p4,
                                 int queue);
    void imageconvert2float(const size_t* globalSize, cl_mem p1, cl_mem p2, int queue);
    void interpolateMask(const size_t* globalSize, cl_mem p1, cl_mem p2, float p3, int p4, int queue);
    void interpolatedFisheyeImage(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5,
                                  float p6, float p7, float p8, float p9, float p10, int queue);
    void interpolationFisheyeMask(const size_t* globalSize, const cl_float4& p1, float p2, cl_mem p3, int queue);
    void interpolationSingleFisheyeMask(cl_kernel kernel, const size_t* globalSize, const cl_float4& p1,
                                        const cl_float4& p2, float p3, cl_mem p4, int queue);
    void interpolationSphericalMask(const size_t* globalSize, const cl_float4& p1, cl_mem p2, int queue);
    void inverseGammaCorrection(const size_t* globalSize, cl_mem p1, cl_mem p2, int queue);
    // window (x, y, width, height; null for the whole work size): only that part of the
    // destination is filtered, x a multiple of bilateralRun.
    void jointBilateralFilter(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5, int p6,
                              int p7, int p8, float p9, int queue, const size_t* window = nullptr);
    void laplacian(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int queue);
    void laplacianSum(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int queue);
    void linearToLog(const size_t* globalSize, cl_mem p1, cl_mem p2, int queue);
    void logToLinear(const size_t* globalSize, cl_mem p1, cl_mem p2, int queue);
    void maskImage(cl_kernel kernel, const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int queue);
    void maskImage(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int queue);
    void medianBlur(const size_t* globalSize, cl_mem p1, cl_mem p2, int queue);
    void multiBandBlend(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, int queue);
    void overlay(cl_kernel kernel, const size_t* globalSize, cl_mem p1, cl_mem p2, const Record32& p3,
                 const cl_float2& p4, const cl_float2& p5, cl_mem p6, int queue);
    void reSize(const size_t* globalSize, cl_mem p1, cl_mem p2, int queue);
    void remap(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5, int queue);
    void remapAccurate(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int queue);
    void renderTwoLayerPanorama(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5,
                                cl_mem p6, cl_mem p7, int p8, cl_mem p9, cl_mem p10, cl_mem p11, cl_mem p12, int queue);
    void rgb2gray(const size_t* globalSize, cl_mem p1, cl_mem p2, float p3, int queue);
    void rgb2lab(const size_t* globalSize, cl_mem p1, cl_mem p2, int queue);
    void rotatedFisheyeImage(const size_t* globalSize, cl_mem p1, cl_mem p2, const LensDescriptor& p3, float p4,
                             float p5, float p6, int queue);
    void solveEquation_initC0(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5, int p6,
                              int p7, int queue);
    void solveEquation_initC0_S(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5, int p6,
                                int p7, int queue);
    void solveEquation_initMatrices1(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, float p4, cl_mem p5,
                                     int queue);
    void solveEquation_initSCC(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, float p5, float p6,
                               int p7, int p8, cl_mem p9, cl_mem p10, cl_mem p11, cl_mem p12, int queue);
    void spatialFilterDepths(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int p4, int queue);
    void twoBandBlending(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5,
                         const Any8& p6, const Any8& p7, const cl_int2& p8, int p9, int p10, int p11, int p12,
                         int queue);
    void twoBandsTopBottom(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5,
                           const Any8& p6, const Any8& p7, const cl_int2& p8, int p9, int p10, int p11,
                           const Record32& p12, int p13, int queue);
    void updateOcclusionCache(const size_t* globalSize, cl_mem p1, int p2, cl_mem p3, cl_mem p4, cl_mem p5, cl_mem p6,
                              float p7, cl_mem p8, cl_mem p9, int queue);
    void verifyRemap(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, int queue);
    void warpedFisheyeImage(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4,
                            const LensDescriptor& p5, const PixelRange& p6, float p7, float p8, const Any8& p9,
                            const cl_float2& p10, const Any8& p11, float p12, float p13, float p14, int queue,
                            const size_t* window = nullptr);
    void warpedPartialSphericalImage(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4,
                                     const LensDescriptor& p5, int p6, int p7, const Any8& p8, const Any8& p9,
                                     const Any8& p10, float p11, float p12, float p13, int queue);
    void applyFlow(const size_t* globalSize, cl_mem imageA, cl_mem imageB, cl_mem output, cl_mem flowA, float factorA,
                   cl_mem flowB, float factorB, int queue);
    void reverseRotatedFisheyeImageArray(const size_t* globalSize, cl_mem p1, cl_mem p2, int p3,
                                         const LensDescriptor& lens, const cl_float4& window, float yaw, float pitch,
                                         float roll, int queue);
    void refineFisheyeFlowDirection(const size_t* globalSize, const LensDescriptor& lens, cl_mem p2, float p3, float p4,
                                    float p5, float p6, float p7, float p8, float p9, const float (&p10)[3], cl_mem p11,
                                    int queue);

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
