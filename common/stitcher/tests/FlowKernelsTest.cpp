// The flow checking, filling and mapping kernels and the seam-area mask, each against a model on
// the host that follows its documented arithmetic.
#include "KernelTestSupport.h"

#include <array>
#include <cmath>
#include <functional>
#include <random>

namespace {

using Pixel = std::array<float, 4>;

// A w x h RGBA float image on the host.
struct HostImage
{
    // Must stay equal to the size behind values, because get and set compute their index from w.
    int w = 0;
    int h = 0;
    // Row by row from the top, four floats a pixel and no padding, so pixel (x, y) starts at (y *
    // w + x) * 4.
    std::vector<float> values;

    // Without a callback the image stays all zero, alpha included. With one, the pixels are asked
    // for row by row, an order that noise depends on because each call draws the next random
    // numbers.
    HostImage(int w, int h, const std::function<Pixel(int, int)>& at = nullptr)
        : w(w)
        , h(h)
        , values(static_cast<size_t>(w) * h * 4, 0.0f)
    {
        if (at) {
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    set(x, y, at(x, y));
                }
            }
        }
    }
    Pixel get(int x, int y) const
    {
        // Positions outside the image read the nearest edge pixel. Code that must treat them as
        // outside has to test the bounds before calling this.
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        const float* p = &values[(static_cast<size_t>(y) * w + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    void set(int x, int y, const Pixel& p)
    {
        // Unlike get, this does not clamp, so x and y must lie inside the image.
        std::copy(p.begin(), p.end(), &values[(static_cast<size_t>(y) * w + x) * 4]);
    }
    // Bilinear at a position whose whole numbers are pixel centres, edges clamped.
    Pixel bilinear(float qx, float qy) const
    {
        // Rounding down, not towards zero, keeps fx and fy from 0 up to 1 for negative positions
        // too: qx = -0.25 gives x0 = -1 and fx = 0.75, and both columns then clamp to column 0.
        const int x0 = static_cast<int>(std::floor(qx));
        const int y0 = static_cast<int>(std::floor(qy));
        const float fx = qx - x0;
        const float fy = qy - y0;
        Pixel out{};
        for (int c = 0; c < 4; ++c) {
            // Blends along x in two neighbouring rows, then along y between them. At (7.5, 2.25)
            // row 2 counts 0.75 and row 3 counts 0.25, each being the even mean of columns 7 and
            // 8.
            const float top = (1 - fx) * get(x0, y0)[c] + fx * get(x0 + 1, y0)[c];
            const float bottom = (1 - fx) * get(x0, y0 + 1)[c] + fx * get(x0 + 1, y0 + 1)[c];
            out[c] = (1 - fy) * top + fy * bottom;
        }
        return out;
    }
};

// Each test uploads host images, runs one kernel or a chain of them, downloads the result and has
// expectNear compare it with a model lambda that reads the same host images.
class FlowKernels : public testing::Test
{
protected:
    void SetUp() override { IXA_REQUIRE_KERNELS(); }

    std::unique_ptr<TestImage> upload(const HostImage& image)
    {
        // The format has to match HostImage: four 32-bit floats a pixel.
        return std::make_unique<TestImage>(k, image.w, image.h, cl_image_format{CL_RGBA, CL_FLOAT},
                                           image.values.data());
    }
    std::unique_ptr<TestImage> target(int w, int h)
    {
        return std::make_unique<TestImage>(k, w, h, cl_image_format{CL_RGBA, CL_FLOAT});
    }
    HostImage download(const TestImage& image)
    {
        // Waits until the commands queued on queues[0] have completed before the pixels are read.
        clFinish(k.queues[0]);
        HostImage out(static_cast<int>(image.width), static_cast<int>(image.height));
        // Replaces the zeros from the constructor. The data must again be tightly packed rows of
        // four floats, or get would read the wrong pixels.
        out.values = image.read<float>();
        return out;
    }
    // Every pixel's channels 0 to channels - 1 against the model.
    void expectNear(const HostImage& seen, const std::function<Pixel(int, int)>& model, float tolerance,
                    int channels = 4)
    {
        int wrong = 0;
        for (int y = 0; y < seen.h; ++y) {
            for (int x = 0; x < seen.w; ++x) {
                const Pixel expected = model(x, y);
                const Pixel got = seen.get(x, y);
                for (int c = 0; c < channels; ++c) {
                    // The comparison is negated so that a NaN from the kernel counts as wrong. The
                    // counter moves only on a mismatch, and after five messages the rest are just
                    // counted.
                    if (!(std::fabs(got[c] - expected[c]) <= tolerance) && wrong++ < 5) {
                        ADD_FAILURE() << "pixel " << x << ", " << y << " channel " << c << ": " << got[c]
                                      << " instead of " << expected[c];
                    }
                }
            }
        }
        // Reports the full number of wrong values, including those beyond the five printed ones.
        EXPECT_EQ(wrong, 0);
    }

    static HostImage noise(int w, int h, unsigned seed, float low = 0.0f, float high = 1.0f)
    {
        // A fixed seed gives the same image on each run with a given standard library, so a
        // failure can be repeated.
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(low, high);
        // Braces evaluate their elements from left to right, which fixes which channel gets which
        // random number. Alpha is a constant 1.
        return HostImage(w, h, [&](int, int) { return Pixel{value(random), value(random), value(random), 1.0f}; });
    }

    Kernels& k = *SharedKernels::get();
    // Width and height differ so that swapped axes show up. They also divide evenly by the factors
    // that the scaling tests use.
    static constexpr int w = 16;
    static constexpr int h = 12;
    const size_t global[2] = {w, h};
};

// The scanline hole filling of inpaint and refineFlowInpaint: per direction the nearest marked
// pixel, weighted by 1 / distance (and the guide's closeness when guided).
Pixel fillModel(const HostImage& source, const HostImage& mask, const HostImage* guide, int x, int y)
{
    // A marked pixel keeps its own value; only the holes are filled.
    if (mask.get(x, y)[0] > 0.0f) {
        return source.get(x, y);
    }
    const int steps[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    Pixel sum{};
    float weights = 0.0f;
    for (const auto& step : steps) {
        int qx = x + step[0];
        int qy = y + step[1];
        // Counts the steps from the hole to (qx, qy), starting at 1 because the position is
        // already one step away.
        int n = 1;
        // Captures by reference, so each call tests the position as the loop has moved it.
        const auto inside = [&] { return qx >= 0 && qy >= 0 && qx < mask.w && qy < mask.h; };
        // The bounds test has to be in the condition: get clamps, so a ray leaving over an
        // unmarked edge would go on reading that edge pixel and never stop.
        while (inside() && mask.get(qx, qy)[0] <= 0.0f) {
            qx += step[0];
            qy += step[1];
            ++n;
        }
        // The ray left the image without meeting a marked pixel, so this direction adds nothing.
        if (!inside()) {
            continue;
        }
        // The distance is the step's length times the number of steps: two steps sideways weigh 1
        // / 2 = 0.5, two diagonal ones 1 / (1.414 * 2), about 0.35.
        float weight = 1.0f / (std::hypot(static_cast<float>(step[0]), static_cast<float>(step[1])) * n);
        if (guide != nullptr) {
            const Pixel a = guide->get(x, y);
            const Pixel b = guide->get(qx, qy);
            // The mean absolute difference of the first three guide channels between the hole and
            // the pixel found. A difference of 0.1 multiplies the weight by exp(-1), about 0.37.
            const float d = (std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2])) / 3.0f;
            weight *= std::exp(-d / 0.1f);
        }
        const Pixel s = source.get(qx, qy);
        for (int c = 0; c < 4; ++c) {
            sum[c] += weight * s[c];
        }
        weights += weight;
    }
    // No direction found a marked pixel. Returning here also avoids dividing by zero below.
    if (weights <= 0.0f) {
        return {0, 0, 0, 0};
    }
    for (float& c : sum) {
        c /= weights;
    }
    return sum;
}

} // namespace

// Both seam bands (one across the back at +-180), the strips between the zenith and the nadir
// and the circle of the view's field.
TEST_F(FlowKernels, SeamAreaMaskCoversTheBandsBetweenTheStrips)
{
    // The angles are two yaw bands in degrees, each a start and an end. The strips are zenith
    // angles in degrees, and fov is the full field of view in radians.
    struct Case
    {
        const char* name;
        cl_float4 angles;
        cl_float4 strips;
        float fov;
    };
    // The second case needs its wide field: half of 6.0 radians is about 172 degrees, enough to
    // reach a band that starts at 150 and wraps past 180.
    const Case cases[] = {
        {"two bands, whole height", {{-40, -10, 5, 30}}, {{0, 0, 0, 0}}, 1.6580628f},
        {"band across the back", {{150, -170, -20, 20}}, {{0, 0, 180, 180}}, 6.0f},
        {"direct strips", {{-60, 60, 100, 110}}, {{18, 36, 144, 162}}, 2.5f},
    };
    const int W = 40;
    const int H = 30;
    const size_t size[2] = {W, H};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mask = target(W, H);
        k.seamAreaFisheyeMask(size, c.angles, c.strips, c.fov, mask->mem, 0);
        const HostImage seen = download(*mask);
        int inside = 0;
        int checked = 0;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                // Measured from the image centre to the pixel's centre, so x = 0 gives -19.5 at a
                // width of 40.
                const double dx = x + 0.5 - 0.5 * W;
                const double dy = y + 0.5 - 0.5 * H;
                const double r = std::hypot(dx, dy);
                // The angle from the view axis grows linearly with the radius and reaches half the
                // field at half the width. With a field of 2.5, a radius of 10 out of 20 gives
                // 0.625 radians.
                const double theta = r / (0.5 * W) * 0.5 * c.fov;
                bool expected = false;
                // Pixels almost on a border are left out, since rounding alone could put the
                // kernel and this double-precision model on different sides.
                bool nearEdge = std::fabs(theta - 0.5 * c.fov) < 1e-3;
                if (theta <= 0.5 * c.fov) {
                    const double s = std::sin(theta);
                    const double vx = r > 0 ? s * dx / r : 0;
                    const double vy = r > 0 ? s * dy / r : 0;
                    const double yaw = std::atan2(vx, std::cos(theta)) * 180.0 / M_PI;
                    // Image y grows downwards, hence -vy: 0 degrees is straight up and 180
                    // straight down. The clamp keeps rounding from pushing acos outside its
                    // domain, which would give NaN.
                    const double zenith = std::acos(std::clamp(-vy, -1.0, 1.0)) * 180.0 / M_PI;
                    // Also sets nearEdge as a side effect. A start above its end means that the
                    // band crosses 180: from 150 to -170 it takes in both 175 and -175.
                    const auto inBand = [&](double start, double end) {
                        nearEdge = nearEdge || std::fabs(yaw - start) < 1e-2 || std::fabs(yaw - end) < 1e-2;
                        return start <= end ? yaw >= start && yaw <= end : yaw >= start || yaw <= end;
                    };
                    // When the first band matches, the second is not evaluated and its edges are
                    // not checked. That does no harm, because the pixel is covered whatever the
                    // second band says.
                    const bool band = inBand(c.angles.s[0], c.angles.s[1]) || inBand(c.angles.s[2], c.angles.s[3]);
                    // Only the outer limits of the strips bound the mask: 18, 36, 144, 162 gives
                    // zenith angles from 18 to 162.
                    const double top = std::min(c.strips.s[0], c.strips.s[1]);
                    const double bottom = std::max(c.strips.s[2], c.strips.s[3]);
                    nearEdge = nearEdge || std::fabs(zenith - top) < 1e-2 || std::fabs(zenith - bottom) < 1e-2;
                    // A bottom of 0 switches the lower limit off, which is how the all-zero strips
                    // of the first case cover the whole height.
                    expected = band && zenith >= top && (bottom <= 0 || zenith <= bottom);
                }
                if (nearEdge) {
                    continue;
                }
                ++checked;
                inside += expected ? 1 : 0;
                const Pixel p = seen.get(x, y);
                EXPECT_EQ(p[0], expected ? 1.0f : 0.0f) << x << ", " << y;
                // Alpha has to carry the same value as the first channel.
                EXPECT_EQ(p[3], p[0]) << x << ", " << y;
            }
        }
        // Both bounds make sure that the case has enough pixels inside and outside the mask, so a
        // constant mask cannot pass.
        EXPECT_GT(inside, 20);
        EXPECT_LT(inside, checked - 20);
    }
}

// Forward-backward consistency within the tolerance in hundredths of a pixel.
TEST_F(FlowKernels, VerifyFlowKeepsConsistentPairs)
{
    const float nan = std::nanf("");
    // Forward: 2 right, 1 down; a column that leaves the image, a NaN, a fractional target.
    const HostImage forward(w, h, [&](int x, int y) -> Pixel {
        // Column 15 plus 2 lands on 17, past the last column.
        if (x == 15) {
            return {2, 0, 0, 1};
        }
        if (x == 4 && y == 4) {
            return {nan, 0, 0, 1};
        }
        if (x == 6 && y == 2) {
            // Lands on (7.5, 2.25), where the backward flow is (-2, -1). The error is (-0.5,
            // -0.75), about 0.9 pixels: rejected at tolerance 50 and accepted at 100.
            return {1.5f, 0.25f, 0, 1};
        }
        return {2, 1, 0, 1};
    });
    // Backward: consistent, except 0.8 pixels off in the rows from 8 on.
    const HostImage backward(w, h, [](int, int y) -> Pixel { return {y >= 8 ? -1.2f : -2.0f, -1, 0, 1}; });
    auto f = upload(forward);
    auto b = upload(backward);
    // The 0.8 pixel error lies between the two tolerances, so those pixels change from invalid to
    // valid. It is met from row 7 on, as the forward flow moves one row down.
    for (int tolerance : {50, 100}) {
        SCOPED_TRACE(tolerance);
        auto out = target(w, h);
        k.verifyFlow(global, f->mem, b->mem, out->mem, tolerance, 0);
        expectNear(
            download(*out),
            [&](int x, int y) -> Pixel {
                const Pixel u = forward.get(x, y);
                const float qx = x + u[0];
                const float qy = y + u[1];
                float valid = 0.0f;
                // The path must end between the first and last pixel centres. A NaN fails these
                // comparisons and so stays invalid.
                if (qx >= 0 && qy >= 0 && qx <= w - 1 && qy <= h - 1) {
                    const Pixel v = backward.bilinear(qx, qy);
                    valid = std::hypot(u[0] + v[0], u[1] + v[1]) <= tolerance / 100.0f ? 1.0f : 0.0f;
                }
                return {valid, valid, valid, valid};
            },
            0.0f);
    }
}

// Holes take their eight directional neighbours, by distance and, for flows, by the guide.
TEST_F(FlowKernels, HoleFillingTakesTheNearestMarkedNeighbours)
{
    const HostImage source = noise(w, h, 3, -4.0f, 4.0f);
    const HostImage guide = noise(w, h, 5);
    // A block hole, a column hole to the edge, and a lone marked pixel.
    const HostImage mask(w, h, [](int x, int y) -> Pixel {
        // Pixel (0, 5) has only its three right-hand directions to draw on: to the left lies the
        // border, and the rays up and down run through the hole column and out of the image.
        const bool hole = (x >= 4 && x < 9 && y >= 3 && y < 7) || x == 0 || (y == 10 && x > 2);
        const float m = hole ? 0.0f : 1.0f;
        return {m, m, m, m};
    });
    auto s = upload(source);
    auto g = upload(guide);
    auto m = upload(mask);
    auto painted = target(w, h);
    k.inpaint(global, s->mem, m->mem, painted->mem, 0);
    expectNear(
        download(*painted), [&](int x, int y) { return fillModel(source, mask, nullptr, x, y); }, 1e-4f);
    auto refined = target(w, h);
    k.refineFlowInpaint(global, s->mem, m->mem, g->mem, refined->mem, 0);
    expectNear(
        download(*refined), [&](int x, int y) { return fillModel(source, mask, &guide, x, y); }, 1e-4f, 2);
    // Nothing marked: nothing to fill from.
    const HostImage none(w, h);
    auto empty = upload(none);
    auto zeros = target(w, h);
    k.inpaint(global, s->mem, empty->mem, zeros->mem, 0);
    expectNear(
        download(*zeros),
        [](int, int) {
            return Pixel{0, 0, 0, 0};
        },
        0.0f);
}

// A joint bilateral mean of the flow by confidence, guide colour and distance.
TEST_F(FlowKernels, RefineFlowDepthIsAJointBilateralMean)
{
    const HostImage flow = noise(w, h, 7, -3.0f, 3.0f);
    // Two colour regions, so that the colour weight matters.
    const HostImage guide(w, h, [](int x, int) -> Pixel {
        // Across the step at column 7 the squared colour distance is 0.36 + 0.09 + 0.36 = 0.81.
        // With a colour sigma of 10 the other side counts practically nothing; with 200 its colour
        // factor is about 0.52.
        const float v = x < 7 ? 0.2f : 0.8f;
        return {v, v * 0.5f, 1.0f - v, 1.0f};
    });
    const HostImage confidence(w, h, [](int x, int y) -> Pixel {
        // Every fifth diagonal has no confidence at all; the other values run from 0.25 to 0.55.
        const float c = (x + y) % 5 == 0 ? 0.0f : 0.25f + 0.05f * ((x * 3 + y) % 7);
        return {c, 0, 0, 1};
    });
    auto f = upload(flow);
    auto g = upload(guide);
    auto c = upload(confidence);
    struct Case
    {
        int radius, sigmaColour, sigmaSpace;
    };
    // The last case passes sigmas of 0, which the model raises to 1.
    for (const Case& p : {Case{1, 10, 1}, Case{3, 200, 2}, Case{2, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << p.radius << " " << p.sigmaColour << " " << p.sigmaSpace);
        auto out = target(w, h);
        k.refineFlowDepth(global, f->mem, g->mem, c->mem, p.radius, p.sigmaColour, p.sigmaSpace, out->mem, 0);
        // The colour sigma is given on a 0 to 255 scale while the guide runs from 0 to 1. The
        // lower limit of 1 on both sigmas keeps the exponent below from dividing by zero.
        const float sc = std::max(static_cast<float>(p.sigmaColour), 1.0f) / 255.0f;
        const float ss = std::max(static_cast<float>(p.sigmaSpace), 1.0f);
        expectNear(
            download(*out),
            [&](int x, int y) -> Pixel {
                double sum[2] = {0, 0};
                double weights = 0;
                for (int j = -p.radius; j <= p.radius; ++j) {
                    for (int i = -p.radius; i <= p.radius; ++i) {
                        const int qx = x + i;
                        const int qy = y + j;
                        // The window is cut at the border instead of clamped; clamping would count
                        // edge pixels several times.
                        if (qx < 0 || qy < 0 || qx >= w || qy >= h) {
                            continue;
                        }
                        double colour = 0;
                        for (int ch = 0; ch < 3; ++ch) {
                            const double d = guide.get(qx, qy)[ch] - guide.get(x, y)[ch];
                            colour += d * d;
                        }
                        // A neighbour without confidence drops out whatever its colour or
                        // distance, and that includes the centre pixel itself.
                        const double weight = confidence.get(qx, qy)[0] *
                                              std::exp(-colour / (2.0 * sc * sc) - (i * i + j * j) / (2.0 * ss * ss));
                        sum[0] += weight * flow.get(qx, qy)[0];
                        sum[1] += weight * flow.get(qx, qy)[1];
                        weights += weight;
                    }
                }
                // Without any weight there is no mean, so the pixel keeps its own flow.
                if (weights <= 0) {
                    return {flow.get(x, y)[0], flow.get(x, y)[1], 0, 1};
                }
                return {static_cast<float>(sum[0] / weights), static_cast<float>(sum[1] / weights), 0, 1};
            },
            2e-3f);
    }
}

// The source at p + offset + shift(p), bilinear; alpha 0 outside.
TEST_F(FlowKernels, RemapShiftsWarpsAndMoves)
{
    const HostImage source = noise(w, h, 11);
    // Quarter-pixel steps along x and eighths along y, from -0.5 in row 0 to 0.875 in row 11, so
    // whole and fractional positions both occur.
    const HostImage shifts(w, h, [](int x, int y) -> Pixel { return {0.25f * (x % 4), -0.5f + 0.125f * y, 0, 1}; });
    auto s = upload(source);
    auto d = upload(shifts);
    // The second offset pushes the top rows and the right-hand columns out of the source: pixel
    // (0, 0) reads at (3, -2.5) and has to come out transparent.
    for (const std::array<int, 2>& offset : {std::array<int, 2>{0, 0}, std::array<int, 2>{3, -2}}) {
        SCOPED_TRACE(offset[0]);
        auto out = target(w, h);
        k.remapShifts(global, s->mem, d->mem, offset[0], offset[1], out->mem, 0);
        expectNear(
            download(*out),
            [&](int x, int y) -> Pixel {
                const float qx = x + offset[0] + shifts.get(x, y)[0];
                const float qy = y + offset[1] + shifts.get(x, y)[1];
                // Has to come before the sampling, as bilinear would repeat the edge pixels
                // instead of returning 0.
                if (qx < 0 || qy < 0 || qx > w - 1 || qy > h - 1) {
                    return {0, 0, 0, 0};
                }
                return source.bilinear(qx, qy);
            },
            2e-3f);
    }
}

// Flows to absolute positions of another size and back; where the mask is 0 the flow is 0.
TEST_F(FlowKernels, TransformsAndMappingsAreInverse)
{
    const HostImage flow = noise(w, h, 13, -2.0f, 2.0f);
    const HostImage mask(w, h, [](int x, int y) -> Pixel {
        // Masks out pixels such as (1, 1) and (2, 2), scattered between kept ones.
        const float m = (x * y) % 3 == 1 ? 0.0f : 1.0f;
        return {m, 0, 0, 1};
    });
    // The scales differ, 64 / 16 = 4 across and 36 / 12 = 3 down, so a mix-up of the two axes
    // shows.
    const int W = 64;
    const int H = 36;
    auto f = upload(flow);
    auto m = upload(mask);
    auto transform = target(w, h);
    k.computeTransforms(global, f->mem, W, H, transform->mem, 0);
    const HostImage t = download(*transform);
    expectNear(
        t,
        [&](int x, int y) -> Pixel {
            // The sum is a float, so multiplying and then dividing loses nothing to integer
            // division. Pixel (5, 2) with flow (1, -1) maps to (24, 3).
            return {(x + flow.get(x, y)[0]) * W / w, (y + flow.get(x, y)[1]) * H / h, 1, 1};
        },
        1e-4f);
    auto back = target(w, h);
    // Takes the transform image straight from the first kernel, so the flow has to survive both
    // steps.
    k.computeMapping(global, transform->mem, m->mem, W, H, back->mem, 0);
    expectNear(
        download(*back),
        [&](int x, int y) -> Pixel {
            if (mask.get(x, y)[0] <= 0) {
                return {0, 0, 0, 1};
            }
            return {flow.get(x, y)[0], flow.get(x, y)[1], 1, 1};
        },
        1e-4f);
}

// a(p) + b(p + a(p)) where both masks see the path; 0 with z 0 elsewhere.
TEST_F(FlowKernels, CombinedTransformsComposeTheFlows)
{
    const HostImage first(w, h, [](int x, int y) -> Pixel {
        // Column 14 jumps to 17 and leaves the image. Elsewhere the shift is 1.5, 1.25 or 1 by
        // row, and odd columns also move half a pixel down.
        return {x == 14 ? 3.0f : 1.5f - 0.25f * (y % 3), 0.5f * (x % 2), 0, 1};
    });
    const HostImage second = noise(w, h, 17, -1.0f, 1.0f);
    const HostImage firstMask(w, h, [](int x, int y) -> Pixel { return {x == 2 && y == 2 ? 0.0f : 1.0f, 0, 0, 1}; });
    // A whole row is masked, so paths that start in other rows can still be lost where they land.
    const HostImage secondMask(w, h, [](int, int y) -> Pixel { return {y == 6 ? 0.0f : 1.0f, 0, 0, 1}; });
    auto a = upload(first);
    auto b = upload(second);
    auto ma = upload(firstMask);
    auto mb = upload(secondMask);
    auto out = target(w, h);
    k.combineTransforms(global, a->mem, b->mem, ma->mem, mb->mem, out->mem, 0);
    expectNear(
        download(*out),
        [&](int x, int y) -> Pixel {
            const Pixel u = first.get(x, y);
            const float qx = x + u[0];
            const float qy = y + u[1];
            // The first mask is read at the start, the second at the pixel nearest to the landing
            // point, with halves rounded up. In odd columns row 5 lands on 5.5, reads masked row 6
            // and is dropped, while row 6 lands on 6.5, reads row 7 and is kept.
            const bool seen =
                firstMask.get(x, y)[0] > 0 && qx >= 0 && qy >= 0 && qx <= w - 1 && qy <= h - 1 &&
                secondMask.get(static_cast<int>(std::floor(qx + 0.5f)), static_cast<int>(std::floor(qy + 0.5f)))[0] > 0;
            if (!seen) {
                return {0, 0, 0, 1};
            }
            // The second flow is read where the first one lands, not at the starting pixel.
            const Pixel v = second.bilinear(qx, qy);
            return {u[0] + v[0], u[1] + v[1], 1, 1};
        },
        2e-3f);
}

// A grey view of its source's size reads each pixel; a smaller one averages each footprint.
TEST_F(FlowKernels, GreyViewsAverageTheFootprintOfASmallerTarget)
{
    const HostImage source = noise(w, h, 19);
    auto s = upload(source);
    // The usual luma weights with red's 0.299 on channel 2, so channel 0 counts as blue. They add
    // up to 1.
    const auto luma = [](const Pixel& p) { return 0.114f * p[0] + 0.587f * p[1] + 0.299f * p[2]; };
    // The smaller target is 8 x 4, which makes each footprint 2 x 3 source pixels.
    for (const std::array<int, 2>& size : {std::array<int, 2>{w, h}, std::array<int, 2>{w / 2, h / 3}}) {
        SCOPED_TRACE(size[0]);
        auto out = target(size[0], size[1]);
        const size_t grey[2] = {static_cast<size_t>(size[0]), static_cast<size_t>(size[1])};
        k.rgb2gray(grey, s->mem, out->mem, 2.0f, 0);
        // Both divisions are exact for these sizes, so the footprints cover the source without
        // gaps or overlap.
        const int fx = w / size[0];
        const int fy = h / size[1];
        expectNear(
            download(*out),
            [&](int x, int y) -> Pixel {
                float sum = 0.0f;
                for (int j = 0; j < fy; ++j) {
                    for (int i = 0; i < fx; ++i) {
                        // Target pixel (1, 1) of the smaller view takes columns 2 and 3 of rows 3
                        // to 5.
                        sum += luma(source.get(x * fx + i, y * fy + j));
                    }
                }
                // The factor 2 is the gain passed to rgb2gray. It applies to the grey value, while
                // alpha stays 1.
                const float v = 2.0f * sum / static_cast<float>(fx * fy);
                return {v, v, v, 1.0f};
            },
            1e-4f);
    }
}
