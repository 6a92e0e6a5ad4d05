/*
 * Moves float pixels to and from half float images on the device and measures how far two pixel
 * sets lie apart. Both transfers block on the host queue, so the temporary half vectors can be
 * dropped on return. The comparisons skip every fourth value, the alpha, and stop at the end of
 * the shorter input.
 */
#pragma once

#include "KernelTestSupport.h"

#include <QtCore/qfloat16.h>
#include <algorithm>
#include <cmath>
#include <vector>

// RGBA floats written into and read back from an RGBA half image of the panorama.
inline void writeHalfImage(Kernels& k, cl_mem image, size_t width, size_t height, const std::vector<float>& rgba)
{
    std::vector<qfloat16> halves(rgba.begin(), rgba.end());
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {width, height, 1};
    ASSERT_EQ(
        clEnqueueWriteImage(k.hostQueue, image, CL_TRUE, origin, region, 0, 0, halves.data(), 0, nullptr, nullptr),
        CL_SUCCESS);
}

inline std::vector<float> readHalfImage(Kernels& k, cl_mem image, size_t width, size_t height)
{
    clFinish(k.hostQueue);
    std::vector<qfloat16> halves(width * height * 4);
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {width, height, 1};
    // The function returns a value, so the status is checked with EXPECT; ASSERT compiles only in
    // functions returning void.
    const cl_int status =
        clEnqueueReadImage(k.hostQueue, image, CL_TRUE, origin, region, 0, 0, halves.data(), 0, nullptr, nullptr);
    EXPECT_EQ(status, CL_SUCCESS);
    return std::vector<float>(halves.begin(), halves.end());
}

// Peak signal-to-noise ratio in dB of the colour channels, for values of peak 1.
inline double colourPsnr(const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0.0;
    size_t count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (i % 4 == 3) {
            continue;
        }
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
        ++count;
    }
    const double mse = count > 0 ? sum / count : 0.0;
    // A difference of 0.1 everywhere gives a mean square of 0.01 and so 20 dB. Equal or empty
    // inputs would divide by zero and get 200 instead.
    return mse > 0.0 ? 10.0 * std::log10(1.0 / mse) : 200.0;
}

// The largest difference of the colour channels.
inline float largestColourError(const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0.0f;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (i % 4 != 3) {
            largest = std::max(largest, std::fabs(a[i] - b[i]));
        }
    }
    return largest;
}
