/*
 * Demosaics a Bayer image on the CPU in double precision, as a reference result for tests. The
 * samples are gamma-encoded through a table and split into a low-passed luminance and a chroma
 * remainder; the chroma is smoothed, interpolated per colour and added back to the luminance. Each
 * stage fills a whole image before the next begins, because later stages read neighbours of
 * earlier results. The position of a pixel modulo 2 decides its colour throughout.
 */
#include "ReferenceCfai.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace IxaIspReference {

namespace {

// By offset shape: centre, (1, 0), (1, 1), (2, 0), (2, 1), (2, 2).
const double LumaEstimate[6] = {0.875, 0.09375, -0.0625, -0.03125, 0.015625, 0.0};
// The six shapes cover 1, 4, 4, 4, 8 and 4 of the 25 positions. Counted that way each kernel sums
// to one within rounding, so flat areas keep their level; for LumaEstimate it is 0.875 + 0.375 -
// 0.25 - 0.125 + 0.125 + 0. Changed coefficients must keep that sum.
const double LowPassSharp[6] = {0.7873832534, 0.1744433432, 0.02052968353, -0.1140323432, -0.02472222684, 0.0216579568};
const double LowPassMiddle[6] = {0.6353282144,   0.1538846072,   0.02631003583,
                                 -0.06899035133, -0.01476282114, 0.009489296936};
const double LowPassSmooth[6] = {0.4010495282,   0.1115251345,   0.02563997994,
                                 0.000286852431, 0.006039956977, 0.0002057371266};

// Folds the 25 offsets of a 5x5 window onto the six symmetric shapes by ignoring sign and axis
// order: (-2, 1) and (1, 2) both give a = 2, b = 1 and so index 4. Offsets must stay within 2 in
// both directions.
int shapeOf(int dx, int dy)
{
    const int a = std::max(std::abs(dx), std::abs(dy));
    const int b = std::min(std::abs(dx), std::abs(dy));
    return a == 0 ? 0 : (a == 1 ? 1 + b : 3 + b);
}

// Clamp-to-edge reads.
double read(const Image& image, int x, int y, uint32_t c = 0)
{
    x = std::min(std::max(x, 0), int(image.width) - 1);
    y = std::min(std::max(y, 0), int(image.height) - 1);
    return image.at(uint32_t(x), uint32_t(y), c);
}

double lookup(const Image& table, double value)
{
    // Moves 0 to 0.5 / n and 1 to (n - 0.5) / n, the centres of the first and last texel, so that
    // the ends of the range hit table entries exactly. Without this, values would be read half a
    // texel off at the ends.
    const double n = table.width;
    return sampleLinear1d(table, value * (n - 1.0) / n + 0.5 / n, 0);
}

// Numbers the 2x2 tile: 0 is green on a blue row, 1 blue, 2 red, 3 green on a red row.
int siteOf(uint32_t x, uint32_t y)
{
    return int(x & 1u) + 2 * int(y & 1u);
}

} // namespace

std::vector<double> cfaiLumaLowPassFilter(double s)
{
    std::vector<double> taps(25);
    for (int i = 0; i < 25; ++i) {
        // Row-major order: i = 7 is dx = 0, dy = -1 and takes shape 1. The low-pass loop in cfai
        // indexes the taps the same way.
        const int shape = shapeOf(i % 5 - 2, i / 5 - 2);
        if (s == 0.5) {
            taps[i] = LowPassMiddle[shape];
        } else if (s < 0.5) {
            taps[i] = (1.0 - 2.0 * s) * LowPassSharp[shape] + 2.0 * s * LowPassMiddle[shape];
        } else {
            taps[i] = (2.0 - 2.0 * s) * LowPassMiddle[shape] + 2.0 * (s - 0.5) * LowPassSmooth[shape];
        }
    }
    return taps;
}

Image cfaiGammaLut(double gamma, bool inverse)
{
    Image table(1024, 1, 1);
    for (uint32_t k = 0; k < 1024; ++k) {
        // Dividing by 1023 rather than 1024 makes the last entry exactly 1, so white stays white
        // in both directions.
        const double i = double(k) / 1023.0;
        table.at(k, 0, 0) = std::pow(i, inverse ? gamma : 1.0 / gamma);
    }
    return table;
}

// The colour phase comes from the coordinates alone, so pixel (0, 0) must be a green site on a
// blue row. A crop that starts at an odd column or row would swap colours.
Image cfai(const Image& mosaic, const CfaiSettings& settings)
{
    const uint32_t w = mosaic.width;
    const uint32_t h = mosaic.height;
    const Image gammaLut = cfaiGammaLut(settings.preGamma, false);
    const Image inverseLut = cfaiGammaLut(settings.preGamma, true);
    const std::vector<double> taps = cfaiLumaLowPassFilter(settings.lumaLowPassFilterStrength);

    Image pre(w, h, 1);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            pre.at(x, y, 0) = lookup(gammaLut, mosaic.at(x, y, 0));
        }
    }

    Image luma(w, h, 1);
    Image weights(w, h, 4);
    // Channel 0 holds blue and channel 1 red. Green sites get both by interpolation, while blue
    // and red sites get only their own.
    Image colour(w, h, 2);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const int X = int(x);
            const int Y = int(y);
            double sum = 0.0;
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    sum += read(pre, X + dx, Y + dy) * LumaEstimate[shapeOf(dx, dy)];
                }
            }
            luma.at(x, y, 0) = sum;
            const double c = read(pre, X, Y);
            const double horizontal = std::fabs(read(pre, X - 1, Y) - read(pre, X + 1, Y));
            const double vertical = std::fabs(read(pre, X, Y - 1) - read(pre, X, Y + 1));
            // Weights for left, up, right and down, each the inverse of the local change in that
            // direction, so smooth directions count more. The 0.0001 prevents division by zero: in
            // a flat area all four are 10000 and become 0.25 after normalisation.
            const double raw[4] = {1.0 / (std::fabs(read(pre, X - 2, Y) - c) + horizontal + 0.0001),
                                   1.0 / (std::fabs(read(pre, X, Y - 2) - c) + vertical + 0.0001),
                                   1.0 / (std::fabs(c - read(pre, X + 2, Y)) + horizontal + 0.0001),
                                   1.0 / (std::fabs(c - read(pre, X, Y + 2)) + vertical + 0.0001)};
            const double total = raw[0] + raw[1] + raw[2] + raw[3];
            for (uint32_t k = 0; k < 4; ++k) {
                weights.at(x, y, k) = raw[k] / total;
            }
            const double across = 0.5 * (read(pre, X - 1, Y) + read(pre, X + 1, Y));
            const double along = 0.5 * (read(pre, X, Y - 1) + read(pre, X, Y + 1));
            double blue = 0.0;
            double red = 0.0;
            // On a green site of a blue row the blue samples lie left and right and the red ones
            // above and below; on a red row it is the other way round.
            switch (siteOf(x, y)) {
            case 0:
                blue = across, red = along;
                break;
            case 1:
                blue = c;
                break;
            case 2:
                red = c;
                break;
            default:
                blue = along, red = across;
                break;
            }
            colour.at(x, y, 0) = clamp01(blue);
            colour.at(x, y, 1) = clamp01(red);
        }
    }

    Image adapted(w, h, 1);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const int site = siteOf(x, y);
            double value = luma.at(x, y, 0);
            // Green sites keep the luminance estimate. Blue and red sites start from their own
            // sample and add the weighted luminance-minus-colour difference of their neighbours: a
            // blue of 0.3 beside luminance 0.5 and blue 0.35 becomes 0.45 whatever the weights, as
            // they sum to one.
            if (site == 1 || site == 2) {
                const uint32_t c = site == 1 ? 0 : 1;
                const int X = int(x);
                const int Y = int(y);
                // Same order as the weights: left, up, right, down. Inside the image these are
                // green sites, where both colour channels are filled.
                const int at[4][2] = {{X - 1, Y}, {X, Y - 1}, {X + 1, Y}, {X, Y + 1}};
                value = colour.at(x, y, c);
                for (uint32_t k = 0; k < 4; ++k) {
                    value +=
                        weights.at(x, y, k) * (read(luma, at[k][0], at[k][1]) - read(colour, at[k][0], at[k][1], c));
                }
            }
            adapted.at(x, y, 0) = value;
        }
    }

    Image lowPassed(w, h, 1);
    Image chroma(w, h, 1);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            double sum = 0.0;
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    sum += read(adapted, int(x) + dx, int(y) + dy) * taps[(dy + 2) * 5 + dx + 2];
                }
            }
            // The kernels have negative taps, so the sum can drop below zero. Clamping before the
            // subtraction keeps luminance plus chroma equal to the gamma-encoded sample.
            sum = std::max(sum, 0.0);
            lowPassed.at(x, y, 0) = sum;
            chroma.at(x, y, 0) = pre.at(x, y, 0) - sum;
        }
    }

    Image smoothed(w, h, 1);
    const double t = settings.chromaLowPassFilterStrength;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const int X = int(x);
            const int Y = int(y);
            const double c = read(chroma, X, Y);
            // Steps of two stay on the same site of the tile, so away from the borders only chroma
            // of the same colour is mixed.
            const double n = read(chroma, X, Y - 2), s = read(chroma, X, Y + 2);
            const double wv = read(chroma, X - 2, Y), e = read(chroma, X + 2, Y);
            const double nw = read(chroma, X - 2, Y - 2), ne = read(chroma, X + 2, Y - 2);
            const double sw = read(chroma, X - 2, Y + 2), se = read(chroma, X + 2, Y + 2);
            const double a = 0.5 + std::fabs(n - c) - std::fabs(s - c);
            const double b = 0.5 + std::fabs(e - c) - std::fabs(wv - c);
            const double p = 0.5 + std::fabs(nw - c) - std::fabs(se - c);
            const double q = 0.5 + std::fabs(ne - c) - std::fabs(sw - c);
            // Four opposite pairs, each with weights that add up to one, then averaged; constant
            // chroma therefore passes unchanged.
            const double filtered =
                (a * n + (1 - a) * s + b * e + (1 - b) * wv + p * nw + (1 - p) * se + q * sw + (1 - q) * ne) * 0.25;
            // Strength 0 keeps the chroma as it was, 1 takes the filtered value alone.
            smoothed.at(x, y, 0) = (1.0 - t) * c + t * filtered;
        }
    }

    Image out(w, h, 4);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const int X = int(x);
            const int Y = int(y);
            const double centre = read(smoothed, X, Y);
            const double ver = 0.5 * (read(smoothed, X, Y - 1) + read(smoothed, X, Y + 1));
            const double hor = 0.5 * (read(smoothed, X - 1, Y) + read(smoothed, X + 1, Y));
            const double ul = read(smoothed, X - 1, Y - 1), lr = read(smoothed, X + 1, Y + 1);
            const double ur = read(smoothed, X + 1, Y - 1), ll = read(smoothed, X - 1, Y + 1);
            const double d1 = 0.5 * (ul + lr);
            const double d2 = 0.5 * (ur + ll);
            const double g1 = std::fabs(ul - lr);
            const double g2 = std::fabs(ur - ll);
            // Averages along the diagonal that changes less, to avoid blurring across an edge;
            // equal gradients use all four corners.
            const double dia = g1 < g2 ? d1 : (g1 > g2 ? d2 : 0.5 * (d1 + d2));
            // Red, blue, the green of (0, 0) sites and the green of (1, 1) sites.
            double red = 0, blue = 0, g1c = 0, g2c = 0;
            // Each site has its own colour at the centre and finds the other three planes across,
            // along or on the diagonals. The two green planes stay apart until they are averaged
            // below.
            switch (siteOf(x, y)) {
            case 0:
                red = ver, blue = hor, g1c = centre, g2c = dia;
                break;
            case 1:
                red = dia, blue = centre, g1c = hor, g2c = ver;
                break;
            case 2:
                red = centre, blue = dia, g1c = ver, g2c = hor;
                break;
            default:
                red = hor, blue = ver, g1c = dia, g2c = centre;
                break;
            }
            const double luma = lowPassed.at(x, y, 0);
            // The luminance goes back in before the clamp, and the clamp comes before the lookup
            // because the table spans only 0 to 1.
            double rgb[3] = {clamp01(red + luma), clamp01(0.5 * (g1c + g2c) + luma), clamp01(blue + luma)};
            for (double& v : rgb) {
                if (settings.applyInverseGamma) {
                    v = lookup(inverseLut, v);
                }
            }
            out.at(x, y, 0) = rgb[0];
            out.at(x, y, 1) = rgb[1];
            out.at(x, y, 2) = rgb[2];
            out.at(x, y, 3) = 1.0;
        }
    }
    return out;
}

} // namespace IxaIspReference
