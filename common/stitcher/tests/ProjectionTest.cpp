/*
 * Compares the projection kernels with the same lens model run on the host. The camera image
 * stores each pixel's own coordinates, so a panorama pixel tells which source position the kernel
 * sampled. For the expected position, a panorama pixel is turned into a direction, rotated into
 * the camera's frame by the inverse rotation and projected through the lens. Other tests check
 * that rounded-up work sizes stay inside their target area, that the warp map holds the same
 * positions, and that a yaw turn shifts columns.
 */
#include "KernelTestSupport.h"

#include <cmath>

namespace {

const cl_image_format kFloat{CL_RGBA, CL_FLOAT};

// A 256 x 256 fisheye with a mild distortion, seeing 170 degrees.
LensDescriptor testLens()
{
    LensDescriptor lens{};
    const float width = 256.0f;
    const float diameter = 240.0f;
    // Puts the centre of the image circle at pixel (130, 126). The offset is that of the circle's
    // left or top edge as a share of the width: (130 - 120) / 256 = 0.039 and (126 - 120) / 256 =
    // 0.023.
    lens.circleOffsetX = (130.0f - diameter * 0.5f) / width;
    lens.circleOffsetY = (126.0f - diameter * 0.5f) / width;
    lens.circleScaleX = diameter / width;
    lens.circleScaleY = diameter / width;
    lens.k0 = -0.04f;
    lens.k1 = 0.003f;
    lens.halfFov = 1.4f;
    lens.meanFocal = 80.0f;
    lens.imageWidth = width;
    lens.flowFov = 2.8f;
    // In radians from the axis: 1.485 is about 85 degrees, half of the 170 the lens sees.
    lens.maxLensFov = 1.485f;
    return lens;
}

// Each source pixel holds its own position, so a bilinear read returns where it read.
std::vector<float> positionImage(size_t width, size_t height)
{
    std::vector<float> pixels(width * height * 4);
    for (size_t y = 0; y < height; ++y) {
        for (size_t x = 0; x < width; ++x) {
            // The values grow linearly with the position, so blending neighbours gives the exact
            // fractional coordinate: halfway between columns 7 and 8 reads 7.5.
            float* p = &pixels[(y * width + x) * 4];
            p[0] = static_cast<float>(x);
            p[1] = static_cast<float>(y);
            p[2] = 0.0f;
            p[3] = 1.0f;
        }
    }
    return pixels;
}

PixelRange openRange()
{
    PixelRange range{};
    for (int c = 0; c < 4; ++c) {
        // Limits far outside the coordinates stored in the image, so that clamping to the range
        // cannot change a position.
        range.minimum[c] = -1e9f;
        range.maximum[c] = 1e9f;
    }
    range.channels = 3;
    return range;
}

class Projection : public testing::TestWithParam<int>
{
protected:
    void SetUp() override { IXA_REQUIRE_KERNELS(); }
};

} // namespace

// Known directions (yaw, pitch in degrees) land where the host's copy of the lens model puts them.
TEST_P(Projection, PutsKnownDirectionsOnTheHostModelsPixel)
{
    const int lambert = GetParam();
    Kernels& k = *SharedKernels::get();
    const size_t pw = 144;
    const size_t ph = 72;
    const std::vector<float> positions = positionImage(256, 256);
    TestImage camera(k, 256, 256, kFloat, positions.data());
    TestImage panorama(k, pw, ph, kFloat);
    const LensDescriptor lens = testLens();
    const float yaw = 30.0f;
    const float pitch = 10.0f;
    const float roll = 5.0f;
    const size_t size[2] = {pw, ph};
    const cl_float2 zero = {{0, 0}};
    k.rotatedSphericalImage(size, camera.mem, panorama.mem, lens, zero, zero, yaw, pitch, roll, openRange(), lambert,
                            0);
    const std::vector<float> result = panorama.read<float>();

    const RotationQuaternion q = Kernels::rotationQuaternion(yaw, pitch, roll);
    const float directions[][2] = {{30, 10}, {50, 20}, {0, 0}, {60, -30}, {10, 40}, {-10, 5}, {95, -15}, {30, 80}};
    for (const auto& direction : directions) {
        const float pitchRadians = direction[1] * IXA_PI_F / 180.0f;
        // Lambert rows are spaced evenly in the sine of the pitch, the others evenly in the pitch
        // itself. At 10 degrees of 72 rows this gives 29.75 and 32.
        const float rowExact =
            lambert ? (1.0f - std::sin(pitchRadians)) * ph * 0.5f : (90.0f - direction[1]) * ph / 180.0f;
        const int column = static_cast<int>(std::lround((direction[0] + 180.0f) * pw / 360.0f));
        const int row = static_cast<int>(std::lround(rowExact));
        float d[3];
        float v[3];
        // The direction is computed again from the rounded pixel. Using the table's angles
        // directly would add an error of up to half a pixel, 1.25 degrees in yaw.
        panoramaDirection(static_cast<float>(column), static_cast<float>(row), pw, ph, lambert, d);
        rotateByInverse(q, d[0], d[1], d[2], v);
        float x = 0;
        float y = 0;
        ASSERT_EQ(lensProject(&lens, v[0], v[1], v[2], &x, &y), 1) << direction[0] << "," << direction[1];
        const float* pixel = &result[(static_cast<size_t>(row) * pw + static_cast<size_t>(column)) * 4];
        EXPECT_NEAR(pixel[0], x, 0.1f) << direction[0] << "," << direction[1];
        EXPECT_NEAR(pixel[1], y, 0.1f) << direction[0] << "," << direction[1];
    }
    // The camera's own axis lands on the image-circle centre; the opposite direction is unseen.
    const size_t axisColumn = (30 + 180) * pw / 360;
    // Yaw 30 falls on column 210 * 144 / 360 = 84. Pitch 10, or 0.17453292 radians, falls on row
    // 32, or on row 30 for Lambert, where 29.75 is rounded.
    const float* axis =
        &result[(static_cast<size_t>(lambert ? std::lround((1 - std::sin(0.17453292f)) * 36) : 80 * ph / 180) * pw +
                 axisColumn) *
                4];
    EXPECT_NEAR(axis[0], 130.0f, 2.5f);
    EXPECT_NEAR(axis[1], 126.0f, 2.5f);
    // Half a panorama further on, column (84 + 72) % 144 = 12 at pitch 0, lies far outside the
    // lens. Zero alpha marks it as unseen.
    const float* behind = &result[(ph / 2 * pw + (axisColumn + pw / 2) % pw) * 4];
    EXPECT_EQ(behind[3], 0.0f);
}

// The parameter is the kernel's lambert flag: 0 for rows even in pitch, 1 for rows even in its
// sine.
INSTANTIATE_TEST_SUITE_P(EquirectangularAndLambert, Projection, testing::Values(0, 1));

TEST(ProjectionBounds, RoundedWorkItemsWriteNothingPastTheirSize)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    const std::vector<float> positions = positionImage(256, 256);
    TestImage camera(k, 256, 256, kFloat, positions.data());
    TestImage panorama(k, 48, 40, kFloat);
    const size_t whole[2] = {48, 40};
    // The value -7 marks pixels that no kernel has written; the check below looks for it in the
    // alpha channel.
    k.clearImage(whole, panorama.mem, -7.0f, 0, 0, 0);
    const size_t saved = k.workGroupMultiple;
    k.workGroupMultiple = 32; // 20 x 10 becomes 32 x 32 work items
    const size_t size[2] = {20, 10};
    const cl_float2 zero = {{0, 0}};
    const cl_float2 offset = {{4, 3}};
    k.rotatedSphericalImage(size, camera.mem, panorama.mem, testLens(), zero, offset, 0, 0, 0, openRange(), 0, 0);
    k.rotatedSphericalImageNoDistortion(size, camera.mem, panorama.mem, offset, 0, 0, 0, 80.0f, 1.4f, openRange(), 0,
                                        0);
    // The kernels object is shared with other tests, so the changed multiple must not stay in it.
    k.workGroupMultiple = saved;
    const std::vector<float> result = panorama.read<float>();
    for (size_t y = 0; y < 40; ++y) {
        for (size_t x = 0; x < 48; ++x) {
            // The offset (4, 3) and the size 20 x 10 give columns 4 to 23 and rows 3 to 12. The
            // extra work items up to 32 x 32 would reach column 35 and row 34 and show up as
            // overwritten markers.
            const bool band = x >= 4 && x < 24 && y >= 3 && y < 13;
            ASSERT_EQ(result[(y * 48 + x) * 4 + 3] == -7.0f, !band) << x << "," << y;
        }
    }
}

TEST(ProjectionWarp, TheWarpMapIsTheHostModel)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    TestImage warp(k, 72, 36, kFloat);
    const size_t size[2] = {72, 36};
    const LensDescriptor lens = testLens();
    k.buildRotatedFisheyeWarp(size, warp.mem, lens, -60.0f, 0.0f, 0.0f, 0);
    const std::vector<float> map = warp.read<float>();
    const RotationQuaternion q = Kernels::rotationQuaternion(-60.0f, 0.0f, 0.0f);
    int seen = 0;
    for (size_t row = 0; row < 36; row += 5) {
        for (size_t column = 0; column < 72; column += 7) {
            float d[3];
            float v[3];
            panoramaDirection(column, row, 72, 36, 0, d);
            rotateByInverse(q, d[0], d[1], d[2], v);
            float x = 0;
            float y = 0;
            const int visible = lensProject(&lens, v[0], v[1], v[2], &x, &y);
            const float* m = &map[(row * 72 + column) * 4];
            // Channel 2 of the map is the visibility flag, and channels 0 and 1 are the source
            // position. The position is compared only where the lens sees the direction.
            ASSERT_EQ(m[2], visible ? 1.0f : 0.0f) << column << "," << row;
            if (visible) {
                EXPECT_NEAR(m[0], x, 1e-3f);
                EXPECT_NEAR(m[1], y, 1e-3f);
                ++seen;
            }
        }
    }
    // Makes sure that the position checks ran for a fair number of samples and not only the
    // visibility check.
    EXPECT_GT(seen, 10);
}

TEST(ProjectionRotation, TurningAPanoramaByYawShiftsItsColumns)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    const size_t w = 72;
    const size_t h = 36;
    std::vector<float> pixels(w * h * 4);
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            pixels[(y * w + x) * 4] = static_cast<float>(x);
            pixels[(y * w + x) * 4 + 1] = static_cast<float>(y);
        }
    }
    TestImage source(k, w, h, kFloat, pixels.data());
    TestImage turned(k, w, h, kFloat);
    const size_t size[2] = {w, h};
    k.rotatedSphericalToSphericalImage(size, source.mem, turned.mem, 90.0f, 0.0f, 0.0f, openRange(), 0);
    const std::vector<float> result = turned.read<float>();
    // Yaw 90 reads each direction 90 degrees on: 18 columns of 72, across the back seam.
    for (size_t y = 9; y < 27; y += 4) {
        // Rows 9 to 25 keep clear of the poles. At 5 degrees a column, 90 degrees are 18 columns:
        // output column 60 shows source column 78 % 72 = 6.
        for (size_t x = 0; x < w; x += 5) {
            const size_t expectedColumn = (x + 18) % w;
            if (expectedColumn == w - 1) {
                continue; // the seam pixel blends both ends
            }
            EXPECT_NEAR(result[(y * w + x) * 4], static_cast<float>(expectedColumn), 0.05f) << x << "," << y;
            EXPECT_NEAR(result[(y * w + x) * 4 + 1], static_cast<float>(y), 0.05f) << x << "," << y;
        }
    }
}
