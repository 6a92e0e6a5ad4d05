#pragma once

#include "ClTestSupport.h"
#include "GPUArray.h"
#include "Kernels.h"
#include "ResourceManager.h"
#include "StitcherParameters.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The one kernel set of the test program: the main GPU of a one-GPU array, set up as the stage
// does on a context of its own, with the context's reference counts around the set-up.
class SharedKernels
{
public:
    static SharedKernels& instance()
    {
        static SharedKernels shared;
        return shared;
    }
    static Kernels* get() { return instance().array.kernels.isEmpty() ? nullptr : instance().array.kernels[0]; }
    static const char* failure() { return get() == nullptr ? "the stitcher's program did not build" : nullptr; }
    // Waits for every queue of the shared kernels, when they were made: no work may be left for the
    // driver when a test ends (it crashes compiling for it while the process exits).
    static void finishIfMade()
    {
        if (!made()) {
            return;
        }
        for (Kernels* kernels : instance().array.kernels) {
            for (cl_command_queue queue : kernels->queues) {
                if (queue != nullptr) {
                    clFinish(queue);
                }
            }
            for (cl_command_queue queue : {kernels->hostQueue, kernels->transferQueue}) {
                if (queue != nullptr) {
                    clFinish(queue);
                }
            }
        }
    }

    GPUArray array;
    cl_context context = nullptr;
    cl_uint referencesBefore = 0;
    cl_uint referencesAfter = 0;

private:
    static bool& made()
    {
        static bool flag = false;
        return flag;
    }

    SharedKernels()
    {
        made() = true;
        if (!ClTestDevice::instance().available()) {
            return;
        }
        context = ClTestDevice::instance().freshContext();
        StitcherParameters parameters;
        parameters.maxgpus = 1;
        clGetContextInfo(context, CL_CONTEXT_REFERENCE_COUNT, sizeof(cl_uint), &referencesBefore, nullptr);
        try {
            array.initialize(context, &parameters);
        } catch (...) {
            array.release();
        }
        clGetContextInfo(context, CL_CONTEXT_REFERENCE_COUNT, sizeof(cl_uint), &referencesAfter, nullptr);
    }
    ~SharedKernels() { array.release(); }
};

// A program of the kernels in text after the head of the stitcher's program (the lens model, the
// samplers and the shared helpers), built for the test device; null when it does not build, with
// the build log in failure when given. editHead, when given, changes the head's text first.
inline cl_program buildAfterStitcherHead(Kernels& k, const char* text,
                                         const std::function<void(std::string&)>& editHead = {},
                                         std::string* failure = nullptr)
{
    std::vector<char*> sources = Kernels::kernelSources(nullptr);
    std::string whole = sources[0];
    for (char* source : sources) {
        free(source);
    }
    if (editHead) {
        editHead(whole);
    }
    whole += text;
    const char* source = whole.c_str();
    cl_int status = CL_SUCCESS;
    cl_program program = clCreateProgramWithSource(k.context, 1, &source, nullptr, &status);
    cl_device_id device = ClTestDevice::instance().id();
    if (status == CL_SUCCESS) {
        status = clBuildProgram(program, 1, &device, Kernels::buildOptions(), nullptr, nullptr);
    }
    if (status != CL_SUCCESS && failure != nullptr) {
        std::vector<char> log(65536, '\0');
        if (program != nullptr) {
            clGetProgramBuildInfo(program, device, CL_PROGRAM_BUILD_LOG, log.size() - 1, log.data(), nullptr);
        }
        *failure = std::string("build failed: ") + log.data();
    }
    if (status != CL_SUCCESS && program != nullptr) {
        clReleaseProgram(program);
        program = nullptr;
    }
    return program;
}

#define IXA_REQUIRE_KERNELS()                                                                                          \
    IXA_REQUIRE_OPENCL();                                                                                              \
    ASSERT_NE(SharedKernels::get(), nullptr) << SharedKernels::failure()

// A 2-D image of the set's context with host pixels, given back when the object goes.
class TestImage
{
public:
    TestImage(Kernels& kernels, size_t width, size_t height, cl_image_format format, const void* pixels = nullptr)
        : kernels(kernels)
        , width(width)
        , height(height)
        , format(format)
    {
        mem =
            ResourceManager::createImage2D(kernels.context, CL_MEM_READ_WRITE | (pixels ? CL_MEM_COPY_HOST_PTR : 0),
                                           &format, width, height, 0, const_cast<void*>(pixels), nullptr, "TestImage");
    }
    ~TestImage() { ResourceManager::releaseMemObject(mem); }
    TestImage(const TestImage&) = delete;
    TestImage& operator=(const TestImage&) = delete;

    template <typename T>
    std::vector<T> read() const
    {
        clFinish(kernels.hostQueue);
        cl_image_format made{};
        clGetImageInfo(mem, CL_IMAGE_FORMAT, sizeof(made), &made, nullptr);
        size_t element = 0;
        clGetImageInfo(mem, CL_IMAGE_ELEMENT_SIZE, sizeof(element), &element, nullptr);
        std::vector<uint8_t> bytes(width * height * element);
        const size_t origin[3] = {0, 0, 0};
        const size_t region[3] = {width, height, 1};
        clEnqueueReadImage(kernels.hostQueue, mem, CL_TRUE, origin, region, 0, 0, bytes.data(), 0, nullptr, nullptr);
        std::vector<T> values(bytes.size() / sizeof(T));
        std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
        return values;
    }

    Kernels& kernels;
    size_t width;
    size_t height;
    cl_image_format format;
    cl_mem mem = nullptr;
};

// A device buffer of bytes, its contents left to the kernels that fill it.
class TestBuffer
{
public:
    TestBuffer(Kernels& kernels, size_t bytes)
        : mem(clCreateBuffer(kernels.context, CL_MEM_READ_WRITE, bytes, nullptr, nullptr))
    {
    }
    ~TestBuffer()
    {
        if (mem != nullptr) {
            clReleaseMemObject(mem);
        }
    }
    TestBuffer(const TestBuffer&) = delete;
    TestBuffer& operator=(const TestBuffer&) = delete;

    cl_mem mem = nullptr;
};
