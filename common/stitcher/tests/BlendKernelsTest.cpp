/*
 * Checks panorama and pyramid blending on the device pixel by pixel against formulas worked out
 * again on the host. A test makes seeded random pictures, uploads them, calls one blending
 * function with a zero-based work size, builds the wanted picture in plain loops, and compares it
 * with the downloaded image. Where a band covers just part of its destination, the destination
 * starts as a flat colour that is also the wanted picture's start, so a stray write counts as an
 * error. The pyramid steps put their result back into one of their input images, so the wanted
 * values come from the host copies, which stay unchanged.
 */
#include "BandPyramid.h"
#include "ImageFormatMapping.h"
#include "KernelTestSupport.h"
#include "SphericalStereoPanorama.h"

#include <QtCore/qfloat16.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

// The blending kernels, each run on small float images and compared with a host model of what it
// is meant to compute.
namespace {

// Four floats a pixel, the same layout as Picture::pixels, so pictures go up and come back without
// conversion.
const cl_image_format kFloat{CL_RGBA, CL_FLOAT};

// An RGBA float picture on the host.
struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<float> pixels;

    // The parameters hide the members of the same name, so the vector is sized from the arguments.
    // The value fills all four channels, alpha included.
    Picture(int width, int height, float value = 0.0f)
        : width(width)
        , height(height)
        , pixels(static_cast<size_t>(width * height * 4), value)
    {
    }
    // Rows follow each other with the channels interleaved: in a picture 16 wide, at(2, 1, 3) is
    // element (16 + 2) * 4 + 3 = 75. Nothing is range-checked, so callers skip or wrap outside
    // positions first, or go through clamped().
    float& at(int x, int y, int c) { return pixels[static_cast<size_t>((y * width + x) * 4 + c)]; }
    float at(int x, int y, int c) const { return pixels[static_cast<size_t>((y * width + x) * 4 + c)]; }
    // Edge pixels repeat outside, as the kernels' samplers do.
    float clamped(int x, int y, int c) const
    {
        return at(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1), c);
    }
    // Linear filtering at a pixel-space position, pixel centres at i + 0.5.
    float bilinear(float u, float v, int c) const
    {
        // Moves from pixel space to centre-based indices: u = 2.0 gives x = 1.5, so i = 1, a = 0.5
        // and the result is the mean of pixels 1 and 2. The floor matters left of the first
        // centre: u = 0.25 gives i = -1 and a = 0.75, and both reads clamp to pixel 0. Truncation
        // would give i = 0 and a negative weight.
        const float x = u - 0.5f;
        const float y = v - 0.5f;
        const int i = static_cast<int>(std::floor(x));
        const int j = static_cast<int>(std::floor(y));
        const float a = x - static_cast<float>(i);
        const float b = y - static_cast<float>(j);
        return (1 - a) * (1 - b) * clamped(i, j, c) + a * (1 - b) * clamped(i + 1, j, c) +
               (1 - a) * b * clamped(i, j + 1, c) + a * b * clamped(i + 1, j + 1, c);
    }
    // The read of work item (x, y) of a work size fitted onto this picture.
    float fitted(int x, int y, int workWidth, int workHeight, int c) const
    {
        // Scales the centre of the work item, not its corner. With 8 work items over 16 pixels,
        // item 1 reads at 1.5 * 16 / 8 = 3.0, halfway between pixels 2 and 3.
        return bilinear((x + 0.5f) * width / workWidth, (y + 0.5f) * height / workHeight, c);
    }
};

// The fixed seed makes a failure repeatable. Callers give each input of a test its own seed, so
// that swapped inputs change the result instead of going unnoticed.
Picture randomPicture(int width, int height, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    Picture p(width, height);
    for (float& v : p.pixels) {
        v = value(generator);
    }
    return p;
}

class BlendKernels : public testing::Test
{
protected:
    void SetUp() override { IXA_REQUIRE_KERNELS(); }

    std::unique_ptr<TestImage> upload(const Picture& p)
    {
        return std::make_unique<TestImage>(k, p.width, p.height, kFloat, p.pixels.data());
    }
    static Picture download(const TestImage& image)
    {
        // The size comes from the image, and the pixels allocated here are replaced by what is
        // read back. expectNear() therefore compares the element counts before it indexes.
        Picture p(static_cast<int>(image.width), static_cast<int>(image.height));
        p.pixels = image.read<float>();
        return p;
    }
    static void expectNear(const Picture& got, const Picture& want, float tolerance, const std::string& what)
    {
        // A failed ASSERT leaves just this helper, not the calling test, but it does so before the
        // loops index got with the dimensions of want.
        ASSERT_EQ(got.pixels.size(), want.pixels.size()) << what;
        int wrong = 0;
        for (int y = 0; y < want.height; ++y) {
            for (int x = 0; x < want.width; ++x) {
                for (int c = 0; c < 4; ++c) {
                    // The counter rises only for channels beyond the tolerance, since && evaluates
                    // its right side last. The first five are printed with their position, and the
                    // check after the loops reports the total, so a wholly wrong picture does not
                    // flood the log.
                    if (std::fabs(got.at(x, y, c) - want.at(x, y, c)) > tolerance && ++wrong <= 5) {
                        ADD_FAILURE() << what << " at (" << x << ", " << y << ") channel " << c << ": "
                                      << got.at(x, y, c) << " instead of " << want.at(x, y, c);
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0) << what;
    }

    Kernels& k = *SharedKernels::get();
};

// The ramp holds start position, start weight, end position and end weight in values 0 to 3. For
// {0.1, 1, 0.3, 0} and v = 0.2, t is 0.5 and the weight 0.5; outside the span the nearer end's
// weight holds. A span of zero would divide by zero, so it becomes a step: the start weight below
// the position, the end weight from it on.
float rampWeight(const Record32& ramp, float v)
{
    const float span = ramp.values[2] - ramp.values[0];
    const float t = span != 0 ? std::clamp((v - ramp.values[0]) / span, 0.0f, 1.0f) : (v < ramp.values[0] ? 0.f : 1.f);
    return ramp.values[1] + (ramp.values[3] - ramp.values[1]) * t;
}

// The remainder of a negative number is negative in C++, hence the second step: for width 16, -4
// gives -4 + 16 = 12, and 18 gives 2.
int wrap(int x, int width)
{
    return ((x % width) + width) % width;
}

} // namespace

// Only columns wrap round the panorama; rows past the bottom are dropped. Placed at x = -4, the
// nine columns land on 12 to 15 and then 0 to 4. Placed at y = 4, source rows 0 to 3 land on 4 to
// 7 and row 4 is lost.
TEST_F(BlendKernels, GradientAcrossTheWidthLandsAtTheBandPositionAndWraps)
{
    const Picture a = randomPicture(9, 5, 1);
    const Picture b = randomPicture(9, 5, 2);
    auto ia = upload(a);
    auto ib = upload(b);
    struct Case
    {
        int x;
        int y;
    };
    // Inside, across column 0 of the destination, and partly below its last row.
    for (const Case c : {Case{3, 2}, Case{-4, 0}, Case{10, 4}}) {
        const Picture untouched(16, 8, 0.25f);
        auto destination = upload(untouched);
        const size_t work[2] = {9, 5};
        SphericalStereoPanorama::gradientBlendHorizontal(k, work, ia->mem, ib->mem, destination->mem,
                                                         cl_float2{{static_cast<float>(c.x), static_cast<float>(c.y)}},
                                                         0);
        Picture want = untouched;
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 9; ++x) {
                const int dy = y + c.y;
                if (dy >= 8) {
                    continue;
                }
                // The weight is taken at the pixel centre, so it runs from 0.056 in column 0
                // through 0.5 in column 4 to 0.944 in column 8 and never reaches either source
                // alone.
                const float t = (x + 0.5f) / 9.0f;
                for (int ch = 0; ch < 4; ++ch) {
                    want.at(wrap(x + c.x, 16), dy, ch) = (1 - t) * a.at(x, y, ch) + t * b.at(x, y, ch);
                }
            }
        }
        expectNear(download(*destination), want, 1e-5f, "band at " + std::to_string(c.x) + ", " + std::to_string(c.y));
    }
}

TEST_F(BlendKernels, StripGradientFollowsTheRampByPanoramaRow)
{
    const Picture a = randomPicture(6, 20, 3);
    const Picture b = randomPicture(6, 20, 4);
    auto ia = upload(a);
    auto ib = upload(b);
    // Positions are fractions of the panorama's height, weights are the share of b. In the last
    // ramp, row 7 (0.375) is all a and row 8 (0.425) all b.
    const Record32 ramps[] = {
        {{0.5f, 0.0f, 0.75f, 1.0f, 0, 0, 0, 0}}, // towards the bottom pole
        {{0.1f, 1.0f, 0.3f, 0.0f, 0, 0, 0, 0}},  // towards the top pole
        {{0.4f, 0.0f, 0.4f, 1.0f, 0, 0, 0, 0}},  // no span: a step
    };
    for (const Record32& ramp : ramps) {
        auto destination = upload(Picture(6, 20));
        const size_t work[2] = {6, 20};
        SphericalStereoPanorama::gradientBlend(k, work, ia->mem, ib->mem, ramp, destination->mem, 0);
        Picture want(6, 20);
        for (int y = 0; y < 20; ++y) {
            const float w = rampWeight(ramp, (y + 0.5f) / 20.0f);
            for (int x = 0; x < 6; ++x) {
                for (int c = 0; c < 4; ++c) {
                    want.at(x, y, c) = (1 - w) * a.at(x, y, c) + w * b.at(x, y, c);
                }
            }
        }
        expectNear(download(*destination), want, 1e-5f, "ramp from " + std::to_string(ramp.values[0]));
    }
}

TEST_F(BlendKernels, TwoBandBlendFadesTheLowPassAndSwitchesTheDetailAtTheMiddle)
{
    // The low passes are random pictures of their own, not blurred copies of a and b. The formula
    // holds for any input, and a kernel that mixes up a picture and its low pass is then caught.
    const Picture a = randomPicture(12, 10, 5);
    const Picture b = randomPicture(12, 10, 6);
    const Picture lowA = randomPicture(12, 10, 7);
    const Picture lowB = randomPicture(12, 10, 8);
    auto ia = upload(a);
    auto ib = upload(b);
    auto ila = upload(lowA);
    auto ilb = upload(lowB);
    struct Case
    {
        int vertical;
        Any8 offsetA;
        Any8 offsetB;
        cl_int2 position;
        int columns;
    };
    // The offsets move where a source is read, while the position moves where the result is
    // written.
    Any8 none{};
    Any8 right{};
    right.ints = cl_int2{{2, 1}};
    const Case cases[] = {
        {0, none, none, {{3, 1}}, 10},
        {1, none, none, {{-2, 0}}, 10},
        {0, right, none, {{0, 0}}, 7}, // shifted reads of a; columns past 7 stay untouched
    };
    for (const Case& c : cases) {
        const int workWidth = 10;
        const int workHeight = 8;
        const size_t work[2] = {static_cast<size_t>(workWidth), static_cast<size_t>(workHeight)};
        // The fade runs over the rows for a vertical blend and over the given columns otherwise,
        // giving extents of 10, 8 and 7 and middles of 5, 4 and 3 for the three cases.
        const int extent = c.vertical ? workHeight : c.columns;
        const int middle = extent / 2;
        // No blend of inputs from 0 to 1 gets down to -1, so an untouched pixel cannot be mistaken
        // for a written one.
        const Picture untouched(20, 12, -1.0f);
        auto destination = upload(untouched);
        SphericalStereoPanorama::twoBandBlending(k, work, ia->mem, ib->mem, ila->mem, ilb->mem, destination->mem,
                                                 c.offsetA, c.offsetB, c.position, c.columns, middle, extent,
                                                 c.vertical, 0);
        Picture want = untouched;
        for (int y = 0; y < workHeight; ++y) {
            for (int x = 0; x < std::min(workWidth, c.columns); ++x) {
                const int ax = x + c.offsetA.ints.s[0];
                const int ay = y + c.offsetA.ints.s[1];
                const int bx = x + c.offsetB.ints.s[0];
                const int by = y + c.offsetB.ints.s[1];
                // The listed cases read no further than column 9 and row 8 of the 12 x 10 sources,
                // so nothing is skipped for them; a larger offset would reach this.
                if (ax >= 12 || ay >= 10 || bx >= 12 || by >= 10) {
                    continue;
                }
                const int along = c.vertical ? y : x;
                const float t = std::clamp((along + 0.5f) / extent, 0.0f, 1.0f);
                // The low pass fades gradually, but the detail, picture minus low pass, comes
                // whole from one source. With extent 7 and middle 3, position 3 has t = 0.5 and
                // already takes its detail from b.
                const float detail = along >= middle ? 1.0f : 0.0f;
                for (int ch = 0; ch < 4; ++ch) {
                    const float la = lowA.at(ax, ay, ch);
                    const float lb = lowB.at(bx, by, ch);
                    want.at(wrap(x + c.position.s[0], 20), y + c.position.s[1], ch) =
                        (1 - t) * la + t * lb + (1 - detail) * (a.at(ax, ay, ch) - la) +
                        detail * (b.at(bx, by, ch) - lb);
                }
            }
        }
        expectNear(download(*destination), want, 1e-5f, "vertical " + std::to_string(c.vertical));
    }
}

TEST_F(BlendKernels, StripTwoBandBlendFollowsTheRampAndSwitchesDetailTowardsThePole)
{
    const int w = 8;
    const int h = 6;
    const int panoramaHeight = 24;
    const Picture a = randomPicture(w, h, 9);
    const Picture b = randomPicture(w, h, 10);
    const Picture lowA = randomPicture(w, h, 11);
    const Picture lowB = randomPicture(w, h, 12);
    auto ia = upload(a);
    auto ib = upload(b);
    auto ila = upload(lowA);
    auto ilb = upload(lowB);
    struct Case
    {
        Record32 ramp;
        int row;
        float detailAbove; // which source's detail the upper half keeps: 0 a, 1 b
    };
    // The ramp is in fractions of the whole panorama and the strip starts at its own row. Strip
    // row 0 of the bottom case sits at 18.5 / 24 = 0.771 and gives b a weight of 0.083; in the top
    // case it sits at 0.021 and gives b 0.917.
    const Case cases[] = {
        {{{0.75f, 0.0f, 1.0f, 1.0f, 0, 0, 0, 0}}, 18, 0.0f}, // bottom strip: b below
        {{{0.0f, 1.0f, 0.25f, 0.0f, 0, 0, 0, 0}}, 0, 1.0f},  // top strip: b above
    };
    for (const Case& c : cases) {
        const Picture untouched(w, panoramaHeight, 0.5f);
        auto destination = upload(untouched);
        const size_t work[2] = {static_cast<size_t>(w), static_cast<size_t>(h)};
        const Any8 zero{};
        SphericalStereoPanorama::twoBandsTopBottom(k, work, ia->mem, ib->mem, ila->mem, ilb->mem, destination->mem,
                                                   zero, zero, cl_int2{{0, c.row}}, w, h / 2, h, c.ramp, panoramaHeight,
                                                   0);
        Picture want = untouched;
        for (int y = 0; y < h; ++y) {
            const float t = rampWeight(c.ramp, (c.row + y + 0.5f) / panoramaHeight);
            // detailAbove belongs to the expectation alone and is not passed to the call. The side
            // that keeps b's detail has to be the one where the ramp favours b.
            const float detail = y < h / 2 ? c.detailAbove : 1.0f - c.detailAbove;
            for (int x = 0; x < w; ++x) {
                for (int ch = 0; ch < 4; ++ch) {
                    const float la = lowA.at(x, y, ch);
                    const float lb = lowB.at(x, y, ch);
                    want.at(x, c.row + y, ch) =
                        (1 - t) * la + t * lb + (1 - detail) * (a.at(x, y, ch) - la) + detail * (b.at(x, y, ch) - lb);
                }
            }
        }
        expectNear(download(*destination), want, 1e-5f, "strip at row " + std::to_string(c.row));
    }
}

// Reduce, expand and blend of the pyramid against the host's bilinear model, for even and odd
// level sizes.
TEST_F(BlendKernels, PyramidStepsMatchTheirBilinearModels)
{
    struct Size
    {
        int fineWidth;
        int fineHeight;
    };
    for (const Size s : {Size{16, 12}, Size{11, 7}}) {
        SCOPED_TRACE(std::to_string(s.fineWidth) + " x " + std::to_string(s.fineHeight));
        // Integer halving takes 11 x 7 to 5 x 3, a scale of 2.2 across. Column 1 then reads at 1.5
        // * 2.2 = 3.3, which is 0.2 of pixel 2 and 0.8 of pixel 3.
        const int cw = s.fineWidth / 2;
        const int ch = s.fineHeight / 2;
        const Picture fine = randomPicture(s.fineWidth, s.fineHeight, 13);
        const Picture coarse = randomPicture(cw, ch, 14);
        const size_t fineSize[2] = {static_cast<size_t>(s.fineWidth), static_cast<size_t>(s.fineHeight)};
        const size_t coarseSize[2] = {static_cast<size_t>(cw), static_cast<size_t>(ch)};

        auto source = upload(fine);
        auto reduced = upload(Picture(cw, ch));
        BandPyramid::reSize(k, coarseSize, source->mem, reduced->mem, 0);
        Picture wantReduced(cw, ch);
        for (int y = 0; y < ch; ++y) {
            for (int x = 0; x < cw; ++x) {
                for (int c = 0; c < 4; ++c) {
                    wantReduced.at(x, y, c) = fine.fitted(x, y, cw, ch, c);
                }
            }
        }
        expectNear(download(*reduced), wantReduced, 1e-4f, "reSize");
        // Checks the host model itself, and only for even sizes, where the sample falls exactly
        // between four pixels.
        if (s.fineWidth % 2 == 0 && s.fineHeight % 2 == 0) {
            // A halving is the mean of each 2 x 2 block.
            EXPECT_NEAR(wantReduced.at(1, 1, 0),
                        (fine.at(2, 2, 0) + fine.at(3, 2, 0) + fine.at(2, 3, 0) + fine.at(3, 3, 0)) / 4, 1e-6f);
        }

        auto coarseImage = upload(coarse);
        // Starts as the fine picture and is overwritten with the difference from the enlarged
        // coarse one. The sum below needs that difference still in place, so the two calls must
        // keep this order. The coarse picture is unrelated to the fine one, as the round trip
        // works for any.
        auto detail = upload(fine);
        auto scratch = upload(Picture(s.fineWidth, s.fineHeight));
        BandPyramid::laplacian(k, fineSize, coarseImage->mem, detail->mem, scratch->mem, 0);
        Picture wantDetail(s.fineWidth, s.fineHeight);
        for (int y = 0; y < s.fineHeight; ++y) {
            for (int x = 0; x < s.fineWidth; ++x) {
                for (int c = 0; c < 4; ++c) {
                    wantDetail.at(x, y, c) = fine.at(x, y, c) - coarse.fitted(x, y, s.fineWidth, s.fineHeight, c);
                }
            }
        }
        expectNear(download(*detail), wantDetail, 1e-4f, "laplacian");
        // The sum undoes the difference.
        BandPyramid::laplacianSum(k, fineSize, coarseImage->mem, detail->mem, scratch->mem, 0);
        expectNear(download(*detail), fine, 1e-4f, "laplacianSum");
    }
}

TEST_F(BlendKernels, LevelBlendWeighsByTheMaskAndTheCoarsestMaskIsACentredRamp)
{
    const int w = 10;
    const int h = 6;
    const size_t work[2] = {static_cast<size_t>(w), static_cast<size_t>(h)};
    const Picture a = randomPicture(w, h, 15);
    const Picture b = randomPicture(w, h, 16);
    const Picture mask = randomPicture(w, h, 17);
    auto ia = upload(a);
    auto ib = upload(b);
    auto im = upload(mask);
    auto scratch = upload(Picture(w, h));
    // The result replaces the contents of the first image, which is why ia is read back. The
    // mask's first channel is the weight of a; its other channels hold different random values, so
    // using one of them would show.
    BandPyramid::multiBandBlend(k, work, ia->mem, ib->mem, im->mem, scratch->mem, 0);
    Picture want(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float m = mask.at(x, y, 0);
            for (int c = 0; c < 4; ++c) {
                want.at(x, y, c) = m * a.at(x, y, c) + (1 - m) * b.at(x, y, c);
            }
        }
    }
    expectNear(download(*ia), want, 1e-5f, "multiBandBlend");

    // The mask image is of the pyramid's intensity format, made however the device can.
    for (int direction : {0, 1}) {
        const int dim = direction ? h : w;
        // Slightly less than 1 / dim, which keeps the ramp off both clamps. For dim = 10 the first
        // value is 0.5 + 4.5 / 10.5 = 0.929 and the last 0.071, so neighbours always differ and
        // the strict comparison below can hold.
        const float step = 1.0f / (dim + 0.5f);
        TestImage levelMask(k, w, h, {CL_INTENSITY, CL_HALF_FLOAT});
        // A flat start value, so that the falling ramp read back later must have been written by
        // the call.
        k.clearImage(work, levelMask.mem, 0.3f, 0, 0, 0);
        auto maskScratch = upload(Picture(w, h));
        BandPyramid::interpolateMask(k, work, levelMask.mem, maskScratch->mem, step, direction, 0);
        Picture wantRamp(w, h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const float along = direction ? y : x;
                const float v = std::clamp(0.5f - (along + 0.5f - 0.5f * dim) * step, 0.0f, 1.0f);
                for (int c = 0; c < 4; ++c) {
                    wantRamp.at(x, y, c) = v;
                }
            }
        }
        expectNear(download(*maskScratch), wantRamp, 1e-5f, "interpolateMask " + std::to_string(direction));
        // Copied back into the mask: a falling ramp, symmetric about one half.
        const cl_image_format made = ImageFormatMapping::madeFormat(k.context, {CL_INTENSITY, CL_HALF_FLOAT});
        const std::vector<uint8_t> raw = levelMask.read<uint8_t>();
        const std::vector<uint8_t> bytes =
            ImageFormatMapping::unpack({CL_INTENSITY, CL_HALF_FLOAT}, made, w, h, raw.data());
        std::vector<float> values(static_cast<size_t>(w * h));
        for (size_t i = 0; i < values.size(); ++i) {
            qfloat16 half;
            std::memcpy(&half, bytes.data() + 2 * i, 2);
            values[i] = float(half);
        }
        // Walks the first column for direction 1 and the first row for direction 0, which is
        // enough because the scratch comparison has covered the whole picture.
        const auto maskAt = [&](int i) {
            return direction ? values[static_cast<size_t>(i * w)] : values[static_cast<size_t>(i)];
        };
        for (int i = 1; i < dim; ++i) {
            EXPECT_LT(maskAt(i), maskAt(i - 1)) << i;
        }
        // The tolerance is wider than for the scratch image because these values have been through
        // half floats.
        EXPECT_NEAR(maskAt(0) + maskAt(dim - 1), 1.0f, 2e-3f);
    }
}
