/*
 * Corrects colour and compresses highlights that the white-balance gains push past white. A pixel
 * goes through s2sMatrix, then through gains and matrix in noFalseColour, which also measures how
 * bright full white becomes. From that and the recovery strength come an overall gain k and a
 * blend, beta, between the darkened and the undarkened result.
 */
#include "ReferenceColorMatrix.h"

#include <algorithm>

namespace IxaIspReference {

namespace {

using Rgb = std::array<double, 3>;

Rgb product(const double (&m)[3][3], const Rgb& v)
{
    Rgb out;
    for (int i = 0; i < 3; ++i) {
        out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    }
    return out;
}

double dot(const Rgb& a, const Rgb& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Rgb clamp3(const Rgb& v)
{
    return {clamp(v[0], 0.0, 1.0), clamp(v[1], 0.0, 1.0), clamp(v[2], 0.0, 1.0)};
}

// Each output channel sees its own gained value unclipped and the other two clipped.
Rgb noFalseColour(const Rgb& v, const ColorMatrixSettings& s)
{
    const Rgb w = {s.wbGainR * v[0], s.wbGainG * v[1], s.wbGainB * v[2]};
    const Rgb wc = clamp3(w);
    Rgb out;
    for (int c = 0; c < 3; ++c) {
        // Clipping the other two channels keeps their excess out of this output, while its own
        // excess survives for the highlight recovery.
        Rgb u = wc;
        u[c] = w[c];
        out[c] = product(s.matrix, u)[c];
    }
    return out;
}

} // namespace

Pixel colorMatrix(const Pixel& input, const ColorMatrixSettings& settings)
{
    const Rgb luma = {1.0 - 0.7151522 - 0.114, 0.7151522, 0.114};
    const Rgb gaining = {0.333333, 1.0 - 0.333333 - 0.333333, 0.333333};
    const double s = settings.recoveryStrength;

    const Rgb rgb = clamp3(product(settings.s2sMatrix, {input[0], input[1], input[2]}));
    const Rgb n = noFalseColour(rgb, settings);
    const Rgb nMax = noFalseColour({1.0, 1.0, 1.0}, settings);
    const double lumaNc = dot(luma, n);
    const Rgb nc = clamp3(n);
    const double lumaClipped = dot(luma, nc);
    const double lumaGaining = dot(gaining, nc);
    const double maxLuma = dot(luma, nMax);

    // Strength 0 gives k = 1; strength 1 scales gained white back to luma 1, so maxLuma = 2 gives
    // k = 0.5.
    const double k = s / maxLuma + (1.0 - s);
    const double e = clamp(1.0 - (k - 0.85) / (1.0 - 0.85), 0.0, 1.0);
    // The start of the fade to grey moves from 0.75 for k up to 0.85 to 1.0 at k = 1.
    const double d = 0.75 * e + 1.0 * (1.0 - e);
    const double t = clamp((lumaGaining - d) / (1.0 - d), 0.0, 1.0);
    const double ly = std::min(1.0, k * lumaNc);
    const double target = std::min(lumaClipped, ly);
    Rgb q;
    for (int c = 0; c < 3; ++c) {
        // As t rises to 1, near-clipped colours fade to a neutral grey of luma target.
        q[c] = t * target + (1.0 - t) * k * n[c];
    }
    const double ms = std::max(1.0 + (0.8 - 1.0) * s, 0.75);
    const double ls = std::max(1.0, 1.0 / (k * maxLuma)) * std::max(1.0, 1.0 + (1.10 - 1.0) * s);
    const double m = 1.0 / (2.0 - ms);
    // With k of 1 or more, beta stays 1 and q is used as it is.
    double beta = 1.0;
    if (k < m) {
        const double b0 = (2.0 - 1.0 / k - ms) / (1.0 - 1.0 / k);
        beta = b0 + ls * ly * (1.0 - b0);
    } else if (k < 1.0) {
        const double s0 = (2.0 - ms - 1.0 / k) / (1.0 - ms);
        beta = (ls * ly - s0) / (1.0 - s0);
    }
    // For k between m and 1 dark pixels come out negative: k = 0.9 and ms = 0.8 give s0 = 0.444,
    // so ly = 0 yields -0.8.
    beta = std::max(0.0, beta);
    Pixel out{0.0, 0.0, 0.0, 1.0};
    for (int c = 0; c < 3; ++c) {
        // Dividing by k undoes the darkening, so beta = 0 restores n where t is 0.
        out[c] = clamp(beta * q[c] + (1.0 - beta) * q[c] / k, 0.0, 1.0);
    }
    return out;
}

Image colorMatrix(const Image& input, const ColorMatrixSettings& settings)
{
    return mapPixels(input, [&settings](const Pixel& p) { return colorMatrix(p, settings); });
}

} // namespace IxaIspReference
