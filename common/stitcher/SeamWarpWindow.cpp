#include "SeamWarpWindow.h"

#include <algorithm>
#include <cmath>

namespace {

// Prepared pixels added on every side against the host's and the kernel's float rounding.
constexpr double kRoundingPixels = 2.0;
// Points of a band's edge taken back into the prepared view, per view pixel of the edge.
constexpr double kSamplesPerPixel = 2.0;

struct Box
{
    double x0;
    double y0;
    double x1;
    double y1;
};

// Integer pixels [first, past) of the continuous range [low, high], within 0..limit.
void pixels(double low, double high, size_t limit, size_t* first, size_t* past)
{
    const double l = std::max(0.0, std::floor(low));
    const double h = std::min(static_cast<double>(limit), std::ceil(high) + 1.0);
    *first = static_cast<size_t>(std::min(l, static_cast<double>(limit)));
    *past = std::max(*first, static_cast<size_t>(std::max(0.0, h)));
}

} // namespace

// A source at prepared position pp lands where its ray at pp + f * shift (f between 0 and 1)
// shows in the view. Both the lens and the view are radial about their centres and keep a ray's
// direction, so the prepared positions that show in the band are the band's pixels taken back
// along their directions, and (the maps being one to one) the box of those is the box of where
// the band's edge goes back to. Edge points beyond the view's field go back to the field's rim
// in their direction, which is where the rim's part inside the band goes.
SeamViewWindow SeamWarpWindow::sources(const SeamViewWindow& band, const LensDescriptor& lens, size_t side,
                                       float largestShift)
{
    const double S = static_cast<double>(lens.circleScaleX) * static_cast<double>(lens.imageWidth);
    if (side == 0 || !std::isfinite(largestShift) || !(S > 0.0) || !(lens.flowFov > 0.0f) || band.width == 0 ||
        band.height == 0) {
        return SeamViewWindow::whole(side);
    }
    const double radius = 0.5 * static_cast<double>(side);
    // The mask is read at the pixel nearest the landing position.
    const Box view{static_cast<double>(band.x) - 1.0 - radius, static_cast<double>(band.y) - 1.0 - radius,
                   static_cast<double>(band.x + band.width) - radius,
                   static_cast<double>(band.y + band.height) - radius};
    const double perRadian = radius / static_cast<double>(lens.flowFov);
    const double widest = std::min(static_cast<double>(lens.flowFov), static_cast<double>(lens.maxLensFov));
    Box box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    double gap = 0.0;
    double lastX = NAN;
    double lastY = NAN;
    const auto back = [&](double x, double y) {
        const double rho = std::hypot(x, y);
        const double r = rho > 0.0 ? lensRadius(&lens, static_cast<float>(std::min(rho / perRadian, widest))) : 0.0;
        const double px = rho > 0.0 ? r * x / rho : 0.0;
        const double py = rho > 0.0 ? r * y / rho : 0.0;
        box = Box{std::min(box.x0, px), std::min(box.y0, py), std::max(box.x1, px), std::max(box.y1, py)};
        if (std::isfinite(lastX)) {
            gap = std::max(gap, std::hypot(px - lastX, py - lastY));
        }
        lastX = px;
        lastY = py;
    };
    const double corners[5][2] = {
        {view.x0, view.y0}, {view.x1, view.y0}, {view.x1, view.y1}, {view.x0, view.y1}, {view.x0, view.y0}};
    for (int e = 0; e < 4; ++e) {
        const double dx = corners[e + 1][0] - corners[e][0];
        const double dy = corners[e + 1][1] - corners[e][1];
        const int steps = static_cast<int>(std::ceil(std::hypot(dx, dy) * kSamplesPerPixel)) + 1;
        for (int i = 0; i <= steps; ++i) {
            back(corners[e][0] + dx * i / steps, corners[e][1] + dy * i / steps);
        }
    }
    if (!std::isfinite(box.x0) || !std::isfinite(box.x1) || !std::isfinite(box.y0) || !std::isfinite(box.y1)) {
        return SeamViewWindow::whole(side);
    }
    // Back to the view's grid: pp = (g + 0.5) * toPrepared - 0.5 about the circle's centre S / 2.
    // Between two samples the edge goes back no farther than their distance.
    const double toPrepared = S / static_cast<double>(side);
    const double shift = static_cast<double>(largestShift) * toPrepared + gap + kRoundingPixels;
    const auto grid = [&](double p) { return (p + 0.5 * S + 0.5) / toPrepared - 0.5; };
    SeamViewWindow out;
    size_t past = 0;
    pixels(grid(box.x0 - shift) - 1.0, grid(box.x1 + shift) + 1.0, side, &out.x, &past);
    out.width = past - out.x;
    pixels(grid(box.y0 - shift) - 1.0, grid(box.y1 + shift) + 1.0, side, &out.y, &past);
    out.height = past - out.y;
    return out.widened(0, side);
}

// Source g reads the flow linearly at (g + 0.5) * flowSize / side, its two pixels each way
// about that; its group's tile takes one pixel more.
SeamViewWindow SeamWarpWindow::flowPixels(const SeamViewWindow& sources, size_t side, size_t flowWidth,
                                          size_t flowHeight)
{
    SeamViewWindow out;
    if (side == 0 || sources.width == 0 || sources.height == 0) {
        return out;
    }
    const auto span = [&](size_t first, size_t count, size_t flowSide, size_t* from, size_t* past) {
        const double scale = static_cast<double>(flowSide) / static_cast<double>(side);
        const double low = (static_cast<double>(first) + 0.5) * scale - 0.5;
        const double high = (static_cast<double>(first + count) - 0.5) * scale - 0.5;
        pixels(low - 2.0, high + 2.0, flowSide, from, past);
    };
    size_t past = 0;
    span(sources.x, sources.width, flowWidth, &out.x, &past);
    out.width = past - out.x;
    span(sources.y, sources.height, flowHeight, &out.y, &past);
    out.height = past - out.y;
    return out;
}

SeamViewWindow SeamWarpWindow::enclosing(const SeamViewWindow& a, const SeamViewWindow& b)
{
    if (a.width == 0 || a.height == 0) {
        return b;
    }
    if (b.width == 0 || b.height == 0) {
        return a;
    }
    SeamViewWindow out;
    out.x = std::min(a.x, b.x);
    out.y = std::min(a.y, b.y);
    out.width = std::max(a.x + a.width, b.x + b.width) - out.x;
    out.height = std::max(a.y + a.height, b.y + b.height) - out.y;
    return out;
}
