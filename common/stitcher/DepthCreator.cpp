/*
 * Turns the optical flows of one frame into a depth image per camera, and offers further ways to
 * make, filter and display such images, by launching OpenCL kernels. calculateFromFlow fills
 * depthMaps from flow pairs, createRotated projects these into per-camera arrays, and
 * fuseRotatedDepths merges the arrays into outputs. calculateFromSweep and readFromImages fill
 * outputs by other means, and filterCameraDepths and renderLayers work on whatever outputs holds.
 * renderLayers keeps its input arrays so that the next updateOcclusionCache can compare them with
 * newer images. The initialize methods refuse lists already in use, so releaseImages must come
 * before a second run.
 */
#include "DepthCreator.h"
#include "KernelArguments.h"

#include "CameraParameters.h"
#include "Datastorage.h"
#include "FlowCreator.h"
#include "FlowFilter.h"
#include "FlowFrame.h"
#include "ImageSet.h"
#include "Kernels.h"
#include "ResourceManager.h"
#include "StitcherException.h"
#include "StitcherLogging.h"
#include "StitcherParameters.h"

#include <QDebug>
#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

// Holds linear depth, but also the panorama's colour layers and the occlusion colour cache, so a
// change of this format reaches colour data too.
constexpr cl_image_format depthFormat{CL_RGBA, CL_FLOAT};
// Camera colours that copyLayer puts into an array must already have this format, because
// clEnqueueCopyImage converts nothing and fails when the formats differ.
constexpr cl_image_format colourFormat{CL_RGBA, CL_HALF_FLOAT};

// For images that came from newImage, which go back through ResourceManager. Null entries are
// skipped, since createRotated and readFromImages null an entry once they have given its image
// back.
void releaseList(QVector<cl_mem>& list)
{
    for (cl_mem& image : list) {
        if (image != nullptr) {
            ResourceManager::releaseMemObject(image);
            image = nullptr;
        }
    }
    list.clear();
}

// Counterpart for the arrays of newArray, released straight through OpenCL. A null handle passes,
// so the destructor and the catch blocks can call it for arrays that were never made.
void releaseArray(cl_mem& array)
{
    if (array != nullptr) {
        clReleaseMemObject(array);
        array = nullptr;
    }
}

// Turns the forward axis by the inverse of a pose built from the angles alone. With no translation
// only a direction comes out, hence w is 0; y changes sign for the kernel.
cl_float4 viewDirection(const QVector3D& angles)
{
    const QVector4D d = cameraPoseMatrix(angles, QVector3D()).inverted() * QVector4D(0, 0, 1, 1);
    return cl_float4{{d.x(), -d.y(), d.z(), 0.0f}};
}

} // namespace

// Members are initialised in the order the class declares them, so flowHeight can read flowWidth,
// and the scaled sizes can read width and height; reordering those declarations would break this.
// The flow size truncates while the scaled size rounds: at scale 0.5, a lensDiameter of 1001 gives
// 500, but a width of 1001 gives 500.5 + 0.5 = 501.
DepthCreator::DepthCreator(Kernels* kernels, Datastorage* datastorage, StitcherParameters* parameters, int imageCount)
    : imageCount(imageCount)
    , width(static_cast<int32_t>(parameters->inputWidth))
    , height(static_cast<int32_t>(parameters->inputHeight))
    , flowWidth(static_cast<int32_t>(parameters->lensDiameter * parameters->scale))
    , flowHeight(flowWidth)
    , scaledWidth(static_cast<int32_t>(width * static_cast<double>(parameters->scale) + 0.5))
    , scaledHeight(static_cast<int32_t>(height * static_cast<double>(parameters->scale) + 0.5))
    , parameters(parameters)
    , kernels(kernels)
    , datastorage(datastorage)
{
}

// The four arrays outlive releaseImages, so they need their own release here.
DepthCreator::~DepthCreator()
{
    releaseImages();
    releaseArray(colourLayerArray);
    releaseArray(depthLayerArray);
    releaseArray(occlusionColourCache);
    releaseArray(occlusionDepthCache);
}

// Empties the lists so that a new set of depths and layers can be made. The layer arrays and
// occlusion caches are left alone on purpose: they carry the previous render over to the next
// updateOcclusionCache.
void DepthCreator::releaseImages()
{
    releaseList(depthMaps);
    // The arrays of rotatedDepths are made with clCreateImage, not through the cache.
    for (cl_mem& array : rotatedDepths) {
        releaseArray(array);
    }
    rotatedDepths.clear();
    releaseList(outputs);
    releaseList(colourLayers);
    releaseList(depthLayers);
}

float DepthCreator::sweepDepth(int step)
{
    // The factor is about 1/255, so step 0 gives 0.5, step 128 about 10.1 and step 255 gives 0.5 *
    // 400 = 200. Each step lies some 2.4 percent deeper than the one before, which places the
    // samples densest near the camera.
    return 0.5f * std::pow(400.0f, static_cast<float>(step) * 0.003921569f);
}

// The result must go back through ResourceManager, not clReleaseMemObject. A caller that passes
// status checks the creation code itself; without a pointer the code goes to a local.
cl_mem DepthCreator::newImage(const cl_image_format& format, size_t w, size_t h, const char* label, cl_int* status)
{
    cl_int ignored = CL_SUCCESS;
    return ResourceManager::createImage2D(kernels->context, CL_MEM_READ_WRITE, &format, w, h, 0, nullptr,
                                          status != nullptr ? status : &ignored, QString::fromLatin1(label));
}

// Creates the array with OpenCL directly, so it belongs to releaseArray. The status is checked
// here, with label telling which method asked.
cl_mem DepthCreator::newArray(const cl_image_format& format, size_t w, size_t h, size_t layers, const char* label)
{
    // Value initialisation zeroes the fields not set below; OpenCL requires row and slice pitch to
    // be 0 when no host pointer is given.
    cl_image_desc description{};
    description.image_type = CL_MEM_OBJECT_IMAGE2D_ARRAY;
    description.image_width = w;
    description.image_height = h;
    description.image_array_size = layers;
    cl_int status = CL_SUCCESS;
    cl_mem array = clCreateImage(kernels->context, CL_MEM_READ_WRITE, &format, &description, nullptr, &status);
    checkStitcherError(status, QString::fromLatin1(label), QString());
    return array;
}

// Copies an image into one layer of an array, or a layer out to an image when intoArray is false.
// For a 2D image array the third element of the origin picks the layer, and the region depth of 1
// confines the copy to it. The copy is only enqueued, on queue 0, and not waited for.
void DepthCreator::copyLayer(cl_mem image, cl_mem array, size_t layer, size_t w, size_t h, bool intoArray)
{
    const size_t flat[3] = {0, 0, 0};
    const size_t stacked[3] = {0, 0, layer};
    const size_t region[3] = {w, h, 1};
    const cl_int status =
        intoArray ? clEnqueueCopyImage(kernels->queues[0], image, array, flat, stacked, region, 0, nullptr, nullptr)
                  : clEnqueueCopyImage(kernels->queues[0], array, image, stacked, flat, region, 0, nullptr, nullptr);
    checkStitcherError(status, QStringLiteral("clEnqueueCopyImage"), QString());
}

void DepthCreator::initializeFlow(int mainFlowCount)
{
    if (parameters->extraFlows && imageCount < 8) {
        checkStitcherCondition(false, QStringLiteral("Extra flows asked with less than 8 cameras"));
    }
    // createRotated leaves null entries behind in depthMaps, so the list is not empty after a
    // finished run and a second run is refused until releaseImages has cleared it.
    if (!depthMaps.isEmpty() || !rotatedDepths.isEmpty()) {
        checkStitcherCondition(false, QStringLiteral("DepthCreator already initialized"));
    }
    const int count = mainFlowCount + (parameters->extraFlows ? FlowFrame::extraFlowCount : 0);
    const size_t size[2] = {static_cast<size_t>(flowWidth), static_cast<size_t>(flowHeight)};
    for (int i = 0; i < count; ++i) {
        cl_mem map = newImage(depthFormat, size[0], size[1], "DepthCreator::initializeFlow");
        depthMaps.append(map);
        // Zero stands for unknown depth, so a map starts out without any stray depths.
        kernels->clearImage(size, map, 0.0f, 0, 0, 0);
    }
}

// Shared by the flow, sweep and read paths. The images have the full input size, whatever the
// scale, and the list index is the camera index.
void DepthCreator::initializeOutput()
{
    if (!outputs.isEmpty()) {
        checkStitcherCondition(false, QStringLiteral("Already initialized"));
    }
    for (int i = 0; i < imageCount; ++i) {
        outputs.append(newImage(depthFormat, static_cast<size_t>(width), static_cast<size_t>(height),
                                "DepthCreator::initializeOutput"));
    }
}

// Derives one depth limit from all slices, turns each flow pair into a depth map, then reduces the
// maps to one image per camera. Index i means the same slice in slices and depthMaps, and the
// first mainFlowCount of them take their flows from the filter, so the main slices must come
// before the extra ones.
void DepthCreator::calculateFromFlow(FlowFilter& filter, int mainFlowCount)
{
    initializeFlow(mainFlowCount);
    const SliceLayout& layout = datastorage->sliceLayout();
    const QVector<Slice> slices = layout.slices + layout.extraSlices;
    double minFlowFov = std::numeric_limits<double>::max();
    double maxBaseline = 0.0;
    for (const Slice& slice : slices) {
        minFlowFov = std::min({minFlowFov, static_cast<double>(datastorage->cameraParameters(slice.cameraA).flowFov),
                               static_cast<double>(datastorage->cameraParameters(slice.cameraB).flowFov)});
        maxBaseline = std::max(maxBaseline, static_cast<double>(slice.baseline.length()));
    }
    // flowFov is doubled to span the image, so 1.0 over 1000 pixels gives 0.002 per pixel. With a
    // longest baseline of 0.1 m the limit becomes 0.1 / atan(0.002), about 50 m; farther points
    // shift by less than a pixel between the two cameras.
    const double anglePerPixel = 2.0 * minFlowFov / std::min(flowWidth, flowHeight);
    if (parameters->depthClamp) {
        maxDepth = static_cast<float>(maxBaseline / std::atan(anglePerPixel));
        qCDebug(lcStitcher) << "Max discernible depth" << maxDepth << "m";
    } else {
        // About 1.8e19, which acts as no limit while its square still fits in a float.
        maxDepth = std::sqrt(std::numeric_limits<float>::max());
    }
    const size_t size[2] = {static_cast<size_t>(flowWidth), static_cast<size_t>(flowHeight)};
    // Stays null when the window does not reach currentIndex. Main slices do not need it, but an
    // extra slice then finds no flow and ends in the error below.
    const FlowFrame* centre = filter.window.size() > static_cast<size_t>(FlowFilter::currentIndex)
                                  ? filter.window[FlowFilter::currentIndex].get()
                                  : nullptr;
    // The smaller count keeps i in range for both lists. A mismatch still does not pass:
    // createRotated refuses surplus slices, and its last check reports surplus maps.
    const int count = std::min(slices.size(), depthMaps.size());
    for (int i = 0; i < count; ++i) {
        const Slice& slice = slices[i];
        const CameraParameters a = datastorage->cameraParameters(slice.cameraA);
        const CameraParameters b = datastorage->cameraParameters(slice.cameraB);
        cl_mem flow = nullptr;
        cl_mem reverse = nullptr;
        if (i < mainFlowCount) {
            flow = filter.filteredFlow(i);
            reverse = filter.filteredFlow(slice.reverseIndex);
        } else if (centre != nullptr) {
            // The extras are numbered from 0: with 16 main flows, slice 18 reads extras[2]. An
            // extra slice's reverseIndex is used as it stands, so it must already count from the
            // first extra flow. An index out of range yields null.
            flow = centre->extras.value(i - mainFlowCount);
            reverse = centre->extras.value(slice.reverseIndex);
        }
        // A missing flow would only show as an invalid argument of the kernel.
        if (flow == nullptr || reverse == nullptr) {
            checkStitcherError(1, QStringLiteral("DepthCreator::calculateFromFlow"),
                               QStringLiteral("No flow for slice %1").arg(i));
        }
        const cl_float4 baseline = {{slice.baseline.x(), slice.baseline.y(), -slice.baseline.z(), 0.0f}};
        // The view is the camera's own angles plus the slice's turn. createRotated uses the same
        // sum for cameraA to turn the map back, so the two places must change together.
        const cl_float4 directionA = viewDirection(a.angles + slice.angles);
        const cl_float4 directionB = viewDirection(b.angles + slice.reverseAngles);
        flowToDepth(*kernels, size, flow, reverse, CameraParameters::lensDescriptor(a),
                    CameraParameters::lensDescriptor(b), 1.0f, maxDepth, 0, baseline, directionA, directionB,
                    depthMaps[i], 0);
    }
    // The order is fixed: createRotated uses up depthMaps, and fuseRotatedDepths uses up the
    // arrays made from them.
    createRotated();
    fuseRotatedDepths();
}

// Groups the depth maps by cameraA: one pass counts the layers each camera needs, the next makes
// the arrays, the last projects each map into its camera's fisheye view. With cameraA values 0, 1,
// 0, camera 0 gets two layers, filled from slices 0 and 2, and camera 1 gets one.
void DepthCreator::createRotated()
{
    const SliceLayout& layout = datastorage->sliceLayout();
    const QVector<Slice> slices = layout.slices + layout.extraSlices;
    if (slices.size() > depthMaps.size()) {
        checkStitcherCondition(false, QStringLiteral("Asked for more rotations than there are depth maps"));
    }
    const int cameras = parameters->inputImageCount;
    QVector<int> counts(std::max(cameras, 0), 0);
    for (const Slice& slice : slices) {
        // A slice with cameraA out of range gets no layer; its map is then never given back and
        // trips the check at the end of this method.
        if (slice.cameraA >= 0 && slice.cameraA < counts.size()) {
            ++counts[slice.cameraA];
        }
    }
    const size_t whole[2] = {static_cast<size_t>(width), static_cast<size_t>(height)};
    for (int c = 0; c < counts.size(); ++c) {
        if (counts[c] == 0) {
            // The null entry keeps the list index equal to the camera index; fuseRotatedDepths
            // skips it.
            rotatedDepths.append(nullptr);
            continue;
        }
        cl_mem array =
            newArray(depthFormat, whole[0], whole[1], static_cast<size_t>(counts[c]), "DepthCreator::createRotated");
        rotatedDepths.append(array);
        // The projection below covers only the lens window, so the rest of each layer must already
        // hold 0 for unknown.
        clearImageArray(*kernels, whole, array, 0, counts[c], 0.0f, 0);
    }
    for (int c = 0; c < counts.size(); ++c) {
        if (counts[c] == 0) {
            continue;
        }
        const CameraParameters camera = datastorage->cameraParameters(c);
        const LensDescriptor lens = CameraParameters::lensDescriptor(camera);
        const cl_float4 window = {
            {camera.circleOffsetX, camera.circleOffsetY, camera.circleScaleX, camera.circleScaleY}};
        int layer = 0;
        for (int j = 0; j < slices.size(); ++j) {
            if (slices[j].cameraA != c) {
                continue;
            }
            const QVector3D angles = camera.angles + slices[j].angles;
            reverseRotatedFisheyeImageArray(*kernels, whole, depthMaps[j], rotatedDepths[c], layer, lens, window,
                                            angles.x(), angles.y(), angles.z(), 0);
            // One map serves one slice, so it can go back right after its launch. The null marks
            // it as used for the check below.
            ResourceManager::releaseMemObject(depthMaps[j]);
            depthMaps[j] = nullptr;
            ++layer;
        }
    }
    for (cl_mem map : qAsConst(depthMaps)) {
        if (map != nullptr) {
            checkStitcherCondition(false, QStringLiteral("Depth-from-flow map was abandoned"));
        }
    }
}

void DepthCreator::fuseRotatedDepths()
{
    initializeOutput();
    const size_t whole[2] = {static_cast<size_t>(width), static_cast<size_t>(height)};
    for (int c = 0; c < rotatedDepths.size(); ++c) {
        if (rotatedDepths[c] != nullptr) {
            // Only cameras of a slice have layers, and those are below imageCount (see initializeFlow).
            fuseDepths(*kernels, whole, rotatedDepths[c], outputs.value(c), 0);
            // OpenCL deletes a released array only after the commands queued on it have finished,
            // so this may directly follow the launch.
            releaseArray(rotatedDepths[c]);
        } else {
            qCDebug(lcStitcher).nospace() << "Camera " << c + 1 << " didn't have any depth maps";
        }
    }
    rotatedDepths.clear();
}

// Tries 256 depths for each camera and carries the best match per pixel from step to step, at the
// scaled size. The cost is high: 8 cameras take 8 * 256 * 2 = 4096 launches for correlation and
// filter alone.
void DepthCreator::calculateFromSweep(const cl_mem* inputImages)
{
    // Only full or half size is accepted. width / 2 truncates while scaledWidth rounds, so an odd
    // width at scale 0.5 is refused: 1001 gives 501 against 500.
    if (scaledWidth != width / 2 && scaledWidth != width) {
        checkStitcherCondition(false, QStringLiteral("This scale not supported"));
    }
    const size_t scaled[2] = {static_cast<size_t>(scaledWidth), static_cast<size_t>(scaledHeight)};
    cl_mem array = newArray(colourFormat, scaled[0], scaled[1], static_cast<size_t>(imageCount),
                            "DepthCreator::calculateFromSweep");
    cl_mem correlation = nullptr;
    cl_mem best = nullptr;
    cl_mem nextBest = nullptr;
    // Returns the working images on a normal exit and on an exception alike. It holds the
    // addresses of the variables, not the handles, so it also sees images created after it and
    // stays right when best and nextBest are swapped. It must be declared after the variables it
    // points to, so that it is destroyed before them.
    struct GiveBack
    {
        cl_mem* array;
        cl_mem* images[3];
        ~GiveBack()
        {
            releaseArray(*array);
            for (cl_mem* image : images) {
                if (*image != nullptr) {
                    ResourceManager::releaseMemObject(*image);
                }
            }
        }
    } giveBack{&array, {&correlation, &best, &nextBest}};
    // Each input is first resampled into a plain image and then copied to its layer, as
    // clEnqueueCopyImage cannot scale.
    for (int i = 0; i < imageCount; ++i) {
        cl_int status = CL_SUCCESS;
        cl_mem temporary = newImage(colourFormat, scaled[0], scaled[1], "tempImage", &status);
        checkStitcherError(status, QStringLiteral("copyImage"), QString());
        try {
            kernels->copyImage(kernels->copyImageLinearKernel, scaled, inputImages[i], temporary, 1.0f, 0, 0, 0, 0, 0);
            copyLayer(temporary, array, static_cast<size_t>(i), scaled[0], scaled[1], true);
        } catch (...) {
            // giveBack does not know this image, so a failure has to return it here.
            ResourceManager::releaseMemObject(temporary);
            throw;
        }
        ResourceManager::releaseMemObject(temporary);
    }
    correlation = newImage(cl_image_format{CL_R, CL_FLOAT}, scaled[0], scaled[1], "correlationTexture");
    best = newImage(cl_image_format{CL_RG, CL_FLOAT}, scaled[0], scaled[1], "correlationTexture");
    nextBest = newImage(cl_image_format{CL_RG, CL_FLOAT}, scaled[0], scaled[1], "correlationTexture");
    initializeOutput();
    const size_t whole[2] = {static_cast<size_t>(width), static_cast<size_t>(height)};
    for (int i = 0; i < imageCount; ++i) {
        QElapsedTimer cameraTimer;
        cameraTimer.start();
        qCDebug(lcStitcher).nospace() << "Sweeping camera " << i;
        // Resets the running result for each camera; otherwise the previous camera's matches would
        // compete with this one's.
        kernels->clearImage(scaled, best, -1.0f, 0, 0, 0);
        for (int j = 0; j < 256; ++j) {
            QElapsedTimer stepTimer;
            stepTimer.start();
            const float depth = sweepDepth(j);
            depthCorrelation(*kernels, scaled, array, i, datastorage->lensBuffer(), datastorage->inversePoseBuffer(),
                             datastorage->poseBuffer(), imageCount, depth, correlation, 0);
            depthCorrelationFilter(*kernels, scaled, array, i, best, correlation, depth, nextBest, 0);
            // The filter reads best and writes nextBest, so the swap makes the newest result the
            // input of the next step. After the last step the final result is therefore in best,
            // whichever image that is.
            std::swap(best, nextBest);
            qCDebug(lcStitcher).nospace()
                << "Slice " << j << ": depth " << depth << "m finished in " << stepTimer.elapsed() << "ms";
        }
        // best has the scaled size, so at half scale this also enlarges it to full size.
        kernels->copyImage(kernels->copyImageLinearKernel, whole, best, outputs[i], 1.0f, 0, 0, 0, 0, 0);
        qCDebug(lcStitcher).nospace() << "Swept camera " << i << " in " << cameraTimer.elapsed() << "ms";
    }
}

// The caller owns the returned images, which no list of this object holds, and must give them back
// through ResourceManager. They follow the order of the input, and an empty input gives an empty
// list.
QVector<cl_mem> DepthCreator::createLogDepths(int w, int h, const QVector<cl_mem>& images)
{
    QVector<cl_mem> result;
    const size_t size[2] = {static_cast<size_t>(w), static_cast<size_t>(h)};
    for (cl_mem image : images) {
        cl_mem logImage = newImage(depthFormat, size[0], size[1], "DepthCreator::createLogDepths");
        result.append(logImage);
        linearToLog(*kernels, size, image, logImage, 0);
    }
    return result;
}

// Filters into a temporary image and copies the result back, so the kernel never reads the image
// it writes and the handles in outputs stay the same. guideImages needs an entry for each output,
// in camera order.
void DepthCreator::filterCameraDepths(const cl_mem* guideImages)
{
    if (outputs.isEmpty()) {
        checkStitcherCondition(false, QStringLiteral("Camera depths don't exist"));
    }
    const size_t whole[2] = {static_cast<size_t>(width), static_cast<size_t>(height)};
    cl_mem temporary = newImage(depthFormat, whole[0], whole[1], "DepthCreator::filterCameraDepths");
    try {
        for (int i = 0; i < outputs.size(); ++i) {
            spatialFilterDepths(*kernels, whole, outputs[i], guideImages[i], temporary, 2, 0);
            const size_t origin[3] = {0, 0, 0};
            const size_t region[3] = {whole[0], whole[1], 1};
            checkStitcherError(clEnqueueCopyImage(kernels->queues[0], temporary, outputs[i], origin, origin, region, 0,
                                                  nullptr, nullptr),
                               QStringLiteral("CopyImage"), QString());
        }
    } catch (...) {
        ResourceManager::releaseMemObject(temporary);
        throw;
    }
    ResourceManager::releaseMemObject(temporary);
}

// Uploads logarithmic depths for all cameras in one go and converts them to linear depths in
// outputs. It replaces the flow or sweep calculation, so outputs must be empty.
void DepthCreator::readFromImages(ImageSet& images)
{
    QVector<cl_mem> uploaded;
    const size_t whole[2] = {static_cast<size_t>(width), static_cast<size_t>(height)};
    try {
        for (int i = 0; i < imageCount; ++i) {
            cl_int status = CL_SUCCESS;
            // Appended before the status check, so the catch block also covers this entry; a null
            // one is skipped there.
            uploaded.append(newImage(depthFormat, whole[0], whole[1], "DepthCreator::readFromImages", &status));
            checkStitcherError(status, QStringLiteral("createImage2D"), QString());
        }
        images.upload(kernels, uploaded.constData(), whole[0], whole[1], static_cast<uint64_t>(imageCount));
        initializeOutput();
        for (int i = 0; i < imageCount; ++i) {
            logToLinear(*kernels, whole, uploaded[i], outputs[i], 0);
            ResourceManager::releaseMemObject(uploaded[i]);
            // Without the null, a failure on a later camera would make releaseList give this image
            // back twice.
            uploaded[i] = nullptr;
        }
    } catch (...) {
        releaseList(uploaded);
        throw;
    }
}

// Renders the panorama's two layers from all cameras' colours and depths. colourImages needs
// imageCount images of full input size. The layer lists are emptied only by releaseImages, which
// drops outputs as well, so a further render needs new depths first.
void DepthCreator::renderLayers(const cl_mem* colourImages)
{
    if (outputs.isEmpty()) {
        checkStitcherCondition(false, QStringLiteral("No depths generated"));
    }
    if (!colourLayers.isEmpty()) {
        checkStitcherCondition(false, QStringLiteral("Color layers already generated"));
    }
    if (!depthLayers.isEmpty()) {
        checkStitcherCondition(false, QStringLiteral("Depth layers already generated"));
    }
    // Must run before the arrays are replaced at the end, because it reads the previous render's
    // colours and depths from them.
    updateOcclusionCache(colourImages);
    const size_t panorama[2] = {static_cast<size_t>(parameters->panoramaOutputWidth),
                                static_cast<size_t>(parameters->panoramaOutputHeight)};
    for (int i = 0; i < 2; ++i) {
        colourLayers.append(newImage(depthFormat, panorama[0], panorama[1], "DepthCreator::renderLayers"));
        depthLayers.append(newImage(depthFormat, panorama[0], panorama[1], "DepthCreator::renderLayers"));
    }
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    cl_mem colours = newArray(colourFormat, w, h, static_cast<size_t>(imageCount), "DepthCreator::renderLayers");
    cl_mem depths = nullptr;
    try {
        // Made inside the try block so that colours is released if this creation fails; depths is
        // still null then.
        depths = newArray(depthFormat, w, h, static_cast<size_t>(imageCount), "DepthCreator::renderLayers");
        for (int i = 0; i < imageCount; ++i) {
            copyLayer(colourImages[i], colours, static_cast<size_t>(i), w, h, true);
            copyLayer(outputs[i], depths, static_cast<size_t>(i), w, h, true);
        }
        renderTwoLayerPanorama(*kernels, panorama, colours, depths, occlusionColourCache, occlusionDepthCache,
                               datastorage->lensBuffer(), datastorage->inversePoseBuffer(), datastorage->poseBuffer(),
                               imageCount, colourLayers[0], depthLayers[0], colourLayers[1], depthLayers[1], 0);
    } catch (...) {
        releaseArray(colours);
        releaseArray(depths);
        throw;
    }
    // The old arrays are replaced only after the launch has succeeded, so a failure leaves the
    // previous render's arrays in place for the cache.
    releaseArray(colourLayerArray);
    releaseArray(depthLayerArray);
    colourLayerArray = colours;
    depthLayerArray = depths;
}

// Carries the previous render into the occlusion caches, camera by camera, with the flow between
// its colours and the new ones. It reads outputs for the current depths, so these must exist once
// a previous render does.
void DepthCreator::updateOcclusionCache(const cl_mem* colourImages)
{
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    const size_t whole[2] = {w, h};
    if (occlusionColourCache == nullptr || occlusionDepthCache == nullptr) {
        if (occlusionColourCache == nullptr) {
            occlusionColourCache =
                newArray(depthFormat, w, h, static_cast<size_t>(imageCount), "DepthCreator::updateOcclusionCache");
        }
        if (occlusionDepthCache == nullptr) {
            occlusionDepthCache =
                newArray(depthFormat, w, h, static_cast<size_t>(imageCount), "DepthCreator::updateOcclusionCache");
        }
        // Both caches are cleared even if only one was missing, so colour and depth always start
        // together. The largest float puts the empty cache behind any real depth.
        clearImageArray(*kernels, whole, occlusionColourCache, 0, imageCount, 0.0f, 0);
        clearImageArray(*kernels, whole, occlusionDepthCache, 0, imageCount, std::numeric_limits<float>::max(), 0);
    }
    // Before the first render there is nothing to compare with, and the freshly cleared caches are
    // the result.
    if (colourLayerArray == nullptr) {
        return;
    }
    const Slice identity = datastorage->sliceLayout().identitySlice();
    for (int i = 0; i < imageCount; ++i) {
        cl_int status = CL_SUCCESS;
        cl_mem previous = newImage(colourFormat, w, h, "DepthCreator::updateOcclusionCache", &status);
        checkStitcherError(status, QStringLiteral("createImage2D"), QString());
        cl_mem forward = nullptr;
        cl_mem backward = nullptr;
        try {
            // The flow input takes single images, so the camera's layer is copied out of the array
            // first.
            copyLayer(previous, colourLayerArray, static_cast<size_t>(i), w, h, false);
            FlowCreator creator(0);
            creator.setResources(datastorage, kernels, parameters);
            // The identity slice keeps the camera's own view. The 0.5 must match the flowScale
            // passed to the kernel below, which has to relate flow positions to full-size pixels.
            creator.initializeFisheyeInput(previous, colourImages[i], identity, 0.5f);
            creator.calculateFlow(nullptr, 0, 1, 0, 0, 0, 0, true);
            // Takes the image out of creator, so that this method alone releases it and the second
            // calculateFlow starts with an empty flow member.
            forward = std::exchange(creator.flow, nullptr);
            // The swapped indexes give the flow in the opposite direction.
            creator.calculateFlow(nullptr, 1, 0, 0, 0, 0, 0, true);
            backward = std::exchange(creator.flow, nullptr);
            updateOcclusionCache(*kernels, whole, outputs.value(i), i, colourLayerArray, depthLayerArray, forward,
                                 backward, 0.5f, occlusionColourCache, occlusionDepthCache, 0);
        } catch (...) {
            // Either flow can still be null here, depending on which step failed.
            for (cl_mem image : {forward, backward, previous}) {
                if (image != nullptr) {
                    ResourceManager::releaseMemObject(image);
                }
            }
            throw;
        }
        ResourceManager::releaseMemObject(forward);
        ResourceManager::releaseMemObject(backward);
        ResourceManager::releaseMemObject(previous);
    }
}

// The launch has two dimensions, width and height; the range of layers goes in as arguments, so
// one launch clears them all.
void DepthCreator::clearImageArray(Kernels& kernels, const size_t* globalSize, cl_mem array, int firstLayer,
                                   int layerCount, float value, int queue)
{
    KernelArguments args(kernels, kernels.clearImageArrayKernel, KERNEL_LAUNCH_LABEL(DepthCreator, clearImageArray));
    args << array << firstLayer << layerCount << value;
    args.launch(queue, 2, globalSize);
}

void DepthCreator::depthCorrelation(Kernels& kernels, const size_t* globalSize, cl_mem images, int camera,
                                    cl_mem lenses, cl_mem inversePoses, cl_mem poses, int count, float depth,
                                    cl_mem correlation, int queue)
{
    KernelArguments args(kernels, kernels.depthCorrelationKernel, KERNEL_LAUNCH_LABEL(DepthCreator, depthCorrelation));
    args << images << camera << lenses << inversePoses << poses << count << depth << correlation;
    args.launch(queue, 2, globalSize);
}

// best and bestOut must be different images; calculateFromSweep alternates two for this.
void DepthCreator::depthCorrelationFilter(Kernels& kernels, const size_t* globalSize, cl_mem images, int camera,
                                          cl_mem best, cl_mem correlation, float depth, cl_mem bestOut, int queue)
{
    KernelArguments args(kernels, kernels.depthCorrelationFilterKernel,
                         KERNEL_LAUNCH_LABEL(DepthCreator, depthCorrelationFilter));
    args << images << camera << best << correlation << depth << bestOut;
    args.launch(queue, 2, globalSize);
}

void DepthCreator::flowToDepth(Kernels& kernels, const size_t* globalSize, cl_mem flow, cl_mem reverseFlow,
                               const LensDescriptor& lensA, const LensDescriptor& lensB, float factor, float maxDepth,
                               int tolerance, const cl_float4& baseline, const cl_float4& directionA,
                               const cl_float4& directionB, cl_mem depth, int queue)
{
    KernelArguments args(kernels, kernels.flowToDepthKernel, KERNEL_LAUNCH_LABEL(DepthCreator, flowToDepth));
    args << flow << reverseFlow << lensA << lensB << factor << maxDepth << tolerance << baseline << directionA
         << directionB << depth;
    args.launch(queue, 2, globalSize);
}

void DepthCreator::fuseDepths(Kernels& kernels, const size_t* globalSize, cl_mem layers, cl_mem destination, int queue)
{
    KernelArguments args(kernels, kernels.fuseDepthsKernel, KERNEL_LAUNCH_LABEL(DepthCreator, fuseDepths));
    args << layers << destination;
    args.launch(queue, 2, globalSize);
}

void DepthCreator::linearToLog(Kernels& kernels, const size_t* globalSize, cl_mem source, cl_mem destination, int queue)
{
    KernelArguments args(kernels, kernels.linearToLogKernel, KERNEL_LAUNCH_LABEL(DepthCreator, linearToLog));
    args << source << destination;
    args.launch(queue, 2, globalSize);
}

void DepthCreator::logToLinear(Kernels& kernels, const size_t* globalSize, cl_mem source, cl_mem destination, int queue)
{
    KernelArguments args(kernels, kernels.logToLinearKernel, KERNEL_LAUNCH_LABEL(DepthCreator, logToLinear));
    args << source << destination;
    args.launch(queue, 2, globalSize);
}

void DepthCreator::renderTwoLayerPanorama(Kernels& kernels, const size_t* globalSize, cl_mem colours, cl_mem depths,
                                          cl_mem colourCache, cl_mem depthCache, cl_mem lenses, cl_mem inversePoses,
                                          cl_mem poses, int count, cl_mem colour0, cl_mem depth0, cl_mem colour1,
                                          cl_mem depth1, int queue)
{
    KernelArguments args(kernels, kernels.renderTwoLayerPanoramaKernel,
                         KERNEL_LAUNCH_LABEL(DepthCreator, renderTwoLayerPanorama));
    args << colours << depths << colourCache << depthCache << lenses << inversePoses << poses << count << colour0
         << depth0 << colour1 << depth1;
    args.launch(queue, 2, globalSize);
}

// Projects one depth map back into a single layer of a camera's array. window holds fractions of
// the full size, as offset x, y and scale x, y. The launch covers the window only, so pixels
// outside it keep what the layer held before.
void DepthCreator::reverseRotatedFisheyeImageArray(Kernels& kernels, const size_t* globalSize, cl_mem depthMap,
                                                   cl_mem layers, int layer, const LensDescriptor& lens,
                                                   const cl_float4& window, float yaw, float pitch, float roll,
                                                   int queue)
{
    const float w = static_cast<float>(globalSize[0]);
    const float h = static_cast<float>(globalSize[1]);
    // Passed to the kernel as one argument, so the order and types of its fields are part of the
    // kernel's interface.
    struct Window
    {
        float x;
        float y;
        cl_int width;
        cl_int height;
    };
    // With a full width of 2000, an offset of 0.25 and a scale of 0.5, the window starts at x =
    // 500 and is 1000 pixels wide.
    const Window record{w * window.s[0], h * window.s[1], static_cast<cl_int>(w * window.s[2]),
                        static_cast<cl_int>(h * window.s[3])};
    // Truncated from the same products as the record, so the launched range and the width and
    // height told to the kernel agree.
    const size_t size[2] = {static_cast<size_t>(w * window.s[2]), static_cast<size_t>(h * window.s[3])};
    KernelArguments args(kernels, kernels.reverseRotatedFisheyeImageArrayKernel,
                         KERNEL_LAUNCH_LABEL(DepthCreator, reverseRotatedFisheyeImageArray));
    args << depthMap << layers << lens << record << layer << Kernels::inverseRotationQuaternion(yaw, pitch, roll);
    args.launch(queue, 2, size);
}

void DepthCreator::spatialFilterDepths(Kernels& kernels, const size_t* globalSize, cl_mem depth, cl_mem guide,
                                       cl_mem destination, int radius, int queue)
{
    KernelArguments args(kernels, kernels.spatialFilterDepthsKernel,
                         KERNEL_LAUNCH_LABEL(DepthCreator, spatialFilterDepths));
    args << depth << guide << destination << radius;
    args.launch(queue, 2, globalSize);
}

// Launch behind the one-argument overload. The previous and cache arrays hold all cameras, and
// camera selects the layer, while currentDepth and the two flows belong to that camera alone.
void DepthCreator::updateOcclusionCache(Kernels& kernels, const size_t* globalSize, cl_mem currentDepth, int camera,
                                        cl_mem previousColours, cl_mem previousDepths, cl_mem forwardFlow,
                                        cl_mem backwardFlow, float flowScale, cl_mem colourCache, cl_mem depthCache,
                                        int queue)
{
    KernelArguments args(kernels, kernels.updateOcclusionCacheKernel,
                         KERNEL_LAUNCH_LABEL(DepthCreator, updateOcclusionCache));
    args << currentDepth << camera << previousColours << previousDepths << forwardFlow << backwardFlow << flowScale
         << colourCache << depthCache;
    args.launch(queue, 2, globalSize);
}
