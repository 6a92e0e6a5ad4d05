/*
 * Holds the OpenCL images and buffers from which the left and right eye panoramas are made, and
 * launches the kernels that work on them. initialize stores the caller's objects and derives the
 * seam tables, after which allocateImages can create the working memory; releaseImages gives that
 * memory back but leaves the two eyes, which releaseAllImages and the destructor also release. The
 * wrappers from edgeFilter on take kernels and images as parameters and touch no member, so they
 * depend on none of that state. setDepthMode acts through the shared pixel range, which the
 * panorama rotation hands to its kernel.
 */
#include "SphericalStereoPanorama.h"
#include "KernelArguments.h"

#include "Datastorage.h"
#include "FlowCreator.h"
#include "FlowUpscaler.h"
#include "Kernels.h"
#include "ResourceManager.h"
#include "StitcherException.h"
#include "StitcherLogging.h"
#include "StitcherParameters.h"

#include <QDebug>
#include <QString>
#include <cfloat>
#include <cmath>

namespace {

// A seam table entry the caller names by number; a bad number is an error, not a stray read.
void checkIndex(int32_t index, int size, const char* what)
{
    if (index < 0 || index >= size) {
        checkStitcherError(1, QString::fromLatin1(what),
                           QStringLiteral("index %1 outside 0 to %2").arg(index).arg(size - 1));
    }
}

// GPU work needs the binding of initialize; without it there is no kernel set to use.
void requirePanoramaBinding(bool bound, const char* where)
{
    if (!bound) {
        checkStitcherError(1, QString::fromLatin1(where), QStringLiteral("the panorama is not initialized"));
    }
}

} // namespace

PixelRange SphericalStereoPanorama::normalPixelRange()
{
    PixelRange range{};
    for (int c = 0; c < 4; ++c) {
        range.minimum[c] = 0.0f;
        range.maximum[c] = 1.0f;
    }
    range.channels = 3;
    return range;
}

PixelRange SphericalStereoPanorama::depthPixelRange()
{
    PixelRange range{};
    for (int c = 0; c < 4; ++c) {
        // FLT_MIN is the smallest positive normal float, not the most negative one, so the range
        // starts just above zero and leaves out zero and negative depths.
        range.minimum[c] = FLT_MIN;
        range.maximum[c] = FLT_MAX;
    }
    range.channels = 1;
    return range;
}

SphericalStereoPanorama::SphericalStereoPanorama()
    : pixelRangeRecord(normalPixelRange())
{
}

SphericalStereoPanorama::~SphericalStereoPanorama()
{
    // A destructor must not throw: an unknown blending type was already reported by the render.
    try {
        releaseImages();
    } catch (const StitcherException&) {
    }
    // Outside the try block, so the eyes are released even when releaseImages raises.
    release(leftEye);
    release(rightEye);
}

cl_mem SphericalStereoPanorama::createImage(const cl_image_format& format, size_t width, size_t height,
                                            const char* label)
{
    // Reads the context through the kernel set, so callers check the binding first. No host data
    // is given, so the pixels are undefined until a kernel writes them. The caller owns the result
    // and gives it back through release.
    cl_int status = CL_SUCCESS;
    cl_mem mem = ResourceManager::createImage2D(kernels->context, CL_MEM_READ_WRITE, &format, width, height, 0, nullptr,
                                                &status, QString::fromLatin1(label));
    checkStitcherError(status, QString::fromLatin1(label), QStringLiteral("createImage2D"));
    return mem;
}

cl_mem SphericalStereoPanorama::createBuffer(size_t bytes, const char* label)
{
    cl_int status = CL_SUCCESS;
    cl_mem mem = ResourceManager::createBuffer(kernels->context, CL_MEM_READ_WRITE, bytes, nullptr, &status,
                                               QString::fromLatin1(label));
    checkStitcherError(status, QString::fromLatin1(label), QStringLiteral("createBuffer"));
    return mem;
}

void SphericalStereoPanorama::release(cl_mem& mem)
{
    // The handle is taken by reference and nulled, because allocateImages takes a null slot as the
    // sign that it has to create the image again.
    ResourceManager::releaseMemObject(mem);
    mem = nullptr;
}

void SphericalStereoPanorama::fillSeamTables(const QVector<float>& angles, QVector<float>& widths,
                                             QVector<QVector<float>>& starts) const
{
    const double w = static_cast<double>(panoramaWidth);
    // Seam k takes angles 2k - 2 and 2k - 1, so seam 3 reads entries 4 and 5, and table entry 0
    // keeps its zeros. For a panorama 3600 columns wide, the angles -30 and 30 give a width of
    // 600, a centre at 1800 and a start at 1500. Swapping the two angles changes nothing.
    for (int k = 1; k <= 3; ++k) {
        const float first = angles[2 * k - 2];
        const float second = angles[2 * k - 1];
        widths[k] = static_cast<float>(w * std::fabs(static_cast<double>(second - first)) / 360.0);
        const float centre = static_cast<float>(panoramaWidth) * ((second + first) / 2.0f + 180.0f) / 360.0f;
        starts[k][0] = centre - widths[k] / 2.0f;
        starts[k][1] = 0.0f;
    }
}

void SphericalStereoPanorama::initialize(Datastorage* datastorage, Kernels* kernels, StitcherParameters* parameters)
{
    // A second call raises nothing and keeps the first binding with its tables and sizes, even if
    // other parameters are passed.
    if (initialized) {
        qCDebug(lcStitcher).noquote() << "ERROR: SphericalStereoPanorama::initialize - already initialized!";
        return;
    }
    // The seam tables read six angles per eye; shorter lists would be read past their end.
    if (parameters == nullptr || parameters->leftAngles.size() < 6 || parameters->rightAngles.size() < 6) {
        checkStitcherError(1, QStringLiteral("SphericalStereoPanorama::initialize"),
                           QStringLiteral("six seam angles per eye are needed"));
    }
    // Nothing has been stored before this point, so a call that failed the check above leaves the
    // panorama unbound and can be repeated.
    this->datastorage = datastorage;
    this->kernels = kernels;
    stitcherParameters = parameters;
    frameType = parameters->frametype;
    panoramaWidth = parameters->panoramaOutputWidth;
    panoramaHeight = parameters->panoramaOutputHeight;
    multisamplingFactor = parameters->multisamplingFactor;
    initialized = true;
    stripImagesAllocated = false;
    // releaseImages picks the images to release by this type. Type 2 stands for the per-level
    // images, and with a level count of 0 there are none to release yet.
    blendingType = 2;
    levelCount = 0;
    viewWidth = multisamplingFactor * parameters->inputWidth;
    viewHeight = multisamplingFactor * parameters->inputHeight;

    // Entries 1 to 3 are the three radial seams whatever the camera count says.
    const int entries = parameters->inputImageCount > 4 ? parameters->inputImageCount : 4;
    seamBandStartsLeft = QVector<QVector<float>>(entries, QVector<float>(2, 0.0f));
    seamBandStartsRight = QVector<QVector<float>>(entries, QVector<float>(2, 0.0f));
    seamWidthsLeft = QVector<float>(entries, 0.0f);
    seamWidthsRight = QVector<float>(entries, 0.0f);
    fillSeamTables(parameters->leftAngles, seamWidthsLeft, seamBandStartsLeft);
    fillSeamTables(parameters->rightAngles, seamWidthsRight, seamBandStartsRight);
}

void SphericalStereoPanorama::allocateImages()
{
    static const char* const label = "SphericalStereoPanorama::allocateImages";
    // initialize refuses null parameters but stores the kernel set as it comes, so the pointer is
    // tested here as well as the flag.
    requirePanoramaBinding(initialized && kernels != nullptr && stitcherParameters != nullptr, label);
    const size_t vw = static_cast<size_t>(viewWidth);
    const size_t vh = static_cast<size_t>(viewHeight);
    // Images and buffers are created just where the slot is null, so a repeated call keeps those
    // that exist, with their contents. The flow objects further down are instead rebuilt on each
    // call. The blend sources, low-pass, level and strip images are not created here, though
    // releaseImages gives them back.
    if (viewImage == nullptr) {
        viewImage = createImage(rgbaHalf, vw, vh, label);
    }
    if (viewImageSwap == nullptr) {
        viewImageSwap = createImage(rgbaHalf, vw, vh, label);
    }
    if (badPixelImage == nullptr) {
        badPixelImage = createImage(oneChannelHalf, vw, vh, label);
    }
    if (interpolationMask == nullptr) {
        interpolationMask = createImage(rgHalf, vw, vh, label);
    }
    if (leftEye == nullptr) {
        leftEye = createImage(rgbaHalf, panoramaWidth, panoramaHeight, label);
    }
    if (rightEye == nullptr) {
        rightEye = createImage(rgbaHalf, panoramaWidth, panoramaHeight, label);
    }
    // Five floats per view pixel, sized in float as the warp kernels expect.
    const size_t warpBytes = static_cast<size_t>(viewWidth * viewHeight * 4.0f * 5.0f);
    if (warpBufferA == nullptr) {
        warpBufferA = createBuffer(warpBytes, label);
    }
    if (warpBufferB == nullptr) {
        warpBufferB = createBuffer(warpBytes, label);
    }
    if (stitcherParameters->upscaleFlows) {
        // The old objects go first. Assigning over them would build each new one while its
        // predecessor was still alive, and hold the resources of both for a moment.
        flowCreator.reset();
        flowUpscalers[0].reset();
        flowUpscalers[1].reset();
        flowCreator = std::make_unique<FlowCreator>(0);
        flowCreator->setResources(datastorage, kernels, stitcherParameters);
        for (std::unique_ptr<FlowUpscaler>& upscaler : flowUpscalers) {
            upscaler = std::make_unique<FlowUpscaler>(kernels, 5.0f, 10.0f, 5);
            upscaler->initialize(static_cast<int32_t>(stitcherParameters->inputWidth),
                                 static_cast<int32_t>(stitcherParameters->inputHeight), 3, 1.0f);
        }
    }
}

void SphericalStereoPanorama::releaseImages()
{
    // The eyes are left out on purpose of the caller's choice: they stay readable after the
    // working memory has gone, and releaseAllImages drops them too.
    release(viewImage);
    release(viewImageSwap);
    release(badPixelImage);
    release(interpolationMask);
    release(warpBufferA);
    release(warpBufferB);
    release(blendSourceA);
    release(blendSourceB);
    switch (blendingType) {
    case 0:
        break;
    case 1:
        release(lowPassA);
        release(lowPassB);
        break;
    case 2:
        // Bounded by the slot count as well as the level count, so a level count larger than the
        // arrays cannot index past their end.
        for (int i = 0; i < levelCount && i < levelSlots; ++i) {
            release(levelImagesA[i]);
            release(levelImagesB[i]);
            release(levelImagesScratch[i]);
            release(levelMasks[i]);
        }
        levelCount = 0;
        break;
    default:
        // Raised after the images common to the blending types have gone; the strips and flow
        // objects below are then not reached. The destructor catches this exception.
        checkStitcherError(1, QStringLiteral("Unknown Blending parameter"), QString());
    }
    if (stripImagesAllocated) {
        for (cl_mem& strip : stripImages) {
            release(strip);
        }
    }
    // The parameters are read again here, also when the destructor calls, so the object passed to
    // initialize has to outlive this panorama. The null test covers a panorama that was never
    // initialized.
    if (stitcherParameters != nullptr && stitcherParameters->upscaleFlows) {
        flowCreator.reset();
        flowUpscalers[0].reset();
        flowUpscalers[1].reset();
    }
}

void SphericalStereoPanorama::releaseAllImages()
{
    releaseImages();
    release(leftEye);
    release(rightEye);
}

void SphericalStereoPanorama::setDepthMode(int32_t on)
{
    depthMode = on;
    // The record is replaced as a whole, so a rotation launched after this call uses the new
    // range; images already written are not converted.
    pixelRangeRecord = on != 0 ? depthPixelRange() : normalPixelRange();
}

float SphericalStereoPanorama::seamBandStart(int32_t index, int32_t component, bool left) const
{
    const QVector<QVector<float>>& starts = left ? seamBandStartsLeft : seamBandStartsRight;
    // The index has to be checked before the component, since the second check already looks up
    // the entry to learn its size.
    checkIndex(index, starts.size(), "SphericalStereoPanorama::seamBandStart");
    checkIndex(component, starts[index].size(), "SphericalStereoPanorama::seamBandStart");
    return starts[index][component];
}

float SphericalStereoPanorama::seamBandWidth(int32_t index, bool left) const
{
    const QVector<float>& widths = left ? seamWidthsLeft : seamWidthsRight;
    checkIndex(index, widths.size(), "SphericalStereoPanorama::seamBandWidth");
    // Entry 0 and entries above 3 are valid indices but hold a width of 0, as fillSeamTables
    // writes just 1 to 3.
    return widths[index];
}

float SphericalStereoPanorama::angleToColumn(float angle) const
{
    // Maps -180 to column 0 and 180 to panoramaWidth, one past the last column. With 3600 columns,
    // 90 degrees gives 2700. Angles outside that range are neither wrapped nor clamped.
    return static_cast<float>(panoramaWidth) * (angle + 180.0f) / 360.0f;
}

float SphericalStereoPanorama::midColumn(float a, float b) const
{
    // The mapping is linear, so this is the column of the mean angle. The mean is not taken around
    // the circle: 170 and -170 give the middle column.
    return (angleToColumn(a) + angleToColumn(b)) / 2.0f;
}

void SphericalStereoPanorama::rotateSphericalPanorama()
{
    static const char* const label = "SphericalStereoPanorama::rotateSphericalPanorama";
    requirePanoramaBinding(initialized && kernels != nullptr && stitcherParameters != nullptr, label);
    const size_t size[2] = {static_cast<size_t>(panoramaWidth), static_cast<size_t>(panoramaHeight)};
    const StitcherParameters& p = *stitcherParameters;
    // One spare image serves both eyes, as a kernel cannot resample an image in place. The left
    // eye is rotated into the spare, the right eye into the former left image, and the former
    // right image is released. Both eyes must be allocated and have the panorama's size.
    cl_mem rotated = createImage(rgbaHalf, size[0], size[1], label);
    kernels->rotatedSphericalToSphericalImage(size, leftEye, rotated, p.yaw, p.pitch, p.roll, pixelRangeRecord, 0);
    cl_mem formerLeft = leftEye;
    leftEye = rotated;
    // Overwrites the image the first launch reads, so it must stay behind that launch.
    kernels->rotatedSphericalToSphericalImage(size, rightEye, formerLeft, p.yaw, p.pitch, p.roll, pixelRangeRecord, 0);
    release(rightEye);
    rightEye = formerLeft;
}

void SphericalStereoPanorama::edgeFilter(Kernels& kernels, const size_t* globalSize, cl_mem source, cl_mem destination,
                                         int queue, const size_t* origin)
{
    // Arguments are bound by position in the order they are streamed, here and in the wrappers
    // below, so the order has to follow the kernel's parameter list. A null origin starts at pixel
    // 0, 0.
    KernelArguments args(kernels, kernels.edgeFilterKernel, KERNEL_LAUNCH_LABEL(SphericalStereoPanorama, edgeFilter));
    args << source << destination;
    args.launch(queue, 2, globalSize, nullptr, origin);
}

void SphericalStereoPanorama::gradientBlend(Kernels& kernels, const size_t* globalSize, cl_mem a, cl_mem b,
                                            const Record32& ramp, cl_mem destination, int queue)
{
    KernelArguments args(kernels, kernels.gradientBlendKernel,
                         KERNEL_LAUNCH_LABEL(SphericalStereoPanorama, gradientBlend));
    args << a << b << ramp << destination;
    args.launch(queue, 2, globalSize);
}

void SphericalStereoPanorama::gradientBlendHorizontal(Kernels& kernels, const size_t* globalSize, cl_mem a, cl_mem b,
                                                      cl_mem destination, const cl_float2& position, int queue)
{
    KernelArguments args(kernels, kernels.gradientBlendHorizontalKernel,
                         KERNEL_LAUNCH_LABEL(SphericalStereoPanorama, gradientBlendHorizontal));
    // The destination comes before the position here, whereas gradientBlend streams its ramp
    // before the destination; the two lists cannot be exchanged.
    args << a << b << destination << position;
    args.launch(queue, 2, globalSize);
}

void SphericalStereoPanorama::interpolatedFisheyeImage(Kernels& kernels, const size_t* globalSize, cl_mem warpA,
                                                       cl_mem warpB, cl_mem mask, cl_mem view, cl_mem badPixels,
                                                       float reserved, float highlight, float fallback, float maximum,
                                                       float threshold, int queue)
{
    KernelArguments args(kernels, kernels.interpolatedFisheyeImageKernel,
                         KERNEL_LAUNCH_LABEL(SphericalStereoPanorama, interpolatedFisheyeImage));
    args << warpA << warpB << mask << view << badPixels << reserved << highlight << fallback << maximum << threshold;
    // The global size must be a multiple of the 16 x 16 group. A view 1000 pixels wide is launched
    // as 1008, so work items with ids past the view's edge do run.
    const size_t rounded[2] = {Kernels::roundUpToMultiple(globalSize[0], 16),
                               Kernels::roundUpToMultiple(globalSize[1], 16)};
    const size_t local[2] = {16, 16};
    args.launch(queue, 2, rounded, local);
}

void SphericalStereoPanorama::interpolationFisheyeMask(Kernels& kernels, const size_t* globalSize,
                                                       const cl_float4& range, float fov, cl_mem mask, int queue)
{
    KernelArguments args(kernels, kernels.interpolationFisheyeMaskKernel,
                         KERNEL_LAUNCH_LABEL(SphericalStereoPanorama, interpolationFisheyeMask));
    args << range << fov << mask;
    args.launch(queue, 2, globalSize);
}

void SphericalStereoPanorama::interpolationSingleFisheyeMask(Kernels& kernels, cl_kernel kernel,
                                                             const size_t* globalSize, const cl_float4& range,
                                                             const cl_float4& strips, float fov, cl_mem mask, int queue)
{
    KernelArguments args(kernels, kernel, KERNEL_LAUNCH_LABEL(SphericalStereoPanorama, interpolationSingleFisheyeMask));
    // The kernel is the caller's choice, and each one passed in has to take these four arguments
    // in this order. The launch label is the same for all of them.
    args << range << strips << fov << mask;
    args.launch(queue, 2, globalSize);
}

void SphericalStereoPanorama::overlay(Kernels& kernels, cl_kernel kernel, const size_t* globalSize, cl_mem source,
                                      cl_mem overlay, const Record32& angles, const cl_float2& top,
                                      const cl_float2& bottom, cl_mem destination, int queue)
{
    KernelArguments args(kernels, kernel, KERNEL_LAUNCH_LABEL(SphericalStereoPanorama, overlay));
    // As with the single fisheye mask, the caller's kernel must accept this list. The parameter
    // overlay hides the method's own name inside the body.
    args << source << overlay << angles << top << bottom << destination;
    args.launch(queue, 2, globalSize);
}

void SphericalStereoPanorama::twoBandBlending(Kernels& kernels, const size_t* globalSize, cl_mem a, cl_mem b,
                                              cl_mem lowA, cl_mem lowB, cl_mem destination, const Any8& offsetA,
                                              const Any8& offsetB, const cl_int2& position, int columns, int middle,
                                              int extent, int vertical, int queue)
{
    KernelArguments args(kernels, kernels.twoBandBlendingKernel,
                         KERNEL_LAUNCH_LABEL(SphericalStereoPanorama, twoBandBlending));
    // Both images precede both low-pass images, and all four are plain cl_mem handles, so the
    // compiler does not notice when two of them are swapped.
    args << a << b << lowA << lowB << destination << offsetA << offsetB << position << columns << middle << extent
         << vertical;
    args.launch(queue, 2, globalSize);
}

void SphericalStereoPanorama::twoBandsTopBottom(Kernels& kernels, const size_t* globalSize, cl_mem a, cl_mem b,
                                                cl_mem lowA, cl_mem lowB, cl_mem destination, const Any8& offsetA,
                                                const Any8& offsetB, const cl_int2& position, int width, int middle,
                                                int height, const Record32& ramp, int panoramaHeight, int queue)
{
    KernelArguments args(kernels, kernels.twoBandsTopBottomKernel,
                         KERNEL_LAUNCH_LABEL(SphericalStereoPanorama, twoBandsTopBottom));
    // Matches twoBandBlending for the first eleven arguments, then takes the ramp and the panorama
    // height where that one takes its vertical flag.
    args << a << b << lowA << lowB << destination << offsetA << offsetB << position << width << middle << height << ramp
         << panoramaHeight;
    args.launch(queue, 2, globalSize);
}

void SphericalStereoPanorama::warpedFisheyeImage(Kernels& kernels, const size_t* globalSize, cl_mem image, cl_mem flow,
                                                 cl_mem mask, cl_mem buffer, const LensDescriptor& lens,
                                                 const PixelRange& range, float scale, float direction,
                                                 const Any8& offset, const cl_float2& viewSize, const Any8& margins,
                                                 float yaw, float pitch, float roll, int queue, const size_t* window)
{
    // Runs the same kernel twice over the same pixels and buffer, with just the last argument
    // changed from 1 to 0. The label is set by hand to tell the two launches apart.
    KernelArguments args(kernels, kernels.warpedFisheyeImageKernel, "warpedFisheyeImage 1");
    args << image << flow << mask << buffer << lens << range << scale << direction << offset << viewSize << margins
         << Kernels::rotationQuaternion(yaw, pitch, roll) << cl_int(1);
    // Its groups decide together whether any of their pixels can land in the band; it bounds
    // itself by the view size, so the size may be rounded up to whole groups. A window of source
    // pixels starts the groups at its corner; the kernel takes its pixel from the global id.
    const TileGroup group =
        kernels.tileGroup(kernels.warpedFisheyeImageKernel, window != nullptr ? window + 2 : globalSize, true);
    // The window is four values: first column, first row, then the number of columns and rows,
    // which window + 2 passes on above. For 64, 16, 320, 240 the launch starts at column 64 and
    // row 16. Without a window it starts at 0, 0 and covers globalSize.
    const size_t firstItem[2] = {window != nullptr ? window[0] : 0, window != nullptr ? window[1] : 0};
    args.launch(queue, 2, group.global, group.localSize(), firstItem);
    // Counted from 0, the twelve arguments from image to the rotation quaternion fill slots 0 to
    // 11 and stay bound, so the next value replaces slot 12. Adding or removing an argument ahead
    // of it means changing this number too.
    args.rebindFrom(12);
    args.relabel("warpedFisheyeImage 2");
    args << cl_int(0);
    // Uses the group sizes and first item of the first launch, so that both passes cover exactly
    // the same work items.
    args.launch(queue, 2, group.global, group.localSize(), firstItem);
}
