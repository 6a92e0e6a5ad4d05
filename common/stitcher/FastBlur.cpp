/*
 * Blurs an image by building six copies of it, the first at full size and each further one at half
 * the size of the one before, and blending them in a single launch. blur drives the work: it makes
 * the copies in order, asks weights for the share of each one and hands everything to fastBlur. A
 * larger amount moves the shares toward the coarser copies.
 */
#include "FastBlur.h"
#include "KernelArguments.h"
#include "StitcherException.h"

#include "Kernels.h"
#include "ResourceManager.h"

#include <QString>
#include <algorithm>
#include <cmath>

std::array<float, FastBlur::levelCount> FastBlur::rawWeights(float amount)
{
    const float s = std::sqrt(amount / 64.0f);
    const float bracket = 1.2f * s - 0.2f;
    std::array<float, levelCount> w{};
    for (int i = 0; i < levelCount; ++i) {
        // Each level has a tent one unit wide, centred at 0.1 + 0.2 * i, so neighbouring levels
        // overlap. Amount 16 gives s 0.5 and bracket 0.4, and so raw weights of about 0.4, 0.8,
        // 0.8, 0.4, 0 and 0.
        const double d = static_cast<double>(bracket) - 0.1 - 0.2 * i;
        w[i] = static_cast<float>(std::max(0.0, 1.0 - 2.0 * std::fabs(d)));
    }
    return w;
}

std::array<float, FastBlur::levelCount> FastBlur::weights(float amount)
{
    std::array<float, levelCount> w = rawWeights(amount);
    float sum = 0.0f;
    for (float v : w) {
        sum += v;
    }
    // Also taken for a negative amount: its square root is NaN, and std::max(0.0, NaN) yields the
    // first argument, so the raw weights are all 0.
    if (!(sum > 0.0f)) {
        w.fill(0.0f);
        w[levelCount - 1] = 1.0f;
        return w;
    }
    for (float& v : w) {
        v /= sum;
    }
    return w;
}

cl_mem FastBlur::blur(Kernels* kernels, cl_mem image, float amount, size_t width, size_t height, cl_image_format format)
{
    const QString name = QStringLiteral("FastBlur::blur");
    cl_int status = CL_SUCCESS;
    cl_mem output = ResourceManager::createImage2D(kernels->context, CL_MEM_READ_WRITE, &format, width, height, 0,
                                                   nullptr, &status, name);
    // Null marks a level not made yet, since release walks the whole array even when creating a
    // level throws halfway.
    cl_mem levels[levelCount] = {};
    size_t w = width;
    size_t h = height;
    // Released on every way out, a failing launch included.
    struct Release
    {
        cl_mem* levels;
        ~Release()
        {
            for (int i = 0; i < levelCount; ++i) {
                ResourceManager::releaseMemObject(levels[i]);
            }
        }
    } release{levels};
    try {
        for (int i = 0; i < levelCount; ++i) {
            // A level never shrinks below one pixel, so an image smaller than 32 pixels still blurs.
            const size_t lw = std::max<size_t>(w, 1);
            const size_t lh = std::max<size_t>(h, 1);
            levels[i] = ResourceManager::createImage2D(kernels->context, CL_MEM_READ_WRITE, &format, lw, lh, 0, nullptr,
                                                       &status, name);
            const size_t size[2] = {lw, lh};
            // Each level reads the one before and adds to its blur, so the order is fixed. A width
            // of 20 gives 20, 10, 5, 2, 1 and 1.
            kernels->copyImage(kernels->copyImageLinearBlurKernel, size, i == 0 ? image : levels[i - 1], levels[i],
                               1.0f, 0, 0, 0, 0, 0);
            w /= 2;
            h /= 2;
        }
        const std::array<float, levelCount> weight = weights(amount);
        const size_t size[2] = {width, height};
        fastBlur(*kernels, size, levels[0], levels[1], levels[2], levels[3], levels[4], levels[5], weight[0], weight[1],
                 weight[2], weight[3], weight[4], weight[5], output, 0);
    } catch (...) {
        // The caller never receives output on this path, and release covers only the levels.
        ResourceManager::releaseMemObject(output);
        throw;
    }
    return output;
}

void FastBlur::fastBlur(Kernels& kernels, const size_t* globalSize, cl_mem level0, cl_mem level1, cl_mem level2,
                        cl_mem level3, cl_mem level4, cl_mem level5, float weight0, float weight1, float weight2,
                        float weight3, float weight4, float weight5, cl_mem destination, int queue)
{
    KernelArguments args(kernels, kernels.fastBlurKernel, KERNEL_LAUNCH_LABEL(FastBlur, fastBlur));
    args << level0 << level1 << level2 << level3 << level4 << level5 << weight0 << weight1 << weight2 << weight3
         << weight4 << weight5 << destination;
    args.launch(queue, 2, globalSize);
}
