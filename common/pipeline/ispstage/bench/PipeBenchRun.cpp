/*
 * Drives one ISP pipe frame by frame for the benchmarks and collects the times they print. open()
 * must succeed before frame() or run(), because it makes the pipe and the two pools they use. Each
 * frame() takes a free input frame, fills and tickets it, processes it into a free output frame,
 * maps the result for the host and hands the output back. run() sends its first frames through
 * warmUp(), which stores times in a process-wide list, and runAndPrintRatios() prints that list
 * once the benchmarks have finished.
 */
#include "PipeBenchRun.h"

#include "Algorithm_TemporalNoiseFilter.h"
#include "ClContextRecord.h"
#include "FrameEvents.h"
#include "OpenCLContext.h"
#include "RatioReporter.h"
#include "ReadableFrame.h"
#include "WritableFrame.h"

#include <CL/cl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <mutex>

namespace {

// The milliseconds of the first two frames of each label that warmed up, in the order they first ran.
struct FirstFrames
{
    std::string label;
    // Holds at most two entries, because warmUp() times only frames 0 and 1; the printing indexes
    // a two-entry table by position here.
    std::vector<double> ms;
};

// Guards firstFrames, which warmUp() extends and runAndPrintRatios() reads.
std::mutex firstFramesMutex;
std::vector<FirstFrames> firstFrames;

} // namespace

// A full temporal history, which also uses both frames of each pool.
int PipeBenchRun::warmUpFrames = IxaIsp::Algorithm_TemporalNoiseFilter::MaxFrameCount;

// A std::exception thrown while getting the context becomes null, so a benchmark can skip itself
// instead of ending the program.
ClContextRecord* PipeBenchRun::record()
{
    try {
        return OpenCLContext::instance()->context();
    } catch (const std::exception&) {
        return nullptr;
    }
}

bool PipeBenchRun::open(const char* mode, const Dimensions& in, const Dimensions& out, std::shared_ptr<IspWrapper> made)
{
    wrapper = std::move(made);
    modeName = mode;
    // A missing wrapper gives -1 and so takes the same exit as a mode whose pipe could not be
    // made.
    pipe = wrapper ? wrapper->createPipe(mode) : -1;
    if (pipe < 0) {
        return false;
    }
    input = in;
    output = out;
    inputs = FramePool::create("BenchInput");
    inputs->setDimensions(input);
    inputs->setup(2, 0, true, false);
    outputs = FramePool::create("BenchOutput");
    outputs->setDimensions(output);
    outputs->setup(2, 0, true, false);
    return true;
}

bool PipeBenchRun::frame(int number, const void* data, size_t size)
{
    ClContextRecord* application = record();
    std::shared_ptr<WritableFrame> written = inputs->getFreeFrame(number);
    // The sizes must match exactly: the upload copies size bytes into a buffer, or a whole image's
    // worth out of data.
    if (!written || written->byteSize() != size) {
        return false;
    }
    cl_int status = CL_SUCCESS;
    // A frame kept on the device still holds the input from its first round.
    const bool filled = inputStaysOnDevice && !filledInputs.insert(written->deviceMemory()).second;
    // insert() reports false for memory seen before, so with two input frames only the first use
    // of each uploads, and later calls ignore data. With inputStaysOnDevice off the set is never
    // touched and every frame uploads. A skipped upload leaves status at CL_SUCCESS.
    if (!filled && input.image) {
        const std::array<size_t, 3> origin{0, 0, 0};
        const std::array<size_t, 3> region{size_t(input.width), size_t(input.height), 1};
        // The zero pitches tell OpenCL that the host rows are tightly packed. The write blocks, so
        // data is no longer needed once it returns.
        status = clEnqueueWriteImage(application->transferQueue(), written->deviceMemory(), CL_TRUE, origin.data(),
                                     region.data(), 0, 0, data, 0, nullptr, nullptr);
    } else if (!filled) {
        status = clEnqueueWriteBuffer(application->transferQueue(), written->deviceMemory(), CL_TRUE, 0, size, data, 0,
                                      nullptr, nullptr);
    }
    // The whole ticket is copied first; the number and clip must follow, or the copy would
    // overwrite them.
    written->ticket() = ticket;
    written->ticket().frameNumber = number;
    written->ticket().clipName = "bench";
    written->writeDone(true);
    std::shared_ptr<ReadableFrame> in = inputs->getReadyFrame();
    std::shared_ptr<WritableFrame> out = outputs->getFreeFrame(number);
    out->ticket() = in->ticket();
    // The result is kept rather than returned at once, so that a failed frame's output is still
    // taken from its pool and given back.
    const bool ok = wrapper->process(in, input, out, output, pipe, overrides);
    std::shared_ptr<ReadableFrame> ready = outputs->getReadyFrame();
    if (!ready) {
        return false;
    }
    FrameEvents* events = ready->events();
    const cl_int read = readMapped(application->transferQueue(), ready->deviceMemory(), ready->byteSize(),
                                   events->waitListSize(), events->waitList());
    // The ticket is read before readDone(), after which the pool may reuse the frame.
    const bool failed = !ready->ticket().errorText.empty();
    ready->readDone();
    return ok && !failed && status == CL_SUCCESS && read == CL_SUCCESS;
}

cl_int PipeBenchRun::readMapped(cl_command_queue queue, cl_mem memory, size_t size, cl_uint waitCount,
                                const cl_event* waitList)
{
    cl_mem_object_type type = CL_MEM_OBJECT_BUFFER;
    cl_int status = clGetMemObjectInfo(memory, CL_MEM_TYPE, sizeof(type), &type, nullptr);
    if (status != CL_SUCCESS) {
        return status;
    }
    void* mapped = nullptr;
    if (type == CL_MEM_OBJECT_BUFFER) {
        mapped =
            clEnqueueMapBuffer(queue, memory, CL_TRUE, CL_MAP_READ, 0, size, waitCount, waitList, nullptr, &status);
    } else {
        // An image result is mapped whole, at the driver's row pitch.
        size_t width = 0;
        size_t height = 0;
        clGetImageInfo(memory, CL_IMAGE_WIDTH, sizeof(width), &width, nullptr);
        clGetImageInfo(memory, CL_IMAGE_HEIGHT, sizeof(height), &height, nullptr);
        const std::array<size_t, 3> origin{0, 0, 0};
        // A 1D image reports height 0, but a map region needs at least 1 in each dimension.
        const std::array<size_t, 3> region{width, std::max<size_t>(height, 1), 1};
        size_t rowPitch = 0;
        mapped = clEnqueueMapImage(queue, memory, CL_TRUE, CL_MAP_READ, origin.data(), region.data(), &rowPitch,
                                   nullptr, waitCount, waitList, nullptr, &status);
    }
    if (mapped == nullptr || status != CL_SUCCESS) {
        // A null mapping with a success status still has to reach the caller as an error.
        return status != CL_SUCCESS ? status : CL_MAP_FAILURE;
    }
    // The consumer reads the result where it lies: the mapping is what it gets.
    benchmark::DoNotOptimize(mapped);
    const cl_int unmapped = clEnqueueUnmapMemObject(queue, memory, mapped, 0, nullptr, nullptr);
    // The memory goes back to its pool after this: it must be unmapped by then.
    const cl_int finished = clFinish(queue);
    return unmapped != CL_SUCCESS ? unmapped : finished;
}

void PipeBenchRun::run(benchmark::State& state, const void* data, size_t size, const char* unrunnable)
{
    const int failed = warmUp(modeName, warmUpFrames, [&](int number) { return frame(number, data, size); });
    if (failed >= 0) {
        state.SkipWithError(failed == 0 ? unrunnable : "a frame failed");
        return;
    }
    // Numbering carries on from the warm-up: after 2 warm-up frames the first timed one is number
    // 2.
    int number = warmUpFrames;
    for (auto _ : state) {
        if (!frame(number++, data, size)) {
            state.SkipWithError("a frame failed");
            return;
        }
    }
}

int warmUp(const std::string& label, int frames, const std::function<bool(int)>& job)
{
    std::vector<double> ms;
    for (int number = 0; number < frames; ++number) {
        const auto start = std::chrono::steady_clock::now();
        if (!job(number)) {
            // Returning here stores nothing, so a later successful run of the same label can still
            // record its times.
            return number;
        }
        if (number < 2) {
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    std::lock_guard<std::mutex> lock(firstFramesMutex);
    // The library may call a benchmark function several times while it settles the iteration
    // count; only the first completed warm-up counts, as later ones find the kernels already run.
    const bool seen = std::any_of(firstFrames.begin(), firstFrames.end(),
                                  [&](const FirstFrames& kept) { return kept.label == label; });
    if (!seen) {
        firstFrames.push_back({label, ms});
    }
    return -1;
}

std::vector<uint16_t> smoothRawPlanes(int width, int height, int planes)
{
    std::vector<uint16_t> samples(size_t(width) * height * size_t(planes));
    for (int p = 0; p < planes; ++p) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The sine keeps codes between 200 and 800, inside the 10-bit limit of 1023;
                // sample 0 of plane 0 is 200 + 600 * 0.5 = 500. Planes follow one another: at 4 x
                // 2, plane 1, y 1, x 2 lands at (2 + 1) * 4 + 2 = 14. Each plane shifts the phase
                // by one radian, so the planes differ.
                samples[(size_t(p) * height + y) * width + x] =
                    uint16_t(200 + 600 * (0.5 + 0.5 * std::sin(0.01 * x + 0.013 * y + p)));
            }
        }
    }
    return samples;
}

Dimensions rgbaBuffer(int width, int height)
{
    Dimensions d;
    d.width = width;
    d.height = height;
    d.channels = 4;
    d.layout = Dimensions::Packed;
    d.sampleType = Dimensions::UInt;
    d.containerBits = 8;
    d.bitDepth = 8;
    return d;
}

int runAndPrintRatios(int* argc, char** argv, std::initializer_list<BenchRatio> ratios)
{
    benchmark::Initialize(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bool all = true;
    for (const BenchRatio& ratio : ratios) {
        // printRatio() stands left of && so that the remaining ratios are still printed after one
        // fails.
        all = reporter.printRatio(ratio.what, ratio.ours, ratio.reference) && all;
    }
    std::lock_guard<std::mutex> lock(firstFramesMutex);
    const char* const ordinals[] = {"first", "second"};
    for (const FirstFrames& kept : firstFrames) {
        for (size_t i = 0; i < kept.ms.size(); ++i) {
            std::printf("ms %s frame %s: %.1f\n", ordinals[i], kept.label.c_str(), kept.ms[i]);
        }
    }
    return all ? 0 : 1;
}
