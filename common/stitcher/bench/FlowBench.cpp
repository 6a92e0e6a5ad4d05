// The live pair flow (FlowCreator::calculateFlow, 690 x 990 from the synthetic rig's views of a
// sphere 2 m away) beside OpenCV's DIS optical flow (PRESET_MEDIUM), a patch-based flow, and
// beside OpenCV's Dual TV-L1 flow, a variational flow like ours set to be at least as accurate, on
// the same grey crops, with each end-point error against the analytic flow.
#include "Datastorage.h"
#include "FlowCreator.h"
#include "GPUArray.h"
#include "Kernels.h"
#include "RatioReporter.h"
#include "ResourceManager.h"
#include "SmokeFlag.h"
#include "StitcherParameters.h"
#include "StitcherRig.h"
#include "TestKernelCache.h"

#include <QCoreApplication>
#include <QtCore/qfloat16.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <opencv2/optflow.hpp>
#include <opencv2/video/tracking.hpp>
#include <vector>

namespace {

constexpr int kSlice = 2;
// A smoke run (--smoke) estimates the flow of a small rig with few iterations, as the flow tests do.
bool smokeRun = false;
constexpr int kSmokeRigSize = 256;

// The device, the rig, the two prepared views and their grey crops, made once.
struct Pair
{
    static Pair& instance()
    {
        static Pair pair;
        return pair;
    }
    cl_context context = nullptr;
    GPUArray array;
    StitcherParameters parameters;
    StitcherRig rig{smokeRun ? kSmokeRigSize : StitcherRig::fullSize, 2.0};
    std::unique_ptr<Datastorage> store;
    std::unique_ptr<FlowCreator> creator;
    Slice slice;
    // 8-bit as DIS takes them; the same crops before rounding for Dual TV-L1, which takes floats
    // in 0..1.
    cv::Mat greyA;
    cv::Mat greyB;
    cv::Mat fineGreyA;
    cv::Mat fineGreyB;
    cl_mem flow = nullptr;
    cv::Mat dis;
    cv::Mat tvl1;

private:
    Pair()
    {
        cl_platform_id platform = nullptr;
        cl_device_id id = nullptr;
        if (clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS ||
            clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &id, nullptr) != CL_SUCCESS) {
            return;
        }
        context = clCreateContext(nullptr, 1, &id, nullptr, nullptr, nullptr);
        parameters.maxgpus = 1;
        array.initialize(context, &parameters);
        rig.configure(parameters);
        if (smokeRun) {
            parameters.warpsForLevel = 3;
            parameters.minIterationsForWarp = 10;
            parameters.maxIterationsForWarp = 15;
        }
        store = std::make_unique<Datastorage>(&parameters);
        rig.fill(*store);
        store->updateSliceLayout(false, 90.0f, -90.0f, 6);
        slice = store->sliceLayout().slices[kSlice];
        Kernels& k = *array.kernels[0];
        const cl_image_format format{CL_RGBA, CL_FLOAT};
        const int size = rig.imageSize();
        cl_mem a = ResourceManager::createImage2D(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, &format, size, size,
                                                  0, const_cast<float*>(rig.image(slice.cameraA).data()), nullptr,
                                                  "bench camera");
        cl_mem b = ResourceManager::createImage2D(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, &format, size, size,
                                                  0, const_cast<float*>(rig.image(slice.cameraB).data()), nullptr,
                                                  "bench camera");
        creator = std::make_unique<FlowCreator>(0);
        creator->setResources(store.get(), &k, &parameters);
        creator->initializeFisheyeInput(a, b, slice, parameters.scale);
        // The estimation size and margins the pair flow takes, so that the references get the very
        // crops it estimates on (the input's own size would stretch them sideways).
        creator->prepareCrop(parameters.leftInputMargin, parameters.rightInputMargin, parameters.bottomInputMargin,
                             parameters.topInputMargin, parameters.scale);
        fineGreyA = greyCrop(k, creator->inputs[0]);
        fineGreyB = greyCrop(k, creator->inputs[1]);
        fineGreyA.convertTo(greyA, CV_8UC1, 255.0);
        fineGreyB.convertTo(greyB, CV_8UC1, 255.0);
        ResourceManager::releaseMemObject(a);
        ResourceManager::releaseMemObject(b);
    }

    // A prepared view read back, cropped by the margins and brought to the estimation size, as
    // float grey in 0..1.
    cv::Mat greyCrop(Kernels& k, cl_mem view)
    {
        clFinish(k.queues[0]);
        const int S = creator->fisheyeSize;
        size_t element = 0;
        clGetImageInfo(view, CL_IMAGE_ELEMENT_SIZE, sizeof(element), &element, nullptr);
        std::vector<qfloat16> halves(static_cast<size_t>(S) * S * 4);
        const size_t origin[3] = {0, 0, 0};
        const size_t region[3] = {static_cast<size_t>(S), static_cast<size_t>(S), 1};
        clEnqueueReadImage(k.queues[0], view, CL_TRUE, origin, region, 0, 0, halves.data(), 0, nullptr, nullptr);
        cv::Mat grey(S, S, CV_32FC1);
        for (int y = 0; y < S; ++y) {
            for (int x = 0; x < S; ++x) {
                const qfloat16* p = &halves[(static_cast<size_t>(y) * S + x) * 4];
                grey.at<float>(y, x) = 0.114f * float(p[0]) + 0.587f * float(p[1]) + 0.299f * float(p[2]);
            }
        }
        const int left = parameters.leftInputMargin;
        const int right = parameters.rightInputMargin;
        const int bottom = parameters.bottomInputMargin;
        const int top = parameters.topInputMargin;
        cv::Mat cropped = grey(cv::Rect(left, bottom, S - left - right, S - bottom - top));
        cv::Mat resized;
        cv::resize(cropped, resized,
                   cv::Size(static_cast<int>(creator->estimationWidth), static_cast<int>(creator->estimationHeight)), 0,
                   0, cv::INTER_LINEAR);
        return resized;
    }
};

void estimatePairFlow(Pair& p)
{
    p.creator->calculateFlow(nullptr, 0, 1, p.slice.directionFlags[0], p.slice.directionFlags[1],
                             p.slice.directionFlags[2], p.slice.directionFlags[3], false);
    p.array.kernels[0]->finish();
    ResourceManager::releaseMemObject(p.flow);
    p.flow = p.creator->flow;
    p.creator->flow = nullptr;
}

// The first estimate of a process pays for the device's first runs of each kernel (2.4 times a later
// one, measured); the live stitch estimates every frame, so only later ones are timed, as for the
// references.
void pairFlow(benchmark::State& state)
{
    Pair& p = Pair::instance();
    if (p.array.kernels.isEmpty()) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    estimatePairFlow(p);
    for (auto _ : state) {
        estimatePairFlow(p);
    }
}

void disFlow(benchmark::State& state)
{
    Pair& p = Pair::instance();
    cv::Ptr<cv::DISOpticalFlow> dis = cv::DISOpticalFlow::create(cv::DISOpticalFlow::PRESET_MEDIUM);
    for (auto _ : state) {
        dis->calc(p.greyA, p.greyB, p.dis);
        benchmark::DoNotOptimize(p.dis.data);
    }
}

// Dual TV-L1's settings: OpenCV's defaults but for more warps, an earlier stop, a lighter data
// term and a looser coupling, chosen as the quickest whose end-point error on the rig's flow is no
// worse than the pair flow's. More iterations or a later stop alone settle on its model's own error,
// above ours.
struct Tvl1Settings
{
    double lambda;
    double theta;
    int scales;
    double scaleStep;
    int warps;
    double epsilon;
    int innerIterations;
    int outerIterations;
};
constexpr Tvl1Settings tvl1Settings{0.075, 0.4, 5, 0.8, 10, 0.005, 30, 10};

void tvl1Flow(benchmark::State& state)
{
    Pair& p = Pair::instance();
    if (p.fineGreyA.empty()) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    const Tvl1Settings& s = tvl1Settings;
    cv::Ptr<cv::optflow::DualTVL1OpticalFlow> tvl1 = cv::optflow::DualTVL1OpticalFlow::create();
    tvl1->setLambda(s.lambda);
    tvl1->setTheta(s.theta);
    tvl1->setScalesNumber(s.scales);
    tvl1->setScaleStep(s.scaleStep);
    tvl1->setWarpingsNumber(s.warps);
    tvl1->setEpsilon(s.epsilon);
    tvl1->setInnerIterations(s.innerIterations);
    tvl1->setOuterIterations(s.outerIterations);
    tvl1->calc(p.fineGreyA, p.fineGreyB, p.tvl1);
    for (auto _ : state) {
        tvl1->calc(p.fineGreyA, p.fineGreyB, p.tvl1);
        benchmark::DoNotOptimize(p.tvl1.data);
    }
}

// The analytic flow at the pixels both views see with a margin of 8 (in flow pixels of the
// uncropped 990 x 990 frame).
struct KnownFlow
{
    std::vector<cv::Point> pixels;
    std::vector<cv::Vec2f> flows;
};

KnownFlow knownFlow()
{
    Pair& p = Pair::instance();
    // The flow frame as the pair flow uncrops it, so that the references' errors need no run of it.
    const int w =
        static_cast<int>(p.creator->estimationWidth) + p.creator->scaledLeftMargin + p.creator->scaledRightMargin;
    const int h =
        static_cast<int>(p.creator->estimationHeight) + p.creator->scaledBottomMargin + p.creator->scaledTopMargin;
    KnownFlow known;
    for (int y = p.creator->scaledBottomMargin + 8; y < h - p.creator->scaledTopMargin - 8; ++y) {
        for (int x = p.creator->scaledLeftMargin + 8; x < w - p.creator->scaledRightMargin - 8; ++x) {
            float u = 0.0f;
            float v = 0.0f;
            float n = 0.0f;
            bool seen = p.rig.analyticFlow(p.slice, p.creator->fisheyeSize, p.parameters.scale, x, y, &u, &v);
            for (int d = -8; seen && d <= 8; d += 16) {
                seen = p.rig.analyticFlow(p.slice, p.creator->fisheyeSize, p.parameters.scale, x + d, y, &n, &n) &&
                       p.rig.analyticFlow(p.slice, p.creator->fisheyeSize, p.parameters.scale, x, y + d, &n, &n);
            }
            if (seen) {
                known.pixels.emplace_back(x, y);
                known.flows.emplace_back(u, v);
            }
        }
    }
    return known;
}

// Our flow read back as two float channels over the whole flow frame.
cv::Mat pairFlowField()
{
    Pair& p = Pair::instance();
    Kernels& k = *p.array.kernels[0];
    const int w = static_cast<int>(p.creator->flowWidth);
    const int h = static_cast<int>(p.creator->flowHeight);
    size_t element = 0;
    clGetImageInfo(p.flow, CL_IMAGE_ELEMENT_SIZE, sizeof(element), &element, nullptr);
    const size_t channels = element / 2;
    std::vector<qfloat16> halves(static_cast<size_t>(w) * h * channels);
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {static_cast<size_t>(w), static_cast<size_t>(h), 1};
    clEnqueueReadImage(k.queues[0], p.flow, CL_TRUE, origin, region, 0, 0, halves.data(), 0, nullptr, nullptr);
    cv::Mat field(h, w, CV_32FC2);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const qfloat16* f = &halves[(static_cast<size_t>(y) * w + x) * channels];
            field.at<cv::Vec2f>(y, x) = cv::Vec2f(float(f[0]), float(f[1]));
        }
    }
    return field;
}

// The mean end-point error of a field whose origin is the flow frame's pixel `origin`.
double endPointError(const KnownFlow& known, const cv::Mat& field, cv::Point origin)
{
    double sum = 0.0;
    for (size_t i = 0; i < known.pixels.size(); ++i) {
        const cv::Vec2f g = field.at<cv::Vec2f>(known.pixels[i] - origin);
        sum += std::hypot(g[0] - known.flows[i][0], g[1] - known.flows[i][1]);
    }
    return sum / static_cast<double>(known.pixels.size());
}

// The errors of the flows that ran; the reference fields sit at the margins. Dual TV-L1's
// ratio only means something while it is at least as accurate as ours, so a miss is said.
void printErrors()
{
    Pair& p = Pair::instance();
    if (p.array.kernels.isEmpty()) {
        return;
    }
    const KnownFlow known = knownFlow();
    if (known.pixels.empty()) {
        std::fprintf(stderr, "no errors: the views share no pixel\n");
        return;
    }
    double magnitude = 0.0;
    for (const cv::Vec2f& f : known.flows) {
        magnitude += std::hypot(f[0], f[1]);
    }
    std::printf("analytic flow: mean %.3f px over %zu pixels\n", magnitude / known.pixels.size(), known.pixels.size());
    const cv::Point margins(p.creator->scaledLeftMargin, p.creator->scaledBottomMargin);
    double ours = -1.0;
    if (p.flow != nullptr) {
        ours = endPointError(known, pairFlowField(), cv::Point());
        std::printf("end-point error pair flow: %.4f px\n", ours);
    }
    if (!p.dis.empty()) {
        std::printf("end-point error DIS: %.4f px\n", endPointError(known, p.dis, margins));
    }
    if (!p.tvl1.empty()) {
        const double tvl1 = endPointError(known, p.tvl1, margins);
        std::printf("end-point error Dual TV-L1: %.4f px\n", tvl1);
        if (ours >= 0.0 && tvl1 > ours) {
            std::fprintf(stderr, "Dual TV-L1 is less accurate than the pair flow: its ratio understates ours\n");
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    smokeRun = takeSmokeFlag(&argc, argv);
    benchmark::RegisterBenchmark("pairFlow", pairFlow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    benchmark::internal::Benchmark* dis =
        benchmark::RegisterBenchmark("disFlow", disFlow)->Unit(benchmark::kMillisecond)->UseRealTime();
    if (!smokeRun) {
        dis->MinTime(2.0);
    }
    benchmark::RegisterBenchmark("tvl1Flow", tvl1Flow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
    TestKernelCache cache("stitcher-bench-pocl");
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!reporter.printRatio("pair flow / DIS", "pairFlow/iterations:1/real_time",
                             "disFlow/min_time:2.000/real_time")) {
        std::fprintf(stderr, "no ratio pair flow / DIS: a benchmark did not run\n");
    }
    if (!reporter.printRatio("pair flow / Dual TV-L1", "pairFlow/iterations:1/real_time",
                             "tvl1Flow/iterations:1/real_time")) {
        std::fprintf(stderr, "no ratio pair flow / Dual TV-L1: a benchmark did not run\n");
    }
    printErrors();
    benchmark::Shutdown();
    return 0;
}
