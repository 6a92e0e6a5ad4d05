/*
 * Fits a smooth surface through scattered 2-D points and evaluates it, with one surface for each
 * of three channels. The constructor builds one linear system from the point positions alone,
 * solves it for all channels together and keeps the points beside the weights. The weight rows
 * follow the system's layout: one row per control point, then the constant, the x slope and the y
 * slope, and evaluate reads them in that order.
 */
#include "ThinPlateSpline.h"

#include <cmath>
#include <stdexcept>

double thinPlateRadial(double r)
{
    return r == 0 ? 0.0 : r * r * std::log(r);
}

namespace {

double distance(SplinePoint a, SplinePoint b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

DenseMatrix<double> ThinPlateSpline::systemMatrix(const std::vector<SplinePoint>& points)
{
    const int n = static_cast<int>(points.size());
    // The zero fill matters: the diagonal, U(0), and the lower-right 3 x 3 block are never written
    // below.
    DenseMatrix<double> system(n + 3, n + 3, 0.0);
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const double u = thinPlateRadial(distance(points[i], points[j]));
            system(i, j) = u;
            system(j, i) = u;
        }
        system(i, n) = system(n, i) = 1.0;
        system(i, n + 1) = system(n + 1, i) = points[i].x;
        system(i, n + 2) = system(n + 2, i) = points[i].y;
    }
    return system;
}

ThinPlateSpline::ThinPlateSpline(std::vector<SplinePoint> points, const std::vector<std::array<double, 3>>& values)
    : controlPoints(std::move(points))
{
    // points has been moved from, so only controlPoints may be read from here on.
    if (controlPoints.size() != values.size()) {
        throw std::invalid_argument("one value triple per control point");
    }
    const int n = static_cast<int>(controlPoints.size());
    // The last three rows stay zero: they require each channel's radial weights to sum to zero,
    // also when multiplied by x or y.
    DenseMatrix<double> rightHandSide(n + 3, 3, 0.0);
    for (int i = 0; i < n; ++i) {
        for (int ch = 0; ch < 3; ++ch) {
            rightHandSide(i, ch) = values[i][ch];
        }
    }
    weights = systemMatrix(controlPoints).inverse().multiply(rightHandSide);
}

std::array<double, 3> ThinPlateSpline::evaluate(SplinePoint point) const
{
    const int n = static_cast<int>(controlPoints.size());
    std::array<double, 3> result{};
    for (int i = 0; i < n; ++i) {
        // One radial term per control point serves all three channels.
        const double u = thinPlateRadial(distance(controlPoints[i], point));
        for (int ch = 0; ch < 3; ++ch) {
            result[ch] += weights(i, ch) * u;
        }
    }
    for (int ch = 0; ch < 3; ++ch) {
        result[ch] += weights(n, ch) + weights(n + 1, ch) * point.x + weights(n + 2, ch) * point.y;
    }
    return result;
}
