// Eye rendering: each radial camera projected into its piece of each eye between two seams, the
// seam bands made from a virtual camera between the two neighbouring cameras (or blended), the
// back seam closed, the strips handed to the strip blending and the overlay drawn.

#include "CameraParameters.h"
#include "Datastorage.h"
#include "FlowCreator.h"
#include "FlowFiles.h"
#include "FlowFilter.h"
#include "FlowUpscaler.h"
#include "GaussianBlur.h"
#include "Kernels.h"
#include "SeamViewWindow.h"
#include "SeamWarpWindow.h"
#include "SphericalStereoPanorama.h"
#include "StitcherException.h"
#include "StitcherParameters.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

const char* const kRenderLabel = "SphericalStereoPanorama::renderToMemory";
const char* const kViewLabel = "SphericalStereoPanorama::interpolateView";

// The virtual cameras of the three radial pairs stand at these yaws; the projection of a view
// takes each less half a turn (the panorama's column 0 is yaw -180).
const float kPairYaws[3] = {-60.0f, 0.0f, 60.0f};
const float kViewYaws[3] = {-240.0f, 180.0f, 240.0f};

// The most a Catmull-Rom enlargement can make of a flow component: its taps' absolute weights
// sum to at most 1.25 along each axis.
constexpr float kBicubicOvershoot = 1.5625f;
// A flow's length against its largest component, with the rounding of its half-float stores.
constexpr float kLengthOfComponents = 1.4143f * 1.01f;

void fail(const char* where, const QString& why)
{
    checkStitcherError(1, QString::fromLatin1(where), why);
}

} // namespace

void SphericalStereoPanorama::renderToMemory(FlowFilter* flowFilter, const CameraImages& cameras, cl_mem overlayImage)
{
    if (!initialized || kernels == nullptr || datastorage == nullptr || stitcherParameters == nullptr) {
        fail(kRenderLabel, QStringLiteral("the panorama is not initialized"));
    }
    const StitcherParameters& p = *stitcherParameters;
    // The tables below read six seam angles per eye and two warp margins per pair; shorter lists
    // (parameters replaced since initialize) would be read past their end.
    if (p.leftAngles.size() < 6 || p.rightAngles.size() < 6 || p.warpMargins.size() < 6) {
        fail(kRenderLabel, QStringLiteral("six seam angles per eye and six warp margins are needed"));
    }
    allocateImages();
    const QVector<float>& a = p.leftAngles;
    const QVector<float>& r = p.rightAngles;
    const float W = static_cast<float>(panoramaWidth);
    const size_t rows = static_cast<size_t>(panoramaHeight);

    const float lensFov = CameraParameters::lensDescriptor(datastorage->cameraParameters(0)).flowFov;
    const bool renderLeft = !(frameType == 4 || frameType == 999);
    const bool renderRight = !(frameType == 3 || frameType == 999);
    // Right start, right end, left start, left end of each pair's bands about the pair's centre.
    const float ranges[3][4] = {{r[0] + 60, r[1] + 60, a[0] + 60, a[1] + 60},
                                {r[2], r[3], a[2], a[3]},
                                {r[4] - 60, r[5] - 60, a[4] - 60, a[5] - 60}};
    float centreLeft[3];
    float centreRight[3];
    float columnLeft[3];
    float columnRight[3];
    for (int k = 0; k < 3; ++k) {
        centreLeft[k] = (a[2 * k] + a[2 * k + 1]) / 2.0f + 180.0f;
        centreRight[k] = (r[2 * k] + r[2 * k + 1]) / 2.0f + 180.0f;
        columnLeft[k] = W * centreLeft[k] / 360.0f;
        columnRight[k] = W * centreRight[k] / 360.0f;
    }
    struct Piece
    {
        float x;
        float width;
        float start;
    };
    // The last piece starts at a whole column (the projection truncates its offset) and runs to
    // the panorama's last column.
    const Piece pieces[2][4] = {{{0.0f, columnLeft[0] + 1.0f, 0.0f},
                                 {columnLeft[0], columnLeft[1] - columnLeft[0], centreLeft[0]},
                                 {columnLeft[1], columnLeft[2] - columnLeft[1], centreLeft[1]},
                                 {columnLeft[2] + 0.5f, W - std::floor(columnLeft[2] + 0.5f), centreLeft[2]}},
                                {{0.0f, columnRight[0] + 1.0f, 0.0f},
                                 {columnRight[0], columnRight[1] - columnRight[0] + 1.0f, centreRight[0]},
                                 {columnRight[1], columnRight[2] - columnRight[1] + 1.0f, centreRight[1]},
                                 {columnRight[2] + 0.5f, W - std::floor(columnRight[2] + 0.5f), centreRight[2]}}};

    float flowScale = 1.0f;
    if (flowFilter != nullptr && flowFilter->width != 0) {
        flowScale = viewWidth / static_cast<float>(flowFilter->width) * p.flownormalization;
    }
    const int32_t backSeamWidth = static_cast<int32_t>(W * 4.0f / 360.0f);

    cl_mem flows[6] = {};
    if (p.smoothseams) {
        for (int i = 0; i < 6; ++i) {
            flows[i] = flowFilter != nullptr ? flowFilter->filteredFlow(i) : nullptr;
            // The seam views are made from these flows; without them there is nothing to warp.
            if (flows[i] == nullptr) {
                fail(kRenderLabel, QStringLiteral("no filtered flow %1 for the seams").arg(i));
            }
        }
    }
    const float renderedFlowScale = flowScale;
    if (p.upscaleFlows) {
        flowUpscalers[0]->setFlowScale(flowScale);
        flowUpscalers[1]->setFlowScale(flowScale);
        flowScale = 1.0f;
    }

    bool direct = false;
    if (p.topStitchOption == 10 || p.bottomStitchOption == 10) {
        stitchDirect(renderLeft, renderRight, cameras[0], cameras[1], cameras[2], cameras[3]);
        direct = true;
    } else {
        const cl_float2 origin = {{0.0f, 0.0f}};
        for (int eye = 0; eye < 2; ++eye) {
            if ((eye == 0 && !renderLeft) || (eye == 1 && !renderRight)) {
                continue;
            }
            for (int k = 0; k < 4; ++k) {
                // Seam angles out of order leave a piece without columns: nothing to draw.
                if (cameras[k] == nullptr || !(pieces[eye][k].width >= 1.0f)) {
                    continue;
                }
                const CameraParameters camera = datastorage->cameraParameters(k);
                const size_t size[2] = {static_cast<size_t>(pieces[eye][k].width), rows};
                const cl_float2 destination = {{pieces[eye][k].x, 0.0f}};
                kernels->rotatedSphericalImage(size, cameras[k], eye == 0 ? leftEye : rightEye,
                                               CameraParameters::lensDescriptor(camera), origin, destination,
                                               camera.angles.x() - pieces[eye][k].start, camera.angles.y(),
                                               camera.angles.z(), pixelRangeRecord, p.projection, 0);
            }
        }
    }

    GaussianBlur blur;
    if (p.smoothseams) {
        for (int pair = 0; pair < 3; ++pair) {
            cl_mem forward = flows[2 * pair];
            cl_mem backward = flows[2 * pair + 1];
            const cl_mem lowResolution[2] = {forward, backward};
            const SeamPairWindows windows =
                seamPairWindows(ranges[pair], pair, renderLeft, renderRight, lowResolution, renderedFlowScale);
            const bool windowed = windows.windowed;
            if (p.upscaleFlows) {
                flowCreator->initializeFisheyeInput(cameras[pair], cameras[pair + 1],
                                                    datastorage->sliceLayout().slices.value(2 * pair), 1.0f);
                flowUpscalers[0]->upscale(forward, flowCreator->inputs.value(0), p.upscaleFlowsBfIterations,
                                          windowed ? &windows.flows[0] : nullptr);
                flowUpscalers[1]->upscale(backward, flowCreator->inputs.value(1), p.upscaleFlowsBfIterations,
                                          windowed ? &windows.flows[1] : nullptr);
                forward = flowUpscalers[0]->upscaledFlow();
                backward = flowUpscalers[1]->upscaledFlow();
            }
            for (int eye = 0; eye < 2; ++eye) {
                if ((eye == 0 && !renderLeft) || (eye == 1 && !renderRight)) {
                    continue;
                }
                interpolateView(eye, ranges[pair], p.warpMargins.constData() + 2 * pair, cameras[pair],
                                cameras[pair + 1], kPairYaws[pair], pair, pair + 1, forward, backward, flowScale, &blur,
                                windowed ? windows.sources[eye] : nullptr);
                const QVector<float>& angles = eye == 0 ? a : r;
                float x = 0.0f;
                float width = 0.0f;
                float yaw = 0.0f;
                if (!direct) {
                    x = (eye == 0 ? seamBandStartsLeft : seamBandStartsRight)[pair + 1][0];
                    width = (eye == 0 ? seamWidthsLeft : seamWidthsRight)[pair + 1];
                    yaw = kViewYaws[pair] - angles[2 * pair];
                } else {
                    // The region between the shared strip cut and this eye's own seam.
                    const float from = eye == 0 ? r[2 * pair + 1] : r[2 * pair];
                    const float to = eye == 0 ? a[2 * pair + 1] : a[2 * pair];
                    x = W * (from + 180.0f) / 360.0f;
                    width = W * (to + 180.0f) / 360.0f - x;
                    yaw = kViewYaws[pair] - from;
                }
                if (!(width >= 1.0f)) {
                    continue;
                }
                const size_t size[2] = {static_cast<size_t>(width), rows};
                const cl_float2 destination = {{x, 0.0f}};
                kernels->rotatedSphericalImageNoDistortion(size, viewImageSwap, eye == 0 ? leftEye : rightEye,
                                                           destination, yaw, 0.0f, 0.0f, lensFov, 1.0f,
                                                           pixelRangeRecord, p.projection, 0);
            }
        }
    } else {
        for (int eye = 0; eye < 2; ++eye) {
            if ((eye == 0 && !renderLeft) || (eye == 1 && !renderRight)) {
                continue;
            }
            for (int pair = 0; pair < 3; ++pair) {
                const int32_t w = static_cast<int32_t>((eye == 0 ? seamWidthsLeft : seamWidthsRight)[pair + 1]);
                const QVector<float>& start = (eye == 0 ? seamBandStartsLeft : seamBandStartsRight)[pair + 1];
                if (w < 1) {
                    continue;
                }
                prepareAdaptiveBlending(w, static_cast<int32_t>(rows), 1);
                blendSeamBand(w, static_cast<int32_t>(rows), w, static_cast<int32_t>(rows), 16.0f, p.projection,
                              cameras[pair], cameras[pair + 1], pair, pair + 1, eye == 0 ? leftEye : rightEye,
                              static_cast<int32_t>(start[0]), static_cast<int32_t>(start[1]), 1);
            }
        }
    }

    if (p.backseam && backSeamWidth >= 1) {
        prepareAdaptiveBlending(backSeamWidth, static_cast<int32_t>(rows), 1);
        for (cl_mem eye : {leftEye, rightEye}) {
            blendSeamBand(backSeamWidth, static_cast<int32_t>(rows), backSeamWidth, static_cast<int32_t>(rows), 16.0f,
                          p.projection, cameras[3], cameras[0], 3, 0, eye, -(backSeamWidth / 2), 0, 1);
        }
    }

    if (p.topStitchOption < 9 || p.bottomStitchOption < 9) {
        blendTopBottomSeams(16.0f, cameras);
    }

    if (overlayImage != nullptr) {
        const size_t size[2] = {static_cast<size_t>(panoramaWidth), rows};
        const bool lines = p.highlightSeams && !p.smoothseams;
        cl_float2 top = {{0.0f, 0.0f}};
        cl_float2 bottom = {{1.0f, 1.0f}};
        if (lines) {
            top = {{p.topStripBlendHigh, p.topStripBlendLow}};
            bottom = {{p.bottomStripBlendHigh, p.bottomStripBlendLow}};
        }
        Record32 angles[2] = {};
        if (lines) {
            for (int i = 0; i < 6; ++i) {
                angles[0].values[i] = a[i];
                angles[1].values[i] = r[i];
            }
        }
        // The left eye is drawn into a new image, the right eye into the former left one.
        cl_mem drawn = createImage(rgbaHalf, panoramaWidth, panoramaHeight, kRenderLabel);
        overlay(*kernels, kernels->overlayImageKernel, size, leftEye, overlayImage, angles[0], top, bottom, drawn, 0);
        cl_mem formerLeft = leftEye;
        leftEye = drawn;
        overlay(*kernels, kernels->overlayImageKernel, size, rightEye, overlayImage, angles[1], top, bottom, formerLeft,
                0);
        release(rightEye);
        rightEye = formerLeft;
    }

    checkStitcherError(clFinish(kernels->hostQueue), QString::fromLatin1(kRenderLabel), QString());
    releaseImages();
}

void SphericalStereoPanorama::interpolateView(int32_t eye, const float* range, const float* margins, cl_mem imageA,
                                              cl_mem imageB, float virtualYaw, int32_t cameraA, int32_t cameraB,
                                              cl_mem flowAB, cl_mem flowBA, float flowScale, GaussianBlur* blur,
                                              const SeamViewWindow* sourceWindows)
{
    if (!initialized || kernels == nullptr || datastorage == nullptr || stitcherParameters == nullptr) {
        fail(kViewLabel, QStringLiteral("the panorama is not initialized"));
    }
    if (range == nullptr || margins == nullptr || (eye < 0 || eye > 2)) {
        fail(kViewLabel, QStringLiteral("eye %1 needs a range and two warp margins").arg(eye));
    }
    // The view is square and takes both dimensions from the view width.
    const StitcherParameters& p = *stitcherParameters;
    const size_t size[2] = {static_cast<size_t>(viewWidth), static_cast<size_t>(viewWidth)};
    const cl_float2 viewSize = {{viewWidth, viewWidth}};
    const float r0 = range[0];
    const float r1 = range[1];
    const float l0 = range[2];
    const float l1 = range[3];
    const float v = (r1 + l0) / 2.0f;
    const float h = static_cast<float>((std::fabs(r1) * 0.9 + std::fabs(l0)) / 2.0);
    const cl_float4 strips = {{p.topStripBlendHigh * 180.0f, p.topStripBlendLow * 180.0f,
                               p.bottomStripBlendHigh * 180.0f, p.bottomStripBlendLow * 180.0f}};
    if (eye == 0) {
        const cl_float4 q = {{v - h, v + h, l0, l1}};
        interpolationSingleFisheyeMask(*kernels, kernels->interpolationLefteyeFisheyeMaskKernel, size, q, strips,
                                       p.flowFOV, interpolationMask, 0);
    } else if (eye == 1) {
        const cl_float4 q = {{r0, r1, v - h, v + h}};
        interpolationSingleFisheyeMask(*kernels, kernels->interpolationRighteyeFisheyeMaskKernel, size, q, strips,
                                       p.flowFOV, interpolationMask, 0);
    } else {
        const cl_float4 q = {{r0, r1, l0, l1}};
        interpolationFisheyeMask(*kernels, size, q, p.flowFOV, interpolationMask, 0);
    }

    Any8 offset{};
    offset.floats = {{0.0f, 0.0f}};
    Any8 warpMargins{};
    warpMargins.floats = {{margins[0], margins[1]}};
    const struct
    {
        cl_mem image;
        cl_mem flow;
        cl_mem buffer;
        int32_t camera;
        float direction;
    } sides[2] = {{imageA, flowAB, warpBufferA, cameraA, 0.0f}, {imageB, flowBA, warpBufferB, cameraB, 1.0f}};
    for (int s = 0; s < 2; ++s) {
        const auto& side = sides[s];
        const CameraParameters camera = datastorage->cameraParameters(side.camera);
        kernels->clearBuffer(size, side.buffer, 5, 0, 0);
        size_t sources[4] = {};
        if (sourceWindows != nullptr) {
            const SeamViewWindow& w = sourceWindows[s];
            sources[0] = w.x;
            sources[1] = w.y;
            sources[2] = w.width;
            sources[3] = w.height;
            // No source of this side can land in the band.
            if (w.width == 0 || w.height == 0) {
                continue;
            }
        }
        warpedFisheyeImage(*kernels, size, side.image, side.flow, interpolationMask, side.buffer,
                           CameraParameters::lensDescriptor(camera), pixelRangeRecord, flowScale, side.direction,
                           offset, viewSize, warpMargins, camera.angles.x() - virtualYaw, camera.angles.y(),
                           camera.angles.z(), 0, sourceWindows != nullptr ? sources : nullptr);
    }
    interpolatedFisheyeImage(*kernels, size, warpBufferA, warpBufferB, interpolationMask, viewImage, badPixelImage,
                             0.0f, p.highlightSeams ? 1.0f : 0.0f, p.badPixelFilterDefault, p.badPixelFilterMax,
                             p.badPixelFilterThreshold, 0);
    // For an eye the view is masked at the end, so only the band's window of it counts. Each step
    // before runs over a window whose part that it gets right (all but its reach from the
    // window's edges: the masked blurs' 4 pixels, the convolution's half side) covers what the
    // next step reads (its window and its reach around it).
    const size_t side = static_cast<size_t>(viewWidth);
    SeamViewWindow band;
    const bool windowed = seamBandWindow(eye, range, &band);
    const size_t convolutionReach = static_cast<size_t>(std::max(0, static_cast<int>(p.badPixelFilterSpread + 1.0f)));
    const SeamViewWindow lastBlur = band.widened(4, side);
    const SeamViewWindow convolution = lastBlur.widened(4 + convolutionReach, side);
    const SeamViewWindow firstBlur = lastBlur.widened(8, side);
    const SeamViewWindow holes = firstBlur.widened(5, side);
    // (x, y, width, height) of a window in out; null for the whole view.
    const auto region = [&](const SeamViewWindow& w, size_t* out) -> const size_t* {
        if (!windowed) {
            return nullptr;
        }
        out[0] = w.x;
        out[1] = w.y;
        out[2] = w.width;
        out[3] = w.height;
        return out;
    };
    size_t holesWindow[4];
    const size_t* edge = region(holes, holesWindow);
    edgeFilter(*kernels, edge != nullptr ? edge + 2 : size, viewImage, viewImageSwap, 0, edge);
    if (depthMode == 0 && p.badPixelFilterDefault > 0.0f && p.badPixelFilterMax > 0.0f && blur != nullptr) {
        const size_t w = static_cast<size_t>(viewWidth);
        const size_t hgt = static_cast<size_t>(viewHeight);
        size_t window[4];
        blur->blur(*kernels, viewImageSwap, badPixelImage, w, hgt, rgbaHalf, region(firstBlur, window));
        blur->blur(*kernels, badPixelImage, p.badPixelFilterSpread, (p.badPixelFilterSpread + 1.0f) / 3.33333f, w, hgt,
                   rgbaHalf, region(convolution, window));
        blur->blur(*kernels, viewImageSwap, badPixelImage, w, hgt, rgbaHalf, region(lastBlur, window));
    }
    if (eye == 0 || eye == 1) {
        kernels->maskImage(kernels->maskImageWithInterpolationMaskKernel, size, viewImageSwap, interpolationMask,
                           viewImage, 0);
        std::swap(viewImage, viewImageSwap);
    }
}

bool SphericalStereoPanorama::seamBandWindow(int32_t eye, const float* range, SeamViewWindow* window) const
{
    const size_t side = static_cast<size_t>(viewWidth);
    // (A view taller than wide keeps rows below the mask, which the masking leaves as they are.)
    if ((eye != 0 && eye != 1) || static_cast<size_t>(viewHeight) != side || stitcherParameters == nullptr) {
        return false;
    }
    const float low = eye == 0 ? range[2] : range[0];
    const float high = eye == 0 ? range[3] : range[1];
    *window = SeamViewWindow::ofBand(side, stitcherParameters->flowFOV, low, high);
    return true;
}

// The warps drop every source that cannot land in the drawn eyes' bands, so each side's warp
// runs over the sources that can, and its flow need be upscaled only where they read it.
SeamPairWindows SphericalStereoPanorama::seamPairWindows(const float* range, int32_t cameraA, bool left, bool right,
                                                         const cl_mem* flows, float flowScale) const
{
    SeamPairWindows out;
    const bool drawn[2] = {left, right};
    SeamViewWindow bands[2];
    out.windowed = left || right;
    for (int eye = 0; eye < 2; ++eye) {
        out.windowed = out.windowed && (!drawn[eye] || seamBandWindow(eye, range, &bands[eye]));
    }
    if (!out.windowed) {
        return out;
    }
    const StitcherParameters& p = *stitcherParameters;
    // The low-resolution flows' values become at most this many view pixels of the warp's shift.
    const float shiftPerFlowValue =
        std::fabs(flowScale) * (p.upscaleFlows ? kBicubicOvershoot : 1.0f) * kLengthOfComponents;
    const size_t side = static_cast<size_t>(viewWidth);
    for (int s = 0; s < 2; ++s) {
        const float largest = largestFlowComponent(kernels->queues[0], flows[s]) * shiftPerFlowValue;
        const LensDescriptor lens = CameraParameters::lensDescriptor(datastorage->cameraParameters(cameraA + s));
        for (int eye = 0; eye < 2; ++eye) {
            if (!drawn[eye]) {
                continue;
            }
            out.sources[eye][s] = SeamWarpWindow::sources(bands[eye], lens, side, largest);
            if (p.upscaleFlows && flowUpscalers[s] != nullptr) {
                const SeamViewWindow read =
                    SeamWarpWindow::flowPixels(out.sources[eye][s], side, static_cast<size_t>(flowUpscalers[s]->width),
                                               static_cast<size_t>(flowUpscalers[s]->height));
                out.flows[s] = SeamWarpWindow::enclosing(out.flows[s], read);
            }
        }
    }
    return out;
}
