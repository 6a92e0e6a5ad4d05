// The stage's preview stitch as the live pipe runs it: a FramePoolStitcher with the live pipe's
// settings (single-set buffering, 8-bit RGBA output, 3840 x 2160) over real pools, fed the
// synthetic rig's eight 2048 x 2048 camera pictures by a producer thread and read by a consumer
// thread. Seconds per frame of a still scene (after the warm-up passes that fill the flow
// window, so that the flows of the frame before are carried over) and of a moving one (a marker
// that moves between sets, so that the pairs seeing it are estimated again), beside cv::remap of
// the eight camera pictures into both eyes with maps worked out beforehand: a user's plain way of
// putting the cameras into a stereo panorama, without flows or seam views. Beside the ratios,
// the PSNR of a still frame's eyes against the rig's ground-truth eyes at the output size.
//
// This device estimates a full-size flow pair in many minutes and renders the seam views of one
// live frame in several, so by default the stage gets an option text that makes its seam views
// a quarter of their live area and its flows coarse and short; the output stays the live size.
// Arguments:
//   --live                  no option text: the live configuration itself (hours here)
//   --width=W --height=H    output size (default 3840 x 2160)
//   --warmup=N              passes before the still frames are timed (default 4: the window's
//                           four earlier frames, after which change detection runs)
//   --static=N --moving=N   timed still and moving frames (default 1 each)
//   --scenes=N              pre-rendered moving scenes, cycled (default 3)
//   --stage-options="..."   the stage's option text (default "-x 1 -fs 0.25 -iterations 1 2 4")
//   --quick                 960 x 540, seam views at a quarter of the size and a coarse, short
//                           flow ("-x 0.5 -fs 0.1 -iterations 1 2 4")
//   --smoke                 one pass of each kind at 192 x 96 with one moving scene, the coarse
//                           "-x 0.25 -fs 0.05 -iterations 1 2 2" and no flow upscaling (which
//                           works at the cameras' full size whatever the output's): the whole
//                           road once, in seconds, for the suite
//   --verbose               the stage's own debug lines
// Google Benchmark's own flags pass through.
#include "GroundTruthPanorama.h"
#include "RatioReporter.h"
#include "StitcherRig.h"
#include "StitcherStageSupport.h"
#include "TestKernelCache.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QString>
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace stitcherstage;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int cameras = StitcherRig::cameraCount;
constexpr int frameSize = StitcherRig::fullSize;
// The producer numbers its sets from this frame number on.
constexpr int firstFrameNumber = 100;
// The live goal: seconds per stereo frame at the preview's size on an eight-core machine.
constexpr double goalSeconds = 2.0;
constexpr int goalWidth = 3840;
constexpr int goalHeight = 2160;
// How far the moving marker goes between two scenes, degrees of yaw.
constexpr float markerStep = 2.0f;

struct Settings
{
    int width = goalWidth;
    int height = goalHeight;
    int warmupFrames = 4;
    int staticFrames = 1;
    int movingFrames = 1;
    int movingScenes = 3;
    std::string stageOptions = "-x 1 -fs 0.25 -iterations 1 2 4";
    bool quick = false;
    bool smoke = false;
    bool verbose = false;

    int totalSets() const { return warmupFrames + staticFrames + movingFrames; }
    // The still frame whose eyes are held against the ground truth: the last one timed.
    int keptSet() const { return warmupFrames + staticFrames - 1; }
    bool reduced() const { return width != goalWidth || height != goalHeight || !stageOptions.empty(); }
};

// Takes this benchmark's own arguments out of argv; the rest is Google Benchmark's.
bool parseSettings(int* argc, char** argv, Settings* s, std::string* error)
{
    bool sizeGiven = false;
    bool optionsGiven = false;
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&](const char* name, std::string* out) {
            const std::string prefix = std::string(name) + "=";
            if (arg.compare(0, prefix.size(), prefix) != 0) {
                return false;
            }
            *out = arg.substr(prefix.size());
            return true;
        };
        const auto number = [&](const char* name, int low, int* out) {
            std::string text;
            if (!value(name, &text)) {
                return false;
            }
            char* end = nullptr;
            const long n = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || n < low || n > 100000) {
                *error = std::string("bad value for ") + name + ": " + text;
                return true;
            }
            *out = static_cast<int>(n);
            return true;
        };
        std::string text;
        if (arg == "--quick") {
            s->quick = true;
        } else if (arg == "--smoke") {
            s->smoke = true;
        } else if (arg == "--live") {
            s->stageOptions.clear();
            optionsGiven = true;
        } else if (arg == "--verbose") {
            s->verbose = true;
        } else if (number("--width", 16, &s->width) || number("--height", 8, &s->height)) {
            sizeGiven = true;
        } else if (number("--warmup", 1, &s->warmupFrames) || number("--static", 1, &s->staticFrames) ||
                   number("--moving", 1, &s->movingFrames) || number("--scenes", 1, &s->movingScenes)) {
        } else if (value("--stage-options", &s->stageOptions)) {
            optionsGiven = true;
        } else {
            argv[kept++] = argv[i];
        }
        if (!error->empty()) {
            return false;
        }
    }
    *argc = kept;
    if (s->smoke) {
        if (!sizeGiven) {
            s->width = 192;
            s->height = 96;
        }
        if (!optionsGiven) {
            s->stageOptions = "-x 0.25 -fs 0.05 -iterations 1 2 2";
        }
        s->warmupFrames = 1;
        s->movingScenes = 1;
    } else if (s->quick) {
        if (!sizeGiven) {
            s->width = 960;
            s->height = 540;
        }
        if (!optionsGiven) {
            s->stageOptions = "-x 0.5 -fs 0.1 -iterations 1 2 4";
        }
    }
    return true;
}

// The stage's debug channel: counts the flows a pass carried over and the stage's own time of
// each pass, and keeps the failure lines; the rest is shown only when asked for.
class StageMessages
{
public:
    struct Pass
    {
        int frameNumber = 0;
        int carriedFlows = 0;
        double milliseconds = 0;
    };

    static StageMessages& instance()
    {
        static StageMessages messages;
        return messages;
    }
    void install(bool verbose)
    {
        show = verbose;
        previous = qInstallMessageHandler(&StageMessages::handle);
    }
    std::vector<Pass> passes()
    {
        std::lock_guard<std::mutex> guard(lock);
        return done;
    }
    std::vector<std::string> failures()
    {
        std::lock_guard<std::mutex> guard(lock);
        return failed;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        StageMessages& m = instance();
        static const QRegularExpression doneLine(QStringLiteral("Frame (\\d+) stitching done in (\\d+) ms"));
        {
            std::lock_guard<std::mutex> guard(m.lock);
            if (text.contains(QLatin1String("SKIPPING FLOW CALCULATION"))) {
                ++m.carried;
            } else if (text.contains(QLatin1String("Exception! "))) {
                m.failed.push_back(text.toStdString());
            } else {
                const QRegularExpressionMatch match = doneLine.match(text);
                if (match.hasMatch()) {
                    m.done.push_back({match.captured(1).toInt(), m.carried, match.captured(2).toDouble()});
                    m.carried = 0;
                }
            }
        }
        if (m.show || type != QtDebugMsg) {
            m.previous(type, context, text);
        }
    }

    std::mutex lock;
    bool show = false;
    QtMessageHandler previous = nullptr;
    int carried = 0;
    std::vector<Pass> done;
    std::vector<std::string> failed;
};

// The consumer of the stage's output: the time each set's eyes were all delivered, and the bytes
// of one set (read back by CollectingConsumer); every other frame goes straight back.
class TimedConsumer : public CollectingConsumer
{
public:
    TimedConsumer(int sets, int keptSet)
        : keptSet(keptSet)
        , eyes(static_cast<size_t>(sets), 0)
        , deliveredAt(static_cast<size_t>(sets))
    {
    }

    void process(const std::shared_ptr<ReadableFrame>& frame) override
    {
        const Ticket& ticket = frame->ticket();
        const int set = ticket.frameNumber - firstFrameNumber;
        const bool failedTicket = !ticket.errorText.empty();
        if (set == keptSet) {
            CollectingConsumer::process(frame);
        } else {
            frame->readDone();
        }
        std::lock_guard<std::mutex> guard(lock);
        if (failedTicket) {
            failure = true;
        }
        if (set >= 0 && set < static_cast<int>(eyes.size()) && ++eyes[static_cast<size_t>(set)] == 2) {
            deliveredAt[static_cast<size_t>(set)] = Clock::now();
            // A long run shows how far it has got.
            std::fprintf(stderr, "set %d of %zu delivered at %.1f s\n", set + 1, eyes.size(),
                         std::chrono::duration<double>(deliveredAt[static_cast<size_t>(set)] - created).count());
        }
        changed.notify_all();
    }

    // Waits until set's eyes are both in; false when the output ended first or a ticket failed.
    bool waitFor(int set, Clock::time_point* at)
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return failure || ended || eyes[static_cast<size_t>(set)] == 2; });
        if (failure || eyes[static_cast<size_t>(set)] != 2) {
            return false;
        }
        *at = deliveredAt[static_cast<size_t>(set)];
        return true;
    }

protected:
    // The output's end, so that a wait for a set that never comes returns.
    void run() override
    {
        CollectingConsumer::run();
        std::lock_guard<std::mutex> guard(lock);
        ended = true;
        changed.notify_all();
    }

private:
    const int keptSet;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<int> eyes;
    std::vector<Clock::time_point> deliveredAt;
    const Clock::time_point created = Clock::now();
    bool failure = false;
    bool ended = false;
};

// The rig's pictures: the still scene, and the moving scenes, each with the first marker (on
// the front seam, between cameras 1 and 2) moved a step further in yaw.
struct Scenes
{
    explicit Scenes(const Settings& s)
    {
        const auto packed = [](StitcherRig& rig, std::vector<std::vector<uint16_t>>& out) {
            for (int c = 0; c < cameras; ++c) {
                out.push_back(rig.packedFrame(c));
            }
        };
        std::fprintf(stderr, "rendering the rig's still scene...\n");
        packed(still, frames.emplace_back());
        for (int k = 1; k <= s.movingScenes; ++k) {
            std::fprintf(stderr, "rendering moving scene %d of %d...\n", k, s.movingScenes);
            StitcherRig::Options options;
            std::vector<StitcherRig::Marker> markers = StitcherRig::markers();
            markers[0].yaw += markerStep * static_cast<float>(k);
            options.markers = markers;
            StitcherRig moving(options);
            packed(moving, frames.emplace_back());
        }
        stillSets = s.warmupFrames + s.staticFrames;
    }
    // Set s: still for the warm-up and still frames, then the moving scenes in turn.
    const uint16_t* frame(size_t set, int camera) const
    {
        const size_t scene = static_cast<int>(set) < stillSets ? 0 : 1 + (set - stillSets) % (frames.size() - 1);
        return frames[scene][static_cast<size_t>(camera)].data();
    }

    StitcherRig still;
    std::vector<std::vector<std::vector<uint16_t>>> frames;
    int stillSets = 0;
};

// The stage in the live pipe's configuration, its pools, producer and timed consumer; runs once,
// the still frames' rows and the moving frames' rows reading its delivery times in turn.
class StageRun
{
public:
    StageRun(const Settings& s, const Scenes& scenes)
        : settings(s)
        , consumer(s.totalSets(), s.keptSet())
    {
        stage.upscaleFlows = !s.smoke;
        stage.singleSetBuffering = true;
        stage.outputMode = 1;
        stage.outputWidth = s.width;
        stage.outputHeight = s.height;
        stage.options = s.stageOptions;
        pipe = std::make_unique<StagePipe>(stage, std::vector<SetSpec>(static_cast<size_t>(s.totalSets())));
        pipe->producer.frameSource = [&scenes](size_t set, int camera) { return scenes.frame(set, camera); };
        consumer.inputPool = pipe->outputPool;
    }
    ~StageRun() { end(); }

    void start()
    {
        if (started) {
            return;
        }
        started = true;
        pipe->producer.start();
        consumer.start();
        stage.start();
    }
    // Seconds between the delivery of set - 1 and of set; negative when the stage failed.
    double secondsOf(int set)
    {
        Clock::time_point before;
        Clock::time_point at;
        if (!consumer.waitFor(set - 1, &before) || !consumer.waitFor(set, &at)) {
            return -1.0;
        }
        return std::chrono::duration<double>(at - before).count();
    }
    // Lets the threads end; a failed run aborts the pools so that nothing waits for ever.
    void end()
    {
        if (!started || ended) {
            return;
        }
        ended = true;
        if (stage.failed) {
            pipe->inputPool->abort();
            pipe->outputPool->abort();
        }
        stage.wait();
        consumer.wait();
        pipe->producer.wait();
    }
    bool failed() const { return stage.failed; }
    std::vector<Delivery> keptEyes() { return consumer.snapshot(); }
    const StitcherParameters* parameters() const { return stage.parameters.get(); }

    const Settings settings;

private:
    // The stage, with the flows' upscaling switched off in a smoke run.
    class BenchStitcher : public FramePoolStitcher
    {
    public:
        bool upscaleFlows = true;
        bool init() override
        {
            const bool ready = FramePoolStitcher::init();
            if (!upscaleFlows && parameters) {
                parameters->upscaleFlows = false;
            }
            return ready;
        }
    };

    BenchStitcher stage;
    std::unique_ptr<StagePipe> pipe;
    TimedConsumer consumer;
    bool started = false;
    bool ended = false;
};

// The plain road: every eye cut into pieces, each filled by cv::remap from one camera's packed
// 16-bit picture through a map of the rig's lens model and camera pose worked out beforehand;
// then RGB to the 8-bit RGBA the stage delivers. Rows above 45 degrees come from the top
// cameras, below -45 degrees from the bottom ones (split at yaw 0); the band between from the
// radial cameras, cut at the centres of the eye's seam pairs as the stage's eye pieces are.
class EightCameraRemap
{
public:
    EightCameraRemap(const StitcherRig& rig, const QVector<float>* const angles[2], int width, int height,
                     const std::vector<std::vector<uint16_t>>& frames)
    {
        const auto column = [width](float angle) { return static_cast<int>((angle + 180.0f) * width / 360.0f); };
        const int band = height / 4;
        for (int eye = 0; eye < 2; ++eye) {
            std::vector<Piece>& list = pieces[eye];
            const QVector<float>& a = *angles[eye];
            int first = 0;
            for (int k = 0; k < 4; ++k) {
                const int end = k == 3 ? width : (column(a[2 * k]) + column(a[2 * k + 1])) / 2 + 1;
                list.push_back({k, cv::Rect(first, band, end - first, height - 2 * band)});
                first = end;
            }
            list.push_back({4, cv::Rect(0, 0, width / 2, band)});
            list.push_back({5, cv::Rect(width / 2, 0, width - width / 2, band)});
            list.push_back({6, cv::Rect(0, height - band, width / 2, band)});
            list.push_back({7, cv::Rect(width / 2, height - band, width - width / 2, band)});
            mapX[eye].create(height, width, CV_32FC1);
            mapY[eye].create(height, width, CV_32FC1);
            for (const Piece& piece : list) {
                const LensDescriptor lens = rig.lens(piece.camera);
                const StitcherRig::Camera& pose = rig.camera(piece.camera);
                const RotationQuaternion q = Kernels::rotationQuaternion(pose.yaw, pose.pitch, pose.roll);
                for (int row = piece.area.y; row < piece.area.y + piece.area.height; ++row) {
                    for (int c = piece.area.x; c < piece.area.x + piece.area.width; ++c) {
                        float d[3];
                        float v[3];
                        panoramaDirection(static_cast<float>(c), static_cast<float>(row), static_cast<float>(width),
                                          static_cast<float>(height), 0, d);
                        rotateByInverse(q, d[0], d[1], d[2], v);
                        float x = -10;
                        float y = -10;
                        if (lensProject(&lens, v[0], v[1], v[2], &x, &y) == 0) {
                            x = -10;
                            y = -10;
                        }
                        mapX[eye].at<float>(row, c) = x;
                        mapY[eye].at<float>(row, c) = y;
                    }
                }
            }
            rgb[eye].create(height, width, CV_16UC3);
            rgba[eye].create(height, width, CV_16UC4);
            out[eye].create(height, width, CV_8UC4);
        }
        for (const auto& frame : frames) {
            sources.emplace_back(frameSize, frameSize, CV_16UC3, const_cast<uint16_t*>(frame.data()));
        }
    }

    // Both eyes of one set.
    void run()
    {
        for (int eye = 0; eye < 2; ++eye) {
            for (const Piece& piece : pieces[eye]) {
                cv::Mat target = rgb[eye](piece.area);
                cv::remap(sources[static_cast<size_t>(piece.camera)], target, mapX[eye](piece.area),
                          mapY[eye](piece.area), cv::INTER_LINEAR, cv::BORDER_CONSTANT);
            }
            cv::cvtColor(rgb[eye], rgba[eye], cv::COLOR_RGB2RGBA, 4);
            rgba[eye].convertTo(out[eye], CV_8U, 1.0 / 257.0);
            benchmark::DoNotOptimize(out[eye].data);
        }
    }
    // Bytes R, G, B, A of an eye, row by row.
    const cv::Mat& eye(int index) const { return out[index]; }

private:
    struct Piece
    {
        int camera;
        cv::Rect area;
    };
    std::vector<Piece> pieces[2];
    cv::Mat mapX[2];
    cv::Mat mapY[2];
    std::vector<cv::Mat> sources;
    cv::Mat rgb[2];
    cv::Mat rgba[2];
    cv::Mat out[2];
};

// PSNR (dB) of 8-bit R, G, B, A pixels against the ground truth's B, G, R, A floats, over the
// three colours.
double psnr(const uint8_t* bytes, const std::vector<float>& truth, size_t pixels)
{
    double sum = 0.0;
    for (size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < 3; ++c) {
            const double got = bytes[4 * i + static_cast<size_t>(c)] / 255.0;
            const double want = std::min(1.0f, std::max(0.0f, truth[4 * i + 2 - static_cast<size_t>(c)]));
            sum += (got - want) * (got - want);
        }
    }
    const double mse = sum / (3.0 * static_cast<double>(pixels));
    return mse > 0.0 ? 10.0 * std::log10(1.0 / mse) : 99.0;
}

// What the rows share: the settings, the scenes, the stage's run and the results to print.
struct Bench
{
    Settings settings;
    std::unique_ptr<Scenes> scenes;
    std::unique_ptr<StageRun> run;
    std::string failure;
    std::vector<float> truth[2];
    double stagePsnr[2] = {0, 0};
    double remapPsnr[2] = {0, 0};
    bool stagePsnrMeasured = false;

    static Bench& instance()
    {
        static Bench bench;
        return bench;
    }
    const std::vector<float>& groundTruth(int eye)
    {
        if (truth[eye].empty()) {
            truth[eye] = GroundTruthPanorama::render(
                scenes->still.scene(), eye == 0 ? GroundTruthPanorama::LeftEye : GroundTruthPanorama::RightEye,
                settings.width, settings.height);
        }
        return truth[eye];
    }
};

// Each iteration is one frame of the stage's stream: first timed set, then the next.
void timeSets(benchmark::State& state, int firstSet, bool last)
{
    Bench& b = Bench::instance();
    if (!b.failure.empty()) {
        state.SkipWithError(b.failure.c_str());
        return;
    }
    b.run->start();
    int set = firstSet;
    for (auto _ : state) {
        const double seconds = b.run->secondsOf(set++);
        if (seconds < 0.0) {
            b.failure = "the stage failed";
            for (const std::string& line : StageMessages::instance().failures()) {
                b.failure += ": " + line;
            }
            state.SkipWithError(b.failure.c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
    if (last || !b.failure.empty()) {
        b.run->end();
    }
}

void stageStillFrame(benchmark::State& state)
{
    timeSets(state, Bench::instance().settings.warmupFrames, false);
}

void stageMovingFrame(benchmark::State& state)
{
    const Settings& s = Bench::instance().settings;
    timeSets(state, s.warmupFrames + s.staticFrames, true);
}

void remapEightCameras(benchmark::State& state)
{
    Bench& b = Bench::instance();
    if (!b.run || !b.run->parameters()) {
        state.SkipWithError("the stage did not set up");
        return;
    }
    // The stage's own seam angles, as its eye pieces are cut.
    const StitcherParameters& p = *b.run->parameters();
    const QVector<float>* const angles[2] = {&p.leftAngles, &p.rightAngles};
    EightCameraRemap reference(b.scenes->still, angles, b.settings.width, b.settings.height, b.scenes->frames[0]);
    for (auto _ : state) {
        reference.run();
    }
    const size_t pixels = static_cast<size_t>(b.settings.width) * static_cast<size_t>(b.settings.height);
    for (int eye = 0; eye < 2; ++eye) {
        b.remapPsnr[eye] = psnr(reference.eye(eye).data, b.groundTruth(eye), pixels);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Bench& b = Bench::instance();
    std::string error;
    if (!parseSettings(&argc, argv, &b.settings, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    const Settings& s = b.settings;
    TestKernelCache cache("stitcher-stage-bench-pocl");
    QCoreApplication app(argc, argv);
    StageMessages::instance().install(s.verbose);
    benchmark::Initialize(&argc, argv);
    std::printf("stage: %d x %d stereo, options \"%s\", %d warm-up, %d still, %d moving frame(s), %d moving "
                "scene(s), %u cores\n",
                s.width, s.height, s.stageOptions.c_str(), s.warmupFrames, s.staticFrames, s.movingFrames,
                s.movingScenes, std::thread::hardware_concurrency());
    std::fflush(stdout);
    if (!sharedRecord()) {
        b.failure = "no OpenCL device";
    } else {
        b.scenes = std::make_unique<Scenes>(s);
        b.run = std::make_unique<StageRun>(s, *b.scenes);
    }

    benchmark::RegisterBenchmark("stageStillFrame", stageStillFrame)
        ->Iterations(s.staticFrames)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("stageMovingFrame", stageMovingFrame)
        ->Iterations(s.movingFrames)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    // Real time: OpenCV's remap spreads over its worker threads.
    benchmark::RegisterBenchmark("remapEightCameras", remapEightCameras)
        ->UseRealTime()
        ->MinTime(2.0)
        ->Unit(benchmark::kMillisecond);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const std::string still = "stageStillFrame/iterations:" + std::to_string(s.staticFrames) + "/manual_time";
    const std::string moving = "stageMovingFrame/iterations:" + std::to_string(s.movingFrames) + "/manual_time";
    const std::string remap = "remapEightCameras/min_time:2.000/real_time";
    const double stillSeconds = reporter.secondsPerIteration(still);
    const double movingSeconds = reporter.secondsPerIteration(moving);
    const double remapSeconds = reporter.secondsPerIteration(remap);
    int missing = 0;
    if (stillSeconds > 0.0) {
        std::printf("still scene: %.3f s per frame\n", stillSeconds);
    }
    if (movingSeconds > 0.0) {
        std::printf("moving scene: %.3f s per frame\n", movingSeconds);
    }
    if (remapSeconds > 0.0) {
        std::printf("remap of the eight cameras: %.3f s per frame\n", remapSeconds);
    }
    if (!reporter.printRatio("static stitch / remap", still, remap)) {
        std::fprintf(stderr, "no ratio static stitch / remap: a benchmark did not run\n");
        ++missing;
    }
    if (!reporter.printRatio("moving stitch / remap", moving, remap)) {
        std::fprintf(stderr, "no ratio moving stitch / remap: a benchmark did not run\n");
        ++missing;
    }

    if (stillSeconds > 0.0 && movingSeconds > 0.0) {
        const double worst = std::max(stillSeconds, movingSeconds);
        const char* verdict = worst <= goalSeconds ? "met" : "not met";
        if (worst <= goalSeconds && (s.reduced() || std::thread::hardware_concurrency() != 8)) {
            // A reduced run that is fast enough says nothing about the live size.
            verdict = "not judged (a reduced run)";
        }
        std::printf("goal <= %.0f s per frame at %d x %d on 8 cores: %s (still %.3f s, moving %.3f s at %d x %d, "
                    "%u cores)\n",
                    goalSeconds, goalWidth, goalHeight, verdict, stillSeconds, movingSeconds, s.width, s.height,
                    std::thread::hardware_concurrency());
    }

    if (b.run && !b.run->failed() && b.failure.empty()) {
        const std::vector<Delivery> eyes = b.run->keptEyes();
        const size_t pixels = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
        int measured = 0;
        for (const Delivery& d : eyes) {
            const int eye = d.ticket.sourceId;
            if ((eye == 0 || eye == 1) && d.bytes.size() == pixels * 4) {
                std::printf("PSNR still frame's %s eye against the ground truth: %.2f dB\n",
                            eye == 0 ? "left" : "right", psnr(d.bytes.data(), b.groundTruth(eye), pixels));
                ++measured;
            }
        }
        if (measured != 2) {
            std::fprintf(stderr, "no PSNR of the still frame: its eyes were not delivered\n");
            ++missing;
        }
        if (b.remapPsnr[0] > 0.0) {
            std::printf("PSNR remap left eye against the ground truth: %.2f dB\n", b.remapPsnr[0]);
            std::printf("PSNR remap right eye against the ground truth: %.2f dB\n", b.remapPsnr[1]);
        }
        // The stage counts its frame on before it says that a pass is done.
        for (const StageMessages::Pass& pass : StageMessages::instance().passes()) {
            std::printf("stage pass of frame %d: %.3f s, %d flow(s) carried over\n", pass.frameNumber - 1,
                        pass.milliseconds / 1000.0, pass.carriedFlows);
        }
    } else if (!b.failure.empty()) {
        std::fprintf(stderr, "%s\n", b.failure.c_str());
        ++missing;
    }
    benchmark::Shutdown();
    // The stage is destroyed before the application object.
    b.run.reset();
    return missing == 0 ? 0 : 1;
}
