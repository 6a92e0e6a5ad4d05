#pragma once

#include "DenseMatrix.h"

#include <array>
#include <vector>

struct SplinePoint
{
    double x = 0;
    double y = 0;
};

// U(r) = r² ln r, with U(0) = 0 rather than the NaN the formula gives.
double thinPlateRadial(double r);

// A thin-plate spline over scattered 2-D points with three output channels; the colour solver spreads
// the responses measured at a few sensor positions over a dense grid with it. A plain value.
class ThinPlateSpline
{
public:
    // One value triple per point, in point order. Throws std::invalid_argument when the counts differ and
    // std::runtime_error("matrix is degenerate") when the points do not span the plane or two coincide.
    ThinPlateSpline(std::vector<SplinePoint> points, const std::vector<std::array<double, 3>>& values);

    std::array<double, 3> evaluate(SplinePoint point) const;

    // The (N + 3) x (N + 3) system the fit solves, for the points given.
    static DenseMatrix<double> systemMatrix(const std::vector<SplinePoint>& points);

private:
    std::vector<SplinePoint> controlPoints;
    DenseMatrix<double> weights;
};
