#pragma once

#include "Kernels.h"
#include "ResourceManager.h"

#include <QtCore/qfloat16.h>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

struct FlowVector
{
    float x;
    float y;
};

// Band-limited noise (a sum of plane waves of 4 to 16 pixels' wavelength, a little apart per
// colour channel), sampled at source(x, y) for every pixel: RGBA floats, alpha 1. The same seed
// gives the same continuous pattern, so a mapping of the coordinates gives an exact known flow.
inline std::vector<float> noiseImage(int width, int height, const std::function<FlowVector(float, float)>& source,
                                     unsigned seed)
{
    struct Wave
    {
        float kx, ky, phase, amplitude[3];
    };
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Wave> waves;
    for (int i = 0; i < 48; ++i) {
        const float wavelength = 4.0f + 12.0f * unit(random);
        const float angle = 6.2831853f * unit(random);
        const float k = 6.2831853f / wavelength;
        Wave w{k * std::cos(angle), k * std::sin(angle), 6.2831853f * unit(random), {0, 0, 0}};
        const float grey = 0.04f * (0.5f + unit(random));
        for (float& a : w.amplitude) {
            a = grey * (0.8f + 0.4f * unit(random));
        }
        waves.push_back(w);
    }
    std::vector<float> pixels;
    pixels.reserve(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const FlowVector at = source(static_cast<float>(x), static_cast<float>(y));
            float c[3] = {0.5f, 0.5f, 0.5f};
            for (const Wave& w : waves) {
                const float s = std::sin(w.kx * at.x + w.ky * at.y + w.phase);
                for (int i = 0; i < 3; ++i) {
                    c[i] += w.amplitude[i] * s;
                }
            }
            pixels.insert(pixels.end(), {c[0], c[1], c[2], 1.0f});
        }
    }
    return pixels;
}

// The two channels of a half-float flow image, whatever channel count the device made it with.
inline std::vector<FlowVector> readFlowImage(Kernels& k, cl_mem image, size_t width, size_t height)
{
    clFinish(k.queues[0]);
    clFinish(k.hostQueue);
    size_t element = 0;
    clGetImageInfo(image, CL_IMAGE_ELEMENT_SIZE, sizeof(element), &element, nullptr);
    cl_image_format format{};
    clGetImageInfo(image, CL_IMAGE_FORMAT, sizeof(format), &format, nullptr);
    const bool half = format.image_channel_data_type == CL_HALF_FLOAT;
    const size_t channels = element / (half ? 2 : 4);
    std::vector<uint8_t> bytes(width * height * element);
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {width, height, 1};
    clEnqueueReadImage(k.hostQueue, image, CL_TRUE, origin, region, 0, 0, bytes.data(), 0, nullptr, nullptr);
    std::vector<FlowVector> flow(width * height);
    for (size_t i = 0; i < flow.size(); ++i) {
        if (half) {
            const qfloat16* h = reinterpret_cast<const qfloat16*>(bytes.data()) + i * channels;
            flow[i] = {float(h[0]), float(h[1])};
        } else {
            const float* f = reinterpret_cast<const float*>(bytes.data()) + i * channels;
            flow[i] = {f[0], f[1]};
        }
    }
    return flow;
}

struct FlowError
{
    float mean = 0.0f;
    float largest = 0.0f;
};

// End-point error against a known flow, over the pixels at least border away from the edges.
inline FlowError flowError(const std::vector<FlowVector>& flow, int width, int height,
                           const std::function<FlowVector(float, float)>& truth, int border)
{
    FlowError error;
    double sum = 0.0;
    int count = 0;
    for (int y = border; y < height - border; ++y) {
        for (int x = border; x < width - border; ++x) {
            const FlowVector t = truth(static_cast<float>(x), static_cast<float>(y));
            const FlowVector f = flow[static_cast<size_t>(y) * width + x];
            const float e = std::hypot(f.x - t.x, f.y - t.y);
            sum += std::isfinite(e) ? e : 1e9;
            error.largest = std::max(error.largest, std::isfinite(e) ? e : 1e9f);
            ++count;
        }
    }
    error.mean = count > 0 ? static_cast<float>(sum / count) : 0.0f;
    return error;
}
