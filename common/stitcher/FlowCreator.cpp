/*
 * Prepares the two fisheye views of a camera pair, has FisheyeFlowEstimator compute the flow
 * between them and keeps the result in flow. After setResources, initializeFisheyeInput fills the
 * inputs, the slices and the estimation size; calculateFlow then crops the inputs, estimates and
 * pads the result, either on the calling thread or as an AsyncFlowCreator job on a pool. The
 * margins scaled by prepareCrop are shared state that uncropFlow reads afterwards.
 * createPackedImage and unpackFlow form a pair that brings two column ranges together and puts
 * their flow back.
 */
#include "FlowCreator.h"
#include "KernelArguments.h"

#include "CameraParameters.h"
#include "Datastorage.h"
#include "FisheyeFlowEstimator.h"
#include "Kernels.h"
#include "ResourceManager.h"
#include "StitcherException.h"
#include "StitcherLogging.h"
#include "StitcherParameters.h"

#include <QDebug>
#include <QThreadPool>
#include <exception>

FlowCreator::FlowCreator(int32_t queueIndex)
    : queueIndex(queueIndex)
{
}

FlowCreator::~FlowCreator()
{
    for (cl_mem input : inputs) {
        ResourceManager::releaseMemObject(input);
    }
    inputs.clear();
    slices.clear();
}

void FlowCreator::setResources(Datastorage* datastorage, Kernels* kernels, StitcherParameters* parameters)
{
    this->datastorage = datastorage;
    this->kernels = kernels;
    this->parameters = parameters;
}

cl_mem FlowCreator::newImage(cl_channel_order order, size_t width, size_t height, const char* label)
{
    const cl_image_format format{order, CL_HALF_FLOAT};
    cl_int status = CL_SUCCESS;
    return ResourceManager::createImage2D(kernels->context, CL_MEM_READ_WRITE, &format, width, height, 0, nullptr,
                                          &status, QString::fromLatin1(label));
}

void FlowCreator::releaseInputs(int count)
{
    for (cl_mem input : inputs) {
        ResourceManager::releaseMemObject(input);
    }
    inputs.clear();
    slices.clear();
    // The lists come back with count null images and default slices, so callers can assign by
    // index.
    for (int i = 0; i < count; ++i) {
        inputs.append(nullptr);
        slices.append(Slice());
    }
}

void FlowCreator::initializeFisheyeInput(cl_mem imageA, cl_mem imageB, const Slice& slice, float scale)
{
    releaseInputs(2);
    this->scale = scale;
    const CameraParameters cameraA = datastorage->cameraParameters(slice.cameraA);
    const CameraParameters cameraB = datastorage->cameraParameters(slice.cameraB);
    // Camera A's circle sets the size of both views, whatever camera B's is, because the masking
    // and the flow need images of equal size. Fractions are dropped: size 1001 at scale 0.5 is
    // estimated at 500.
    fisheyeSize = static_cast<int32_t>(cameraA.circleDiameter);
    estimationWidth = static_cast<uint64_t>(static_cast<float>(fisheyeSize) * scale);
    estimationHeight = estimationWidth;
    const char* label = "FlowCreator::initializeFisheyeInput";
    const size_t S = static_cast<size_t>(fisheyeSize);
    inputs[0] = newImage(CL_RGBA, S, S, label);
    inputs[1] = newImage(CL_RGBA, S, S, label);
    slices[0] = slice;
    slices[1] = slice;
    const QVector3D anglesA = cameraA.angles + slice.angles;
    const QVector3D anglesB = cameraB.angles + slice.reverseAngles;
    const size_t global[2] = {S, S};
    rotatedFisheyeImage(*kernels, global, imageA, inputs[0], CameraParameters::lensDescriptor(cameraA), anglesA.x(),
                        anglesA.y(), anglesA.z(), queueIndex);
    rotatedFisheyeImage(*kernels, global, imageB, inputs[1], CameraParameters::lensDescriptor(cameraB), anglesB.x(),
                        anglesB.y(), anglesB.z(), queueIndex);
    // Each view keeps only what the other sees too.
    cl_mem masked = newImage(CL_RGBA, S, S, label);
    kernels->maskImage(global, inputs[0], inputs[1], masked, queueIndex);
    // Once masked exists, the old image of A is free to become the target for B's masked view,
    // which saves an allocation. The second launch therefore has to take the masked A from
    // inputs[0] as its mask, since a kernel cannot read the image it writes.
    cl_mem original = inputs[0];
    inputs[0] = masked;
    kernels->maskImage(global, inputs[1], inputs[0], original, queueIndex);
    // Only the unmasked B is left over; the other two images now belong to inputs.
    ResourceManager::releaseMemObject(inputs[1]);
    inputs[1] = original;
}

cl_mem FlowCreator::createCroppedImage(cl_mem image, int left, int right, int bottom, int top)
{
    // The margins of an axis must add up to less than fisheyeSize, as a negative difference would
    // turn into a huge size_t. Size 1000 with left 50 and right 30 gives 920 columns, read from
    // column 50 on.
    const size_t w = static_cast<size_t>(fisheyeSize - left - right);
    const size_t h = static_cast<size_t>(fisheyeSize - bottom - top);
    cl_mem cropped = newImage(CL_RGBA, w, h, "FlowCreator::createCroppedImage");
    const size_t global[2] = {w, h};
    kernels->cropImage(global, image, cropped, 1.0f, left, bottom, 0, 0, queueIndex);
    return cropped;
}

void FlowCreator::prepareCrop(int left, int right, int bottom, int top, float scale)
{
    if (left <= 0 && right <= 0 && bottom <= 0 && top <= 0) {
        // Without margins the flow keeps the estimation size: scaled margins of an earlier job
        // must not widen it.
        scaledLeftMargin = 0;
        scaledRightMargin = 0;
        scaledBottomMargin = 0;
        scaledTopMargin = 0;
        return;
    }
    // Each value is truncated by itself, so the parts can add up to less than the scaled whole:
    // size 1000 with margins 51 and 31 at scale 0.5 gives 459 + 25 + 15 = 499, not 500.
    estimationWidth = static_cast<uint64_t>(static_cast<float>(fisheyeSize - left - right) * scale);
    estimationHeight = static_cast<uint64_t>(static_cast<float>(fisheyeSize - bottom - top) * scale);
    scaledLeftMargin = static_cast<int32_t>(static_cast<float>(left) * scale);
    scaledRightMargin = static_cast<int32_t>(static_cast<float>(right) * scale);
    scaledBottomMargin = static_cast<int32_t>(static_cast<float>(bottom) * scale);
    scaledTopMargin = static_cast<int32_t>(static_cast<float>(top) * scale);
}

void FlowCreator::uncropFlow(size_t width, size_t height)
{
    if (scaledLeftMargin <= 0 && scaledRightMargin <= 0 && scaledBottomMargin <= 0 && scaledTopMargin <= 0) {
        return;
    }
    const size_t W = width + static_cast<size_t>(scaledLeftMargin + scaledRightMargin);
    const size_t H = height + static_cast<size_t>(scaledBottomMargin + scaledTopMargin);
    cl_mem out = newImage(CL_RG, W, H, "FlowCreator::uncropFlow");
    const size_t whole[2] = {W, H};
    // A new image has no defined content and the copy below leaves the margins alone, so this is
    // what gives them zero flow.
    kernels->clearImage(whole, out, 0.0f, 0, 0, queueIndex);
    const size_t part[2] = {width, height};
    kernels->cropImage(part, flow, out, 1.0f, 0, 0, scaledLeftMargin, scaledBottomMargin, queueIndex);
    ResourceManager::releaseMemObject(flow);
    flow = out;
    flowWidth = W;
    flowHeight = H;
}

void FlowCreator::createFisheyeSeamAreaMask(cl_mem image, size_t width, size_t height, int a, int b)
{
    const QVector<float>& L = parameters->leftAngles;
    const QVector<float>& R = parameters->rightAngles;
    const float yawA = slices[a].angles.x();
    const float yawB = slices[b].reverseAngles.x();
    // The fallback when no entry tried in the loop fits. It is the last index that still has a
    // successor, which is needed because i + 1 is read below.
    int i = L.size() - 2;
    for (int j = 0; j + 2 < L.size() && j < R.size(); ++j) {
        // Picks the entry whose open interval from R[j] to L[j] holds the negated yaw. With R[j]
        // -40 and L[j] 10, a yaw of 20 is looked up as -20 and fits.
        if (R[j] < -yawA && -yawA < L[j]) {
            i = j;
            break;
        }
    }
    // A list of fewer than two angles would leave a negative index. QVector::value gives 0 past
    // the end, so short lists are not read out of bounds below.
    i = std::max(i, 0);
    // Adds or takes one full turn at most, which is enough for sums within 540 degrees either way:
    // 183 becomes -177.
    auto wrap = [](float v) { return v < -180.0f ? v + 360.0f : (v > 180.0f ? v - 360.0f : v); };
    // The span between two neighbouring entries is widened by 2 degrees at both ends.
    const cl_float4 angles = {{wrap(yawA + R.value(i) - 2.0f), wrap(yawA + R.value(i + 1) + 2.0f),
                               wrap(yawB + L.value(i) - 2.0f), wrap(yawB + L.value(i + 1) + 2.0f)}};
    cl_float4 limits = {{0.0f, 0.0f, 180.0f, 180.0f}};
    if (parameters->topStitchOption == 10) {
        // Fractions of the half turn become degrees, so 0.1 gives 18. The high value comes first,
        // here and at the bottom.
        limits.s[0] = parameters->topStripBlendHigh * 180.0f;
        limits.s[1] = parameters->topStripBlendLow * 180.0f;
    }
    if (parameters->bottomStitchOption == 10) {
        limits.s[2] = parameters->bottomStripBlendHigh * 180.0f;
        limits.s[3] = parameters->bottomStripBlendLow * 180.0f;
    }
    const size_t global[2] = {width, height};
    kernels->seamAreaFisheyeMask(global, angles, limits, parameters->flowFOV, image, 0);
}

cl_mem FlowCreator::createMaskedRotatedImage(int a, int b)
{
    const size_t S = static_cast<size_t>(fisheyeSize);
    cl_mem mask = newImage(CL_RGBA, S, S, "FlowCreator::createMaskedRotatedImage");
    createFisheyeSeamAreaMask(mask, S, S, a, b);
    cl_mem out = newImage(CL_RGBA, S, S, "FlowCreator::createMaskedRotatedImage");
    const size_t global[2] = {S, S};
    // The result is view a limited to the seam area. calculateFlow uses it as a mask, not as an
    // image to match.
    kernels->maskImage(global, inputs[a], mask, out, 0);
    ResourceManager::releaseMemObject(mask);
    return out;
}

cl_mem FlowCreator::createPackedImage(cl_mem image, int gap, int x0, int x1, int x2, int x3)
{
    const size_t S = static_cast<size_t>(fisheyeSize);
    cl_mem packed = newImage(CL_RGBA, S, S, "FlowCreator::createPackedImage");
    const size_t whole[2] = {S, S};
    kernels->clearImage(whole, packed, 0.0f, 0, 0, queueIndex);
    const int half = fisheyeSize / 2;
    // An empty part has nothing to copy (and no launch of no work items).
    if (x1 > x0) {
        const size_t part[2] = {static_cast<size_t>(x1 - x0), S};
        // The first part ends gap columns before the centre and the second starts gap columns
        // after it. With S 1000 and gap 10, columns 100 to 300 land at 290 to 490, and columns 700
        // to 900 at 510 to 710. Each part has to fit into its half less the gap.
        kernels->copyPixels(part, image, packed, 1.0f, x0, 0, half - gap - (x1 - x0), 0, queueIndex);
    }
    if (x3 > x2) {
        const size_t part[2] = {static_cast<size_t>(x3 - x2), S};
        kernels->copyPixels(part, image, packed, 1.0f, x2, 0, half + gap, 0, queueIndex);
    }
    return packed;
}

void FlowCreator::unpackFlow(int gap, int x0, int x1, int x2, int x3)
{
    if (flow == nullptr) {
        return;
    }
    size_t W = 0;
    size_t H = 0;
    // The size comes from the flow image itself, so gap and x0 to x3 must be given in flow pixels,
    // not in pixels of the fisheye input.
    clGetImageInfo(flow, CL_IMAGE_WIDTH, sizeof(W), &W, nullptr);
    clGetImageInfo(flow, CL_IMAGE_HEIGHT, sizeof(H), &H, nullptr);
    cl_mem out = newImage(CL_RG, W, H, "FlowCreator::unpackFlow");
    const size_t whole[2] = {W, H};
    kernels->clearImage(whole, out, 0.0f, 0, 0, queueIndex);
    const int half = static_cast<int>(W / 2);
    if (x1 > x0) {
        const size_t part[2] = {static_cast<size_t>(x1 - x0), H};
        // Uses the offsets of createPackedImage with source and destination swapped. Columns
        // outside both parts keep the zero flow from the clearing.
        kernels->copyPixels(part, flow, out, 1.0f, half - gap - (x1 - x0), 0, x0, 0, queueIndex);
    }
    if (x3 > x2) {
        const size_t part[2] = {static_cast<size_t>(x3 - x2), H};
        kernels->copyPixels(part, flow, out, 1.0f, half + gap, 0, x2, 0, queueIndex);
    }
    ResourceManager::releaseMemObject(flow);
    flow = out;
}

void FlowCreator::calculateFlow(cl_mem mask, int a, int b, int32_t d0, int32_t d1, int32_t d2, int32_t d3,
                                bool noTopBottom)
{
    errorCode = 0;
    const int left = parameters->leftInputMargin;
    const int right = parameters->rightInputMargin;
    const int bottom = noTopBottom ? 0 : parameters->bottomInputMargin;
    const int top = noTopBottom ? 0 : parameters->topInputMargin;
    const char* label = "FlowCreator::calculateFlow";
    const size_t S = static_cast<size_t>(fisheyeSize);
    const size_t square[2] = {S, S};
    // Stays null without seamAreaMasks, even if the caller gave a mask; the estimator then masks
    // with view A itself.
    cl_mem croppedMask = nullptr;
    if (parameters->seamAreaMasks) {
        cl_mem rotated = createMaskedRotatedImage(a, b);
        if (mask != nullptr) {
            cl_mem one = newImage(CL_RGBA, S, S, label);
            cl_mem combined = newImage(CL_RGBA, S, S, label);
            // Resamples the mask to S x S, the size at which it is combined with the rotated view.
            kernels->copyImage(kernels->copyImageLinearKernel, square, mask, one, 1.0f, 0, 0, 0, 0, queueIndex);
            kernels->maskImage(kernels->maskImageCL_RmaskKernel, square, rotated, one, combined, 0);
            croppedMask = createCroppedImage(combined, left, right, bottom, top);
            ResourceManager::releaseMemObject(one);
            ResourceManager::releaseMemObject(combined);
        } else {
            croppedMask = createCroppedImage(rotated, left, right, bottom, top);
        }
        ResourceManager::releaseMemObject(rotated);
    }
    cl_mem croppedA = createCroppedImage(inputs[a], left, right, bottom, top);
    cl_mem croppedB = createCroppedImage(inputs[b], left, right, bottom, top);
    // Has to run before the estimator, which takes the estimation size set here, and before
    // uncropFlow, which takes the scaled margins. The cropped images themselves stay at full
    // resolution; the estimator's pyramid scales them down.
    prepareCrop(left, right, bottom, top, scale);
    FisheyeFlowEstimator estimator(0);
    estimator.setResources(datastorage, kernels, parameters);
    const Slice& slice = a == 0 ? slices[0] : slices[1];
    ResourceManager::releaseMemObject(flow);
    flow = estimator.calculateFlow(croppedMask, croppedA, croppedB, estimationWidth, estimationHeight, d0, d1, d2, d3,
                                   slice);
    ResourceManager::releaseMemObject(croppedMask);
    ResourceManager::releaseMemObject(croppedA);
    ResourceManager::releaseMemObject(croppedB);
    uncropFlow(estimationWidth, estimationHeight);
    errorCode = 0;
}

void FlowCreator::calculateFlowAsync(QThreadPool* pool, cl_mem mask, int a, int b, int32_t d0, int32_t d1, int32_t d2,
                                     int32_t d3, bool noTopBottom)
{
    // The job holds plain pointers, so this FlowCreator and the mask must outlive it.
    auto* job = new AsyncFlowCreator(this, mask, a, b, d0, d1, d2, d3, noTopBottom);
    // Must be set before start, since the pool may run and delete the job at once.
    job->setAutoDelete(true);
    pool->start(job, 0);
}

AsyncFlowCreator::AsyncFlowCreator()
{
    setAutoDelete(true);
}

AsyncFlowCreator::AsyncFlowCreator(FlowCreator* creator, cl_mem mask, int a, int b, int32_t d0, int32_t d1, int32_t d2,
                                   int32_t d3, bool noTopBottom)
    : creator(creator)
    , mask(mask)
    , a(a)
    , b(b)
    , d{d0, d1, d2, d3}
    , noTopBottom(noTopBottom)
{
    setAutoDelete(true);
}

void AsyncFlowCreator::run()
{
    // A default-constructed job has no creator and does nothing.
    if (creator == nullptr) {
        return;
    }
    // No exception may leave run, because the pool's thread would not handle it. calculateFlow
    // sets errorCode to 0 when it begins and when it succeeds, so a non-zero code afterwards comes
    // from this job.
    try {
        creator->calculateFlow(mask, a, b, d[0], d[1], d[2], d[3], noTopBottom);
    } catch (const StitcherException& e) {
        qCDebug(lcStitcher).noquote() << "Async stitcherException! " << e.code;
        creator->errorCode = e.code;
    } catch (const std::exception& e) {
        qCDebug(lcStitcher).noquote() << "Async exception! " << e.what();
        creator->errorCode = 1;
    }
}

void FlowCreator::rotatedFisheyeImage(Kernels& kernels, const size_t* globalSize, cl_mem source, cl_mem destination,
                                      const LensDescriptor& lens, float yaw, float pitch, float roll, int queue)
{
    KernelArguments args(kernels, kernels.rotatedFisheyeImageKernel,
                         KERNEL_LAUNCH_LABEL(FlowCreator, rotatedFisheyeImage));
    args << source << destination << lens << Kernels::rotationQuaternion(yaw, pitch, roll);
    // Its groups take their rays' Newton steps together; bounded by its destination, so the
    // global size may be rounded up to whole groups.
    const TileGroup group = kernels.tileGroup(kernels.rotatedFisheyeImageKernel, globalSize, true);
    // The global and the local size come from the same TileGroup and belong together: the rounding
    // only fits that group size.
    args.launch(queue, 2, group.global, group.localSize());
}
