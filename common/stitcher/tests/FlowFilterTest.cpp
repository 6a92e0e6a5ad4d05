/*
 * Runs a FlowFilter over windows of up to nine frames and compares its output flows with values
 * worked out by hand. The usual path is to set the parameters, call makeFilter(), fill the window,
 * overwrite single frames, call processFrames() and read the result through expectFiltered(). A
 * filter carries state from call to call (its last output, kept images, temporal states), so
 * several tests call processFrames() repeatedly on one filter, and the order of those calls is
 * part of what they check. The skip logic is tested apart, with detectChanges() followed by
 * changeAreaBasedLogic().
 */
#include "FlowFilterFixture.h"
#include "MessageCapture.h"
#include "StitcherException.h"

#include <functional>

// The window holds two different vectors, (9, 9) around the current frame and (0.25, -1.5) in it,
// so an output equal to the current one can only come from a plain copy.
TEST_F(FlowFilterTest, CopiesTheCurrentFlowsWhenFilteringIsOffOrTooFewFramesAreValid)
{
    struct Case
    {
        const char* what;
        int filterType;
        int smoothing;
        int validFrames;
    };
    // The first case has all nine frames valid, so filter type 0 alone causes the copy. The last
    // uses the smoothing value 4, which raises with nine valid frames (see
    // AnUnknownSmoothingRaisesAtTheFirstFilteredFlow); with eight the filter copies before the
    // value matters.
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
        // Tolerance 0 is possible because 0.25 and -1.5 are exact in half as in single floats, so
        // storing them adds no rounding.
        expectFiltered(*filter, {0.25f, -1.5f}, 0.0f);
    }
}

// All three failures raise the same code 1 and differ only in the message, so the captured text
// has to be checked to know which condition stopped the call.
TEST_F(FlowFilterTest, RaisesWhenTheWindowCannotBeFiltered)
{
    struct Case
    {
        // Serves both as the case's name in failures and as the text searched for in the captured
        // messages.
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
             // All five frames are valid, but a window of five is short of nine, so this case
             // fails on the window's length and not on validity.
             for (int i = 0; i < 5; ++i) {
                 f.addFrame(frame(true));
             }
         }},
        {"processFrames current frame flow is not valid",
         [&](FlowFilter& f) {
             // At least two valid frames remain after the current one is cleared, which keeps this
             // case apart from the one with no valid frames.
             fillWindow(f, 3);
             f.window[4]->flowsValid = false;
         }},
    };
    for (const Case& c : cases) {
        auto filter = makeFilter();
        c.window(*filter);
        MessageCapture capture;
        // EXPECT_THROW would not give access to the error code, so the exception is caught by hand
        // and a normal return is reported as a failure.
        try {
            filter->processFrames(nullptr);
            ADD_FAILURE() << c.label;
        } catch (const StitcherException& e) {
            EXPECT_EQ(e.code, 1) << c.label;
        }
        EXPECT_TRUE(capture.contains(c.label)) << capture.lines().join('\n').toStdString();
    }
}

// One wild frame among nine tells the two window filters apart: smoothing 0 behaves as a median
// and ignores it, smoothing 2 as a mean and is pulled towards it.
TEST_F(FlowFilterTest, WindowFiltersRejectOrAverageAnOutlierFrame)
{
    struct Case
    {
        int smoothing;
        // For smoothing 0 seven of nine values are 1.5, so the median is 1.5. For smoothing 2, u =
        // (10.5 + 1.75 + 37.5) / 9, about 5.53, and v = (-4 + 8.5) / 9 = 0.5.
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
        // The fill covers all nine frames and has to come first; the next two calls replace frame
        // 6 by the outlier and frame 4, the current one.
        fillWindow(*filter, 9, {1.5f, -0.5f});
        setFlows(*filter->window[6], {37.5f, 8.5f});
        setFlows(*filter->window[4], {1.75f, -0.5f});
        filter->processFrames(nullptr);
        EXPECT_TRUE(filter->isFiltering());
        // No change was detected: the reference stands for the flow.
        expectFiltered(*filter, c.expected, 2e-2f);
        // Where the scene changed, the current flow stays.
        setChangeMasks(*filter, 1.0f);
        // Filter and window are the same as in the first run, so the masks alone account for the
        // switch from the reference to the current flow.
        filter->processFrames(nullptr);
        expectFiltered(*filter, {1.75f, -0.5f});
    }
}

// After the first run the output follows out = previous + mask * (current - previous), where
// previous is the filter's own last output and not a value from the window.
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
    // No mask has been set yet, which counts as no change: the output stays at (2, 1) although all
    // nine frames now say (6, -3).
    filter->processFrames(nullptr);
    expectFiltered(*filter, {2.0f, 1.0f});
    setChangeMasks(*filter, 0.5f);
    filter->processFrames(nullptr);
    // Half way from the last output to the current flow: 2 + 0.5 * (6 - 2) = 4 and 1 + 0.5 * (-3 -
    // 1) = -1.
    expectFiltered(*filter, {4.0f, -1.0f});
    // Running again with nothing altered shows the recursion: starting from (4, -1), the result is
    // 4 + 0.5 * 2 = 5 and -1 + 0.5 * -2 = -2. A filter that blended with a fixed reference would
    // stay at (4, -1).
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
    // The message comes once per flow, so each flow took the path without kept images.
    EXPECT_EQ(capture.lines().filter("Previous frames not fed in yet, skipping").size(), kFlows);
    expectFiltered(*filter, {0.5f, 0.75f}, 0.0f);
    // Temporal smoothing does not build the window reference that the median and mean need.
    EXPECT_TRUE(filter->referenceFlows.isEmpty());
    // The states are made in this first call even though nothing is averaged. Their third channel
    // counts the frames of history of a pixel; later calls raise it to 1 and 2, as the tracking
    // test shows.
    ASSERT_EQ(filter->temporalStates.size(), kFlows);
    // The states start empty: no frame was tracked yet.
    for (const Pixel& p : readPixels(k, filter->temporalStates[0])) {
        ASSERT_EQ(p[2], 0.0f);
    }
}

// Nine valid frames get the filter past its checks on the window, so the choice of the filter
// itself is what fails.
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
    // The pointers are kept to compare addresses only; the window owns the frames, and the first
    // two have left it by the end of the loop.
    std::vector<FlowFrame*> added;
    for (int i = 0; i < 11; ++i) {
        added.push_back(frame(i % 2 == 0));
        filter->addFrame(added.back());
    }
    ASSERT_EQ(filter->window.size(), 9u);
    EXPECT_EQ(filter->window.front().get(), added[2]);
    EXPECT_EQ(filter->window.back().get(), added[10]);
    // Frames 2 to 10 remain, and the even ones were made valid: 2, 4, 6, 8 and 10.
    EXPECT_EQ(filter->validFrameCount(), 5);
    MessageCapture capture;
    EXPECT_THROW(filter->recycleFrame(), StitcherException);
    EXPECT_TRUE(capture.contains("Recycling frame in non caching mode"));
    // The order seen below is one step on from the state before the raising call, so that call
    // moved nothing. Recycling takes the oldest frame, added[2], from the front and puts it at the
    // back for reuse.
    filter->cachingMode = true;
    filter->recycleFrame();
    EXPECT_EQ(filter->window.front().get(), added[3]);
    EXPECT_EQ(filter->window.back().get(), added[2]);
}

TEST_F(FlowFilterTest, AStaticSceneSkipsEveryFlowWhileAMovingMarkerRecomputesItsPair)
{
    // Where the seam area of pair 1 (flows 2 and 3) lies in the flow view.
    auto probe = std::unique_ptr<FlowFrame>(frame(true));
    cl_mem area = ResourceManager::createImage2D(k.context, CL_MEM_READ_WRITE, &flowFilterMaskFormat, S, S, 0, nullptr,
                                                 nullptr, "Test");
    probe->createSeamAreaMask(area, S, S, 2);
    const std::vector<float> seam = readValues(k, area);
    ResourceManager::releaseMemObject(area);
    const auto inside = std::find(seam.begin(), seam.end(), 1.0f);
    ASSERT_NE(inside, seam.end()) << "pair 1 has no seam area";
    // A linear index, row * S + column, which fits the grey views as well because they have the
    // same S x S size as the mask.
    const int marker = static_cast<int>(inside - seam.begin());

    struct Case
    {
        const char* what;
        bool moving;
        std::vector<bool> skipped;
    };
    // Skipping is decided per pair: flows 2k and 2k + 1 look at the same two views, so a change in
    // pair 1 has both flow 2 and flow 3 computed while the other four are still copied.
    const Case cases[] = {
        {"static scene", false, {true, true, true, true, true, true}},
        {"marker moving in pair 1", true, {true, true, false, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto filter = makeFilter();
        for (int i = 0; i < FlowFilter::windowSize; ++i) {
            // Frames 0 to 7 are valid and each has its own u, 0.5 * i, which later tells from
            // which frame a flow was copied. Frame 8 is the new one and not valid yet.
            FlowFrame* f = frame(i < 8, {0.5f * i, 0.25f});
            if (c.moving) {
                // The marker passes the seam area in both views of pair 1: present only in the
                // new frame's views.
                std::vector<float> grey(S * S, 0.5f);
                if (i == 8) {
                    grey[marker] = 0.9f;
                }
                // The views are replaced in all nine frames and not just the last: with the same
                // flat 0.5 everywhere, the single pixel of 0.9 is the only difference in the
                // window.
                for (int j : {2, 3}) {
                    ResourceManager::releaseMemObject(f->grayImages[j]);
                    f->grayImages[j] = makeValueImage(k, S, S, grey, flowFilterMaskFormat);
                }
            }
            filter->addFrame(f);
        }
        // The new frame as the stage prepares it: grey views, no flows yet.
        FlowFrame* previous = filter->window[7].get();
        FlowFrame* current = filter->window[8].get();
        // Taken by reference, so that the null is written into the frame. A null entry after the
        // call then means that no flow was copied there.
        for (cl_mem& flow : current->flows) {
            ResourceManager::releaseMemObject(flow);
            flow = nullptr;
        }
        filter->detectChanges(parameters.noiselevel);
        filter->changeAreaBasedLogic(previous, current);
        for (int i = 0; i < kFlows; ++i) {
            EXPECT_EQ(current->skipFlags[i], c.skipped[i]) << "flow " << i;
            EXPECT_EQ(filter->changedFlags[i], !c.skipped[i]) << "flow " << i;
            ASSERT_NE(current->areaMasks[i], nullptr) << "flow " << i;
            if (c.skipped[i]) {
                // The previous frame's flow, copied.
                ASSERT_NE(current->flows[i], nullptr);
                for (const Pixel& p : readPixels(k, current->flows[i])) {
                    // frame() adds the flow's index to u, so frame 7 holds 3.5 + i. Frame 6 would
                    // give 3 + i, which cannot be mistaken for it.
                    ASSERT_EQ(p[0], 0.5f * 7 + i) << "flow " << i;
                    ASSERT_EQ(p[1], 0.25f) << "flow " << i;
                }
            } else {
                EXPECT_EQ(current->flows[i], nullptr) << "flow " << i;
            }
        }
    }
}

TEST_F(FlowFilterTest, TemporalSmoothingAveragesTheFlowsOfPixelsTrackedBetweenImages)
{
    // A small rig whose flows are quick to estimate; a still scene, so every pixel is tracked
    // between the kept and the current images.
    useRig(64);
    parameters.flowFilterSmoothing = 3;
    parameters.warpsForLevel = 1;
    parameters.minIterationsForWarp = 2;
    parameters.maxIterationsForWarp = 2;
    // Worked out again because useRig() changed the lens diameter and scale; the cast drops the
    // fraction.
    side = static_cast<int>(parameters.lensDiameter * parameters.scale);
    std::vector<cl_mem> images;
    for (int c = 0; c < parameters.inputRadialImageCount; ++c) {
        // The vector lives for one turn of the loop, which is enough: CL_MEM_COPY_HOST_PTR copies
        // the pixels while the image is created.
        std::vector<qfloat16> pixels;
        for (float v : rig->image(c)) {
            pixels.push_back(qfloat16(v));
        }
        const cl_image_format half{CL_RGBA, CL_HALF_FLOAT};
        images.push_back(ResourceManager::createImage2D(k.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, &half,
                                                        rig->imageSize(), rig->imageSize(), 0, pixels.data(), nullptr,
                                                        "Test"));
    }
    auto filter = makeFilter();
    fillWindow(*filter, 9);
    FlowFrame& current = *filter->window[FlowFilter::currentIndex];
    // Each pair's two flows undo each other, so the left-right check passes away from the edge.
    const auto setPairFlows = [&](float u) {
        for (int i = 0; i < kFlows; ++i) {
            ResourceManager::releaseMemObject(current.flows[i]);
            const FlowVector f{i % 2 == 0 ? u : -u, 0.0f};
            current.flows[i] = makeFlowImage(k, side, side, std::vector<FlowVector>(side * side, f));
        }
    };
    setPairFlows(1.0f);
    filter->processFrames(images.data());
    // Buffering follows processing, since the filter compares the current images with those of the
    // call before. Calling it first would make the images count as history one frame too early.
    filter->bufferInputImages(images.data(), parameters.inputRadialImageCount);
    ASSERT_EQ(filter->previousImages.size(), parameters.inputRadialImageCount);
    // First tracked frame: nothing to average with yet, one frame of history afterwards.
    filter->processFrames(images.data());
    filter->bufferInputImages(images.data(), parameters.inputRadialImageCount);
    for (int b = 0; b < kFlows; ++b) {
        for (const Pixel& p : readPixels(k, filter->filteredFlow(b))) {
            ASSERT_NEAR(p[0], b % 2 == 0 ? 1.0f : -1.0f, 1e-3f) << "flow " << b;
        }
    }
    setPairFlows(3.0f);
    filter->processFrames(images.data());
    for (int b = 0; b < kFlows; ++b) {
        SCOPED_TRACE(b);
        const float sign = b % 2 == 0 ? 1.0f : -1.0f;
        const std::vector<Pixel> filtered = readPixels(k, filter->filteredFlow(b));
        const std::vector<Pixel> state = readPixels(k, filter->temporalStates[b]);
        int averaged = 0;
        for (size_t p = 0; p < filtered.size(); ++p) {
            // Tracked: the mean of 1 and 3 with two frames of history; else the current flow anew.
            const bool tracked = std::fabs(filtered[p][0] - 2.0f * sign) < 1e-3f;
            // No third outcome is allowed: a pixel is either averaged over its whole history, (1 +
            // 3) / 2 = 2, or restarted at 3. The state's count has to agree, 2 or 1.
            ASSERT_TRUE(tracked || std::fabs(filtered[p][0] - 3.0f * sign) < 1e-3f) << filtered[p][0];
            ASSERT_EQ(state[p][2], tracked ? 2.0f : 1.0f);
            averaged += tracked;
        }
        // Only the columns whose pair flow leaves the view start anew.
        EXPECT_GE(averaged, static_cast<int>(filtered.size() * 8 / 10));
    }
    for (cl_mem image : images) {
        ResourceManager::releaseMemObject(image);
    }
}

TEST_F(FlowFilterTest, FlowsThatCannotBeComparedOrCopiedAreComputed)
{
    struct Case
    {
        const char* what;
        // Alters a full window of nine still frames, for which all flows could otherwise be
        // copied.
        std::function<void(FlowFilter&)> spoil;
        bool skipped;
    };
    const Case cases[] = {
        {"the previous frame holds no valid flows", [](FlowFilter& f) { f.window[7]->flowsValid = false; }, false},
        {"a window frame has no grey views",
         [](FlowFilter& f) {
             for (cl_mem& grey : f.window[2]->grayImages) {
                 ResourceManager::releaseMemObject(grey);
             }
             // The handles were released by hand, so the list is emptied to keep the frame from
             // releasing them a second time.
             f.window[2]->grayImages.clear();
         },
         false},
        // A still scene again, into a frame whose vectors were never sized.
        {"the new frame was never initialised",
         [](FlowFilter& f) {
             FlowFrame& current = *f.window[8];
             for (cl_mem& flow : current.flows) {
                 ResourceManager::releaseMemObject(flow);
             }
             current.flows.clear();
             current.skipFlags.clear();
             current.areaMasks.clear();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto filter = makeFilter();
        fillWindow(*filter, 9);
        c.spoil(*filter);
        filter->detectChanges(parameters.noiselevel);
        filter->changeAreaBasedLogic(filter->window[7].get(), filter->window[8].get());
        FlowFrame& current = *filter->window[8];
        // Checked before indexing: in the last case these vectors were emptied, and
        // changeAreaBasedLogic() has to bring them to size itself.
        ASSERT_EQ(current.skipFlags.size(), kFlows);
        ASSERT_EQ(current.areaMasks.size(), kFlows);
        for (int i = 0; i < kFlows; ++i) {
            EXPECT_EQ(current.skipFlags[i], c.skipped) << "flow " << i;
            if (c.skipped) {
                ASSERT_NE(current.flows[i], nullptr) << "flow " << i;
                EXPECT_EQ(readPixels(k, current.flows[i])[0][0], static_cast<float>(i)) << "flow " << i;
            }
        }
    }
}

TEST_F(FlowFilterTest, GivesBackEveryImageItMadeWhenDestroyed)
{
    parameters.flowBackground = true;
    for (int smoothing : {0, 1, 2, 3}) {
        SCOPED_TRACE(smoothing);
        parameters.flowFilterSmoothing = smoothing;
        const ResourceManager::Counters before = ResourceManager::counters(k.context);
        {
            // The inner scope destroys the filter and its frames before the second count is taken.
            auto filter = makeFilter();
            fillWindow(*filter, 9, {1.0f, 0.5f});
            // Two filtered frames (seeding, then updating the background), with the change logic
            // between them.
            filter->processFrames(nullptr);
            filter->detectChanges(parameters.noiselevel);
            filter->changeAreaBasedLogic(filter->window[7].get(), filter->window[8].get());
            filter->processFrames(nullptr);
        }
        const ResourceManager::Counters after = ResourceManager::counters(k.context);
        EXPECT_EQ(after.inUseImages, before.inUseImages);
        EXPECT_EQ(after.inUseBuffers, before.inUseBuffers);
    }
}
