#pragma once

#include "Datastorage.h"
#include "FlowFilter.h"
#include "FlowFilterBackground.h"
#include "FlowFilterTestSupport.h"
#include "FlowFrame.h"
#include "StitcherParameters.h"
#include "StitcherRig.h"

#include <memory>

// The flow filter over windows of flow frames whose flows, grey views and validity a test writes
// directly, on 16 x 16 flows of the rig's six main slices.

static constexpr int S = 16;
static constexpr int kFlows = 6;

class FlowFilterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        IXA_REQUIRE_KERNELS();
        useRig(256);
    }
    // The rig's cameras in the store and parameters; its images are made only when asked for.
    void useRig(int imageSize)
    {
        rig = std::make_unique<StitcherRig>(imageSize);
        rig->configure(parameters);
        rig->fill(store);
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
        frame->width = side;
        frame->height = side;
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
    std::unique_ptr<StitcherRig> rig;
    // The flow frames' size.
    int side = S;
    StitcherParameters parameters;
    Datastorage store{&parameters};
};
