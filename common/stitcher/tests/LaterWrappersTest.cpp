/*
 * Checks the launch wrappers of the shared Kernels set and of the classes built around it. The
 * first two tests hang a vector on k.recorder, call wrappers and compare what was recorded:
 * labels, argument sizes and values, work sizes and the number of launches. The third records
 * nothing and makes wrappers fail, through a nulled kernel handle, an unsupported choice or a
 * queue index out of range, then expects a StitcherException and the quoted label among the
 * captured messages. Since the kernel set is shared, a recorder or handle changed for one check
 * has to be put back before the next check relies on it.
 */
#include "BandPyramid.h"
#include "DepthCreator.h"
#include "FastBlur.h"
#include "FisheyeFlowEstimator.h"
#include "FlowCreator.h"
#include "FlowEstimator.h"
#include "FlowFilter.h"
#include "FlowFilterBackground.h"
#include "FlowUpscaler.h"
#include "GaussianBlur.h"
#include "KernelTestSupport.h"
#include "MessageCapture.h"
#include "PanoramaWriter.h"
#include "SeamConvergence.h"
#include "SphericalStereoPanorama.h"
#include "StitcherException.h"

#include <functional>

// The wrappers whose kernels come later bind their arguments already; recorded, each launch
// carries the argument sizes of its row, whatever the kernel's code will be.
namespace {

// One wrapper call with what its first launch must look like. A wrapper that launches several
// kernels is still described by a single row, because only launch 0 is compared.
struct LaterRow
{
    // The lambdas capture the fixture and the test's locals by reference, so a row can only be
    // called while the test that built it is still running.
    std::function<void()> call;
    // Must equal the recorded label exactly. It is not always the qualified name of the wrapper:
    // compareImages has no class prefix, and a wrapper of two passes numbers them, as in
    // "warpedFisheyeImage 1".
    const char* label;
    // Sizes in bytes, in the order of the kernel's arguments. That order and count can differ from
    // the wrapper's parameters, since a wrapper may reorder values, pack several into one vector
    // or add some of its own.
    std::vector<size_t> sizes;
};

// Supplies one value of each argument kind, so that a row can be written as a short call. What the
// values mean hardly matters to the size checks; their types do.
class LaterWrappers : public testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come before the image is made, because TestImage is created from the kernel set.
        IXA_REQUIRE_KERNELS();
        image = std::make_unique<TestImage>(k, 16, 16, cl_image_format{CL_RGBA, CL_FLOAT});
        m = image->mem;
    }
    // A reference to the set that the tests share, not a copy. Whatever a test changes in it, such
    // as the recorder or a kernel handle, outlasts the fixture.
    Kernels& k = *SharedKernels::get();
    std::unique_ptr<TestImage> image;
    // A copy of the handle held by image, used for nearly every memory argument. A cl_mem argument
    // is bound as the handle itself, so it counts 8 bytes in a 64-bit build whatever the image's
    // dimensions or format are.
    cl_mem m = nullptr;
    const size_t g[2] = {16, 16};
    const cl_float2 f2 = {{1, 2}};
    const cl_int2 i2 = {{1, 2}};
    // Takes 8 bytes as an argument, the same as f2, i2 and a memory handle. The size check
    // therefore cannot notice two of these being swapped.
    const Any8 any{};
    const cl_float4 q4 = {{0, 0, 0, 1}};
    // The three records have sizes of their own in the table: 64 bytes for lens, 48 for range and
    // 32 for rec32. A change to one of their layouts shows up in each row that passes it.
    const LensDescriptor lens{};
    const PixelRange range{};
    const Record32 rec32{};
};

} // namespace

TEST_F(LaterWrappers, BindTheArgumentSizesOfTheirRows)
{
    // Three floats on the host, but the row of refineFisheyeFlowDirection expects 16 bytes,
    // because a three-component OpenCL vector occupies as much as a four-component one. That row
    // also has lens last, although the wrapper takes it first.
    const float direction[3] = {0, 0, 1};
    // Host memory that imageChangeDetect takes by pointer. Its row shows four 8-byte arguments for
    // three images, with the int moved behind them.
    int result[4] = {};
    // A float or int counts 4 bytes, a handle or pair 8, a four-component vector 16. For example,
    // applyLinearOperator is given a float, an image, two ints and two images, which makes 4, 8,
    // 4, 4, 8, 8; the final 4, 4 are the width and height that the wrapper adds from the global
    // size. The global size and the queue index at the end of a call are not kernel arguments.
    const LaterRow rows[] = {
        {[&] { k.applyAdjointLinearOperator(g, 1.0f, m, m, 1, 1, 1, 1, 1.0f, 1.0f, 1.0f, 1, 1, m, m, m, m, 0); },
         "Kernels::applyAdjointLinearOperator",
         {4, 8, 8, 4, 4, 4, 4, 8, 4, 4, 4, 8, 8, 8, 4, 4, 8}},
        {[&] { k.applyFlowReverse(g, m, m, m, 0); }, "Kernels::applyFlowReverse", {8, 8, 8}},
        {[&] { k.applyLinearOperator(g, 1.0f, m, 1, 1, m, m, 0); },
         "Kernels::applyLinearOperator",
         {4, 8, 4, 4, 8, 8, 4, 4}},
        {[&] { k.applyLinearOperator_S(g, 1.0f, m, 1, 1, m, m, m, 0); },
         "Kernels::applyLinearOperator_S",
         {4, 8, 4, 4, 8, 8, 4, 4, 8}},
        {[&] { k.applyWarpImage(g, m, m, m, 0); }, "Kernels::applyWarpImage", {8, 8, 8}},
        {[&] { FlowFilter::averageFlowFilter(k, g, m, m, m, m, m, m, m, m, m, m, 0); },
         "FlowFilter::averageFlowFilter",
         {8, 8, 8, 8, 8, 8, 8, 8, 8, 8}},
        {[&] { FlowFilterBackground::backgroundChangeFilter(k, g, m, m, m, 1.0f, 0); },
         "FlowFilterBackground::backgroundChangeFilter",
         {8, 8, 8, 4}},
        {[&] { FlowFilter::changeAreaMask(k, g, m, m, m, m, 0); }, "FlowFilter::changeAreaMask", {8, 8, 8, 8}},
        {[&] { FlowFilter::changeFilter(k, g, m, m, m, m, m, m, m, m, m, m, 1.0f, 0); },
         "FlowFilter::changeFilter",
         {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 4}},
        {[&] { k.copyBuffer(k.copyImageNearestKernel, g, m, m, 1, 0); }, "Kernels::copyBuffer", {8, 8, 4}},
        {[&] { PanoramaWriter::combineImagesSideBySide(k, g, m, m, m, 0); },
         "PanoramaWriter::combineImagesSideBySide",
         {8, 8, 8}},
        {[&] { PanoramaWriter::combineImagesTopBottom(k, g, m, m, m, 0); },
         "PanoramaWriter::combineImagesTopBottom",
         {8, 8, 8}},
        {[&] { k.combineTransforms(g, m, m, m, m, m, 0); }, "Kernels::combineTransforms", {8, 8, 8, 8, 8}},
        {[&] { k.compareImages(g, m, m, m, 0); }, "compareImages", {8, 8, 8}},
        {[&] { FlowEstimator::computeBilateralFilter(k, g, m, m, m, 1.0f, 1.0f, 1.0f, 1.0f, 1, 1, 0); },
         "FlowEstimator::computeBilateralFilter",
         {8, 8, 8, 4, 4, 4, 4, 4, 4}},
        {[&] { k.computeMapping(g, m, m, 1, 1, m, 0); }, "Kernels::computeMapping", {8, 8, 4, 4, 8}},
        {[&] { SeamConvergence::computeSeamDistortion(k, g, m, m, 1, 1, m, 0); },
         "SeamConvergence::computeSeamDistortion",
         {8, 8, 4, 4, 8}},
        {[&] {
             // Nine scalars stand between any and the queue index, yet only four arguments of 16,
             // 4, 4 and 16 bytes follow the first five. The wrapper groups scalars into vectors,
             // so adding a scalar need not lengthen the row.
             SeamConvergence::computeSphericalToFisheyeLUT(k, g, m, lens, f2, f2, any, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                                           1.0f, 1.0f, 1.0f, 0, 0);
         },
         "SeamConvergence::computeSphericalToFisheyeLUT",
         {8, 64, 8, 8, 8, 16, 4, 4, 16}},
        {[&] { FlowEstimator::computeTransform(k, g, m, m, m, 1, 1, m, m, m, 0); },
         "FlowEstimator::computeTransform",
         {8, 8, 8, 4, 4, 8, 8, 8}},
        {[&] { k.computeTransforms(g, m, 1, 1, m, 0); }, "Kernels::computeTransforms", {8, 4, 4, 8}},
        {[&] { DepthCreator::depthCorrelation(k, g, m, 1, m, m, m, 1, 1.0f, m, 0); },
         "DepthCreator::depthCorrelation",
         {8, 4, 8, 8, 8, 4, 4, 8}},
        {[&] { DepthCreator::depthCorrelationFilter(k, g, m, 1, m, m, 1.0f, m, 0); },
         "DepthCreator::depthCorrelationFilter",
         {8, 4, 8, 8, 4, 8}},
        {[&] { SeamConvergence::distortedFisheye(k, g, m, m, 1.0f, 1.0f, m, 0); },
         "SeamConvergence::distortedFisheye",
         {8, 8, 4, 4, 8}},
        {[&] {
             // The int and the five floats after the first image become 4, 4, 4 and 16 bytes:
             // three are bound alone and the other three share one vector.
             SeamConvergence::distortionFisheyeMask(k, g, q4, lens, 1.0f, m, 1, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, m, 0);
         },
         "SeamConvergence::distortionFisheyeMask",
         {16, 64, 4, 8, 4, 4, 4, 16, 8}},
        {[&] {
             // Bound like the mask before it, with a second q4 in front, hence one more leading
             // 16.
             SeamConvergence::distortionInterpolateMask(k, g, q4, q4, lens, 1.0f, m, 1, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, m,
                                                        0);
         },
         "SeamConvergence::distortionInterpolateMask",
         {16, 16, 64, 4, 8, 4, 4, 4, 16, 8}},
        {[&] { SphericalStereoPanorama::edgeFilter(k, g, m, m, 0); }, "SphericalStereoPanorama::edgeFilter", {8, 8}},
        {[&] { FastBlur::fastBlur(k, g, m, m, m, m, m, m, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, m, 0); },
         "FastBlur::fastBlur",
         {8, 8, 8, 8, 8, 8, 4, 4, 4, 4, 4, 4, 8}},
        {[&] { k.finalizeTransformedWarps(g, m, m, m, m, m, m, m, m, m, 0); },
         "Kernels::finalizeTransformedWarps",
         {8, 8, 8, 8, 8, 8, 8, 8, 8}},
        {[&] { k.floatconvert2image(g, m, m, 0); }, "Kernels::floatconvert2image", {8, 8}},
        {[&] { FlowFilter::flowFilter(k, g, m, m, m, m, 0); }, "FlowFilter::flowFilter", {8, 8, 8, 8}},
        {[&] { DepthCreator::flowToDepth(k, g, m, m, lens, lens, 1.0f, 1.0f, 1, q4, q4, q4, m, 0); },
         "DepthCreator::flowToDepth",
         {8, 8, 64, 64, 4, 4, 4, 16, 16, 16, 8}},
        {[&] { FlowFilterBackground::fuseBackground(k, g, m, m, m, m, m, m, 0); },
         "FlowFilterBackground::fuseBackground",
         {8, 8, 8, 8, 8, 8}},
        {[&] { DepthCreator::fuseDepths(k, g, m, m, 0); }, "DepthCreator::fuseDepths", {8, 8}},
        {[&] { SphericalStereoPanorama::gradientBlend(k, g, m, m, rec32, m, 0); },
         "SphericalStereoPanorama::gradientBlend",
         {8, 8, 32, 8}},
        {[&] { SphericalStereoPanorama::gradientBlendHorizontal(k, g, m, m, m, f2, 0); },
         "SphericalStereoPanorama::gradientBlendHorizontal",
         {8, 8, 8, 8}},
        {[&] { k.imageconvert2float(g, m, m, 0); }, "Kernels::imageconvert2float", {8, 8}},
        {[&] { k.inpaint(g, m, m, m, 0); }, "Kernels::inpaint", {8, 8, 8}},
        {[&] { BandPyramid::interpolateMask(k, g, m, m, 1.0f, 1, 0); }, "BandPyramid::interpolateMask", {8, 8, 4, 4}},
        {[&] {
             SphericalStereoPanorama::interpolatedFisheyeImage(k, g, m, m, m, m, m, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0);
         },
         "SphericalStereoPanorama::interpolatedFisheyeImage",
         {8, 8, 8, 8, 8, 4, 4, 4, 4, 4}},
        {[&] { SphericalStereoPanorama::interpolationFisheyeMask(k, g, q4, 1.0f, m, 0); },
         "SphericalStereoPanorama::interpolationFisheyeMask",
         {16, 4, 8}},
        {[&] {
             // The caller chooses the kernel here, as with copyBuffer, overlay and one form of
             // maskImage. The expected label names the wrapper, not the kernel that was passed.
             SphericalStereoPanorama::interpolationSingleFisheyeMask(k, k.interpolationLefteyeFisheyeMaskKernel, g, q4,
                                                                     q4, 1.0f, m, 0);
         },
         "SphericalStereoPanorama::interpolationSingleFisheyeMask",
         {16, 16, 4, 8}},
        {[&] { k.interpolationSphericalMask(g, q4, m, 0); }, "Kernels::interpolationSphericalMask", {16, 8}},
        {[&] { k.inverseGammaCorrection(g, m, m, 0); }, "Kernels::inverseGammaCorrection", {8, 8}},
        {[&] { FlowUpscaler::jointBilateralFilter(k, g, m, m, m, m, m, 1, 1, 1, 1.0f, 0); },
         "FlowUpscaler::jointBilateralFilter",
         {8, 8, 8, 8, 8, 4, 4, 4, 4}},
        {[&] { BandPyramid::laplacian(k, g, m, m, m, 0); }, "BandPyramid::laplacian", {8, 8, 8}},
        {[&] { BandPyramid::laplacianSum(k, g, m, m, m, 0); }, "BandPyramid::laplacianSum", {8, 8, 8}},
        {[&] { DepthCreator::linearToLog(k, g, m, m, 0); }, "DepthCreator::linearToLog", {8, 8}},
        {[&] { DepthCreator::logToLinear(k, g, m, m, 0); }, "DepthCreator::logToLinear", {8, 8}},
        {[&] { k.maskImage(k.maskImageKernel, g, m, m, m, 0); }, "Kernels::maskImage", {8, 8, 8}},
        {[&] { k.maskImage(g, m, m, m, 0); }, "Kernels::maskImage", {8, 8, 8}},
        {[&] { k.medianBlur3x3(g, m, m, 0); }, "Kernels::medianBlur3x3", {8, 8}},
        {[&] { k.medianBlur(g, m, m, 0); }, "Kernels::medianBlur", {8, 8}},
        {[&] { FlowFilter::medianFlowFilter(k, g, m, m, m, m, m, m, m, m, m, m, 0); },
         "FlowFilter::medianFlowFilter",
         {8, 8, 8, 8, 8, 8, 8, 8, 8, 8}},
        {[&] { k.motionFilter(g, m, m, m, m, m, m, m, m, m, m, 1, 0); },
         "Kernels::motionFilter",
         {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 4}},
        {[&] { BandPyramid::multiBandBlend(k, g, m, m, m, m, 0); }, "BandPyramid::multiBandBlend", {8, 8, 8, 8}},
        {[&] { SphericalStereoPanorama::overlay(k, k.overlayImageKernel, g, m, m, rec32, f2, f2, m, 0); },
         "SphericalStereoPanorama::overlay",
         {8, 8, 32, 8, 8, 8}},
        {[&] { BandPyramid::reSize(k, g, m, m, 0); }, "BandPyramid::reSize", {8, 8}},
        {[&] { k.refineFlowDepth(g, m, m, m, 1, 1, 1, m, 0); }, "Kernels::refineFlowDepth", {8, 8, 8, 4, 4, 4, 8}},
        {[&] { k.refineFlowInpaint(g, m, m, m, m, 0); }, "Kernels::refineFlowInpaint", {8, 8, 8, 8}},
        {[&] { FlowEstimator::remap(k, g, m, m, m, m, m, 0); }, "FlowEstimator::remap", {8, 8, 8, 8, 8}},
        {[&] { FlowEstimator::remapAccurate(k, g, m, m, m, 0); }, "FlowEstimator::remapAccurate", {8, 8, 8}},
        {[&] { k.remapShifts(g, m, m, 1, 1, m, 0); }, "Kernels::remapShifts", {8, 8, 4, 4, 8}},
        {[&] { DepthCreator::renderTwoLayerPanorama(k, g, m, m, m, m, m, m, m, 1, m, m, m, m, 0); },
         "DepthCreator::renderTwoLayerPanorama",
         {8, 8, 8, 8, 8, 8, 8, 4, 8, 8, 8, 8}},
        {[&] { k.rgb2gray(g, m, m, 1.0f, 0); }, "Kernels::rgb2gray", {8, 8, 4}},
        {[&] { FlowEstimator::rgb2lab(k, g, m, m, 0); }, "FlowEstimator::rgb2lab", {8, 8}},
        {[&] { FlowCreator::rotatedFisheyeImage(k, g, m, m, lens, 1.0f, 1.0f, 1.0f, 0); },
         "FlowCreator::rotatedFisheyeImage",
         {8, 8, 64, 16}},
        {[&] { k.seamAreaFisheyeMask(g, q4, q4, 1.0f, m, 0); }, "Kernels::seamAreaFisheyeMask", {16, 16, 4, 8}},
        {[&] { k.solveEquation_initC0(g, m, m, m, m, m, 1, 1, 0); },
         "Kernels::solveEquation_initC0",
         {8, 8, 8, 8, 8, 4, 4}},
        {[&] { k.solveEquation_initC0_S(g, m, m, m, m, m, 1, 1, 0); },
         "Kernels::solveEquation_initC0_S",
         {8, 8, 8, 8, 8, 4, 4}},
        {[&] { FlowEstimator::solveEquation_initMatrices1(k, g, m, m, m, 1.0f, m, 0); },
         "FlowEstimator::solveEquation_initMatrices1",
         {8, 8, 8, 4, 8}},
        {[&] { FlowEstimator::solveEquation_initSCC(k, g, m, m, m, m, 1.0f, 1.0f, 1, 1, m, m, m, m, 0); },
         "FlowEstimator::solveEquation_initSCC",
         {8, 8, 8, 8, 4, 4, 4, 4, 8, 8, 8, 8}},
        {[&] { DepthCreator::spatialFilterDepths(k, g, m, m, m, 1, 0); },
         "DepthCreator::spatialFilterDepths",
         {8, 8, 8, 4}},
        {[&] { FlowFilter::temporalFlowFilter(k, g, m, m, m, m, m, q4, 1.0f, m, 0); },
         "FlowFilter::temporalFlowFilter",
         {8, 8, 8, 8, 8, 16, 4, 8}},
        {[&] { SphericalStereoPanorama::twoBandBlending(k, g, m, m, m, m, m, any, any, i2, 1, 1, 1, 1, 0); },
         "SphericalStereoPanorama::twoBandBlending",
         {8, 8, 8, 8, 8, 8, 8, 8, 4, 4, 4, 4}},
        {[&] { SphericalStereoPanorama::twoBandsTopBottom(k, g, m, m, m, m, m, any, any, i2, 1, 1, 1, rec32, 1, 0); },
         "SphericalStereoPanorama::twoBandsTopBottom",
         {8, 8, 8, 8, 8, 8, 8, 8, 4, 4, 4, 32, 4}},
        {[&] { FlowFilterBackground::updateBackground(k, g, m, m, m, m, m, m, m, 0); },
         "FlowFilterBackground::updateBackground",
         {8, 8, 8, 8, 8, 8, 8}},
        {[&] { DepthCreator::updateOcclusionCache(k, g, m, 1, m, m, m, m, 1.0f, m, m, 0); },
         "DepthCreator::updateOcclusionCache",
         {8, 4, 8, 8, 8, 8, 4, 8, 8}},
        {[&] { k.verifyFlow(g, m, m, m, 1, 0); }, "Kernels::verifyFlow", {8, 8, 8, 4}},
        {[&] { FlowEstimator::verifyRemap(k, g, m, m, m, m, 0); }, "FlowEstimator::verifyRemap", {8, 8, 8, 8}},
        {[&] {
             // Thirteen arguments are expected: the three floats at the end share the 16 bytes,
             // and the last 4 is the pass flag, which the wrapper adds itself. Only the first of
             // its two passes is compared here; the next test looks at both.
             SphericalStereoPanorama::warpedFisheyeImage(k, g, m, m, m, m, lens, range, 1.0f, 1.0f, any, f2, any, 1.0f,
                                                         1.0f, 1.0f, 0);
         },
         "warpedFisheyeImage 1",
         {8, 8, 8, 8, 64, 48, 4, 4, 8, 8, 8, 16, 4}},
        {[&] { k.warpedPartialSphericalImage(g, m, m, m, m, lens, 1, 1, any, any, any, 1.0f, 1.0f, 1.0f, 0); },
         "warpedPartialSphericalImageKernel 1",
         {8, 8, 8, 8, 64, 4, 4, 8, 8, 8, 16, 4}},
        {[&] { DepthCreator::reverseRotatedFisheyeImageArray(k, g, m, m, 1, lens, q4, 0, 0, 0, 0); },
         "DepthCreator::reverseRotatedFisheyeImageArray",
         {8, 8, 64, 16, 4, 16}},
        {[&] { FisheyeFlowEstimator::refineFisheyeFlowDirection(k, g, lens, m, 1, 1, 1, 1, 1, 1, 1, direction, m, 0); },
         "FisheyeFlowEstimator::refineFisheyeFlowDirection",
         {8, 4, 4, 4, 4, 8, 4, 16, 8, 64}},
        {[&] { k.imageChangeDetect(g, m, m, m, 1, result, 0); }, "Kernels::imageChangeDetect", {8, 8, 8, 8, 4}},
    };
    for (const LaterRow& row : rows) {
        // A fresh vector for each row keeps launches[0] the first launch of this row and not of an
        // earlier one.
        std::vector<KernelLaunch> launches;
        k.recorder = &launches;
        row.call();
        // Detached before the assertions, because ASSERT_FALSE returns from the test on failure
        // and the shared set would then keep a pointer to a vector that is gone.
        k.recorder = nullptr;
        // Fatal, unlike the checks after it: with nothing recorded, launches[0] would be read out
        // of bounds.
        ASSERT_FALSE(launches.empty()) << row.label;
        EXPECT_EQ(launches[0].label.toStdString(), row.label);
        // The label is printed as well, since two differing lists of sizes would not tell which
        // row failed.
        EXPECT_EQ(launches[0].argumentSizes, row.sizes) << row.label;
    }
}

TEST_F(LaterWrappers, SizeRulesTwoPassesAndCopyBacks)
{
    // A width of 100 is no multiple of 64 and has to be padded, while the 64 of the next size must
    // stay as it is. The 1000 of the third tests padding to 16 in both directions.
    const size_t screen[2] = {100, 50};
    const size_t exact[2] = {64, 3};
    const size_t square[2] = {1000, 1000};
    std::vector<KernelLaunch> launches;
    k.recorder = &launches;
    k.applyLinearOperator(screen, 1, m, 1, 1, m, m, 0);
    k.applyLinearOperator(exact, 1, m, 1, 1, m, m, 0);
    SphericalStereoPanorama::interpolatedFisheyeImage(k, square, m, m, m, m, m, 1, 1, 1, 1, 1, 0);
    SphericalStereoPanorama::warpedFisheyeImage(k, g, m, m, m, m, lens, range, 1, 1, any, f2, any, 0, 0, 0, 0);
    // image->mem is the same handle as m. Written out, it marks the parameter that receives the
    // copy-back checked below: the second image of laplacian, the first of multiBandBlend.
    BandPyramid::laplacian(k, g, m, image->mem, m, 0);
    BandPyramid::multiBandBlend(k, g, image->mem, m, m, m, 0);
    // The last vector holds fractions of the global size that bound the window. Unlike the table's
    // q4, it gives a window smaller than the 100 by 50 screen.
    DepthCreator::reverseRotatedFisheyeImageArray(k, screen, m, m, 1, lens, cl_float4{{0.5f, 0.25f, 0.5f, 0.2f}}, 0, 0,
                                                  0, 0);
    k.recorder = nullptr;
    // Seven calls make ten launches: 0 and 1 are applyLinearOperator, 2 is
    // interpolatedFisheyeImage, 3 and 4 the two warpedFisheyeImage passes, 5 and 6 laplacian with
    // its copy, 7 and 8 multiBandBlend with its copy, and 9 the reverse projection. The check is
    // fatal because the indexes below depend on that count, and a wrapper that gains a launch
    // shifts all later ones.
    ASSERT_EQ(launches.size(), 10u);
    // Recorded values are raw bytes, so the int is copied out rather than read through a cast
    // pointer. The argument must hold at least 4 bytes; a missing index throws from at().
    const auto intAt = [](const KernelLaunch& launch, size_t index) {
        int32_t value = 0;
        std::memcpy(&value, launch.argumentValues.at(index).data(), 4);
        return value;
    };
    // 100 is rounded up to the next multiple of the local width: 2 * 64 = 128. The height stays 50
    // because the local height is 1.
    EXPECT_EQ(launches[0].global[0], 128u);
    EXPECT_EQ(launches[0].global[1], 50u);
    EXPECT_TRUE(launches[0].hasLocal);
    EXPECT_EQ(launches[0].local[0], 64u);
    EXPECT_EQ(launches[0].local[1], 1u);
    // Arguments 6 and 7 carry the caller's size, not the padded one. With a global width of 128,
    // the true width of 100 can no longer be told from the launch size.
    EXPECT_EQ(intAt(launches[0], 6), 100);
    EXPECT_EQ(intAt(launches[0], 7), 50);
    // An exact multiple gets no extra group; rounding that always added one would give 128 here.
    EXPECT_EQ(launches[1].global[0], 64u);
    // 1000 / 16 = 62.5, so 63 groups of 16 make 1008, in both directions this time.
    EXPECT_EQ(launches[2].global[0], 1008u);
    EXPECT_EQ(launches[2].global[1], 1008u);
    EXPECT_EQ(launches[2].local[0], 16u);
    // Two passes of one kernel, the last argument 1 and then 0.
    EXPECT_EQ(launches[3].label, "warpedFisheyeImage 1");
    EXPECT_EQ(launches[4].label, "warpedFisheyeImage 2");
    // Index 12 is the last of the thirteen arguments, the pass flag.
    EXPECT_EQ(intAt(launches[3], 12), 1);
    EXPECT_EQ(intAt(launches[4], 12), 0);
    // The second pass has the full argument list recorded too, not just the flag that changed.
    EXPECT_EQ(launches[4].argumentSizes.size(), 13u);
    // Copy-backs: the scratch result is copied into the parameter that keeps it.
    EXPECT_EQ(launches[6].kernel, k.copyPixelsKernel);
    cl_mem destination = nullptr;
    // The recorded bytes of a memory argument are the handle itself, so they can be compared with
    // a cl_mem directly. Argument 1 of the copy kernel is its destination.
    std::memcpy(&destination, launches[6].argumentValues[1].data(), sizeof(cl_mem));
    EXPECT_EQ(destination, image->mem);
    EXPECT_EQ(launches[8].kernel, k.copyPixelsKernel);
    std::memcpy(&destination, launches[8].argumentValues[1].data(), sizeof(cl_mem));
    EXPECT_EQ(destination, image->mem);
    // The window of the reverse projection sizes its work.
    EXPECT_EQ(launches[9].global[0], 50u);
    // The height of the window is the vector's fourth component times the rows: 0.2 * 50 = 10. The
    // width comes out as 0.5 * 100 = 50.
    EXPECT_EQ(launches[9].global[1], 10u);
}

// No recorder is attached here, so the launches really go to OpenCL and its refusal is what raises
// the error.
TEST_F(LaterWrappers, FailingLaunchesReportUnderTheirWrappersLabel)
{
    struct Case
    {
        // Runs a call that is expected to throw.
        std::function<void()> call;
        // Includes the quotation marks of the message. The closing one matters: without it,
        // "FlowEstimator::remap" would also be found in a message about remapAccurate.
        const char* label;
    };
    // A kernel handle that is not one is an invalid launch, whatever the kernel.
    const auto withoutKernel = [&](cl_kernel Kernels::*handle, const std::function<void()>& call) {
        // handle and call are captured by value because both are parameters of withoutKernel,
        // which has returned by the time the case runs.
        return [this, handle, call] {
            const cl_kernel saved = k.*handle;
            k.*handle = nullptr;
            try {
                call();
            } catch (...) {
                // The handle is restored on this path as well, as a null left in the shared set
                // would make later launches of that kernel fail. The exception is passed on so
                // that EXPECT_THROW still sees it.
                k.*handle = saved;
                throw;
            }
            // Reached only if the call did not throw. The case then fails, but the kernel set is
            // whole again for the next one.
            k.*handle = saved;
        };
    };
    // Valid indexes run from 0 to queueCount - 1, so the count itself is the first one out of
    // range.
    const int noQueue = static_cast<int>(k.queueCount);
    const float direction[3] = {0, 0, 1};
    const Case cases[] = {
        {withoutKernel(&Kernels::edgeFilterKernel, [&] { SphericalStereoPanorama::edgeFilter(k, g, m, m, 0); }),
         "\"SphericalStereoPanorama::edgeFilter\""},
        {withoutKernel(&Kernels::warpedFisheyeImageKernel,
                       [&] {
                           SphericalStereoPanorama::warpedFisheyeImage(k, g, m, m, m, m, lens, range, 1, 1, any, f2,
                                                                       any, 0, 0, 0, 0);
                       }),
         "\"warpedFisheyeImage 1\""},
        {[&] {
             // Kernel and queue are both usable here; the wrapper itself refuses. The argument
             // before the queue index is 1, where the table passes 0 and gets a launch. The second
             // quoted part must match the message to the letter, including its capitals and the
             // space before the closing quote.
             SeamConvergence::computeSphericalToFisheyeLUT(k, g, m, lens, f2, f2, any, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0);
         },
         "\"SeamConvergence::computeSphericalToFisheyeLUT\" \"Not supported Spherical to FIsheye LUT for seam "
         "Convergence \""},
        // A queue index past the set's queues fails any launch; the error names the stage that makes it.
        {[&] { BandPyramid::laplacian(k, g, m, m, m, noQueue); }, "\"BandPyramid::laplacian\""},
        {[&] { DepthCreator::fuseDepths(k, g, m, m, noQueue); }, "\"DepthCreator::fuseDepths\""},
        {[&] { FastBlur::fastBlur(k, g, m, m, m, m, m, m, 1, 1, 1, 1, 1, 1, m, noQueue); }, "\"FastBlur::fastBlur\""},
        {[&] {
             FisheyeFlowEstimator::refineFisheyeFlowDirection(k, g, lens, m, 1, 1, 1, 1, 1, 1, 1, direction, m,
                                                              noQueue);
         },
         "\"FisheyeFlowEstimator::refineFisheyeFlowDirection\""},
        {[&] { FlowCreator::rotatedFisheyeImage(k, g, m, m, lens, 1, 1, 1, noQueue); },
         "\"FlowCreator::rotatedFisheyeImage\""},
        {[&] { FlowEstimator::remap(k, g, m, m, m, m, m, noQueue); }, "\"FlowEstimator::remap\""},
        {[&] { FlowFilter::flowFilter(k, g, m, m, m, m, noQueue); }, "\"FlowFilter::flowFilter\""},
        {[&] { FlowFilterBackground::fuseBackground(k, g, m, m, m, m, m, m, noQueue); },
         "\"FlowFilterBackground::fuseBackground\""},
        {[&] { FlowUpscaler::jointBilateralFilter(k, g, m, m, m, m, m, 1, 1, 1, 1, noQueue); },
         "\"FlowUpscaler::jointBilateralFilter\""},
        {[&] { GaussianBlur::convolutionFilter(k, g, m, m, m, noQueue); }, "\"GaussianBlur::convolutionFilter\""},
        {[&] { PanoramaWriter::combineImagesTopBottom(k, g, m, m, m, noQueue); },
         "\"PanoramaWriter::combineImagesTopBottom\""},
        {[&] { SeamConvergence::distortedFisheye(k, g, m, m, 1, 1, m, noQueue); },
         "\"SeamConvergence::distortedFisheye\""},
        {[&] { SphericalStereoPanorama::twoBandBlending(k, g, m, m, m, m, m, any, any, i2, 1, 1, 1, 1, noQueue); },
         "\"SphericalStereoPanorama::twoBandBlending\""},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so a label reported by an earlier case cannot satisfy this one.
        MessageCapture capture;
        EXPECT_THROW(c.call(), StitcherException) << c.label;
        EXPECT_TRUE(capture.contains(c.label)) << capture.lines().join('\n').toStdString();
        // The second pass never runs after a failed first one.
        EXPECT_FALSE(capture.contains("warpedFisheyeImage 2"));
    }
    // applyFlow gives its scratch buffers back when it fails.
    const ResourceManager::Counters before = ResourceManager::counters(k.context);
    MessageCapture capture;
    // withoutKernel only returns a function; the empty parentheses at the end of the expression
    // run it.
    EXPECT_THROW(
        withoutKernel(&Kernels::normalizeScatterImageKernel, [&] { k.applyFlow(g, m, m, m, m, 1.0f, m, 1.0f, 0); })(),
        StitcherException);
    // Compared with the count taken before the call rather than with zero, because other users of
    // the same context may hold memory of their own.
    EXPECT_EQ(ResourceManager::counters(k.context).usedBytes, before.usedBytes);
    // Work the wrappers enqueued before failing ends before the process does: PoCL cannot
    // compile a kernel once the program has begun to exit.
    EXPECT_EQ(clFinish(k.hostQueue), CL_SUCCESS);
}
