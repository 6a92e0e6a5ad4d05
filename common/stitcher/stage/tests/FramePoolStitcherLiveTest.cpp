// The stage as the live preview runs it (one set per pass, 8-bit RGBA output, the built-in
// defaults otherwise) over camera sets of the rig's full-size pictures: a still scene whose
// flows are carried from frame to frame once the window is filled, then a marker that moves
// across one seam, whose pair's flows are computed again while the others' are carried.
#include "StitcherStageSupport.h"

#include "FlowFrame.h"
#include "MessageCapture.h"
#include "SphericalPanoramaTicketSection.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace {

using namespace stitcherstage;

// Four passes fill the window, four more show the still scene carried (from the first of them on,
// the four frames the change filter compares with are all still), six the marker moving twice round
// its places (from the fifth on, all four are moving ones): every pass works on 2048 x 2048 camera
// images whatever the panorama's size (one to three seconds a still pass on PoCL, twice that a
// moving one, whose pair's flows are computed; the first pass, which compiles the kernels, half a
// minute).
constexpr int stillSets = 8;
constexpr int movingSets = 6;
constexpr int setCount = stillSets + movingSets;
// A small panorama, small seam views and cheap flows, so that the passes fit the test's time.
constexpr int outputWidth = 256;
constexpr int outputHeight = 128;
const char* const reducedSizes = "-fs 0.05 -iterations 1 2 2 -x 0.25";

// The scene's one marker at each of its places: the still part shows the first; the moving part
// goes round them all, starting with the second, so that no two sets in a row are alike. All lie
// in the left eye's seam band of cameras 2 and 3 (yaws 90 to 115), which no other pair's seam
// area reaches, and out of sight of cameras 0 and 1.
const float markerYaws[] = {102.0f, 97.0f, 107.0f};
constexpr int placeCount = 3;
constexpr float markerRadius = 4.0f;
// The flows of that pair, and those of the other two pairs.
const std::set<int> nearFlows{4, 5};
const std::set<int> farFlows{0, 1, 2, 3};

int placeOfSet(size_t set)
{
    return set < stillSets ? 0 : static_cast<int>((set - stillSets + 1) % placeCount);
}

// The camera frames of every place of the marker, ray traced once per process. Cameras 0 and 1
// see no place, so theirs are traced once. The stage stitches the radial cameras only (without
// "-allcams" it gives the top and bottom frames back unread), so those stay black.
const uint16_t* frameOf(int place, int camera)
{
    static std::vector<uint16_t> black(size_t(StitcherRig::fullSize) * StitcherRig::fullSize * 3, 0);
    static std::map<std::pair<int, int>, std::vector<uint16_t>> frames;
    if (camera >= 4) {
        return black.data();
    }
    const std::pair<int, int> key{camera < 2 ? 0 : place, camera};
    std::vector<uint16_t>& frame = frames[key];
    if (frame.empty()) {
        StitcherRig::Options options;
        options.markers =
            std::vector<StitcherRig::Marker>{{markerYaws[key.first], 0.0f, markerRadius, {1.0f, 0.1f, 0.1f}}};
        frame = StitcherRig(options).packedFrame(camera);
    }
    return frame.data();
}

// What a pass left in the window frame it stitched.
struct PassRecord
{
    int frameNumber = 0;
    qint64 milliseconds = 0;
    bool flowsValid = false;
    QVector<bool> skipFlags;
};

// The live stage, looked at after every pass: the frame it stitched has moved to the position
// before the current one. Written on the stage's thread, read after it has ended.
class ObservedStitcher : public FramePoolStitcher
{
public:
    bool init() override
    {
        FramePoolStitcher::init();
        // The flows' upscaling before the seam views works at the cameras' full 2048 x 2048
        // whatever the panorama's size: some 45 s a pass on this device, beyond any test.
        if (parameters) {
            parameters->upscaleFlows = false;
        }
        return true;
    }
    bool loop() override
    {
        const int number = frameNumber;
        QElapsedTimer clock;
        clock.start();
        const bool more = FramePoolStitcher::loop();
        if (more && !failed) {
            const FlowFrame& stitched = *flowFilter->window[FlowFilter::currentIndex - 1];
            passes.push_back({number, clock.elapsed(), stitched.flowsValid, stitched.skipFlags});
        }
        return more;
    }

    std::vector<PassRecord> passes;
};

// The flows each pass logged as skipped, by the number of the frame the pass stitched.
std::map<int, std::set<int>> skippedByLog(const QStringList& lines)
{
    static const QRegularExpression skipped(QStringLiteral("SKIPPING FLOW CALCULATION: (\\d+)"));
    static const QRegularExpression done(QStringLiteral("^\\s*Frame (\\d+) stitching done"));
    std::map<int, std::set<int>> result;
    std::set<int> pending;
    for (const QString& line : lines) {
        const QRegularExpressionMatch skip = skipped.match(line);
        if (skip.hasMatch()) {
            pending.insert(skip.captured(1).toInt());
            continue;
        }
        const QRegularExpressionMatch end = done.match(line);
        if (end.hasMatch()) {
            // The line names the frame number after the pass moved it on.
            result[end.captured(1).toInt() - 1] = pending;
            pending.clear();
        }
    }
    return result;
}

// Column of the marker's red in an 8-bit RGBA eye, searched within 20 degrees of a yaw about
// the horizon; -1 when no pixel is red enough.
double markerColumn(const std::vector<uint8_t>& rgba, float yaw)
{
    const double perDegree = outputWidth / 360.0;
    const int centre = static_cast<int>((yaw + 180.0) * perDegree);
    const int reach = static_cast<int>(20.0 * perDegree);
    double sum = 0.0;
    double weight = 0.0;
    for (int y = outputHeight / 2 - reach; y < outputHeight / 2 + reach; ++y) {
        for (int x = centre - reach; x <= centre + reach; ++x) {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * outputWidth + static_cast<size_t>(x)) * 4];
            const double red = p[0] - 0.5 * (p[1] + p[2]);
            if (red > 60.0) {
                sum += red * (x + 0.5);
                weight += red;
            }
        }
    }
    return weight > 0.0 ? sum / weight : -1.0;
}

TEST(StitcherStageLive, CarriesTheFlowsOfAStillSceneAndRecomputesThePairsThatSeeAMarkerMove)
{
    REQUIRE_OPENCL();
    QElapsedTimer clock;
    clock.start();
    frameOf(0, 0);
    frameOf(0, 1);
    for (int place = 0; place < placeCount; ++place) {
        for (int camera = 2; camera < 4; ++camera) {
            frameOf(place, camera);
        }
    }
    std::printf("rig frames of %d places ray traced in %lld ms\n", placeCount, static_cast<long long>(clock.restart()));

    ObservedStitcher stage;
    stage.singleSetBuffering = true;
    stage.outputMode = 1;
    stage.outputWidth = outputWidth;
    stage.outputHeight = outputHeight;
    stage.options = reducedSizes;
    StagePipe pipe(stage, std::vector<SetSpec>(setCount));
    pipe.producer.frameSource = [](size_t set, int camera) { return frameOf(placeOfSet(set), camera); };
    MessageCapture messages;
    pipe.producer.start();
    pipe.consumer.start();
    stage.start();
    // A bound far above what the run takes, so that a hang fails rather than blocks.
    const bool ended = stage.wait(1200000) && pipe.consumer.wait(60000) && pipe.producer.wait(60000);
    if (!ended) {
        pipe.inputPool->abort();
        pipe.outputPool->abort();
        stage.wait();
    }
    ASSERT_TRUE(ended);
    std::printf("%d sets stitched in %lld ms\n", setCount, static_cast<long long>(clock.elapsed()));
    ASSERT_FALSE(stage.failed);
    EXPECT_TRUE(pipe.failures.snapshot().empty());

    // Every set delivered as its two eyes, in order, each ticket the lead frame's.
    const std::vector<Delivery> got = pipe.consumer.snapshot();
    ASSERT_EQ(got.size(), 2u * setCount);
    for (size_t i = 0; i < got.size(); ++i) {
        const Delivery& d = got[i];
        const size_t set = i / 2;
        EXPECT_EQ(d.ticket.frameNumber, static_cast<int32_t>(100 + set)) << i;
        EXPECT_EQ(d.ticket.sourceId, static_cast<int32_t>(i % 2)) << i;
        EXPECT_TRUE(d.ticket.errorText.empty()) << i << " " << d.ticket.errorText;
        EXPECT_TRUE(d.ticket.has<SphericalPanoramaTicketSection>()) << i;
        ASSERT_EQ(d.bytes.size(), size_t(outputWidth) * outputHeight * 4);
        // Each eye shows its own set's marker, carried flows or not.
        const float yaw = markerYaws[placeOfSet(set)];
        const double expected = (yaw + 180.0) * outputWidth / 360.0;
        EXPECT_NEAR(markerColumn(d.bytes, yaw), expected, 1.5) << "set " << set << " eye " << i % 2;
    }
    EXPECT_EQ(pipe.inputPool->occupancy().readingCount, 0);

    ASSERT_EQ(stage.passes.size(), size_t(setCount));
    qint64 time[3] = {};
    for (size_t s = 0; s < stage.passes.size(); ++s) {
        const int part = s < size_t(FlowFilter::currentIndex) ? 0 : s < size_t(stillSets) ? 1 : 2;
        time[part] += stage.passes[s].milliseconds;
    }
    std::printf("mean pass: %lld ms warming up, %lld ms still, %lld ms moving\n",
                static_cast<long long>(time[0] / FlowFilter::currentIndex),
                static_cast<long long>(time[1] / (stillSets - FlowFilter::currentIndex)),
                static_cast<long long>(time[2] / movingSets));
    const std::map<int, std::set<int>> logged = skippedByLog(messages.lines());
    for (size_t s = 0; s < stage.passes.size(); ++s) {
        const PassRecord& pass = stage.passes[s];
        SCOPED_TRACE(testing::Message() << "frame " << pass.frameNumber);
        EXPECT_EQ(pass.frameNumber, static_cast<int>(s) + 1);
        EXPECT_TRUE(pass.flowsValid);
        ASSERT_EQ(pass.skipFlags.size(), 6);
        std::set<int> skipped;
        for (int f = 0; f < pass.skipFlags.size(); ++f) {
            if (pass.skipFlags[f]) {
                skipped.insert(f);
            }
        }
        const auto log = logged.find(pass.frameNumber);
        EXPECT_EQ(log != logged.end() ? log->second : std::set<int>(), skipped) << "logged against flagged";
        std::string flags;
        for (bool f : pass.skipFlags) {
            flags += f ? '1' : '0';
        }
        if (pass.frameNumber <= FlowFilter::currentIndex) {
            // Until four earlier frames are in the window nothing is compared: every flow is new.
            EXPECT_TRUE(skipped.empty()) << flags;
        } else if (s < size_t(stillSets)) {
            EXPECT_EQ(skipped.size(), 6u) << flags;
        } else {
            for (int f : nearFlows) {
                EXPECT_FALSE(pass.skipFlags[f]) << "flow " << f << " " << flags;
            }
            for (int f : farFlows) {
                EXPECT_TRUE(pass.skipFlags[f]) << "flow " << f << " " << flags;
            }
        }
    }
}

} // namespace
