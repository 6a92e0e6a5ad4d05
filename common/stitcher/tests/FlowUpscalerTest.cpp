/*
 * Checks the flow upscaler and the fast blur on three levels: their weight tables as plain
 * numbers, the kernel launches they make, and the pixels they produce. The table tests need no
 * device, while the fixture's tests share one set of kernels and build small float images whose
 * right answer is known beforehand. A typical run initializes an upscaler for the output size,
 * upscales, then asks for the result image and reads it back to host memory. That image must be
 * asked for again after each upscale, because the number of passes decides which of two images
 * holds the result. Some tests also hang a launch recorder on the shared kernels and take it off
 * before checking what it caught.
 */
#include "FlowUpscaler.h"
#include "FastBlur.h"
#include "KernelTestSupport.h"
#include "MessageCapture.h"
#include "StitcherException.h"

#include <QtCore/qfloat16.h>
#include <cmath>
#include <cstring>
#include <random>

namespace {

const cl_image_format kFloat{CL_RGBA, CL_FLOAT};

// Two packed floats without padding, so that the window test can compare values byte by byte.
struct Vec2
{
    float x;
    float y;
};

// The two channels of a half-float flow image, whatever channel count the device made it with.
std::vector<Vec2> readFlow(Kernels& k, cl_mem image, size_t width, size_t height)
{
    clFinish(k.hostQueue);
    size_t element = 0;
    clGetImageInfo(image, CL_IMAGE_ELEMENT_SIZE, sizeof(element), &element, nullptr);
    // A half takes 2 bytes, so an element of 4 bytes means two channels and one of 8 bytes means
    // four.
    const size_t channels = element / 2;
    std::vector<qfloat16> halves(width * height * channels);
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {width, height, 1};
    // The read blocks, so the halves are complete when it returns. A row pitch of 0 packs the rows
    // tightly, which the plain index below relies on.
    clEnqueueReadImage(k.hostQueue, image, CL_TRUE, origin, region, 0, 0, halves.data(), 0, nullptr, nullptr);
    std::vector<Vec2> flow(width * height);
    for (size_t i = 0; i < flow.size(); ++i) {
        flow[i] = {float(halves[i * channels]), float(halves[i * channels + 1])};
    }
    return flow;
}

// Four floats per pixel to match kFloat, with x and y in the first two channels. The blur test
// also uses it for a plain constant image.
std::vector<float> constantFlow(size_t width, size_t height, float x, float y)
{
    std::vector<float> pixels;
    for (size_t i = 0; i < width * height; ++i) {
        pixels.insert(pixels.end(), {x, y, 0, 1});
    }
    return pixels;
}

// The kernels are shared rather than made for each test, so state left on them, such as a recorder
// pointing at a local vector, would reach the next test.
class FlowUpscalerTest : public testing::Test
{
protected:
    void SetUp() override { IXA_REQUIRE_KERNELS(); }
    Kernels& k = *SharedKernels::get();
};

} // namespace

// For an argument of 5, entry i is exp(-i / 50): entry 1 is exp(-0.02) = 0.9802 and entry 500 is
// exp(-10). With a squared exponent, entry 2 would be the fourth power of entry 1, about 0.923,
// instead of its square, 0.9608.
TEST(FlowUpscalerTables, WeightsFallExponentiallyWithoutSquaring)
{
    const std::vector<float> bilateral = FlowUpscaler::bilateralTable(5.0f);
    ASSERT_EQ(bilateral.size(), 501u);
    EXPECT_FLOAT_EQ(bilateral[0], 1.0f);
    EXPECT_NEAR(bilateral[1], 0.98020f, 1e-5f);
    EXPECT_NEAR(bilateral[2], 0.96079f, 1e-5f);
    EXPECT_NEAR(bilateral[500], std::exp(-10.0f), 1e-5f);

    struct Case
    {
        int radius;
        int nonZero;
    };
    // The table keeps its 11 x 11 entries whatever the radius, and entries beyond the radius are
    // zero: radius 3 leaves 7 x 7 = 49 weights and radius 0 just the centre. The centre is at 5 *
    // 11 + 5 = 60.
    for (const Case c : {Case{5, 121}, Case{3, 49}, Case{0, 1}}) {
        const std::vector<float> distance = FlowUpscaler::distanceTable(10.0f, c.radius);
        ASSERT_EQ(distance.size(), 121u);
        EXPECT_EQ(distance[60], 1.0f) << c.radius;
        int nonZero = 0;
        for (float w : distance) {
            nonZero += w != 0.0f;
        }
        EXPECT_EQ(nonZero, c.nonZero) << c.radius;
    }
    const std::vector<float> distance = FlowUpscaler::distanceTable(10.0f, 5);
    // The first offset picks the row of 11 and the second the place in it: (0, 1) is 5 * 11 + 6 =
    // 61, and (-1, 0) is 4 * 11 + 5 = 49.
    EXPECT_FLOAT_EQ(distance[0], std::exp(-std::sqrt(50.0f) / 10.0f)); // (-5, -5)
    EXPECT_FLOAT_EQ(distance[61], std::exp(-0.1f));                    // (0, 1)
    EXPECT_FLOAT_EQ(distance[49], std::exp(-0.1f));                    // (-1, 0)
}

// The values just outside 0 to 5, the radii an 11 x 11 table can hold. The constructor itself must
// throw, before any initialize.
TEST_F(FlowUpscalerTest, RadiiTheFilterCannotReachAreRefused)
{
    for (int radius : {-1, 6}) {
        MessageCapture quiet;
        try {
            FlowUpscaler upscaler(&k, 5.0f, 10.0f, radius);
            ADD_FAILURE() << radius;
        } catch (const StitcherException& e) {
            EXPECT_EQ(e.code, 1) << radius;
        }
    }
}

// The flow scale applies once, in the resample; the filter passes keep a constant as it is.
TEST_F(FlowUpscalerTest, AConstantFlowStaysConstantAndIsScaledOnce)
{
    const std::vector<float> low = constantFlow(8, 8, 1.5f, -2.25f);
    TestImage lowFlow(k, 8, 8, kFloat, low.data());
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(0.0f, 1.0f);
    // A noisy guide gives each neighbour a different weight, so the constant survives only if a
    // pass divides by the sum of its weights.
    std::vector<float> guidePixels;
    for (int i = 0; i < 32 * 32; ++i) {
        const float v = noise(random);
        guidePixels.insert(guidePixels.end(), {v, v, v, 1});
    }
    TestImage guide(k, 32, 32, kFloat, guidePixels.data());
    struct Case
    {
        float scale;
        int iterations;
        int step;
    };
    // With scale 4 and three passes, 1.5 must become 6. Were the scale applied again in each pass,
    // it would become 1.5 * 256 = 384.
    for (const Case c : {Case{1.0f, 1, 1}, Case{4.0f, 3, 1}, Case{0.5f, 2, 2}}) {
        FlowUpscaler upscaler(&k, 5.0f, 10.0f, 5);
        upscaler.initialize(32, 32, c.step, 1.0f);
        upscaler.setFlowScale(c.scale);
        upscaler.upscale(lowFlow.mem, guide.mem, c.iterations);
        for (const Vec2& v : readFlow(k, upscaler.upscaledFlow(), 32, 32)) {
            // The tolerance follows the half format: near 6 neighbouring halves are 0.0039 apart,
            // so one step is allowed, but near 9 they are 0.0078 apart, so only the exact value
            // passes.
            ASSERT_NEAR(v.x, 1.5f * c.scale, 4e-3f) << c.scale << " x" << c.iterations;
            ASSERT_NEAR(v.y, -2.25f * c.scale, 4e-3f) << c.scale << " x" << c.iterations;
        }
    }
}

TEST_F(FlowUpscalerTest, AFlowStepOnAGuideEdgeStaysSharp)
{
    // Flow 0 left of column 8 and 5 from there, at 16 x 16; twice the size, the guide changes
    // at column 16, where the step lands.
    std::vector<float> low;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            low.insert(low.end(), {x < 8 ? 0.0f : 5.0f, 0.0f, 0.0f, 1.0f});
        }
    }
    TestImage lowFlow(k, 16, 16, kFloat, low.data());
    std::vector<float> edge;
    std::vector<float> flat;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const float v = x < 16 ? 0.2f : 0.8f;
            edge.insert(edge.end(), {v, v, v, 1});
            flat.insert(flat.end(), {0.5f, 0.5f, 0.5f, 1});
        }
    }
    TestImage edgeGuide(k, 32, 32, kFloat, edge.data());
    TestImage flatGuide(k, 32, 32, kFloat, flat.data());
    // The largest distance of the x flow from an ideal step at column 16. One bad pixel is enough
    // to raise it; an average would hide a blur confined to a few columns.
    auto stepError = [&](const std::vector<Vec2>& flow) {
        float worst = 0.0f;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                worst = std::max(worst, std::fabs(flow[y * 32 + x].x - (x < 16 ? 0.0f : 5.0f)));
            }
        }
        return worst;
    };
    FlowUpscaler upscaler(&k, 5.0f, 10.0f, 5);
    upscaler.initialize(32, 32, 1, 1.0f);
    upscaler.upscale(lowFlow.mem, edgeGuide.mem, 2);
    // readFlow copies the pixels to the host, so the next upscale may overwrite the same images.
    const float guided = stepError(readFlow(k, upscaler.upscaledFlow(), 32, 32));
    upscaler.upscale(lowFlow.mem, flatGuide.mem, 2);
    const float unguided = stepError(readFlow(k, upscaler.upscaledFlow(), 32, 32));
    // The resample alone: one pass with a guide whose every sample differs weighs the centre only.
    std::vector<float> checker;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const float v = (x + y) % 2 ? 0.0f : 1.0f;
            checker.insert(checker.end(), {v, v, v, 1});
        }
    }
    TestImage checkerGuide(k, 32, 32, kFloat, checker.data());
    FlowUpscaler wide(&k, 5.0f, 10.0f, 5);
    wide.initialize(32, 32, 1, 1.0f);
    wide.upscale(lowFlow.mem, checkerGuide.mem, 1);
    const float resampled = stepError(readFlow(k, wide.upscaledFlow(), 32, 32));
    // The flat guide has no difference to lower a weight across the step, so distance alone
    // decides and the two sides mix. An error above 1.5 is 30 percent of the step's height of 5,
    // which shows that the sharp result comes from the guide's edge.
    EXPECT_LT(guided, 0.5f * resampled) << "guided " << guided << ", resampled " << resampled;
    EXPECT_GT(unguided, 1.5f) << "a flat guide blurs the step";
    EXPECT_GT(resampled, 0.2f) << "bicubic rings at a step";
}

TEST_F(FlowUpscalerTest, OnlyPassesBeyondTheFirstSwapTheImages)
{
    const std::vector<float> low = constantFlow(4, 4, 1, 1);
    TestImage lowFlow(k, 4, 4, kFloat, low.data());
    // No pixels are given, since this test looks only at image handles and launches.
    TestImage guide(k, 8, 8, kFloat);
    FlowUpscaler upscaler(&k, 5.0f, 10.0f, 5);
    upscaler.initialize(8, 8, 1, 1.0f);
    // The handle before any upscale, the reference for the swaps: one pass makes none and keeps
    // it, two passes make one and change it.
    const cl_mem first = upscaler.upscaledFlow();
    std::vector<KernelLaunch> launches;
    k.recorder = &launches;
    upscaler.upscale(lowFlow.mem, guide.mem, 1);
    EXPECT_EQ(upscaler.upscaledFlow(), first);
    upscaler.upscale(lowFlow.mem, guide.mem, 2);
    const cl_mem second = upscaler.upscaledFlow();
    EXPECT_NE(second, first);
    // Two more swaps bring the same image back.
    upscaler.upscale(lowFlow.mem, guide.mem, 3);
    EXPECT_EQ(upscaler.upscaledFlow(), second);
    // Taken off before the first ASSERT, which could return early and leave the shared kernels
    // pointing at a dead vector.
    k.recorder = nullptr;
    // Each upscale: one resample, then one filter launch per pass, with step, 10 and 50.
    ASSERT_EQ(launches.size(), 2u + 3u + 4u);
    EXPECT_EQ(launches[0].kernel, k.copyImageBicubicKernel);
    EXPECT_EQ(launches[1].kernel, k.jointBilateralFilterKernel);
    int32_t resolution = 0;
    float range = 0;
    // Arguments are recorded as raw bytes, so they are copied out into the right type. The two
    // values must agree with the bilateral table: a range of 50 at 10 entries per unit ends at
    // index 500, hence its 501 entries.
    std::memcpy(&resolution, launches[1].argumentValues[7].data(), 4);
    std::memcpy(&range, launches[1].argumentValues[8].data(), 4);
    EXPECT_EQ(resolution, 10);
    EXPECT_EQ(range, 50.0f);
}

TEST(FastBlurWeights, FollowTheBlurAmount)
{
    struct Case
    {
        float amount;
        float raw[6];
        float normalised[6];
    };
    // The first raw row adds up to 2.4, and 0.332 / 2.4 gives 0.138. From the third row on, all
    // raw weights are zero and there is no sum to divide by, so the coarsest level takes the whole
    // weight.
    const Case cases[] = {
        {47.52f, {0, 0, 0.332f, 0.732f, 0.868f, 0.468f}, {0, 0, 0.138f, 0.305f, 0.362f, 0.195f}},
        {0.0f, {0.4f, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}},
        {144.0f, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}},
        {1000.0f, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        const auto raw = FastBlur::rawWeights(c.amount);
        const auto normalised = FastBlur::weights(c.amount);
        for (int i = 0; i < 6; ++i) {
            EXPECT_NEAR(raw[i], c.raw[i], 1e-3f) << c.amount << " level " << i;
            EXPECT_NEAR(normalised[i], c.normalised[i], 1e-3f) << c.amount << " level " << i;
        }
    }
}

TEST_F(FlowUpscalerTest, FastBlurKeepsAConstantAndSpreadsAPointWiderAsTheAmountGrows)
{
    // Taken before the blur exists and compared while it is still alive, so a level image that the
    // blur kept for itself would show as used memory.
    const ResourceManager::Counters before = ResourceManager::counters(k.context);
    FastBlur blur;
    // Sizes down to ones whose coarse levels are a single pixel.
    for (const std::pair<size_t, size_t>& size : {std::pair<size_t, size_t>{64, 64}, {20, 12}}) {
        const std::vector<float> pixels = constantFlow(size.first, size.second, 0.25f, 0.5f);
        TestImage image(k, size.first, size.second, kFloat, pixels.data());
        // Amount 0 uses the finest level alone and 47.52 mixes four levels. 200 lies between 144
        // and 1000, for both of which the weights test expects the coarsest level alone.
        for (float amount : {0.0f, 47.52f, 200.0f}) {
            cl_mem out = blur.blur(&k, image.mem, amount, size.first, size.second, kFloat);
            TestImage result(k, size.first, size.second, kFloat);
            const size_t origin[3] = {0, 0, 0};
            const size_t region[3] = {size.first, size.second, 1};
            clEnqueueCopyImage(k.hostQueue, out, result.mem, origin, origin, region, 0, nullptr, nullptr);
            // The caller owns the image that blur returns and must give it back, or the count of
            // used bytes at the end would not match.
            ResourceManager::releaseMemObject(out);
            const std::vector<float> values = result.read<float>();
            for (size_t i = 0; i < values.size(); i += 4) {
                ASSERT_NEAR(values[i], 0.25f, 1e-5f) << amount;
                ASSERT_NEAR(values[i + 1], 0.5f, 1e-5f) << amount;
            }
        }
    }

    // A bright square in the middle: the spread about the centre grows with the amount, and the
    // mass stays.
    {
        // A 4 x 4 square over pixels 30 to 33 is centred on 31.5, the middle of the image, and has
        // a mass of 16.
        std::vector<float> square(64 * 64 * 4, 0.0f);
        for (int y = 30; y < 34; ++y) {
            for (int x = 30; x < 34; ++x) {
                square[(y * 64 + x) * 4] = 1.0f;
            }
        }
        TestImage image(k, 64, 64, kFloat, square.data());
        // Below any real spread, so the first amount passes; each later one must spread at least
        // half as much again as the one before.
        float previous = -1.0f;
        for (float amount : {0.0f, 8.0f, 47.52f, 100.0f}) {
            cl_mem out = blur.blur(&k, image.mem, amount, 64, 64, kFloat);
            TestImage result(k, 64, 64, kFloat);
            const size_t origin[3] = {0, 0, 0};
            const size_t region[3] = {64, 64, 1};
            clEnqueueCopyImage(k.hostQueue, out, result.mem, origin, origin, region, 0, nullptr, nullptr);
            ResourceManager::releaseMemObject(out);
            const std::vector<float> values = result.read<float>();
            double mass = 0;
            double moment = 0;
            for (int y = 0; y < 64; ++y) {
                for (int x = 0; x < 64; ++x) {
                    const double v = values[(y * 64 + x) * 4];
                    mass += v;
                    moment += v * ((x - 31.5) * (x - 31.5) + (y - 31.5) * (y - 31.5));
                }
            }
            // The mean squared distance from the centre. The square before blurring has 2.5: 1.25
            // along each axis, from offsets of 0.5 and 1.5.
            const float spread = float(moment / mass);
            EXPECT_NEAR(mass, 16.0, 16.0 * 0.1) << amount;
            EXPECT_GT(spread, previous * 1.5f) << amount;
            previous = spread;
        }
    }
    // The levels went back to the cache; only cached, unused memory remains.
    EXPECT_EQ(ResourceManager::counters(k.context).usedBytes, before.usedBytes);
}

// Six halvings, each from the one before, then one blend with the normalised weights.
TEST_F(FlowUpscalerTest, FastBlurHalvesSixTimesAndBlendsWithTheWeights)
{
    TestImage image(k, 100, 40, kFloat);
    std::vector<KernelLaunch> launches;
    k.recorder = &launches;
    FastBlur blur;
    cl_mem out = blur.blur(&k, image.mem, 47.52f, 100, 40, kFloat);
    k.recorder = nullptr;
    ResourceManager::releaseMemObject(out);
    ASSERT_EQ(launches.size(), 7u);
    // Each size is half the one before, rounded down, so 25 gives 12 and 5 gives 2.
    const size_t widths[6] = {100, 50, 25, 12, 6, 3};
    const size_t heights[6] = {40, 20, 10, 5, 2, 1};
    auto memAt = [](const KernelLaunch& launch, size_t index) {
        cl_mem m = nullptr;
        std::memcpy(&m, launch.argumentValues.at(index).data(), sizeof(cl_mem));
        return m;
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(launches[i].kernel, k.copyImageLinearBlurKernel);
        EXPECT_EQ(launches[i].global[0], widths[i]);
        EXPECT_EQ(launches[i].global[1], heights[i]);
        // Argument 0 is the source and argument 1 the destination, so this proves the chain: each
        // halving reads what the one before wrote.
        EXPECT_EQ(memAt(launches[i], 0), i == 0 ? image.mem : memAt(launches[i - 1], 1));
        EXPECT_EQ(memAt(launches[6], i), memAt(launches[i], 1));
    }
    const KernelLaunch& blend = launches[6];
    EXPECT_EQ(blend.kernel, k.fastBlurKernel);
    EXPECT_EQ(blend.global[0], 100u);
    EXPECT_EQ(blend.global[1], 40u);
    // The blend takes the six levels as arguments 0 to 5, their weights as 6 to 11 and the output
    // as 12. The output was released above, but only the handle's value is compared.
    EXPECT_EQ(memAt(blend, 12), out);
    const auto weights = FastBlur::weights(47.52f);
    for (int i = 0; i < 6; ++i) {
        float w = 0;
        std::memcpy(&w, blend.argumentValues.at(6 + i).data(), 4);
        EXPECT_EQ(w, weights[i]) << i;
    }
}

// Upscaling for a window gives the whole upscaling's bits there, whatever the images held
// outside it before: each pass must run over the window widened by the reach of the passes
// after it. The images are spoilt between the runs so that a read outside shows; the windows'
// tops are not on the groups' rows, so a pass one row short reads spoilt rows.
TEST_F(FlowUpscalerTest, AWindowGetsTheWholeUpscalingsBits)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    std::vector<float> low;
    for (int i = 0; i < 24 * 20; ++i) {
        low.insert(low.end(), {value(random), value(random), 0, 1});
    }
    TestImage lowFlow(k, 24, 20, kFloat, low.data());
    constexpr size_t W = 96;
    constexpr size_t H = 80;
    std::vector<float> guidePixels;
    for (size_t i = 0; i < W * H; ++i) {
        const float v = 0.5f + 0.1f * value(random);
        guidePixels.insert(guidePixels.end(), {v, v, v, 1});
    }
    TestImage guide(k, W, H, kFloat, guidePixels.data());
    struct Case
    {
        const char* name;
        int iterations;
        int step;
        SeamViewWindow window;
    };
    // With radius 5 and step 1, three passes need the first to run 10 pixels beyond the window and
    // the second 5. For the window of rows 21 to 29, the first pass must therefore cover rows 11
    // to 39.
    const Case cases[] = {
        {"inside, three passes", 3, 1, {37, 21, 19, 9}},
        {"inside, steps of three", 2, 3, {41, 17, 23, 30}},
        {"at the image's edges", 2, 2, {0, 50, 96, 30}},
        {"one pixel", 1, 1, {95, 79, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowUpscaler upscaler(&k, 5.0f, 10.0f, 5);
        upscaler.initialize(W, H, c.step, 2.0f);
        upscaler.upscale(lowFlow.mem, guide.mem, c.iterations);
        const std::vector<Vec2> whole = readFlow(k, upscaler.upscaledFlow(), W, H);
        // The result of one run is the next run's scratch (or its result, for one pass).
        const cl_float4 spoilt = {{60000.0f, -60000.0f, 0.0f, 0.0f}};
        const size_t origin[3] = {0, 0, 0};
        const size_t region[3] = {W, H, 1};
        // With two passes the result moves to the other image on each run, so two rounds spoil
        // both images before the last run.
        for (int run = 0; run < 2; ++run) {
            // A failed fill would leave good pixels from the whole run in place, and the
            // comparison could then pass without testing anything.
            ASSERT_EQ(
                clEnqueueFillImage(k.queues[0], upscaler.upscaledFlow(), &spoilt, origin, region, 0, nullptr, nullptr),
                CL_SUCCESS);
            upscaler.upscale(lowFlow.mem, guide.mem, c.iterations, &c.window);
        }
        const std::vector<Vec2> part = readFlow(k, upscaler.upscaledFlow(), W, H);
        size_t wrong = 0;
        // Only pixels inside the window are promised, so the rest, which may still be spoilt, is
        // not compared.
        for (size_t y = c.window.y; y < c.window.y + c.window.height; ++y) {
            for (size_t x = c.window.x; x < c.window.x + c.window.width; ++x) {
                const Vec2& a = whole[y * W + x];
                const Vec2& b = part[y * W + x];
                // Converting a half to a float is exact, so equal floats mean equal halves.
                // Comparing bytes also tells 0 from -0, which == would not.
                wrong += std::memcmp(&a, &b, sizeof(a)) != 0;
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}
