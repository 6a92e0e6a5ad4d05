/*
 * Fills a frame's flow images, from cache files if they are complete and otherwise by estimating
 * them on one or more GPUs. calculateFlows() runs the sequence: initialize() sizes the lists and
 * makes the grey images, loadCachedFlows() tries the disk, and on a miss calculateRadialFlows()
 * deals the slices out to one FlowCreator per GPU, brings the results to GPU 0 and saves them. The
 * frame owns the images in its four lists, and replace() hands over ownership of a slot.
 * recalculateFlow() is a separate pass that checks the flows on the host and estimates bad ones
 * again. The methods share width and height, which initialize() derives from the parameters.
 */
#include "FlowFrame.h"

#include "Datastorage.h"
#include "FlowCreator.h"
#include "FlowFiles.h"
#include "Kernels.h"
#include "ResourceManager.h"
#include "SliceLayout.h"
#include "StitcherException.h"
#include "StitcherLogging.h"
#include "StitcherParameters.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// One-channel images are made with four channels: PoCL stores wrong values when a kernel writes
// a CL_R half-float image, and every reader takes channel 0 only.
constexpr cl_image_format grayFormat{CL_RGBA, CL_HALF_FLOAT};
constexpr cl_image_format flowFormat{CL_RG, CL_HALF_FLOAT};
// The same two channels as flowFormat but in full floats, so the host can read a pixel as two
// plain float values.
constexpr cl_image_format hostFlowFormat{CL_RG, CL_FLOAT};

cl_image_format formatOf(cl_mem image)
{
    cl_image_format format{};
    clGetImageInfo(image, CL_IMAGE_FORMAT, sizeof(format), &format, nullptr);
    return format;
}

// The sizes are zeroed first, so a failed query reports 0 x 0 instead of leaving the caller's
// values undefined.
void sizeOf(cl_mem image, size_t* width, size_t* height)
{
    *width = 0;
    *height = 0;
    clGetImageInfo(image, CL_IMAGE_WIDTH, sizeof(size_t), width, nullptr);
    clGetImageInfo(image, CL_IMAGE_HEIGHT, sizeof(size_t), height, nullptr);
}

// An image of another GPU, copied in the format and size it is actually held with (a caller's
// format could be narrower than the image and overrun the copy's staging memory).
cl_mem copyToGpu(GPUArray& gpus, int gpu, cl_mem image)
{
    if (image == nullptr) {
        return nullptr;
    }
    size_t w = 0;
    size_t h = 0;
    sizeOf(image, &w, &h);
    return gpus.createCopyImage2D(0, gpu, image, formatOf(image), w, h, nullptr);
}

// Corrects by a single turn: 190 becomes -170 and -190 becomes 170, while exactly 180 and -180
// stay. A value more than one turn out, such as 560, would still be out of range afterwards.
float wrapDegrees(float value)
{
    if (value < -180.0f) {
        return value + 360.0f;
    }
    if (value > 180.0f) {
        return value - 360.0f;
    }
    return value;
}

// What one radial-flow computation holds besides the frame; released however the computation
// ends. Results the frame has not taken are given back here.
struct RadialJobs
{
    std::vector<std::unique_ptr<FlowCreator>> creators;
    QVector<QVector<cl_mem>> inputCopies;
    QVector<QVector<cl_mem>> maskCopies;

    ~RadialJobs()
    {
        // A creator whose result was collected has a null flow here, because collectFlow() clears
        // it on handover; what remains is owned by nobody else.
        for (auto& creator : creators) {
            ResourceManager::releaseMemObject(creator->flow);
            creator->flow = nullptr;
        }
        creators.clear();
        for (const QVector<QVector<cl_mem>>* copies : {&inputCopies, &maskCopies}) {
            for (const QVector<cl_mem>& perGpu : *copies) {
                for (cl_mem copy : perGpu) {
                    ResourceManager::releaseMemObject(copy);
                }
            }
        }
    }
};

} // namespace

// Infinities fail the magnitude test, since their absolute value is not below 1e9. The limit
// itself is also rejected.
bool isValidFlowValue(float u, float v)
{
    return !std::isnan(u) && !std::isnan(v) && std::fabs(u) < 1e9f && std::fabs(v) < 1e9f;
}

// Gives a bare holder for image lists, which is how the background model uses it. The computing
// methods need the GPUs, datastorage and parameters as well.
FlowFrame::FlowFrame() = default;

FlowFrame::FlowFrame(GPUArray gpus, Datastorage* datastorage, StitcherParameters* parameters)
    : gpus(std::move(gpus))
    , datastorage(datastorage)
    , parameters(parameters)
{
}

FlowFrame::~FlowFrame()
{
    // Whoever puts an image into one of these lists gives up ownership of it; the background model
    // relies on this for its own images.
    for (QVector<cl_mem>* list : {&flows, &grayImages, &areaMasks, &extras}) {
        for (cl_mem image : *list) {
            ResourceManager::releaseMemObject(image);
        }
        list->clear();
    }
}

void FlowFrame::setResources(Datastorage* datastorage, StitcherParameters* parameters)
{
    this->datastorage = datastorage;
    this->parameters = parameters;
}

// Takes ownership of the image in either case: with an index outside the list it is released, so
// callers need not check the index first. Passing nullptr empties the slot. The new image must not
// be the one already in the slot, since that one is released first.
void FlowFrame::replace(QVector<cl_mem>& list, int index, cl_mem image)
{
    if (index < 0 || index >= list.size()) {
        ResourceManager::releaseMemObject(image);
        return;
    }
    ResourceManager::releaseMemObject(list[index]);
    list[index] = image;
}

// Empties the slots but keeps the list's length, so existing indices stay usable.
void FlowFrame::releaseAll(QVector<cl_mem>& list)
{
    for (cl_mem& image : list) {
        ResourceManager::releaseMemObject(image);
        image = nullptr;
    }
}

// Index 3 of frame 12 gives "3_12.tmp", or "e3_12.tmp" for an extra flow, which keeps the two
// kinds apart at equal indices. The directory is prepended as it stands, so it has to end in a
// separator for the file to land inside it.
QString FlowFrame::flowFileName(const QString& cacheDirectory, int index, int frameNumber, bool extra)
{
    return cacheDirectory + (extra ? QStringLiteral("e") : QString()) + QString::number(index) + QLatin1Char('_') +
           QString::number(frameNumber) + QStringLiteral(".tmp");
}

void FlowFrame::initialize(const cl_mem* images, bool makeGray)
{
    // If the frame was initialised beforehand, the call in calculateFlows() returns here, so skip
    // flags and area masks set in between survive. Otherwise they are reset below.
    if (initialized) {
        return;
    }
    initialized = true;
    // Truncated; a negative product from the options makes no flow rather than a huge one.
    width = static_cast<size_t>(std::max(0, static_cast<int>(parameters->lensDiameter * parameters->scale)));
    height = width;
    // The old images are released before the fill() calls below, which overwrite the pointers
    // without releasing anything.
    releaseAll(grayImages);
    releaseAll(areaMasks);
    releaseAll(flows);
    releaseAll(extras);
    skipFlags.fill(false);
    const SliceLayout& layout = datastorage->sliceLayout();
    // Every flow needs its main slice.
    const int n = std::max(0, std::min(layout.sliceCount, static_cast<int32_t>(layout.slices.size())));
    flows.fill(nullptr, n);
    skipFlags.fill(false, n);
    grayImages.fill(nullptr, n);
    areaMasks.fill(nullptr, n);
    extras.fill(nullptr, extraFlowCount);
    if (makeGray) {
        createGrayImages(images);
    }
    // Waits for the queued grey conversions, so the images are finished when the caller goes on.
    gpus.finish();
}

// A slice at an even index supplies both views of its pair: input 0 becomes grey image i and input
// 1 becomes i + 1. The slices at odd indices are not read here.
void FlowFrame::createGrayImages(const cl_mem* images)
{
    releaseAll(grayImages);
    FlowCreator creator(0);
    creator.setResources(datastorage, gpus.kernels[0], parameters);
    const QVector<Slice>& slices = datastorage->sliceLayout().slices;
    for (int i = 0; i < flows.size() && i < slices.size(); i += 2) {
        const Slice& slice = slices[i];
        creator.initializeFisheyeInput(images[slice.cameraA], images[slice.cameraB], slice, parameters->scale);
        // The second bound matters for an odd flow count: with five flows, i = 4 fills slot 4 and
        // stops.
        for (int j = 0; j < 2 && i + j < grayImages.size(); ++j) {
            grayImages[i + j] = convertRGBAtoGRAY(creator.inputs[j], width, height, 0);
        }
    }
}

// The caller owns the returned image; the source stays with its owner.
cl_mem FlowFrame::convertRGBAtoGRAY(cl_mem source, size_t width, size_t height, int queueIndex)
{
    Kernels* main = gpus.kernels[0];
    cl_int status = CL_SUCCESS;
    cl_mem gray = ResourceManager::createImage2D(main->context, CL_MEM_READ_WRITE, &grayFormat, width, height, 0,
                                                 nullptr, &status, QStringLiteral("FlowFrame::convertRGBAtoGRAY"));
    const size_t global[2] = {width, height};
    main->rgb2gray(global, source, gray, 1.0f, queueIndex);
    return gray;
}

void FlowFrame::calculateFlows(const cl_mem* images, int imageCount, int frameNumber, bool noTopBottom)
{
    initialize(images, true);
    // The next input frame re-initialises, also after a failure.
    struct ClearInitialized
    {
        FlowFrame* frame;
        ~ClearInitialized() { frame->clearInitialized(); }
    } clear{this};
    // The cache counts as a whole: if one flow is missing or unusable, the flows are estimated. A
    // hit skips both computations below.
    if (!loadCachedFlows(parameters->cachedir, frameNumber, parameters->compressCacheFiles)) {
        calculateRadialFlows(images, noTopBottom, frameNumber);
        if (parameters->extraFlows) {
            calculateExtras(images, imageCount);
        }
    }
}

// creators and pending are parallel lists indexed by GPU. The pool must have finished before this
// is called, as a running job could still change its creator's result.
void FlowFrame::checkJobs(const QVector<FlowCreator*>& creators, const QVector<int>& pending) const
{
    for (int g = 0; g < creators.size(); ++g) {
        FlowCreator* creator = creators[g];
        int32_t code = creator->errorCode;
        // A result of another size would be copied and cached as this frame's flow: a job whose
        // crop margins do not fit the frame's flow size has not estimated the frame's flow.
        if (code == 0 && pending[g] != -1 && creator->flow != nullptr) {
            size_t w = 0;
            size_t h = 0;
            sizeOf(creator->flow, &w, &h);
            if (w != width || h != height) {
                qCDebug(lcStitcher).noquote() << QStringLiteral("Flow %1 came out as %2 x %3 instead of %4 x %5")
                                                     .arg(pending[g])
                                                     .arg(w)
                                                     .arg(h)
                                                     .arg(width)
                                                     .arg(height);
                // A wrong size gets a nonzero code and so takes the same path as a failed
                // estimate.
                code = 1;
            }
        }
        checkStitcherError(code, QStringLiteral("Failed to estimate flow"), QString());
    }
}

// Works in rounds of one flow per GPU. With two GPUs and five flows, 0 and 1 run first, then 2 and
// 3, then 4 alone. A slot's earlier result is collected just before the slot is used again, so
// flows 3 and 4 are left for the loop after the last wait.
void FlowFrame::calculateRadialFlows(const cl_mem* images, bool noTopBottom, int frameNumber)
{
    qCDebug(lcStitcher).noquote() << "calculateRadialFlows - starting";
    const int n = gpus.kernels.size();
    const int flowCount = flows.size();
    const QVector<Slice>& slices = datastorage->sliceLayout().slices;
    // Declared before the pool: the pool goes first and waits for jobs still running, so that no
    // job outlives its FlowCreator or the copies it reads.
    RadialJobs jobs;
    QThreadPool pool;
    gpus.finish();
    jobs.inputCopies.fill(QVector<cl_mem>(std::max(0, parameters->inputRadialImageCount), nullptr), n);
    jobs.maskCopies.fill(QVector<cl_mem>(flowCount, nullptr), n);
    // Images of one context cannot be used in another, so the further GPUs get their own copies.
    // Row 0 stays null, as GPU 0 works on the originals.
    if (gpus.hasMultipleContexts()) {
        for (int g = 1; g < n; ++g) {
            for (int c = 0; c < parameters->inputRadialImageCount; ++c) {
                jobs.inputCopies[g][c] = copyToGpu(gpus, g, images[c]);
            }
            if (parameters->changeAreaBasedLogic) {
                for (int i = 0; i < flowCount; ++i) {
                    jobs.maskCopies[g][i] = copyToGpu(gpus, g, areaMasks[i]);
                }
            }
        }
    }
    QVector<FlowCreator*> creators;
    for (int g = 0; g < n; ++g) {
        jobs.creators.push_back(std::make_unique<FlowCreator>(0));
        jobs.creators.back()->setResources(datastorage, gpus.kernels[0], parameters);
        creators.append(jobs.creators.back().get());
    }
    // For each GPU, the flow whose result its creator still holds or is computing; -1 means there
    // is nothing to collect.
    QVector<int> pending(n, -1);
    // Prefers the GPU's own copy and falls back to the original where none was made, as for GPU 0
    // or when the GPUs share one context.
    const auto copyOr = [](const QVector<cl_mem>& copies, int index, cl_mem original) {
        return index >= 0 && index < copies.size() && copies[index] != nullptr ? copies[index] : original;
    };
    int dispatched = 0;
    for (int i = 0; i < flowCount; ++i) {
        if (skipFlags[i]) {
            qCDebug(lcStitcher).noquote()
                << QStringLiteral("############### SKIPPING FLOW CALCULATION: %1 ##############").arg(i);
            continue;
        }
        // Counts started flows rather than flow indices, so a skipped flow leaves no GPU idle:
        // with two GPUs and flow 1 skipped, flow 0 goes to slot 0 and flow 2 to slot 1.
        const int slot = dispatched % n;
        FlowCreator* creator = creators[slot];
        // The creator has room for one result, so the previous one must be taken before the next
        // job starts. Its job has already ended, because the round was waited for when the last
        // slot was filled; finish() covers the GPU work it queued.
        if (pending[slot] != -1) {
            gpus.kernels[slot]->finish();
            collectFlow(pending[slot], creator, &flows, slot);
            pending[slot] = -1;
        }
        pending[slot] = i;
        const Slice& slice = slices[i];
        creator->setResources(datastorage, gpus.kernels[slot], parameters);
        const cl_mem source = copyOr(jobs.inputCopies[slot], slice.cameraA, images[slice.cameraA]);
        const cl_mem target = copyOr(jobs.inputCopies[slot], slice.cameraB, images[slice.cameraB]);
        creator->initializeFisheyeInput(source, target, slice, parameters->scale);
        const cl_mem mask = copyOr(jobs.maskCopies[slot], i, areaMasks[i]);
        creator->calculateFlowAsync(&pool, mask, 0, 1, slice.directionFlags[0], slice.directionFlags[1],
                                    slice.directionFlags[2], slice.directionFlags[3], noTopBottom);
        // The last slot completes a round. Checking here means the next round does not collect a
        // result that failed.
        if (slot == n - 1) {
            qCDebug(lcStitcher).noquote() << "Waiting for threads to finish...";
            pool.waitForDone();
            qCDebug(lcStitcher).noquote() << "Waiting for threads to finish...done";
            checkJobs(creators, pending);
        }
        ++dispatched;
    }
    // The last round may have fewer jobs than GPUs and then never reached the wait inside the
    // loop.
    pool.waitForDone();
    checkJobs(creators, pending);
    gpus.finish();
    for (int g = 0; g < n; ++g) {
        if (pending[g] != -1) {
            collectFlow(pending[g], creators[g], &flows, g);
            pending[g] = -1;
        }
    }
    // Saving comes after collection because the flows are read through GPU 0, where collectFlow()
    // has put them.
    writeToFiles(parameters->cachedir, frameNumber, 0, flowCount, parameters->compressCacheFiles);
    flowsValid = true;
    qCDebug(lcStitcher).noquote() << "calculateRadialFlows done";
}

void FlowFrame::collectFlow(int flowIndex, FlowCreator* flowCreator, QVector<cl_mem>* target, int gpuIndex)
{
    // A job without a result leaves the target slot as it was.
    if (flowCreator->flow == nullptr) {
        return;
    }
    cl_mem result = flowCreator->flow;
    // GPU 0 and GPUs sharing its context can hand over the image itself; otherwise a copy on GPU 0
    // takes its place and the original is released.
    if (gpus.hasMultipleContexts() && gpuIndex != 0) {
        // The creator keeps its result until the copy exists, so a failed copy loses nothing.
        cl_mem copy = gpus.createCopyImage2D(gpuIndex, 0, result, flowFormat, width, height, nullptr);
        ResourceManager::releaseMemObject(result);
        result = copy;
    }
    // Cleared before the handover, so that the image has one owner and the RadialJobs destructor
    // does not release it too.
    flowCreator->flow = nullptr;
    replace(*target, flowIndex, result);
}

void FlowFrame::calculateExtras(const cl_mem* images, int imageCount)
{
    if (imageCount < 8) {
        qCDebug(lcStitcher).noquote() << "Not enough images to calculate extras!";
        return;
    }
    qCDebug(lcStitcher).noquote() << "starting calculating extras...this may take couple minutes...";
    releaseAll(extras);
    extras.resize(extraFlowCount);
    FlowCreator creator(0);
    creator.setResources(datastorage, gpus.kernels[0], parameters);
    Kernels* main = gpus.kernels[0];
    const QVector<Slice>& extraSlices = datastorage->sliceLayout().extraSlices;
    // Moves the creator's result into the frame and clears the creator's pointer, so the next
    // estimate starts without one and the catch block below cannot release it twice.
    const auto take = [&](int index) {
        replace(extras, index, creator.flow);
        creator.flow = nullptr;
    };
    try {
        // Handles a forward slice and its reverse per step, hence the step of two; k + 1 must
        // still be a valid extra index.
        for (int k = 0; k + 1 < extraFlowCount && k < extraSlices.size(); k += 2) {
            const Slice& slice = extraSlices[k];
            const int reverseIndex = slice.reverseIndex;
            // A reverse index outside the list falls back to the forward slice's own direction
            // flags.
            const Slice reverse = extraSlices.value(reverseIndex, slice);
            // Change-area masks exist per main slice only: an extra slice beyond them has none.
            const cl_mem mask = k < areaMasks.size() ? areaMasks[k] : nullptr;
            creator.initializeFisheyeInput(images[slice.cameraA], images[slice.cameraB], slice, parameters->scale);
            creator.calculateFlow(mask, 0, 1, slice.directionFlags[0], slice.directionFlags[1], slice.directionFlags[2],
                                  slice.directionFlags[3], false);
            take(k);
            main->finish();
            // The same prepared inputs serve the opposite direction, with source and target
            // indices swapped from 0, 1 to 1, 0. The forward result has to be taken before this
            // call.
            creator.calculateFlow(mask, 1, 0, reverse.directionFlags[0], reverse.directionFlags[1],
                                  reverse.directionFlags[2], reverse.directionFlags[3], false);
            take(reverseIndex);
            main->finish();
        }
    } catch (...) {
        // Releases a result that was not taken yet. Extras already stored stay with the frame.
        ResourceManager::releaseMemObject(creator.flow);
        creator.flow = nullptr;
        throw;
    }
    qCDebug(lcStitcher).noquote() << "done writing extras!";
}

// Turns the slice's two angles and the configured seam angles into four limits in degrees for the
// mask kernel, plus four strip limits for the top and bottom.
void FlowFrame::createSeamAreaMask(cl_mem target, size_t width, size_t height, int flowIndex)
{
    const Slice slice = datastorage->sliceLayout().slices.value(flowIndex);
    const float a = slice.angles.x();
    const float b = slice.reverseAngles.x();
    const QVector<float>& L = parameters->leftAngles;
    const QVector<float>& R = parameters->rightAngles;
    int i = 0;
    // The angle lists are read as neighbours i and i + 1, so size - 2 is the last full pair and
    // serves as the fallback. With four entries the search tries j = 0 and 1 and otherwise keeps i
    // = 2.
    if (L.size() != 2) {
        i = L.size() - 2;
        for (int j = 0; j + 2 < L.size(); ++j) {
            // Picks the first entry where -a lies strictly between the right and left angle: for a
            // = 30, R[j] = -45 and L[j] = -10 match, since -45 < -30 < -10.
            if (R.value(j) < -a && L[j] > -a) {
                i = j;
                break;
            }
        }
    }
    // Lists with fewer than two entries give a negative start; from index 0, value() supplies 0
    // for whatever is absent.
    i = std::max(i, 0);
    // The ranges are widened by 2 degrees at both ends and then wrapped: with a = 170 and R[i + 1]
    // = 15 the upper limit is 187, which becomes -173.
    const cl_float4 angles = {{wrapDegrees(a + R.value(i) - 2.0f), wrapDegrees(a + R.value(i + 1) + 2.0f),
                               wrapDegrees(b + L.value(i) - 2.0f), wrapDegrees(b + L.value(i + 1) + 2.0f)}};
    cl_float4 strips = {{0.0f, 0.0f, 0.0f, 0.0f}};
    // The blend settings are fractions of 180 degrees, so 0.25 gives 45. With another option the
    // pair stays at zero.
    if (parameters->topStitchOption == 10) {
        strips.s[0] = parameters->topStripBlendHigh * 180.0f;
        strips.s[1] = parameters->topStripBlendLow * 180.0f;
    }
    if (parameters->bottomStitchOption == 10) {
        strips.s[2] = parameters->bottomStripBlendHigh * 180.0f;
        strips.s[3] = parameters->bottomStripBlendLow * 180.0f;
    }
    const size_t global[2] = {width, height};
    gpus.kernels[0]->seamAreaFisheyeMask(global, angles, strips, parameters->flowFOV, target, 0);
}

bool FlowFrame::isFlowCorrect(int width, int height, cl_mem flow)
{
    if (width <= 0 || height <= 0 || flow == nullptr) {
        qCDebug(lcStitcher).noquote() << "FlowFrame::isFlowCorrect: no flow to check";
        return false;
    }
    Kernels* main = gpus.kernels[0];
    const size_t w = static_cast<size_t>(width);
    const size_t h = static_cast<size_t>(height);
    cl_int status = CL_SUCCESS;
    cl_mem temp = ResourceManager::createImage2D(main->context, CL_MEM_READ_WRITE, &hostFlowFormat, w, h, 0, nullptr,
                                                 &status, QStringLiteral("Image2D"));
    const size_t global[2] = {w, h};
    // The copy into the full-float image converts the flow's channels, so the host can examine
    // them as ordinary floats.
    main->copyImage(main->copyImageLinearKernel, global, flow, temp, 1.0f, 0, 0, 0, 0, 0);
    auto* buffer = static_cast<float*>(std::calloc(w * h * 2, sizeof(float)));
    status = readFlowPixels(main->hostQueue, temp, w, h, buffer);
    if (status != CL_SUCCESS) {
        qCDebug(lcStitcher).noquote() << QStringLiteral("clEnqueueReadImage error = %1").arg(status);
    }
    // Finishing the queue before temp is released and the buffer examined makes sure the read is
    // over.
    status = clFinish(main->hostQueue);
    if (status != CL_SUCCESS) {
        qCDebug(lcStitcher).noquote() << QStringLiteral("clFinish error = %1").arg(status);
    }
    ResourceManager::releaseMemObject(temp);
    const auto valid = [&](size_t x, size_t y) {
        // Pixels lie row by row with two floats apiece: for w = 100, pixel (3, 2) starts at 2 *
        // (200 + 3) = 406, with its second value at 407.
        const size_t index = 2 * (y * w + x);
        return isValidFlowValue(buffer[index], buffer[index + 1]);
    };
    bool correct = true;
    const bool probes[3] = {valid(w / 2, h / 5), valid(w / 2, h / 2), valid(w / 2, h - h / 5)};
    if (!probes[0] || !probes[1] || !probes[2]) {
        const auto text = [](bool ok) { return ok ? QStringLiteral("true") : QStringLiteral("false"); };
        qCDebug(lcStitcher).noquote() << QStringLiteral("FlowFrame::isFlowCorrect: %1 %2 %3")
                                             .arg(text(probes[0]), text(probes[1]), text(probes[2]));
        correct = false;
    } else {
        // The break leaves just the current row; the correct flag in the outer condition ends the
        // scan.
        for (size_t y = 0; y < h && correct; ++y) {
            for (size_t x = 0; x < w; ++x) {
                if (!valid(x, y)) {
                    qCDebug(lcStitcher).noquote()
                        << QStringLiteral("FlowFrame::isFlowCorrect failure detected at: %1, %2").arg(x).arg(y);
                    correct = false;
                    break;
                }
            }
        }
    }
    std::free(buffer);
    return correct;
}

void FlowFrame::recalculateFlow(const cl_mem* images, bool noTopBottom)
{
    FlowCreator creator(0);
    creator.setResources(datastorage, gpus.kernels[0], parameters);
    const QVector<Slice>& slices = datastorage->sliceLayout().slices;
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    for (int i = 0; i < flows.size() && i < slices.size(); ++i) {
        // An empty slot counts as incorrect, so a flow that was skipped or never produced is
        // estimated here as well.
        if (isFlowCorrect(w, h, flows[i])) {
            continue;
        }
        qCDebug(lcStitcher).noquote() << "WARNING: incorrect flow detected...trying to recalculate...";
        // Makes up to 30 attempts with the same inputs. If none passes the check, the result of
        // the last attempt stays in the list.
        for (int counter = 30; counter >= 1; --counter) {
            // Drops the rejected image before the next one is made, so the two do not occupy GPU
            // memory together.
            replace(flows, i, nullptr);
            qCDebug(lcStitcher).noquote()
                << QStringLiteral("  Re-calculating flow for %1...retrycount = %2").arg(i).arg(counter);
            const Slice& slice = slices[i];
            creator.initializeFisheyeInput(images[slice.cameraA], images[slice.cameraB], slice, parameters->scale);
            creator.calculateFlow(areaMasks.value(i), 0, 1, slice.directionFlags[0], slice.directionFlags[1],
                                  slice.directionFlags[2], slice.directionFlags[3], noTopBottom);
            // The estimate must be complete before isFlowCorrect() reads it back through another
            // queue.
            gpus.finish();
            replace(flows, i, creator.flow);
            creator.flow = nullptr;
            if (isFlowCorrect(w, h, flows[i])) {
                qCDebug(lcStitcher).noquote() << "  Re-calculated flow looks correct!";
                break;
            }
            qCDebug(lcStitcher).noquote() << "  Re-calculated flow looks NOT correct";
        }
        qCDebug(lcStitcher).noquote() << QStringLiteral("...done re-calculating flow for %1").arg(i);
    }
}

void FlowFrame::writeToFiles(QString cacheDirectory, int frameNumber, int firstFlow, int flowCount, bool compress)
{
    // An empty directory name switches saving off, and a zero size means there are no pixels to
    // write.
    if (cacheDirectory.isEmpty() || width == 0 || height == 0) {
        return;
    }
    QDir().mkpath(cacheDirectory);
    Kernels* main = gpus.kernels[0];
    cl_int status = CL_SUCCESS;
    cl_mem temp = ResourceManager::createImage2D(main->context, CL_MEM_READ_WRITE, &hostFlowFormat, width, height, 0,
                                                 nullptr, &status, QStringLiteral("FlowFrame::writeToFiles"));
    const size_t global[2] = {width, height};
    const auto save = [&](cl_mem flow, const QString& name) {
        main->copyImage(main->copyImageNearestKernel, global, flow, temp, 1.0f, 0, 0, 0, 0, 0);
        // The download goes through hostQueue, so the copy has to be finished first. Because temp
        // is reused for the next flow, its pixels must also be on the host before save() returns.
        main->finish();
        saveFlowBuffer(name, downloadFlowBuffer(main->hostQueue, temp, width, height), 1.0f, width, height, true, false,
                       compress);
    };
    // A flow that is missing is not written: its file stays absent and the frame is computed
    // again instead of being read back as zeros.
    for (int i = std::max(firstFlow, 0); i < firstFlow + flowCount && i < flows.size(); ++i) {
        if (flows[i] != nullptr) {
            save(flows[i], flowFileName(cacheDirectory, i, frameNumber, false));
        }
    }
    for (int k = 0; k < extras.size() && k < extraFlowCount; ++k) {
        if (extras[k] != nullptr) {
            save(extras[k], flowFileName(cacheDirectory, k, frameNumber, true));
        }
    }
    ResourceManager::releaseMemObject(temp);
}

bool FlowFrame::loadCachedFlows(QString cacheDirectory, int frameNumber, bool compressed)
{
    if (cacheDirectory.isEmpty() || !QDir(cacheDirectory).exists()) {
        return false;
    }
    cl_context context = gpus.kernels[0]->context;
    // Flows are replaced one by one as they load, so a miss at a later index returns false with
    // the earlier slots already filled. The estimate that follows replaces those that are not
    // skipped.
    for (int i = 0; i < flows.size(); ++i) {
        const QString name = flowFileName(cacheDirectory, i, frameNumber, false);
        if (!QFile::exists(name)) {
            return false;
        }
        size_t w = 0;
        size_t h = 0;
        // The scale of 1 and the compression setting have to match what writeToFiles() used;
        // calculateFlows() and calculateRadialFlows() pass the same parameter for the latter.
        float* buffer = createFlowBuffer(name, 1.0f, &w, &h, false, compressed);
        // A file that does not read as a flow of this frame's size counts as missing: the entry
        // keeps what it held and the flows are computed.
        if (buffer == nullptr) {
            return false;
        }
        if (w != width || h != height) {
            qCDebug(lcStitcher).noquote()
                << QStringLiteral("Cached flow %1 is %2 x %3, not %4 x %5: computing the flows")
                       .arg(name)
                       .arg(w)
                       .arg(h)
                       .arg(width)
                       .arg(height);
            std::free(buffer);
            return false;
        }
        cl_mem image = uploadFlowBuffer(context, buffer, w, h, true);
        if (image == nullptr) {
            return false;
        }
        replace(flows, i, image);
    }
    // Reached only after the loop has loaded the whole list, so a partial load does not mark the
    // flows valid.
    flowsValid = true;
    return true;
}
