#pragma once

#include "LensModel.h"

#include <CL/cl.h>
#include <QString>
#include <cstddef>
#include <cstdint>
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
                                           float focal, float maxAngle, const PixelRange& range, int projection,
                                           int queue);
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
    void clearImageArray(const size_t* globalSize, cl_mem buffer, int rowStride, int layers, float value, int queue);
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
    void gaussianMaskedDirectionalBlur(const size_t* globalSize, cl_mem source, cl_mem mask, float stepX, float stepY,
                                       cl_mem destination, int queue);
    void convolutionFilter(const size_t* globalSize, cl_mem image, cl_mem weights, cl_mem scratch, int queue);
    void averageFilterImageHorizontal(const size_t* globalSize, cl_mem source, cl_mem destination, int radius,
                                      int queue);
    void averageFilterImageVertical(const size_t* globalSize, cl_mem source, cl_mem destination, int radius, int queue);
    void boxDownScale(const size_t* globalSize, cl_mem source, cl_mem destination, int queue);
    void combineChannels(const size_t* globalSize, cl_mem first, cl_mem second, cl_mem destination, int queue);
    void convertImage(cl_kernel kernel, const size_t* globalSize, cl_mem source, cl_mem destination, int queue);
    void convertPartialImage(cl_kernel kernel, const size_t* globalSize, cl_mem source, cl_mem destination, int sourceX,
                             int sourceY, int destinationX, int destinationY, int width, int height, int queue);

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

    // When set, wrappers record each argument size and launch here instead of calling OpenCL,
    // so that their bindings can be compared with the program's own argument lists.
    std::vector<KernelLaunch>* recorder = nullptr;

private:
    friend class KernelArguments;
};
