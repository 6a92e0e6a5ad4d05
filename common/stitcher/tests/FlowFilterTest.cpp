#include "FlowFilter.h"
#include "Datastorage.h"
#include "FlowFilterBackground.h"
#include "FlowFilterTestSupport.h"
#include "FlowFrame.h"
#include "MessageCapture.h"
#include "StitcherException.h"
#include "StitcherParameters.h"
#include "StitcherRig.h"

#include <functional>
#include <memory>

// The flow filter over windows of flow frames whose flows, grey views and validity a test writes
// directly, on 16 x 16 flows of the rig's six main slices.
namespace {

constexpr int S = 16;
constexpr int kFlows = 6;

class FlowFilterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        IXA_REQUIRE_KERNELS();
        rig.configure(parameters);
        rig.fill(store);
        store.updateSliceLayout(false, 90.0f, -90.0f, 6);
    }

    std::unique_ptr<FlowFilter> makeFilter()
    {
        return std::make_unique<FlowFilter>(&store, SharedKernels::get(), &parameters);
    }
    // A frame whose every flow holds the vector f (a flow per flow number when given) and every
    // grey view the value grey.
    FlowFrame* frame(bool valid, FlowVector f = {0, 0}, float grey = 0.5f)
    {
        auto* frame = new FlowFrame(SharedKernels::instance().array, &store, &parameters);
        frame->width = S;
        frame->height = S;
        frame->flowsValid = valid;
        frame->skipFlags.fill(false, kFlows);
        frame->areaMasks.fill(nullptr, kFlows);
        for (int i = 0; i < kFlows; ++i) {
            frame->flows.append(makeFlowImage(k, S, S, std::vector<FlowVector>(S * S, {f.x + i, f.y})));
            frame->grayImages.append(makeValueImage(k, S, S, std::vector<float>(S * S, grey), flowFilterMaskFormat));
        }
        return frame;
    }
    void fillWindow(FlowFilter& filter, int validFrames, FlowVector f = {0, 0})
    {
        for (int i = 0; i < FlowFilter::windowSize; ++i) {
            filter.addFrame(frame(i < validFrames || i == FlowFilter::currentIndex, f));
        }
    }
    // Every pixel of every filtered flow is flow number + expected.x, expected.y.
    void expectFiltered(FlowFilter& filter, FlowVector expected, float tolerance = 2e-3f)
    {
        for (int b = 0; b < kFlows; ++b) {
            for (const Pixel& p : readPixels(k, filter.filteredFlow(b))) {
                ASSERT_NEAR(p[0], expected.x + b, tolerance) << "flow " << b;
                ASSERT_NEAR(p[1], expected.y, tolerance) << "flow " << b;
            }
        }
    }
    void setFlows(FlowFrame& frame, FlowVector f)
    {
        for (int i = 0; i < kFlows; ++i) {
            ResourceManager::releaseMemObject(frame.flows[i]);
            frame.flows[i] = makeFlowImage(k, S, S, std::vector<FlowVector>(S * S, {f.x + i, f.y}));
        }
    }
    void setChangeMasks(FlowFilter& filter, float value)
    {
        for (cl_mem mask : filter.changeMasks) {
            k.clearImage(size, mask, value, 0, 0, 0);
        }
    }

    Kernels& k = *SharedKernels::get();
    const size_t size[2] = {S, S};
    StitcherRig rig{256};
    StitcherParameters parameters;
    Datastorage store{&parameters};
};

} // namespace

TEST_F(FlowFilterTest, CopiesTheCurrentFlowsWhenFilteringIsOffOrTooFewFramesAreValid)
{
    struct Case
    {
        const char* what;
        int filterType;
        int smoothing;
        int validFrames;
    };
    const Case cases[] = {
        {"filter type 0", 0, 1, 9},
        {"eight valid frames", 1, 1, 8},
        {"five valid frames for the temporal filter", 1, 3, 5},
        {"an unknown smoothing without enough frames", 1, 4, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        parameters.flowFilterType = c.filterType;
        parameters.flowFilterSmoothing = c.smoothing;
        auto filter = makeFilter();
        // The other frames hold other flows, which a window filter would mix in.
        fillWindow(*filter, c.validFrames, {9.0f, 9.0f});
        setFlows(*filter->window[FlowFilter::currentIndex], {0.25f, -1.5f});
        filter->processFrames(nullptr);
        EXPECT_FALSE(filter->isFiltering());
        EXPECT_EQ(filter->width, static_cast<size_t>(S));
        expectFiltered(*filter, {0.25f, -1.5f}, 0.0f);
    }
}

TEST_F(FlowFilterTest, RaisesWhenTheWindowCannotBeFiltered)
{
    struct Case
    {
        const char* label;
        std::function<void(FlowFilter&)> window;
    };
    const Case cases[] = {
        {"processFrames - no valid frames available!",
         [&](FlowFilter& f) {
             fillWindow(f, 0);
             f.window[4]->flowsValid = false;
         }},
        {"processFrames not yet enough frames for filtering",
         [&](FlowFilter& f) {
             for (int i = 0; i < 5; ++i) {
                 f.addFrame(frame(true));
             }
         }},
        {"processFrames current frame flow is not valid",
         [&](FlowFilter& f) {
             fillWindow(f, 3);
             f.window[4]->flowsValid = false;
         }},
    };
    for (const Case& c : cases) {
        auto filter = makeFilter();
        c.window(*filter);
        MessageCapture capture;
        try {
            filter->processFrames(nullptr);
            ADD_FAILURE() << c.label;
        } catch (const StitcherException& e) {
            EXPECT_EQ(e.code, 1) << c.label;
        }
        EXPECT_TRUE(capture.contains(c.label)) << capture.lines().join('\n').toStdString();
    }
}

TEST_F(FlowFilterTest, WindowFiltersRejectOrAverageAnOutlierFrame)
{
    struct Case
    {
        int smoothing;
        FlowVector expected;
    };
    // Seven frames at (1.5, -0.5), the current one at (1.75, -0.5), one outlier at (37.5, 8.5).
    const Case cases[] = {
        {0, {1.5f, -0.5f}},
        {2, {(7 * 1.5f + 1.75f + 37.5f) / 9, (8 * -0.5f + 8.5f) / 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.smoothing);
        parameters.flowFilterSmoothing = c.smoothing;
        auto filter = makeFilter();
        fillWindow(*filter, 9, {1.5f, -0.5f});
        setFlows(*filter->window[6], {37.5f, 8.5f});
        setFlows(*filter->window[4], {1.75f, -0.5f});
        filter->processFrames(nullptr);
        EXPECT_TRUE(filter->isFiltering());
        // No change was detected: the reference stands for the flow.
        expectFiltered(*filter, c.expected, 2e-2f);
        // Where the scene changed, the current flow stays.
        setChangeMasks(*filter, 1.0f);
        filter->processFrames(nullptr);
        expectFiltered(*filter, {1.75f, -0.5f});
    }
}

TEST_F(FlowFilterTest, SmoothingOneFiltersAgainstItsOwnPreviousOutputAfterTheFirstMedian)
{
    parameters.flowFilterSmoothing = 1;
    auto filter = makeFilter();
    fillWindow(*filter, 9, {2.0f, 1.0f});
    filter->processFrames(nullptr);
    EXPECT_TRUE(filter->medianDone);
    expectFiltered(*filter, {2.0f, 1.0f});
    // Every frame of the window now holds another flow: a median would follow it at once, the
    // recursive filter keeps its output where nothing changed and moves halfway where half did.
    for (auto& f : filter->window) {
        setFlows(*f, {6.0f, -3.0f});
    }
    filter->processFrames(nullptr);
    expectFiltered(*filter, {2.0f, 1.0f});
    setChangeMasks(*filter, 0.5f);
    filter->processFrames(nullptr);
    expectFiltered(*filter, {4.0f, -1.0f});
    filter->processFrames(nullptr);
    expectFiltered(*filter, {5.0f, -2.0f});
}

TEST_F(FlowFilterTest, TemporalSmoothingStartsFromTheCurrentFlowsBeforeAnyImageWasKept)
{
    parameters.flowFilterSmoothing = 3;
    auto filter = makeFilter();
    fillWindow(*filter, 9, {0.5f, 0.75f});
    MessageCapture capture;
    filter->processFrames(nullptr);
    EXPECT_TRUE(filter->isFiltering());
    EXPECT_EQ(capture.lines().filter("Previous frames not fed in yet, skipping").size(), kFlows);
    expectFiltered(*filter, {0.5f, 0.75f}, 0.0f);
    EXPECT_TRUE(filter->referenceFlows.isEmpty());
    ASSERT_EQ(filter->temporalStates.size(), kFlows);
    // The states start empty: no frame was tracked yet.
    for (const Pixel& p : readPixels(k, filter->temporalStates[0])) {
        ASSERT_EQ(p[2], 0.0f);
    }
}

TEST_F(FlowFilterTest, AnUnknownSmoothingRaisesAtTheFirstFilteredFlow)
{
    parameters.flowFilterSmoothing = 4;
    auto filter = makeFilter();
    fillWindow(*filter, 9);
    MessageCapture capture;
    try {
        filter->processFrames(nullptr);
        ADD_FAILURE() << "no error";
    } catch (const StitcherException& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_TRUE(capture.contains("Unknown smoothing parameter"));
}

TEST_F(FlowFilterTest, TheWindowKeepsTheNineNewestFramesAndRecyclesOnlyWhenCaching)
{
    auto filter = makeFilter();
    std::vector<FlowFrame*> added;
    for (int i = 0; i < 11; ++i) {
        added.push_back(frame(i % 2 == 0));
        filter->addFrame(added.back());
    }
    ASSERT_EQ(filter->window.size(), 9u);
    EXPECT_EQ(filter->window.front().get(), added[2]);
    EXPECT_EQ(filter->window.back().get(), added[10]);
    EXPECT_EQ(filter->validFrameCount(), 5);
    MessageCapture capture;
    EXPECT_THROW(filter->recycleFrame(), StitcherException);
    EXPECT_TRUE(capture.contains("Recycling frame in non caching mode"));
    filter->cachingMode = true;
    filter->recycleFrame();
    EXPECT_EQ(filter->window.front().get(), added[3]);
    EXPECT_EQ(filter->window.back().get(), added[2]);
}
