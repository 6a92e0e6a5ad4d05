/*
 * Runs each seam convergence kernel alone on small inputs and compares the result with values
 * worked out on the host. The host side uses the same lens functions on an ideal fisheye, so
 * expected rows and angles follow from the lens and not from stored results. Integer tables travel
 * through intBuffer and readInts, images through TestImage. The kernels are covered in the order
 * table of rows, error sums, distortion maps, resampling, which is also how their data build on
 * each other: a map supplies the factors that the resampling applies.
 */
#include "KernelTestSupport.h"
#include "SeamConvergence.h"

#include <algorithm>
#include <cmath>

// The seam convergence kernels on the device: the seam row table, the seam error sums, the two
// distortion maps and the radial resampling, against what the host expects of each.
namespace {

const cl_image_format kColour{CL_RGBA, CL_FLOAT};
const cl_image_format kMap{CL_R, CL_FLOAT};

// An equidistant fisheye of 200 degrees filling a size x size image.
LensDescriptor fisheye(float size)
{
    // The lens starts zeroed, so terms that are not set here play no part. The field of view is
    // stored as a half angle, 100 degrees for a lens of 200. The focal length places that angle on
    // the image border: for a size of 64 it is 32 pixels over 100 degrees, or 0.32 pixels per
    // degree.
    LensDescriptor lens{};
    lens.circleScaleX = 1.0f;
    lens.circleScaleY = 1.0f;
    lens.imageWidth = size;
    lens.maxLensFov = 100.0f * IXA_PI_F / 180.0f;
    lens.halfFov = lens.maxLensFov;
    lens.flowFov = lens.maxLensFov;
    lens.meanFocal = 0.5f * size / lens.maxLensFov;
    return lens;
}

cl_mem intBuffer(Kernels& k, const std::vector<int32_t>& values)
{
    // CL_MEM_COPY_HOST_PTR copies the values while the buffer is created. The vector may therefore
    // be a temporary, and the const_cast only satisfies the signature. The caller releases the
    // buffer.
    return ResourceManager::createBuffer(k.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR,
                                         values.size() * sizeof(int32_t), const_cast<int32_t*>(values.data()), nullptr,
                                         "SeamKernelsTest");
}

std::vector<int32_t> readInts(Kernels& k, cl_mem buffer, size_t count)
{
    std::vector<int32_t> values(count);
    // The read blocks, so the vector is filled before it is returned.
    clEnqueueReadBuffer(k.hostQueue, buffer, CL_TRUE, 0, count * sizeof(int32_t), values.data(), 0, nullptr, nullptr);
    return values;
}

// Horizontal and vertical angle of an image position, as the maps define them (no roll).
bool anglesOf(const LensDescriptor& lens, float px, float py, float centre, float* horizontal, float* vertical)
{
    float d[3];
    // A position outside the lens's field has no direction; the outputs are then left untouched
    // and the caller must not use them. In the direction y points down, so its sign is turned to
    // make angles above the horizon positive.
    if (lensUnprojectAbout(&lens, centre, centre, px, py, d) == 0) {
        return false;
    }
    *horizontal = std::atan2(d[0], d[2]) * 180.0f / IXA_PI_F;
    *vertical = std::atan2(-d[1], std::sqrt(d[0] * d[0] + d[2] * d[2])) * 180.0f / IXA_PI_F;
    return true;
}

class SeamKernels : public testing::Test
{
protected:
    void SetUp() override { IXA_REQUIRE_KERNELS(); }

    std::vector<int32_t> rowTable(const LensDescriptor& lens, float yaw, float pitch, float roll, cl_float2 origin,
                                  cl_float2 panorama, float fisheyeHeight)
    {
        const size_t rows = static_cast<size_t>(panorama.s[1]);
        // The table is filled with -7, which is no valid row, so an entry that the kernel did not
        // write fails the comparisons.
        cl_mem buffer = intBuffer(k, std::vector<int32_t>(rows, -7));
        const size_t size[2] = {1, rows};
        Any8 bandOrigin{};
        bandOrigin.floats = origin;
        const float centre = 0.5f * lens.imageWidth;
        // The camera's roll goes in twice, once as it is and once negated, so that the two cancel
        // and the table depends on yaw and pitch alone.
        SeamConvergence::computeSphericalToFisheyeLUT(k, size, buffer, lens, panorama,
                                                      cl_float2{{lens.imageWidth, fisheyeHeight}}, bandOrigin, yaw,
                                                      pitch, roll, centre, centre, 0, 0, -roll, 0, 0);
        std::vector<int32_t> table = readInts(k, buffer, rows);
        ResourceManager::releaseMemObject(buffer);
        return table;
    }

    Kernels& k = *SharedKernels::get();
};

} // namespace

TEST_F(SeamKernels, RowTableFollowsThePitchOfTheSeamAndIgnoresTheCameraRoll)
{
    const float size = 64.0f;
    const LensDescriptor lens = fisheye(size);
    const cl_float2 panorama = {{128, 64}};
    // Column 32 of a 128-wide panorama is yaw -90, the axis of a camera of yaw -90.
    const std::vector<int32_t> level = rowTable(lens, -90, 0, 0, cl_float2{{32, 0}}, panorama, size);
    for (int p = 0; p < 64; ++p) {
        const float pitch = 90.0f - (p + 0.0f) * 180.0f / 64.0f;
        const float theta = std::fabs(pitch) * IXA_PI_F / 180.0f;
        // Rows above the horizon lie above the image centre, so the radius is subtracted there.
        // Row 16 is a pitch of 45 degrees: at 0.32 pixels per degree the radius is 14.4, and 32 -
        // 14.4 = 17.6 gives row 17. The small addition before the floor keeps a value just below a
        // whole number from dropping a row.
        const float expected = 32.0f + (pitch > 0 ? -1.0f : 1.0f) * lensRadius(&lens, theta);
        EXPECT_EQ(level[p], std::clamp(static_cast<int>(std::floor(expected + 1e-4f)), 0, 63)) << "row " << p;
    }
    EXPECT_EQ(level[32], 32);
    EXPECT_LT(level[10], level[20]);

    // A rolled camera whose roll is undone gives the rows of the level one.
    const std::vector<int32_t> rolled = rowTable(lens, -90, 0, 25, cl_float2{{32, 0}}, panorama, size);
    for (int p = 0; p < 64; ++p) {
        // One row of difference is allowed, because turning by 25 degrees and back leaves float
        // errors that can carry a value across a whole number.
        EXPECT_NEAR(rolled[p], level[p], 1) << "row " << p;
    }
}

TEST_F(SeamKernels, RowTableClampsRowsToTheImageAndWrapsANegativeBandStart)
{
    LensDescriptor lens = fisheye(64.0f);
    lens.meanFocal *= 4.0f; // rows far beyond the image near the poles
    const cl_float2 panorama = {{128, 64}};
    const std::vector<int32_t> table = rowTable(lens, 180, 0, 0, cl_float2{{-4, 0}}, panorama, 64.0f);
    for (int p = 0; p < 64; ++p) {
        EXPECT_GE(table[p], 0) << p;
        EXPECT_LE(table[p], 63) << p;
    }
    // With four times the focal length the pole lies about 115 pixels from the centre at 32, so
    // the raw rows fall near -83 and 144 and have to end on the first and last row.
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[63], 63);
    // Column -4 is column 124: yaw 168.75, 11.25 degrees beside the camera of yaw 180; the horizon
    // row still lands on the centre row.
    EXPECT_EQ(table[32], 32);
}

TEST_F(SeamKernels, SeamErrorSumsCodesAndCountsPixelsBothStripsSee)
{
    const size_t w = 3;
    const size_t h = 6;
    std::vector<float> a(w * h * 4);
    std::vector<float> b(w * h * 4);
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            float* pa = &a[(y * w + x) * 4];
            float* pb = &b[(y * w + x) * 4];
            pa[0] = 10.0f / 255.0f;
            pa[1] = 20.0f / 255.0f;
            pa[2] = 30.0f / 255.0f;
            pa[3] = 1.0f;
            pb[0] = (10.0f + static_cast<float>(y)) / 255.0f;
            pb[1] = 20.0f / 255.0f;
            pb[2] = 0.0f;
            pb[3] = x == 2 ? 0.0f : 1.0f; // column 2 is not seen by the second camera
        }
    }
    TestImage stripA(k, w, h, kColour, a.data());
    TestImage stripB(k, w, h, kColour, b.data());
    // Two segments sharing row 2: it belongs to the first.
    const int n = 2;
    // The buffer is both input and output, seven integers per segment: first the row ranges of all
    // segments, then a sum and a pixel count for each, then three colour sums for each. For two
    // segments these parts start at entries 0, 4 and 8.
    std::vector<int32_t> sums(7 * n, 0);
    sums[0] = 0;
    sums[1] = 3;
    sums[2] = 2;
    sums[3] = 6;
    cl_mem buffer = intBuffer(k, sums);
    const size_t size[2] = {w, h};
    SeamConvergence::computeSeamDistortion(k, size, stripA.mem, stripB.mem, n, 2 * n, buffer, 0);
    const std::vector<int32_t> result = readInts(k, buffer, sums.size());
    ResourceManager::releaseMemObject(buffer);

    // The ranges must survive the run, since the kernel writes its sums into the same buffer
    // behind them.
    EXPECT_EQ(std::vector<int32_t>(result.begin(), result.begin() + 4), std::vector<int32_t>({0, 3, 2, 6}));
    // Segment 0: rows 0..2, two columns: |dR| = y, |dB| = 30.
    EXPECT_EQ(result[4], 2 * ((0 + 30) + (1 + 30) + (2 + 30)));
    EXPECT_EQ(result[5], 6);
    // Segment 1: rows 3..5.
    EXPECT_EQ(result[6], 2 * ((3 + 30) + (4 + 30) + (5 + 30)));
    EXPECT_EQ(result[7], 6);
    // Mean colour sums per segment: red (10 + 10 + y) / 2 rounded, green 20, blue 15.
    int red0 = 0;
    int red1 = 0;
    for (int y = 0; y < 6; ++y) {
        (y < 3 ? red0 : red1) += 2 * static_cast<int>(std::rint((20.0f + static_cast<float>(y)) / 2.0f));
    }
    EXPECT_EQ(result[8], red0);
    EXPECT_EQ(result[9], 6 * 20);
    EXPECT_EQ(result[10], 6 * 15);
    EXPECT_EQ(result[11], red1);
}

TEST_F(SeamKernels, BackSeamMapTakesTheRowFactorsFromItsWindowsOutwardAndEasesToOne)
{
    const size_t size = 65;
    const LensDescriptor lens = fisheye(static_cast<float>(size));
    const float centre = 32.5f;
    // The factors for the map start at entry 4, the offset passed to the kernel. They differ from
    // row to row, so a kernel that ignored the offset would be wrong by 400 / 65536, far above the
    // tolerance.
    std::vector<int32_t> rows(size + 4);
    for (size_t r = 0; r < rows.size(); ++r) {
        rows[r] = 65536 + 100 * static_cast<int32_t>(r);
    }
    cl_mem buffer = intBuffer(k, rows);
    TestImage map(k, size, size, kMap);
    const size_t global[2] = {size, size};
    const cl_float4 window = {{-90, -60, 70, 90}};
    SeamConvergence::distortionFisheyeMask(k, global, window, lens, 1.0f, buffer, 4, centre, centre, 0, 0, 0, map.mem,
                                           0);
    const std::vector<float> values = map.read<float>();
    ResourceManager::releaseMemObject(buffer);

    int inside = 0;
    int eased = 0;
    int neutral = 0;
    for (size_t y = 0; y < size; ++y) {
        for (size_t x = 0; x < size; ++x) {
            const float value = values[y * size + x];
            float horizontal = 0;
            float vertical = 0;
            if (!anglesOf(lens, static_cast<float>(x), static_cast<float>(y), centre, &horizontal, &vertical)) {
                // Positions without a direction must still get exactly 1.0, so that the resampling
                // leaves them in place.
                EXPECT_EQ(value, 1.0f);
                continue;
            }
            const float edge = static_cast<float>(rows[4 + y]) / 65536.0f;
            // Away from the window borders, where float rounding cannot move a pixel across.
            // The windows hold on past their outer ends, -90 and 90.
            if (horizontal < -60.5f || horizontal > 70.5f) {
                EXPECT_NEAR(value, edge, 1e-5f) << x << "," << y;
                ++inside;
            } else if (horizontal > -59.5f && horizontal < -45.5f) {
                // The factor fades to 1.0 over the 15 degrees next to the window. At -52.5 degrees
                // the weight is 0.5, so half of the row's deviation from 1.0 is left.
                const float weight = 1.0f - (horizontal + 60.0f) / 15.0f;
                EXPECT_NEAR(value, 1.0f + weight * (edge - 1.0f), 1e-4f) << x << "," << y;
                ++eased;
            } else if (horizontal > -44.5f && horizontal < 54.5f) {
                EXPECT_EQ(value, 1.0f) << x << "," << y;
                ++neutral;
            }
        }
    }
    // The counts prove that each branch was really reached; with a wrong lens or window the loop
    // could otherwise pass without comparing anything.
    EXPECT_GT(inside, 100);
    EXPECT_GT(eased, 50);
    EXPECT_GT(neutral, 500);
}

TEST_F(SeamKernels, CameraMapJoinsItsThreeEdgesLinearly)
{
    const size_t size = 65;
    const LensDescriptor lens = fisheye(static_cast<float>(size));
    const float centre = 32.5f;
    // The steps between the edges differ, 1000 and 2000, so swapped edges or a wrong pair in the
    // interpolation change the result.
    const int32_t edgeValues[3] = {66000, 67000, 69000};
    std::vector<int32_t> rows(3 * size);
    // The three edges lie one after another, each with one factor per image row; edge e starts at
    // e * size, and the kernel is told that length.
    for (size_t e = 0; e < 3; ++e) {
        std::fill(rows.begin() + e * size, rows.begin() + (e + 1) * size, edgeValues[e]);
    }
    cl_mem buffer = intBuffer(k, rows);
    TestImage map(k, size, size, kMap);
    const size_t global[2] = {size, size};
    // Edges at [-90, -60], [-20, 0] and [40, 60]; rows between -45 and 45 degrees of height.
    const cl_float4 first = {{-90, -60, -20, 0}};
    const cl_float4 second = {{40, 60, -45, 45}};
    SeamConvergence::distortionInterpolateMask(k, global, first, second, lens, 1.0f, buffer, static_cast<int>(size),
                                               centre, centre, 0, 0, 0, map.mem, 0);
    const std::vector<float> values = map.read<float>();
    ResourceManager::releaseMemObject(buffer);

    const float v0 = edgeValues[0] / 65536.0f;
    const float v1 = edgeValues[1] / 65536.0f;
    const float v2 = edgeValues[2] / 65536.0f;
    int checked = 0;
    for (size_t y = 0; y < size; ++y) {
        for (size_t x = 0; x < size; ++x) {
            float h = 0;
            float v = 0;
            if (!anglesOf(lens, static_cast<float>(x), static_cast<float>(y), centre, &h, &v) ||
                std::fabs(std::fabs(v) - 45.0f) < 0.5f) {
                // Pixels within half a degree of the height limit are left out, because the factor
                // jumps to 1.0 there and rounding decides the side.
                continue;
            }
            const float value = values[y * size + x];
            float expected = 1.0f;
            if (std::fabs(v) < 45.0f) {
                if (h < -60.0f) {
                    expected = v0;
                } else if (h < -20.0f) {
                    // Only the gap between two edges is interpolated, from the end of one to the
                    // start of the next. At -40 degrees, halfway from -60 to -20, the factor is
                    // 66500 / 65536; at 20 degrees it is 68000 / 65536.
                    expected = v0 + (v1 - v0) * (h + 60.0f) / 40.0f;
                } else if (h <= 0.0f) {
                    expected = v1;
                } else if (h < 40.0f) {
                    expected = v1 + (v2 - v1) * h / 40.0f;
                } else {
                    expected = v2;
                }
            }
            EXPECT_NEAR(value, expected, 2e-4f) << x << "," << y << " at " << h << ", " << v;
            ++checked;
        }
    }
    EXPECT_GT(checked, 2000);
}

TEST_F(SeamKernels, RadialResamplingKeepsAUnitMapAndScalesAboutTheCentre)
{
    const size_t w = 33;
    const size_t h = 17;
    std::vector<float> pixels(w * h * 4);
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            // Red and green store the pixel's own column and row, so an output pixel tells
            // directly which source position it was taken from.
            float* p = &pixels[(y * w + x) * 4];
            p[0] = static_cast<float>(x);
            p[1] = static_cast<float>(y);
            p[2] = static_cast<float>(x * y % 7);
            p[3] = 1.0f;
        }
    }
    TestImage source(k, w, h, kColour, pixels.data());
    const size_t global[2] = {w, h};
    for (float factor : {1.0f, 2.0f}) {
        SCOPED_TRACE(factor);
        std::vector<float> factors(w * h, factor);
        TestImage map(k, w, h, kMap, factors.data());
        TestImage result(k, w, h, kColour);
        const float cx = 16.0f;
        const float cy = 8.0f;
        SeamConvergence::distortedFisheye(k, global, source.mem, map.mem, cx, cy, result.mem, 0);
        const std::vector<float> out = result.read<float>();
        for (size_t y = 0; y < h; ++y) {
            for (size_t x = 0; x < w; ++x) {
                const float* p = &out[(y * w + x) * 4];
                if (factor == 1.0f) {
                    // A unit map must copy each pixel bit for bit, without any blending with its
                    // neighbours; the irregular blue channel would show such a blend.
                    EXPECT_EQ(std::vector<float>(p, p + 4),
                              std::vector<float>(&pixels[(y * w + x) * 4], &pixels[(y * w + x) * 4] + 4));
                } else {
                    // Content at radius 2r moves to r: pixel p shows the source at c + (p - c) * 2,
                    // the edge pixel where that lies outside.
                    const float sx = std::clamp(cx + (static_cast<float>(x) - cx) * 2.0f, 0.0f, w - 1.0f);
                    // For x = 20 the source column is 16 + 4 * 2 = 24. For x = 0 it would be -16
                    // and is held at 0, so the outer parts repeat the border pixels.
                    const float sy = std::clamp(cy + (static_cast<float>(y) - cy) * 2.0f, 0.0f, h - 1.0f);
                    EXPECT_NEAR(p[0], sx, 0.02f) << x << "," << y;
                    EXPECT_NEAR(p[1], sy, 0.02f) << x << "," << y;
                }
            }
        }
    }
}
