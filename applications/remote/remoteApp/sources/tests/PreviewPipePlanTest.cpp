/*
 * Checks the plan PreviewPipe::plan() returns for given flags, quality level, separate-device
 * switch and queue limit, reading only that value. A plan is a set of lists: stages, outputs and
 * registrations point into the list of pools by index, so the helpers first turn indices into pool
 * names or look pools up by name. List order is part of what is checked, since branches append in
 * a fixed order and a later registration of a kind replaces an earlier one.
 */
#include "PreviewPipe.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Plan = PreviewPipe::Plan;

// Follows each output's index into plan.pools and keeps the plan's order, so a comparison also
// fails when two outputs swap places.
std::vector<std::string> outputNames(const Plan& plan)
{
    std::vector<std::string> names;
    for (const auto& output : plan.outputs) {
        names.push_back(plan.pools[static_cast<size_t>(output.pool)].name);
    }
    return names;
}

// Keeps order and duplicates, because the same kind may be registered twice and the last one
// counts.
std::vector<int> registeredKinds(const Plan& plan)
{
    std::vector<int> kinds;
    for (const auto& registration : plan.registrations) {
        kinds.push_back(static_cast<int>(registration.kind));
    }
    return kinds;
}

int count(const Plan& plan, PreviewPipe::StageKind kind)
{
    int n = 0;
    for (const auto& stage : plan.stages) {
        n += stage.kind == kind ? 1 : 0;
    }
    return n;
}

// Several pools can share a name, and nth picks among them. The pointer leads into the plan's own
// vector, so it is good only while that plan lives; it is null when there is no such pool.
const PreviewPipe::PoolPlan* pool(const Plan& plan, const std::string& name, int nth = 0)
{
    for (const auto& p : plan.pools) {
        // The counter drops only on a name match, as && skips the right side otherwise. With nth 1
        // the first match lowers it to 0 and the second is returned.
        if (p.name == name && nth-- == 0) {
            return &p;
        }
    }
    return nullptr;
}

// The ISP stage whose input is the named pool.
const PreviewPipe::StagePlan* ispReading(const Plan& plan, const std::string& inputName)
{
    for (const auto& stage : plan.stages) {
        // The kind is tested first, so the input index is used only for image-processing stages.
        if (stage.kind == PreviewPipe::IspStage && plan.pools[static_cast<size_t>(stage.inputPool)].name == inputName) {
            return &stage;
        }
    }
    return nullptr;
}

// Uses EXPECT for each field, so one wrong key reports all of its differing parts at once.
void expectKey(const PreviewPipe::DimensionsKey& key, int layout, int size, int sample, int depth)
{
    EXPECT_EQ(key.layout, layout);
    EXPECT_EQ(key.size, size);
    EXPECT_EQ(key.sample, sample);
    EXPECT_EQ(key.depth, depth);
}

// A Qt message handler is a plain function without state of its own, so the list to fill is passed
// through this pointer. It is null outside planCapturingCritical().
QStringList* captured = nullptr;
void capture(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Messages of lower severity are dropped and not passed on to the previous handler.
    if (captured && type == QtCriticalMsg) {
        captured->append(message);
    }
}

// The critical lines plan() writes.
Plan planCapturingCritical(int flags, int quality, bool separate, QStringList& lines)
{
    // The list is set before the handler goes in and cleared after the old one is back, so the
    // handler never appends to a list that has gone.
    captured = &lines;
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    Plan plan = PreviewPipe::plan(flags, quality, separate, -1);
    qInstallMessageHandler(previous);
    captured = nullptr;
    return plan;
}

} // namespace

// Flags 6 are 2 + 4: over the plan without flags they add the MovHiRes and Stitcher outputs, and
// the kinds 2 and 8 at the end of the registrations.
TEST(PreviewPipePlan, TheLivePipeHasFourOutputsWithTheStitchedOneBypassingTheSorter)
{
    const Plan plan = PreviewPipe::plan(6, 1, false, -1);
    EXPECT_EQ(outputNames(plan), (std::vector<std::string>{"MovMedPreview", "MovLowPreview", "MovHiRes", "Stitcher"}));
    ASSERT_EQ(plan.outputs.size(), 4u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(plan.outputs[i].bypassSorter) << i;
    }
    EXPECT_TRUE(plan.outputs[3].bypassSorter);
    EXPECT_EQ(plan.ispRenderers, 5);
    EXPECT_EQ(count(plan, PreviewPipe::IspStage), 5);
    // One upload for each host pool in the list below: MovPreview, MovQuarterPreview and Mov.
    // Solid colour and the stitcher's input have no host pool.
    EXPECT_EQ(count(plan, PreviewPipe::UploadStage), 3);
    EXPECT_EQ(count(plan, PreviewPipe::StitcherStage), 1);
    EXPECT_EQ(registeredKinds(plan), (std::vector<int>{5, 6, 4, 2, 8}));
    EXPECT_EQ(plan.queueLimit, 24);

    // Pools in the order the branches append them.
    std::vector<std::string> names;
    for (const auto& p : plan.pools) {
        names.push_back(p.name);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{
                  "MovMedPreview", "previewInputPoolCpu-MovPreview", "previewInputPoolGpu-MovPreview", "MovLowPreview",
                  "previewInputPoolCpu-MovQuarterPreview", "previewInputPoolGpu-MovQuarterPreview",
                  "previewInputPoolGpu-SolidColor", "MovHiRes", "previewInputPoolCpu-Mov", "previewInputPoolGpu-Mov",
                  "PreviewStitcherInputPool", "Stitcher", "previewInputPoolGpu-SphericalDpx"}));

    // Host pools allocate at once in host memory; the rest on the device on demand.
    const auto* host = pool(plan, "previewInputPoolCpu-MovPreview");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->device, -2);
    EXPECT_TRUE(host->allocateNow);
    EXPECT_EQ(host->frames, 16);
    const auto* low = pool(plan, "MovLowPreview");
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(low->frames, 240);
    expectKey(low->dimensions, 5, 2, 2, 8);
    EXPECT_TRUE(low->output && low->ordered);
    const auto* stitched = pool(plan, "Stitcher");
    ASSERT_NE(stitched, nullptr);
    EXPECT_TRUE(stitched->dimensions.fromStitcher);
    EXPECT_FALSE(stitched->ordered) << "the stitcher's output is unordered";
    EXPECT_EQ(stitched->frames, 4);
    const auto* stitcherInput = pool(plan, "PreviewStitcherInputPool");
    ASSERT_NE(stitcherInput, nullptr);
    EXPECT_TRUE(stitcherInput->ordered);
    expectKey(stitcherInput->dimensions, 4, 1, 2, 16);

    // The stitcher starts before the renderer that feeds it, which writes its input pool.
    size_t stitcherAt = 0;
    for (size_t i = 0; i < plan.stages.size(); ++i) {
        if (plan.stages[i].kind == PreviewPipe::StitcherStage) {
            stitcherAt = i;
        }
    }
    // Leaves exactly one stage behind the stitcher, which the next line takes as its feeder.
    ASSERT_EQ(stitcherAt + 2, plan.stages.size());
    const auto& feeder = plan.stages.back();
    EXPECT_EQ(plan.pools[static_cast<size_t>(feeder.outputPool)].name, "PreviewStitcherInputPool");
    // A registration's final pool is where its frames come out at the end of the branch, so here
    // it is the stitcher's output and not the feeder's.
    EXPECT_EQ(plan.pools[static_cast<size_t>(plan.registrations.back().finalPool)].name, "Stitcher");

    // Only the low-quality renderer runs its noise filter over more than one frame.
    for (const auto& stage : plan.stages) {
        if (stage.kind != PreviewPipe::IspStage) {
            continue;
        }
        const std::string input = plan.pools[static_cast<size_t>(stage.inputPool)].name;
        EXPECT_EQ(stage.singleShot, input != "previewInputPoolGpu-MovQuarterPreview") << input;
        EXPECT_EQ(stage.pipeType, 0) << input;
    }
}

// The base every flag builds on: three image-processing renderers, two of them behind an upload.
TEST(PreviewPipePlan, WithoutFlagsOnlyTheTwoPreviewBranchesAndSolidColourAreBuilt)
{
    const Plan plan = PreviewPipe::plan(0, 1, false, -1);
    EXPECT_EQ(outputNames(plan), (std::vector<std::string>{"MovMedPreview", "MovLowPreview"}));
    EXPECT_EQ(registeredKinds(plan), (std::vector<int>{5, 6, 4}));
    EXPECT_EQ(plan.ispRenderers, 3);
    EXPECT_EQ(count(plan, PreviewPipe::UploadStage), 2);
    const auto* medium = pool(plan, "MovMedPreview");
    ASSERT_NE(medium, nullptr);
    expectKey(medium->dimensions, 5, 2, 2, 8);
    expectKey(pool(plan, "previewInputPoolGpu-MovPreview")->dimensions, 3, 1, 2, 0);
    expectKey(pool(plan, "previewInputPoolGpu-SolidColor")->dimensions, 1, 1, 2, 0);
    EXPECT_EQ(pool(plan, "previewInputPoolGpu-SolidColor")->frames, 2);
    EXPECT_EQ(pool(plan, "previewInputPoolGpu-MovQuarterPreview")->frames, 30);
}

TEST(PreviewPipePlan, TheLowQualityBranchFollowsTheQualityLevel)
{
    struct Case
    {
        int quality;
        bool separate;
        int frames;
        int inLayout, inSize, outSize;
        bool critical;
    };
    // Only quality 0 doubles the frames for a separate device, 240 to 480. Levels 2 and -1 share
    // one fallback of 40 frames, and there the separate device of the last row changes nothing.
    const Case cases[] = {
        {0, true, 480, 3, 2, 3, false}, {0, false, 240, 3, 2, 3, false}, {1, false, 240, 3, 1, 2, false},
        {2, false, 40, 2, 1, 1, true},  {-1, true, 40, 2, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("quality " + std::to_string(c.quality) + (c.separate ? " separate" : ""));
        QStringList critical;
        const Plan plan = planCapturingCritical(0, c.quality, c.separate, critical);
        const auto* output = pool(plan, "MovLowPreview");
        const auto* host = pool(plan, "previewInputPoolCpu-MovQuarterPreview");
        ASSERT_TRUE(output && host);
        EXPECT_EQ(output->frames, c.frames);
        EXPECT_EQ(host->frames, c.frames) << "the host pool holds as many frames as the output";
        expectKey(host->dimensions, c.inLayout, c.inSize, 2, 0);
        expectKey(output->dimensions, 5, c.outSize, 2, 8);
        // Compares the whole list, so the valid levels must stay silent and the fallback must
        // write its line exactly once.
        EXPECT_EQ(critical, c.critical ? QStringList{"Max preview selected. Should not come here"} : QStringList{});
    }
}

// On a shared device the same two pools have size 2 with input layout 3; a separate one changes
// them to size 1 and layout 2.
TEST(PreviewPipePlan, ASeparateComputeDeviceDevelopsTheMediumPreviewAtFullSize)
{
    const Plan plan = PreviewPipe::plan(0, 1, true, -1);
    expectKey(pool(plan, "MovMedPreview")->dimensions, 5, 1, 2, 8);
    expectKey(pool(plan, "previewInputPoolGpu-MovPreview")->dimensions, 2, 1, 2, 0);
}

TEST(PreviewPipePlan, TheRemotePipeIsTakenOnlyAtQualityLevelOne)
{
    for (int quality : {0, 1}) {
        const Plan plan = PreviewPipe::plan(8, quality, false, -1);
        const auto* low = ispReading(plan, "previewInputPoolGpu-MovQuarterPreview");
        ASSERT_NE(low, nullptr);
        // Flag 8 changes the pipe type of the low-quality renderer alone; the medium one keeps 0
        // at both levels.
        EXPECT_EQ(low->pipeType, quality == 1 ? 11 : 0) << quality;
        EXPECT_EQ(ispReading(plan, "previewInputPoolGpu-MovPreview")->pipeType, 0);
    }
}

TEST(PreviewPipePlan, ImageSequencesAndTheStitcherBothRegisterSphericalDpxAndTheStitcherComesLast)
{
    const Plan plan = PreviewPipe::plan(1 | 4, 1, false, -1);
    // The sequence branch puts 7, 3, 9 and 8 between the two preview branches, and the stitcher
    // adds the second 8 at the end.
    EXPECT_EQ(registeredKinds(plan), (std::vector<int>{5, 7, 3, 9, 8, 6, 4, 8}));
    EXPECT_EQ(outputNames(plan),
              (std::vector<std::string>{"MovMedPreview", "SphericalExrDpx", "MovLowPreview", "Stitcher"}));
    EXPECT_EQ(plan.ispRenderers, 8);
    const auto* sequences = pool(plan, "previewInputPoolGpu-SphericalDpx", 0);
    const auto* stitched = pool(plan, "previewInputPoolGpu-SphericalDpx", 1);
    ASSERT_TRUE(sequences && stitched);
    expectKey(sequences->dimensions, 4, 5, 2, 16);
    EXPECT_EQ(sequences->frames, 8);
    expectKey(stitched->dimensions, 2, 1, 2, 0);
    EXPECT_EQ(stitched->frames, 4);
    // The later registration is the stitcher's: it replaces the sequence branch's pool for kind 8.
    EXPECT_EQ(&plan.pools[static_cast<size_t>(plan.registrations.back().pool)], stitched);
    expectKey(pool(plan, "previewInputPoolGpu-Exr")->dimensions, 4, 1, 3, 16);
    expectKey(pool(plan, "SphericalExrDpx")->dimensions, 5, 5, 2, 8);
    EXPECT_EQ(pool(plan, "SphericalExrDpx")->frames, 10);
}

TEST(PreviewPipePlan, EveryFlagTakesAllNineRenderers)
{
    // Three renderers come without flags and flags 1 and 4 add five, as counted above, so 2 and 8
    // together account for the ninth. That leaves none of the group free.
    EXPECT_EQ(PreviewPipe::plan(15, 1, false, -1).ispRenderers, PreviewPipe::IspGroupSize);
}

// -1 asks for the default of 24, while 0 and above are taken as given, so 0 is a real limit and
// not a request for the default.
TEST(PreviewPipePlan, TheQueueLimitOfTheHead)
{
    EXPECT_EQ(PreviewPipe::plan(0, 1, false, -1).queueLimit, 24);
    EXPECT_EQ(PreviewPipe::plan(0, 1, false, 5).queueLimit, 5);
    EXPECT_EQ(PreviewPipe::plan(0, 1, false, 0).queueLimit, 0);
    EXPECT_EQ(PreviewPipe::plan(0, 1, false, -3).queueLimit, -1) << "below -1: no limit";
}
