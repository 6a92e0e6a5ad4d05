#pragma once

#include "ClTestSupport.h"
#include "Kernels.h"
#include "ResourceManager.h"

#include <cstring>
#include <memory>
#include <vector>

// The one kernel set of the test program, built once on a context of its own.
class SharedKernels
{
public:
    static Kernels* get()
    {
        static SharedKernels shared;
        return shared.kernels.get();
    }
    static const char* failure() { return get() == nullptr ? "the stitcher's program did not build" : nullptr; }

private:
    SharedKernels()
    {
        if (!ClTestDevice::instance().available()) {
            return;
        }
        cl_context context = ClTestDevice::instance().freshContext();
        auto built = std::make_unique<Kernels>();
        try {
            built->init(context, ClTestDevice::instance().id(), false, nullptr);
            kernels = std::move(built);
        } catch (...) {
        }
    }
    std::unique_ptr<Kernels> kernels;
};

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
