#pragma once

#include <QVector3D>
#include <QVector>
#include <cstdint>

class CameraParameters;

// One ordered camera pair whose flow is computed: A is the flow's source. The layout of the
// 64 bytes is what the flow jobs read.
struct Slice
{
    Slice() = default;
    Slice(int cameraA, int cameraB, QVector3D angles, int flag0, int flag1, int flag2, int flag3);

    int32_t cameraA = 0;
    int32_t cameraB = 0;
    int32_t reverseIndex = 0;
    QVector3D angles;
    QVector3D reverseAngles;
    // From camera A's centre to camera B's, in the slice's direction (metres).
    QVector3D baseline;
    int32_t directionFlags[4] = {0, 0, 0, 0};
};
static_assert(sizeof(Slice) == 64, "a slice is three ints, nine floats and four flags");

// The camera pairs of one frame: main slices between neighbouring radial cameras, optionally
// 24 extra slices from every radial camera to the top and bottom ones. A plain value, rebuilt
// by the data store on every frame.
class SliceLayout
{
public:
    SliceLayout();

    // Count must be even and at least 2: every main slice then has its reverse. Raises code 1
    // otherwise. Camera records missing from the list count as cameras at the origin.
    static SliceLayout build(const QVector<CameraParameters>& cameras, bool extraFlows, float startAngle,
                             float endAngle, int count);

    Slice identitySlice() const { return identity; }

    QVector<Slice> slices;
    QVector<Slice> extraSlices;
    Slice identity;
    int32_t sliceCount = 0;
    float startAngle = 0.0f;
    float endAngle = 0.0f;
};

// 1 up to 0, falling linearly to 0 at 0.5.
float blendRamp(float x);
