#pragma once

#include "KernelValues.h"
#include "LensModel.h"
#include "SeamWarpWindow.h"

#include <CL/cl.h>
#include <QVector>
#include <array>
#include <cstdint>
#include <memory>

class Datastorage;
class FlowCreator;
class FlowFilter;
class FlowUpscaler;
class GaussianBlur;
class Kernels;
class StitcherParameters;

// The blend weights of a top or bottom strip: from startWeight at startFraction of the panorama
// height to endWeight at endFraction, as the strip kernels read them (32 bytes).
struct StripRamp
{
    float startFraction = 0.0f;
    float startWeight = 0.0f;
    float endFraction = 0.0f;
    float endWeight = 0.0f;
    float reserved[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(StripRamp) == 32, "the strip kernels take 32 bytes");

// The two equirectangular eye panoramas of one camera set and everything needed to render them
// on the main GPU: the working images of a render, the seam tables derived from the seam angles,
// the pixel range of the projections and the blending state. Owned by the stitcher stage and
// used on its thread only (no lock); all GPU work goes to queue 0 of the bound kernel set.
class SphericalStereoPanorama
{
public:
    // The images of one set: 0 to 3 radial, 4 and 5 top, 6 and 7 bottom; any may be null.
    using CameraImages = std::array<cl_mem, 8>;

    // Formats of the panorama's images; the resource manager makes those the device lacks (RG,
    // intensity) in a supported form. A one-channel image that kernels write (the bad-pixel
    // weights) is made with four channels: PoCL stores wrong values when a kernel writes a CL_R
    // half image, and the kernels read its first channel only.
    static constexpr cl_image_format rgbaHalf{CL_RGBA, CL_HALF_FLOAT};
    static constexpr cl_image_format oneChannelHalf{CL_RGBA, CL_HALF_FLOAT};
    static constexpr cl_image_format rgHalf{CL_RG, CL_HALF_FLOAT};
    static constexpr cl_image_format intensityHalf{CL_INTENSITY, CL_HALF_FLOAT};
    static constexpr int levelSlots = 4;

    // [0, 1] over three channels, and the open range of one depth channel; unused bytes zero.
    static PixelRange normalPixelRange();
    static PixelRange depthPixelRange();

    SphericalStereoPanorama();
    ~SphericalStereoPanorama();
    SphericalStereoPanorama(const SphericalStereoPanorama&) = delete;
    SphericalStereoPanorama& operator=(const SphericalStereoPanorama&) = delete;

    // Binding and the seam tables. Seam angle lists of fewer than six entries raise code 1.
    void initialize(Datastorage* datastorage, Kernels* kernels, StitcherParameters* parameters);
    void allocateImages();
    void releaseImages();
    void releaseAllImages();
    void setDepthMode(int32_t on);
    PixelRange pixelRange() const { return pixelRangeRecord; }
    float seamBandStart(int32_t index, int32_t component, bool left) const;
    float seamBandWidth(int32_t index, bool left) const;
    StitcherParameters* parameters() const { return stitcherParameters; }
    void setParameters(StitcherParameters* parameters) { stitcherParameters = parameters; }
    float angleToColumn(float angle) const;
    float midColumn(float a, float b) const;
    void rotateSphericalPanorama();

    // Eye rendering.
    void renderToMemory(FlowFilter* flowFilter, const CameraImages& cameras, cl_mem overlayImage);
    void interpolateView(int32_t eye, const float* range, const float* margins, cl_mem imageA, cl_mem imageB,
                         float virtualYaw, int32_t cameraA, int32_t cameraB, cl_mem flowAB, cl_mem flowBA,
                         float flowScale, GaussianBlur* blur, const SeamViewWindow* sourceWindows = nullptr);
    // The band window of a seam view for an eye (0 left, 1 right) and a pair's range (right
    // start, right end, left start, left end); false where the view is not windowed.
    bool seamBandWindow(int32_t eye, const float* range, SeamViewWindow* window) const;
    // The windows of the pair of cameras cameraA and cameraA + 1 for the eyes drawn (left, right),
    // its flows (A to B, B to A, at low resolution) and the render's flow scale.
    SeamPairWindows seamPairWindows(const float* range, int32_t cameraA, bool left, bool right, const cl_mem* flows,
                                    float flowScale) const;
    // A ring of count radial cameras evenly around the full circle, seams from seamAngles.
    void renderRadialRing(FlowFilter* flowFilter, const cl_mem* cameras, int32_t count);

    // Seam band and strip blending.
    void prepareAdaptiveBlending(int32_t width, int32_t height, int32_t direction);
    void blendSeamBand(int32_t bandWidth, int32_t bandHeight, int32_t workWidth, int32_t workHeight, float blurRadius,
                       int32_t projection, cl_mem sourceA, cl_mem sourceB, int32_t cameraA, int32_t cameraB,
                       cl_mem destination, int32_t x, int32_t y, int32_t bandType);
    cl_mem prepareTopBottomBlending(int32_t width, int32_t height);
    void blendTopBottomSeams(float blurRadius, const CameraImages& cameras);
    void blendStripTwoBand(int32_t width, int32_t height, float blurRadius, cl_mem destination, int32_t x, int32_t y,
                           const StripRamp* ramp, int32_t panoramaHeight);

    // The radial cameras projected straight into three bands of each eye.
    void stitchDirect(bool renderLeft, bool renderRight, cl_mem camera0, cl_mem camera1, cl_mem camera2,
                      cl_mem camera3);

    bool initialized = false;
    cl_mem viewImage = nullptr;
    cl_mem viewImageSwap = nullptr;
    cl_mem badPixelImage = nullptr;
    cl_mem leftEye = nullptr;
    cl_mem rightEye = nullptr;
    cl_mem warpBufferA = nullptr;
    cl_mem warpBufferB = nullptr;
    cl_mem interpolationMask = nullptr;
    cl_mem blendSourceA = nullptr;
    cl_mem blendSourceB = nullptr;
    cl_mem lowPassA = nullptr;
    cl_mem lowPassB = nullptr;
    cl_mem levelImagesA[levelSlots] = {};
    cl_mem levelImagesB[levelSlots] = {};
    cl_mem levelImagesScratch[levelSlots] = {};
    cl_mem levelMasks[levelSlots] = {};
    cl_mem stripImages[4] = {};
    uint64_t panoramaWidth = 0;
    uint64_t panoramaHeight = 0;
    int32_t frameType = 0;
    int32_t depthMode = 0;
    int32_t blendingType = 0;
    int32_t levelCount = 0;
    float viewWidth = 0.0f;
    float viewHeight = 0.0f;
    float multisamplingFactor = 1.0f;
    std::unique_ptr<FlowCreator> flowCreator;
    std::unique_ptr<FlowUpscaler> flowUpscalers[2];
    QVector<float> seamWidthsLeft;
    QVector<float> seamWidthsRight;
    QVector<QVector<float>> seamBandStartsLeft;
    QVector<QVector<float>> seamBandStartsRight;
    bool stripImagesAllocated = false;
    // The record and the parameters pointer are named apart from their accessors above.
    PixelRange pixelRangeRecord;
    Datastorage* datastorage = nullptr;
    Kernels* kernels = nullptr;
    StitcherParameters* stitcherParameters = nullptr;

    // Its kernels' launches, one kernel each, its arguments in the kernel's order. The edge filter
    // may run over a window: globalSize pixels from origin (null: the whole work from (0, 0)).
    static void edgeFilter(Kernels& kernels, const size_t* globalSize, cl_mem source, cl_mem destination, int queue,
                           const size_t* origin = nullptr);
    static void gradientBlend(Kernels& kernels, const size_t* globalSize, cl_mem a, cl_mem b, const Record32& ramp,
                              cl_mem destination, int queue);
    static void gradientBlendHorizontal(Kernels& kernels, const size_t* globalSize, cl_mem a, cl_mem b,
                                        cl_mem destination, const cl_float2& position, int queue);
    static void interpolatedFisheyeImage(Kernels& kernels, const size_t* globalSize, cl_mem warpA, cl_mem warpB,
                                         cl_mem mask, cl_mem view, cl_mem badPixels, float reserved, float highlight,
                                         float fallback, float maximum, float threshold, int queue);
    static void interpolationFisheyeMask(Kernels& kernels, const size_t* globalSize, const cl_float4& range, float fov,
                                         cl_mem mask, int queue);
    static void interpolationSingleFisheyeMask(Kernels& kernels, cl_kernel kernel, const size_t* globalSize,
                                               const cl_float4& range, const cl_float4& strips, float fov, cl_mem mask,
                                               int queue);
    static void overlay(Kernels& kernels, cl_kernel kernel, const size_t* globalSize, cl_mem source, cl_mem overlay,
                        const Record32& angles, const cl_float2& top, const cl_float2& bottom, cl_mem destination,
                        int queue);
    static void twoBandBlending(Kernels& kernels, const size_t* globalSize, cl_mem a, cl_mem b, cl_mem lowA,
                                cl_mem lowB, cl_mem destination, const Any8& offsetA, const Any8& offsetB,
                                const cl_int2& position, int columns, int middle, int extent, int vertical, int queue);
    static void twoBandsTopBottom(Kernels& kernels, const size_t* globalSize, cl_mem a, cl_mem b, cl_mem lowA,
                                  cl_mem lowB, cl_mem destination, const Any8& offsetA, const Any8& offsetB,
                                  const cl_int2& position, int width, int middle, int height, const Record32& ramp,
                                  int panoramaHeight, int queue);
    static void warpedFisheyeImage(Kernels& kernels, const size_t* globalSize, cl_mem image, cl_mem flow, cl_mem mask,
                                   cl_mem buffer, const LensDescriptor& lens, const PixelRange& range, float scale,
                                   float direction, const Any8& offset, const cl_float2& viewSize, const Any8& margins,
                                   float yaw, float pitch, float roll, int queue, const size_t* window = nullptr);

private:
    cl_mem createImage(const cl_image_format& format, size_t width, size_t height, const char* label);
    cl_mem createBuffer(size_t bytes, const char* label);
    static void release(cl_mem& mem);
    void fillSeamTables(const QVector<float>& angles, QVector<float>& widths, QVector<QVector<float>>& starts) const;
};
