// The ring renderer: any number of radial cameras evenly around the full circle (camera i at yaw
// i * spacing - 180), seams from seamAngles, the back seam treated like every other seam. In the
// left eye seam i joins camera i - 1 (on its left) to camera i; in the right eye, whose pieces
// each show the next camera, it joins camera i to camera i + 1.

#include "CameraParameters.h"
#include "Datastorage.h"
#include "FlowCreator.h"
#include "FlowFilter.h"
#include "FlowUpscaler.h"
#include "GaussianBlur.h"
#include "Kernels.h"
#include "SphericalStereoPanorama.h"
#include "StitcherException.h"
#include "StitcherLogging.h"
#include "StitcherParameters.h"

#include <QDebug>
#include <QString>
#include <algorithm>
#include <cmath>

namespace {

// Renders both eyes of a closed camera ring in two layers: first each camera's piece between two
// neighbouring seam centres, then a band over every seam to hide the hard cut. With smoothseams
// set, a band comes from a virtual view that interpolateView warps together from the two
// neighbouring cameras and their filtered flows; otherwise blendSeamBand mixes the two camera
// images directly. The view image, the flow upscalers and the blending buffers are shared by all
// seams, so each seam is finished before the next begins. Images are allocated before the first
// piece and released only after the kernels have finished.
const char* const kRingLabel = "SphericalStereoPanorama::renderRadialRing";

// Passes status 1, so the check always counts as failed. The callers go straight on to use what
// they have just tested, so they rely on this not returning.
void fail(const QString& why)
{
    checkStitcherError(1, QString::fromLatin1(kRingLabel), why);
}

} // namespace

// Expects count camera images in ring order. With smoothseams set, the flow filter must hold flows
// 2 * i and 2 * i + 1 for each camera i and its right neighbour, the last pair being camera count
// - 1 with camera 0.
void SphericalStereoPanorama::renderRadialRing(FlowFilter* flowFilter, const cl_mem* cameras, int32_t count)
{
    if (!initialized || kernels == nullptr || datastorage == nullptr || stitcherParameters == nullptr) {
        fail(QStringLiteral("the panorama is not initialized"));
    }
    const StitcherParameters& p = *stitcherParameters;
    const QVector<float>& s = p.seamAngles;
    // Every camera needs a seam on each side and every seam two warp margins; the tables are
    // read by camera and seam number, so shorter lists are an error, not a stray read.
    if (cameras == nullptr || count < 2 || s.size() / 2 < count || p.warpMargins.size() < 2 ||
        p.warpMargins.size() + 2 < 2 * count) {
        fail(QStringLiteral("%1 cameras need %1 seam angle pairs and warp margin pairs").arg(count));
    }
    qCDebug(lcStitcher).noquote() << "Radial images - renderToMemory";
    // Frame type 3 draws the left eye only, 4 the right eye only and 999 neither.
    const bool renderLeft = !(frameType == 4 || frameType == 999);
    const bool renderRight = !(frameType == 3 || frameType == 999);
    allocateImages();

    const float W = static_cast<float>(panoramaWidth);
    const size_t rows = static_cast<size_t>(panoramaHeight);
    const float spacing = 360.0f / static_cast<float>(count);
    const float lensFov = CameraParameters::lensDescriptor(datastorage->cameraParameters(0)).flowFov;
    QVector<cl_mem> ring(cameras, cameras + count);
    ring.append(cameras[0]);
    QVector<float> centres;
    QVector<float> widths;
    // Seam j is centred between its two angles: -185 and -175 give centre -180 and width 10. For a
    // list of odd length, value() supplies 0 as the missing last angle.
    for (int j = 0; 2 * j < s.size(); ++j) {
        centres.append((s[2 * j] + s.value(2 * j + 1)) / 2.0f);
        widths.append(s.value(2 * j + 1) - s[2 * j]);
    }
    // The last piece ends at entry count, so the list needs one entry more than there are cameras.
    // With exactly count pairs this is the first centre negated: a first seam at -180 closes the
    // circle at +180.
    centres.append(-(s[0] + s[1]) / 2.0f);
    widths.append(s[1] - s[0]);
    const QVector<float> leftBoundaries = centres;
    const QVector<float> rightBoundaries = centres;
    const QVector<float> leftWidths = widths;
    const QVector<float> rightWidths = widths;
    // The margins may come one pair short of the cameras: the first pair, repeated at the end,
    // then serves the last seam.
    QVector<float> margins = p.warpMargins;
    margins.append(p.warpMargins[0]);
    margins.append(p.warpMargins[1]);

    // One projection of a piece, and again a turn further when it runs over either edge.
    const cl_float2 origin = {{0.0f, 0.0f}};
    const auto insert = [&](int camera, cl_mem eye, float x, float width, float boundary) {
        if (ring[camera] == nullptr || !(width >= 1.0f)) {
            return;
        }
        const CameraParameters c = datastorage->cameraParameters(camera);
        const size_t size[2] = {static_cast<size_t>(width), rows};
        // Column 0 is yaw -180, so the piece starts boundary + 180 degrees into the panorama, and
        // that start is taken off the camera's own yaw.
        const float yaw = c.angles.x() - boundary - 180.0f;
        float at[2] = {x, 0.0f};
        int copies = 1;
        // The extra column of slack is the overlap built into the widths. With W = 3600 and four
        // pieces of 90 degrees, the last has x = 2700 and width 901; it ends at 3601 and needs no
        // second copy.
        if (x < 0.0f) {
            at[1] = x + W;
            copies = 2;
        } else if (x + width > W + 1.0f) {
            at[1] = x - W;
            copies = 2;
        }
        for (int i = 0; i < copies; ++i) {
            const cl_float2 destination = {{at[i], 0.0f}};
            kernels->rotatedSphericalImage(size, ring[camera], eye, CameraParameters::lensDescriptor(c), origin,
                                           destination, yaw, c.angles.y(), c.angles.z(), pixelRangeRecord, p.projection,
                                           0);
        }
    };
    qCDebug(lcStitcher).noquote() << "RenderToMemory...inserting images...";
    for (int i = 0; i < count; ++i) {
        const int next = i + 1 < count ? i + 1 : 0;
        if (renderLeft) {
            const float x = (leftBoundaries[i] + 180.0f) * W / 360.0f;
            // The added column makes neighbouring pieces overlap by about one, so truncating to
            // whole columns leaves no gap between them.
            const float width = std::trunc((leftBoundaries[i + 1] - leftBoundaries[i]) * W / 360.0f + 1.0f);
            insert(i, leftEye, x, width, leftBoundaries[i]);
        }
        if (renderRight) {
            const float x = (rightBoundaries[i] + 180.0f) * W / 360.0f;
            const float width = std::trunc((rightBoundaries[i + 1] - rightBoundaries[i]) * W / 360.0f + 1.0f);
            insert(next, rightEye, x, width, rightBoundaries[i]);
        }
    }

    GaussianBlur blur;
    if (p.smoothseams) {
        qCDebug(lcStitcher).noquote() << "About to interpolate...";
        float flowScale = 1.0f;
        if (flowFilter != nullptr && flowFilter->width != 0) {
            flowScale = viewWidth / static_cast<float>(flowFilter->width) * p.flownormalization;
        }
        // The upscalers now apply the scale themselves, so interpolateView gets 1; passing the
        // scale on as well would apply it twice.
        if (p.upscaleFlows) {
            flowUpscalers[0]->setFlowScale(flowScale);
            flowUpscalers[1]->setFlowScale(flowScale);
            flowScale = 1.0f;
        }
        for (int j = 0; j < count; ++j) {
            const int previous = j > 0 ? j - 1 : count - 1;
            // The virtual camera stands midway between cameras j - 1 and j. With four cameras,
            // seam 1 has yaw 90 - (45 + 180) = -135, between -180 and -90.
            float yaw = static_cast<float>(j) * spacing - (spacing / 2.0f + 180.0f);
            if (yaw > rightBoundaries[j]) {
                yaw -= 180.0f;
            }
            const float w = widths[j];
            // Centre of the right eye's band relative to the virtual camera. The same two cameras
            // meet at right seam j - 1 and left seam j, so one view serves both. With four cameras
            // and centres -180, -90, 0 and 90, j = 1 gives u = -180 + 225 - 90 = -45 and v = -90 +
            // 135 = 45.
            const float u = rightBoundaries[previous] -
                            (static_cast<float>(previous) * spacing - (spacing / 2.0f + 180.0f)) - spacing;
            const float v = leftBoundaries[j] - yaw;
            // The order is fixed by interpolateView: right start, right end, left start, left end.
            const float range[4] = {u - w / 2.0f, u + w / 2.0f, v - w / 2.0f, v + w / 2.0f};
            cl_mem forward = flowFilter != nullptr ? flowFilter->filteredFlow(2 * previous) : nullptr;
            cl_mem backward = flowFilter != nullptr ? flowFilter->filteredFlow(2 * previous + 1) : nullptr;
            if (forward == nullptr || backward == nullptr) {
                fail(QStringLiteral("no filtered flows %1 and %2 for seam %3")
                         .arg(2 * previous)
                         .arg(2 * previous + 1)
                         .arg(j));
            }
            // Both upscalers are reused for every seam, so these results have to be consumed by
            // interpolateView before the next pair is upscaled.
            if (p.upscaleFlows) {
                flowCreator->initializeFisheyeInput(ring[previous], ring[j],
                                                    datastorage->sliceLayout().slices.value(2 * previous), 1.0f);
                flowUpscalers[0]->upscale(forward, flowCreator->inputs.value(0), p.upscaleFlowsBfIterations);
                flowUpscalers[1]->upscale(backward, flowCreator->inputs.value(1), p.upscaleFlowsBfIterations);
                forward = flowUpscalers[0]->upscaledFlow();
                backward = flowUpscalers[1]->upscaledFlow();
            }
            // Eye 2 masks for both bands at once and skips the final single-eye masking, so the
            // finished view is in viewImageSwap for both eyes to read.
            interpolateView(2, range, margins.constData() + 2 * j, ring[previous], ring[j], yaw, previous, j, forward,
                            backward, flowScale, &blur);
            // Each eye's part of the shared view: its band, where the mask put it about the view.
            const float starts[2] = {yaw + range[2], yaw + range[0]};
            for (int eye = 0; eye < 2; ++eye) {
                if ((eye == 0 && !renderLeft) || (eye == 1 && !renderRight)) {
                    continue;
                }
                const float x = (starts[eye] + 180.0f) * W / 360.0f;
                const float width = w * W / 360.0f;
                if (!(width >= 1.0f)) {
                    continue;
                }
                const size_t size[2] = {static_cast<size_t>(width), rows};
                const float viewYaw = yaw - 180.0f - starts[eye];
                // A band that starts left of column 0 is drawn again a full turn further on. With
                // W = 3600, a 10 degree band centred on -180 starts at x = -50, and the copy at
                // 3550 fills the columns at the right edge.
                for (const float column : {x, x + W}) {
                    const cl_float2 destination = {{column, 0.0f}};
                    kernels->rotatedSphericalImageNoDistortion(size, viewImageSwap, eye == 0 ? leftEye : rightEye,
                                                               destination, viewYaw, 0.0f, 0.0f, lensFov, 1.0f,
                                                               pixelRangeRecord, p.projection, 0);
                    if (x >= 0.0f) {
                        break;
                    }
                }
            }
        }
    } else {
        qCDebug(lcStitcher).noquote() << "About to blend...";
        // The blending is prepared once, for the widest seam; each seam then uses only its own
        // number of columns from that width.
        const float largest = std::max(*std::max_element(leftWidths.begin(), leftWidths.end()),
                                       *std::max_element(rightWidths.begin(), rightWidths.end()));
        const int32_t bandWidth = static_cast<int32_t>(W * largest / 360.0f);
        if (bandWidth >= 1) {
            prepareAdaptiveBlending(bandWidth, static_cast<int32_t>(rows), 1);
            for (int eye = 0; eye < 2; ++eye) {
                if ((eye == 0 && !renderLeft) || (eye == 1 && !renderRight)) {
                    continue;
                }
                const QVector<float>& boundaries = eye == 0 ? leftBoundaries : rightBoundaries;
                const QVector<float>& seamWidths = eye == 0 ? leftWidths : rightWidths;
                for (int i = 0; i < count; ++i) {
                    const int32_t columns = static_cast<int32_t>(seamWidths[i] * W / 360.0f);
                    if (columns < 1) {
                        continue;
                    }
                    const int first = eye == 0 ? (i > 0 ? i - 1 : count - 1) : i;
                    const int second = eye == 0 ? i : (i + 1 < count ? i + 1 : 0);
                    // The band is centred on the seam. At a seam on -180, x is negative and is
                    // handed on without wrapping, as renderToMemory does for its back seam.
                    const int32_t x = static_cast<int32_t>((boundaries[i] + 180.0f) * W / 360.0f - columns / 2.0f);
                    blendSeamBand(bandWidth, static_cast<int32_t>(rows), columns, static_cast<int32_t>(rows), 16.0f,
                                  p.projection, ring[first], ring[second], first, second, eye == 0 ? leftEye : rightEye,
                                  x, 0, 1);
                }
            }
        }
    }

    // The queued kernels still use the images, so they have to finish before the release.
    kernels->finish();
    releaseImages();
}
