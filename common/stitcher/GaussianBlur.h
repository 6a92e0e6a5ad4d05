#pragma once

#include <CL/cl.h>
#include <cstddef>

class Kernels;

// Blurs images on the GPU, keeping its work image and filter weights between calls. Used by the
// thread that drives the kernel set it is given.
class GaussianBlur
{
public:
    GaussianBlur() = default;
    ~GaussianBlur();
    GaussianBlur(const GaussianBlur&) = delete;
    GaussianBlur& operator=(const GaussianBlur&) = delete;

    // Both forms may blur a window of the image only: window = (x, y, width, height) within the
    // width x height image, null for all of it. Both passes run over the window and read around
    // it, so only the window less the filter's reach (4 pixels for the masked form, the kernel's
    // half side for the convolution) on every side holds the blur of the whole image; the rest
    // of the window is overwritten, and the image outside it kept.
    // Horizontal then vertical masked pass, back into image.
    void blur(Kernels& kernels, cl_mem image, cl_mem mask, size_t width, size_t height, cl_image_format format,
              const size_t* window = nullptr);
    // Convolution with a Gaussian of the radius and sigma, back into image.
    void blur(Kernels& kernels, cl_mem image, float radius, float sigma, size_t width, size_t height,
              cl_image_format format, const size_t* window = nullptr);

    cl_mem workImage = nullptr;
    cl_image_format format{};
    size_t width = 0;
    size_t height = 0;
    cl_mem kernelImage = nullptr;
    float radius = 0.0f;
    float sigma = 0.0f;

    // Its kernels' launches, one kernel each, its arguments in the kernel's order.
    static void buildGaussianKernel(Kernels& kernels, float radius, float sigma, cl_mem kernelImage, int queue);
    // These two may run over a window of their images: globalSize pixels from origin (null: the
    // whole work from (0, 0)). Pixels outside the window are left as they were.
    static void convolutionFilter(Kernels& kernels, const size_t* globalSize, cl_mem image, cl_mem weights,
                                  cl_mem scratch, int queue, const size_t* origin = nullptr);
    static void gaussianMaskedDirectionalBlur(Kernels& kernels, const size_t* globalSize, cl_mem source, cl_mem mask,
                                              float stepX, float stepY, cl_mem destination, int queue,
                                              const size_t* origin = nullptr);

private:
    bool workImageFits(size_t width, size_t height, const cl_image_format& format) const;
    void makeWorkImage(Kernels& kernels, size_t width, size_t height, const cl_image_format& format);
};
