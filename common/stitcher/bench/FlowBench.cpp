// The live pair flow (FlowCreator::calculateFlow, 690 x 990 from the synthetic rig's views of a
// sphere 2 m away) beside OpenCV's DIS optical flow (PRESET_MEDIUM) on the same grey crops, with
// both end-point errors against the analytic flow.
#include "Datastorage.h"
#include "FlowCreator.h"
#include "GPUArray.h"
#include "Kernels.h"
#include "TestKernelCache.h"
#include "RatioReporter.h"
#include "ResourceManager.h"
#include "SmokeFlag.h"
#include "StitcherParameters.h"
#include "StitcherRig.h"

#include <QCoreApplication>
#include <QtCore/qfloat16.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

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
    cv::Mat greyA;
    cv::Mat greyB;
    cl_mem flow = nullptr;
    cv::Mat dis;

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
        greyA = greyCrop(k, creator->inputs[0]);
        greyB = greyCrop(k, creator->inputs[1]);
        ResourceManager::releaseMemObject(a);
        ResourceManager::releaseMemObject(b);
    }

    // A prepared view read back, cropped by the margins, brought to the estimation size and
    // made 8-bit grey as DIS takes it.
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
                grey.at<float>(y, x) = 255.0f * (0.114f * float(p[0]) + 0.587f * float(p[1]) + 0.299f * float(p[2]));
            }
        }
        const int left = parameters.leftInputMargin;
        const int right = parameters.rightInputMargin;
        cv::Mat cropped = grey(cv::Rect(left, 0, S - left - right, S));
        cv::Mat resized;
        cv::resize(cropped, resized,
                   cv::Size(static_cast<int>(creator->estimationWidth), static_cast<int>(creator->estimationHeight)), 0,
                   0, cv::INTER_LINEAR);
        cv::Mat bytes;
        resized.convertTo(bytes, CV_8UC1);
        return bytes;
    }
};

void pairFlow(benchmark::State& state)
{
    Pair& p = Pair::instance();
    if (p.array.kernels.isEmpty()) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    Kernels& k = *p.array.kernels[0];
    for (auto _ : state) {
        p.creator->calculateFlow(nullptr, 0, 1, p.slice.directionFlags[0], p.slice.directionFlags[1],
                                 p.slice.directionFlags[2], p.slice.directionFlags[3], false);
        k.finish();
        ResourceManager::releaseMemObject(p.flow);
        p.flow = p.creator->flow;
        p.creator->flow = nullptr;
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

// Mean end-point errors of both flows against the analytic one, over the pixels both views see
// (in flow pixels of the uncropped 990 x 990 frame; DIS's field sits at the left margin).
void printErrors()
{
    Pair& p = Pair::instance();
    if (p.flow == nullptr || p.dis.empty()) {
        std::fprintf(stderr, "no errors: a flow did not run\n");
        return;
    }
    Kernels& k = *p.array.kernels[0];
    const int w = static_cast<int>(p.creator->flowWidth);
    const int h = static_cast<int>(p.creator->flowHeight);
    const int left = p.creator->scaledLeftMargin;
    std::vector<qfloat16> halves(static_cast<size_t>(w) * h * 4);
    size_t element = 0;
    clGetImageInfo(p.flow, CL_IMAGE_ELEMENT_SIZE, sizeof(element), &element, nullptr);
    const size_t channels = element / 2;
    halves.resize(static_cast<size_t>(w) * h * channels);
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {static_cast<size_t>(w), static_cast<size_t>(h), 1};
    clEnqueueReadImage(k.queues[0], p.flow, CL_TRUE, origin, region, 0, 0, halves.data(), 0, nullptr, nullptr);
    double ours = 0.0;
    double theirs = 0.0;
    double magnitude = 0.0;
    int count = 0;
    for (int y = 8; y < h - 8; ++y) {
        for (int x = left + 8; x < w - p.creator->scaledRightMargin - 8; ++x) {
            float u = 0.0f;
            float v = 0.0f;
            float n = 0.0f;
            bool seen = p.rig.analyticFlow(p.slice, p.creator->fisheyeSize, p.parameters.scale, x, y, &u, &v);
            for (int d = -8; seen && d <= 8; d += 16) {
                seen = p.rig.analyticFlow(p.slice, p.creator->fisheyeSize, p.parameters.scale, x + d, y, &n, &n) &&
                       p.rig.analyticFlow(p.slice, p.creator->fisheyeSize, p.parameters.scale, x, y + d, &n, &n);
            }
            if (!seen) {
                continue;
            }
            const qfloat16* f = &halves[(static_cast<size_t>(y) * w + x) * channels];
            const cv::Vec2f g = p.dis.at<cv::Vec2f>(y, x - left);
            ours += std::hypot(float(f[0]) - u, float(f[1]) - v);
            theirs += std::hypot(g[0] - u, g[1] - v);
            magnitude += std::hypot(u, v);
            ++count;
        }
    }
    if (count == 0) {
        std::fprintf(stderr, "no errors: the views share no pixel\n");
        return;
    }
    std::printf("analytic flow: mean %.3f px over %d pixels\n", magnitude / count, count);
    std::printf("end-point error pair flow: %.4f px\n", ours / count);
    std::printf("end-point error DIS: %.4f px\n", theirs / count);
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
    printErrors();
    benchmark::Shutdown();
    return 0;
}
