/*
 * Maintains a background flow and grey image per flow and blends the background flows into the
 * current ones. update() walks the flows in index order: it copies the current frame while there
 * is no valid model, refines the model on later calls, or drops it once the background is
 * disabled, and then refreshes that flow's mask. fuseBackgroundIntoFrame() reads the model and
 * masks that update() left behind. initialize() has to come first, because it sets the owner, the
 * image size and the lists. After that, modelValid and backgroundFrameEnabled together decide
 * which path runs.
 */
#include "FlowFilterBackground.h"
#include "KernelArguments.h"
#include "StitcherException.h"

#include "FlowFilter.h"
#include "FlowFrame.h"
#include "Kernels.h"
#include "ResourceManager.h"
#include "StitcherLogging.h"
#include "StitcherParameters.h"

#include <QDebug>
#include <QString>

namespace {

// What the host writes where the model was dropped, and where no comparison was made.
constexpr float droppedGrey = -999.0f;
constexpr float noComparison = 1.0f;

} // namespace

FlowFilterBackground::FlowFilterBackground(Datastorage* datastorage, Kernels* kernels, StitcherParameters* parameters)
    : backgroundFrameEnabled(parameters->flowBackground)
    , datastorage(datastorage)
    , kernels(kernels)
    , parameters(parameters)
{
}

FlowFilterBackground::~FlowFilterBackground()
{
    // The FlowFrame destructor releases the model's flows and grey images; the masks are held
    // directly by this class and need the loop below.
    model.reset();
    for (cl_mem& mask : backgroundMasks) {
        ResourceManager::releaseMemObject(mask);
        mask = nullptr;
    }
    backgroundMasks.clear();
}

// The caller owns the returned image. Its size comes from flowWidth and height, so initialize()
// must have set them.
cl_mem FlowFilterBackground::newImage(const cl_image_format& format, const char* label)
{
    cl_int status = CL_SUCCESS;
    return ResourceManager::createImage2D(kernels->context, CL_MEM_READ_WRITE, &format, flowWidth, height, 0, nullptr,
                                          &status, QString::fromLatin1(label));
}

// Looked up anew on each call, so whichever frame now sits in the owner's current slot is used.
// The pointer is borrowed; the window keeps ownership.
FlowFrame* FlowFilterBackground::current() const
{
    return owner->window.at(FlowFilter::currentIndex).get();
}

// The count is taken from the current frame, whereas update() loops over the masks. The two have
// to agree for modelValid to change at the end of that loop: with 8 flows, at index 7.
bool FlowFilterBackground::isLastFlow(int flow) const
{
    return flow + 1 == current()->flows.size();
}

void FlowFilterBackground::initialize(int flowCount, FlowFilter* owner)
{
    // A later call changes nothing, even with another flow count or owner.
    if (initialized) {
        return;
    }
    initialized = true;
    this->owner = owner;
    flowWidth = owner->width;
    height = owner->height;
    model = std::make_unique<FlowFrame>();
    // fill() with a count also resizes, so the lists get their length here and the loops below run
    // over it.
    model->flows.fill(nullptr, flowCount);
    model->grayImages.fill(nullptr, flowCount);
    backgroundMasks.fill(nullptr, flowCount);
    const char* label = "FlowFilterBackground::initialize";
    const size_t size[2] = {flowWidth, height};
    for (int i = 0; i < backgroundMasks.size(); ++i) {
        backgroundMasks[i] = newImage(flowFilterMaskFormat, label);
        kernels->clearImage(size, backgroundMasks[i], noComparison, 0, 0, 0);
    }
    // Not cleared: nothing reads them before they are seeded.
    for (int i = 0; i < model->flows.size(); ++i) {
        model->flows[i] = newImage(flowFilterFlowFormat, label);
        model->grayImages[i] = newImage(flowFilterMaskFormat, label);
    }
}

// With four flows, the first enabled call seeds flows 0 to 2 and clears their masks; flow 3 then
// completes the model, so its mask is already a real comparison. From the next call on, each flow
// is updated and compared.
void FlowFilterBackground::update()
{
    qCDebug(lcStitcher).noquote().nospace()
        << "\n    BackgroundFrameEnabled: " << (backgroundFrameEnabled ? "true" : "false");
    // The masks already hold noComparison here, either from initialize() or from the pass that
    // dropped the model.
    if (!backgroundFrameEnabled && !modelValid) {
        return;
    }
    const size_t size[2] = {flowWidth, height};
    for (int i = 0; i < backgroundMasks.size(); ++i) {
        // Each step tests the flags as the step before left them: seeding validates the model
        // only at the last flow, resetting drops it there.
        if (modelValid) {
            if (backgroundFrameEnabled) {
                updateFrame(i);
            }
        } else if (backgroundFrameEnabled) {
            seedFrame(i);
        }
        if (modelValid && !backgroundFrameEnabled) {
            resetFrame(i);
        }
        if (modelValid && backgroundFrameEnabled) {
            // updateFrame() has already swapped in the refreshed grey image, so the comparison is
            // against the new background, not the one from the previous call. The threshold is
            // about 0.039.
            backgroundChangeFilter(*kernels, size, current()->grayImages.value(i), model->grayImages[i],
                                   backgroundMasks[i], 10.0f / 255.0f, 0);
        } else {
            kernels->clearImage(size, backgroundMasks[i], noComparison, 0, 0, 0);
        }
    }
}

void FlowFilterBackground::seedFrame(int flow)
{
    const size_t size[2] = {flowWidth, height};
    FlowFrame* frame = current();
    kernels->copyImage(kernels->copyImageNearestKernel, size, frame->flows.value(flow), model->flows[flow], 1.0f, 0, 0,
                       0, 0, 0);
    kernels->copyImage(kernels->copyImageNearestKernel, size, frame->grayImages.value(flow), model->grayImages[flow],
                       1.0f, 0, 0, 0, 0, 0);
    // Set after the last copies are queued: a model marked valid earlier would let update() feed
    // unseeded images to the kernels.
    if (isLastFlow(flow)) {
        modelValid = true;
    }
}

// The kernel reads the old background while it writes the new one, so the result goes into fresh
// images that then take the old ones' places.
void FlowFilterBackground::updateFrame(int flow)
{
    const char* label = "FlowFilterBackground::updateFrame";
    cl_mem newFlow = newImage(flowFilterFlowFormat, label);
    cl_mem newGray = newImage(flowFilterMaskFormat, label);
    FlowFrame* frame = current();
    // Flows are stored in pairs: flow 4 has partner 5, and flow 5 has partner 4.
    const int partner = flow % 2 == 0 ? flow + 1 : flow - 1;
    const size_t size[2] = {flowWidth, height};
    // Until the swap nothing else refers to the new images, so a failed launch has to release them
    // here.
    try {
        updateBackground(*kernels, size, frame->flows.value(flow), frame->flows.value(partner), model->flows[flow],
                         frame->grayImages.value(flow), model->grayImages[flow], newFlow, newGray, 0);
    } catch (...) {
        ResourceManager::releaseMemObject(newFlow);
        ResourceManager::releaseMemObject(newGray);
        throw;
    }
    // After the swaps the two local names hold the old background images, and those are what gets
    // released.
    std::swap(model->flows[flow], newFlow);
    std::swap(model->grayImages[flow], newGray);
    ResourceManager::releaseMemObject(newFlow);
    ResourceManager::releaseMemObject(newGray);
}

void FlowFilterBackground::resetFrame(int flow)
{
    const size_t size[2] = {flowWidth, height};
    kernels->clearImage(size, model->grayImages[flow], droppedGrey, 0, 0, 0);
    kernels->clearImage(size, model->flows[flow], 0.0f, 0, 0, 0);
    // The model stays marked valid until the last flow is cleared, so that update() reaches this
    // method for the remaining flows. Enabling the background again then starts with a new
    // seeding.
    if (isLastFlow(flow)) {
        modelValid = false;
    }
}

void FlowFilterBackground::fuseBackgroundIntoFrame(QVector<cl_mem>* flows)
{
    // Disabling takes effect here at once, even while the model is still marked valid and waits
    // for the next update() to drop it.
    if (!modelValid || !backgroundFrameEnabled) {
        return;
    }
    const char* label = "FlowFilterBackground::fuseBackgroundIntoFrame";
    // One pair of temporaries serves the whole loop, so the launches on queue 0 must take effect
    // in the order they are made.
    cl_mem tmpA = newImage(flowFilterFlowFormat, label);
    cl_mem tmpB = newImage(flowFilterFlowFormat, label);
    struct GiveBack
    {
        cl_mem a;
        cl_mem b;
        // Runs on normal return and also when a launch throws.
        ~GiveBack()
        {
            ResourceManager::releaseMemObject(a);
            ResourceManager::releaseMemObject(b);
        }
    } giveBack{tmpA, tmpB};
    const size_t size[2] = {flowWidth, height};
    // Steps through whole pairs: five flows give 0/1 and 2/3 and leave flow 4 as it is. The size
    // is signed, so an empty model gives -1 and the loop does not run.
    for (int i = 0; i < model->flows.size() - 1; i += 2) {
        // Both fusions read the unfused pair; the medians then write the pair's own images.
        cl_mem a = flows->value(i);
        cl_mem b = flows->value(i + 1);
        fuseBackground(*kernels, size, a, b, model->flows[i], model->flows[i + 1], backgroundMasks[i], tmpA, 0);
        fuseBackground(*kernels, size, b, a, model->flows[i + 1], model->flows[i], backgroundMasks[i + 1], tmpB, 0);
        kernels->medianBlur3x3(size, tmpA, a, 0);
        kernels->medianBlur3x3(size, tmpB, b, 0);
    }
}

void FlowFilterBackground::backgroundChangeFilter(Kernels& kernels, const size_t* globalSize, cl_mem current,
                                                  cl_mem background, cl_mem destination, float threshold, int queue)
{
    KernelArguments args(kernels, kernels.backgroundChangeFilterKernel,
                         KERNEL_LAUNCH_LABEL(FlowFilterBackground, backgroundChangeFilter));
    args << current << background << destination << threshold;
    args.launch(queue, 2, globalSize);
}

// The destination must be a different image from flow and partner, because the caller still needs
// both unchanged for the opposite direction.
void FlowFilterBackground::fuseBackground(Kernels& kernels, const size_t* globalSize, cl_mem flow, cl_mem partner,
                                          cl_mem backgroundFlow, cl_mem backgroundPartner, cl_mem mask,
                                          cl_mem destination, int queue)
{
    KernelArguments args(kernels, kernels.fuseBackgroundKernel,
                         KERNEL_LAUNCH_LABEL(FlowFilterBackground, fuseBackground));
    args << flow << partner << backgroundFlow << backgroundPartner << mask << destination;
    args.launch(queue, 2, globalSize);
}

// newFlow and newGrey must not be the background images passed in, which the same launch reads.
void FlowFilterBackground::updateBackground(Kernels& kernels, const size_t* globalSize, cl_mem flow, cl_mem partner,
                                            cl_mem backgroundFlow, cl_mem grey, cl_mem backgroundGrey, cl_mem newFlow,
                                            cl_mem newGrey, int queue)
{
    KernelArguments args(kernels, kernels.updateBackgroundKernel,
                         KERNEL_LAUNCH_LABEL(FlowFilterBackground, updateBackground));
    args << flow << partner << backgroundFlow << grey << backgroundGrey << newFlow << newGrey;
    args.launch(queue, 2, globalSize);
}
