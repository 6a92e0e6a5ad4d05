/*
 * Plans, builds, runs and tears down the preview's processing graph. plan first describes the
 * graph as plain data, with pools referred to by index; build then turns each entry into a real
 * pool, stage or dispatcher, and init starts them. Tickets enter at the clip selector, frames pass
 * from pool to pool through upload, image-processing and stitcher stages, and a dispatcher takes
 * them from each output pool. Setters that shape the graph must come before init. One mutex per
 * pipe keeps building and stopping apart, and a process-wide list lets all pipes be stopped
 * together.
 */
#include "PreviewPipe.h"

#include "ClipSelector.h"
#include "ComputingDeviceSelection.h"
#include "FramePool.h"
#include "FramePoolGL.h"
#include "FramePoolRendererIsp.h"
#include "FramePoolStitcher.h"
#include "FreedMemory.h"
#include "IspRendererGroup.h"
#include "IspWrapper.h"
#include "MediaReaderFactory.h"
#include "SourcesLogging.h"
#include "TextureFrameDispatcher.h"
#include "UploadRenderer.h"

#include <QDebug>
#include <QOpenGLContext>
#include <algorithm>
#include <set>

namespace {

using Key = PreviewPipe::DimensionsKey;

// The pipes of the process, for stopEveryPipe. Never destroyed: pipes may still go on other
// threads while the exit tears down the process's statics.
struct LivePipes
{
    std::mutex mutex;
    std::set<PreviewPipe*> pipes;
    // Never goes back to false: a pipe constructed later copies it, and its init then refuses to
    // start.
    bool stopped = false;
};

LivePipes& livePipes()
{
    // Initialisation of a function's static is thread-safe, so the first pipes may be constructed
    // on several threads at once.
    static LivePipes* const pipes = new LivePipes;
    return *pipes;
}

// Factory keys: size classes and sample kinds as the dimensions factory knows them.
constexpr int Full = 1;
constexpr int Half = 2;
constexpr int Quarter = 3;
constexpr int Uhd = 5;
constexpr int Unsigned = 2;
constexpr int Float32 = 3;
constexpr int DefaultDepth = 0;

Key key(int layout, int size, int sample, int depth)
{
    return Key{layout, size, sample, depth, false};
}

// Draws the branches up in the order the graph is built, so that the pool, stage and output lists
// come out in the order the stages start and the outputs are numbered.
class Planner
{
public:
    PreviewPipe::Plan plan;
    // Index of the output pool added last. Inputs added after it end there, so the order of
    // addOutput and addInput calls decides which branch feeds which output.
    int lastOutput = -1;

    // Returns the pool's index in the plan. build makes the pools in the same order, so the index
    // also finds the real pool.
    int addPool(const std::string& name, int frames, Key dimensions, int device, bool allocateNow, bool output,
                bool ordered)
    {
        plan.pools.push_back({name, frames, dimensions, device, allocateNow, output, ordered});
        return static_cast<int>(plan.pools.size()) - 1;
    }

    int addOutput(const std::string& name, int frames, Key dimensions, bool bypassSorter, bool ordered = true)
    {
        const int pool = addPool(name, frames, dimensions, 1, false, true, ordered);
        plan.outputs.push_back({pool, bypassSorter});
        lastOutput = pool;
        return pool;
    }

    // Adds one branch. With host frames it runs host pool, upload stage, device pool,
    // image-processing stage, output; without them, tickets go straight to the device pool and
    // there is no upload stage.
    void addInput(InputKind kind, Key dimensions, int cpuFrames, int gpuFrames, int pipeType, bool singleShot,
                  int output = -1)
    {
        const std::string kindName = inputKindName(kind);
        int host = -1;
        if (cpuFrames > 0) {
            host = addPool("previewInputPoolCpu-" + kindName, cpuFrames, dimensions, -2, true, false, false);
        }
        const int device = addPool("previewInputPoolGpu-" + kindName, gpuFrames, dimensions, 1, false, false, false);
        // The final pool is the last output even when the output argument sends the
        // image-processing stage elsewhere, as the stitcher branch does: its frames still end in
        // the Stitcher pool.
        plan.registrations.push_back({kind, host >= 0 ? host : device, lastOutput});
        if (host >= 0) {
            plan.stages.push_back({PreviewPipe::UploadStage, host, device, 0, true});
        }
        plan.stages.push_back({PreviewPipe::IspStage, device, output >= 0 ? output : lastOutput, pipeType, singleShot});
        // With ImageSequences, FullResolutionClips and Stitched all set the count reaches nine,
        // which is IspGroupSize; another branch needs a larger group.
        ++plan.ispRenderers;
    }

    void addStitcher()
    {
        // The image-processing stage fills this pool and the stitcher empties it, so it is neither
        // an input registered with the selector nor an output.
        const int input = addPool("PreviewStitcherInputPool", 8, key(DimensionsFactory::PackedRgb, Full, Unsigned, 16),
                                  1, false, false, true);
        Key stitched;
        stitched.fromStitcher = true;
        // Made ordered like every output, then unordered once it is the stitcher's output.
        const int output = addOutput("Stitcher", 4, stitched, true, false);
        plan.stages.push_back({PreviewPipe::StitcherStage, input, output, 0, true});
        // ImageSequences registers SphericalDpx as well. With both flags set this registration
        // comes second, and outputSupply then answers with the Stitcher pool.
        addInput(InputKind::SphericalDpx, key(DimensionsFactory::BayerPhases, Full, Unsigned, DefaultDepth), 0, 4, 0,
                 true, input);
    }
};

} // namespace

PreviewPipe::Plan PreviewPipe::plan(int pipeFlags, int qualityLevel, bool separateComputeDevice, int queueLimit)
{
    Planner p;
    // The argument and the plan use -1 differently: -1 coming in means the default of 24, while -1
    // in the plan means no limit. So 0 stays 0, and -2 becomes -1.
    if (queueLimit == -1) {
        p.plan.queueLimit = 24;
    } else if (queueLimit >= 0) {
        p.plan.queueLimit = queueLimit;
    } else {
        p.plan.queueLimit = -1;
    }

    // A separate compute device gets full-size phase input and full-size output; otherwise the
    // output is half size. This output must precede the inputs below, because MovPreview, Exr and
    // Dpx all end in it.
    p.addOutput("MovMedPreview", 16,
                separateComputeDevice ? key(DimensionsFactory::PackedRgbaImage, Full, Unsigned, 8)
                                      : key(DimensionsFactory::PackedRgbaImage, Half, Unsigned, 8),
                false);
    p.addInput(InputKind::MovPreview,
               separateComputeDevice ? key(DimensionsFactory::BayerPhases, Full, Unsigned, DefaultDepth)
                                     : key(DimensionsFactory::BayerRgb, Full, Unsigned, DefaultDepth),
               16, 16, 0, true);
    if (pipeFlags & ImageSequences) {
        p.addInput(InputKind::Exr, key(DimensionsFactory::PackedRgb, Full, Float32, 16), 0, 8, 0, true);
        p.addInput(InputKind::Dpx, key(DimensionsFactory::PackedRgb, Full, Unsigned, 16), 0, 8, 0, true);
        // From here the last output is this larger pool, so the two spherical kinds end here and
        // not in MovMedPreview.
        p.addOutput("SphericalExrDpx", 10, key(DimensionsFactory::PackedRgbaImage, Uhd, Unsigned, 8), false);
        p.addInput(InputKind::SphericalExr, key(DimensionsFactory::PackedRgb, Uhd, Unsigned, DefaultDepth), 0, 8, 0,
                   true);
        p.addInput(InputKind::SphericalDpx, key(DimensionsFactory::PackedRgb, Uhd, Unsigned, 16), 0, 8, 0, true);
    }
    qCDebug(lcSources) << "pipe initialized with qualitylevel" << qualityLevel;

    Key lowInput;
    Key lowOutput;
    int lowFrames = 0;
    // lowFrames sizes both the host input pool and the output pool of the low-quality branch. The
    // device pool between them stays at 30 frames, whatever the level.
    if (qualityLevel == 0) {
        lowInput = key(DimensionsFactory::BayerRgb, Half, Unsigned, DefaultDepth);
        lowOutput = key(DimensionsFactory::PackedRgbaImage, Quarter, Unsigned, 8);
        lowFrames = separateComputeDevice ? 480 : 240;
    } else if (qualityLevel == 1) {
        lowInput = key(DimensionsFactory::BayerRgb, Full, Unsigned, DefaultDepth);
        lowOutput = key(DimensionsFactory::PackedRgbaImage, Half, Unsigned, 8);
        lowFrames = 240;
    } else {
        qCCritical(lcSources) << "Max preview selected. Should not come here";
        lowInput = key(DimensionsFactory::BayerPhases, Full, Unsigned, DefaultDepth);
        lowOutput = key(DimensionsFactory::PackedRgbaImage, Full, Unsigned, 8);
        lowFrames = 40;
    }
    // Both conditions must hold: RemoteLowQuality at level 1 gives 11, the same flag at level 0
    // gives 0.
    const int lowPipeType = (pipeFlags & RemoteLowQuality) && qualityLevel == 1 ? 11 : 0;
    p.addOutput("MovLowPreview", lowFrames, lowOutput, false);
    // The one branch planned with singleShot false, so build switches that setting off for its
    // renderer.
    p.addInput(InputKind::MovQuarterPreview, lowInput, lowFrames, 30, lowPipeType, false);
    // Shares the MovLowPreview output with the branch above, and has no host pool.
    p.addInput(InputKind::SolidColor, key(DimensionsFactory::Placeholder, Full, Unsigned, DefaultDepth), 0, 2, 0, true);

    if (pipeFlags & FullResolutionClips) {
        p.addOutput("MovHiRes", 16, key(DimensionsFactory::PackedRgbaImage, Full, Unsigned, 8), false);
        p.addInput(InputKind::Mov, key(DimensionsFactory::BayerPhases, Full, Unsigned, DefaultDepth), 16, 16, 0, true);
    }
    if (pipeFlags & Stitched) {
        p.addStitcher();
    }
    return p.plan;
}

PreviewPipe::PreviewPipe(QObject* parent)
    : QObject(parent)
{
    LivePipes& live = livePipes();
    std::lock_guard<std::mutex> locker(live.mutex);
    // Joining the list and copying the stopped flag happen under one lock, so a pipe constructed
    // during stopEveryPipe is either stopped by its loop or sees the flag.
    live.pipes.insert(this);
    stagesStopped = live.stopped;
}

// Takes the list's mutex first and each pipe's stagesMutex inside it; code holding stagesMutex
// must not take the list's mutex. A destructor waits at the list meanwhile, so no pipe in the loop
// can vanish.
void PreviewPipe::stopEveryPipe()
{
    LivePipes& live = livePipes();
    std::lock_guard<std::mutex> locker(live.mutex);
    live.stopped = true;
    for (PreviewPipe* pipe : live.pipes) {
        pipe->stopStages();
    }
}

void PreviewPipe::stopStages()
{
    // Held until the threads have ended, so a stage thread must not call anything that takes this
    // mutex, such as discardQueuedWork: each would wait for the other.
    std::lock_guard<std::mutex> locker(stagesMutex);
    if (stagesStopped) {
        return;
    }
    stagesStopped = true;
    // Dispatchers are told of the stop before the pools abort, and the pools abort before any
    // thread is waited for, since stages meet only in the pools and one may be waiting there.
    for (TextureFrameDispatcher* dispatcher : qAsConst(allDispatchers)) {
        dispatcher->setStopping(true);
    }
    for (const auto& pool : qAsConst(allPools)) {
        pool->abort();
    }
    if (selector) {
        selector->stop();
    }
    for (const auto& renderer : qAsConst(allRenderers)) {
        renderer->stop();
    }
    for (TextureFrameDispatcher* dispatcher : qAsConst(allDispatchers)) {
        dispatcher->stop();
    }
}

PreviewPipe::~PreviewPipe()
{
    {
        LivePipes& live = livePipes();
        std::lock_guard<std::mutex> locker(live.mutex);
        // Leaves the list before stopping, in a scope of its own, so that stopEveryPipe cannot
        // reach a pipe that is being taken apart.
        live.pipes.erase(this);
    }
    stopStages();
    // The dispatchers are owned through raw pointers and aim at the sorter, so they go before it
    // does.
    for (TextureFrameDispatcher* dispatcher : qAsConst(allDispatchers)) {
        delete dispatcher;
    }
    allDispatchers.clear();
    // GL objects can be released only with a context current, and the pipe may be destroyed on a
    // thread that has none.
    if (QOpenGLContext::currentContext()) {
        for (const auto& pool : qAsConst(outputs)) {
            pool->releaseGlResources();
        }
    }
    // Sets still parked in the sorter go back before their pools are dropped.
    sorter.reset();
    allRenderers.clear();
    outputs.clear();
    allPools.clear();
    selector.reset();
    dimensionsFactory.reset();
}

void PreviewPipe::setFullSize(int width, int height)
{
    // build reads its dimensions from this factory, so a new size matters only when set before
    // init.
    dimensionsFactory = std::make_unique<DimensionsFactory>(width, height, 10);
}

bool PreviewPipe::init(int queueLimit)
{
    if (verbosity >= 2) {
        qCDebug(lcSources) << "PreviewPipe::init";
    }
    std::lock_guard<std::mutex> locker(stagesMutex);
    if (stagesStopped) {
        return false;
    }
    const bool separate = ComputingDeviceSelection::instance()->hasSeparateComputeDevice();
    // A limit set through setQueueLimit wins over the argument, and plan translates either one in
    // the same way.
    const Plan graph = plan(pipeFlags, qualityLevel, separate, queueLimitOverride.value_or(queueLimit));
    if (!build(graph)) {
        return false;
    }
    // Applied again here because the selector, pools and renderers it reaches exist only after
    // build.
    setVerbosity(verbosity);

    // Each start returns an error text, empty on success. The selector goes first, then the
    // renderers in plan order, then the dispatchers; the first failure ends the sequence.
    QString failure = selector->start();
    for (int i = 0; failure.isEmpty() && i < allRenderers.size(); ++i) {
        failure = allRenderers[i]->start();
    }
    for (int i = 0; failure.isEmpty() && i < allDispatchers.size(); ++i) {
        failure = allDispatchers[i]->start();
    }
    if (!failure.isEmpty()) {
        qCWarning(lcSources) << "PreviewPipe: a stage did not start:" << failure;
        return false;
    }
    return true;
}

bool PreviewPipe::build(const Plan& graph)
{
    selector = std::make_unique<ClipSelector>(MediaReaderFactory::factory());
    selector->waitForTickets = 1;
    selector->setQueueLimit(graph.queueLimit);

    std::shared_ptr<FramePoolStitcher> stitcher;
    // The stitcher is made ahead of the pools because its output pool takes its dimensions from
    // it. A factory that returns null falls back to a plain stitcher.
    for (const StagePlan& stage : graph.stages) {
        if (stage.kind == StitcherStage) {
            stitcher = stitcherFactory ? stitcherFactory() : nullptr;
            if (!stitcher) {
                stitcher = std::make_shared<FramePoolStitcher>();
            }
            stitcher->outputMode = 1;
            stitcher->singleSetBuffering = true;
        }
    }

    // The pools a one-shot branch makes its frames in on demand: its host and device input and its
    // output.
    std::set<int> oneShotPools;
    for (const RegistrationPlan& registration : graph.registrations) {
        if (oneShotKinds.count(registration.kind) == 0) {
            continue;
        }
        // A pool shared with other kinds becomes one-shot for them too: marking Exr also changes
        // MovMedPreview, where MovPreview and Dpx end.
        oneShotPools.insert(registration.finalPool);
        // A branch with a host pool is registered by that pool, so its device pool is found
        // through the upload stage leading out of it. Without a host pool the registered pool is
        // itself the device pool.
        for (const StagePlan& stage : graph.stages) {
            if (stage.kind == UploadStage && stage.inputPool == registration.pool) {
                oneShotPools.insert(stage.outputPool);
            }
        }
        oneShotPools.insert(registration.pool);
        // A still or a save takes as long as it takes: the live sets do not wait for it, nor is it
        // given up as a picture that never came.
        selector->setOutOfSequence(registration.kind);
    }

    std::vector<std::shared_ptr<FramePool>> made;
    std::vector<int> poolFrames;
    for (const PoolPlan& poolPlan : graph.pools) {
        const Dimensions dimensions =
            poolPlan.dimensions.fromStitcher && stitcher
                ? stitcher->outputDimensions()
                : dimensionsFactory->get(poolPlan.dimensions.layout, poolPlan.dimensions.size,
                                         poolPlan.dimensions.sample, poolPlan.dimensions.depth);
        // A cap by name replaces the general one, and 0 means no cap. With a general cap of 4,
        // MovLowPreview falls from 240 frames to 4, while MovHiRes with its own cap of 0 keeps 16.
        const auto own = poolFrameCaps.find(poolPlan.name);
        const int cap = own != poolFrameCaps.end() ? own->second : frameCap;
        const int frames = cap > 0 ? std::min(poolPlan.frames, cap) : poolPlan.frames;
        poolFrames.push_back(frames);
        // The size of made is the index of the pool about to be added, which is how oneShotPools
        // names it.
        const bool keepFrames = oneShotPools.count(static_cast<int>(made.size())) == 0;
        if (poolPlan.output) {
            auto pool = FramePoolGL::create(poolPlan.name.c_str());
            pool->alwaysAllocate = !outputFramesOnDemand && keepFrames;
            pool->keepFrames = keepFrames;
            pool->setOpenClInterop(false);
            pool->ordered = true;
            pool->setDimensions(dimensions);
            pool->setup(frames, poolPlan.device, false, true);
            pool->initializeGlFrames();
            pool->ordered = poolPlan.ordered;
            made.push_back(pool);
        } else {
            auto pool = FramePool::create(poolPlan.name.c_str());
            pool->ordered = poolPlan.ordered;
            pool->keepFrames = keepFrames;
            pool->setDimensions(dimensions);
            // A one-shot pool's frames are made when first wanted, never ahead.
            pool->setup(frames, poolPlan.device, poolPlan.allocateNow && keepFrames, true);
            made.push_back(pool);
        }
        allPools.append(made.back());
    }

    for (const OutputPlan& output : graph.outputs) {
        // The cast holds because addOutput marks each pool it lists as an output, and such pools
        // are made as FramePoolGL above.
        auto pool = std::static_pointer_cast<FramePoolGL>(made[static_cast<size_t>(output.pool)]);
        outputs.append(pool);
        auto* dispatcher = new TextureFrameDispatcher();
        dispatcher->inputPool = pool;
        const bool oneShot = oneShotPools.count(output.pool) != 0;
        // The dispatcher keeps a plain pointer to the sorter, so setSorterGapTimeoutMs, which
        // replaces the sorter, must come before init.
        dispatcher->target = output.bypassSorter || oneShot ? nullptr : sorter.get();
        allDispatchers.append(dispatcher);
    }

    if (!ispWrapper) {
        ispWrapper = IspWrapper::create();
    }
    // Renderers not taken go with the group at the end of the build and never start.
    IspRendererGroup group(ispWrapper, dimensionsFactory.get(), IspGroupSize);
    // Sets the group's default; a stage planned otherwise changes its own renderer after taking it
    // below.
    group.setAlgorithmSetting("TemporalNoiseFilter", "singleShot", true);
    for (const StagePlan& stage : graph.stages) {
        std::shared_ptr<FramePoolRenderer> renderer;
        switch (stage.kind) {
        case UploadStage:
            renderer = std::make_shared<UploadRenderer>();
            break;
        case IspStage: {
            auto isp = group.take(stage.pipeType);
            if (!stage.singleShot) {
                isp->setAlgorithmSetting("TemporalNoiseFilter", "singleShot", false);
            }
            if (oneShotPools.count(stage.inputPool) != 0) {
                isp->releasesImagesAfterUse = true;
                // Its work may be called off (a still withdrawn): what the device has been given
                // is done whatever happens, so it is given one frame at a time.
                isp->finishesEachFrame = true;
                oneShotStages.push_back(isp);
            }
            renderer = isp;
            break;
        }
        case StitcherStage:
            renderer = stitcher;
            break;
        }
        // Both pools are in place before init starts the renderer's thread.
        renderer->inputPool = made[static_cast<size_t>(stage.inputPool)];
        renderer->outputPool = made[static_cast<size_t>(stage.outputPool)];
        allRenderers.append(renderer);
    }

    for (const RegistrationPlan& registration : graph.registrations) {
        selector->setOutputPool(made[static_cast<size_t>(registration.pool)], registration.kind,
                                made[static_cast<size_t>(registration.finalPool)].get());
        // A kind registered twice ends where its later branch does, as in the clip selector.
        supplies[registration.kind] = {registration.finalPool, poolFrames[static_cast<size_t>(registration.finalPool)]};
    }
    return true;
}

void PreviewPipe::releaseOneShotMemory()
{
    // Every stage works with the pipe's one wrapper.
    for (const auto& stage : oneShotStages) {
        // Stages with a negative pipe id are passed over, as is everything when there is no
        // wrapper.
        if (ispWrapper && stage->getPipeId() >= 0) {
            ispWrapper->releaseImagesOfPipe(stage->getPipeId());
        }
    }
    // The branch's host and device frames went as they came back, its working images go now:
    // the heaps are trimmed of both.
    FreedMemory::returnSoon();
}

PreviewPipe::OutputSupply PreviewPipe::outputSupply(InputKind kind) const
{
    // Looks up with find because indexing would insert a missing kind, and several threads may
    // read the map at once.
    const auto found = supplies.find(kind);
    return found != supplies.end() ? found->second : OutputSupply{};
}

void PreviewPipe::setVerbosity(int level)
{
    // Kept even before the graph exists, so that init can apply it.
    verbosity = level;
    if (selector) {
        selector->verbosity = level;
    }
    for (const auto& pool : qAsConst(allPools)) {
        const bool isOutput = std::any_of(outputs.begin(), outputs.end(),
                                          [&](const std::shared_ptr<FramePoolGL>& output) { return output == pool; });
        // Output pools are held to 1 at most: level 3 gives them 1 and the other pools 3, while
        // level 0 gives 0 to both.
        pool->verbosity = isOutput ? std::min(level, 1) : level;
    }
    for (const auto& renderer : qAsConst(allRenderers)) {
        renderer->verbosity = level;
    }
}

void PreviewPipe::discardQueuedWork()
{
    // The pools and the selector stay while their stages are stopped; only the build changes them.
    std::lock_guard<std::mutex> locker(stagesMutex);
    if (selector) {
        selector->discardAll();
    }
    for (const auto& pool : qAsConst(allPools)) {
        pool->discardPendingTickets();
    }
}

void PreviewPipe::pushTickets(std::vector<Ticket> batch, int policy, bool direct)
{
    // The observer runs before the batch is moved into the selector, and sees it even on a pipe
    // that has no selector yet.
    if (pushObserver) {
        pushObserver(batch, policy, direct);
    }
    if (selector) {
        selector->pushTickets(std::move(batch), policy, direct);
    }
}
