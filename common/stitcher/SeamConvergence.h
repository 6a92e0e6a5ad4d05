#pragma once

#include "KernelValues.h"
#include "LensModel.h"

#include <CL/cl.h>
#include <QList>
#include <array>
#include <cstdint>
#include <vector>

class Datastorage;
class Kernels;
class SphericalStereoPanorama;
class StitcherParameters;

// One seam of the panorama: the cameras whose views meet there and the band, in panorama
// pixels, over which their views are compared.
struct SeamDefinition
{
    int32_t firstCamera = 0;
    int32_t secondCamera = 0;
    int32_t thirdCamera = -1;
    int32_t bandWidth = 0;
    float bandOrigin[2] = {0.0f, 0.0f};
};

// The horizontal segments of the back seam (with an error per candidate) or of the front seams
// (with the errors of the current candidate), and the best factor found per segment and seam.
struct SeamSegmentTable
{
    static constexpr int seamCount = 5;

    std::vector<float> errors;
    std::vector<float> partialErrorsA;
    std::vector<float> partialErrorsB;
    std::vector<int32_t> rowRanges;
    std::vector<std::array<int32_t, seamCount>> bestConvergence;
    std::vector<std::array<float, seamCount>> bestError;
    std::vector<float> channelMeans;
    int32_t segmentCount = 0;
};

// Makes neighbouring radial cameras agree at the panorama's seams by rescaling their fisheye
// images radially, row by row, by factors between 1.0 and 1.09: fixed for the back seam, or found
// at key frames by scoring 19 candidate factors with a seam error measured on the GPU. Factors are
// 16.16 fixed point (65536 = 1.0). Owned by the stitcher stage and used on its thread only (no
// lock); all GPU work goes to queue 0 of the main GPU's kernel set, host reads and writes block on
// that same queue.
class SeamConvergence
{
public:
    static constexpr int32_t candidateCount = 19;
    static constexpr int32_t neutral = 65536;

    SeamConvergence() = default;
    ~SeamConvergence();
    SeamConvergence(const SeamConvergence&) = delete;
    SeamConvergence& operator=(const SeamConvergence&) = delete;

    void initialize(Datastorage* datastorage, Kernels* kernels, StitcherParameters* parameters,
                    SphericalStereoPanorama* panorama);
    void createDistortionMaps(int32_t count);
    void prepareBackSeamConvergence();
    void update(cl_mem* images, int32_t imageCount);

    void computeOptimalSeamConvergence(int32_t projection, cl_mem* images, int32_t* rowConvergence,
                                       const char* seamFlags);
    void defineSeams(const float (*bandOrigins)[2], const int32_t* firstCamera, const int32_t* secondCamera,
                     const int32_t* thirdCamera, const int32_t* bandWidth);
    void computeFisheyeLUT(int32_t* fisheyeRowTable, const float (*bandOrigins)[2], int32_t projection);
    void allocateSegmentTable(SeamSegmentTable& table, const char* seamFlags, int32_t n, int32_t candidates,
                              bool backSeam);
    void releaseSegmentTable(SeamSegmentTable& table, const char* seamFlags, bool backSeam);
    void renderSeamStrip(cl_mem cameraImage, cl_mem strip, const size_t* bandSize, const float* bandOrigin,
                         int32_t camera, int32_t projection);
    void computeSeamError(float* errors, const int32_t* rowRanges, int32_t bandWidth, cl_mem stripA, cl_mem stripB,
                          int32_t n, int32_t candidate, float* channelMeans);
    void computeThreeCameraSeamError(cl_mem stripA, cl_mem stripB, cl_mem stripC, int32_t bandWidth,
                                     SeamSegmentTable& table);
    void findBackseamPath(float* errors, int32_t candidates, std::vector<std::array<int32_t, 5>>& bestConvergence,
                          const int32_t* rowRanges, float step, float base);
    void fillConvergenceRows(const SeamSegmentTable& back, const SeamSegmentTable& front, int32_t* rowConvergence,
                             const int32_t* fisheyeRowTable) const;
    void initializeCameraDistortion(const int32_t* cameraRows, int32_t camera);
    void initializeBackseamDistortion(float convergence);
    void initializeBackseamDistortion(const int32_t* rowConvergence, int32_t camera3Offset);
    void applyDistortion(cl_mem* image, cl_mem distortionMap, float centreX, float centreY);
    void applyConstantDistortion(cl_mem* image, float convergence, float centreX, float centreY, int32_t camera);
    void applyBackseamDistortion(cl_mem* images, int32_t firstIndex, int32_t secondIndex);
    bool isBackseamInitialized() const { return backseamInitialized; }
    void setBackseamInitialized(bool initialized) { backseamInitialized = initialized; }
    void fillRowsFromFractions(int32_t* rows, int32_t count, const float* positions, const float* factors) const;

    // The small steps of the search, each usable alone.
    static int32_t candidateValue(int32_t k);
    static std::vector<int32_t> segmentRowRanges(int32_t panoramaHeight, int32_t n);
    static void normalizeSegmentErrors(float* errors, int32_t candidates, int32_t n);
    static void accumulatePathCosts(const float* errors, int32_t candidates, int32_t n, std::vector<int32_t>& path);
    void holdStaticSegments(float* errors, int32_t candidates, const int32_t* rowRanges);
    int32_t backBandWidth() const;
    static bool isBackseamEdge(int32_t camera, int32_t edge);
    static int32_t seamOfEdge(int32_t camera, int32_t edge);
    static bool tableWanted(const char* seamFlags, bool backSeam);
    // One edge's block of per-row factors from per-segment values b[0..c-1] (see the .cpp).
    void fillEdgeRows(int32_t* rows, const int32_t* tableBlock, const int32_t* ranges, int32_t c,
                      const std::vector<std::array<int32_t, 5>>& values, int32_t column) const;

    const SeamDefinition& seam(int32_t index) const { return seams[static_cast<size_t>(index)]; }

    int32_t inputHeight = 0;
    int32_t panoramaHeight = 0;
    int32_t cameraCount = 0;
    int32_t edgesPerCamera = 0;
    int32_t seamCount = 0;
    int32_t warpWidth = 0;
    int32_t warpHeight = 0;
    QList<cl_mem> distortionMaps;
    cl_mem backseamReference = nullptr;
    cl_mem backseamCurrent = nullptr;
    std::vector<int32_t> previousBackseamPath;
    int32_t frameCounter = 0;
    Datastorage* datastorage = nullptr;
    Kernels* kernels = nullptr;
    StitcherParameters* parameters = nullptr;
    SphericalStereoPanorama* panorama = nullptr;
    PixelRange pixelRange{};
    bool backseamInitialized = false;

    // Maps hold one float factor per fisheye pixel. They are single-channel 32-bit float rather
    // than half: this device stores wrong values when a kernel writes a one-channel half image.
    static constexpr cl_image_format mapFormat{CL_R, CL_FLOAT};
    static constexpr cl_image_format colourFormat{CL_RGBA, CL_HALF_FLOAT};

    // Its kernels' launches, one kernel each, its arguments in the kernel's order.
    static void computeSeamDistortion(Kernels& kernels, const size_t* globalSize, cl_mem stripA, cl_mem stripB,
                                      int segments, int rangeEntries, cl_mem sums, int queue);
    static void computeSphericalToFisheyeLUT(Kernels& kernels, const size_t* globalSize, cl_mem rows,
                                             const LensDescriptor& lens, const cl_float2& panoramaSize,
                                             const cl_float2& fisheyeSize, const Any8& bandOrigin, float yaw,
                                             float pitch, float roll, float centreX, float centreY, float unrollYaw,
                                             float unrollPitch, float unrollRoll, int projection, int queue);
    static void distortedFisheye(Kernels& kernels, const size_t* globalSize, cl_mem source, cl_mem map, float centreX,
                                 float centreY, cl_mem destination, int queue);
    static void distortionFisheyeMask(Kernels& kernels, const size_t* globalSize, const cl_float4& window,
                                      const LensDescriptor& lens, float scale, cl_mem rows, int rowOffset,
                                      float centreX, float centreY, float unrollYaw, float unrollPitch,
                                      float unrollRoll, cl_mem map, int queue);
    static void distortionInterpolateMask(Kernels& kernels, const size_t* globalSize, const cl_float4& first,
                                          const cl_float4& second, const LensDescriptor& lens, float scale, cl_mem rows,
                                          int rowsPerEdge, float centreX, float centreY, float unrollYaw,
                                          float unrollPitch, float unrollRoll, cl_mem map, int queue);

private:
    cl_mem createImage(const cl_image_format& format, size_t width, size_t height, const char* label,
                       bool checked) const;
    cl_mem createBuffer(size_t bytes, const char* label, bool checked) const;
    void copyNearest(cl_mem source, cl_mem destination) const;
    void copyLinear(cl_mem source, cl_mem destination, size_t width, size_t height) const;
    size_t inputWidthSize() const;
    size_t inputHeightSize() const;

    std::array<SeamDefinition, SeamSegmentTable::seamCount> seams{};
};
