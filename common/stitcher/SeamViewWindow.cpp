#include "SeamViewWindow.h"

#include <algorithm>
#include <cmath>

namespace {

// Degrees the mask kernels widen a band by on both sides (IXA_MASK_MARGIN).
constexpr double kMaskMargin = 2.0;
// Pixels added on every side against the kernels' float rounding.
constexpr double kRoundingPixels = 3.0;
// Bands reaching farther than this from the axis take the whole view.
constexpr double kWidestBand = 80.0;

} // namespace

SeamViewWindow SeamViewWindow::whole(size_t side)
{
    SeamViewWindow window;
    window.width = side;
    window.height = side;
    return window;
}

// The mask kernels' geometry worked out in double: the pixel at its index, its angle off the
// axis growing with its distance from the centre, its horizontal angle that of its direction. A
// pixel is inside within the band widened by the mask's margin. In front of the camera (off the
// axis by less than a quarter turn) the horizontal angle grows along every row, so a row's inside
// pixels lie between where it reaches the band's two ends; behind it the angle is beyond a
// quarter turn either way.
SeamViewWindow SeamViewWindow::ofBand(size_t side, float fov, float low, float high)
{
    const double from = static_cast<double>(low) - kMaskMargin;
    const double to = static_cast<double>(high) + kMaskMargin;
    if (side == 0 || !(fov > 0.0f) || !(high > low) || !(from > -kWidestBand) || !(to < kWidestBand)) {
        return whole(side);
    }
    constexpr double kPi = 3.14159265358979323846;
    const double radius = 0.5 * static_cast<double>(side);
    const double perRadian = radius / static_cast<double>(fov);
    // Beyond this distance from the centre the view looks behind the camera.
    const double front = perRadian * kPi / 2.0;
    const auto yaw = [&](double dx, double dy) {
        const double r = std::sqrt(dx * dx + dy * dy);
        const double theta = r / perRadian;
        const double s = std::sin(theta);
        return std::atan2(r > 0.0 ? s * dx / r : 0.0, std::cos(theta)) * 180.0 / kPi;
    };
    // Where along the row dy (within +-half of the centre) the angle reaches a.
    const auto reach = [&](double dy, double half, double a) {
        double left = -half;
        double right = half;
        for (int i = 0; i < 40; ++i) {
            const double middle = 0.5 * (left + right);
            (yaw(middle, dy) < a ? left : right) = middle;
        }
        return 0.5 * (left + right);
    };
    double minX = radius;
    double maxX = radius;
    double minY = 0.0;
    double maxY = 0.0;
    bool any = false;
    for (size_t row = 0; row < side; ++row) {
        const double dy = static_cast<double>(row) - radius;
        if (!(std::fabs(dy) < front)) {
            continue;
        }
        const double half = std::sqrt(front * front - dy * dy);
        minX = std::min(minX, radius + reach(dy, half, from));
        maxX = std::max(maxX, radius + reach(dy, half, to));
        minY = any ? minY : static_cast<double>(row);
        maxY = static_cast<double>(row);
        any = true;
    }
    if (!any) {
        return whole(side);
    }
    const auto first = [&](double v) { return static_cast<size_t>(std::max(0.0, std::floor(v - kRoundingPixels))); };
    const auto past = [&](double v) {
        return static_cast<size_t>(std::min(static_cast<double>(side), std::ceil(v + kRoundingPixels) + 1.0));
    };
    SeamViewWindow window;
    window.x = first(minX);
    window.y = first(minY);
    window.width = past(maxX) - window.x;
    window.height = past(maxY) - window.y;
    return window;
}

SeamViewWindow SeamViewWindow::widened(size_t by, size_t side) const
{
    const size_t x0 = x > by ? (x - by) / 32 * 32 : 0;
    const size_t y0 = y > by ? (y - by) / 8 * 8 : 0;
    const size_t x1 = std::min(side, (x + width + by + 31) / 32 * 32);
    const size_t y1 = std::min(side, (y + height + by + 7) / 8 * 8);
    SeamViewWindow out;
    out.x = x0;
    out.y = y0;
    out.width = x1 > x0 ? x1 - x0 : 0;
    out.height = y1 > y0 ? y1 - y0 : 0;
    return out;
}
