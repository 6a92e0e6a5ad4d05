#pragma once

#include <CL/cl.h>
#include <array>
#include <cstddef>

class Kernels;

// A wide blur made of six successively halved copies of an image blended with weights from
// the blur amount. Keeps no state; any thread that drives the kernel set may use it.
class FastBlur
{
public:
    static constexpr int levelCount = 6;

    FastBlur() = default;

    // A new image of format and size, owned by the caller (give it back to the resource manager).
    cl_mem blur(Kernels* kernels, cl_mem image, float amount, size_t width, size_t height, cl_image_format format);

    // The normalised level weights for a blur amount. From 144 on every level's own weight is
    // 0; the coarsest level then takes it all, the widest blur there is.
    static std::array<float, levelCount> weights(float amount);
    // The same before normalisation.
    static std::array<float, levelCount> rawWeights(float amount);

    // Its kernels' launches, one kernel each, its arguments in the kernel's order.
    static void fastBlur(Kernels& kernels, const size_t* globalSize, cl_mem level0, cl_mem level1, cl_mem level2,
                         cl_mem level3, cl_mem level4, cl_mem level5, float weight0, float weight1, float weight2,
                         float weight3, float weight4, float weight5, cl_mem destination, int queue);
};
