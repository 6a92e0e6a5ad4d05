/*
 * Keeps a list of zeroed float images on the heap and sends them to GPU images through a temporary
 * staging image. allocate appends blocks, upload writes and copies them one at a time, and clear
 * frees them. The blocks carry no size, so upload must be given the width and height they were
 * allocated with, at four channels.
 */
#include "ImageSet.h"

#include "Kernels.h"
#include "ResourceManager.h"
#include "StitcherException.h"

#include <cstdlib>

ImageSet::~ImageSet()
{
    clear();
}

void ImageSet::allocate(uint64_t width, uint64_t height, uint64_t channels, uint64_t count)
{
    for (uint64_t i = 0; i < count; ++i) {
        images.append(static_cast<float*>(std::calloc(width * height * channels, sizeof(float))));
    }
}

void ImageSet::clear()
{
    // Iterating by reference lets each slot itself be nulled once its block is freed.
    for (float*& block : images) {
        std::free(block);
        block = nullptr;
    }
    images = QVector<float*>();
}

void ImageSet::upload(Kernels* kernels, const cl_mem* destinations, uint64_t width, uint64_t height, uint64_t count)
{
    // More images asked for than the set holds would read past the list.
    checkStitcherCondition(count <= static_cast<uint64_t>(images.size()), QStringLiteral("ImageSet::upload"));
    // Four floats are 16 bytes a pixel, hence the row pitch of width * 16 below: 30720 bytes for
    // 1920 pixels.
    const cl_image_format format{CL_RGBA, CL_FLOAT};
    cl_int status = CL_SUCCESS;
    cl_mem staging = ResourceManager::createImage2D(kernels->context, CL_MEM_READ_WRITE, &format, width, height, 0,
                                                    nullptr, &status, QStringLiteral("ImageSet::upload"));
    const size_t size[2] = {width, height};
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {width, height, 1};
    try {
        for (uint64_t i = 0; i < count; ++i) {
            // Blocking, so the copy on the same in-order queue reads the block just written.
            const cl_int written = clEnqueueWriteImage(kernels->hostQueue, staging, CL_TRUE, origin, region, width * 16,
                                                       0, images[static_cast<int>(i)], 0, nullptr, nullptr);
            kernels->copyImage(kernels->copyImageNearestKernel, size, staging, destinations[i], 1.0f, 0, 0, 0, 0, 0);
            checkStitcherError(written, QStringLiteral("clEnqueueWriteImage"), QString());
        }
    } catch (...) {
        // Only this function holds the staging image, so it is released before the exception goes
        // on.
        ResourceManager::releaseMemObject(staging);
        throw;
    }
    ResourceManager::releaseMemObject(staging);
}
