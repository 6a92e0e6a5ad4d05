#pragma once

#include "DimensionsFactory.h"
#include "FrameSetSorter.h"
#include "InputKind.h"
#include "Ticket.h"

#include <QList>
#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

class ClipSelector;
class FramePool;
class FramePoolGL;
class FramePoolRenderer;
class FramePoolRendererIsp;
class FramePoolStitcher;
class IspWrapper;
class TextureFrameDispatcher;

// The processing graph of a preview: the clip selector at its head, upload, image-processing and
// stitcher stages, and one texture-frame dispatcher per output pool. init and the setters run on
// the provider's render thread (a GL context current); pushTickets on the frame decoder's thread
// reaches only the clip selector's head, which has its own lock; destruction on whichever thread
// releases the pipe. Each stage runs on a thread of its own; they meet only through the pools.
class PreviewPipe : public QObject
{
    Q_OBJECT

public:
    enum PipeFlag
    {
        ImageSequences = 1,
        FullResolutionClips = 2,
        Stitched = 4,
        RemoteLowQuality = 8,
    };

    // The graph drawn up as data before anything is allocated.
    struct DimensionsKey
    {
        int layout = 0;
        int size = 0;
        int sample = 0;
        int depth = 0;
        // The stitcher's output format, whatever the key says.
        bool fromStitcher = false;
    };
    struct PoolPlan
    {
        std::string name;
        int frames = 0;
        DimensionsKey dimensions;
        // -2 host memory, 1 the compute device.
        int device = 1;
        bool allocateNow = false;
        // A texture-frame pool at an end of the graph.
        bool output = false;
        bool ordered = false;
    };
    enum StageKind
    {
        UploadStage,
        IspStage,
        StitcherStage,
    };
    struct StagePlan
    {
        StageKind kind = IspStage;
        int inputPool = -1; // index into pools
        int outputPool = -1;
        int pipeType = 0;
        // The temporal noise filter's "singleShot".
        bool singleShot = true;
    };
    struct RegistrationPlan
    {
        InputKind kind = InputKind::Invalid;
        int pool = -1;
        int finalPool = -1;
    };
    struct OutputPlan
    {
        int pool = -1;
        bool bypassSorter = false;
    };
    struct Plan
    {
        std::vector<PoolPlan> pools;
        std::vector<StagePlan> stages; // in start order
        std::vector<RegistrationPlan> registrations;
        std::vector<OutputPlan> outputs;
        int queueLimit = -1; // for the clip selector's head; -1 none
        int ispRenderers = 0;
    };

    static constexpr int IspGroupSize = 9;

    // The graph of the flags and quality level; logs what init logs about the quality level.
    static Plan plan(int pipeFlags, int qualityLevel, bool separateComputeDevice, int queueLimit);

    explicit PreviewPipe(QObject* parent = nullptr);
    ~PreviewPipe() override;

    void setPipeFlags(int flags) { pipeFlags = flags; }
    int flags() const { return pipeFlags; }
    void setQualityLevel(int level) { qualityLevel = level; }
    int quality() const { return qualityLevel; }
    // Before init: the output pools make each frame when its branch first wants it rather than all
    // at set-up (each frame's pixel buffer is memory of its own, and most branches of a preview
    // never run). Only for an owner that runs the GL calls posted for such frames on its GL thread
    // and has asked the GlCallQueue to wake it, as the preview provider does.
    void setOutputFramesOnDemand(bool onDemand) { outputFramesOnDemand = onDemand; }

    // Builds the graph and starts every thread; true when every stage started. False, with nothing
    // started, once the pipe's stages were stopped.
    bool init(int queueLimit);
    // Ends every stage thread of every pipe in the process, waiting for each, and refuses to start
    // any later: for the end of a run that leaves the process without destroying its pipes, whose
    // threads would otherwise go on inside libraries the exit is tearing down.
    static void stopEveryPipe();
    void setVerbosity(int level);
    // To the clip selector's head; nothing before init.
    void pushTickets(std::vector<Ticket> batch, int policy, bool direct);
    // Fails the work that waits in the pipe (the head's queued tickets and the frames ready in
    // every pool), so that the stages pass it on without processing it; a frame a stage is working
    // on still completes. Any thread; nothing before init.
    void discardQueuedWork();
    // For tests: sees every pushed batch before it enters the clip selector.
    using PushObserver = std::function<void(const std::vector<Ticket>& batch, int policy, bool direct)>;
    void setPushObserver(PushObserver observer) { pushObserver = std::move(observer); }

    // For tests: at most cap frames per pool, and a smaller full size, so that the real graph fits.
    void setFrameCap(int cap) { frameCap = cap; }
    // For tests: the cap of the named pool, in place of the one above (0 leaves its own count).
    void setFrameCap(const std::string& pool, int cap) { poolFrameCaps[pool] = cap; }
    // For tests: makes the stitcher stage in place of a plain one, so that a test can give it a
    // small output and cheap parameters. The pipe still sets what the preview needs of it.
    using StitcherFactory = std::function<std::shared_ptr<FramePoolStitcher>()>;
    void setStitcherFactory(StitcherFactory factory) { stitcherFactory = std::move(factory); }
    void setFullSize(int width, int height);
    // For tests: the clip selector's queue limit in place of the one init is given (the same
    // values: -1 the default of 24, 0 or more that many, below -1 none).
    void setQueueLimit(int limit) { queueLimitOverride = limit; }
    // For tests, before init: how long the sorter holds later sets behind a picture that has not
    // come before it gives that picture up (FrameSetSorter's gap timeout; 500 ms by default).
    void setSorterGapTimeoutMs(int ms) { sorter = std::make_unique<FrameSetSorter>(ms); }
    // The image-processing wrapper to build on; made by init when none is given.
    void setIspWrapper(std::shared_ptr<IspWrapper> wrapper) { ispWrapper = std::move(wrapper); }
    // Before init: the branch of the kind runs only now and then (a still, a save request), so its
    // host input, device and output frames are made when wanted and let go when they come back,
    // rather than kept for good; its development hands the device one frame at a time, so that
    // work called off (CancellationTicketSection) stops at the next camera; and its sets go to
    // their receiver as they come, out of the live sets' sequence, which never waits for them.
    void setOneShot(InputKind kind) { oneShotKinds.insert(kind); }
    // Any thread, once the frames of a one-shot branch are done: lets go of the image-processing
    // working images that only those frames used, and has the heaps trimmed (off this thread).
    void releaseOneShotMemory();

    // The output pool a branch's frames end in: its place among the pools and how many frames it
    // can ever hold. A consumer holding that many of them stops the branch.
    struct OutputSupply
    {
        int pool = -1;
        int frames = 0;
    };
    // Of the branch that takes tickets of the kind; pool -1 when there is none (an unbuilt pipe).
    // Set by init before any stage starts and not changed after, so any thread may read it.
    OutputSupply outputSupply(InputKind kind) const;
    // For tests, on a pipe left unbuilt: what outputSupply answers for the kind.
    void setOutputSupply(InputKind kind, OutputSupply supply) { supplies[kind] = supply; }

    ClipSelector* clipSelector() const { return selector.get(); }
    const QList<std::shared_ptr<FramePool>>& pools() const { return allPools; }
    const QList<std::shared_ptr<FramePoolRenderer>>& renderers() const { return allRenderers; }
    const QList<std::shared_ptr<FramePoolGL>>& outputPools() const { return outputs; }
    const QList<TextureFrameDispatcher*>& dispatchers() const { return allDispatchers; }
    FrameSetSorter* frameSetSorter() const { return sorter.get(); }

private:
    bool build(const Plan& plan);
    // Aborts the pools and ends the stage threads, once; the stages stay until the pipe goes.
    void stopStages();

    std::unique_ptr<ClipSelector> selector;
    QList<std::shared_ptr<FramePool>> allPools;
    QList<std::shared_ptr<FramePoolRenderer>> allRenderers;
    QList<std::shared_ptr<FramePoolGL>> outputs;
    QList<TextureFrameDispatcher*> allDispatchers;
    std::unique_ptr<FrameSetSorter> sorter = std::make_unique<FrameSetSorter>();
    int verbosity = 1;
    std::unique_ptr<DimensionsFactory> dimensionsFactory = std::make_unique<DimensionsFactory>(2048, 2048, 10);
    int pipeFlags = 0;
    int qualityLevel = 1;
    bool outputFramesOnDemand = false;
    int frameCap = 0;
    std::optional<int> queueLimitOverride;
    std::map<std::string, int> poolFrameCaps;
    StitcherFactory stitcherFactory;
    std::shared_ptr<IspWrapper> ispWrapper;
    PushObserver pushObserver;
    std::map<InputKind, OutputSupply> supplies;
    std::set<InputKind> oneShotKinds;
    // The image-processing stages of the one-shot branches; fixed by init before any stage starts.
    std::vector<std::shared_ptr<FramePoolRendererIsp>> oneShotStages;
    // Held while init builds and starts the stages and while they are stopped, so that a stop
    // from another thread never meets a graph being built.
    std::mutex stagesMutex;
    bool stagesStopped = false;
};
