#pragma once

#include <CL/cl.h>
#include <cstddef>

class GaussianBlur;
class Kernels;

// The multi-band (Laplacian pyramid) blend of two band-sized sources across a seam: the sources
// and a step mask are reduced into Gaussian pyramids, each source's finer levels become detail
// levels, every level is blended under its mask and the blend is rebuilt from the coarsest level
// up. Coarse levels carry a wide transition and fine levels a narrow one, so brightness changes
// slowly across the seam while detail stays sharp. The images are the caller's (the panorama
// keeps them between bands); this class holds no state. Used on the thread that drives kernels.
class BandPyramid
{
public:
    static constexpr int maxLevels = 4;
    // Below this many pixels across the blend a halved level is too small for the blur.
    static constexpr int smallestLevel = 18;

    // Levels for a band of width x height blended across its width (direction 1) or its height
    // (any other direction): at most four, fewer as soon as the blended dimension halved falls
    // under smallestLevel pixels.
    static int levelCount(int width, int height, int direction);
    // Level 0 is width x height; each next level halves both, truncating.
    static void levelSize(size_t width, size_t height, int level, size_t size[2]);

    // The masks are true intensity images, made in whatever form the device supports: PoCL writes
    // garbage into one-channel (CL_R) half images, which would blend by random weights.
    static constexpr cl_image_format maskFormat{CL_INTENSITY, CL_HALF_FLOAT};

    // The pyramid's images, count entries each: sources a and b (RGBA half), scratch images of the
    // same size and format, and masks of maskFormat. The blend is left in a[0].
    struct Levels
    {
        cl_mem* a;
        cl_mem* b;
        cl_mem* scratch;
        cl_mem* masks;
        int count;
    };

    // Blends sourceA into sourceB over the work size (the first half of the band, bandWidth /
    // 2 columns, or bandHeight / 2 rows when vertical, is sourceA's) and writes the blended work
    // area into destination at (x, y); a negative x wraps around column 0. radius is the blur
    // radius of the masks and levels, shrunk on levels too small for it.
    static void blend(Kernels& kernels, GaussianBlur& blur, const Levels& levels, cl_mem sourceA, cl_mem sourceB,
                      int bandWidth, int bandHeight, size_t workWidth, size_t workHeight, float radius, bool vertical,
                      cl_mem destination, int x, int y);

    // Its kernels' launches, one kernel each, its arguments in the kernel's order.
    static void interpolateMask(Kernels& kernels, const size_t* globalSize, cl_mem mask, cl_mem scratch, float step,
                                int direction, int queue);
    static void laplacian(Kernels& kernels, const size_t* globalSize, cl_mem coarse, cl_mem fine, cl_mem scratch,
                          int queue);
    static void laplacianSum(Kernels& kernels, const size_t* globalSize, cl_mem coarse, cl_mem fine, cl_mem scratch,
                             int queue);
    static void multiBandBlend(Kernels& kernels, const size_t* globalSize, cl_mem a, cl_mem b, cl_mem mask,
                               cl_mem scratch, int queue);
    static void reSize(Kernels& kernels, const size_t* globalSize, cl_mem source, cl_mem destination, int queue);
};
