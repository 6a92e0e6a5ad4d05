/*
 * Smooths the flow images of a nine-frame window over time and decides which flows of a new frame
 * can be copied instead of computed. detectChanges turns the window's grey views into blurred
 * change masks; changeAreaBasedLogic, through changeAnalysis, combines them with the seam areas
 * and sets the skip flags. processFrames runs the filter that smoothing selects, or passes the
 * current flows through when too few frames are valid; both ways end in filteredFlows. The two
 * paths share the per-flow images that initialize makes once. With smoothing 3, bufferInputImages
 * has to follow processFrames, so that the next frame finds the previous camera images.
 */
#include "FlowFilter.h"
#include "KernelArguments.h"

#include "CameraParameters.h"
#include "Datastorage.h"
#include "FastBlur.h"
#include "FlowCreator.h"
#include "FlowFilterBackground.h"
#include "FlowFrame.h"
#include "Kernels.h"
#include "ResourceManager.h"
#include "StitcherException.h"
#include "StitcherLogging.h"
#include "StitcherParameters.h"

#include <QDebug>
#include <QString>
#include <algorithm>

namespace {

// Used for the temporal states and for the scratch image copied into them: clEnqueueCopyImage
// converts nothing, so both sides need the same format.
constexpr cl_image_format stateFormat{CL_RGBA, CL_FLOAT};
// The kept camera images are filled by clEnqueueCopyImage, so the images given to
// bufferInputImages must have this format too.
constexpr cl_image_format cameraFormat{CL_RGBA, CL_HALF_FLOAT};

void release(cl_mem& mem)
{
    ResourceManager::releaseMemObject(mem);
    mem = nullptr;
}

void releaseAll(QVector<cl_mem>& list)
{
    for (cl_mem& mem : list) {
        release(mem);
    }
}

// Stores image into entry index, giving back what the entry held (the frame owns its images).
void replaceEntry(QVector<cl_mem>& list, int index, cl_mem image)
{
    // Growing fills with null: storing at index 3 in a list of one leaves entries 1 and 2 null.
    if (list.size() <= index) {
        list.resize(index + 1);
    }
    // Storing the image an entry already holds must not give it back, or the list would keep a
    // handle it no longer owns.
    if (list[index] != image) {
        ResourceManager::releaseMemObject(list[index]);
    }
    list[index] = image;
}

} // namespace

// The filter type and smoothing are copied here, so later changes to the parameters do not reach
// this filter. smoothing also decides which images initialize makes and the destructor releases,
// so it has to keep its value for the filter's lifetime.
FlowFilter::FlowFilter(Datastorage* datastorage, Kernels* kernels, StitcherParameters* parameters)
    : filterType(parameters->flowFilterType)
    , smoothing(parameters->flowFilterSmoothing)
    , datastorage(datastorage)
    , kernels(kernels)
    , parameters(parameters)
{
    background = std::make_unique<FlowFilterBackground>(datastorage, kernels, parameters);
}

FlowFilter::~FlowFilter()
{
    // The background model was handed this filter in initialize, so it goes first, while the
    // window and the images still exist.
    background.reset();
    window.clear();
    releaseAll(filteredFlows);
    releaseAll(changeMasks);
    // Mirrors initialize: temporal states are made only with smoothing 3, reference flows only
    // with the other values.
    if (smoothing != 3) {
        releaseAll(referenceFlows);
    } else {
        releaseAll(temporalStates);
    }
    changedFlags.clear();
    releaseAll(previousImages);
}

// The images come from the resource manager, so they go back through release and not through
// clReleaseMemObject.
cl_mem FlowFilter::newImage(const cl_image_format& format, size_t w, size_t h, const char* label, cl_mem_flags flags)
{
    cl_int status = CL_SUCCESS;
    return ResourceManager::createImage2D(kernels->context, flags, &format, w, h, 0, nullptr, &status,
                                          QString::fromLatin1(label));
}

cl_mem FlowFilter::windowFlow(int index, int b) const
{
    // An index outside the window or an empty slot gives null, and value gives null for a b beyond
    // the frame's flows, so callers need no range checks of their own.
    if (index < 0 || static_cast<size_t>(index) >= window.size() || !window[index]) {
        return nullptr;
    }
    return window[index]->flows.value(b);
}

void FlowFilter::addFrame(FlowFrame* frame)
{
    window.emplace_back(frame);
    // The tenth frame pushes out the one at index 0 and moves the others down by one: the frame
    // that was at 5 is now the current one at 4.
    if (window.size() > static_cast<size_t>(windowSize)) {
        window.erase(window.begin());
    }
}

// Advances the window without a new frame: the order 0, 1, ... 8 becomes 1, ... 8, 0. Nothing is
// deleted, so the oldest frame object takes the newest place with its old contents. Only allowed
// in caching mode.
void FlowFilter::recycleFrame()
{
    if (!cachingMode) {
        checkStitcherError(1, QStringLiteral("Recycling frame in non caching mode"), QString());
    }
    if (!window.empty()) {
        std::rotate(window.begin(), window.begin() + 1, window.end());
    }
}

int FlowFilter::validFrameCount() const
{
    return static_cast<int>(
        std::count_if(window.begin(), window.end(), [](const auto& frame) { return frame && frame->flowsValid; }));
}

void FlowFilter::initialize(Kernels* kernels, int flowCount)
{
    // detectChanges and processFrames both call this, and only the first call has an effect: the
    // number of flows and the size of the images stay as they were then.
    if (initialized) {
        return;
    }
    initialized = true;
    // The change detection can come first, before a filtered frame set the size: the window's
    // frames know it from their own initialisation.
    if (width == 0 || height == 0) {
        for (const auto& frame : window) {
            if (frame && frame->width != 0 && frame->height != 0) {
                width = frame->width;
                height = frame->height;
                break;
            }
        }
    }
    // QVector::fill takes a size of -1 as "keep the present size", so a negative count is turned
    // into zero first.
    flowCount = std::max(flowCount, 0);
    filteredFlows.fill(nullptr, flowCount);
    changeMasks.fill(nullptr, flowCount);
    if (smoothing != 3) {
        referenceFlows.fill(nullptr, flowCount);
    } else {
        temporalStates.fill(nullptr, flowCount);
    }
    changedFlags.fill(false, filteredFlows.size());
    const char* label = "FlowFilter::initialize";
    const size_t size[2] = {width, height};
    for (int i = 0; i < flowCount; ++i) {
        filteredFlows[i] = newImage(flowFilterFlowFormat, width, height, label, CL_MEM_READ_WRITE);
        if (smoothing != 3) {
            referenceFlows[i] = newImage(flowFilterFlowFormat, width, height, label, CL_MEM_READ_WRITE);
        }
        changeMasks[i] = newImage(flowFilterMaskFormat, width, height, label, CL_MEM_READ_WRITE);
        // A new image's contents are undefined, and processFrames may use the mask before any
        // detection has written it. Zero is the opposite of the 1.0 that detectChanges writes for
        // "changed".
        this->kernels->clearImage(size, changeMasks[i], 0.0f, 0, 0, 0);
        if (smoothing == 3) {
            temporalStates[i] = newImage(stateFormat, width, height, label, CL_MEM_READ_WRITE);
            // The first temporal pass is given the state before any pass has written it, so it
            // must start from zeros.
            kernels->clearImage(size, temporalStates[i], 0.0f, 0, 0, 0);
        }
    }
    // Comes last because the background model gets this filter itself, with its size and images by
    // then in place.
    background->initialize(flowCount, this);
}

// Writes one mask per flow, flow j from grey view j of all nine frames. With fewer than five
// frames there is no current one, and the masks stay as they are.
void FlowFilter::detectChanges(int noiseLevel)
{
    if (window.size() <= static_cast<size_t>(currentIndex) || !window[currentIndex]) {
        return;
    }
    initialize(kernels, window[currentIndex]->flows.size());
    // Maps a level on a 0 to 255 scale to 0 to 1: a noise level of 51 gives a threshold of 0.2.
    const float threshold = static_cast<float>(noiseLevel) / 255.0f;
    const size_t size[2] = {width, height};
    for (int j = 0; j < changeMasks.size(); ++j) {
        cl_mem grey[windowSize] = {};
        // A window that is still filling up is incomplete from the start; otherwise the loop stops
        // at the first frame without a grey view for this flow, so the kernel gets nine images or
        // is not launched.
        bool complete = window.size() == static_cast<size_t>(windowSize);
        for (int f = 0; complete && f < windowSize; ++f) {
            grey[f] = window[f] ? window[f]->grayImages.value(j) : nullptr;
            complete = grey[f] != nullptr;
        }
        if (!complete) {
            // Without every grey view there is no telling that the scene stood still: the flow
            // counts as changed, so it is computed rather than copied.
            kernels->clearImage(size, changeMasks[j], 1.0f, 0, 0, 0);
            continue;
        }
        changeFilter(*kernels, size, grey[0], grey[1], grey[2], grey[3], grey[4], grey[5], grey[6], grey[7], grey[8],
                     changeMasks[j], threshold, 0);
        // The blur grows with the longer side, by 0.032 * 1.5 = 0.048 of it: 1000 pixels give a
        // sigma of 48.
        const float sigma = static_cast<float>(std::max(width, height)) * 0.032f * 1.5f;
        FastBlur blur;
        cl_mem blurred = blur.blur(kernels, changeMasks[j], sigma, width, height, flowFilterMaskFormat);
        // After the swap the list holds the blurred mask and the local variable the sharp one,
        // which is then given back; the list keeps one image per flow.
        std::swap(blurred, changeMasks[j]);
        ResourceManager::releaseMemObject(blurred);
    }
}

// Sets changed[k] for each flow, so the array needs an entry for every one, and leaves the new
// area masks with the current frame. Flows go in pairs: p and p + 1 share one seam area mask but
// are tested against their own change masks. initialize must have run, as it provides the size and
// the masks.
void FlowFilter::changeAnalysis(FlowFrame* current, bool* changed)
{
    const QString label = QStringLiteral("FlowFilter::changeAnalysis");
    cl_mem areaMask = newImage(flowFilterMaskFormat, width, height, "FlowFilter::changeAnalysis", CL_MEM_READ_WRITE);
    for (int i = 0; i < filteredFlows.size(); ++i) {
        replaceEntry(current->areaMasks, i,
                     newImage(flowFilterMaskFormat, width, height, "FlowFilter::changeAnalysis", CL_MEM_READ_WRITE));
    }
    cl_int status = CL_SUCCESS;
    // Five cl_int of 4 bytes each make the 20 bytes, matching start and result below.
    cl_mem counter = ResourceManager::createBuffer(kernels->context, CL_MEM_READ_WRITE, 20, nullptr, &status, label);
    // Both are given back however the analysis ends.
    struct GiveBack
    {
        cl_mem* counter;
        cl_mem* areaMask;
        ~GiveBack()
        {
            release(*counter);
            release(*areaMask);
        }
    } giveBack{&counter, &areaMask};
    checkStitcherError(status, QStringLiteral("Failed to create buffer"), QString());
    const size_t size[2] = {width, height};
    const int flowCount = std::min(filteredFlows.size(), changeMasks.size());
    for (int p = 0; p < flowCount; p += 2) {
        current->createSeamAreaMask(areaMask, width, height, p);
        // The second condition covers an odd count: of five flows, the last round handles flow 4
        // alone.
        for (int k = p; k <= p + 1 && k < flowCount; ++k) {
            const cl_int start[5] = {-1, -1, 0, 0, 0};
            // Reset before every launch, or flow k would start from what flow k - 1 left in the
            // counter.
            clEnqueueWriteBuffer(kernels->queues[0], counter, CL_TRUE, 0, sizeof(start), start, 0, nullptr, nullptr);
            changeAreaMask(*kernels, size, areaMask, changeMasks[k], current->areaMasks[k], counter, 0);
            cl_int result[5] = {0, 0, 0, 0, 0};
            // Blocking, because the next line already uses the result.
            clEnqueueReadBuffer(kernels->queues[0], counter, CL_TRUE, 0, sizeof(result), result, 0, nullptr, nullptr);
            changed[k] = result[4] != 0;
        }
    }
}

// Fills the current frame's skip flags: true where the flow was copied from the previous frame,
// false where it has to be computed. If of two flows only flow 0 changed and the previous frame is
// valid, the flags become false, true and flow 1 is copied. Without a valid previous frame all are
// false.
void FlowFilter::changeAreaBasedLogic(FlowFrame* previous, FlowFrame* current)
{
    changedFlags.fill(false, filteredFlows.size());
    changeAnalysis(current, changedFlags.data());
    if (current->skipFlags.size() < filteredFlows.size()) {
        current->skipFlags.resize(filteredFlows.size());
    }
    if (current->flows.size() < filteredFlows.size()) {
        current->flows.resize(filteredFlows.size());
    }
    for (int i = 0; i < filteredFlows.size(); ++i) {
        cl_mem source = previous != nullptr && previous->flowsValid ? previous->flows.value(i) : nullptr;
        // A flow the previous frame does not hold cannot be copied: it is computed instead.
        if (changedFlags[i] || source == nullptr) {
            current->skipFlags[i] = false;
            continue;
        }
        if (current->flows[i] == nullptr) {
            current->flows[i] = newImage(flowFilterFlowFormat, previous->width, previous->height,
                                         "FlowFilter::changeAreaBasedLogic", CL_MEM_READ_WRITE);
        }
        const size_t size[2] = {previous->width, previous->height};
        // The pixels are copied, not the handle: each frame owns its images, and the previous
        // frame may be deleted while this one is still in use.
        kernels->convertImage(kernels->convertImageFormatFLOATtoFLOATKernel, size, source, current->flows[i], 0);
        current->skipFlags[i] = true;
    }
}

// Writes the current frame's result to filteredFlows, filtered or passed through. The images
// argument is used only with smoothing 3, which needs the current camera images.
void FlowFilter::processFrames(const cl_mem* images)
{
    // Zeroed on every call so that a window without a valid frame is noticed below instead of
    // running on with the last call's size.
    width = 0;
    height = 0;
    for (const auto& frame : window) {
        if (frame && frame->flowsValid) {
            width = frame->width;
            height = frame->height;
            break;
        }
    }
    if (width == 0 || height == 0) {
        checkStitcherError(1, QStringLiteral("processFrames - no valid frames available!"), QString());
    }
    const int valid = validFrameCount();
    // The median and average kernels take all nine flows, while the temporal filter itself reads
    // flows of the current frame only and asks for six frames.
    const int needed = smoothing == 3 ? 6 : windowSize;
    if (window.size() < static_cast<size_t>(needed)) {
        checkStitcherError(1, QStringLiteral("processFrames not yet enough frames for filtering"), QString());
    }
    FlowFrame* current = window[currentIndex].get();
    initialize(kernels, current->flows.size());
    const size_t size[2] = {width, height};
    const int flowCount = std::min(filteredFlows.size(), current->flows.size());
    // Having enough frames is not sufficient, their flows must be valid too: with smoothing 1 and
    // nine frames of which eight are valid, the current flow is passed through unfiltered.
    if (valid >= needed && filterType != 0) {
        filtering = 1;
        // The background model gets the current flows before any filter reads them, so what it
        // changes there takes part in the filtering.
        background->update();
        background->fuseBackgroundIntoFrame(&current->flows);
        for (int b = 0; b < flowCount; ++b) {
            cl_mem f[windowSize] = {};
            if (smoothing != 3) {
                for (int i = 0; i < windowSize; ++i) {
                    f[i] = windowFlow(i, b);
                }
            }
            switch (smoothing) {
            case 0:
                medianFlowFilter(*kernels, size, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8],
                                 referenceFlows[b], 0);
                break;
            case 1:
                // The first filtered frame filters against the nine-frame median; from then on
                // the reference is the filter's own previous output.
                if (!medianDone) {
                    medianFlowFilter(*kernels, size, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8],
                                     referenceFlows[b], 0);
                    // Set only after the last flow. Setting it at b = 0 would send the remaining
                    // flows of this first frame to the other branch, before they have a filtered
                    // output to refer to.
                    if (b == flowCount - 1) {
                        medianDone = true;
                    }
                } else {
                    // Must come before flowFilter below, which overwrites filteredFlows[b]. After
                    // frames that were passed through, the reference is the last flow passed
                    // through.
                    kernels->copyImage(kernels->copyImageNearestKernel, size, filteredFlows[b], referenceFlows[b], 1.0f,
                                       0, 0, 0, 0, 0);
                }
                break;
            case 2:
                averageFlowFilter(*kernels, size, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8],
                                  referenceFlows[b], 0);
                break;
            case 3:
                // Writes filteredFlows itself, which is why the flowFilter step after the switch
                // leaves smoothing 3 out.
                filterTemporal(b, &current->flows, images);
                break;
            default:
                checkStitcherError(1, QStringLiteral("Unknown smoothing parameter"), QString());
            }
            if (smoothing != 3) {
                flowFilter(*kernels, size, referenceFlows[b], changeMasks[b], current->flows[b], filteredFlows[b], 0);
            }
        }
        return;
    }
    // Pass-through needs only the current frame to be valid. filteredFlows is still written, so
    // filteredFlow gives a usable image in both cases.
    filtering = 0;
    if (!current->flowsValid) {
        checkStitcherError(1, QStringLiteral("processFrames current frame flow is not valid"), QString());
    }
    for (int b = 0; b < flowCount; ++b) {
        kernels->copyImage(kernels->copyImageNearestKernel, size, current->flows[b], filteredFlows[b], 1.0f, 0, 0, 0, 0,
                           0);
    }
}

// Filters one flow with the help of the motion between the previous and the current image of its
// camera, and carries a state image per flow from frame to frame.
void FlowFilter::filterTemporal(int flow, QVector<cl_mem>* currentFlows, const cl_mem* images)
{
    const size_t size[2] = {width, height};
    if (previousImages.isEmpty()) {
        qCDebug(lcStitcher).noquote() << "Previous frames not fed in yet, skipping";
        // Nothing to filter against yet: the output is the current flow rather than whatever
        // the fresh image held.
        kernels->copyImage(kernels->copyImageNearestKernel, size, currentFlows->value(flow), filteredFlows[flow], 1.0f,
                           0, 0, 0, 0, 0);
        return;
    }
    cl_mem forward = nullptr;
    cl_mem backward = nullptr;
    cl_mem temp = nullptr;
    struct GiveBack
    {
        // Pointers to the variables, not the handles: the images are made after this guard, so it
        // has to look up their values when it runs.
        cl_mem* images[3];
        ~GiveBack()
        {
            for (cl_mem* image : images) {
                release(*image);
            }
        }
    } giveBack{{&forward, &backward, &temp}};
    calculateTemporalFlows(flow, images, previousImages.constData(), &forward, &backward);
    const Slice slice = datastorage->sliceLayout().slices.value(flow);
    const cl_float4 direction = {{slice.baseline.x(), slice.baseline.y(), -slice.baseline.z(), 1.0f}};
    // A separate target, so that the kernel does not write the state image it is reading.
    temp = newImage(stateFormat, width, height, "Image2D", CL_MEM_READ_WRITE);
    const float fov = CameraParameters::lensDescriptor(datastorage->cameraParameters(slice.cameraA)).flowFov;
    temporalFlowFilter(*kernels, size, temporalStates[flow], currentFlows->value(flow),
                       currentFlows->value(slice.reverseIndex), forward, backward, direction, fov, temp, 0);
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {width, height, 1};
    // The new state is what the next frame's pass starts from.
    checkStitcherError(
        clEnqueueCopyImage(kernels->queues[0], temp, temporalStates[flow], origin, origin, region, 0, nullptr, nullptr),
        QStringLiteral("clEnqueueCopyImage"), QString());
    // A kernel copy, because the filtered flow has two half-float channels and temp four float
    // ones, which clEnqueueCopyImage would refuse.
    kernels->copyImage(kernels->copyImageNearestKernel, size, temp, filteredFlows[flow], 1.0f, 0, 0, 0, 0, 0);
}

// Computes the flow between two moments of one camera in both directions. The caller owns the two
// images it gets. Both image arrays are indexed by camera, so they must reach as far as the
// slice's cameraA.
void FlowFilter::calculateTemporalFlows(int flow, const cl_mem* currentImages, const cl_mem* previousImages,
                                        cl_mem* forward, cl_mem* backward)
{
    // A copy of the slice, so turning it into a camera paired with itself leaves the shared layout
    // as it is.
    Slice temporal = datastorage->sliceLayout().slices.value(flow);
    temporal.cameraB = temporal.cameraA;
    temporal.reverseAngles = temporal.angles;
    std::fill(std::begin(temporal.directionFlags), std::end(temporal.directionFlags), 0);
    FlowCreator creator(0);
    creator.setResources(datastorage, kernels, parameters);
    creator.initializeFisheyeInput(previousImages[temporal.cameraA], currentImages[temporal.cameraA], temporal,
                                   parameters->scale);
    creator.calculateFlow(nullptr, 0, 1, 0, 0, 0, 0, true);
    *forward = creator.flow;
    // The image now belongs to the caller, so the creator must not keep the handle through its
    // next run or its end.
    creator.flow = nullptr;
    // The same input with the two indices swapped gives the opposite direction.
    creator.calculateFlow(nullptr, 1, 0, 0, 0, 0, 0, true);
    *backward = creator.flow;
    creator.flow = nullptr;
}

// Keeps the camera images as the "previous" ones for the next frame. Called before processFrames
// with the same images, it would make the temporal filter compare each image with itself. The
// images must be of the parameters' input size.
void FlowFilter::bufferInputImages(const cl_mem* images, int count)
{
    if (smoothing != 3) {
        return;
    }
    const size_t w = static_cast<size_t>(parameters->inputWidth);
    const size_t h = static_cast<size_t>(parameters->inputHeight);
    // Made read-write: the resource manager hands given-back images to any later request of the
    // same size and format, which may write them.
    while (previousImages.size() < count) {
        previousImages.append(newImage(cameraFormat, w, h, "Image2D", CL_MEM_READ_WRITE));
    }
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {w, h, 1};
    for (int i = 0; i < count; ++i) {
        checkStitcherError(clEnqueueCopyImage(kernels->queues[0], images[i], previousImages[i], origin, origin, region,
                                              0, nullptr, nullptr),
                           QStringLiteral("clEnqueueCopyImage"), QString());
    }
}

// The nine flows come in window order, f4 being the current frame's; the result serves as
// flowFilter's reference.
void FlowFilter::averageFlowFilter(Kernels& kernels, const size_t* globalSize, cl_mem f0, cl_mem f1, cl_mem f2,
                                   cl_mem f3, cl_mem f4, cl_mem f5, cl_mem f6, cl_mem f7, cl_mem f8, cl_mem destination,
                                   int queue)
{
    KernelArguments args(kernels, kernels.averageFlowFilterKernel, KERNEL_LAUNCH_LABEL(FlowFilter, averageFlowFilter));
    args << f0 << f1 << f2 << f3 << f4 << f5 << f6 << f7 << f8 << destination;
    args.launch(queue, 2, globalSize);
}

// Has two outputs, the destination mask and the counter buffer, which the caller resets before and
// reads after each launch.
void FlowFilter::changeAreaMask(Kernels& kernels, const size_t* globalSize, cl_mem areaMask, cl_mem changeMask,
                                cl_mem destination, cl_mem counter, int queue)
{
    KernelArguments args(kernels, kernels.changeAreaMaskKernel, KERNEL_LAUNCH_LABEL(FlowFilter, changeAreaMask));
    args << areaMask << changeMask << destination << counter;
    args.launch(queue, 2, globalSize);
}

void FlowFilter::changeFilter(Kernels& kernels, const size_t* globalSize, cl_mem g0, cl_mem g1, cl_mem g2, cl_mem g3,
                              cl_mem g4, cl_mem g5, cl_mem g6, cl_mem g7, cl_mem g8, cl_mem destination,
                              float threshold, int queue)
{
    KernelArguments args(kernels, kernels.changeFilterKernel, KERNEL_LAUNCH_LABEL(FlowFilter, changeFilter));
    args << g0 << g1 << g2 << g3 << g4 << g5 << g6 << g7 << g8 << destination << threshold;
    args.launch(queue, 2, globalSize);
}

// With smoothing 1 the destination becomes the next frame's reference, so each result also carries
// on from the earlier ones.
void FlowFilter::flowFilter(Kernels& kernels, const size_t* globalSize, cl_mem reference, cl_mem changeMask,
                            cl_mem current, cl_mem destination, int queue)
{
    KernelArguments args(kernels, kernels.flowFilterKernel, KERNEL_LAUNCH_LABEL(FlowFilter, flowFilter));
    args << reference << changeMask << current << destination;
    args.launch(queue, 2, globalSize);
}

void FlowFilter::medianFlowFilter(Kernels& kernels, const size_t* globalSize, cl_mem f0, cl_mem f1, cl_mem f2,
                                  cl_mem f3, cl_mem f4, cl_mem f5, cl_mem f6, cl_mem f7, cl_mem f8, cl_mem destination,
                                  int queue)
{
    KernelArguments args(kernels, kernels.medianFlowFilterKernel, KERNEL_LAUNCH_LABEL(FlowFilter, medianFlowFilter));
    args << f0 << f1 << f2 << f3 << f4 << f5 << f6 << f7 << f8 << destination;
    args.launch(queue, 2, globalSize);
}

// current and reverse are this slice's flow and the one at its reverseIndex; forward and backward
// are the same camera's motion over time.
void FlowFilter::temporalFlowFilter(Kernels& kernels, const size_t* globalSize, cl_mem state, cl_mem current,
                                    cl_mem reverse, cl_mem forward, cl_mem backward, const cl_float4& direction,
                                    float fov, cl_mem destination, int queue)
{
    KernelArguments args(kernels, kernels.temporalFlowFilterKernel,
                         KERNEL_LAUNCH_LABEL(FlowFilter, temporalFlowFilter));
    args << state << current << reverse << forward << backward << direction << fov << destination;
    args.launch(queue, 2, globalSize);
}
