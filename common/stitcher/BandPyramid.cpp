/*
 * Blends two band images across a seam by running OpenCL kernels over a small pyramid of
 * caller-owned images. blend drives the sequence: it builds the seam mask, fills the pyramids
 * downwards, turns the finer levels into differences, mixes each level under its mask and sums the
 * levels back into a[0], which is copied out. The stages overwrite the same images, so their order
 * matters. The helpers that modify an image write to scratch first and copy back, so scratch
 * carries nothing from one stage to the next.
 */
#include "BandPyramid.h"
#include "KernelArguments.h"
#include "StitcherException.h"

#include "GaussianBlur.h"
#include "Kernels.h"

namespace {

const cl_image_format kRgbaHalf{CL_RGBA, CL_HALF_FLOAT};

// The blur used throughout: radius r with sigma (r + 1) / 3.33333, in place.
void blurInPlace(Kernels& kernels, GaussianBlur& blur, cl_mem image, float radius, const size_t size[2],
                 const cl_image_format& format)
{
    // The sigma follows the radius, so a shrunk radius also narrows the curve: radius 9 gives (9 +
    // 1) / 3.33333, about 3.
    blur.blur(kernels, image, radius, (radius + 1.0f) / 3.33333f, size[0], size[1], format);
}

} // namespace

// Returns the number of levels including level 0, so at least 1. An extent of 100 halves to 50, 25
// and 12; 12 is under 18 at level 3, so levels 0 to 2 are used and the result is 3. An extent of
// 144 reaches exactly 18 and keeps four.
int BandPyramid::levelCount(int width, int height, int direction)
{
    int extent = direction == 1 ? width : height;
    for (int level = 1; level < maxLevels; ++level) {
        extent /= 2;
        if (extent < smallestLevel) {
            return level;
        }
    }
    return maxLevels;
}

void BandPyramid::levelSize(size_t width, size_t height, int level, size_t size[2])
{
    size[0] = width;
    size[1] = height;
    // Halving step by step truncates as levelCount does: 101 becomes 50, 25, then 12.
    for (int i = 0; i < level; ++i) {
        size[0] /= 2;
        size[1] /= 2;
    }
}

void BandPyramid::blend(Kernels& kernels, GaussianBlur& blur, const Levels& levels, cl_mem sourceA, cl_mem sourceB,
                        int bandWidth, int bandHeight, size_t workWidth, size_t workHeight, float radius, bool vertical,
                        cl_mem destination, int x, int y)
{
    // With a count of 1 the loops that start at 1 do nothing, and the blend is a plain mix under
    // the blurred level 0 mask.
    const int n = levels.count;
    size_t level[maxLevels][2] = {};
    for (int i = 0; i < maxLevels; ++i) {
        levelSize(workWidth, workHeight, i, level[i]);
    }

    // The mask: 1 over sourceA's half of the band, 0 over the rest, then softened.
    const size_t half[2] = {static_cast<size_t>(vertical ? bandWidth : bandWidth / 2),
                            static_cast<size_t>(vertical ? bandHeight / 2 : bandHeight)};
    // The step is made by clearing the mask to 0, filling scratch with 1 and copying only
    // sourceA's half of it over the mask. An odd band width of 101 gives sourceA 50 columns.
    kernels.clearImage(level[0], levels.masks[0], 0.0f, 0, 0, 0);
    kernels.clearImage(level[0], levels.scratch[0], 1.0f, 0, 0, 0);
    kernels.copyPixels(half, levels.scratch[0], levels.masks[0], 1.0f, 0, 0, 0, 0, 0);

    kernels.clearImage(level[0], levels.a[0], 0.0f, 0, 0, 0);
    kernels.copyPixels(level[0], sourceA, levels.a[0], 1.0f, 0, 0, 0, 0, 0);
    kernels.clearImage(level[0], levels.b[0], 0.0f, 0, 0, 0);
    kernels.copyPixels(level[0], sourceB, levels.b[0], 1.0f, 0, 0, 0, 0, 0);
    blurInPlace(kernels, blur, levels.masks[0], radius, level[0], kRgbaHalf);

    // Gaussian pyramids of both sources and the mask. A level narrower than the blur's taps gets
    // a radius of a quarter of its extent; the coarsest mask becomes a straight ramp across the
    // level, the widest transition of all.
    for (int i = 1; i < n; ++i) {
        // The extent across the seam decides the radius. With dim 50 and radius 15, 31 taps exceed
        // 25, so r becomes 12 - 0.5 = 11.5 and its 2r + 1 = 24 taps fit in half the level.
        const int dim = static_cast<int>(vertical ? level[i][1] : level[i][0]);
        const float r =
            2.0f * radius + 1.0f > static_cast<float>(dim / 2) ? static_cast<float>(dim / 4) - 0.5f : radius;
        // Each level is reduced from the previous one after that one was blurred; only a[0] and
        // b[0] stay unblurred, which keeps the finest detail for the difference step.
        reSize(kernels, level[i], levels.a[i - 1], levels.a[i], 0);
        blurInPlace(kernels, blur, levels.a[i], r, level[i], kRgbaHalf);
        reSize(kernels, level[i], levels.b[i - 1], levels.b[i], 0);
        blurInPlace(kernels, blur, levels.b[i], r, level[i], kRgbaHalf);
        reSize(kernels, level[i], levels.masks[i - 1], levels.masks[i], 0);
        // The ramp's step is just under one part in dim: 25 pixels give 1 / 25.5, about 0.039 per
        // pixel.
        if (i == n - 1) {
            interpolateMask(kernels, level[i], levels.masks[i], levels.scratch[i],
                            1.0f / (static_cast<float>(dim) + 0.5f), vertical ? 1 : 0, 0);
        } else {
            blurInPlace(kernels, blur, levels.masks[i], r, level[i], maskFormat);
        }
    }

    // Detail levels: each finer level minus the coarser one expanded (the coarser one is still
    // Gaussian when it is used).
    for (int i = 1; i < n; ++i) {
        laplacian(kernels, level[i - 1], levels.a[i], levels.a[i - 1], levels.scratch[i - 1], 0);
        laplacian(kernels, level[i - 1], levels.b[i], levels.b[i - 1], levels.scratch[i - 1], 0);
    }
    // The coarsest level is still Gaussian here and supplies the base brightness; the others are
    // differences. Each mix replaces a[i].
    for (int i = 0; i < n; ++i) {
        multiBandBlend(kernels, level[i], levels.a[i], levels.b[i], levels.masks[i], levels.scratch[i], 0);
    }
    // Runs from coarse to fine because a[i] must already hold the sum of the levels below it when
    // it is added to a[i - 1].
    for (int i = n - 1; i >= 1; --i) {
        laplacianSum(kernels, level[i - 1], levels.a[i], levels.a[i - 1], levels.scratch[i - 1], 0);
    }

    if (x >= 0) {
        kernels.copyPixels(level[0], levels.a[0], destination, 1.0f, 0, 0, x, y, 0);
    } else {
        kernels.copyPixelsBackSeam(level[0], levels.a[0], destination, 1.0f, 0, 0, x, y, 0);
    }
}

// direction is 1 for a ramp along the height and 0 along the width, unlike levelCount, where 1
// selects the width.
void BandPyramid::interpolateMask(Kernels& kernels, const size_t* globalSize, cl_mem mask, cl_mem scratch, float step,
                                  int direction, int queue)
{
    KernelArguments args(kernels, kernels.interpolateMaskKernel, KERNEL_LAUNCH_LABEL(BandPyramid, interpolateMask));
    args << mask << scratch << step << direction;
    args.launch(queue, 2, globalSize);
    kernels.copyPixels(globalSize, scratch, mask, 1.0f, 0, 0, 0, 0, queue);
}

// globalSize is the size of the fine level, which scratch must share; the difference ends up in
// fine.
void BandPyramid::laplacian(Kernels& kernels, const size_t* globalSize, cl_mem coarse, cl_mem fine, cl_mem scratch,
                            int queue)
{
    KernelArguments args(kernels, kernels.laplacianKernel, KERNEL_LAUNCH_LABEL(BandPyramid, laplacian));
    args << coarse << fine << scratch;
    args.launch(queue, 2, globalSize);
    kernels.copyPixels(globalSize, scratch, fine, 1.0f, 0, 0, 0, 0, queue);
}

void BandPyramid::laplacianSum(Kernels& kernels, const size_t* globalSize, cl_mem coarse, cl_mem fine, cl_mem scratch,
                               int queue)
{
    KernelArguments args(kernels, kernels.laplacianSumKernel, KERNEL_LAUNCH_LABEL(BandPyramid, laplacianSum));
    args << coarse << fine << scratch;
    args.launch(queue, 2, globalSize);
    kernels.copyPixels(globalSize, scratch, fine, 1.0f, 0, 0, 0, 0, queue);
}

// The result replaces a, while b and mask are left as they were.
void BandPyramid::multiBandBlend(Kernels& kernels, const size_t* globalSize, cl_mem a, cl_mem b, cl_mem mask,
                                 cl_mem scratch, int queue)
{
    KernelArguments args(kernels, kernels.multiBandBlendKernel, KERNEL_LAUNCH_LABEL(BandPyramid, multiBandBlend));
    args << a << b << mask << scratch;
    args.launch(queue, 2, globalSize);
    kernels.copyPixels(globalSize, scratch, a, 1.0f, 0, 0, 0, 0, queue);
}

// Needs no scratch image because source and destination are different levels; globalSize is the
// destination's size.
void BandPyramid::reSize(Kernels& kernels, const size_t* globalSize, cl_mem source, cl_mem destination, int queue)
{
    KernelArguments args(kernels, kernels.reSizeKernel, KERNEL_LAUNCH_LABEL(BandPyramid, reSize));
    args << source << destination;
    args.launch(queue, 2, globalSize);
}
