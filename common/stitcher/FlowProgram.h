#pragma once

#include <CL/cl.h>
#include <cstddef>
#include <vector>

class Kernels;

// The pair flow's own program and its kernels: forms of the flow's steps that give what the
// stitcher's kernels give, bit for bit, at a fraction of their cost. Built by its Kernels right
// after the stitcher's program and used, like it, by the one thread that drives that Kernels.
class FlowProgram
{
public:
    explicit FlowProgram(Kernels& kernels);
    ~FlowProgram();
    FlowProgram(const FlowProgram&) = delete;
    FlowProgram& operator=(const FlowProgram&) = delete;

    // Builds the program from its source (in kernelDirectory when that folder holds it, else the
    // built-in one) and creates every kernel of the table; failures raise as the stitcher's do.
    void build(const char* kernelDirectory);
    static const char* sourceName() { return "flowsolver.cl"; }

    struct KernelRow
    {
        const char* name;
        const char* label;
        cl_kernel FlowProgram::*handle;
    };
    static const std::vector<KernelRow>& kernelTable();

    // Wrappers: global size first (width, height), queue index last.
    // The image anti-aliased into destination (globalSize pixels from (0, 0)) from source at
    // (sourceX, sourceY): what enlarging by factor with copyImageBicubic and copying back with
    // copyImageNearest gives.
    void antiAliasBicubic(const size_t* globalSize, cl_mem source, cl_mem destination, int sourceX, int sourceY,
                          int factor, int queue);
    // The tiles of a window (tilesAcross x tilesDown tiles of one size, as x and y planes of the
    // window's image) at the next level: each source tile of W x H enlarged to w x h as
    // copyImageBicubic enlarges an image, and each tile then anti-aliased as antiAliasBicubic does
    // an image; globalSize is the destination window's size, taken stepLanes pixels of a row a
    // work item.
    void enlargeTilesBicubic(const size_t* globalSize, cl_mem source, int W, int H, cl_mem destination, int w, int h,
                             int tilesAcross, int tilesDown, int queue);
    void antiAliasTiles(const size_t* globalSize, cl_mem source, cl_mem destination, int w, int h, int tilesAcross,
                        int tilesDown, int factor, int queue);
    // A two-channel image to its x and y planes and back (the solver's layout on large levels).
    void imageToPlanes(const size_t* globalSize, cl_mem source, cl_mem planes, int queue);
    void planesToImage(const size_t* globalSize, cl_mem planes, cl_mem destination, int queue);
    // Where the mask image sees each pixel of a globalSize level, as a plane of halves (1 or 0):
    // the primal step's mask.
    void seenPlane(const size_t* globalSize, cl_mem mask, cl_mem seen, int queue);
    // The solver's dual and primal steps over planes, with the arguments of
    // Kernels::applyLinearOperator_S and Kernels::applyAdjointLinearOperator; each work item takes
    // stepLanes neighbouring pixels of a row, so a level width W takes stepItems(W) items.
    static constexpr size_t stepLanes = 8;
    static size_t stepItems(size_t width);
    void dualStepPlanes(const size_t* globalSize, float sigma, cl_mem weights, int nww, int nwh, cl_mem relaxed,
                        cl_mem dual, cl_mem mask, int queue);
    // Kernels::solveEquation_initC0_S's work with the warp flow as planes (imageToPlanes).
    void initSamplesPlanes(const size_t* globalSize, cl_mem difference, cl_mem gradientX, cl_mem gradientY,
                           cl_mem warpPlanes, cl_mem constants, int dww, int dwh, int queue);
    // Kernels::computeTransform of remap's warped planes (warped, gradients, flowInside) followed
    // by Kernels::finalizeTransformedWarps with the reference samples, in one pass.
    void finalizeWarpSamples(const size_t* globalSize, cl_mem referenceValues, cl_mem referenceX, cl_mem referenceY,
                             cl_mem warped, cl_mem gradients, cl_mem flowInside, int dx, int dy, cl_mem gradientX,
                             cl_mem gradientY, cl_mem difference, int queue);
    void primalStepPlanes(const size_t* globalSize, float tau, cl_mem vector, cl_mem matrix, int forwardFlag,
                          int backwardFlag, int downwardFlag, int upwardFlag, float counterX, float counterY,
                          float limit, int nx, int ny, cl_mem dual, cl_mem flow, cl_mem relaxed, cl_mem seen,
                          int queue);

    cl_program program = nullptr;
#define IXA_FLOW_KERNEL(name, label) cl_kernel name##Kernel = nullptr;
#include "FlowProgramTable.h"
#undef IXA_FLOW_KERNEL

private:
    Kernels& kernels;
};
