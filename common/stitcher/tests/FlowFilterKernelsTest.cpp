/*
 * Runs each kernel on small 13 x 9 images and compares the result pixel by pixel with the same
 * arithmetic done on the host. A test draws its inputs from the fixture's random helpers, uploads
 * them with flow() and values(), runs the kernel into an image from output(), and passes a lambda
 * as host model to expectFlows or expectValues. Results that are picked or thresholded must match
 * exactly, while blended ones get a tolerance for rounding. Several lambdas also count how often a
 * branch was taken, so the counters are meaningful only after the comparison has run.
 */
#include "FlowFilter.h"
#include "FlowFilterBackground.h"
#include "FlowFilterTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

// The flow filter's and the background model's kernels against host models of the same
// arithmetic, on small odd-sized images whose inputs are exact in half precision.
namespace {

// Width and height differ, so swapped coordinates or a wrong row stride cannot pass unnoticed.
constexpr int W = 13;
constexpr int H = 9;
constexpr int N = W * H;
const cl_image_format kOneChannel{CL_RGBA, CL_HALF_FLOAT};

class FlowFilterKernels : public testing::Test
{
protected:
    void SetUp() override { IXA_REQUIRE_KERNELS(); }

    // Flows with components from a small grid: integers when whole is set (so that following a
    // flow lands on a pixel without rounding doubt), else multiples of 1/16.
    std::vector<FlowVector> randomFlow(bool whole, int range)
    {
        // With range 8 the draw is -128 to 128, giving -8 to 8 in steps of 1/16. Half precision
        // has 11 significant bits, enough to hold these values exactly.
        std::uniform_int_distribution<int> pick(-range * 16, range * 16);
        std::uniform_int_distribution<int> step(-range, range);
        std::vector<FlowVector> flow(N);
        for (FlowVector& f : flow) {
            f = whole ? FlowVector{float(step(random)), float(step(random))}
                      : FlowVector{pick(random) / 16.0f, pick(random) / 16.0f};
        }
        return flow;
    }
    // Values that are multiples of 1/64 in [0, 1]: exact in half precision, and never closer
    // than 1/128 to the thresholds used here.
    std::vector<float> randomGrey()
    {
        std::uniform_int_distribution<int> pick(0, 64);
        std::vector<float> v(N);
        for (float& x : v) {
            x = pick(random) / 64.0f;
        }
        return v;
    }
    // Grey views that stay near a base, so that thresholded differences go either way.
    std::vector<float> nearGrey(const std::vector<float>& base)
    {
        // Shifts reach 4/64 = 0.0625 either way. The threshold 10/255 is about 0.0392, between
        // 2/64 = 0.03125 and 3/64 = 0.0469, so rounding cannot flip a decision.
        std::uniform_int_distribution<int> pick(-4, 4);
        std::vector<float> v(base);
        for (float& x : v) {
            // Clamping keeps values in [0, 1], so near the ends the actual shift may be smaller
            // than the drawn one.
            x = std::clamp(x + pick(random) / 64.0f, 0.0f, 1.0f);
        }
        return v;
    }
    // The handle goes to bin and is also returned, which lets tests create inputs inside the
    // argument list of a kernel call without releasing them there.
    cl_mem flow(const std::vector<FlowVector>& f) { return bin.keep(makeFlowImage(k, W, H, f)); }
    cl_mem values(const std::vector<float>& v) { return bin.keep(makeValueImage(k, W, H, v, kOneChannel)); }
    cl_mem output(cl_image_format format)
    {
        return bin.keep(
            ResourceManager::createImage2D(k.context, CL_MEM_READ_WRITE, &format, W, H, 0, nullptr, nullptr, "Test"));
    }
    cl_mem flowOutput() { return output({CL_RG, CL_HALF_FLOAT}); }

    static FlowVector at(const std::vector<FlowVector>& f, int x, int y) { return f[y * W + x]; }
    static bool inside(int x, int y) { return x >= 0 && y >= 0 && x < W && y < H; }
    // The left-right check of the kernels: flow, then the partner's flow back, within a pixel.
    static bool consistent(const std::vector<FlowVector>& flow, const std::vector<FlowVector>& partner, int x, int y)
    {
        const FlowVector f = at(flow, x, y);
        // floor(v + 0.5) rounds to the nearest pixel, also left of the image: x = 0 with f.x =
        // -0.75 gives floor(-0.25) = -1, which is outside. A bare cast would truncate to 0 and
        // count it as inside.
        const int qx = static_cast<int>(std::floor(x + f.x + 0.5f));
        const int qy = static_cast<int>(std::floor(y + f.y + 0.5f));
        // at() does no bounds check, so this test has to come before the partner lookup.
        if (!inside(qx, qy)) {
            return false;
        }
        const FlowVector r = at(partner, qx, qy);
        // A flow (1, 0) answered by (-1, 0) sums to 0 and passes; answered by (0, 0) it has length
        // 1 and still passes, as the limit is inclusive; answered by (0, 1) it has length 1.41 and
        // fails.
        return std::hypot(f.x + r.x, f.y + r.y) <= 1.0f;
    }

    // The model is called once per pixel in row order, which the counting lambdas rely on. The
    // first mismatch returns from this helper only, so the test goes on with counters that cover
    // just part of the image.
    void expectFlows(cl_mem image, const std::function<FlowVector(int, int)>& model, float tolerance)
    {
        const std::vector<Pixel> got = readPixels(k, image);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const FlowVector e = model(x, y);
                ASSERT_NEAR(got[y * W + x][0], e.x, tolerance) << x << ", " << y;
                ASSERT_NEAR(got[y * W + x][1], e.y, tolerance) << x << ", " << y;
            }
        }
    }
    void expectValues(cl_mem image, const std::function<float(int, int)>& model, float tolerance)
    {
        const std::vector<float> got = readValues(k, image);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                ASSERT_NEAR(got[y * W + x], model(x, y), tolerance) << x << ", " << y;
            }
        }
    }

    Kernels& k = *SharedKernels::get();
    const size_t g[2] = {W, H};
    // The fixed seed makes a test's inputs repeatable. The draws share one sequence, so adding or
    // reordering a helper call changes all inputs drawn after it in that test.
    std::mt19937 random{20240517u};
    ImageBin bin;
};

// Takes its argument by value because nth_element reorders it. The input must not be empty; with
// nine values the result is the one at sorted index 4.
float median(std::vector<float> v)
{
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

} // namespace

TEST_F(FlowFilterKernels, TemporalMedianAndAverageOfNineFlows)
{
    std::vector<std::vector<FlowVector>> window;
    cl_mem f[9];
    for (int i = 0; i < 9; ++i) {
        window.push_back(randomFlow(false, 8));
        f[i] = flow(window.back());
    }
    // Collects one component of one pixel across the nine frames. x and y are treated separately,
    // so the resulting median vector need not equal any single input vector.
    const auto component = [&](int x, int y, bool second) {
        std::vector<float> v;
        for (const auto& w : window) {
            v.push_back(second ? at(w, x, y).y : at(w, x, y).x);
        }
        return v;
    };
    cl_mem medianOut = flowOutput();
    cl_mem averageOut = flowOutput();
    FlowFilter::medianFlowFilter(k, g, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], medianOut, 0);
    FlowFilter::averageFlowFilter(k, g, f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], averageOut, 0);
    // The median is one of the inputs, so it comes back exactly.
    expectFlows(
        medianOut,
        [&](int x, int y) {
            return FlowVector{median(component(x, y, false)), median(component(x, y, true))};
        },
        0.0f);
    // The mean generally falls between representable halves. Between 4 and 8 these are 1/256,
    // about 0.0039, apart, which the tolerance of 4e-3 just covers.
    const auto mean = [](const std::vector<float>& v) {
        float s = 0;
        for (float x : v) {
            s += x;
        }
        return s / 9.0f;
    };
    expectFlows(
        averageOut,
        [&](int x, int y) {
            return FlowVector{mean(component(x, y, false)), mean(component(x, y, true))};
        },
        4e-3f);
}

TEST_F(FlowFilterKernels, FlowFilterWeighsTheCurrentFlowByTheChangeMask)
{
    const std::vector<FlowVector> reference = randomFlow(false, 8);
    const std::vector<FlowVector> current = randomFlow(false, 8);
    // Masks outside [0, 1] are clamped.
    const float levels[] = {-0.5f, 0.0f, 0.25f, 0.5f, 1.0f, 1.5f};
    std::vector<float> mask(N);
    for (int i = 0; i < N; ++i) {
        // The row width 13 is not a multiple of 6, so each level moves by one column from row to
        // row instead of forming vertical stripes.
        mask[i] = levels[i % 6];
    }
    cl_mem out = flowOutput();
    FlowFilter::flowFilter(k, g, flow(reference), values(mask), flow(current), out, 0);
    expectFlows(
        out,
        [&](int x, int y) {
            // 0 keeps the reference and 1 takes the current flow. With r.x = 4, f.x = 8 and a mask
            // of 0.25 the result is 4 + 4 * 0.25 = 5.
            const float c = std::clamp(mask[y * W + x], 0.0f, 1.0f);
            const FlowVector r = at(reference, x, y);
            const FlowVector f = at(current, x, y);
            return FlowVector{r.x + (f.x - r.x) * c, r.y + (f.y - r.y) * c};
        },
        4e-3f);
}

TEST_F(FlowFilterKernels, ChangeAndMotionFiltersThresholdTheWindowsGreyDifferences)
{
    const std::vector<float> base = randomGrey();
    std::vector<std::vector<float>> grey;
    cl_mem gi[9];
    for (int i = 0; i < 9; ++i) {
        // The nine frames vary around one base, so any two of them differ by at most 8/64 at a
        // pixel and both sides of the threshold are reached.
        grey.push_back(nearGrey(base));
        gi[i] = values(grey.back());
    }
    // changeFilter takes its threshold on the 0 to 1 grey scale, whereas motionFilter below is
    // given 10 and the model scales the difference by 255.
    const float threshold = 10.0f / 255.0f;
    cl_mem change = output(kOneChannel);
    cl_mem motion = output(kOneChannel);
    FlowFilter::changeFilter(k, g, gi[0], gi[1], gi[2], gi[3], gi[4], gi[5], gi[6], gi[7], gi[8], change, threshold, 0);
    k.motionFilter(g, gi[0], gi[1], gi[2], gi[3], gi[4], gi[5], gi[6], gi[7], gi[8], motion, 10, 0);
    int changed = 0;
    int moving = 0;
    expectValues(
        change,
        [&](int x, int y) {
            float d = 0;
            for (const auto& v : grey) {
                // Index 4, the middle of the window, is the frame the others are compared with;
                // its own difference is 0 and never raises the maximum.
                d = std::max(d, std::fabs(v[y * W + x] - grey[4][y * W + x]));
            }
            changed += d > threshold;
            return d > threshold ? 1.0f : 0.0f;
        },
        0.0f);
    expectValues(
        motion,
        [&](int x, int y) {
            std::vector<float> v;
            for (const auto& frame : grey) {
                v.push_back(frame[y * W + x]);
            }
            // The median is itself one of the nine values, so this distance cannot exceed the
            // largest difference used by the change model. Moving pixels are therefore a subset of
            // changed ones, and the test asks for strictly fewer.
            const bool m = std::fabs(grey[4][y * W + x] - median(v)) * 255.0f > 10.0f;
            moving += m;
            return m ? 1.0f : 0.0f;
        },
        0.0f);
    // Both outcomes occur, and the median ignores some changes the window's range sees.
    EXPECT_GT(changed, 0);
    EXPECT_LT(changed, N);
    EXPECT_GT(moving, 0);
    EXPECT_LT(moving, changed);
}

TEST_F(FlowFilterKernels, ChangeAreaMaskCountsChangedPixelsInsideTheSeamArea)
{
    std::vector<float> area(N, 0.0f);
    std::vector<float> change(N, 0.0f);
    // The seam area is columns 3 to 8 over the full height, so the change set at column 11 lies
    // outside it.
    for (int y = 0; y < H; ++y) {
        for (int x = 3; x < 9; ++x) {
            area[y * W + x] = 1.0f;
        }
    }
    // Changes inside the area (a faint blurred trace counts too) and one outside it.
    change[2 * W + 4] = 1.0f;
    change[6 * W + 7] = 0.001f;
    change[5 * W + 5] = 0.25f;
    change[1 * W + 11] = 1.0f;
    cl_mem out = output(kOneChannel);
    cl_int status = CL_SUCCESS;
    cl_mem counter = ResourceManager::createBuffer(k.context, CL_MEM_READ_WRITE, 20, nullptr, &status, "Test");
    ASSERT_EQ(status, CL_SUCCESS);
    // The expected numbers are first column, first row, one past the last column, one past the
    // last row, and the count. Changes at (4, 2), (7, 6) and (5, 5) give 4, 2, 8, 7 and 3. Had
    // (11, 1) counted, the box would start at row 1 and end at column 12.
    struct Case
    {
        std::vector<float> change;
        int32_t expected[5];
    };
    const Case cases[] = {
        {change, {4, 2, 8, 7, 3}},
        {std::vector<float>(N, 0.0f), {-1, -1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The counter is set again before each run, since the case without changes expects exactly
        // these start values back. The blocking write and read let the local arrays be used
        // directly.
        const int32_t start[5] = {-1, -1, 0, 0, 0};
        clEnqueueWriteBuffer(k.queues[0], counter, CL_TRUE, 0, 20, start, 0, nullptr, nullptr);
        FlowFilter::changeAreaMask(k, g, values(area), values(c.change), out, counter, 0);
        int32_t result[5] = {};
        clEnqueueReadBuffer(k.queues[0], counter, CL_TRUE, 0, 20, result, 0, nullptr, nullptr);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(result[i], c.expected[i]) << i;
        }
        // The output image is the seam area itself in both cases, whether or not anything changed
        // inside it.
        expectValues(
            out, [&](int x, int y) { return area[y * W + x]; }, 0.0f);
    }
    ResourceManager::releaseMemObject(counter);
}

TEST_F(FlowFilterKernels, ImageChangeDetectFindsTheBoxOfChangedPixels)
{
    std::vector<float> a(N * 4, 0.5f);
    std::vector<float> b(a);
    const cl_image_format rgba{CL_RGBA, CL_FLOAT};
    // Only a change above 10 / 255 in a colour channel counts; alpha never does.
    b[(1 * W + 2) * 4 + 0] += 11.0f / 255.0f;
    // The blue value falls here while the red one above rises, so the difference has to be taken
    // without its sign. The green step of 9/255 stays below the limit.
    b[(7 * W + 10) * 4 + 2] -= 0.2f;
    b[(4 * W + 5) * 4 + 1] += 9.0f / 255.0f;
    b[(8 * W + 12) * 4 + 3] = 0.0f;
    cl_mem ia = bin.keep(ResourceManager::createImage2D(k.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, &rgba, W,
                                                        H, 0, a.data(), nullptr, "Test"));
    cl_mem ib = bin.keep(ResourceManager::createImage2D(k.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, &rgba, W,
                                                        H, 0, b.data(), nullptr, "Test"));
    cl_mem out = output(kOneChannel);
    int32_t window[4] = {};
    k.imageChangeDetect(g, ia, ib, out, 10, window, 0);
    // The box is first column, last column, first row, last row, with both ends included, unlike
    // the exclusive ends in the changeAreaMask test. Pixels (2, 1) and (10, 7) give 2, 10, 1, 7.
    EXPECT_EQ(window[0], 2);
    EXPECT_EQ(window[1], 10);
    EXPECT_EQ(window[2], 1);
    EXPECT_EQ(window[3], 7);
    expectValues(
        out, [&](int x, int y) { return (x == 2 && y == 1) || (x == 10 && y == 7) ? 1.0f : 0.0f; }, 0.0f);
    // Comparing an image with itself gives the empty box: the first column W and first row H lie
    // beyond the last ones, which are 0.
    k.imageChangeDetect(g, ia, ia, out, 10, window, 0);
    EXPECT_EQ(window[0], W);
    EXPECT_EQ(window[1], 0);
    EXPECT_EQ(window[2], H);
    EXPECT_EQ(window[3], 0);
}

TEST_F(FlowFilterKernels, TemporalFilterAveragesTrackedPixelsOverTheirHistory)
{
    // Whole-number flows of at most one pixel make the casts to int below exact, so host and
    // kernel look up the same pixels.
    const std::vector<FlowVector> current = randomFlow(true, 1);
    const std::vector<FlowVector> forward = randomFlow(true, 1);
    const std::vector<FlowVector> backward = randomFlow(true, 1);
    // The reverse flow mostly undoes the current one, so that both checks pass often enough.
    std::vector<FlowVector> reverse = randomFlow(true, 1);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const FlowVector f = at(current, x, y);
            const int qx = x + static_cast<int>(f.x);
            const int qy = y + static_cast<int>(f.y);
            // Where x + y is a multiple of 4 the reverse flow is not set from this pixel, leaving
            // some checks to chance. Two pixels may also point at the same target, in which case
            // the later one wins.
            if (inside(qx, qy) && (x + y) % 4 != 0) {
                reverse[qy * W + qx] = {-f.x, -f.y};
            }
        }
    }
    // Each state pixel holds the averaged x and y, the number of frames behind that average, and
    // 1. Counts run up to 12 so that some exceed the cap of 8 in the model.
    std::vector<float> state(N * 4);
    std::uniform_int_distribution<int> pick(-32, 32);
    std::uniform_int_distribution<int> count(0, 12);
    for (int i = 0; i < N; ++i) {
        state[i * 4 + 0] = pick(random) / 4.0f;
        state[i * 4 + 1] = pick(random) / 4.0f;
        state[i * 4 + 2] = float(count(random));
        state[i * 4 + 3] = 1.0f;
    }
    const cl_image_format rgbaFloat{CL_RGBA, CL_FLOAT};
    cl_mem stateImage = bin.keep(ResourceManager::createImage2D(k.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR,
                                                                &rgbaFloat, W, H, 0, state.data(), nullptr, "Test"));
    cl_mem out = output(rgbaFloat);
    const cl_float4 direction = {{0.06f, 0.0f, -0.01f, 1.0f}};
    FlowFilter::temporalFlowFilter(k, g, stateImage, flow(current), flow(reverse), flow(forward), flow(backward),
                                   direction, 1.658f, out, 0);
    const std::vector<Pixel> got = readPixels(k, out);
    int tracked = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const FlowVector f = at(current, x, y);
            const FlowVector b = at(backward, x, y);
            const int px = x + static_cast<int>(b.x);
            const int py = y + static_cast<int>(b.y);
            float n = 0;
            float sx = 0;
            float sy = 0;
            // The bounds test on the previous position must come first, because forward is read
            // there without a further check. History counts only if current and reverse agree and
            // backward and forward also cancel to within a pixel.
            if (inside(px, py) && consistent(current, reverse, x, y)) {
                const FlowVector fw = at(forward, px, py);
                if (std::hypot(b.x + fw.x, b.y + fw.y) <= 1.0f) {
                    const float* s = &state[(py * W + px) * 4];
                    // The cap keeps new frames influential. A stored mean of 2 with count 12 and a
                    // new value of 11 gives (8 * 2 + 11) / 9 = 3 and a new count of 9. Without a
                    // valid track n stays 0, so the result is the current flow with count 1.
                    n = std::min(s[2], 8.0f);
                    sx = s[0];
                    sy = s[1];
                    ++tracked;
                }
            }
            const Pixel& p = got[y * W + x];
            ASSERT_NEAR(p[0], (n * sx + f.x) / (n + 1), 1e-5f) << x << ", " << y;
            ASSERT_NEAR(p[1], (n * sy + f.y) / (n + 1), 1e-5f) << x << ", " << y;
            ASSERT_EQ(p[2], n + 1) << x << ", " << y;
        }
    }
    EXPECT_GT(tracked, 0);
    EXPECT_LT(tracked, N);
}

TEST_F(FlowFilterKernels, BackgroundChangeFilterComparesWithTheBackgroundOrItsAbsence)
{
    const std::vector<float> grey = randomGrey();
    std::vector<float> background = nearGrey(grey);
    // -999 marks pixels that have no background yet. Real greys lie in [0, 1], so the model's test
    // for values below -1 cannot confuse the two.
    for (int i = 0; i < N; i += 7) {
        background[i] = -999.0f;
    }
    cl_mem out = output(kOneChannel);
    const float threshold = 10.0f / 255.0f;
    FlowFilterBackground::backgroundChangeFilter(k, g, values(grey), values(background), out, threshold, 0);
    expectValues(
        out,
        [&](int x, int y) {
            const int i = y * W + x;
            return background[i] < -1.0f || std::fabs(grey[i] - background[i]) > threshold ? 1.0f : 0.0f;
        },
        0.0f);
}

TEST_F(FlowFilterKernels, BackgroundUpdateLearnsOnlyWhereThePixelFitsTheModel)
{
    const std::vector<FlowVector> current = randomFlow(true, 1);
    std::vector<FlowVector> partner = randomFlow(true, 1);
    for (int y = 0; y < H; ++y) {
        // Even columns get a partner flow that leads straight back, so the consistency check
        // passes often enough for the model to learn somewhere.
        for (int x = 0; x < W; x += 2) {
            const FlowVector f = at(current, x, y);
            const int qx = x + static_cast<int>(f.x);
            const int qy = y + static_cast<int>(f.y);
            if (inside(qx, qy)) {
                partner[qy * W + qx] = {-f.x, -f.y};
            }
        }
    }
    const std::vector<FlowVector> backgroundFlow = randomFlow(false, 4);
    const std::vector<float> grey = randomGrey();
    std::vector<float> backgroundGrey = nearGrey(grey);
    for (int i = 0; i < N; i += 5) {
        backgroundGrey[i] = -999.0f;
    }
    cl_mem newFlow = flowOutput();
    cl_mem newGrey = output(kOneChannel);
    FlowFilterBackground::updateBackground(k, g, flow(current), flow(partner), flow(backgroundFlow), values(grey),
                                           values(backgroundGrey), newFlow, newGrey, 0);
    int learned = 0;
    // The limit is inclusive here, matching the strict comparison for a change. A pixel marked
    // -999 never fits, but both models handle that case before asking.
    const auto fits = [&](int i) { return std::fabs(grey[i] - backgroundGrey[i]) <= 10.0f / 255.0f; };
    expectFlows(
        newFlow,
        [&](int x, int y) {
            const int i = y * W + x;
            const FlowVector f = current[i];
            const FlowVector b = backgroundFlow[i];
            // With no background yet the current flow is taken over whole, even where it fails the
            // left-right check.
            if (backgroundGrey[i] < -1.0f) {
                return f;
            }
            // The flow moves 5 percent towards the current one, for example from 2 to 2.1 when the
            // current value is 4. It needs both a fitting grey and a consistent flow; otherwise
            // the old background stays.
            if (fits(i) && consistent(current, partner, x, y)) {
                ++learned;
                return FlowVector{b.x + 0.05f * (f.x - b.x), b.y + 0.05f * (f.y - b.y)};
            }
            return b;
        },
        4e-3f);
    expectValues(
        newGrey,
        [&](int x, int y) {
            const int i = y * W + x;
            if (backgroundGrey[i] < -1.0f) {
                return grey[i];
            }
            // The grey needs only the fit, not the flow check, so it can learn at a pixel whose
            // background flow stays unchanged.
            return fits(i) ? backgroundGrey[i] + 0.05f * (grey[i] - backgroundGrey[i]) : backgroundGrey[i];
        },
        1e-3f);
    EXPECT_GT(learned, 0);
}

TEST_F(FlowFilterKernels, FusionTakesTheBackgroundFlowWhereTheViewMatchesIt)
{
    const std::vector<FlowVector> current = randomFlow(false, 4);
    const std::vector<FlowVector> partner = randomFlow(false, 4);
    const std::vector<FlowVector> background = randomFlow(true, 1);
    std::vector<FlowVector> backgroundPartner = randomFlow(true, 1);
    for (int y = 0; y < H; ++y) {
        // Only odd columns get a matching partner, leaving even columns mostly to chance so that
        // the rejected background flows occur as well.
        for (int x = 1; x < W; x += 2) {
            const FlowVector f = at(background, x, y);
            const int qx = x + static_cast<int>(f.x);
            const int qy = y + static_cast<int>(f.y);
            if (inside(qx, qy)) {
                backgroundPartner[qy * W + qx] = {-f.x, -f.y};
            }
        }
    }
    // Zero is listed twice to make pure background pixels common. Runs of three neighbouring
    // pixels share a level, so each run covers both odd and even columns.
    const float levels[] = {0.0f, 0.0f, 0.5f, 1.0f};
    std::vector<float> mask(N);
    for (int i = 0; i < N; ++i) {
        mask[i] = levels[(i / 3) % 4];
    }
    cl_mem out = flowOutput();
    FlowFilterBackground::fuseBackground(k, g, flow(current), flow(partner), flow(background), flow(backgroundPartner),
                                         values(mask), out, 0);
    int fromBackground = 0;
    expectFlows(
        out,
        [&](int x, int y) {
            const int i = y * W + x;
            // An inconsistent background flow forces the weight to 1, which yields the current
            // flow whatever the mask says. Otherwise the mask blends: b.x = 1, f.x = 3 and m = 0.5
            // give 2.
            const float m = consistent(background, backgroundPartner, x, y) ? mask[i] : 1.0f;
            fromBackground += m == 0.0f;
            const FlowVector f = current[i];
            const FlowVector b = background[i];
            return FlowVector{b.x + (f.x - b.x) * m, b.y + (f.y - b.y) * m};
        },
        4e-3f);
    EXPECT_GT(fromBackground, 0);
}

TEST_F(FlowFilterKernels, MedianBlur3x3TakesEachComponentsMedianWithClampedEdges)
{
    const std::vector<FlowVector> source = randomFlow(false, 8);
    cl_mem out = flowOutput();
    k.medianBlur3x3(g, flow(source), out, 0);
    const auto neighbours = [&](int x, int y, bool second) {
        std::vector<float> v;
        for (int j = -1; j <= 1; ++j) {
            for (int i = -1; i <= 1; ++i) {
                // Clamping repeats border pixels: at the corner (0, 0) the corner itself enters
                // four times among the nine values, so the count stays odd and the median is still
                // an input value.
                const FlowVector f = at(source, std::clamp(x + i, 0, W - 1), std::clamp(y + j, 0, H - 1));
                v.push_back(second ? f.y : f.x);
            }
        }
        return v;
    };
    expectFlows(
        out,
        [&](int x, int y) {
            return FlowVector{median(neighbours(x, y, false)), median(neighbours(x, y, true))};
        },
        0.0f);
}
