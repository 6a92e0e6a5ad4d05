/*
 * Compiles the flow solver's OpenCL source and launches its kernels, each wrapper binding its
 * arguments by position and handing a work size to KernelArguments. build has to run before any
 * wrapper, since the handles it fills start out null, and the destructor walks the same kernel
 * table to release them. The wrappers count their work in three ways: some pass the caller's size
 * on unchanged, the tile resamplers launch one item per stepLanes pixels of a row, and the solver
 * steps do the same but pad each row to whole work groups through StepLaunch.
 */
#include "FlowProgram.h"

#include "KernelArguments.h"
#include "Kernels.h"
#include "StitcherException.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <iterator>

// Only keeps the reference: OpenCL is first touched in build, which reads the context and device
// from kernels, so both have to be set by then. The wrappers go on using the reference, so kernels
// must outlive this object.
FlowProgram::FlowProgram(Kernels& kernels)
    : kernels(kernels)
{
}

FlowProgram::~FlowProgram()
{
    // After a failed compile, or a creation that failed halfway down the table, the handles not
    // reached are still null, so each is tested before its release.
    for (const KernelRow& row : kernelTable()) {
        if (this->*row.handle != nullptr) {
            clReleaseKernel(this->*row.handle);
        }
    }
    if (program != nullptr) {
        clReleaseProgram(program);
    }
}

const std::vector<FlowProgram::KernelRow>& FlowProgram::kernelTable()
{
    // Each row of the list header becomes a name, a label and a pointer to the member that holds
    // the handle. The class declares those members from the same header, so a kernel added there
    // is declared, created and released without further code. The rows hold member pointers, not
    // handles, which is why one static table serves all instances.
    static const std::vector<KernelRow> table = {
#define IXA_FLOW_KERNEL(name, label) KernelRow{#name, label, &FlowProgram::name##Kernel},
#include "FlowProgramTable.h"
#undef IXA_FLOW_KERNEL
    };
    return table;
}

void FlowProgram::build(const char* kernelDirectory)
{
    // A kernel folder of a developer's may hold only the stitcher's sources.
    const bool inFolder =
        kernelDirectory != nullptr && QFile::exists(QString::fromLocal8Bit(kernelDirectory) + sourceName());
    char* text = Kernels::loadKernelSource(sourceName(), inFolder ? kernelDirectory : nullptr);
    cl_int status = CL_SUCCESS;
    program = clCreateProgramWithSource(kernels.context, 1, const_cast<const char**>(&text), nullptr, &status);
    // OpenCL copies the source when the program is created, so the text can go before the build.
    // It is freed ahead of the status check because a raised error would skip the free.
    std::free(text);
    checkStitcherError(status, QStringLiteral("clCreateProgramWithSource"), QString());
    status = clBuildProgram(program, 0, nullptr, "", nullptr, nullptr);
    if (status != CL_SUCCESS) {
        // The log is printed and flushed before the error is raised, as the raise leaves this
        // function. One byte less than the buffer holds is offered to the query, so the zero fill
        // still ends the text.
        std::vector<char> log(90000, '\0');
        clGetProgramBuildInfo(program, kernels.device, CL_PROGRAM_BUILD_LOG, log.size() - 1, log.data(), nullptr);
        std::printf("%s\n", log.data());
        std::fflush(stdout);
        checkStitcherError(status, QStringLiteral("clBuildProgram"), QString::fromLatin1(sourceName()));
    }
    for (const KernelRow& row : kernelTable()) {
        this->*row.handle = clCreateKernel(program, row.name, &status);
        checkStitcherError(status, QString::fromLatin1(row.label), QString());
    }
}

void FlowProgram::antiAliasBicubic(const size_t* globalSize, cl_mem source, cl_mem destination, int sourceX,
                                   int sourceY, int factor, int queue)
{
    KernelArguments a(kernels, antiAliasBicubicKernel, "FlowProgram::antiAliasBicubic");
    a << source << destination << sourceX << sourceY << factor;
    a.launch(queue, 2, globalSize);
}

void FlowProgram::enlargeTilesBicubic(const size_t* globalSize, cl_mem source, int W, int H, cl_mem destination, int w,
                                      int h, int tilesAcross, int tilesDown, int queue)
{
    KernelArguments a(kernels, enlargeTilesBicubicKernel, "FlowProgram::enlargeTilesBicubic");
    a << source << W << H << destination << w << h << tilesAcross << tilesDown;
    // Rounded up so that a partial run at the end of a row still gets an item: a width of 100
    // gives (100 + 7) / 8 = 13 items. No local size is passed, so the count needs no padding to a
    // group.
    const size_t runs[2] = {(globalSize[0] + stepLanes - 1) / stepLanes, globalSize[1]};
    a.launch(queue, 2, runs);
}

void FlowProgram::antiAliasTiles(const size_t* globalSize, cl_mem source, cl_mem destination, int w, int h,
                                 int tilesAcross, int tilesDown, int factor, int queue)
{
    KernelArguments a(kernels, antiAliasTilesKernel, "FlowProgram::antiAliasTiles");
    a << source << destination << w << h << tilesAcross << tilesDown << factor;
    // The same count as in enlargeTilesBicubic: 64 pixels take exactly 8 items, 65 take 9.
    const size_t runs[2] = {(globalSize[0] + stepLanes - 1) / stepLanes, globalSize[1]};
    a.launch(queue, 2, runs);
}

void FlowProgram::imageToPlanes(const size_t* globalSize, cl_mem source, cl_mem planes, int queue)
{
    KernelArguments a(kernels, imageToPlanesKernel, "FlowProgram::imageToPlanes");
    a << source << planes;
    a.launch(queue, 2, globalSize);
}

void FlowProgram::planesToImage(const size_t* globalSize, cl_mem planes, cl_mem destination, int queue)
{
    KernelArguments a(kernels, planesToImageKernel, "FlowProgram::planesToImage");
    a << planes << destination;
    a.launch(queue, 2, globalSize);
}

void FlowProgram::seenPlane(const size_t* globalSize, cl_mem mask, cl_mem seen, int queue)
{
    KernelArguments a(kernels, seenPlaneKernel, "FlowProgram::seenPlane");
    a << mask << seen << sizeArg(globalSize[0]) << sizeArg(globalSize[1]);
    a.launch(queue, 2, globalSize);
}

namespace {

// The steps run in groups along a row, each item taking stepLanes pixels, and walk the window
// offset by offset: a group that spans the whole row reads each offset's tiles of a tile row as
// one run through memory, where groups of a part of the row gave the prefetcher runs too short
// to follow (the loads' latency was most of the steps' time). Three widths keep the device's
// builds few; the items past the row only take part in the barriers.
constexpr size_t stepGroups[] = {32, 64, 128};

// Picks the smallest group that holds a whole row: a width of 250 makes 32 items and gets 32, a
// width of 257 makes 33 and gets 64. Rows of more than 128 items, that is over 1024 pixels, get
// 128 and are split over several groups.
size_t stepGroup(size_t width)
{
    const size_t items = (width + FlowProgram::stepLanes - 1) / FlowProgram::stepLanes;
    // The first match is the smallest, and the last entry the widest, only while stepGroups stays
    // in ascending order.
    for (size_t group : stepGroups) {
        if (items <= group) {
            return group;
        }
    }
    return stepGroups[std::size(stepGroups) - 1];
}

// The global and local sizes of a step over a width x height level.
struct StepLaunch
{
    // Takes the level in pixels. Both sizes derive from the same width, which keeps the global row
    // length a multiple of the local one, as OpenCL 1.x demands. Groups are one row high, so the
    // height needs no rounding.
    explicit StepLaunch(const size_t* level)
        : global{FlowProgram::stepItems(level[0]), level[1]}
        , local{stepGroup(level[0]), 1}
    {
    }
    size_t global[2];
    size_t local[2];
};

} // namespace

size_t FlowProgram::stepItems(size_t width)
{
    // A width of 1000 makes 125 items, padded to one group of 128; a width of 1100 makes 138,
    // padded to two groups, 256 items.
    return Kernels::roundUpToMultiple((width + stepLanes - 1) / stepLanes, stepGroup(width));
}

void FlowProgram::dualStepPlanes(const size_t* globalSize, float sigma, cl_mem weights, int nww, int nwh,
                                 cl_mem relaxed, cl_mem dual, cl_mem mask, int queue)
{
    KernelArguments a(kernels, dualStepPlanesKernel, "FlowProgram::dualStepPlanes");
    // The level's real width and height go in as arguments because the launch size no longer tells
    // them: it counts padded runs, not pixels.
    a << sigma << weights << nww << nwh << relaxed << dual << sizeArg(globalSize[0]) << sizeArg(globalSize[1]) << mask;
    const StepLaunch launch(globalSize);
    a.launch(queue, 2, launch.global, launch.local);
}

void FlowProgram::primalStepPlanes(const size_t* globalSize, float tau, cl_mem vector, cl_mem matrix, int forwardFlag,
                                   int backwardFlag, int downwardFlag, int upwardFlag, float counterX, float counterY,
                                   float limit, int nx, int ny, cl_mem dual, cl_mem flow, cl_mem relaxed, cl_mem seen,
                                   int queue)
{
    KernelArguments a(kernels, primalStepPlanesKernel, "FlowProgram::primalStepPlanes");
    // The two counters travel as one cl_float2 and so take a single argument slot. OpenCL binds by
    // position, so this order has to follow the kernel's parameter list.
    a << tau << vector << matrix << forwardFlag << backwardFlag << downwardFlag << upwardFlag
      << cl_float2{{counterX, counterY}} << limit << nx << ny << dual << flow << relaxed << sizeArg(globalSize[0])
      << sizeArg(globalSize[1]) << seen;
    const StepLaunch launch(globalSize);
    a.launch(queue, 2, launch.global, launch.local);
}

void FlowProgram::initSamplesPlanes(const size_t* globalSize, cl_mem difference, cl_mem gradientX, cl_mem gradientY,
                                    cl_mem warpPlanes, cl_mem constants, int dww, int dwh, int queue)
{
    KernelArguments a(kernels, initSamplesPlanesKernel, "FlowProgram::initSamplesPlanes");
    a << difference << gradientX << gradientY << warpPlanes << constants << dww << dwh << sizeArg(globalSize[0])
      << sizeArg(globalSize[1]);
    const StepLaunch launch(globalSize);
    a.launch(queue, 2, launch.global, launch.local);
}

void FlowProgram::finalizeWarpSamples(const size_t* globalSize, cl_mem referenceValues, cl_mem referenceX,
                                      cl_mem referenceY, cl_mem warped, cl_mem gradients, cl_mem flowInside, int dx,
                                      int dy, cl_mem gradientX, cl_mem gradientY, cl_mem difference, int queue)
{
    KernelArguments a(kernels, finalizeWarpSamplesKernel, "FlowProgram::finalizeWarpSamples");
    a << referenceValues << referenceX << referenceY << warped << gradients << flowInside << dx << dy << gradientX
      << gradientY << difference << sizeArg(globalSize[0]) << sizeArg(globalSize[1]);
    // globalSize is still in pixels here, as the two size arguments above need it; StepLaunch
    // makes the run count from it.
    const StepLaunch launch(globalSize);
    a.launch(queue, 2, launch.global, launch.local);
}
