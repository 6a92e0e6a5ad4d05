#pragma once

#include "FlowTestSupport.h"
#include "KernelTestSupport.h"
#include "ResourceManager.h"

#include <QtCore/qfloat16.h>
#include <array>
#include <memory>
#include <vector>

using Pixel = std::array<float, 4>;

// Every pixel of an image as four floats, whatever format the device made it with (missing
// channels read 0, a missing alpha 1).
inline std::vector<Pixel> readPixels(Kernels& k, cl_mem image)
{
    clFinish(k.queues[0]);
    size_t width = 0;
    size_t height = 0;
    size_t element = 0;
    cl_image_format format{};
    clGetImageInfo(image, CL_IMAGE_WIDTH, sizeof(width), &width, nullptr);
    clGetImageInfo(image, CL_IMAGE_HEIGHT, sizeof(height), &height, nullptr);
    clGetImageInfo(image, CL_IMAGE_ELEMENT_SIZE, sizeof(element), &element, nullptr);
    clGetImageInfo(image, CL_IMAGE_FORMAT, sizeof(format), &format, nullptr);
    const bool half = format.image_channel_data_type == CL_HALF_FLOAT;
    const size_t channels = element / (half ? 2 : 4);
    std::vector<uint8_t> bytes(width * height * element);
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {width, height, 1};
    clEnqueueReadImage(k.hostQueue, image, CL_TRUE, origin, region, 0, 0, bytes.data(), 0, nullptr, nullptr);
    std::vector<Pixel> pixels(width * height, Pixel{0.0f, 0.0f, 0.0f, 1.0f});
    for (size_t i = 0; i < pixels.size(); ++i) {
        for (size_t c = 0; c < channels && c < 4; ++c) {
            if (half) {
                pixels[i][c] = float(reinterpret_cast<const qfloat16*>(bytes.data())[i * channels + c]);
            } else {
                pixels[i][c] = reinterpret_cast<const float*>(bytes.data())[i * channels + c];
            }
        }
    }
    return pixels;
}

// Channel 0 of every pixel: a mask or a grey view.
inline std::vector<float> readValues(Kernels& k, cl_mem image)
{
    std::vector<float> values;
    for (const Pixel& p : readPixels(k, image)) {
        values.push_back(p[0]);
    }
    return values;
}

// A flow image (RG half floats) holding the given vectors, owned by the caller.
inline cl_mem makeFlowImage(Kernels& k, size_t width, size_t height, const std::vector<FlowVector>& flow)
{
    std::vector<qfloat16> pixels;
    for (const FlowVector& f : flow) {
        pixels.push_back(qfloat16(f.x));
        pixels.push_back(qfloat16(f.y));
    }
    const cl_image_format format{CL_RG, CL_HALF_FLOAT};
    return ResourceManager::createImage2D(k.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, &format, width, height,
                                          0, pixels.data(), nullptr, "FlowFilterTest");
}

// A one-channel half-float image of values in the given format (its other colour channels
// repeat the value), owned by the caller.
inline cl_mem makeValueImage(Kernels& k, size_t width, size_t height, const std::vector<float>& values,
                             cl_image_format format)
{
    const size_t channels = format.image_channel_order == CL_RGBA ? 4 : 1;
    std::vector<qfloat16> pixels;
    for (float v : values) {
        for (size_t c = 0; c < channels; ++c) {
            pixels.push_back(qfloat16(c == 3 ? 1.0f : v));
        }
    }
    return ResourceManager::createImage2D(k.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, &format, width, height,
                                          0, pixels.data(), nullptr, "FlowFilterTest");
}

// Images made by a test, given back when it ends.
class ImageBin
{
public:
    ~ImageBin()
    {
        for (cl_mem mem : images) {
            ResourceManager::releaseMemObject(mem);
        }
    }
    cl_mem keep(cl_mem mem)
    {
        images.push_back(mem);
        return mem;
    }

private:
    std::vector<cl_mem> images;
};
