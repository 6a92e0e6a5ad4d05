#pragma once

#include "Dimensions.h"
#include "FramePool.h"
#include "IspWrapper.h"
#include "Ticket.h"

#include <CL/cl.h>
#include <QVariantMap>
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

class ClContextRecord;

// One pipe of an ISP wrapper between two frame pools of two frames each, run the way the
// application runs a frame: host bytes up into an input frame, the pipe, the output read back.
// The benchmarks of the ISP stage time this against their references. The output is read
// through a mapping of its memory, which on a device that shares the host's memory (a CPU device)
// copies nothing: the host consumer reads the result where it lies, as the references leave
// theirs in host memory.
class PipeBenchRun
{
public:
    // The application's OpenCL context; null without a device.
    static ClContextRecord* record();

    // Takes the wrapper (by default one on the library's default factory and built-in source) and
    // makes the mode's pipe and the two pools; false when the wrapper or the pipe could not be made.
    bool open(const char* mode, const Dimensions& in, const Dimensions& out,
              std::shared_ptr<IspWrapper> made = IspWrapper::create());

    // Uploads size bytes, develops them as frame number and reads the result back; false when a
    // step failed or the output frame's ticket says an error.
    bool frame(int number, const void* data, size_t size);

    // warmUpFrames frames untimed (warmUp, under the mode's name; a failure of the first skips the
    // benchmark with `unrunnable`), then one frame per iteration: the loop times the steady state.
    void run(benchmark::State& state, const void* data, size_t size, const char* unrunnable);

    // The frames run takes before the timed ones: by default enough to use every frame of the two
    // pools once and to fill the deepest temporal history a pipe keeps, whose depth a frame's cost
    // grows with until it is full. The first two meet the kernels' first runs (the temporal filter's
    // first runs on the second); a smoke run, whose figures mean nothing, takes only those.
    static int warmUpFrames;
    static constexpr int SmokeWarmUpFrames = 2;

    // What every frame's ticket starts as; its number and clip are the frame's.
    Ticket ticket;
    // The input bytes go into each input frame once and stay there, as a previous stage's output
    // would in the application; a reference that reads its input where it lies is timed fairly so.
    bool inputStaysOnDevice = false;
    QVariantMap overrides;

    std::shared_ptr<IspWrapper> wrapper;
    // The mode open() made the pipe of.
    std::string modeName;
    int pipe = -1;
    Dimensions input;
    Dimensions output;
    std::shared_ptr<FramePool> inputs;
    std::shared_ptr<FramePool> outputs;

private:
    // Maps the buffer or image for reading once the wait list is done and unmaps it.
    static cl_int readMapped(cl_command_queue queue, cl_mem memory, size_t size, cl_uint waitCount,
                             const cl_event* waitList);

    // Input frames' memory that already holds the input (with inputStaysOnDevice).
    std::set<cl_mem> filledInputs;
};

// Runs frames 0 to frames - 1 of a benchmark through job (false: the frame failed) before its
// timed loop, and keeps the times of the first two (of the first where it runs one) under label
// the first time the label runs in this process: that run meets the first-use work (kernel builds
// where the kernel cache is cold, first runs, pool fill) that an operator meets with the first
// frames. The number of the frame that failed, or -1.
int warmUp(const std::string& label, int frames, const std::function<bool(int)>& job);

// 10-bit codes of a smooth picture: that many planes of 16-bit samples, width by height each.
std::vector<uint16_t> smoothRawPlanes(int width, int height, int planes);

// An RGBA8 buffer frame of the given size.
Dimensions rgbaBuffer(int width, int height);

// One comparison line of a benchmark program: ours / reference, by row name.
struct BenchRatio
{
    const char* what;
    const char* ours;
    const char* reference;
};

// The whole main of a benchmark program with several comparisons: runs the benchmarks the command
// line asks for, prints every ratio and then the first two frames' times each warmed-up label kept
// ("ms first frame <label>: ...", "ms second frame <label>: ..."); 1 where a ratio could not be
// printed.
int runAndPrintRatios(int* argc, char** argv, std::initializer_list<BenchRatio> ratios);
