/*
 * Supplies what a demosaic test needs: a smooth colour scene, its one-channel mosaic, a plain
 * bilinear reconstruction and a PSNR to score a result against the scene. The data runs in that
 * order. bayerMosaic and bilinearDemosaic number the four sites of a 2 x 2 cell alike, as (x mod
 * 2) + 2 (y mod 2), and must stay in step, or red and blue change places.
 */
#include "ReferenceMosaic.h"

#include <algorithm>
#include <cmath>

namespace IxaIspReference {

namespace {

double read(const Image& image, int x, int y)
{
    // Clamping in int lets callers pass -1 or the width for a neighbour outside the image.
    x = std::min(std::max(x, 0), int(image.width) - 1);
    y = std::min(std::max(y, 0), int(image.height) - 1);
    return image.at(uint32_t(x), uint32_t(y), 0);
}

} // namespace

Image smoothColourScene(uint32_t width, uint32_t height)
{
    const double pi = 3.14159265358979323846;
    Image scene(width, height, 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const double u = (x + 0.5) / width;
            const double v = (y + 0.5) / height;
            // A soft step about three pixels wide across a diagonal line.
            const double across = (double(x) - 0.6 * width) * 0.8 + (double(y) - 0.5 * height) * 0.6;
            // Runs from 0 to 1 and is 0.5 on the line itself; dividing by 3 sets the softness in
            // pixels.
            const double edge = 0.5 * (1.0 + std::tanh(across / 3.0));
            const double r = 0.2 + 0.5 * u + 0.1 * std::sin(2.0 * pi * v);
            const double g = 0.3 + 0.3 * v + 0.1 * std::cos(2.0 * pi * u);
            const double b = 0.6 - 0.4 * u * v;
            const double lift = 0.2 * edge;
            // Red can reach about 1 before this limit, so the brightest areas may flatten at 0.95.
            scene.at(x, y, 0) = std::min(std::max(r + lift, 0.05), 0.95);
            scene.at(x, y, 1) = std::min(std::max(g + lift, 0.05), 0.95);
            scene.at(x, y, 2) = std::min(std::max(b + lift, 0.05), 0.95);
            scene.at(x, y, 3) = 1.0;
        }
    }
    return scene;
}

Image bayerMosaic(const Image& rgb, bool swapRedBlue)
{
    Image mosaic(rgb.width, rgb.height, 1);
    // Swapping the channel indices leaves the green sites untouched.
    const uint32_t red = swapRedBlue ? 2 : 0;
    const uint32_t blue = swapRedBlue ? 0 : 2;
    for (uint32_t y = 0; y < rgb.height; ++y) {
        for (uint32_t x = 0; x < rgb.width; ++x) {
            const uint32_t site = (x & 1u) + 2 * (y & 1u);
            // Sites 0 and 3 fall through to channel 1, green, which therefore fills half the
            // mosaic.
            const uint32_t channel = site == 1 ? blue : (site == 2 ? red : 1);
            // Through float, as a float device image holds it.
            mosaic.at(x, y, 0) = static_cast<float>(rgb.at(x, y, channel));
        }
    }
    return mosaic;
}

Image bilinearDemosaic(const Image& mosaic)
{
    Image out(mosaic.width, mosaic.height, 4);
    for (uint32_t y = 0; y < mosaic.height; ++y) {
        for (uint32_t x = 0; x < mosaic.width; ++x) {
            const int X = int(x);
            const int Y = int(y);
            const double c = read(mosaic, X, Y);
            // At a green site the left and right neighbours share one colour and those above and
            // below share the other, so each pair is averaged separately.
            const double across = 0.5 * (read(mosaic, X - 1, Y) + read(mosaic, X + 1, Y));
            const double along = 0.5 * (read(mosaic, X, Y - 1) + read(mosaic, X, Y + 1));
            const double cross = 0.25 * (read(mosaic, X - 1, Y) + read(mosaic, X + 1, Y) + read(mosaic, X, Y - 1) +
                                         read(mosaic, X, Y + 1));
            // The diagonal neighbours of a red site are all blue, and those of a blue site all
            // red.
            const double diagonal = 0.25 * (read(mosaic, X - 1, Y - 1) + read(mosaic, X + 1, Y - 1) +
                                            read(mosaic, X - 1, Y + 1) + read(mosaic, X + 1, Y + 1));
            double r = 0, g = 0, b = 0;
            switch ((x & 1u) + 2 * (y & 1u)) {
            case 0:
                // Site 0 is green in a row shared with blue, so blue comes from the sides and red
                // from above and below.
                r = along, g = c, b = across;
                break;
            case 1:
                r = diagonal, g = cross, b = c;
                break;
            case 2:
                r = c, g = cross, b = diagonal;
                break;
            default:
                // Site 3 is green in a row shared with red, the reverse of site 0.
                r = across, g = c, b = along;
                break;
            }
            out.at(x, y, 0) = r;
            out.at(x, y, 1) = g;
            out.at(x, y, 2) = b;
            out.at(x, y, 3) = 1.0;
        }
    }
    return out;
}

// Walks the size of a, so b must be at least as large, and both need three channels or more.
double psnr(const Image& a, const Image& b, uint32_t margin)
{
    double sum = 0.0;
    size_t count = 0;
    // Adding the margin to y, rather than subtracting it from the height, avoids unsigned
    // wrap-around when the margin exceeds the height.
    for (uint32_t y = margin; y + margin < a.height; ++y) {
        for (uint32_t x = margin; x + margin < a.width; ++x) {
            for (uint32_t c = 0; c < 3; ++c) {
                const double d = a.at(x, y, c) - b.at(x, y, c);
                sum += d * d;
                ++count;
            }
        }
    }
    const double mse = count == 0 ? 0.0 : sum / double(count);
    // Identical pictures give infinity, as does a margin that leaves no pixels. A mean squared
    // error of 0.01 gives 20 dB.
    return mse == 0.0 ? INFINITY : 10.0 * std::log10(1.0 / mse);
}

} // namespace IxaIspReference
