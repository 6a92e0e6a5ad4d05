// One-kernel wrappers: each binds its kernel's arguments in order and launches it under its label.
// A kernel the program lacks fails its launch with the kernel's status.
#include "KernelArguments.h"
#include "Kernels.h"
#include "ResourceManager.h"
#include "StitcherException.h"

#include <cstring>

// The launched width is rounded up to whole groups of 64, so the true width and height are bound
// as arguments of their own, just before the mask; they are the kernel's means to tell the padding
// columns from real ones. The two counterFlow floats travel as one cl_float2, one argument of 8
// bytes, not two of 4.
void Kernels::applyAdjointLinearOperator(const size_t* globalSize, float tau, cl_mem vector, cl_mem matrix,
                                         int forwardFlag, int backwardFlag, int downwardFlag, int upwardFlag,
                                         float counterFlowX, float counterFlowY, float limit, int nx, int ny,
                                         cl_mem dual, cl_mem flow, cl_mem relaxed, cl_mem mask, int queue)
{
    KernelArguments args(*this, iteration_applyAdjointLinearOperator2Kernel,
                         KERNEL_LAUNCH_LABEL(Kernels, applyAdjointLinearOperator));
    args << tau << vector << matrix << forwardFlag << backwardFlag << downwardFlag << upwardFlag
         << cl_float2{{counterFlowX, counterFlowY}} << limit << nx << ny << dual << flow << relaxed
         << sizeArg(globalSize[0]) << sizeArg(globalSize[1]) << mask;
    // For a width of 100 this gives 100 + 64 - (99 % 64) - 1 = 128, while 128 stays 128. The
    // height needs no rounding because a group is one row high.
    const size_t rounded[2] = {roundUpToMultiple(globalSize[0], 64), globalSize[1]};
    // An explicit local size has to divide the global size, or the enqueue fails with
    // CL_INVALID_WORK_GROUP_SIZE; changing 64 here means changing it in the rounding too. A device
    // that cannot run 64 items of this kernel in one group makes the launch raise.
    const size_t local[2] = {64, 1};
    args.launch(queue, 2, rounded, local);
}

// With no local size given, the driver picks the groups, so a width and height of any multiple
// will do and globalSize goes in unrounded.
void Kernels::applyFlowReverse(const size_t* globalSize, cl_mem source, cl_mem flow, cl_mem destination, int queue)
{
    KernelArguments args(*this, applyFlowReverseKernel, KERNEL_LAUNCH_LABEL(Kernels, applyFlowReverse));
    args << source << flow << destination;
    args.launch(queue, 2, globalSize);
}

// Launches in rows of 64 like the adjoint operator above and for that reason also binds the
// unrounded size, here as the last two arguments.
void Kernels::applyLinearOperator(const size_t* globalSize, float sigma, cl_mem weights, int nww, int nwh,
                                  cl_mem relaxed, cl_mem dual, int queue)
{
    KernelArguments args(*this, iteration_applyLinearOperator2Kernel,
                         KERNEL_LAUNCH_LABEL(Kernels, applyLinearOperator));
    args << sigma << weights << nww << nwh << relaxed << dual << sizeArg(globalSize[0]) << sizeArg(globalSize[1]);
    const size_t rounded[2] = {roundUpToMultiple(globalSize[0], 64), globalSize[1]};
    const size_t local[2] = {64, 1};
    args.launch(queue, 2, rounded, local);
}

// The first eight arguments stand at the same indices as in applyLinearOperator, and the mask
// follows at index 8. A change to the shared part has to be made in both wrappers and both
// kernels.
void Kernels::applyLinearOperator_S(const size_t* globalSize, float sigma, cl_mem weights, int nww, int nwh,
                                    cl_mem relaxed, cl_mem dual, cl_mem mask, int queue)
{
    KernelArguments args(*this, iteration_applyLinearOperator2_SKernel,
                         KERNEL_LAUNCH_LABEL(Kernels, applyLinearOperator_S));
    args << sigma << weights << nww << nwh << relaxed << dual << sizeArg(globalSize[0]) << sizeArg(globalSize[1])
         << mask;
    const size_t rounded[2] = {roundUpToMultiple(globalSize[0], 64), globalSize[1]};
    const size_t local[2] = {64, 1};
    args.launch(queue, 2, rounded, local);
}

void Kernels::applyWarpImage(const size_t* globalSize, cl_mem source, cl_mem warp, cl_mem destination, int queue)
{
    KernelArguments args(*this, applyWarpImageKernel, KERNEL_LAUNCH_LABEL(Kernels, applyWarpImage));
    args << source << warp << destination;
    args.launch(queue, 2, globalSize);
}

// The caller chooses the kernel, which must take two memory objects and an int in this order. A
// null kernel is not passed to OpenCL: binding notes CL_INVALID_KERNEL and the launch raises it.
// The count is a plain argument and does not alter the two-dimensional range.
void Kernels::copyBuffer(cl_kernel kernel, const size_t* globalSize, cl_mem source, cl_mem destination, int count,
                         int queue)
{
    KernelArguments args(*this, kernel, KERNEL_LAUNCH_LABEL(Kernels, copyBuffer));
    args << source << destination << count;
    args.launch(queue, 2, globalSize);
}

// All five arguments are memory handles, both transforms first and then both masks. Pairing each
// transform with its mask instead would compile and bind just as well, yet hand the kernel the
// wrong objects.
void Kernels::combineTransforms(const size_t* globalSize, cl_mem first, cl_mem second, cl_mem firstMask,
                                cl_mem secondMask, cl_mem destination, int queue)
{
    KernelArguments args(*this, combineTransformsKernel, KERNEL_LAUNCH_LABEL(Kernels, combineTransforms));
    args << first << second << firstMask << secondMask << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::compareImages(const size_t* globalSize, cl_mem a, cl_mem b, cl_mem destination, int queue)
{
    // This label is a plain string, so errors show it without the class name and the compiler does
    // not check it against the method, as KERNEL_LAUNCH_LABEL would.
    KernelArguments args(*this, compareImagesKernel, "compareImages");
    args << a << b << destination;
    args.launch(queue, 2, globalSize);
}

// The width and height are bound as given and are not compared with globalSize, so the caller
// answers for both the range and the two arguments.
void Kernels::computeMapping(const size_t* globalSize, cl_mem transform, cl_mem mask, int width, int height,
                             cl_mem flow, int queue)
{
    KernelArguments args(*this, computeMappingKernel, KERNEL_LAUNCH_LABEL(Kernels, computeMapping));
    args << transform << mask << width << height << flow;
    args.launch(queue, 2, globalSize);
}

void Kernels::computeTransforms(const size_t* globalSize, cl_mem flow, int width, int height, cl_mem transform,
                                int queue)
{
    KernelArguments args(*this, computeTransformsKernel, KERNEL_LAUNCH_LABEL(Kernels, computeTransforms));
    args << flow << width << height << transform;
    args.launch(queue, 2, globalSize);
}

// Nine handles of the same C++ type are told apart by position alone: three for the reference,
// three for the warped side, two gradients, then the difference. A swapped pair raises no compile
// error, so check the order against the kernel's parameter list.
void Kernels::finalizeTransformedWarps(const size_t* globalSize, cl_mem referenceValues, cl_mem referenceX,
                                       cl_mem referenceY, cl_mem warpedValues, cl_mem warpedX, cl_mem warpedY,
                                       cl_mem gradientX, cl_mem gradientY, cl_mem difference, int queue)
{
    KernelArguments args(*this, finalizeTransformedWarpsKernel, KERNEL_LAUNCH_LABEL(Kernels, finalizeTransformedWarps));
    args << referenceValues << referenceX << referenceY << warpedValues << warpedX << warpedY << gradientX << gradientY
         << difference;
    args.launch(queue, 2, globalSize);
}

void Kernels::floatconvert2image(const size_t* globalSize, cl_mem source, cl_mem destination, int queue)
{
    KernelArguments args(*this, floatconvert2imageKernel, KERNEL_LAUNCH_LABEL(Kernels, floatconvert2image));
    args << source << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::imageconvert2float(const size_t* globalSize, cl_mem source, cl_mem destination, int queue)
{
    KernelArguments args(*this, imageconvert2floatKernel, KERNEL_LAUNCH_LABEL(Kernels, imageconvert2float));
    args << source << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::inpaint(const size_t* globalSize, cl_mem source, cl_mem mask, cl_mem destination, int queue)
{
    KernelArguments args(*this, inpaintKernel, KERNEL_LAUNCH_LABEL(Kernels, inpaint));
    args << source << mask << destination;
    args.launch(queue, 2, globalSize);
}

// The range is bound whole as one 16-byte argument, so the kernel has to declare one four-float
// vector, not four floats.
void Kernels::interpolationSphericalMask(const size_t* globalSize, const cl_float4& range, cl_mem mask, int queue)
{
    KernelArguments args(*this, interpolationSphericalMaskKernel,
                         KERNEL_LAUNCH_LABEL(Kernels, interpolationSphericalMask));
    args << range << mask;
    args.launch(queue, 2, globalSize);
}

void Kernels::inverseGammaCorrection(const size_t* globalSize, cl_mem source, cl_mem destination, int queue)
{
    KernelArguments args(*this, inverseGammaCorrectionKernel, KERNEL_LAUNCH_LABEL(Kernels, inverseGammaCorrection));
    args << source << destination;
    args.launch(queue, 2, globalSize);
}

// Serves kernels other than the stock one, provided they take source, mask and destination in this
// order. Both overloads report under the same label, so an error message does not tell which of
// them raised it.
void Kernels::maskImage(cl_kernel kernel, const size_t* globalSize, cl_mem source, cl_mem mask, cl_mem destination,
                        int queue)
{
    KernelArguments args(*this, kernel, KERNEL_LAUNCH_LABEL(Kernels, maskImage));
    args << source << mask << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::maskImage(const size_t* globalSize, cl_mem source, cl_mem mask, cl_mem destination, int queue)
{
    KernelArguments args(*this, maskImageKernel, KERNEL_LAUNCH_LABEL(Kernels, maskImage));
    args << source << mask << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::medianBlur3x3(const size_t* globalSize, cl_mem source, cl_mem destination, int queue)
{
    KernelArguments args(*this, medianBlur3x3Kernel, KERNEL_LAUNCH_LABEL(Kernels, medianBlur3x3));
    args << source << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::medianBlur(const size_t* globalSize, cl_mem flow, cl_mem destination, int queue)
{
    KernelArguments args(*this, medianBlurKernel, KERNEL_LAUNCH_LABEL(Kernels, medianBlur));
    args << flow << destination;
    args.launch(queue, 2, globalSize);
}

// The inputs g0 to g8 take the indices 0 to 8, the destination 9 and the noise level 10. Adding an
// input moves the last two, so the kernel's parameters must change along with this line.
void Kernels::motionFilter(const size_t* globalSize, cl_mem g0, cl_mem g1, cl_mem g2, cl_mem g3, cl_mem g4, cl_mem g5,
                           cl_mem g6, cl_mem g7, cl_mem g8, cl_mem destination, int noiseLevel, int queue)
{
    KernelArguments args(*this, motionFilterKernel, KERNEL_LAUNCH_LABEL(Kernels, motionFilter));
    args << g0 << g1 << g2 << g3 << g4 << g5 << g6 << g7 << g8 << destination << noiseLevel;
    args.launch(queue, 2, globalSize);
}

// Both sigmas are bound as ints. clSetKernelArg compares sizes but not types, so turning one into
// a float here alone would still be accepted, being 4 bytes too, and the kernel would misread its
// bits.
void Kernels::refineFlowDepth(const size_t* globalSize, cl_mem flow, cl_mem guide, cl_mem confidence, int radius,
                              int sigmaColour, int sigmaSpace, cl_mem destination, int queue)
{
    KernelArguments args(*this, refineFlowDepthKernel, KERNEL_LAUNCH_LABEL(Kernels, refineFlowDepth));
    args << flow << guide << confidence << radius << sigmaColour << sigmaSpace << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::refineFlowInpaint(const size_t* globalSize, cl_mem flow, cl_mem mask, cl_mem guide, cl_mem destination,
                                int queue)
{
    KernelArguments args(*this, refineFlowInpaintKernel, KERNEL_LAUNCH_LABEL(Kernels, refineFlowInpaint));
    args << flow << mask << guide << destination;
    args.launch(queue, 2, globalSize);
}

// The shift dx, dy goes as two separate ints, unlike the offset of clearImage, which is packed
// into one cl_int2.
void Kernels::remapShifts(const size_t* globalSize, cl_mem source, cl_mem shifts, int dx, int dy, cl_mem destination,
                          int queue)
{
    KernelArguments args(*this, remapShiftsKernel, KERNEL_LAUNCH_LABEL(Kernels, remapShifts));
    args << source << shifts << dx << dy << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::rgb2gray(const size_t* globalSize, cl_mem source, cl_mem destination, float factor, int queue)
{
    KernelArguments args(*this, rgb2grayKernel, KERNEL_LAUNCH_LABEL(Kernels, rgb2gray));
    args << source << destination << factor;
    args.launch(queue, 2, globalSize);
}

// Angles and strips are two vectors of the same type side by side, so an exchange of them would go
// unnoticed by the compiler and by OpenCL's size check.
void Kernels::seamAreaFisheyeMask(const size_t* globalSize, const cl_float4& angles, const cl_float4& strips, float fov,
                                  cl_mem target, int queue)
{
    KernelArguments args(*this, seamAreaFisheyeMaskKernel, KERNEL_LAUNCH_LABEL(Kernels, seamAreaFisheyeMask));
    args << angles << strips << fov << target;
    args.launch(queue, 2, globalSize);
}

void Kernels::solveEquation_initC0(const size_t* globalSize, cl_mem difference, cl_mem gradientX, cl_mem gradientY,
                                   cl_mem warpFlow, cl_mem constants, int dww, int dwh, int queue)
{
    KernelArguments args(*this, solveEquation_initC0Kernel, KERNEL_LAUNCH_LABEL(Kernels, solveEquation_initC0));
    args << difference << gradientX << gradientY << warpFlow << constants << dww << dwh;
    args.launch(queue, 2, globalSize);
}

// Binds the same seven arguments in the same order as solveEquation_initC0 and differs in the
// kernel and the label, so both wrappers must follow a change to the list.
void Kernels::solveEquation_initC0_S(const size_t* globalSize, cl_mem difference, cl_mem gradientX, cl_mem gradientY,
                                     cl_mem warpFlow, cl_mem constants, int dww, int dwh, int queue)
{
    KernelArguments args(*this, solveEquation_initC0_SKernel, KERNEL_LAUNCH_LABEL(Kernels, solveEquation_initC0_S));
    args << difference << gradientX << gradientY << warpFlow << constants << dww << dwh;
    args.launch(queue, 2, globalSize);
}

void Kernels::verifyFlow(const size_t* globalSize, cl_mem forward, cl_mem backward, cl_mem validity, int tolerance,
                         int queue)
{
    KernelArguments args(*this, verifyFlowKernel, KERNEL_LAUNCH_LABEL(Kernels, verifyFlow));
    args << forward << backward << validity << tolerance;
    args.launch(queue, 2, globalSize);
}

// Runs one kernel twice over the same range, first with its last argument 1 and then with 0. Both
// passes share the other eleven arguments, which stay set on the kernel object between launches.
// On an in-order queue the second pass starts after the first has finished.
void Kernels::warpedPartialSphericalImage(const size_t* globalSize, cl_mem image, cl_mem flow, cl_mem mask,
                                          cl_mem buffer, const LensDescriptor& lens, int panoramaWidth,
                                          int panoramaHeight, const Any8& origin, const Any8& share,
                                          const Any8& margins, float yaw, float pitch, float roll, int queue)
{
    KernelArguments args(*this, warpedPartialSphericalImageKernel, "warpedPartialSphericalImageKernel 1");
    args << image << flow << mask << buffer << lens << panoramaWidth << panoramaHeight << origin << share << margins
         << rotationQuaternion(yaw, pitch, roll) << cl_int(1);
    args.launch(queue, 2, globalSize);
    // The flag is the twelfth argument, hence index 11: image 0, flow 1, mask 2, buffer 3, lens 4,
    // panorama size 5 and 6, origin 7, share 8, margins 9, rotation 10. An argument inserted
    // before the flag must raise this number. Rebinding after the enqueue does not disturb the
    // first pass, since OpenCL takes the argument values at the enqueue.
    args.rebindFrom(11);
    // While recording, the second launch starts as a copy of the first, label included, so it
    // needs its own name here.
    args.relabel("warpedPartialSphericalImageKernel 2");
    args << cl_int(0);
    args.launch(queue, 2, globalSize);
}

// Scatters both images into a scratch buffer of their own and then lets a third launch combine the
// two buffers into the output. The first two launches use the same kernel with the roles swapped:
// the image's own flow comes first and the other image's flow second. All three report under one
// label.
void Kernels::applyFlow(const size_t* globalSize, cl_mem imageA, cl_mem imageB, cl_mem output, cl_mem flowA,
                        float factorA, cl_mem flowB, float factorB, int queue)
{
    const char* const name = KERNEL_LAUNCH_LABEL(Kernels, applyFlow);
    const QString label = QString::fromLatin1(name);
    // The query's status is dropped on purpose of the preset zero: a failed query returns 0, which
    // the check below catches for the flows.
    const auto size = [](cl_mem image, cl_image_info what) {
        size_t value = 0;
        clGetImageInfo(image, what, sizeof(value), &value, nullptr);
        return static_cast<float>(value);
    };
    // A flow whose size cannot be read would divide by zero.
    const float flowSizes[4] = {size(flowA, CL_IMAGE_WIDTH), size(flowA, CL_IMAGE_HEIGHT), size(flowB, CL_IMAGE_WIDTH),
                                size(flowB, CL_IMAGE_HEIGHT)};
    // Has to run before the scales are computed, as all four values are divisors there.
    for (float s : flowSizes) {
        checkStitcherCondition(s > 0.0f, label);
    }
    // Image pixels per flow pixel, times the factor. An image 4000 wide with a flow 1000 wide and
    // a factor of 0.5 gives 4000 / 1000 * 0.5 = 2. Width and height are scaled separately, so the
    // flow may have another aspect ratio than the image.
    const cl_float2 scaleA = {{size(imageA, CL_IMAGE_WIDTH) / flowSizes[0] * factorA,
                               size(imageA, CL_IMAGE_HEIGHT) / flowSizes[1] * factorA}};
    const cl_float2 scaleB = {{size(imageB, CL_IMAGE_WIDTH) / flowSizes[2] * factorB,
                               size(imageB, CL_IMAGE_HEIGHT) / flowSizes[3] * factorB}};
    // Eight bytes a pixel, matching the two channels cleared below: a range of 1000 x 500 takes
    // 4,000,000 bytes and is cleared as 1,000,000 items.
    const size_t bytes = globalSize[0] * globalSize[1] * 8;
    // The scratch buffers go back to the cache however the launches end.
    struct Scratch
    {
        // Both handles start null because the destructor also runs when the creation of the first
        // or second buffer raises.
        cl_mem first = nullptr;
        cl_mem second = nullptr;
        ~Scratch()
        {
            ResourceManager::releaseMemObject(first);
            ResourceManager::releaseMemObject(second);
        }
    } scratch;
    cl_int status = CL_SUCCESS;
    scratch.first = ResourceManager::createBuffer(context, CL_MEM_READ_WRITE, bytes, nullptr, &status, "scatterImage");
    checkStitcherError(status, label, QString());
    scratch.second = ResourceManager::createBuffer(context, CL_MEM_READ_WRITE, bytes, nullptr, &status, "scatterImage");
    checkStitcherError(status, label, QString());
    // New or reused buffers hold undefined contents, so both are cleared before the scatter
    // launches. The clears go to the same queue, which keeps them ahead of the launches that
    // follow.
    clearBuffer(globalSize, scratch.first, 2, 0, queue);
    clearBuffer(globalSize, scratch.second, 2, 0, queue);
    KernelArguments args(*this, applyFlowKernel, name);
    args << imageA << flowA << flowB << scratch.first << scaleA;
    args.launch(queue, 2, globalSize);
    // A fresh KernelArguments starts again at index 0, so all five arguments are set anew and none
    // is left over from the first image.
    KernelArguments b(*this, applyFlowKernel, name);
    b << imageB << flowB << flowA << scratch.second << scaleB;
    b.launch(queue, 2, globalSize);
    KernelArguments c(*this, normalizeScatterImageKernel, name);
    c << scratch.first << scratch.second << output;
    c.launch(queue, 2, globalSize);
}

// Passes a small buffer through the kernel: four ints are written to it, the kernel runs with it
// as its fourth argument, and the same 16 bytes are read back into result. The caller must provide
// at least 16 bytes there; while launches are recorded, result is left untouched.
void Kernels::imageChangeDetect(const size_t* globalSize, cl_mem a, cl_mem b, cl_mem destination, int threshold,
                                void* result, int queue)
{
    cl_int status = CL_SUCCESS;
    cl_mem buffer = ResourceManager::createBuffer(context, CL_MEM_READ_WRITE, 16, nullptr, &status, "Buffer");
    // Given back however the launch ends.
    struct GiveBack
    {
        cl_mem mem;
        ~GiveBack() { ResourceManager::releaseMemObject(mem); }
    } giveBack{buffer};
    KernelArguments args(*this, imageChangeDetectKernel, KERNEL_LAUNCH_LABEL(Kernels, imageChangeDetect));
    // The starting contents, which for a range of 640 x 480 are {640, 0, 480, 0}. They fill the 16
    // bytes of the buffer exactly.
    const cl_int window[4] = {sizeArg(globalSize[0]), 0, sizeArg(globalSize[1]), 0};
    // These direct OpenCL calls bypass KernelArguments, so they have to be skipped by hand while
    // recording. The write blocks, so the local array is no longer needed once it returns.
    if (!args.recording()) {
        checkStitcherError(
            clEnqueueWriteBuffer(queues[0], buffer, CL_TRUE, 0, sizeof(window), window, 0, nullptr, nullptr),
            QStringLiteral("clEnqueueWriteBuffer"), QString());
    }
    args << a << b << destination << buffer << threshold;
    args.launch(queue, 2, globalSize);
    if (!args.recording()) {
        // A blocking read, so the four values are in result when the method returns.
        checkStitcherError(clEnqueueReadBuffer(queues[0], buffer, CL_TRUE, 0, 16, result, 0, nullptr, nullptr),
                           QStringLiteral("clEnqueueReadBuffer"), QString());
    }
}
