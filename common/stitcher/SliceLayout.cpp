/*
 * Lays out the ordered camera pairs of a frame, each with its viewing angles, its baseline and a
 * link to the pair that runs the other way. build first appends the main slices and the optional
 * table rows, then has finishSlice complete each of them, because a slice's reverse can stand
 * later in the list than the slice itself.
 */
#include "SliceLayout.h"

#include "CameraParameters.h"
#include "StitcherException.h"

#include <QString>
#include <cmath>

Slice::Slice(int cameraA, int cameraB, QVector3D angles, int flag0, int flag1, int flag2, int flag3)
    : cameraA(cameraA)
    , cameraB(cameraB)
    , angles(angles)
    , directionFlags{flag0, flag1, flag2, flag3}
{
}

SliceLayout::SliceLayout()
    : identity(-1, -1, QVector3D(), 0, 0, 0, 0)
{
}

namespace {

struct ExtraRow
{
    int cameraA;
    int cameraB;
    float yaw;
    int flag2;
    int flag3;
};

// Every radial camera with the top (4, 5) and bottom (6, 7) cameras it overlaps; each pair of
// rows is one pair in both directions.
const ExtraRow extraRows[24] = {
    {0, 4, 60, 0, 1},  {4, 0, 60, 1, 0},  {0, 6, 60, 1, 0},  {6, 0, 60, 0, 1},  {1, 4, 30, 0, 1},  {4, 1, 30, 1, 0},
    {1, 6, 30, 1, 0},  {6, 1, 30, 0, 1},  {1, 5, 0, 0, 1},   {5, 1, 0, 1, 0},   {1, 7, 0, 1, 0},   {7, 1, 0, 0, 1},
    {2, 4, 0, 0, 1},   {4, 2, 0, 1, 0},   {2, 6, 0, 1, 0},   {6, 2, 0, 0, 1},   {2, 5, -30, 0, 1}, {5, 2, -30, 1, 0},
    {2, 7, -30, 1, 0}, {7, 2, -30, 0, 1}, {3, 5, -60, 0, 1}, {5, 3, -60, 1, 0}, {3, 7, -60, 1, 0}, {7, 3, -60, 0, 1},
};

QVector3D centreOf(const QVector<CameraParameters>& cameras, int camera)
{
    if (camera < 0 || camera >= cameras.size()) {
        return QVector3D();
    }
    return cameras.at(camera).cameraCentre;
}

void finishSlice(Slice& s, const QVector<CameraParameters>& cameras, const SliceLayout& layout)
{
    const QMatrix4x4 m = cameraPoseMatrix(s.angles, QVector3D());
    const QVector4D b = m * QVector4D(centreOf(cameras, s.cameraB), 1.0f);
    const QVector4D a = m * QVector4D(centreOf(cameras, s.cameraA), 1.0f);
    s.baseline = QVector3D(b.x() - a.x(), b.y() - a.y(), b.z() - a.z());
    // The index counts within the list that held the match, and a later match replaces an earlier
    // one. Without a match the slice keeps index 0 and zero angles. This search reads just cameras
    // and angles, which finishing leaves unchanged, so slices can be finished in any order.
    for (const QVector<Slice>* list : {&layout.slices, &layout.extraSlices}) {
        for (int i = 0; i < list->size(); ++i) {
            const Slice& l = list->at(i);
            if (l.cameraB == s.cameraA && l.cameraA == s.cameraB) {
                s.reverseIndex = i;
                s.reverseAngles = l.angles;
            }
        }
    }
}

} // namespace

SliceLayout SliceLayout::build(const QVector<CameraParameters>& cameras, bool extraFlows, float startAngle,
                               float endAngle, int count)
{
    if (count < 2 || count % 2 != 0) {
        checkStitcherError(1, QStringLiteral("SliceLayout::build"),
                           QStringLiteral("Slice count must be even and at least 2: %1").arg(count));
    }
    SliceLayout layout;
    layout.sliceCount = count;
    layout.startAngle = startAngle;
    layout.endAngle = endAngle;
    const int half = count / 2;
    const float span = startAngle - endAngle;
    const float step = span / static_cast<float>(half);
    const bool ring = std::fabs(span) >= 360.0f;
    for (int i = 0; i < count; ++i) {
        const int odd = i & 1;
        const int k = i / 2;
        // Even i goes from camera k to k + 1, odd i back again. With 6 slices from 90 to -90
        // degrees the step is 60: slice 2 is 1 to 2 at yaw 90 - 60 - 30 = 0, and slice 3 is 2 to 1
        // at 90 - 120 + 30 = 0.
        const int first = k + odd;
        int cameraA = first;
        int cameraB = odd ? k : k + 1;
        // A full circle has half cameras, so the last pair closes on camera 0: with 8 slices,
        // slice 6 goes from 3 to 0. The yaw below uses the unwrapped number, which keeps it beside
        // camera 3.
        if (ring) {
            cameraA = cameraA > half - 1 ? 0 : cameraA;
            cameraB = cameraB > half - 1 ? 0 : cameraB;
        }
        const float yaw = startAngle - static_cast<float>(first) * step + (odd ? 0.5f : -0.5f) * step;
        layout.slices.append(Slice(cameraA, cameraB, QVector3D(yaw, 0, 0), odd, 1 - odd, 0, 0));
    }
    if (extraFlows) {
        for (const ExtraRow& row : extraRows) {
            layout.extraSlices.append(
                Slice(row.cameraA, row.cameraB, QVector3D(row.yaw, 0, 0), 0, 0, row.flag2, row.flag3));
        }
    }
    for (QVector<Slice>* list : {&layout.slices, &layout.extraSlices}) {
        for (Slice& s : *list) {
            finishSlice(s, cameras, layout);
        }
    }
    return layout;
}

float blendRamp(float x)
{
    // A NaN fails both tests and gives 0.
    if (x <= 0.0f) {
        return 1.0f;
    }
    if (x < 0.5f) {
        return 1.0f - 2.0f * x;
    }
    return 0.0f;
}
