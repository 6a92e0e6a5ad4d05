// The direct band stitch: each radial camera projected straight into a top, a middle and a
// bottom band of each eye. The top and bottom bands cut between the cameras at the same columns
// for both eyes; the middle band cuts at each eye's own seam centres.

#include "CameraParameters.h"
#include "Datastorage.h"
#include "Kernels.h"
#include "SphericalStereoPanorama.h"
#include "StitcherException.h"
#include "StitcherParameters.h"

#include <QtGlobal>

namespace {

struct Band
{
    float firstRow;
    int height;
    bool middle;
};

} // namespace

void SphericalStereoPanorama::stitchDirect(bool renderLeft, bool renderRight, cl_mem camera0, cl_mem camera1,
                                           cl_mem camera2, cl_mem camera3)
{
    // Without the binding of initialize there is no store and no kernel set to use.
    if (!initialized || kernels == nullptr || datastorage == nullptr || stitcherParameters == nullptr) {
        checkStitcherError(1, QStringLiteral("SphericalStereoPanorama::stitchDirect"),
                           QStringLiteral("the panorama is not initialized"));
    }
    const StitcherParameters& p = *stitcherParameters;
    // The parameters may have been replaced since initialize checked their seam angles.
    if (p.leftAngles.size() < 6 || p.rightAngles.size() < 6) {
        checkStitcherError(1, QStringLiteral("SphericalStereoPanorama::stitchDirect"),
                           QStringLiteral("six seam angles per eye are needed"));
    }
    const QVector<float>& a = p.leftAngles;
    const QVector<float>& r = p.rightAngles;
    const float W = static_cast<float>(panoramaWidth);
    const float H = static_cast<float>(panoramaHeight);
    const auto col = [W](float angle) { return (angle + 180.0f) * W / 360.0f; };

    const float t = H * (p.topStripBlendHigh + p.topStripBlendLow) / 2.0f;
    const float m = H * (p.bottomStripBlendHigh + p.bottomStripBlendLow) / 2.0f;
    // The middle band takes one row more than its share; the projection skips rows past the eye.
    const Band bands[3] = {{0.0f, qRound(t), false}, {t, qRound(m - t) + 1, true}, {m, qRound(H - m), false}};

    // Boundaries between camera k and k + 1: shared by both eyes above and below, per eye between.
    float shared[3];
    float sharedAngle[3];
    float left[3];
    float leftAngle[3];
    float right[3];
    float rightAngle[3];
    for (int k = 0; k < 3; ++k) {
        shared[k] = (col(r[2 * k]) + col(a[2 * k + 1])) / 2.0f;
        sharedAngle[k] = (r[2 * k] + a[2 * k + 1]) / 2.0f;
        left[k] = (col(a[2 * k]) + col(a[2 * k + 1])) / 2.0f;
        leftAngle[k] = (a[2 * k] + a[2 * k + 1]) / 2.0f;
        right[k] = (col(r[2 * k]) + col(r[2 * k + 1])) / 2.0f;
        rightAngle[k] = (r[2 * k] + r[2 * k + 1]) / 2.0f;
    }

    const cl_mem cameras[4] = {camera0, camera1, camera2, camera3};
    for (int k = 0; k < 4; ++k) {
        const CameraParameters camera = datastorage->cameraParameters(k);
        const LensDescriptor lens = CameraParameters::lensDescriptor(camera);
        const float cameraYaw = camera.angles.x();
        for (const Band& band : bands) {
            // Fractions outside [0, 1] can make a band negative: it has no rows then either.
            if (band.height <= 0) {
                continue;
            }
            for (int eye = 0; eye < 2; ++eye) {
                if ((eye == 0 && !renderLeft) || (eye == 1 && !renderRight)) {
                    continue;
                }
                const float* bounds = !band.middle ? shared : (eye == 0 ? left : right);
                const float* angles = !band.middle ? sharedAngle : (eye == 0 ? leftAngle : rightAngle);
                // Each piece reaches one column into the next; the next camera overwrites it.
                float x = 0.0f;
                float width = 0.0f;
                float yaw = cameraYaw;
                if (k == 0) {
                    width = bounds[0] + 1.0f;
                } else {
                    x = band.middle ? bounds[k - 1] : static_cast<float>(qRound(bounds[k - 1]));
                    width = (k == 3 ? W : bounds[k]) - bounds[k - 1] + 1.0f;
                    yaw = cameraYaw - (angles[k - 1] + 180.0f);
                }
                // Seam angles out of order leave a piece without columns; there is nothing to draw.
                if (!(width >= 1.0f)) {
                    continue;
                }
                const size_t size[2] = {static_cast<size_t>(width), static_cast<size_t>(band.height)};
                const cl_float2 projectionOffset = {{0.0f, band.firstRow}};
                const cl_float2 destinationOffset = {{x, band.firstRow}};
                kernels->rotatedSphericalImage(size, cameras[k], eye == 0 ? leftEye : rightEye, lens, projectionOffset,
                                               destinationOffset, yaw, camera.angles.y(), camera.angles.z(),
                                               pixelRangeRecord, p.projection, 0);
            }
        }
    }
}
