// The wrappers whose kernels come with the code that first calls them. Each binds its table's
// arguments in order; until its kernel is written the launch fails with the kernel's status.
#include "KernelArguments.h"
#include "Kernels.h"
#include "ResourceManager.h"
#include "StitcherException.h"

#include <cstring>

void Kernels::applyAdjointLinearOperator(const size_t* globalSize, float p1, cl_mem p2, cl_mem p3, int p4, int p5,
                                         int p6, int p7, float p8, float p9, float p10, int p11, int p12, cl_mem p13,
                                         cl_mem p14, cl_mem p15, cl_mem p16, int queue)
{
    KernelArguments a(*this, iteration_applyAdjointLinearOperator2Kernel, "Kernels::applyAdjointLinearOperator");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7 << cl_float2{{p8, p9}} << p10 << p11 << p12 << p13 << p14 << p15
      << sizeArg(globalSize[0]) << sizeArg(globalSize[1]) << p16;
    const size_t rounded[2] = {((globalSize[0] - 1) - ((globalSize[0] - 1) & 63)) + 64, globalSize[1]};
    const size_t local[2] = {64, 1};
    a.enqueue(queue, 2, rounded, local);
    checkStitcherError(a.status, QStringLiteral("Kernels::applyAdjointLinearOperator"), QString());
}

void Kernels::applyFlowReverse(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int queue)
{
    KernelArguments a(*this, applyFlowReverseKernel, "Kernels::applyFlowReverse");
    a << p1 << p2 << p3;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::applyFlowReverse"), QString());
}

void Kernels::applyLinearOperator(const size_t* globalSize, float p1, cl_mem p2, int p3, int p4, cl_mem p5, cl_mem p6,
                                  int queue)
{
    KernelArguments a(*this, iteration_applyLinearOperator2Kernel, "Kernels::applyLinearOperator");
    a << p1 << p2 << p3 << p4 << p5 << p6 << sizeArg(globalSize[0]) << sizeArg(globalSize[1]);
    const size_t rounded[2] = {((globalSize[0] - 1) - ((globalSize[0] - 1) & 63)) + 64, globalSize[1]};
    const size_t local[2] = {64, 1};
    a.enqueue(queue, 2, rounded, local);
    checkStitcherError(a.status, QStringLiteral("Kernels::applyLinearOperator"), QString());
}

void Kernels::applyLinearOperator_S(const size_t* globalSize, float p1, cl_mem p2, int p3, int p4, cl_mem p5, cl_mem p6,
                                    cl_mem p7, int queue)
{
    KernelArguments a(*this, iteration_applyLinearOperator2_SKernel, "Kernels::applyLinearOperator_S");
    a << p1 << p2 << p3 << p4 << p5 << p6 << sizeArg(globalSize[0]) << sizeArg(globalSize[1]) << p7;
    const size_t rounded[2] = {((globalSize[0] - 1) - ((globalSize[0] - 1) & 63)) + 64, globalSize[1]};
    const size_t local[2] = {64, 1};
    a.enqueue(queue, 2, rounded, local);
    checkStitcherError(a.status, QStringLiteral("Kernels::applyLinearOperator_S"), QString());
}

void Kernels::applyWarpImage(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int queue)
{
    KernelArguments a(*this, applyWarpImageKernel, "Kernels::applyWarpImage");
    a << p1 << p2 << p3;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::applyWarpImage"), QString());
}

void Kernels::averageFlowFilter(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5,
                                cl_mem p6, cl_mem p7, cl_mem p8, cl_mem p9, cl_mem p10, int queue)
{
    KernelArguments a(*this, averageFlowFilterKernel, "Kernels::averageFlowFilter");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7 << p8 << p9 << p10;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::averageFlowFilter"), QString());
}

void Kernels::backgroundChangeFilter(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, float p4, int queue)
{
    KernelArguments a(*this, backgroundChangeFilterKernel, "Kernels::backgroundChangeFilter");
    a << p1 << p2 << p3 << p4;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::backgroundChangeFilter"), QString());
}

void Kernels::changeAreaMask(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, int queue)
{
    KernelArguments a(*this, changeAreaMaskKernel, "Kernels::changeAreaMask");
    a << p1 << p2 << p3 << p4;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::changeAreaMask"), QString());
}

void Kernels::changeFilter(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5, cl_mem p6,
                           cl_mem p7, cl_mem p8, cl_mem p9, cl_mem p10, float p11, int queue)
{
    KernelArguments a(*this, changeFilterKernel, "Kernels::changeFilter");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7 << p8 << p9 << p10 << p11;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::changeFilter"), QString());
}

void Kernels::copyBuffer(cl_kernel kernel, const size_t* globalSize, cl_mem p1, cl_mem p2, int p3, int queue)
{
    KernelArguments a(*this, kernel, "Kernels::copyBuffer");
    a << p1 << p2 << p3;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::copyBuffer"), QString());
}

void Kernels::combineImagesSideBySide(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int queue)
{
    KernelArguments a(*this, combineImagesSideBySideKernel, "Kernels::combineImagesSideBySide");
    a << p1 << p2 << p3;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::combineImagesSideBySide"), QString());
}

void Kernels::combineImagesTopBottom(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int queue)
{
    KernelArguments a(*this, combineImagesTopBottomKernel, "Kernels::combineImagesTopBottom");
    a << p1 << p2 << p3;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::combineImagesTopBottom"), QString());
}

void Kernels::combineTransforms(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5,
                                int queue)
{
    KernelArguments a(*this, combineTransformsKernel, "Kernels::combineTransforms");
    a << p1 << p2 << p3 << p4 << p5;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::combineTransforms"), QString());
}

void Kernels::compareImages(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int queue)
{
    KernelArguments a(*this, compareImagesKernel, "compareImages");
    a << p1 << p2 << p3;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("compareImages"), QString());
}

void Kernels::computeBilateralFilter(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, float p4, float p5,
                                     float p6, float p7, int p8, int p9, int queue)
{
    KernelArguments a(*this, computeBilateralFilterKernel, "Kernels::computeBilateralFilter");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7 << p8 << p9;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::computeBilateralFilter"), QString());
}

void Kernels::computeMapping(const size_t* globalSize, cl_mem p1, cl_mem p2, int p3, int p4, cl_mem p5, int queue)
{
    KernelArguments a(*this, computeMappingKernel, "Kernels::computeMapping");
    a << p1 << p2 << p3 << p4 << p5;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::computeMapping"), QString());
}

void Kernels::computeSeamDistortion(const size_t* globalSize, cl_mem p1, cl_mem p2, int p3, int p4, cl_mem p5,
                                    int queue)
{
    KernelArguments a(*this, computeSeamDistortionKernel, "Kernels::computeSeamDistortion");
    a << p1 << p2 << p3 << p4 << p5;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::computeSeamDistortion"), QString());
}

void Kernels::computeSphericalToFisheyeLUT(const size_t* globalSize, cl_mem p1, const LensDescriptor& p2,
                                           const cl_float2& p3, const cl_float2& p4, const Any8& p5, float p6, float p7,
                                           float p8, float p9, float p10, float p11, float p12, float p13, int p14,
                                           int queue)
{
    if (p14 != 0) {
        checkStitcherError(-9999, QStringLiteral("Kernels::computeSphericalToFisheyeLUT"),
                           QStringLiteral("Not supported Spherical to FIsheye LUT for seam Convergence "));
    }
    KernelArguments a(*this, computeSphericalToFisheyeLUTKernel, "Kernels::computeSphericalToFisheyeLUT");
    a << p1 << p2 << p3 << p4 << p5 << rotationQuaternion(p6, p7, p8) << p9 << p10 << rotationQuaternion(p11, p12, p13);
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::computeSphericalToFisheyeLUT"), QString());
}

void Kernels::computeTransform(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int p4, int p5, cl_mem p6,
                               cl_mem p7, cl_mem p8, int queue)
{
    KernelArguments a(*this, computeTransformKernel, "Kernels::computeTransform");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7 << p8;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::computeTransform"), QString());
}

void Kernels::computeTransforms(const size_t* globalSize, cl_mem p1, int p2, int p3, cl_mem p4, int queue)
{
    KernelArguments a(*this, computeTransformsKernel, "Kernels::computeTransforms");
    a << p1 << p2 << p3 << p4;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::computeTransforms"), QString());
}

void Kernels::depthCorrelation(const size_t* globalSize, cl_mem p1, int p2, cl_mem p3, cl_mem p4, cl_mem p5, int p6,
                               float p7, cl_mem p8, int queue)
{
    KernelArguments a(*this, depthCorrelationKernel, "Kernels::depthCorrelation");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7 << p8;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::depthCorrelation"), QString());
}

void Kernels::depthCorrelationFilter(const size_t* globalSize, cl_mem p1, int p2, cl_mem p3, cl_mem p4, float p5,
                                     cl_mem p6, int queue)
{
    KernelArguments a(*this, depthCorrelationFilterKernel, "Kernels::depthCorrelationFilter");
    a << p1 << p2 << p3 << p4 << p5 << p6;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::depthCorrelationFilter"), QString());
}

void Kernels::distortedFisheye(const size_t* globalSize, cl_mem p1, cl_mem p2, float p3, float p4, cl_mem p5, int queue)
{
    KernelArguments a(*this, distortedFisheyeKernel, "Kernels::distortedFisheye");
    a << p1 << p2 << p3 << p4 << p5;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::distortedFisheye"), QString());
}

void Kernels::distortionFisheyeMask(const size_t* globalSize, const cl_float4& p1, const LensDescriptor& p2, float p3,
                                    cl_mem p4, int p5, float p6, float p7, float p8, float p9, float p10, cl_mem p11,
                                    int queue)
{
    KernelArguments a(*this, distortionFisheyeMaskKernel, "Kernels::distortionFisheyeMask");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7 << rotationQuaternion(p8, p9, p10) << p11;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::distortionFisheyeMask"), QString());
}

void Kernels::distortionInterpolateMask(const size_t* globalSize, const cl_float4& p1, const cl_float4& p2,
                                        const LensDescriptor& p3, float p4, cl_mem p5, int p6, float p7, float p8,
                                        float p9, float p10, float p11, cl_mem p12, int queue)
{
    KernelArguments a(*this, distortionInterpolateMaskKernel, "Kernels::distortionInterpolateMask");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7 << p8 << rotationQuaternion(p9, p10, p11) << p12;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::distortionInterpolateMask"), QString());
}

void Kernels::edgeFilter(const size_t* globalSize, cl_mem p1, cl_mem p2, int queue, const size_t* origin)
{
    KernelArguments a(*this, edgeFilterKernel, "Kernels::edgeFilter");
    a << p1 << p2;
    a.enqueue(queue, 2, globalSize, nullptr, origin);
    checkStitcherError(a.status, QStringLiteral("Kernels::edgeFilter"), QString());
}

void Kernels::fastBlur(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5, cl_mem p6,
                       float p7, float p8, float p9, float p10, float p11, float p12, cl_mem p13, int queue)
{
    KernelArguments a(*this, fastBlurKernel, "Kernels::fastBlur");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7 << p8 << p9 << p10 << p11 << p12 << p13;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::fastBlur"), QString());
}

void Kernels::finalizeTransformedWarps(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5,
                                       cl_mem p6, cl_mem p7, cl_mem p8, cl_mem p9, int queue)
{
    KernelArguments a(*this, finalizeTransformedWarpsKernel, "Kernels::finalizeTransformedWarps");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7 << p8 << p9;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::finalizeTransformedWarps"), QString());
}

void Kernels::floatconvert2image(const size_t* globalSize, cl_mem p1, cl_mem p2, int queue)
{
    KernelArguments a(*this, floatconvert2imageKernel, "Kernels::floatconvert2image");
    a << p1 << p2;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::floatconvert2image"), QString());
}

void Kernels::flowFilter(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, int queue)
{
    KernelArguments a(*this, flowFilterKernel, "Kernels::flowFilter");
    a << p1 << p2 << p3 << p4;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::flowFilter"), QString());
}

void Kernels::flowToDepth(const size_t* globalSize, cl_mem p1, cl_mem p2, const LensDescriptor& p3,
                          const LensDescriptor& p4, float p5, float p6, int p7, const cl_float4& p8,
                          const cl_float4& p9, const cl_float4& p10, cl_mem p11, int queue)
{
    KernelArguments a(*this, flowToDepthKernel, "Kernels::flowToDepth");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7 << p8 << p9 << p10 << p11;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::flowToDepth"), QString());
}

void Kernels::fuseBackground(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5, cl_mem p6,
                             int queue)
{
    KernelArguments a(*this, fuseBackgroundKernel, "Kernels::fuseBackground");
    a << p1 << p2 << p3 << p4 << p5 << p6;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::fuseBackground"), QString());
}

void Kernels::fuseDepths(const size_t* globalSize, cl_mem p1, cl_mem p2, int queue)
{
    KernelArguments a(*this, fuseDepthsKernel, "Kernels::fuseDepths");
    a << p1 << p2;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::fuseDepths"), QString());
}

void Kernels::gradientBlend(const size_t* globalSize, cl_mem p1, cl_mem p2, const Record32& p3, cl_mem p4, int queue)
{
    KernelArguments a(*this, gradientBlendKernel, "Kernels::gradientBlend");
    a << p1 << p2 << p3 << p4;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::gradientBlend"), QString());
}

void Kernels::gradientBlendHorizontal(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, const cl_float2& p4,
                                      int queue)
{
    KernelArguments a(*this, gradientBlendHorizontalKernel, "Kernels::gradientBlendHorizontal");
    a << p1 << p2 << p3 << p4;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::gradientBlendHorizontal"), QString());
}

void Kernels::imageconvert2float(const size_t* globalSize, cl_mem p1, cl_mem p2, int queue)
{
    KernelArguments a(*this, imageconvert2floatKernel, "Kernels::imageconvert2float");
    a << p1 << p2;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::imageconvert2float"), QString());
}

void Kernels::inpaint(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int queue)
{
    KernelArguments a(*this, inpaintKernel, "Kernels::inpaint");
    a << p1 << p2 << p3;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::inpaint"), QString());
}

void Kernels::interpolateMask(const size_t* globalSize, cl_mem p1, cl_mem p2, float p3, int p4, int queue)
{
    KernelArguments a(*this, interpolateMaskKernel, "Kernels::interpolateMask");
    a << p1 << p2 << p3 << p4;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::interpolateMask"), QString());
    copyPixels(globalSize, p2, p1, 1.0f, 0, 0, 0, 0, queue);
    checkStitcherError(a.status, QStringLiteral("Kernels::interpolateMask"), QString());
}

void Kernels::interpolatedFisheyeImage(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5,
                                       float p6, float p7, float p8, float p9, float p10, int queue)
{
    KernelArguments a(*this, interpolatedFisheyeImageKernel, "Kernels::interpolatedFisheyeImage");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7 << p8 << p9 << p10;
    const size_t rounded[2] = {(((globalSize[0] - 1) >> 4) + 1) << 4, (((globalSize[1] - 1) >> 4) + 1) << 4};
    const size_t local[2] = {16, 16};
    a.enqueue(queue, 2, rounded, local);
    checkStitcherError(a.status, QStringLiteral("Kernels::interpolatedFisheyeImage"), QString());
}

void Kernels::interpolationFisheyeMask(const size_t* globalSize, const cl_float4& p1, float p2, cl_mem p3, int queue)
{
    KernelArguments a(*this, interpolationFisheyeMaskKernel, "Kernels::interpolationFisheyeMask");
    a << p1 << p2 << p3;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::interpolationFisheyeMask"), QString());
}

void Kernels::interpolationSingleFisheyeMask(cl_kernel kernel, const size_t* globalSize, const cl_float4& p1,
                                             const cl_float4& p2, float p3, cl_mem p4, int queue)
{
    KernelArguments a(*this, kernel, "Kernels::interpolationSingleFisheyeMask");
    a << p1 << p2 << p3 << p4;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::interpolationSingleFisheyeMask"), QString());
}

void Kernels::interpolationSphericalMask(const size_t* globalSize, const cl_float4& p1, cl_mem p2, int queue)
{
    KernelArguments a(*this, interpolationSphericalMaskKernel, "Kernels::interpolationSphericalMask");
    a << p1 << p2;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::interpolationSphericalMask"), QString());
}

void Kernels::inverseGammaCorrection(const size_t* globalSize, cl_mem p1, cl_mem p2, int queue)
{
    KernelArguments a(*this, inverseGammaCorrectionKernel, "Kernels::inverseGammaCorrection");
    a << p1 << p2;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::inverseGammaCorrection"), QString());
}

void Kernels::jointBilateralFilter(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5,
                                   int p6, int p7, int p8, float p9, int queue, const size_t* window)
{
    KernelArguments a(*this, jointBilateralFilterKernel, "Kernels::jointBilateralFilter");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7 << p8 << p9;
    if (window != nullptr && window[0] % bilateralRun != 0) {
        a.status |= CL_INVALID_GLOBAL_OFFSET;
    }
    // Its groups share their windows' pixels in local tiles. Square groups: at the panorama's
    // window step of 3 a 32 x 8 pixel group's tiles are nine times its size, a 32 x 32 group's
    // under four. A window starts the groups at its corner (the kernel counts in runs).
    const TileGroup group = bilateralGroup(window != nullptr ? window + 2 : globalSize);
    const size_t offset[2] = {window != nullptr ? window[0] / bilateralRun : 0, window != nullptr ? window[1] : 0};
    a.enqueue(queue, 2, group.global, group.localSize(), offset);
    checkStitcherError(a.status, QStringLiteral("Kernels::jointBilateralFilter"), QString());
}

void Kernels::laplacian(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int queue)
{
    KernelArguments a(*this, laplacianKernel, "Kernels::laplacian");
    a << p1 << p2 << p3;
    a.enqueue(queue, 2, globalSize);
    copyPixels(globalSize, p3, p2, 1.0f, 0, 0, 0, 0, queue);
    checkStitcherError(a.status, QStringLiteral("Kernels::laplacian"), QString());
}

void Kernels::laplacianSum(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int queue)
{
    KernelArguments a(*this, laplacianSumKernel, "Kernels::laplacianSum");
    a << p1 << p2 << p3;
    a.enqueue(queue, 2, globalSize);
    copyPixels(globalSize, p3, p2, 1.0f, 0, 0, 0, 0, queue);
    checkStitcherError(a.status, QStringLiteral("Kernels::laplacianSum"), QString());
}

void Kernels::linearToLog(const size_t* globalSize, cl_mem p1, cl_mem p2, int queue)
{
    KernelArguments a(*this, linearToLogKernel, "Kernels::linearToLog");
    a << p1 << p2;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::linearToLog"), QString());
}

void Kernels::logToLinear(const size_t* globalSize, cl_mem p1, cl_mem p2, int queue)
{
    KernelArguments a(*this, logToLinearKernel, "Kernels::logToLinear");
    a << p1 << p2;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::logToLinear"), QString());
}

void Kernels::maskImage(cl_kernel kernel, const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int queue)
{
    KernelArguments a(*this, kernel, "Kernels::maskImage");
    a << p1 << p2 << p3;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::maskImage"), QString());
}

void Kernels::maskImage(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int queue)
{
    KernelArguments a(*this, maskImageKernel, "Kernels::maskImage");
    a << p1 << p2 << p3;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::maskImage"), QString());
}

void Kernels::medianBlur3x3(const size_t* globalSize, cl_mem p1, cl_mem p2, int queue)
{
    KernelArguments a(*this, medianBlur3x3Kernel, "Kernels::medianBlur3x3");
    a << p1 << p2;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::medianBlur3x3"), QString());
}

void Kernels::medianBlur(const size_t* globalSize, cl_mem p1, cl_mem p2, int queue)
{
    KernelArguments a(*this, medianBlurKernel, "Kernels::medianBlur");
    a << p1 << p2;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::medianBlur"), QString());
}

void Kernels::medianFlowFilter(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5,
                               cl_mem p6, cl_mem p7, cl_mem p8, cl_mem p9, cl_mem p10, int queue)
{
    KernelArguments a(*this, medianFlowFilterKernel, "Kernels::medianFlowFilter");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7 << p8 << p9 << p10;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::medianFlowFilter"), QString());
}

void Kernels::motionFilter(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5, cl_mem p6,
                           cl_mem p7, cl_mem p8, cl_mem p9, cl_mem p10, int p11, int queue)
{
    KernelArguments a(*this, motionFilterKernel, "Kernels::motionFilter");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7 << p8 << p9 << p10 << p11;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::motionFilter"), QString());
}

void Kernels::multiBandBlend(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, int queue)
{
    KernelArguments a(*this, multiBandBlendKernel, "Kernels::multiBandBlend");
    a << p1 << p2 << p3 << p4;
    a.enqueue(queue, 2, globalSize);
    copyPixels(globalSize, p4, p1, 1.0f, 0, 0, 0, 0, queue);
    checkStitcherError(a.status, QStringLiteral("Kernels::multiBandBlend"), QString());
}

void Kernels::overlay(cl_kernel kernel, const size_t* globalSize, cl_mem p1, cl_mem p2, const Record32& p3,
                      const cl_float2& p4, const cl_float2& p5, cl_mem p6, int queue)
{
    KernelArguments a(*this, kernel, "Kernels::overlay");
    a << p1 << p2 << p3 << p4 << p5 << p6;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::overlay"), QString());
}

void Kernels::reSize(const size_t* globalSize, cl_mem p1, cl_mem p2, int queue)
{
    KernelArguments a(*this, reSizeKernel, "Kernels::reSize");
    a << p1 << p2;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::reSize"), QString());
}

void Kernels::refineFlowDepth(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int p4, int p5, int p6,
                              cl_mem p7, int queue)
{
    KernelArguments a(*this, refineFlowDepthKernel, "Kernels::refineFlowDepth");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::refineFlowDepth"), QString());
}

void Kernels::refineFlowInpaint(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, int queue)
{
    KernelArguments a(*this, refineFlowInpaintKernel, "Kernels::refineFlowInpaint");
    a << p1 << p2 << p3 << p4;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::refineFlowInpaint"), QString());
}

void Kernels::remap(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5, int queue)
{
    KernelArguments a(*this, remapKernel, "Kernels::remap");
    a << p1 << p2 << p3 << p4 << p5;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::remap"), QString());
}

void Kernels::remapAccurate(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int queue)
{
    KernelArguments a(*this, remapAccurateKernel, "Kernels::remapAccurate");
    a << p1 << p2 << p3;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::remapAccurate"), QString());
}

void Kernels::remapShifts(const size_t* globalSize, cl_mem p1, cl_mem p2, int p3, int p4, cl_mem p5, int queue)
{
    KernelArguments a(*this, remapShiftsKernel, "Kernels::remapShifts");
    a << p1 << p2 << p3 << p4 << p5;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::remapShifts"), QString());
}

void Kernels::renderTwoLayerPanorama(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5,
                                     cl_mem p6, cl_mem p7, int p8, cl_mem p9, cl_mem p10, cl_mem p11, cl_mem p12,
                                     int queue)
{
    KernelArguments a(*this, renderTwoLayerPanoramaKernel, "Kernels::renderTwoLayerPanorama");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7 << p8 << p9 << p10 << p11 << p12;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::renderTwoLayerPanorama"), QString());
}

void Kernels::rgb2gray(const size_t* globalSize, cl_mem p1, cl_mem p2, float p3, int queue)
{
    KernelArguments a(*this, rgb2grayKernel, "Kernels::rgb2gray");
    a << p1 << p2 << p3;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::rgb2gray"), QString());
}

void Kernels::rgb2lab(const size_t* globalSize, cl_mem p1, cl_mem p2, int queue)
{
    KernelArguments a(*this, rgb2labKernel, "Kernels::rgb2lab");
    a << p1 << p2;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::rgb2lab"), QString());
}

void Kernels::rotatedFisheyeImage(const size_t* globalSize, cl_mem p1, cl_mem p2, const LensDescriptor& p3, float p4,
                                  float p5, float p6, int queue)
{
    KernelArguments a(*this, rotatedFisheyeImageKernel, "Kernels::rotatedFisheyeImage");
    a << p1 << p2 << p3 << rotationQuaternion(p4, p5, p6);
    // Its groups take their rays' Newton steps together; bounded by its destination, so the
    // global size may be rounded up to whole groups.
    const TileGroup group = tileGroup(rotatedFisheyeImageKernel, globalSize, true);
    a.enqueue(queue, 2, group.global, group.localSize());
    checkStitcherError(a.status, QStringLiteral("Kernels::rotatedFisheyeImage"), QString());
}

void Kernels::seamAreaFisheyeMask(const size_t* globalSize, const cl_float4& p1, const cl_float4& p2, float p3,
                                  cl_mem p4, int queue)
{
    KernelArguments a(*this, seamAreaFisheyeMaskKernel, "Kernels::seamAreaFisheyeMask");
    a << p1 << p2 << p3 << p4;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::seamAreaFisheyeMask"), QString());
}

void Kernels::solveEquation_initC0(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5,
                                   int p6, int p7, int queue)
{
    KernelArguments a(*this, solveEquation_initC0Kernel, "Kernels::solveEquation_initC0");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::solveEquation_initC0"), QString());
}

void Kernels::solveEquation_initC0_S(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5,
                                     int p6, int p7, int queue)
{
    KernelArguments a(*this, solveEquation_initC0_SKernel, "Kernels::solveEquation_initC0_S");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::solveEquation_initC0_S"), QString());
}

void Kernels::solveEquation_initMatrices1(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, float p4,
                                          cl_mem p5, int queue)
{
    KernelArguments a(*this, solveEquation_initMatrices1Kernel, "Kernels::solveEquation_initMatrices1");
    a << p1 << p2 << p3 << p4 << p5;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::solveEquation_initMatrices1"), QString());
}

void Kernels::solveEquation_initSCC(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, float p5,
                                    float p6, int p7, int p8, cl_mem p9, cl_mem p10, cl_mem p11, cl_mem p12, int queue)
{
    KernelArguments a(*this, solveEquation_initSCCKernel, "Kernels::solveEquation_initSCC");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7 << p8 << p9 << p10 << p11 << p12;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::solveEquation_initSCC"), QString());
}

void Kernels::spatialFilterDepths(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int p4, int queue)
{
    KernelArguments a(*this, spatialFilterDepthsKernel, "Kernels::spatialFilterDepths");
    a << p1 << p2 << p3 << p4;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::spatialFilterDepths"), QString());
}

void Kernels::temporalFlowFilter(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5,
                                 const cl_float4& p6, float p7, cl_mem p8, int queue)
{
    KernelArguments a(*this, temporalFlowFilterKernel, "Kernels::temporalFlowFilter");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7 << p8;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::temporalFlowFilter"), QString());
}

void Kernels::twoBandBlending(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5,
                              const Any8& p6, const Any8& p7, const cl_int2& p8, int p9, int p10, int p11, int p12,
                              int queue)
{
    KernelArguments a(*this, twoBandBlendingKernel, "Kernels::twoBandBlending");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7 << p8 << p9 << p10 << p11 << p12;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::twoBandBlending"), QString());
}

void Kernels::twoBandsTopBottom(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5,
                                const Any8& p6, const Any8& p7, const cl_int2& p8, int p9, int p10, int p11,
                                const Record32& p12, int p13, int queue)
{
    KernelArguments a(*this, twoBandsTopBottomKernel, "Kernels::twoBandsTopBottom");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7 << p8 << p9 << p10 << p11 << p12 << p13;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::twoBandsTopBottom"), QString());
}

void Kernels::updateBackground(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, cl_mem p5,
                               cl_mem p6, cl_mem p7, int queue)
{
    KernelArguments a(*this, updateBackgroundKernel, "Kernels::updateBackground");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::updateBackground"), QString());
}

void Kernels::updateOcclusionCache(const size_t* globalSize, cl_mem p1, int p2, cl_mem p3, cl_mem p4, cl_mem p5,
                                   cl_mem p6, float p7, cl_mem p8, cl_mem p9, int queue)
{
    KernelArguments a(*this, updateOcclusionCacheKernel, "Kernels::updateOcclusionCache");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7 << p8 << p9;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::updateOcclusionCache"), QString());
}

void Kernels::verifyFlow(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int p4, int queue)
{
    KernelArguments a(*this, verifyFlowKernel, "Kernels::verifyFlow");
    a << p1 << p2 << p3 << p4;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::verifyFlow"), QString());
}

void Kernels::verifyRemap(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4, int queue)
{
    KernelArguments a(*this, verifyRemapKernel, "Kernels::verifyRemap");
    a << p1 << p2 << p3 << p4;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::verifyRemap"), QString());
}

void Kernels::warpedFisheyeImage(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4,
                                 const LensDescriptor& p5, const PixelRange& p6, float p7, float p8, const Any8& p9,
                                 const cl_float2& p10, const Any8& p11, float p12, float p13, float p14, int queue,
                                 const size_t* window)
{
    KernelArguments a(*this, warpedFisheyeImageKernel, "warpedFisheyeImage 1");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7 << p8 << p9 << p10 << p11 << rotationQuaternion(p12, p13, p14)
      << cl_int(1);
    // Its groups decide together whether any of their pixels can land in the band; it bounds
    // itself by the view size, so the size may be rounded up to whole groups. A window of source
    // pixels starts the groups at its corner; the kernel takes its pixel from the global id.
    const TileGroup group = tileGroup(warpedFisheyeImageKernel, window != nullptr ? window + 2 : globalSize, true);
    const size_t offset[2] = {window != nullptr ? window[0] : 0, window != nullptr ? window[1] : 0};
    a.enqueue(queue, 2, group.global, group.localSize(), offset);
    checkStitcherError(a.status, QStringLiteral("warpedFisheyeImage 1"), QString());
    a.rebindFrom(12);
    a.relabel("warpedFisheyeImage 2");
    a << cl_int(0);
    a.enqueue(queue, 2, group.global, group.localSize(), offset);
    checkStitcherError(a.status, QStringLiteral("warpedFisheyeImage 2"), QString());
}

void Kernels::warpedPartialSphericalImage(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, cl_mem p4,
                                          const LensDescriptor& p5, int p6, int p7, const Any8& p8, const Any8& p9,
                                          const Any8& p10, float p11, float p12, float p13, int queue)
{
    KernelArguments a(*this, warpedPartialSphericalImageKernel, "warpedPartialSphericalImageKernel 1");
    a << p1 << p2 << p3 << p4 << p5 << p6 << p7 << p8 << p9 << p10 << rotationQuaternion(p11, p12, p13) << cl_int(1);
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("warpedPartialSphericalImageKernel 1"), QString());
    a.rebindFrom(11);
    a.relabel("warpedPartialSphericalImageKernel 2");
    a << cl_int(0);
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("warpedPartialSphericalImageKernel 2"), QString());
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
    KernelArguments a(*this, applyFlowKernel, "Kernels::applyFlow");
    a << imageA << flowA << flowB << scratch.first << scaleA;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, label, QString());
    KernelArguments b(*this, applyFlowKernel, "Kernels::applyFlow");
    b << imageB << flowB << flowA << scratch.second << scaleB;
    b.enqueue(queue, 2, globalSize);
    checkStitcherError(b.status, label, QString());
    KernelArguments c(*this, normalizeScatterImageKernel, "Kernels::applyFlow");
    c << scratch.first << scratch.second << output;
    c.enqueue(queue, 2, globalSize);
    checkStitcherError(c.status, label, QString());
}

void Kernels::imageChangeDetect(const size_t* globalSize, cl_mem p1, cl_mem p2, cl_mem p3, int p4, void* result,
                                int queue)
{
    cl_int status = CL_SUCCESS;
    cl_mem buffer = ResourceManager::createBuffer(context, CL_MEM_READ_WRITE, 16, nullptr, &status, "Buffer");
    // Given back however the launch ends.
    struct GiveBack
    {
        cl_mem mem;
        ~GiveBack() { ResourceManager::releaseMemObject(mem); }
    } giveBack{buffer};
    KernelArguments a(*this, imageChangeDetectKernel, "Kernels::imageChangeDetect");
    const cl_int window[4] = {sizeArg(globalSize[0]), 0, sizeArg(globalSize[1]), 0};
    if (!a.recording()) {
        checkStitcherError(
            clEnqueueWriteBuffer(queues[0], buffer, CL_TRUE, 0, sizeof(window), window, 0, nullptr, nullptr),
            QStringLiteral("clEnqueueWriteBuffer"), QString());
    }
    a << p1 << p2 << p3 << buffer << p4;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::imageChangeDetect"), QString());
    if (!a.recording()) {
        checkStitcherError(clEnqueueReadBuffer(queues[0], buffer, CL_TRUE, 0, 16, result, 0, nullptr, nullptr),
                           QStringLiteral("clEnqueueReadBuffer"), QString());
    }
}

void Kernels::reverseRotatedFisheyeImageArray(const size_t* globalSize, cl_mem p1, cl_mem p2, int p3,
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
    KernelArguments a(*this, reverseRotatedFisheyeImageArrayKernel, "Kernels::reverseRotatedFisheyeImageArray");
    a << p1 << p2 << lens << record << p3 << inverseRotationQuaternion(yaw, pitch, roll);
    a.enqueue(queue, 2, size);
    checkStitcherError(a.status, QStringLiteral("Kernels::reverseRotatedFisheyeImageArray"), QString());
}

void Kernels::refineFisheyeFlowDirection(const size_t* globalSize, const LensDescriptor& lens, cl_mem p2, float p3,
                                         float p4, float p5, float p6, float p7, float p8, float p9,
                                         const float (&p10)[3], cl_mem p11, int queue)
{
    KernelArguments a(*this, refineFisheyeFlowDirectionKernel, "Kernels::refineFisheyeFlowDirection");
    const cl_float4 direction = {{p10[0], p10[1], p10[2], 0.0f}};
    a << p2 << p3 << p4 << p5 << p6 << cl_float2{{p7, p8}} << p9 << direction << p11 << lens;
    a.enqueue(queue, 2, globalSize);
    checkStitcherError(a.status, QStringLiteral("Kernels::refineFisheyeFlowDirection"), QString());
}
