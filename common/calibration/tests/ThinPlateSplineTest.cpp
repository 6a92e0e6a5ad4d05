#include "ThinPlateSpline.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void expectDegenerate(const std::vector<SplinePoint>& points)
{
    const std::vector<std::array<double, 3>> values(points.size(), {1, 2, 3});
    try {
        ThinPlateSpline spline(points, values);
        ADD_FAILURE() << "expected \"matrix is degenerate\" for " << points.size() << " points";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "matrix is degenerate");
    }
}

} // namespace

TEST(ThinPlateSpline, RadialTermIsZeroAtZero)
{
    EXPECT_EQ(thinPlateRadial(0), 0);
    EXPECT_EQ(thinPlateRadial(1), 0);
    EXPECT_DOUBLE_EQ(thinPlateRadial(2), 4 * std::log(2.0));
}

TEST(ThinPlateSpline, ThreePointsGiveTheAffineFunctionThroughThem)
{
    // Three affine channels; through three points the radial part vanishes.
    const auto affine = [](double x, double y) {
        return std::array<double, 3>{1 + 2 * x - 3 * y, -0.5 * x + 4, 0.25 * y - x};
    };
    const std::vector<SplinePoint> points = {{0, 0}, {10, 1}, {3, 7}};
    std::vector<std::array<double, 3>> values;
    for (const SplinePoint& p : points) {
        values.push_back(affine(p.x, p.y));
    }
    const ThinPlateSpline spline(points, values);
    for (const SplinePoint& p : std::vector<SplinePoint>{{0, 0}, {10, 1}, {3, 7}, {-5, 2}, {40, -30}, {2.5, 2.5}}) {
        const auto value = spline.evaluate(p);
        const auto expected = affine(p.x, p.y);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_NEAR(value[ch], expected[ch], 1e-9) << p.x << "," << p.y << " channel " << ch;
        }
    }
}

TEST(ThinPlateSpline, InterpolatesScatteredPointsExactly)
{
    std::vector<SplinePoint> points;
    std::vector<std::array<double, 3>> values;
    for (int i = 0; i < 12; ++i) {
        const double x = (i * 37) % 50;
        const double y = (i * 23) % 40;
        points.push_back({x, y});
        values.push_back({std::sin(x / 9) + y / 40, std::cos(y / 7), x * y / 2000});
    }
    const ThinPlateSpline spline(points, values);
    for (size_t i = 0; i < points.size(); ++i) {
        const auto value = spline.evaluate(points[i]);
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_NEAR(value[ch], values[i][ch], 1e-9) << i;
        }
    }
}

TEST(ThinPlateSpline, SingularLayoutsAreDegenerate)
{
    const std::vector<std::vector<SplinePoint>> layouts = {
        {{0, 0}, {5, 5}, {5, 5}, {0, 9}}, // two coincide
        {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, // on one line
        {},                               // nothing to fit
    };
    for (const auto& points : layouts) {
        expectDegenerate(points);
    }
    EXPECT_THROW(ThinPlateSpline({{0, 0}}, {}), std::invalid_argument);
}
