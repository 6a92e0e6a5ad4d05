// Flows computed ahead of the stitched set: the five-set start, the one-set passes after it, the
// passes that empty the buffer once the input has ended, and the trace ranges of each pass.
#include "StitcherStageSupport.h"

#include "FlowFiles.h"
#include "FlowFrame.h"
#include "MessageCapture.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace stitcherstage;

// The flow size of reducedFlows: the lens diameter 1980 scaled by 0.05.
constexpr size_t flowSize = 99;
constexpr int flowCount = 6; // four radial cameras, not a full circle

// Flow files of the cache (compressed, as the stage reads them by default), one per flow of each frame number, each
// flow holding the frame number as its horizontal and the flow index as its vertical displacement: a frame whose flows
// come from the cache says which frame number it asked for, and no flow needs estimating (far
// too slow on this device for a test).
void writeNumberedFlows(const QString& folder, int firstFrame, int lastFrame)
{
    for (int frame = firstFrame; frame <= lastFrame; ++frame) {
        for (int flow = 0; flow < flowCount; ++flow) {
            auto* buffer = static_cast<float*>(std::malloc(flowSize * flowSize * 2 * sizeof(float)));
            for (size_t p = 0; p < flowSize * flowSize; ++p) {
                buffer[2 * p] = static_cast<float>(frame);
                buffer[2 * p + 1] = static_cast<float>(flow);
            }
            saveFlowBuffer(FlowFrame::flowFileName(folder + QLatin1Char('/'), flow, frame, false), buffer, 1.0f,
                           flowSize, flowSize, true, false, true);
        }
    }
}

// What one pass left behind, seen from the stage's thread right after it.
struct PassRecord
{
    bool result = false;
    int32_t frameNumber = 0;
    size_t bufferedSets = 0;
    // Per window position, the frame number its flows were loaded for, or -1 without flows.
    std::vector<int> windowFrames;
    // Whether the frame whose flows this pass computed (now one position down, at 7) went
    // through the change-area logic, which gives it area masks.
    bool newestHasAreaMasks = false;
};

class RecordingStitcher : public KnownEyesStitcher
{
public:
    bool loop() override
    {
        PassRecord record;
        record.result = KnownEyesStitcher::loop();
        record.frameNumber = frameNumber;
        record.bufferedSets = bufferedSets.size();
        if (failed) {
            passes.push_back(record);
            return record.result;
        }
        for (const auto& frame : flowFilter->window) {
            record.windowFrames.push_back(frame->flowsValid ? loadedFrameNumber(*frame) : -1);
        }
        const QVector<cl_mem>& masks = flowFilter->window[7]->areaMasks;
        record.newestHasAreaMasks = std::any_of(masks.begin(), masks.end(), [](cl_mem m) { return m != nullptr; });
        passes.push_back(record);
        return record.result;
    }

    std::vector<PassRecord> passes;

private:
    // The frame number the frame's flows hold; -2 when they do not hold one throughout.
    int loadedFrameNumber(const FlowFrame& frame) const
    {
        std::vector<float> pixels(frame.width * frame.height * 2);
        int number = -2;
        for (int flow = 0; flow < frame.flows.size(); ++flow) {
            if (frame.flows[flow] == nullptr ||
                readFlowPixels(gpus.kernels.first()->hostQueue, frame.flows[flow], frame.width, frame.height,
                               pixels.data()) != CL_SUCCESS) {
                return -2;
            }
            for (size_t p = 0; p < pixels.size(); p += 2) {
                if (pixels[p + 1] != static_cast<float>(flow) || (number >= 0 && pixels[p] != number)) {
                    return -2;
                }
                number = static_cast<int>(pixels[p]);
            }
        }
        return number;
    }
};

// The frame numbers per window position: the given ones at first .. first + count - 1, none
// elsewhere.
std::vector<int> window(int first, int firstFrame, int count)
{
    std::vector<int> frames(FlowFilter::windowSize, -1);
    for (int i = 0; i < count; ++i) {
        frames[static_cast<size_t>(first + i)] = firstFrame + i;
    }
    return frames;
}

TEST(StitcherStageBuffering, FiveSetStartComputesFlowsAheadAndTheBufferEmptiesAfterTheInput)
{
    REQUIRE_OPENCL();
    QTemporaryDir cache;
    ASSERT_TRUE(cache.isValid());
    // Starting at frame 3, the third pass is the first one-set pass past frame 4.
    const int firstFrame = 3;
    const size_t setCount = 7;
    writeNumberedFlows(cache.path(), firstFrame, firstFrame + static_cast<int>(setCount) - 1);
    const size_t cacheFiles = QDir(cache.path()).entryList(QDir::Files).size();

    RecordingStitcher stage;
    stage.outputWidth = 64;
    stage.outputHeight = 32;
    stage.outputMode = 1;
    stage.renderMode = 2; // the eyes keep KnownEyesStitcher's values
    stage.options =
        "-firstframe " + std::to_string(firstFrame) + " " + reducedFlows + " -cachedir " + cache.path().toStdString();
    // The start holds five sets of four radial frames while the producer writes the next set.
    StagePipe pipe(stage, std::vector<SetSpec>(setCount), 5 * 4 + 8);
    const size_t tracedBefore = recordedTraceEvents().size();
    MessageCapture messages;
    ASSERT_TRUE(pipe.run());
    ASSERT_FALSE(stage.failed);

    // Every set is delivered once, in order, with both eyes.
    const std::vector<Delivery> got = pipe.consumer.snapshot();
    ASSERT_EQ(got.size(), 2 * setCount);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].ticket.frameNumber, static_cast<int32_t>(100 + i / 2)) << i;
        EXPECT_EQ(got[i].ticket.sourceId, static_cast<int32_t>(i % 2)) << i;
        EXPECT_TRUE(got[i].ticket.errorText.empty()) << got[i].ticket.errorText;
    }

    // Seven stitching passes and the one that finds nothing left.
    const std::vector<PassRecord>& passes = stage.passes;
    ASSERT_EQ(passes.size(), setCount + 1);
    // The first pass took five sets and stitched one; the next two took one each and stitched
    // one each; then the four left are stitched without taking any.
    const size_t buffered[] = {4, 4, 4, 3, 2, 1, 0, 0};
    for (size_t p = 0; p < passes.size(); ++p) {
        EXPECT_EQ(passes[p].result, p < setCount) << "pass " << p;
        EXPECT_EQ(passes[p].bufferedSets, buffered[p]) << "pass " << p;
        EXPECT_EQ(passes[p].frameNumber, firstFrame + static_cast<int32_t>(std::min(p + 1, setCount))) << "pass " << p;
    }
    // The first pass put frames 3 to 7 at positions 4 to 8, and the window moved down one at its
    // end; each one-set pass put frame number + 4 at position 8; the passes without input put
    // nothing.
    EXPECT_EQ(passes[0].windowFrames, window(3, 3, 5));
    EXPECT_EQ(passes[1].windowFrames, window(2, 3, 6));
    EXPECT_EQ(passes[2].windowFrames, window(1, 3, 7));
    EXPECT_EQ(passes[3].windowFrames, window(0, 3, 7));
    EXPECT_EQ(passes[6].windowFrames, window(0, 6, 4));
    // No flow was estimated (it would have been cached under its frame number).
    EXPECT_EQ(QDir(cache.path()).entryList(QDir::Files).size(), cacheFiles);

    // Change detection is skipped for the pass of frame 4 and runs for frame 5.
    EXPECT_FALSE(passes[1].newestHasAreaMasks);
    EXPECT_TRUE(passes[2].newestHasAreaMasks);

    QStringList buffering;
    int calculating = 0;
    for (const QString& line : messages.lines()) {
        if (line.startsWith(QStringLiteral("Buffering frames..."))) {
            buffering.append(line);
        }
        calculating += line == QStringLiteral("Calculating frame...") ? 1 : 0;
    }
    const QStringList expectedBuffering = {
        QStringLiteral("Buffering frames... 1 / 5"), QStringLiteral("Buffering frames... 2 / 5"),
        QStringLiteral("Buffering frames... 3 / 5"), QStringLiteral("Buffering frames... 4 / 5"),
        QStringLiteral("Buffering frames... 5 / 5")};
    EXPECT_EQ(buffering, expectedBuffering);
    EXPECT_EQ(calculating, 2);
    EXPECT_EQ(pipe.inputPool->occupancy().readingCount, 0);

    // Each pass's range, named after its lead frame, holds the ranges of its flow work: the five
    // buffered frames in the first, the one set of the next two (named after the stitched set),
    // nothing in the passes without input.
    std::vector<RecordedTraceEvent> events = recordedTraceEvents();
    ASSERT_GT(events.size(), tracedBefore) << "the passes traced nothing";
    events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(tracedBefore));
    const std::vector<std::string> buffered5 = {
        "FramePoolStitcher::Buffering frames",   "FramePoolStitcher::Buffering frame: 0",
        "FramePoolStitcher::Buffering frame: 1", "FramePoolStitcher::Buffering frame: 2",
        "FramePoolStitcher::Buffering frame: 3", "FramePoolStitcher::Buffering frame: 4"};
    EXPECT_EQ(rangesInside(events, loopRange(100)), buffered5);
    EXPECT_EQ(rangesInside(events, "FramePoolStitcher::Buffering frames"),
              std::vector<std::string>(buffered5.begin() + 1, buffered5.end()));
    for (int id : {101, 102}) {
        EXPECT_EQ(rangesInside(events, loopRange(id)),
                  std::vector<std::string>{"FramePoolStitcher::Calculating frame - " + std::to_string(id)});
    }
    for (int id = 103; id <= 106; ++id) {
        EXPECT_TRUE(rangesInside(events, loopRange(id)).empty()) << id;
    }
}

} // namespace
