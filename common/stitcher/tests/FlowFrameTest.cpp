/*
 * Checks how a FlowFrame comes by its six flows: estimated on one or two GPUs, kept where marked
 * as skipped, or loaded from cache files, with its grey views, masks, repair and extras beside
 * them. Most tests call initialize(), put known flows into chosen entries, call one method and
 * read the images back. What ran on which GPU is observed from outside, through counts of image
 * requests, captured messages or recorded kernel launches. Rig, store and kernel sets are shared
 * by the whole process, so whatever a test changes in them has to be put back; the parameters are
 * copied for each test.
 */
#include "FlowFrame.h"
#include "Datastorage.h"
#include "FlowCreator.h"
#include "FlowFiles.h"
#include "FlowTestSupport.h"
#include "KernelTestSupport.h"
#include "MessageCapture.h"
#include "StitcherException.h"
#include "StitcherParameters.h"
#include "StitcherRig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtCore/qfloat16.h>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

// A rig of 64 x 64 cameras (circle 61.875, views of 61, flows of 30 x 30) and its store, made once
// per test process; the estimator runs few warps and iterations, as it is slow on PoCL.
struct TinyRig
{
    // Members are initialised in the order they are declared, so `parameters` exists when its
    // address goes to the store. In the body configure() comes before the single settings, which
    // it could otherwise overwrite, and the slice layout is updated once the store is filled.
    TinyRig()
        : rig(64)
        , store(&parameters)
    {
        rig.configure(parameters);
        parameters.leftInputMargin = 10;
        parameters.rightInputMargin = 10;
        parameters.warpsForLevel = 1;
        parameters.minIterationsForWarp = 2;
        parameters.maxIterationsForWarp = 2;
        rig.fill(store);
        // The false asks for a layout without extra slices, which leaves the six main ones;
        // ExtraFlowsPastTheAreaMasksGetNoMask builds its own store with true and gets 24 extras.
        store.updateSliceLayout(false, 90.0f, -90.0f, 6);
    }
    static TinyRig& instance()
    {
        // Built on first use and handed out by reference, so the store's pointer to `parameters`
        // stays good for the life of the process.
        static TinyRig setup;
        return setup;
    }
    StitcherRig rig;
    StitcherParameters parameters;
    Datastorage store;
};

// A second GPU: a kernel set of its own in a second context of the same device, built once.
Kernels* secondGpu()
{
    // The lambda runs once, and a null from a failed build is kept as well. Tests therefore assert
    // that the result is not null before they call pair(), which dereferences it.
    static std::unique_ptr<Kernels> kernels = [] {
        auto set = std::make_unique<Kernels>();
        // Memory objects belong to one context. A second context on the same device thus forces
        // the real copies between GPUs, without a second device being there.
        cl_context context = ClTestDevice::instance().freshContext();
        try {
            set->init(context, ClTestDevice::instance().id(), false, nullptr);
        } catch (const StitcherException&) {
            return std::unique_ptr<Kernels>();
        }
        return set;
    }();
    return kernels.get();
}

size_t requests(cl_context context, size_t width, size_t height)
{
    // The count runs on over the whole process and covers only RGBA half-float images of exactly
    // this size, so callers compare two readings and never use one by itself.
    return static_cast<size_t>(
        ResourceManager::imageRequestCount(context, {width, height, cl_image_format{CL_RGBA, CL_HALF_FLOAT}}));
}

int countLines(const MessageCapture& capture, const QString& line)
{
    // Counts whole lines equal to the text, not lines that contain it.
    return capture.lines().count(line);
}

// A host flow of w x h with (u, v) = value(x, y), on the main GPU as a CL_RG float image.
cl_mem uploadFlow(cl_context context, size_t w, size_t h, const std::function<FlowVector(size_t, size_t)>& value)
{
    auto* buffer = static_cast<float*>(std::malloc(w * h * 2 * sizeof(float)));
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            const FlowVector f = value(x, y);
            // u and v alternate, row after row. With w = 30 the u of pixel (7, 5) is at 2 * (5 *
            // 30 + 7) = 314, the offset at which the cache test reads it back.
            buffer[2 * (y * w + x)] = f.x;
            buffer[2 * (y * w + x) + 1] = f.y;
        }
    }
    return uploadFlowBuffer(context, buffer, w, h, true);
}

FlowVector pattern(size_t flow, size_t x, size_t y)
{
    // u names the flow and the column, v the row: flow 2 at (4, 3) gives (3, -1.5). At 30 x 30 all
    // values are multiples of 0.25 or 0.5 and small, so they survive half floats exactly and can
    // be compared without a tolerance.
    return {static_cast<float>(flow) + 0.25f * static_cast<float>(x), -0.5f * static_cast<float>(y)};
}

class FlowFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        IXA_REQUIRE_KERNELS();
        // Kernels and contexts are parallel lists: entry i of both describes GPU i.
        single.kernels = {&main()};
        single.contexts = {main().context};
        // A copy, so a test may change its parameters without touching the shared rig. The shared
        // store still points to the rig's own set.
        parameters = setup().parameters;
    }

    static Kernels& main() { return *SharedKernels::get(); }
    static TinyRig& setup() { return TinyRig::instance(); }

    // The stage's converted camera images: RGBA half floats, one per camera.
    const std::vector<std::unique_ptr<TestImage>>& cameraImages()
    {
        // Made once and kept for later tests. Tests that count images in use on the main GPU fetch
        // the handles first, so that these images do not look like something the frame left
        // behind.
        static std::vector<std::unique_ptr<TestImage>> images;
        if (images.empty()) {
            const int size = setup().rig.imageSize();
            for (int c = 0; c < StitcherRig::cameraCount; ++c) {
                const std::vector<float>& pixels = setup().rig.image(c);
                std::vector<qfloat16> half(pixels.size());
                for (size_t i = 0; i < pixels.size(); ++i) {
                    half[i] = qfloat16(pixels[i]);
                }
                images.push_back(std::make_unique<TestImage>(main(), size, size,
                                                             cl_image_format{CL_RGBA, CL_HALF_FLOAT}, half.data()));
            }
        }
        return images;
    }
    // Plain handles in camera order, the array form that FlowFrame takes. The images stay owned by
    // cameraImages(), so nobody releases these.
    std::vector<cl_mem> handles()
    {
        std::vector<cl_mem> list;
        for (const auto& image : cameraImages()) {
            list.push_back(image->mem);
        }
        return list;
    }

    GPUArray pair()
    {
        GPUArray gpus;
        // The main GPU has to be entry 0: finished flows are brought back to it. The caller makes
        // sure that the second set exists.
        gpus.kernels = {&main(), secondGpu()};
        gpus.contexts = {main().context, secondGpu()->context};
        return gpus;
    }

    // Known flows in entries, as the flow filter leaves them for skipped flows.
    void fillFlows(FlowFrame& frame, const std::vector<int>& entries)
    {
        for (int i : entries) {
            // The entry's old image is given back before it is overwritten; the new one belongs to
            // the frame from here on.
            ResourceManager::releaseMemObject(frame.flows[i]);
            frame.flows[i] = uploadFlow(main().context, frame.width, frame.height,
                                        [&](size_t x, size_t y) { return pattern(static_cast<size_t>(i), x, y); });
        }
    }

    std::vector<FlowVector> read(cl_mem flow, size_t w, size_t h) { return readFlowImage(main(), flow, w, h); }

    GPUArray single;
    StitcherParameters parameters;
};

struct ScheduleCase
{
    const char* name;
    bool twoGpus;
    std::vector<int> skipped;
    // Number of full batches, which is the number of jobs divided by the number of GPUs, rounded
    // down. Five jobs on two GPUs give 2, as the last job by itself does not fill a batch and logs
    // no such line.
    int batchWaits;
    int jobsOnMain;
    int jobsOnSecond;
};

// GoogleTest finds this overload by the argument's type and prints the case's name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const ScheduleCase& c, std::ostream* os)
{
    *os << c.name;
}

class FlowFrameSchedule : public FlowFrameTest, public testing::WithParamInterface<ScheduleCase>
{
};

} // namespace

// The d-th computed flow runs on GPU d mod n, in batches of one job per GPU; skipped flows keep
// what the flow filter copied into them and start no job; results come back to the main GPU.
TEST_P(FlowFrameSchedule, SpreadsComputedFlowsOverTheGpusInBatches)
{
    const ScheduleCase& c = GetParam();
    if (c.twoGpus) {
        // pair() dereferences the second kernel set, so the test has to stop here if there is
        // none.
        ASSERT_NE(secondGpu(), nullptr) << "the second kernel set did not build";
    }
    GPUArray gpus = c.twoGpus ? pair() : single;
    const std::vector<cl_mem> images = handles();
    // Read after handles(), which may have just made the shared camera images.
    const int mainImages = ResourceManager::counters(main().context).inUseImages;
    const int secondImages = c.twoGpus ? ResourceManager::counters(secondGpu()->context).inUseImages : 0;
    {
        FlowFrame frame(gpus, &setup().store, &parameters);
        frame.initialize(images.data(), false);
        ASSERT_EQ(frame.flows.size(), 6);
        ASSERT_EQ(frame.width, 30u);
        fillFlows(frame, c.skipped);
        std::vector<cl_mem> copied;
        for (int i : c.skipped) {
            // Set after initialize(), on vectors that it has brought to size.
            frame.skipFlags[i] = true;
            // The handle is remembered to show later that the frame kept this very image and not
            // an equal copy.
            copied.push_back(frame.flows[i]);
        }
        const size_t view = 61;
        // Readings are taken after initialize(), so that only requests made by calculateFlows()
        // enter the differences.
        const size_t mainBefore = requests(main().context, view, view);
        const size_t secondBefore = c.twoGpus ? requests(secondGpu()->context, view, view) : 0;
        const size_t inputsBefore = c.twoGpus ? requests(secondGpu()->context, 64, 64) : 0;
        MessageCapture capture;
        frame.calculateFlows(images.data(), 8, 3, false);

        EXPECT_TRUE(frame.flowsValid);
        // Cleared at the end, so the frame is prepared anew before its next use.
        EXPECT_FALSE(frame.initialized);
        EXPECT_EQ(countLines(capture, "Waiting for threads to finish..."), c.batchWaits);
        for (int i : c.skipped) {
            EXPECT_TRUE(capture.contains(
                QStringLiteral("############### SKIPPING FLOW CALCULATION: %1 ##############").arg(i)));
        }
        // A job prepares three views of the view size on its GPU.
        EXPECT_EQ(requests(main().context, view, view) - mainBefore, 3u * c.jobsOnMain);
        if (c.twoGpus) {
            EXPECT_EQ(requests(secondGpu()->context, view, view) - secondBefore, 3u * c.jobsOnSecond);
            // The radial inputs go to the other GPU once per frame, not once per flow.
            EXPECT_EQ(requests(secondGpu()->context, 64, 64) - inputsBefore, 4u);
        }
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            ASSERT_NE(frame.flows[i], nullptr);
            // Half of the flows may have been estimated in the other context, where the main GPU
            // could not read them. Each handle must therefore belong to the main one in the end.
            cl_context owner = nullptr;
            clGetMemObjectInfo(frame.flows[i], CL_MEM_CONTEXT, sizeof(owner), &owner, nullptr);
            EXPECT_EQ(owner, main().context);
            const std::vector<FlowVector> flow = read(frame.flows[i], 30, 30);
            const bool skipped = std::find(c.skipped.begin(), c.skipped.end(), i) != c.skipped.end();
            if (skipped) {
                EXPECT_TRUE(std::find(copied.begin(), copied.end(), frame.flows[i]) != copied.end());
                // Index 31 is pixel (1, 1) in rows of 30.
                EXPECT_FLOAT_EQ(flow[31].x, pattern(i, 1, 1).x);
            } else {
                // The scene is infinitely far: computed flows are small, and numbers.
                float largest = 0.0f;
                for (const FlowVector& f : flow) {
                    ASSERT_TRUE(std::isfinite(f.x) && std::isfinite(f.y));
                    largest = std::max(largest, std::hypot(f.x, f.y));
                }
                // The bound is in pixels. Together with the check for finite values it catches a
                // result that is garbage even when the comparison below would repeat the same
                // garbage.
                EXPECT_LT(largest, 3.0f);
                // The same job on the main GPU alone: the copy back keeps every value.
                const Slice& slice = setup().store.sliceLayout().slices[i];
                FlowCreator reference(0);
                reference.setResources(&setup().store, &main(), &parameters);
                reference.initializeFisheyeInput(images[slice.cameraA], images[slice.cameraB], slice, parameters.scale);
                // Runs the slice with its own four direction flags and without a mask, the way the
                // frame's job did, but with no other GPU or thread involved.
                reference.calculateFlow(nullptr, 0, 1, slice.directionFlags[0], slice.directionFlags[1],
                                        slice.directionFlags[2], slice.directionFlags[3], false);
                const std::vector<FlowVector> expected = read(reference.flow, 30, 30);
                ResourceManager::releaseMemObject(reference.flow);
                // Cleared so that the creator does not hold on to an image that was already given
                // back.
                reference.flow = nullptr;
                for (size_t p = 0; p < flow.size(); ++p) {
                    ASSERT_NEAR(flow[p].x, expected[p].x, 1e-3f) << p;
                    ASSERT_NEAR(flow[p].y, expected[p].y, 1e-3f) << p;
                }
            }
        }
    }
    // The frame gave back every image it held, and the computation every copy and view.
    EXPECT_EQ(ResourceManager::counters(main().context).inUseImages, mainImages);
    if (c.twoGpus) {
        EXPECT_EQ(ResourceManager::counters(secondGpu()->context).inUseImages, secondImages);
    }
}

// Jobs are numbered by computed flow and not by slice. With flow 1 skipped, flows 0, 2, 3, 4, 5
// become jobs 0 to 4: the main GPU gets flows 0, 3, 5 and the second gets 2 and 4. With flows 0 to
// 2 skipped, 3 and 5 go to the main GPU and 4 to the second.
INSTANTIATE_TEST_SUITE_P(Gpus, FlowFrameSchedule,
                         testing::Values(ScheduleCase{"TwoGpusFlowOneSkipped", true, {1}, 2, 3, 2},
                                         ScheduleCase{"TwoGpusThreeJobs", true, {0, 1, 2}, 1, 2, 1},
                                         ScheduleCase{"OneGpuEveryJobItsOwnBatch", false, {0, 1, 2, 3}, 2, 2, 0}),
                         [](const testing::TestParamInfo<ScheduleCase>& info) { return std::string(info.param.name); });

// Change-area masks go to the other GPU once per frame, in the format they are held with, and
// only with change-area logic; the jobs there use the copies.
TEST_F(FlowFrameTest, AreaMasksAreCopiedToTheOtherGpuOncePerFrame)
{
    ASSERT_NE(secondGpu(), nullptr);
    const std::vector<cl_mem> images = handles();
    const std::vector<qfloat16> ones(30 * 30, qfloat16(1.0f));
    // Requests are counted by size and format. One half-float channel at the flow size sets the
    // masks apart from the flows, which have two channels.
    const ResourceManager::ImageKey maskKey{30, 30, cl_image_format{CL_R, CL_HALF_FLOAT}};
    for (bool changeAreas : {true, false}) {
        SCOPED_TRACE(changeAreas);
        // The frame keeps a pointer to these parameters, so they are declared outside the block in
        // which the frame lives.
        StitcherParameters local = parameters;
        local.seamAreaMasks = true;
        local.changeAreaBasedLogic = changeAreas;
        const int before = ResourceManager::imageRequestCount(secondGpu()->context, maskKey);
        const int secondImages = ResourceManager::counters(secondGpu()->context).inUseImages;
        {
            FlowFrame frame(pair(), &setup().store, &local);
            frame.initialize(images.data(), false);
            // Flow 4 has no mask.
            for (int i = 0; i < 6; ++i) {
                if (i == 4) {
                    continue;
                }
                // The frame takes ownership and releases the masks when it is destroyed, so the
                // test does not. The const_cast is there because OpenCL takes a non-const host
                // pointer; with the copy flag the data is only read.
                frame.areaMasks[i] = ResourceManager::createImage2D(
                    main().context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, &maskKey.format, 30, 30, 0,
                    const_cast<qfloat16*>(ones.data()), nullptr, "test mask");
            }
            frame.calculateFlows(images.data(), 8, 2, false);
            EXPECT_TRUE(frame.flowsValid);
        }
        // Five of six entries hold a mask and all five go over, although of the six jobs only
        // flows 1, 3 and 5 run on the second GPU. Without change-area logic the masks stay where
        // they are.
        EXPECT_EQ(ResourceManager::imageRequestCount(secondGpu()->context, maskKey) - before, changeAreas ? 5 : 0);
        EXPECT_EQ(ResourceManager::counters(secondGpu()->context).inUseImages, secondImages);
    }
}

// No job runs for a frame whose flows were all copied; the frame is still cached and valid.
TEST_F(FlowFrameTest, AllSkippedFrameIsCachedAndValid)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    // The subfolder is not made here, so the files read back below also show that writing creates
    // it. The closing slash matters because file names are simply appended.
    parameters.cachedir = directory.path() + "/cache/";
    FlowFrame frame(single, &setup().store, &parameters);
    const std::vector<cl_mem> images = handles();
    frame.initialize(images.data(), false);
    fillFlows(frame, {0, 1, 2, 3, 4, 5});
    frame.skipFlags.fill(true);
    // Taken after initialize(): from here on, a view of 61 x 61 would mean that an estimate was
    // started.
    const size_t before = requests(main().context, 61, 61);
    MessageCapture capture;
    frame.calculateFlows(images.data(), 8, 17, false);
    EXPECT_TRUE(frame.flowsValid);
    EXPECT_EQ(requests(main().context, 61, 61), before);
    EXPECT_EQ(countLines(capture, "Waiting for threads to finish..."), 0);
    for (int i = 0; i < 6; ++i) {
        size_t w = 0;
        size_t h = 0;
        float* buffer =
            createFlowBuffer(parameters.cachedir + QStringLiteral("%1_17.tmp").arg(i), 1.0f, &w, &h, false, true);
        ASSERT_NE(buffer, nullptr) << i;
        EXPECT_EQ(w, 30u);
        EXPECT_EQ(h, 30u);
        // Pixel (7, 5) has different x and y, so swapped axes or a wrong row length would show;
        // for flow i it holds (i + 1.75, -2.5).
        EXPECT_FLOAT_EQ(buffer[2 * (5 * 30 + 7)], pattern(i, 7, 5).x);
        EXPECT_FLOAT_EQ(buffer[2 * (5 * 30 + 7) + 1], pattern(i, 7, 5).y);
        std::free(buffer);
    }
}

// A failed job, or a result that is not of the frame's flow size, leaves calculateFlows as the
// stitcher error "Failed to estimate flow"; the frame is not valid.
TEST_F(FlowFrameTest, FailingJobsRaiseFailedToEstimateFlow)
{
    ASSERT_NE(secondGpu(), nullptr);
    const std::vector<cl_mem> images = handles();
    struct Case
    {
        const char* name;
        bool breakSecondGpu;
        float lensDiameter;
        // A failed OpenCL call passes its own error code through, while the size check raises the
        // stitcher's code 1.
        int32_t code;
    };
    const Case cases[] = {
        {"a kernel of the second GPU fails", true, setup().parameters.lensDiameter, CL_INVALID_KERNEL},
        // The views and their flows keep the rig's size; the frame expects flows of 35 x 35.
        {"results of another size", false, 70.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StitcherParameters local = parameters;
        // The flow size the frame expects is the lens diameter times the scale: 70 * 0.5 = 35,
        // against 30 for the rig's 61.875.
        local.lensDiameter = c.lensDiameter;
        FlowFrame frame(pair(), &setup().store, &local);
        frame.initialize(images.data(), false);
        fillFlows(frame, {2, 3, 4, 5});
        // Leaves flows 0 and 1 as jobs 0 and 1, one for each GPU, so the broken second GPU is
        // certain to get work.
        for (int i = 2; i < 6; ++i) {
            frame.skipFlags[i] = true;
        }
        // The kernel set is shared by all tests. The handle is saved here and put back after the
        // catch, so the repair happens whether or not the call raises.
        const cl_kernel remap = secondGpu()->remapKernel;
        if (c.breakSecondGpu) {
            secondGpu()->remapKernel = nullptr;
        }
        MessageCapture capture;
        // Stays 0 if nothing is raised, which matches neither case and fails the comparison below.
        int32_t code = 0;
        try {
            frame.calculateFlows(images.data(), 8, 1, false);
        } catch (const StitcherException& e) {
            code = e.code;
        }
        secondGpu()->remapKernel = remap;
        // Waits until the second GPU has no work queued before the frame and its images go away.
        secondGpu()->finish();
        EXPECT_EQ(code, c.code);
        EXPECT_FALSE(frame.flowsValid);
        bool reported = false;
        for (const QString& line : capture.lines(QtCriticalMsg)) {
            // Both parts have to be in one critical line; found in two separate lines they would
            // not prove that this error was reported.
            reported = reported || (line.startsWith("FATAL ERROR: ") && line.contains("Failed to estimate flow"));
        }
        EXPECT_TRUE(reported) << capture.lines().join('\n').toStdString();
        // The copied flows stay with the frame.
        EXPECT_NE(frame.flows[3], nullptr);
    }
}

TEST_F(FlowFrameTest, CacheFileNamesAreConcatenated)
{
    // No separator is put in: without a closing slash the folder's name runs into the flow's
    // index. Extras differ by an "e" before the index, and negative frame numbers are written as
    // they are.
    EXPECT_EQ(FlowFrame::flowFileName("/data/cache", 3, 12, false), "/data/cache3_12.tmp");
    EXPECT_EQ(FlowFrame::flowFileName("/data/cache/", 0, -4, false), "/data/cache/0_-4.tmp");
    EXPECT_EQ(FlowFrame::flowFileName("/data/cache/", 5, 7, true), "/data/cache/e5_7.tmp");
}

// Written flows and extras read back whole; a partial cache, a file of another size or of the
// other form counts as missing and keeps what the frame held.
TEST_F(FlowFrameTest, CacheRoundTripAndWhatCountsAsMissing)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString cache = directory.path() + "/";
    const std::vector<cl_mem> images = handles();
    FlowFrame written(single, &setup().store, &parameters);
    written.initialize(images.data(), false);
    fillFlows(written, {0, 1, 2, 3, 4, 5});
    // Only extra 5 is filled. Writing then makes a file for it and none for the empty entries,
    // which the two checks on e5 and e4 rely on.
    written.extras[5] = uploadFlow(main().context, 30, 30, [](size_t x, size_t) { return FlowVector{9.0f, 1.0f * x}; });
    // Frame 12 gets all six flows compressed, frame 13 only flows 0 to 2, and frame 14 all six in
    // the plain form. Each is the source of one or more cases below.
    written.writeToFiles(cache, 12, 0, 6, true);
    written.writeToFiles(cache, 13, 0, 3, true);
    written.writeToFiles(cache, 14, 0, 6, false);
    EXPECT_TRUE(QFile::exists(cache + "e5_12.tmp"));
    EXPECT_FALSE(QFile::exists(cache + "e4_12.tmp"));

    {
        FlowFrame frame(single, &setup().store, &parameters);
        frame.initialize(images.data(), false);
        // ASSERT, because the loop below reads images that exist only if loading worked.
        ASSERT_TRUE(frame.loadCachedFlows(cache, 12, true));
        EXPECT_TRUE(frame.flowsValid);
        for (int i = 0; i < 6; ++i) {
            const std::vector<FlowVector> flow = read(frame.flows[i], 30, 30);
            EXPECT_FLOAT_EQ(flow[3 * 30 + 29].x, pattern(i, 29, 3).x) << i;
            EXPECT_FLOAT_EQ(flow[3 * 30 + 29].y, pattern(i, 29, 3).y) << i;
        }
    }

    // Flow 1 of frame 12 rewritten at 4 x 4.
    {
        auto* small = static_cast<float*>(std::calloc(4 * 4 * 2, sizeof(float)));
        // Frame 15 gets a flow 1 of 4 x 4 between proper flows 0 and 2, so loading succeeds once
        // and then stops at the wrong size.
        saveFlowBuffer(cache + "1_15.tmp", small, 1.0f, 4, 4, true, false, true);
        written.writeToFiles(cache, 15, 0, 1, true);
        written.writeToFiles(cache, 15, 2, 4, true);
    }
    struct Missing
    {
        const char* name;
        int frameNumber;
        bool compressed;
        // Number of leading entries that come from the cache. Loading goes in order and ends at
        // the first entry it cannot use; what was loaded until then is not undone.
        int loaded;
    };
    const Missing cases[] = {
        {"only flows 0 to 2 cached", 13, true, 3},
        {"flow 1 of another size", 15, true, 1},
        {"written plain, read compressed", 14, true, 0},
        {"written compressed, read plain", 12, false, 0},
        {"no file at all", 99, true, 0},
    };
    for (const Missing& c : cases) {
        SCOPED_TRACE(c.name);
        FlowFrame frame(single, &setup().store, &parameters);
        frame.initialize(images.data(), false);
        fillFlows(frame, {0, 1, 2, 3, 4, 5});
        // Entries loaded before the first missing one come from the cache, the rest stay.
        for (int i = 0; i < 6; ++i) {
            ResourceManager::releaseMemObject(frame.flows[i]);
            // pattern() has no negative u, so -7 marks an entry that was never replaced.
            frame.flows[i] = uploadFlow(main().context, 30, 30, [](size_t, size_t) {
                return FlowVector{-7.0f, -7.0f};
            });
        }
        EXPECT_FALSE(frame.loadCachedFlows(cache, c.frameNumber, c.compressed));
        EXPECT_FALSE(frame.flowsValid);
        for (int i = 0; i < 6; ++i) {
            ASSERT_NE(frame.flows[i], nullptr) << i;
            const std::vector<FlowVector> flow = read(frame.flows[i], 30, 30);
            // Index 40 is pixel (10, 1) in rows of 30. With c.loaded = 3, flows 0 to 2 show i +
            // 2.5 there and flows 3 to 5 still show -7.
            EXPECT_FLOAT_EQ(flow[40].x, i < c.loaded ? pattern(i, 10, 1).x : -7.0f) << i;
        }
    }
    FlowFrame frame(single, &setup().store, &parameters);
    frame.initialize(images.data(), false);
    EXPECT_FALSE(frame.loadCachedFlows(QString(), 12, true));
    EXPECT_FALSE(frame.loadCachedFlows(directory.path() + "/absent/", 12, true));
}

// With every flow in the cache nothing is computed, extra flows neither.
TEST_F(FlowFrameTest, ACompleteCacheComputesNothing)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    parameters.cachedir = directory.path() + "/";
    // Extras are switched on although none are in the cache: a frame loaded whole must not start
    // computing them either.
    parameters.extraFlows = true;
    const std::vector<cl_mem> images = handles();
    {
        FlowFrame written(single, &setup().store, &parameters);
        written.initialize(images.data(), false);
        fillFlows(written, {0, 1, 2, 3, 4, 5});
        written.writeToFiles(parameters.cachedir, 21, 0, 6, true);
    }
    // initialize() is not called on this frame. calculateFlows() then does it itself, which is
    // where the nine view requests counted below come from.
    FlowFrame frame(single, &setup().store, &parameters);
    const size_t before = requests(main().context, 61, 61);
    MessageCapture capture;
    frame.calculateFlows(images.data(), 8, 21, false);
    EXPECT_TRUE(frame.flowsValid);
    EXPECT_FALSE(capture.contains("calculateRadialFlows - starting"));
    EXPECT_FALSE(capture.contains("starting calculating extras"));
    // Only the grey views were prepared: three pairs of three views each.
    EXPECT_EQ(requests(main().context, 61, 61) - before, 9u);
    for (cl_mem gray : frame.grayImages) {
        EXPECT_NE(gray, nullptr);
    }
}

// Grey views 2k and 2k + 1 are the two prepared views of pair k, at the flow size: the luma of
// the 61-pixel view averaged over each grey pixel's footprint.
TEST_F(FlowFrameTest, GreyImagesAreThePairsPreparedViewsAtFlowSize)
{
    FlowFrame frame(single, &setup().store, &parameters);
    const std::vector<cl_mem> images = handles();
    frame.initialize(images.data(), true);
    ASSERT_EQ(frame.grayImages.size(), 6);
    const auto readHalf = [&](cl_mem image, size_t w, size_t h) {
        // The work was queued on another queue than the one used for reading, and OpenCL gives no
        // order between queues, so the first has to be finished before the read.
        clFinish(main().queues[0]);
        std::vector<qfloat16> pixels(w * h * 4);
        const size_t origin[3] = {0, 0, 0};
        const size_t region[3] = {w, h, 1};
        clEnqueueReadImage(main().hostQueue, image, CL_TRUE, origin, region, 0, 0, pixels.data(), 0, nullptr, nullptr);
        return pixels;
    };
    for (int pairIndex = 0; pairIndex < 3; ++pairIndex) {
        // Both slices of a pair use the same two views, so the even slice is enough to prepare
        // them.
        const Slice& slice = setup().store.sliceLayout().slices[2 * pairIndex];
        FlowCreator creator(0);
        creator.setResources(&setup().store, &main(), &parameters);
        creator.initializeFisheyeInput(images[slice.cameraA], images[slice.cameraB], slice, parameters.scale);
        for (int j = 0; j < 2; ++j) {
            SCOPED_TRACE(testing::Message() << "pair " << pairIndex << " view " << j);
            const std::vector<qfloat16> view = readHalf(creator.inputs[j], 61, 61);
            const std::vector<qfloat16> grey = readHalf(frame.grayImages[2 * pairIndex + j], 30, 30);
            float largest = 0.0f;
            for (int y = 0; y < 30; ++y) {
                for (int x = 0; x < 30; ++x) {
                    // Integer bounds of the footprint. x * 61 / 30 equals 2x for x below 30, so
                    // most grey pixels cover two columns; the last one runs from 58 to 61 and
                    // covers three.
                    const int x0 = x * 61 / 30;
                    const int y0 = y * 61 / 30;
                    // The max keeps a footprint from being empty, which would divide by zero
                    // below; it takes effect only if the target is larger than the source, not at
                    // these sizes.
                    const int x1 = std::max(x0 + 1, (x + 1) * 61 / 30);
                    const int y1 = std::max(y0 + 1, (y + 1) * 61 / 30);
                    float sum = 0.0f;
                    for (int v = y0; v < y1; ++v) {
                        for (int u = x0; u < x1; ++u) {
                            const qfloat16* p = &view[(static_cast<size_t>(v) * 61 + u) * 4];
                            // The usual luma weights, with blue in channel 0 and red in channel 2.
                            sum += 0.114f * float(p[0]) + 0.587f * float(p[1]) + 0.299f * float(p[2]);
                        }
                    }
                    const float expected = sum / static_cast<float>((x1 - x0) * (y1 - y0));
                    const float got = float(grey[(static_cast<size_t>(y) * 30 + x) * 4]);
                    ASSERT_NEAR(got, expected, 2e-3f) << x << ", " << y;
                    largest = std::max(largest, got);
                }
            }
            // Two black images would pass the comparison above, so some brightness is required as
            // well.
            EXPECT_GT(largest, 0.2f);
        }
    }
}

TEST(FlowValue, IsANumberOfMagnitudeBelowOneBillion)
{
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float u, v;
        bool valid;
    };
    // The limit itself is excluded on both sides. 9.9999994e8 is the largest float below 1e9 and
    // still passes. Either component alone is enough to make the pair invalid.
    const Case cases[] = {{0, 0, true},    {-3.5f, 2, true}, {nan, 0, false},
                          {0, nan, false}, {1e9f, 0, false}, {0, -1e9f, false},
                          {inf, 0, false}, {0, -inf, false}, {9.9999994e8f, 0, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(isValidFlowValue(c.u, c.v), c.valid) << c.u << ", " << c.v;
    }
}

// The three probes first, then every pixel; each failure names itself.
TEST_F(FlowFrameTest, FlowCheckFindsValuesThatAreNoFlow)
{
    FlowFrame frame(single, &setup().store, &parameters);
    const float nan = std::nanf("");
    struct Case
    {
        const char* name;
        size_t x, y;
        float value;
        bool correct;
        // The three words are the results of the probes in the order they are taken, so a single
        // false tells which one failed. A value off the probes is reported with its position by
        // the scan over all pixels.
        const char* line;
    };
    // In a flow of 30 x 30 the failing probes lie at (15, 15) and (15, 24). Pixel (3, 1) is none
    // of the probes, so only the full scan can find it; -1e9 is just outside the allowed range.
    const Case cases[] = {
        {"all numbers", 0, 0, 1.0f, true, nullptr},
        {"probe in the middle", 15, 15, nan, false, "FlowFrame::isFlowCorrect: true false true"},
        {"probe near the bottom", 15, 30 - 6, 2e9f, false, "FlowFrame::isFlowCorrect: true true false"},
        // Finite: a NaN would reach the neighbours through the bilinear copy.
        {"another pixel", 3, 1, -1e9f, false, "FlowFrame::isFlowCorrect failure detected at: 3, 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cl_mem flow = uploadFlow(main().context, 30, 30, [&](size_t x, size_t y) {
            return x == c.x && y == c.y ? FlowVector{c.value, 0.0f} : FlowVector{0.5f, -0.5f};
        });
        MessageCapture capture;
        EXPECT_EQ(frame.isFlowCorrect(30, 30, flow), c.correct);
        if (c.line != nullptr) {
            EXPECT_TRUE(capture.contains(c.line)) << capture.lines().join('\n').toStdString();
        }
        // The check leaves the image to its caller.
        ResourceManager::releaseMemObject(flow);
    }
    // No image at all counts as an incorrect flow and not as an error.
    EXPECT_FALSE(frame.isFlowCorrect(30, 30, nullptr));
}

// A flow that is no flow is computed again; the others stay as they are.
TEST_F(FlowFrameTest, RepairRecomputesOnlyIncorrectFlows)
{
    FlowFrame frame(single, &setup().store, &parameters);
    const std::vector<cl_mem> images = handles();
    frame.initialize(images.data(), false);
    fillFlows(frame, {0, 1, 2, 3, 4, 5});
    ResourceManager::releaseMemObject(frame.flows[2]);
    frame.flows[2] = uploadFlow(main().context, 30, 30, [](size_t, size_t) { return FlowVector{std::nanf(""), 0}; });
    // QVector shares its data until one side writes. The frame's change to entry 2 detaches its
    // own copy, and this one keeps the old handles.
    const QVector<cl_mem> before = frame.flows;
    MessageCapture capture;
    frame.recalculateFlow(images.data(), false);
    for (int i = 0; i < 6; ++i) {
        // Handles are compared instead of pixels: an untouched flow is still the same image, a
        // repaired one is a new image.
        EXPECT_EQ(frame.flows[i] == before[i], i != 2) << i;
    }
    EXPECT_TRUE(frame.isFlowCorrect(30, 30, frame.flows[2]));
    EXPECT_TRUE(capture.contains("WARNING: incorrect flow detected...trying to recalculate..."));
    EXPECT_TRUE(capture.contains("  Re-calculating flow for 2...retrycount = 30"));
    EXPECT_TRUE(capture.contains("  Re-calculated flow looks correct!"));
    EXPECT_TRUE(capture.contains("...done re-calculating flow for 2"));
}

// The seam bands of a pair, from the slice's yaws and the seam angles, wrapped once into
// [-180, 180]; the strips only in direct top or bottom mode.
TEST_F(FlowFrameTest, SeamAreaMaskPassesTheBandsOfItsPair)
{
    FlowFrame frame(single, &setup().store, &parameters);
    const Slice slice = setup().store.sliceLayout().slices[0];
    // The expected numbers in the table are built on these two yaws, so another layout would stop
    // the test here.
    ASSERT_FLOAT_EQ(slice.angles.x(), 60.0f);
    ASSERT_FLOAT_EQ(slice.reverseAngles.x(), 60.0f);
    struct Case
    {
        const char* name;
        QVector<float> left;
        QVector<float> right;
        bool direct;
        // Two bands of two bounds, right seam first. Each bound is 60 plus a seam angle, widened
        // by 2 degrees outwards. In the second case the last segment lies between entries 2 and 3:
        // 60 - 30 - 2 = 28, 60 - 20 + 2 = 42, 60 - 80 - 2 = -22 and 60 - 70 + 2 = -8.
        cl_float4 angles;
        // The four blend limits as angles from 0 to 180: 0.1 * 180 = 18, 0.2 * 180 = 36, 0.8 * 180
        // = 144 and 0.9 * 180 = 162. Outside direct mode all four are 0, whatever the limits say.
        cl_float4 strips;
    };
    const Case cases[] = {
        // Segment 1 holds the pair's direction (-60): 60 - 239 - 2 = -181 becomes 179.
        {"matching segment, wrapped",
         {-100, -55, -40, 0},
         {-50, -239, -20, 0},
         false,
         {{179, 42, 3, 22}},
         {{0, 0, 0, 0}}},
        {"no segment matches: the last",
         {-100, -90, -80, -70},
         {-50, -40, -30, -20},
         false,
         {{28, 42, -22, -8}},
         {{0, 0, 0, 0}}},
        // Exactly +-180 stays; 200 becomes -160.
        {"two seam angles, direct strips",
         {-239, 138},
         {122, -242},
         true,
         {{180, -180, 179, -160}},
         {{18, 36, 144, 162}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parameters.leftAngles = c.left;
        parameters.rightAngles = c.right;
        // 10 selects the direct mode. The blend limits below are set in all cases, so the zeros
        // expected elsewhere come from the mode and not from unset limits.
        parameters.topStitchOption = c.direct ? 10 : 0;
        parameters.bottomStitchOption = c.direct ? 10 : 0;
        parameters.topStripBlendHigh = 0.1f;
        parameters.topStripBlendLow = 0.2f;
        parameters.bottomStripBlendHigh = 0.8f;
        parameters.bottomStripBlendLow = 0.9f;
        std::vector<KernelLaunch> launches;
        // With a recorder set, launches are noted down instead of being run, so a null mask image
        // can be passed.
        main().recorder = &launches;
        frame.createSeamAreaMask(nullptr, 40, 30, 0);
        // The kernel set outlives this test and `launches` does not, so the pointer must not stay
        // behind.
        main().recorder = nullptr;
        ASSERT_EQ(launches.size(), 1u);
        EXPECT_EQ(launches[0].kernel, main().seamAreaFisheyeMaskKernel);
        EXPECT_EQ(launches[0].global[0], 40u);
        EXPECT_EQ(launches[0].global[1], 30u);
        cl_float4 angles{};
        cl_float4 strips{};
        float fov = 0.0f;
        // Arguments are recorded as raw bytes in the order they were given: the bands, the strips
        // and the field of view.
        std::memcpy(&angles, launches[0].argumentValues[0].data(), 16);
        std::memcpy(&strips, launches[0].argumentValues[1].data(), 16);
        std::memcpy(&fov, launches[0].argumentValues[2].data(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(angles.s[i], c.angles.s[i], 1e-3f) << i;
            EXPECT_NEAR(strips.s[i], c.strips.s[i], 1e-3f) << i;
        }
        EXPECT_FLOAT_EQ(fov, parameters.flowFOV);
    }
}

// Fewer than eight cameras: nothing is computed and the extras stay.
TEST_F(FlowFrameTest, ExtrasNeedEightCameras)
{
    FlowFrame frame(single, &setup().store, &parameters);
    const std::vector<cl_mem> images = handles();
    frame.initialize(images.data(), false);
    const cl_mem kept = uploadFlow(main().context, 30, 30, [](size_t, size_t) { return FlowVector{1, 1}; });
    frame.extras[3] = kept;
    MessageCapture capture;
    // The second argument is the number of images, one short of the eight needed; the list handed
    // over is the usual one.
    frame.calculateExtras(images.data(), 7);
    EXPECT_TRUE(capture.contains("Not enough images to calculate extras!"));
    // The same handle shows that the entry was neither released nor replaced.
    EXPECT_EQ(frame.extras[3], kept);
}

// Extra slice k takes change-area mask k where the frame has one (one per main slice) and no
// mask beyond; recorded, so that the 24 estimates cost nothing.
TEST_F(FlowFrameTest, ExtraFlowsPastTheAreaMasksGetNoMask)
{
    // The shared store has no extra slices, and changing its layout would disturb the other tests,
    // so this one fills a store of its own from the same rig.
    Datastorage store(&parameters);
    setup().rig.fill(store);
    store.updateSliceLayout(true, 90.0f, -90.0f, 6);
    ASSERT_EQ(store.sliceLayout().extraSlices.size(), 24);
    parameters.seamAreaMasks = true;
    FlowFrame frame(single, &store, &parameters);
    const std::vector<cl_mem> images = handles();
    frame.initialize(images.data(), false);
    std::vector<std::unique_ptr<TestImage>> masks;
    for (int i = 0; i < frame.areaMasks.size(); ++i) {
        masks.push_back(std::make_unique<TestImage>(main(), 30, 30, cl_image_format{CL_RGBA, CL_HALF_FLOAT}));
        // The frame only borrows these masks; the TestImage objects own them.
        frame.areaMasks[i] = masks.back()->mem;
    }
    std::vector<KernelLaunch> launches;
    main().recorder = &launches;
    frame.calculateExtras(images.data(), 8);
    main().recorder = nullptr;
    // The masks are the test's: the frame must not give them back.
    frame.areaMasks.fill(nullptr);
    // Uses of each image as the source of a linear copy. Other sources are counted too, but only
    // the masks' entries are looked at.
    std::map<cl_mem, int> maskUses;
    for (const KernelLaunch& launch : launches) {
        if (launch.kernel == main().copyImageLinearKernel) {
            cl_mem source = nullptr;
            // Argument 0 is the source image, recorded as the bytes of its handle.
            std::memcpy(&source, launch.argumentValues[0].data(), sizeof(cl_mem));
            ++maskUses[source];
        }
    }
    // Extra slices 0, 2 and 4 lie within the six masks: each mask serves both directions.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(maskUses[masks[i]->mem], i % 2 == 0 ? 2 : 0) << i;
    }
    int withMask = 0;
    for (const auto& mask : masks) {
        withMask += maskUses[mask->mem];
    }
    EXPECT_EQ(withMask, 6);
    int made = 0;
    for (cl_mem extra : frame.extras) {
        made += extra != nullptr ? 1 : 0;
    }
    // The output images are made even though no kernel ran, so all 24 entries are filled,
    // including those past the six masks.
    EXPECT_EQ(made, 24);
}

// Two column ranges packed about the centre and the flow of the packed image put back.
TEST_F(FlowFrameTest, PackedImageAndUnpackedFlowRoundTrip)
{
    const int S = 32;
    std::vector<float> pixels(S * S * 4);
    for (int y = 0; y < S; ++y) {
        for (int x = 0; x < S; ++x) {
            float* p = &pixels[(y * S + x) * 4];
            // Each pixel stores its own column and row, so a value read later tells where it came
            // from.
            p[0] = static_cast<float>(x);
            p[1] = static_cast<float>(y);
            p[2] = 0.5f;
            p[3] = 1.0f;
        }
    }
    TestImage source(main(), S, S, {CL_RGBA, CL_FLOAT}, pixels.data());
    FlowCreator creator(0);
    creator.setResources(&setup().store, &main(), &parameters);
    // Set by hand, because this test hands over its own image and does not go through
    // initializeFisheyeInput().
    creator.fisheyeSize = S;
    const int gap = 2;
    // The ranges are 6 and 10 columns wide. With the centre at 16 and a gap of 2, the first fills
    // columns 8 to 13 and the second 18 to 27: packed column 8 holds 3 and column 18 holds 20.
    const int x0 = 3, x1 = 9, x2 = 20, x3 = 30;
    cl_mem packed = creator.createPackedImage(source.mem, gap, x0, x1, x2, x3);
    clFinish(main().queues[0]);
    const std::vector<FlowVector> seen = readFlowImage(main(), packed, S, S);
    for (int x = 0; x < S; ++x) {
        // Columns x0..x1 end gap columns left of the centre (16), x2..x3 start gap columns right.
        float expected = 0.0f;
        if (x >= 16 - gap - (x1 - x0) && x < 16 - gap) {
            expected = static_cast<float>(x0 + x - (16 - gap - (x1 - x0)));
        } else if (x >= 16 + gap && x < 16 + gap + (x3 - x2)) {
            expected = static_cast<float>(x2 + x - (16 + gap));
        }
        EXPECT_FLOAT_EQ(seen[5 * S + x].x, expected) << x;
    }
    // The packed image plays the part of a flow estimated on it. Its values are source
    // coordinates, so after unpacking each kept column has to hold its own number again.
    creator.flow = packed;
    creator.unpackFlow(gap, x0, x1, x2, x3);
    const std::vector<FlowVector> back = readFlowImage(main(), creator.flow, S, S);
    for (int y = 0; y < S; y += 7) {
        for (int x = 0; x < S; ++x) {
            // The ends x1 and x3 are not part of the ranges: columns 9 to 19 and 30 to 31 come
            // back as zero, as do columns 0 to 2.
            const bool kept = (x >= x0 && x < x1) || (x >= x2 && x < x3);
            EXPECT_FLOAT_EQ(back[y * S + x].x, kept ? static_cast<float>(x) : 0.0f) << x << ", " << y;
            EXPECT_FLOAT_EQ(back[y * S + x].y, kept ? static_cast<float>(y) : 0.0f) << x << ", " << y;
        }
    }
    // unpackFlow() leaves its result in creator.flow, so that is the handle to release, and it is
    // cleared afterwards.
    ResourceManager::releaseMemObject(creator.flow);
    creator.flow = nullptr;
}
