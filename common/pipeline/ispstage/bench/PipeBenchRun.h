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
#include <initializer_list>
#include <memory>
#include <set>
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

    // Frame 0 first (its failure skips the benchmark with `unrunnable`), then one frame per
    // iteration.
    void run(benchmark::State& state, const void* data, size_t size, const char* unrunnable);

    // What every frame's ticket starts as; its number and clip are the frame's.
    Ticket ticket;
    // The input bytes go into each input frame once and stay there, as a previous stage's output
    // would in the application; a reference that reads its input where it lies is timed fairly so.
    bool inputStaysOnDevice = false;
    QVariantMap overrides;

    std::shared_ptr<IspWrapper> wrapper;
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
// line asks for and prints every ratio; 1 where one of them could not be printed.
int runAndPrintRatios(int* argc, char** argv, std::initializer_list<BenchRatio> ratios);
