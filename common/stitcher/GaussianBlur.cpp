/*
 * Blurs GPU images in place by running two passes, the first from the image into a work image and
 * the second back into the image. The masked blur runs one directional launch per axis, while the
 * other blur builds a Gaussian weight image and convolves with it along x and then y. Both share
 * the one work image, which is remade when the size or format asked for differs from the kept one.
 * The weights are kept too, and are rebuilt when the radius, sigma or work image changes.
 */
#include "GaussianBlur.h"
#include "KernelArguments.h"
#include "StitcherException.h"

#include "Kernels.h"
#include "ResourceManager.h"

GaussianBlur::~GaussianBlur()
{
    ResourceManager::releaseMemObject(workImage);
    workImage = nullptr;
    ResourceManager::releaseMemObject(kernelImage);
    kernelImage = nullptr;
}

bool GaussianBlur::workImageFits(size_t width, size_t height, const cl_image_format& format) const
{
    return workImage != nullptr && width == this->width && height == this->height &&
           format.image_channel_order == this->format.image_channel_order &&
           format.image_channel_data_type == this->format.image_channel_data_type;
}

void GaussianBlur::makeWorkImage(Kernels& kernels, size_t width, size_t height, const cl_image_format& format)
{
    this->width = width;
    this->height = height;
    this->format = format;
    // The old image goes and the member is null before the new one is made, so if the creation
    // throws, the destructor has nothing stale to release and workImageFits sends the next call
    // here again.
    ResourceManager::releaseMemObject(workImage);
    workImage = nullptr;
    cl_int status = CL_SUCCESS;
    workImage = ResourceManager::createImage2D(kernels.context, CL_MEM_READ_WRITE, &format, width, height, 0, nullptr,
                                               &status, "GaussianBlur::blur");
}

void GaussianBlur::blur(Kernels& kernels, cl_mem image, cl_mem mask, size_t width, size_t height,
                        cl_image_format format, const size_t* window)
{
    if (!workImageFits(width, height, format)) {
        makeWorkImage(kernels, width, height, format);
    }
    // A window holds its origin in elements 0 and 1 and its size in 2 and 3: {64, 32, 256, 128}
    // launches 256 x 128 pixels from (64, 32). The same pointer therefore serves as origin, and
    // window + 2 as size.
    const size_t whole[2] = {width, height};
    const size_t* size = window != nullptr ? window + 2 : whole;
    // The step is one pixel as a fraction of the whole image, not of the window: 1/1920 for a
    // 1920-wide image even when 256 columns are blurred.
    gaussianMaskedDirectionalBlur(kernels, size, image, mask, 1.0f / static_cast<float>(width), 0.0f, workImage, 0,
                                  window);
    gaussianMaskedDirectionalBlur(kernels, size, workImage, mask, 0.0f, 1.0f / static_cast<float>(height), image, 0,
                                  window);
}

void GaussianBlur::blur(Kernels& kernels, cl_mem image, float radius, float sigma, size_t width, size_t height,
                        cl_image_format format, const size_t* window)
{
    // The masked form may have remade the shared work image for another size since the last call,
    // so its fit is checked along with the weights.
    if (!workImageFits(width, height, format) || kernelImage == nullptr || radius != this->radius ||
        sigma != this->sigma) {
        makeWorkImage(kernels, width, height, format);
        ResourceManager::releaseMemObject(kernelImage);
        kernelImage = nullptr;
        // The cast drops the fraction after one is added, so the side is even and at least 2 for a
        // radius from 0 up: radius 3 gives 8, radius 2.5 gives 6.
        const size_t side = 2 * static_cast<size_t>(static_cast<int>(radius + 1.0f));
        const cl_image_format weights{CL_INTENSITY, CL_FLOAT};
        cl_int status = CL_SUCCESS;
        kernelImage = ResourceManager::createImage2D(kernels.context, CL_MEM_READ_WRITE, &weights, side, side, 0,
                                                     nullptr, &status, "GaussianBlur::blur");
        buildGaussianKernel(kernels, radius, sigma, kernelImage, 0);
        this->radius = radius;
        this->sigma = sigma;
    }
    const size_t whole[2] = {width, height};
    convolutionFilter(kernels, window != nullptr ? window + 2 : whole, image, kernelImage, workImage, 0, window);
}

void GaussianBlur::buildGaussianKernel(Kernels& kernels, float radius, float sigma, cl_mem kernelImage, int queue)
{
    KernelArguments args(kernels, kernels.buildGaussianKernelKernel,
                         KERNEL_LAUNCH_LABEL(GaussianBlur, buildGaussianKernel));
    args << radius << sigma << kernelImage;
    const size_t one[2] = {1, 1};
    args.launch(queue, 2, one);
}

void GaussianBlur::convolutionFilter(Kernels& kernels, const size_t* globalSize, cl_mem image, cl_mem weights,
                                     cl_mem scratch, int queue, const size_t* origin)
{
    // Separable: the pass along x into scratch, then the pass along y back into image, which
    // also takes the place of copying the result back.
    KernelArguments args(kernels, kernels.convolutionFilterKernel,
                         KERNEL_LAUNCH_LABEL(GaussianBlur, convolutionFilter));
    args << image << weights << scratch << cl_int(1);
    args.enqueue(queue, 2, globalSize, nullptr, origin);
    // Binding starts again at the first argument, so the second pass replaces all four: the images
    // swap roles and the flag turns from 1 (along x) to 0 (along y).
    args.rebindFrom(0);
    args << scratch << weights << image << cl_int(0);
    args.launch(queue, 2, globalSize, nullptr, origin);
}

// Blurs along the one direction (stepX, stepY); blur calls it twice with one step zero. Source and
// destination are different images there, so no pass reads pixels it has already overwritten.
void GaussianBlur::gaussianMaskedDirectionalBlur(Kernels& kernels, const size_t* globalSize, cl_mem source, cl_mem mask,
                                                 float stepX, float stepY, cl_mem destination, int queue,
                                                 const size_t* origin)
{
    KernelArguments args(kernels, kernels.gaussianMaskedDirectionalBlurKernel,
                         KERNEL_LAUNCH_LABEL(GaussianBlur, gaussianMaskedDirectionalBlur));
    args << source << mask << stepX << stepY << destination;
    // Its groups share their taps in local tiles; no bound but the destination's, so the group
    // divides the size.
    const TileGroup group = kernels.tileGroup(kernels.gaussianMaskedDirectionalBlurKernel, globalSize, false);
    args.launch(queue, 2, group.global, group.localSize(), origin);
}
