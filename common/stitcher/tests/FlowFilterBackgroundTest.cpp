#include "FlowFilterFixture.h"
#include "MessageCapture.h"

// The background model through the flow filter's filtered frames: seeded, updated, reset and
// then off, on a window of nine valid frames (median smoothing).
namespace {

class FlowFilterBackgroundTest : public FlowFilterTest
{
protected:
    std::unique_ptr<FlowFilter> filterWithWindow(bool background)
    {
        parameters.flowBackground = background;
        parameters.flowFilterSmoothing = 0;
        auto filter = makeFilter();
        fillWindow(*filter, 9, {1.0f, -1.0f});
        return filter;
    }
    // A flow of the current frame with one outlier pixel, which a 3 x 3 median removes.
    void addSpike(FlowFilter& filter)
    {
        FlowFrame& current = *filter.window[FlowFilter::currentIndex];
        for (int i = 0; i < kFlows; ++i) {
            std::vector<FlowVector> flow(S * S, {1.0f + i, -1.0f});
            flow[5 * S + 5] = {20.0f, 20.0f};
            ResourceManager::releaseMemObject(current.flows[i]);
            current.flows[i] = makeFlowImage(k, S, S, flow);
        }
    }
    static bool allEqual(const std::vector<float>& values, float v)
    {
        return std::all_of(values.begin(), values.end(), [v](float x) { return x == v; });
    }
    bool spikePresent(FlowFrame& frame, int flow) { return readPixels(k, frame.flows[flow])[5 * S + 5][0] == 20.0f; }
};

} // namespace

TEST_F(FlowFilterBackgroundTest, OffByDefaultTheCurrentFlowsReachTheSmoothingUnchanged)
{
    auto filter = filterWithWindow(false);
    addSpike(*filter);
    FlowFrame& current = *filter->window[FlowFilter::currentIndex];
    const QVector<cl_mem> handles = current.flows;
    MessageCapture capture;
    filter->processFrames(nullptr);
    EXPECT_TRUE(capture.contains("\n    BackgroundFrameEnabled: false"));
    EXPECT_FALSE(filter->background->modelValid);
    EXPECT_EQ(current.flows, handles);
    for (int i = 0; i < kFlows; ++i) {
        EXPECT_TRUE(spikePresent(current, i)) << i;
        EXPECT_TRUE(allEqual(readValues(k, filter->background->backgroundMasks[i]), 1.0f)) << i;
    }
}

TEST_F(FlowFilterBackgroundTest, SeedsUpdatesResetsAndThenStaysOff)
{
    auto filter = filterWithWindow(true);
    FlowFilterBackground& background = *filter->background;
    FlowFrame& current = *filter->window[FlowFilter::currentIndex];

    // Seed: every flow is copied into the model; only the last flow is compared (with its own
    // copy), the other masks say "no comparison"; the same frame is already fused.
    addSpike(*filter);
    const QVector<cl_mem> handles = current.flows;
    filter->processFrames(nullptr);
    ASSERT_TRUE(background.modelValid);
    // Fused in place: the frame keeps its image handles.
    EXPECT_EQ(current.flows, handles);
    for (int i = 0; i < kFlows; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(allEqual(readValues(k, background.backgroundMasks[i]), i == kFlows - 1 ? 0.0f : 1.0f));
        EXPECT_FALSE(spikePresent(current, i));
        EXPECT_EQ(readPixels(k, background.model->flows[i])[5 * S + 5][0], 20.0f);
        EXPECT_TRUE(allEqual(readValues(k, background.model->grayImages[i]), 0.5f));
    }

    // Update: the model learns from the frame, and the masks mark where the grey view departs
    // from it (a bright patch in flow 0's view).
    std::vector<float> grey(S * S, 0.5f);
    for (int x = 0; x < 4; ++x) {
        grey[2 * S + x] = 0.9f;
    }
    ResourceManager::releaseMemObject(current.grayImages[0]);
    current.grayImages[0] = makeValueImage(k, S, S, grey, flowFilterMaskFormat);
    const cl_mem modelFlow = background.model->flows[0];
    filter->processFrames(nullptr);
    ASSERT_TRUE(background.modelValid);
    EXPECT_NE(background.model->flows[0], modelFlow) << "updated into a fresh image";
    const std::vector<float> mask0 = readValues(k, background.backgroundMasks[0]);
    for (int p = 0; p < S * S; ++p) {
        ASSERT_EQ(mask0[p], grey[p] == 0.9f ? 1.0f : 0.0f) << p;
    }
    for (int i = 1; i < kFlows; ++i) {
        EXPECT_TRUE(allEqual(readValues(k, background.backgroundMasks[i]), 0.0f)) << i;
    }
    // Where the view did not fit, the background grey stayed.
    EXPECT_TRUE(allEqual(readValues(k, background.model->grayImages[0]), 0.5f));

    // Switched off while valid: the next filtered frame drops the model and fuses nothing.
    background.disableBackgroundFrame();
    addSpike(*filter);
    filter->processFrames(nullptr);
    EXPECT_FALSE(background.modelValid);
    for (int i = 0; i < kFlows; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(allEqual(readValues(k, background.model->grayImages[i]), -999.0f));
        for (const Pixel& p : readPixels(k, background.model->flows[i])) {
            ASSERT_EQ(p[0], 0.0f);
            ASSERT_EQ(p[1], 0.0f);
        }
        EXPECT_TRUE(allEqual(readValues(k, background.backgroundMasks[i]), 1.0f));
        EXPECT_TRUE(spikePresent(current, i));
    }

    // Off for good: later frames only log.
    MessageCapture capture;
    filter->processFrames(nullptr);
    EXPECT_TRUE(capture.contains("\n    BackgroundFrameEnabled: false"));
    EXPECT_FALSE(background.modelValid);
    for (int i = 0; i < kFlows; ++i) {
        EXPECT_TRUE(spikePresent(current, i)) << i;
    }
}
