// One-kernel wrappers: each binds its kernel's arguments in order and launches it under its label.
// A kernel the program lacks fails its launch with the kernel's status.
#include "KernelArguments.h"
#include "Kernels.h"
#include "ResourceManager.h"
#include "StitcherException.h"

#include <cstring>

void Kernels::applyAdjointLinearOperator(const size_t* globalSize, float tau, cl_mem vector, cl_mem matrix,
                                         int forwardFlag, int backwardFlag, int downwardFlag, int upwardFlag,
                                         float counterFlowX, float counterFlowY, float limit, int nx, int ny,
                                         cl_mem dual, cl_mem flow, cl_mem relaxed, cl_mem mask, int queue)
{
    KernelArguments args(*this, iteration_applyAdjointLinearOperator2Kernel, "Kernels::applyAdjointLinearOperator");
    args << tau << vector << matrix << forwardFlag << backwardFlag << downwardFlag << upwardFlag
         << cl_float2{{counterFlowX, counterFlowY}} << limit << nx << ny << dual << flow << relaxed
         << sizeArg(globalSize[0]) << sizeArg(globalSize[1]) << mask;
    const size_t rounded[2] = {roundUpToMultiple(globalSize[0], 64), globalSize[1]};
    const size_t local[2] = {64, 1};
    args.launch(queue, 2, rounded, local);
}

void Kernels::applyFlowReverse(const size_t* globalSize, cl_mem source, cl_mem flow, cl_mem destination, int queue)
{
    KernelArguments args(*this, applyFlowReverseKernel, "Kernels::applyFlowReverse");
    args << source << flow << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::applyLinearOperator(const size_t* globalSize, float sigma, cl_mem weights, int nww, int nwh,
                                  cl_mem relaxed, cl_mem dual, int queue)
{
    KernelArguments args(*this, iteration_applyLinearOperator2Kernel, "Kernels::applyLinearOperator");
    args << sigma << weights << nww << nwh << relaxed << dual << sizeArg(globalSize[0]) << sizeArg(globalSize[1]);
    const size_t rounded[2] = {roundUpToMultiple(globalSize[0], 64), globalSize[1]};
    const size_t local[2] = {64, 1};
    args.launch(queue, 2, rounded, local);
}

void Kernels::applyLinearOperator_S(const size_t* globalSize, float sigma, cl_mem weights, int nww, int nwh,
                                    cl_mem relaxed, cl_mem dual, cl_mem mask, int queue)
{
    KernelArguments args(*this, iteration_applyLinearOperator2_SKernel, "Kernels::applyLinearOperator_S");
    args << sigma << weights << nww << nwh << relaxed << dual << sizeArg(globalSize[0]) << sizeArg(globalSize[1])
         << mask;
    const size_t rounded[2] = {roundUpToMultiple(globalSize[0], 64), globalSize[1]};
    const size_t local[2] = {64, 1};
    args.launch(queue, 2, rounded, local);
}

void Kernels::applyWarpImage(const size_t* globalSize, cl_mem source, cl_mem warp, cl_mem destination, int queue)
{
    KernelArguments args(*this, applyWarpImageKernel, "Kernels::applyWarpImage");
    args << source << warp << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::averageFlowFilter(const size_t* globalSize, cl_mem f0, cl_mem f1, cl_mem f2, cl_mem f3, cl_mem f4,
                                cl_mem f5, cl_mem f6, cl_mem f7, cl_mem f8, cl_mem destination, int queue)
{
    KernelArguments args(*this, averageFlowFilterKernel, "Kernels::averageFlowFilter");
    args << f0 << f1 << f2 << f3 << f4 << f5 << f6 << f7 << f8 << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::backgroundChangeFilter(const size_t* globalSize, cl_mem current, cl_mem background, cl_mem destination,
                                     float threshold, int queue)
{
    KernelArguments args(*this, backgroundChangeFilterKernel, "Kernels::backgroundChangeFilter");
    args << current << background << destination << threshold;
    args.launch(queue, 2, globalSize);
}

void Kernels::changeAreaMask(const size_t* globalSize, cl_mem areaMask, cl_mem changeMask, cl_mem destination,
                             cl_mem counter, int queue)
{
    KernelArguments args(*this, changeAreaMaskKernel, "Kernels::changeAreaMask");
    args << areaMask << changeMask << destination << counter;
    args.launch(queue, 2, globalSize);
}

void Kernels::changeFilter(const size_t* globalSize, cl_mem g0, cl_mem g1, cl_mem g2, cl_mem g3, cl_mem g4, cl_mem g5,
                           cl_mem g6, cl_mem g7, cl_mem g8, cl_mem destination, float threshold, int queue)
{
    KernelArguments args(*this, changeFilterKernel, "Kernels::changeFilter");
    args << g0 << g1 << g2 << g3 << g4 << g5 << g6 << g7 << g8 << destination << threshold;
    args.launch(queue, 2, globalSize);
}

void Kernels::copyBuffer(cl_kernel kernel, const size_t* globalSize, cl_mem source, cl_mem destination, int count,
                         int queue)
{
    KernelArguments args(*this, kernel, "Kernels::copyBuffer");
    args << source << destination << count;
    args.launch(queue, 2, globalSize);
}

void Kernels::combineImagesSideBySide(const size_t* globalSize, cl_mem first, cl_mem second, cl_mem destination,
                                      int queue)
{
    KernelArguments args(*this, combineImagesSideBySideKernel, "Kernels::combineImagesSideBySide");
    args << first << second << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::combineImagesTopBottom(const size_t* globalSize, cl_mem first, cl_mem second, cl_mem destination,
                                     int queue)
{
    KernelArguments args(*this, combineImagesTopBottomKernel, "Kernels::combineImagesTopBottom");
    args << first << second << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::combineTransforms(const size_t* globalSize, cl_mem first, cl_mem second, cl_mem firstMask,
                                cl_mem secondMask, cl_mem destination, int queue)
{
    KernelArguments args(*this, combineTransformsKernel, "Kernels::combineTransforms");
    args << first << second << firstMask << secondMask << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::compareImages(const size_t* globalSize, cl_mem a, cl_mem b, cl_mem destination, int queue)
{
    KernelArguments args(*this, compareImagesKernel, "compareImages");
    args << a << b << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::computeBilateralFilter(const size_t* globalSize, cl_mem lab, cl_mem verification, cl_mem weights,
                                     float sigmaColor, float sigmaDistance, float darkThreshold, float darkMultiplier,
                                     int nx, int ny, int queue)
{
    KernelArguments args(*this, computeBilateralFilterKernel, "Kernels::computeBilateralFilter");
    args << lab << verification << weights << sigmaColor << sigmaDistance << darkThreshold << darkMultiplier << nx
         << ny;
    args.launch(queue, 2, globalSize);
}

void Kernels::computeMapping(const size_t* globalSize, cl_mem transform, cl_mem mask, int width, int height,
                             cl_mem flow, int queue)
{
    KernelArguments args(*this, computeMappingKernel, "Kernels::computeMapping");
    args << transform << mask << width << height << flow;
    args.launch(queue, 2, globalSize);
}

void Kernels::computeSeamDistortion(const size_t* globalSize, cl_mem stripA, cl_mem stripB, int segments,
                                    int rangeEntries, cl_mem sums, int queue)
{
    KernelArguments args(*this, computeSeamDistortionKernel, "Kernels::computeSeamDistortion");
    args << stripA << stripB << segments << rangeEntries << sums;
    args.launch(queue, 2, globalSize);
}

void Kernels::computeSphericalToFisheyeLUT(const size_t* globalSize, cl_mem rows, const LensDescriptor& lens,
                                           const cl_float2& panoramaSize, const cl_float2& fisheyeSize,
                                           const Any8& bandOrigin, float yaw, float pitch, float roll, float centreX,
                                           float centreY, float unrollYaw, float unrollPitch, float unrollRoll,
                                           int projection, int queue)
{
    if (projection != 0) {
        checkStitcherError(-9999, QStringLiteral("Kernels::computeSphericalToFisheyeLUT"),
                           QStringLiteral("Not supported Spherical to FIsheye LUT for seam Convergence "));
    }
    KernelArguments args(*this, computeSphericalToFisheyeLUTKernel, "Kernels::computeSphericalToFisheyeLUT");
    args << rows << lens << panoramaSize << fisheyeSize << bandOrigin << rotationQuaternion(yaw, pitch, roll) << centreX
         << centreY << rotationQuaternion(unrollYaw, unrollPitch, unrollRoll);
    args.launch(queue, 2, globalSize);
}

void Kernels::computeTransform(const size_t* globalSize, cl_mem warped, cl_mem gradients, cl_mem flowInside, int dx,
                               int dy, cl_mem values, cl_mem gradientX, cl_mem gradientY, int queue)
{
    KernelArguments args(*this, computeTransformKernel, "Kernels::computeTransform");
    args << warped << gradients << flowInside << dx << dy << values << gradientX << gradientY;
    args.launch(queue, 2, globalSize);
}

void Kernels::computeTransforms(const size_t* globalSize, cl_mem flow, int width, int height, cl_mem transform,
                                int queue)
{
    KernelArguments args(*this, computeTransformsKernel, "Kernels::computeTransforms");
    args << flow << width << height << transform;
    args.launch(queue, 2, globalSize);
}

void Kernels::depthCorrelation(const size_t* globalSize, cl_mem images, int camera, cl_mem lenses, cl_mem inversePoses,
                               cl_mem poses, int count, float depth, cl_mem correlation, int queue)
{
    KernelArguments args(*this, depthCorrelationKernel, "Kernels::depthCorrelation");
    args << images << camera << lenses << inversePoses << poses << count << depth << correlation;
    args.launch(queue, 2, globalSize);
}

void Kernels::depthCorrelationFilter(const size_t* globalSize, cl_mem images, int camera, cl_mem best,
                                     cl_mem correlation, float depth, cl_mem bestOut, int queue)
{
    KernelArguments args(*this, depthCorrelationFilterKernel, "Kernels::depthCorrelationFilter");
    args << images << camera << best << correlation << depth << bestOut;
    args.launch(queue, 2, globalSize);
}

void Kernels::distortedFisheye(const size_t* globalSize, cl_mem source, cl_mem map, float centreX, float centreY,
                               cl_mem destination, int queue)
{
    KernelArguments args(*this, distortedFisheyeKernel, "Kernels::distortedFisheye");
    args << source << map << centreX << centreY << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::distortionFisheyeMask(const size_t* globalSize, const cl_float4& window, const LensDescriptor& lens,
                                    float scale, cl_mem rows, int rowOffset, float centreX, float centreY,
                                    float unrollYaw, float unrollPitch, float unrollRoll, cl_mem map, int queue)
{
    KernelArguments args(*this, distortionFisheyeMaskKernel, "Kernels::distortionFisheyeMask");
    args << window << lens << scale << rows << rowOffset << centreX << centreY
         << rotationQuaternion(unrollYaw, unrollPitch, unrollRoll) << map;
    args.launch(queue, 2, globalSize);
}

void Kernels::distortionInterpolateMask(const size_t* globalSize, const cl_float4& first, const cl_float4& second,
                                        const LensDescriptor& lens, float scale, cl_mem rows, int rowsPerEdge,
                                        float centreX, float centreY, float unrollYaw, float unrollPitch,
                                        float unrollRoll, cl_mem map, int queue)
{
    KernelArguments args(*this, distortionInterpolateMaskKernel, "Kernels::distortionInterpolateMask");
    args << first << second << lens << scale << rows << rowsPerEdge << centreX << centreY
         << rotationQuaternion(unrollYaw, unrollPitch, unrollRoll) << map;
    args.launch(queue, 2, globalSize);
}

void Kernels::edgeFilter(const size_t* globalSize, cl_mem source, cl_mem destination, int queue, const size_t* origin)
{
    KernelArguments args(*this, edgeFilterKernel, "Kernels::edgeFilter");
    args << source << destination;
    args.launch(queue, 2, globalSize, nullptr, origin);
}

void Kernels::fastBlur(const size_t* globalSize, cl_mem level0, cl_mem level1, cl_mem level2, cl_mem level3,
                       cl_mem level4, cl_mem level5, float weight0, float weight1, float weight2, float weight3,
                       float weight4, float weight5, cl_mem destination, int queue)
{
    KernelArguments args(*this, fastBlurKernel, "Kernels::fastBlur");
    args << level0 << level1 << level2 << level3 << level4 << level5 << weight0 << weight1 << weight2 << weight3
         << weight4 << weight5 << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::finalizeTransformedWarps(const size_t* globalSize, cl_mem referenceValues, cl_mem referenceX,
                                       cl_mem referenceY, cl_mem warpedValues, cl_mem warpedX, cl_mem warpedY,
                                       cl_mem gradientX, cl_mem gradientY, cl_mem difference, int queue)
{
    KernelArguments args(*this, finalizeTransformedWarpsKernel, "Kernels::finalizeTransformedWarps");
    args << referenceValues << referenceX << referenceY << warpedValues << warpedX << warpedY << gradientX << gradientY
         << difference;
    args.launch(queue, 2, globalSize);
}

void Kernels::floatconvert2image(const size_t* globalSize, cl_mem source, cl_mem destination, int queue)
{
    KernelArguments args(*this, floatconvert2imageKernel, "Kernels::floatconvert2image");
    args << source << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::flowFilter(const size_t* globalSize, cl_mem reference, cl_mem changeMask, cl_mem current,
                         cl_mem destination, int queue)
{
    KernelArguments args(*this, flowFilterKernel, "Kernels::flowFilter");
    args << reference << changeMask << current << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::flowToDepth(const size_t* globalSize, cl_mem flow, cl_mem reverseFlow, const LensDescriptor& lensA,
                          const LensDescriptor& lensB, float factor, float maxDepth, int tolerance,
                          const cl_float4& baseline, const cl_float4& directionA, const cl_float4& directionB,
                          cl_mem depth, int queue)
{
    KernelArguments args(*this, flowToDepthKernel, "Kernels::flowToDepth");
    args << flow << reverseFlow << lensA << lensB << factor << maxDepth << tolerance << baseline << directionA
         << directionB << depth;
    args.launch(queue, 2, globalSize);
}

void Kernels::fuseBackground(const size_t* globalSize, cl_mem flow, cl_mem partner, cl_mem backgroundFlow,
                             cl_mem backgroundPartner, cl_mem mask, cl_mem destination, int queue)
{
    KernelArguments args(*this, fuseBackgroundKernel, "Kernels::fuseBackground");
    args << flow << partner << backgroundFlow << backgroundPartner << mask << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::fuseDepths(const size_t* globalSize, cl_mem layers, cl_mem destination, int queue)
{
    KernelArguments args(*this, fuseDepthsKernel, "Kernels::fuseDepths");
    args << layers << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::gradientBlend(const size_t* globalSize, cl_mem a, cl_mem b, const Record32& ramp, cl_mem destination,
                            int queue)
{
    KernelArguments args(*this, gradientBlendKernel, "Kernels::gradientBlend");
    args << a << b << ramp << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::gradientBlendHorizontal(const size_t* globalSize, cl_mem a, cl_mem b, cl_mem destination,
                                      const cl_float2& position, int queue)
{
    KernelArguments args(*this, gradientBlendHorizontalKernel, "Kernels::gradientBlendHorizontal");
    args << a << b << destination << position;
    args.launch(queue, 2, globalSize);
}

void Kernels::imageconvert2float(const size_t* globalSize, cl_mem source, cl_mem destination, int queue)
{
    KernelArguments args(*this, imageconvert2floatKernel, "Kernels::imageconvert2float");
    args << source << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::inpaint(const size_t* globalSize, cl_mem source, cl_mem mask, cl_mem destination, int queue)
{
    KernelArguments args(*this, inpaintKernel, "Kernels::inpaint");
    args << source << mask << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::interpolateMask(const size_t* globalSize, cl_mem mask, cl_mem scratch, float step, int direction,
                              int queue)
{
    KernelArguments args(*this, interpolateMaskKernel, "Kernels::interpolateMask");
    args << mask << scratch << step << direction;
    args.launch(queue, 2, globalSize);
    copyPixels(globalSize, scratch, mask, 1.0f, 0, 0, 0, 0, queue);
}

void Kernels::interpolatedFisheyeImage(const size_t* globalSize, cl_mem warpA, cl_mem warpB, cl_mem mask, cl_mem view,
                                       cl_mem badPixels, float reserved, float highlight, float fallback, float maximum,
                                       float threshold, int queue)
{
    KernelArguments args(*this, interpolatedFisheyeImageKernel, "Kernels::interpolatedFisheyeImage");
    args << warpA << warpB << mask << view << badPixels << reserved << highlight << fallback << maximum << threshold;
    const size_t rounded[2] = {(((globalSize[0] - 1) >> 4) + 1) << 4, (((globalSize[1] - 1) >> 4) + 1) << 4};
    const size_t local[2] = {16, 16};
    args.launch(queue, 2, rounded, local);
}

void Kernels::interpolationFisheyeMask(const size_t* globalSize, const cl_float4& range, float fov, cl_mem mask,
                                       int queue)
{
    KernelArguments args(*this, interpolationFisheyeMaskKernel, "Kernels::interpolationFisheyeMask");
    args << range << fov << mask;
    args.launch(queue, 2, globalSize);
}

void Kernels::interpolationSingleFisheyeMask(cl_kernel kernel, const size_t* globalSize, const cl_float4& range,
                                             const cl_float4& strips, float fov, cl_mem mask, int queue)
{
    KernelArguments args(*this, kernel, "Kernels::interpolationSingleFisheyeMask");
    args << range << strips << fov << mask;
    args.launch(queue, 2, globalSize);
}

void Kernels::interpolationSphericalMask(const size_t* globalSize, const cl_float4& range, cl_mem mask, int queue)
{
    KernelArguments args(*this, interpolationSphericalMaskKernel, "Kernels::interpolationSphericalMask");
    args << range << mask;
    args.launch(queue, 2, globalSize);
}

void Kernels::inverseGammaCorrection(const size_t* globalSize, cl_mem source, cl_mem destination, int queue)
{
    KernelArguments args(*this, inverseGammaCorrectionKernel, "Kernels::inverseGammaCorrection");
    args << source << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::jointBilateralFilter(const size_t* globalSize, cl_mem flow, cl_mem guide, cl_mem destination,
                                   cl_mem bilateralWeights, cl_mem distanceWeights, int stepX, int stepY,
                                   int tableResolution, float tableRange, int queue, const size_t* window)
{
    KernelArguments args(*this, jointBilateralFilterKernel, "Kernels::jointBilateralFilter");
    args << flow << guide << destination << bilateralWeights << distanceWeights << stepX << stepY << tableResolution
         << tableRange;
    if (window != nullptr && window[0] % bilateralRun != 0) {
        args.status |= CL_INVALID_GLOBAL_OFFSET;
    }
    // Its groups share their windows' pixels in local tiles. Square groups: at the panorama's
    // window step of 3 a 32 x 8 pixel group's tiles are nine times its size, a 32 x 32 group's
    // under four. A window starts the groups at its corner (the kernel counts in runs).
    const TileGroup group = bilateralGroup(window != nullptr ? window + 2 : globalSize);
    const size_t offset[2] = {window != nullptr ? window[0] / bilateralRun : 0, window != nullptr ? window[1] : 0};
    args.launch(queue, 2, group.global, group.localSize(), offset);
}

void Kernels::laplacian(const size_t* globalSize, cl_mem coarse, cl_mem fine, cl_mem scratch, int queue)
{
    KernelArguments args(*this, laplacianKernel, "Kernels::laplacian");
    args << coarse << fine << scratch;
    args.launch(queue, 2, globalSize);
    copyPixels(globalSize, scratch, fine, 1.0f, 0, 0, 0, 0, queue);
}

void Kernels::laplacianSum(const size_t* globalSize, cl_mem coarse, cl_mem fine, cl_mem scratch, int queue)
{
    KernelArguments args(*this, laplacianSumKernel, "Kernels::laplacianSum");
    args << coarse << fine << scratch;
    args.launch(queue, 2, globalSize);
    copyPixels(globalSize, scratch, fine, 1.0f, 0, 0, 0, 0, queue);
}

void Kernels::linearToLog(const size_t* globalSize, cl_mem source, cl_mem destination, int queue)
{
    KernelArguments args(*this, linearToLogKernel, "Kernels::linearToLog");
    args << source << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::logToLinear(const size_t* globalSize, cl_mem source, cl_mem destination, int queue)
{
    KernelArguments args(*this, logToLinearKernel, "Kernels::logToLinear");
    args << source << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::maskImage(cl_kernel kernel, const size_t* globalSize, cl_mem source, cl_mem mask, cl_mem destination,
                        int queue)
{
    KernelArguments args(*this, kernel, "Kernels::maskImage");
    args << source << mask << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::maskImage(const size_t* globalSize, cl_mem source, cl_mem mask, cl_mem destination, int queue)
{
    KernelArguments args(*this, maskImageKernel, "Kernels::maskImage");
    args << source << mask << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::medianBlur3x3(const size_t* globalSize, cl_mem source, cl_mem destination, int queue)
{
    KernelArguments args(*this, medianBlur3x3Kernel, "Kernels::medianBlur3x3");
    args << source << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::medianBlur(const size_t* globalSize, cl_mem flow, cl_mem destination, int queue)
{
    KernelArguments args(*this, medianBlurKernel, "Kernels::medianBlur");
    args << flow << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::medianFlowFilter(const size_t* globalSize, cl_mem f0, cl_mem f1, cl_mem f2, cl_mem f3, cl_mem f4,
                               cl_mem f5, cl_mem f6, cl_mem f7, cl_mem f8, cl_mem destination, int queue)
{
    KernelArguments args(*this, medianFlowFilterKernel, "Kernels::medianFlowFilter");
    args << f0 << f1 << f2 << f3 << f4 << f5 << f6 << f7 << f8 << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::motionFilter(const size_t* globalSize, cl_mem g0, cl_mem g1, cl_mem g2, cl_mem g3, cl_mem g4, cl_mem g5,
                           cl_mem g6, cl_mem g7, cl_mem g8, cl_mem destination, int noiseLevel, int queue)
{
    KernelArguments args(*this, motionFilterKernel, "Kernels::motionFilter");
    args << g0 << g1 << g2 << g3 << g4 << g5 << g6 << g7 << g8 << destination << noiseLevel;
    args.launch(queue, 2, globalSize);
}

void Kernels::multiBandBlend(const size_t* globalSize, cl_mem a, cl_mem b, cl_mem mask, cl_mem scratch, int queue)
{
    KernelArguments args(*this, multiBandBlendKernel, "Kernels::multiBandBlend");
    args << a << b << mask << scratch;
    args.launch(queue, 2, globalSize);
    copyPixels(globalSize, scratch, a, 1.0f, 0, 0, 0, 0, queue);
}

void Kernels::overlay(cl_kernel kernel, const size_t* globalSize, cl_mem source, cl_mem overlay, const Record32& angles,
                      const cl_float2& top, const cl_float2& bottom, cl_mem destination, int queue)
{
    KernelArguments args(*this, kernel, "Kernels::overlay");
    args << source << overlay << angles << top << bottom << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::reSize(const size_t* globalSize, cl_mem source, cl_mem destination, int queue)
{
    KernelArguments args(*this, reSizeKernel, "Kernels::reSize");
    args << source << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::refineFlowDepth(const size_t* globalSize, cl_mem flow, cl_mem guide, cl_mem confidence, int radius,
                              int sigmaColour, int sigmaSpace, cl_mem destination, int queue)
{
    KernelArguments args(*this, refineFlowDepthKernel, "Kernels::refineFlowDepth");
    args << flow << guide << confidence << radius << sigmaColour << sigmaSpace << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::refineFlowInpaint(const size_t* globalSize, cl_mem flow, cl_mem mask, cl_mem guide, cl_mem destination,
                                int queue)
{
    KernelArguments args(*this, refineFlowInpaintKernel, "Kernels::refineFlowInpaint");
    args << flow << mask << guide << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::remap(const size_t* globalSize, cl_mem grey, cl_mem warpFlow, cl_mem warped, cl_mem gradients,
                    cl_mem flowInside, int queue)
{
    KernelArguments args(*this, remapKernel, "Kernels::remap");
    args << grey << warpFlow << warped << gradients << flowInside;
    args.launch(queue, 2, globalSize);
}

void Kernels::remapAccurate(const size_t* globalSize, cl_mem source, cl_mem flow, cl_mem destination, int queue)
{
    KernelArguments args(*this, remapAccurateKernel, "Kernels::remapAccurate");
    args << source << flow << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::remapShifts(const size_t* globalSize, cl_mem source, cl_mem shifts, int dx, int dy, cl_mem destination,
                          int queue)
{
    KernelArguments args(*this, remapShiftsKernel, "Kernels::remapShifts");
    args << source << shifts << dx << dy << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::renderTwoLayerPanorama(const size_t* globalSize, cl_mem colours, cl_mem depths, cl_mem colourCache,
                                     cl_mem depthCache, cl_mem lenses, cl_mem inversePoses, cl_mem poses, int count,
                                     cl_mem colour0, cl_mem depth0, cl_mem colour1, cl_mem depth1, int queue)
{
    KernelArguments args(*this, renderTwoLayerPanoramaKernel, "Kernels::renderTwoLayerPanorama");
    args << colours << depths << colourCache << depthCache << lenses << inversePoses << poses << count << colour0
         << depth0 << colour1 << depth1;
    args.launch(queue, 2, globalSize);
}

void Kernels::rgb2gray(const size_t* globalSize, cl_mem source, cl_mem destination, float factor, int queue)
{
    KernelArguments args(*this, rgb2grayKernel, "Kernels::rgb2gray");
    args << source << destination << factor;
    args.launch(queue, 2, globalSize);
}

void Kernels::rgb2lab(const size_t* globalSize, cl_mem source, cl_mem lab, int queue)
{
    KernelArguments args(*this, rgb2labKernel, "Kernels::rgb2lab");
    args << source << lab;
    args.launch(queue, 2, globalSize);
}

void Kernels::rotatedFisheyeImage(const size_t* globalSize, cl_mem source, cl_mem destination,
                                  const LensDescriptor& lens, float yaw, float pitch, float roll, int queue)
{
    KernelArguments args(*this, rotatedFisheyeImageKernel, "Kernels::rotatedFisheyeImage");
    args << source << destination << lens << rotationQuaternion(yaw, pitch, roll);
    // Its groups take their rays' Newton steps together; bounded by its destination, so the
    // global size may be rounded up to whole groups.
    const TileGroup group = tileGroup(rotatedFisheyeImageKernel, globalSize, true);
    args.launch(queue, 2, group.global, group.localSize());
}

void Kernels::seamAreaFisheyeMask(const size_t* globalSize, const cl_float4& angles, const cl_float4& strips, float fov,
                                  cl_mem target, int queue)
{
    KernelArguments args(*this, seamAreaFisheyeMaskKernel, "Kernels::seamAreaFisheyeMask");
    args << angles << strips << fov << target;
    args.launch(queue, 2, globalSize);
}

void Kernels::solveEquation_initC0(const size_t* globalSize, cl_mem difference, cl_mem gradientX, cl_mem gradientY,
                                   cl_mem warpFlow, cl_mem constants, int dww, int dwh, int queue)
{
    KernelArguments args(*this, solveEquation_initC0Kernel, "Kernels::solveEquation_initC0");
    args << difference << gradientX << gradientY << warpFlow << constants << dww << dwh;
    args.launch(queue, 2, globalSize);
}

void Kernels::solveEquation_initC0_S(const size_t* globalSize, cl_mem difference, cl_mem gradientX, cl_mem gradientY,
                                     cl_mem warpFlow, cl_mem constants, int dww, int dwh, int queue)
{
    KernelArguments args(*this, solveEquation_initC0_SKernel, "Kernels::solveEquation_initC0_S");
    args << difference << gradientX << gradientY << warpFlow << constants << dww << dwh;
    args.launch(queue, 2, globalSize);
}

void Kernels::solveEquation_initMatrices1(const size_t* globalSize, cl_mem xx, cl_mem xy, cl_mem yy, float tau,
                                          cl_mem matrix, int queue)
{
    KernelArguments args(*this, solveEquation_initMatrices1Kernel, "Kernels::solveEquation_initMatrices1");
    args << xx << xy << yy << tau << matrix;
    args.launch(queue, 2, globalSize);
}

void Kernels::solveEquation_initSCC(const size_t* globalSize, cl_mem gradientX, cl_mem gradientY, cl_mem constants,
                                    cl_mem verification, float dws, float lambda, int dww, int dwh, cl_mem xx,
                                    cl_mem xy, cl_mem yy, cl_mem vector, int queue)
{
    KernelArguments args(*this, solveEquation_initSCCKernel, "Kernels::solveEquation_initSCC");
    args << gradientX << gradientY << constants << verification << dws << lambda << dww << dwh << xx << xy << yy
         << vector;
    args.launch(queue, 2, globalSize);
}

void Kernels::spatialFilterDepths(const size_t* globalSize, cl_mem depth, cl_mem guide, cl_mem destination, int radius,
                                  int queue)
{
    KernelArguments args(*this, spatialFilterDepthsKernel, "Kernels::spatialFilterDepths");
    args << depth << guide << destination << radius;
    args.launch(queue, 2, globalSize);
}

void Kernels::temporalFlowFilter(const size_t* globalSize, cl_mem state, cl_mem current, cl_mem reverse, cl_mem forward,
                                 cl_mem backward, const cl_float4& direction, float fov, cl_mem destination, int queue)
{
    KernelArguments args(*this, temporalFlowFilterKernel, "Kernels::temporalFlowFilter");
    args << state << current << reverse << forward << backward << direction << fov << destination;
    args.launch(queue, 2, globalSize);
}

void Kernels::twoBandBlending(const size_t* globalSize, cl_mem a, cl_mem b, cl_mem lowA, cl_mem lowB,
                              cl_mem destination, const Any8& offsetA, const Any8& offsetB, const cl_int2& position,
                              int columns, int middle, int extent, int vertical, int queue)
{
    KernelArguments args(*this, twoBandBlendingKernel, "Kernels::twoBandBlending");
    args << a << b << lowA << lowB << destination << offsetA << offsetB << position << columns << middle << extent
         << vertical;
    args.launch(queue, 2, globalSize);
}

void Kernels::twoBandsTopBottom(const size_t* globalSize, cl_mem a, cl_mem b, cl_mem lowA, cl_mem lowB,
                                cl_mem destination, const Any8& offsetA, const Any8& offsetB, const cl_int2& position,
                                int width, int middle, int height, const Record32& ramp, int panoramaHeight, int queue)
{
    KernelArguments args(*this, twoBandsTopBottomKernel, "Kernels::twoBandsTopBottom");
    args << a << b << lowA << lowB << destination << offsetA << offsetB << position << width << middle << height << ramp
         << panoramaHeight;
    args.launch(queue, 2, globalSize);
}

void Kernels::updateBackground(const size_t* globalSize, cl_mem flow, cl_mem partner, cl_mem backgroundFlow,
                               cl_mem grey, cl_mem backgroundGrey, cl_mem newFlow, cl_mem newGrey, int queue)
{
    KernelArguments args(*this, updateBackgroundKernel, "Kernels::updateBackground");
    args << flow << partner << backgroundFlow << grey << backgroundGrey << newFlow << newGrey;
    args.launch(queue, 2, globalSize);
}

void Kernels::updateOcclusionCache(const size_t* globalSize, cl_mem currentDepth, int camera, cl_mem previousColours,
                                   cl_mem previousDepths, cl_mem forwardFlow, cl_mem backwardFlow, float flowScale,
                                   cl_mem colourCache, cl_mem depthCache, int queue)
{
    KernelArguments args(*this, updateOcclusionCacheKernel, "Kernels::updateOcclusionCache");
    args << currentDepth << camera << previousColours << previousDepths << forwardFlow << backwardFlow << flowScale
         << colourCache << depthCache;
    args.launch(queue, 2, globalSize);
}

void Kernels::verifyFlow(const size_t* globalSize, cl_mem forward, cl_mem backward, cl_mem validity, int tolerance,
                         int queue)
{
    KernelArguments args(*this, verifyFlowKernel, "Kernels::verifyFlow");
    args << forward << backward << validity << tolerance;
    args.launch(queue, 2, globalSize);
}

void Kernels::verifyRemap(const size_t* globalSize, cl_mem remapped, cl_mem a, cl_mem b, cl_mem verification, int queue)
{
    KernelArguments args(*this, verifyRemapKernel, "Kernels::verifyRemap");
    args << remapped << a << b << verification;
    args.launch(queue, 2, globalSize);
}

void Kernels::warpedFisheyeImage(const size_t* globalSize, cl_mem image, cl_mem flow, cl_mem mask, cl_mem buffer,
                                 const LensDescriptor& lens, const PixelRange& range, float scale, float direction,
                                 const Any8& offset, const cl_float2& viewSize, const Any8& margins, float yaw,
                                 float pitch, float roll, int queue, const size_t* window)
{
    KernelArguments args(*this, warpedFisheyeImageKernel, "warpedFisheyeImage 1");
    args << image << flow << mask << buffer << lens << range << scale << direction << offset << viewSize << margins
         << rotationQuaternion(yaw, pitch, roll) << cl_int(1);
    // Its groups decide together whether any of their pixels can land in the band; it bounds
    // itself by the view size, so the size may be rounded up to whole groups. A window of source
    // pixels starts the groups at its corner; the kernel takes its pixel from the global id.
    const TileGroup group = tileGroup(warpedFisheyeImageKernel, window != nullptr ? window + 2 : globalSize, true);
    const size_t firstItem[2] = {window != nullptr ? window[0] : 0, window != nullptr ? window[1] : 0};
    args.launch(queue, 2, group.global, group.localSize(), firstItem);
    args.rebindFrom(12);
    args.relabel("warpedFisheyeImage 2");
    args << cl_int(0);
    args.launch(queue, 2, group.global, group.localSize(), firstItem);
}

void Kernels::warpedPartialSphericalImage(const size_t* globalSize, cl_mem image, cl_mem flow, cl_mem mask,
                                          cl_mem buffer, const LensDescriptor& lens, int panoramaWidth,
                                          int panoramaHeight, const Any8& origin, const Any8& share,
                                          const Any8& margins, float yaw, float pitch, float roll, int queue)
{
    KernelArguments args(*this, warpedPartialSphericalImageKernel, "warpedPartialSphericalImageKernel 1");
    args << image << flow << mask << buffer << lens << panoramaWidth << panoramaHeight << origin << share << margins
         << rotationQuaternion(yaw, pitch, roll) << cl_int(1);
    args.launch(queue, 2, globalSize);
    args.rebindFrom(11);
    args.relabel("warpedPartialSphericalImageKernel 2");
    args << cl_int(0);
    args.launch(queue, 2, globalSize);
}

void Kernels::applyFlow(const size_t* globalSize, cl_mem imageA, cl_mem imageB, cl_mem output, cl_mem flowA,
                        float factorA, cl_mem flowB, float factorB, int queue)
{
    const QString label = QStringLiteral("Kernels::applyFlow");
    const auto size = [](cl_mem image, cl_image_info what) {
        size_t value = 0;
        clGetImageInfo(image, what, sizeof(value), &value, nullptr);
        return static_cast<float>(value);
    };
    // A flow whose size cannot be read would divide by zero.
    const float flowSizes[4] = {size(flowA, CL_IMAGE_WIDTH), size(flowA, CL_IMAGE_HEIGHT), size(flowB, CL_IMAGE_WIDTH),
                                size(flowB, CL_IMAGE_HEIGHT)};
    for (float s : flowSizes) {
        checkStitcherCondition(s > 0.0f, label);
    }
    const cl_float2 scaleA = {{size(imageA, CL_IMAGE_WIDTH) / flowSizes[0] * factorA,
                               size(imageA, CL_IMAGE_HEIGHT) / flowSizes[1] * factorA}};
    const cl_float2 scaleB = {{size(imageB, CL_IMAGE_WIDTH) / flowSizes[2] * factorB,
                               size(imageB, CL_IMAGE_HEIGHT) / flowSizes[3] * factorB}};
    const size_t bytes = globalSize[0] * globalSize[1] * 8;
    // The scratch buffers go back to the cache however the launches end.
    struct Scratch
    {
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
    clearBuffer(globalSize, scratch.first, 2, 0, queue);
    clearBuffer(globalSize, scratch.second, 2, 0, queue);
    KernelArguments args(*this, applyFlowKernel, "Kernels::applyFlow");
    args << imageA << flowA << flowB << scratch.first << scaleA;
    args.launch(queue, 2, globalSize);
    KernelArguments b(*this, applyFlowKernel, "Kernels::applyFlow");
    b << imageB << flowB << flowA << scratch.second << scaleB;
    b.launch(queue, 2, globalSize);
    KernelArguments c(*this, normalizeScatterImageKernel, "Kernels::applyFlow");
    c << scratch.first << scratch.second << output;
    c.launch(queue, 2, globalSize);
}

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
    KernelArguments args(*this, imageChangeDetectKernel, "Kernels::imageChangeDetect");
    const cl_int window[4] = {sizeArg(globalSize[0]), 0, sizeArg(globalSize[1]), 0};
    if (!args.recording()) {
        checkStitcherError(
            clEnqueueWriteBuffer(queues[0], buffer, CL_TRUE, 0, sizeof(window), window, 0, nullptr, nullptr),
            QStringLiteral("clEnqueueWriteBuffer"), QString());
    }
    args << a << b << destination << buffer << threshold;
    args.launch(queue, 2, globalSize);
    if (!args.recording()) {
        checkStitcherError(clEnqueueReadBuffer(queues[0], buffer, CL_TRUE, 0, 16, result, 0, nullptr, nullptr),
                           QStringLiteral("clEnqueueReadBuffer"), QString());
    }
}

void Kernels::reverseRotatedFisheyeImageArray(const size_t* globalSize, cl_mem depthMap, cl_mem layers, int layer,
                                              const LensDescriptor& lens, const cl_float4& window, float yaw,
                                              float pitch, float roll, int queue)
{
    const float w = static_cast<float>(globalSize[0]);
    const float h = static_cast<float>(globalSize[1]);
    struct Window
    {
        float x;
        float y;
        cl_int width;
        cl_int height;
    };
    const Window record{w * window.s[0], h * window.s[1], static_cast<cl_int>(w * window.s[2]),
                        static_cast<cl_int>(h * window.s[3])};
    const size_t size[2] = {static_cast<size_t>(w * window.s[2]), static_cast<size_t>(h * window.s[3])};
    KernelArguments args(*this, reverseRotatedFisheyeImageArrayKernel, "Kernels::reverseRotatedFisheyeImageArray");
    args << depthMap << layers << lens << record << layer << inverseRotationQuaternion(yaw, pitch, roll);
    args.launch(queue, 2, size);
}

void Kernels::refineFisheyeFlowDirection(const size_t* globalSize, const LensDescriptor& lens, cl_mem warpFlow,
                                         float left, float right, float bottom, float top, float counterFlowX,
                                         float counterFlowY, float accuracyLimit, const float (&baseline)[3],
                                         cl_mem destination, int queue)
{
    KernelArguments args(*this, refineFisheyeFlowDirectionKernel, "Kernels::refineFisheyeFlowDirection");
    const cl_float4 direction = {{baseline[0], baseline[1], baseline[2], 0.0f}};
    args << warpFlow << left << right << bottom << top << cl_float2{{counterFlowX, counterFlowY}} << accuracyLimit
         << direction << destination << lens;
    args.launch(queue, 2, globalSize);
}
