// A seam view's window must hold every pixel its mask marks inside, and the filters run over a
// window must give the whole image's results there, less their reach from the window's edges,
// and leave the image outside it as it was.
#include "SeamViewWindow.h"
#include "GaussianBlur.h"
#include "KernelTestSupport.h"
#include "SphericalStereoPanorama.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr cl_image_format kHalf{CL_RGBA, CL_HALF_FLOAT};

// The view's side and field, and the band (degrees).
struct BandCase
{
    const char* name;
    size_t side;
    float fov;
    float low;
    float high;
};

class SeamViewBand : public testing::TestWithParam<BandCase>
{
};

TEST_P(SeamViewBand, WindowHoldsEveryPixelTheMaskMarksInside)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    const BandCase& c = GetParam();
    const size_t size[2] = {c.side, c.side};
    const cl_image_format rgbaFloat{CL_RGBA, CL_FLOAT};
    TestImage mask(k, c.side, c.side, rgbaFloat);
    const cl_float4 range = {{0.0f, 0.0f, c.low, c.high}};
    const cl_float4 strips = {{0.0f, 0.0f, 180.0f, 180.0f}};
    SphericalStereoPanorama::interpolationSingleFisheyeMask(k, k.interpolationLefteyeFisheyeMaskKernel, size, range,
                                                            strips, c.fov, mask.mem, 0);
    clFinish(k.queues[0]);
    const std::vector<float> m = mask.read<float>();
    const SeamViewWindow window = SeamViewWindow::ofBand(c.side, c.fov, c.low, c.high);
    ASSERT_LE(window.x + window.width, c.side);
    ASSERT_LE(window.y + window.height, c.side);
    size_t inside = 0;
    size_t outside = 0;
    for (size_t y = 0; y < c.side; ++y) {
        for (size_t x = 0; x < c.side; ++x) {
            // The second of the four channels marks a pixel as inside when it is above zero.
            // Written as a negated comparison, the test also skips a NaN, which a plain "<= 0"
            // would let through.
            if (!(m[(y * c.side + x) * 4 + 1] > 0.0f)) {
                continue;
            }
            ++inside;
            outside += x < window.x || x >= window.x + window.width || y < window.y || y >= window.y + window.height;
        }
    }
    // With an empty mask the count of missed pixels would be 0 whatever the window, so the test
    // stops here first.
    ASSERT_GT(inside, 0u);
    EXPECT_EQ(outside, 0u) << "of " << inside << " inside pixels";
    // A band of a few tens of degrees takes a strip of the view, not all of it.
    EXPECT_LT(window.width, c.side * 3 / 4);
}

INSTANTIATE_TEST_SUITE_P(Cases, SeamViewBand,
                         testing::Values(BandCase{"RightOfTheAxis", 203, 1.658f, 5.0f, 30.0f},
                                         BandCase{"FartherRight", 256, 1.658f, 30.0f, 55.0f},
                                         BandCase{"LeftOfTheAxis", 201, 1.658f, -55.0f, -30.0f},
                                         BandCase{"AcrossTheAxis", 160, 1.658f, -12.0f, 12.0f},
                                         BandCase{"NarrowerField", 199, 1.2f, -30.0f, -5.0f}),
                         [](const testing::TestParamInfo<BandCase>& info) { return std::string(info.param.name); });

TEST(SeamViewBand, BandsWithoutWidthOrNearAQuarterTurnTakeTheWholeView)
{
    // Equal ends, swapped ends, an upper end of 85 and a lower end of -89 must all fall back to
    // the full 100 x 100 view. The first element names the pair type, which the bare braces after
    // it then take on.
    for (const auto& band : {std::pair<float, float>{30.0f, 30.0f}, {40.0f, 20.0f}, {60.0f, 85.0f}, {-89.0f, 0.0f}}) {
        const SeamViewWindow window = SeamViewWindow::ofBand(100, 1.658f, band.first, band.second);
        EXPECT_EQ(window.x, 0u);
        EXPECT_EQ(window.y, 0u);
        EXPECT_EQ(window.width, 100u);
        EXPECT_EQ(window.height, 100u);
    }
}

TEST(SeamViewBand, WideningKeepsToWholeGroupsWithinTheView)
{
    SeamViewWindow band;
    band.x = 40;
    band.y = 13;
    band.width = 21;
    band.height = 30;
    // Widening by 5 moves the start to (35, 8) and the end to (66, 48), then outwards to multiples
    // of 32 across and 8 down. The start's x 35 goes down to 32 and its y 8 stays; the right end
    // 66 goes up to 96 and is cut to the view's 90, and the bottom end 48 stays.
    const SeamViewWindow w = band.widened(5, 90);
    EXPECT_EQ(w.x, 32u);
    EXPECT_EQ(w.y, 8u);
    EXPECT_EQ(w.x + w.width, 90u) << "cut at the view's edge";
    EXPECT_EQ(w.y + w.height, 48u);
    // 40 - 50 falls below zero, so the start has to stop at column 0.
    EXPECT_EQ(band.widened(50, 90).x, 0u);
}

// The image and the window: one that no group divides and one on whole 32 x 8 groups.
struct WindowCase
{
    const char* name;
    size_t width;
    size_t height;
    // First column, first row, width, height; the filters take it as a bare pointer in this order.
    size_t window[4];
};

class WindowedFilters : public testing::TestWithParam<WindowCase>
{
};

// Bit patterns from 0 to 0x3bff are the half floats from zero to just under 1.0 (0x3c00), so no
// negative, infinite or NaN value gets in. A sparse fill draws once to choose and, a third of the
// time, again for the value; it does so per channel, not per pixel. The fixed seed repeats the
// same data in each run.
std::vector<uint16_t> randomHalves(size_t count, unsigned seed, bool sparse)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(0, 0x3bff);
    std::vector<uint16_t> out(count);
    for (size_t i = 0; i < count; ++i) {
        // A sparse mask: most pixels keep their value, some blend.
        out[i] = sparse && value(random) % 3 != 0 ? 0 : static_cast<uint16_t>(value(random));
    }
    return out;
}

// Pixel (x, y) of the image lies reach or more inside the window, or outside it.
bool within(const size_t* window, size_t x, size_t y, size_t reach, size_t width, size_t height)
{
    // A window edge that is also the image's edge isn't pulled in, since there is no pixel beyond
    // it that the window could have cut off. With reach 4, OddWindow's columns 13 to 53 leave 17
    // to 49, while AtTheImagesEdge starts at column 0 and leaves 0 to 40.
    const auto inner = [&](size_t v, size_t first, size_t count, size_t limit) {
        const size_t from = first == 0 ? 0 : first + reach;
        const size_t to = first + count == limit ? limit : first + count - reach;
        return v >= from && v < to;
    };
    return inner(x, window[0], window[2], width) && inner(y, window[1], window[3], height);
}

// Pixels inside the window but nearer than the reach to a cut edge satisfy neither this nor
// within(), and the test leaves them unchecked.
bool outsideOf(const size_t* window, size_t x, size_t y)
{
    return x < window[0] || x >= window[0] + window[2] || y < window[1] || y >= window[1] + window[3];
}

TEST_P(WindowedFilters, GiveTheWholeImagesResultsInsideAndKeepTheRest)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    const WindowCase& c = GetParam();
    const std::vector<uint16_t> pixels = randomHalves(c.width * c.height * 4, 41, false);
    const std::vector<uint16_t> maskPixels = randomHalves(c.width * c.height * 4, 43, true);
    const std::vector<uint16_t> before = randomHalves(c.width * c.height * 4, 47, false);
    const size_t whole[2] = {c.width, c.height};
    // Each filter: its reach, and running it over the whole image (null) or the window.
    struct Filter
    {
        const char* name;
        // How many pixels from a cut edge results may differ. It also tells the kinds of filter
        // apart below: 1 means the second image holds the result, so a filter that works in place
        // needs another number here.
        size_t reach;
        std::function<void(cl_mem, cl_mem, const size_t*)> run;
    };
    GaussianBlur blur;
    TestImage mask(k, c.width, c.height, kHalf, maskPixels.data());
    const Filter filters[] = {
        {"masked blur", 4,
         [&](cl_mem image, cl_mem, const size_t* w) { blur.blur(k, image, mask.mem, c.width, c.height, kHalf, w); }},
        {"convolution", 3,
         [&](cl_mem image, cl_mem, const size_t* w) {
             blur.blur(k, image, 2.5f, 3.5f / 3.33333f, c.width, c.height, kHalf, w);
         }},
        {"hole filter", 1,
         [&](cl_mem image, cl_mem out, const size_t* w) {
             // The window's size sits two entries into its array, so w + 2 serves as the size when
             // only the window is filtered.
             SphericalStereoPanorama::edgeFilter(k, w != nullptr ? w + 2 : whole, image, out, 0, w);
         }},
    };
    for (const Filter& f : filters) {
        SCOPED_TRACE(f.name);
        // Both runs need a fresh copy of the same input because the blurs overwrite their image,
        // and a second run on it would blur twice.
        TestImage full(k, c.width, c.height, kHalf, pixels.data());
        TestImage fullOut(k, c.width, c.height, kHalf, before.data());
        f.run(full.mem, fullOut.mem, nullptr);
        TestImage part(k, c.width, c.height, kHalf, pixels.data());
        TestImage partOut(k, c.width, c.height, kHalf, before.data());
        f.run(part.mem, partOut.mem, c.window);
        clFinish(k.queues[0]);
        // The blurs work in place; the hole filter writes its second image.
        const bool inPlace = f.reach != 1;
        const std::vector<uint16_t> want = (inPlace ? full : fullOut).read<uint16_t>();
        const std::vector<uint16_t> got = (inPlace ? part : partOut).read<uint16_t>();
        const std::vector<uint16_t>& untouched = inPlace ? pixels : before;
        size_t wrongInside = 0;
        size_t changedOutside = 0;
        size_t checked = 0;
        for (size_t y = 0; y < c.height; ++y) {
            for (size_t x = 0; x < c.width; ++x) {
                for (size_t ch = 0; ch < 4; ++ch) {
                    const size_t i = (y * c.width + x) * 4 + ch;
                    if (outsideOf(c.window, x, y)) {
                        changedOutside += got[i] != untouched[i];
                    } else if (within(c.window, x, y, f.reach, c.width, c.height)) {
                        // Halves are compared as raw 16-bit patterns, so the match must be exact,
                        // with no tolerance.
                        wrongInside += got[i] != want[i];
                        ++checked;
                    }
                }
            }
        }
        // A window no wider than twice the reach could leave nothing to compare. OddWindow at
        // reach 4 checks 33 x 21 pixels with 4 channels each, 2772 values.
        EXPECT_GT(checked, 0u);
        EXPECT_EQ(wrongInside, 0u);
        EXPECT_EQ(changedOutside, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowedFilters,
                         testing::Values(WindowCase{"OddWindow", 77, 53, {13, 6, 41, 29}},
                                         WindowCase{"WholeGroups", 128, 64, {32, 8, 64, 40}},
                                         WindowCase{"AtTheImagesEdge", 96, 40, {0, 16, 45, 24}}),
                         [](const testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

} // namespace
