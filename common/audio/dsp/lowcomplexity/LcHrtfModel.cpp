/*
 * Turns tabulated left-ear magnitudes and interaural delays into complex gains for both ears.
 * Creation interpolates over frequency once for each grid point, so a lookup interpolates over
 * direction only: gridPoint finds four corners with their weights, and bilinear applies them to
 * the delay and to each ear's magnitude. Band powers and the cross term are formed from such a
 * lookup, while the diffuse equalisation reads a constant table of its own.
 */
#include "LcHrtfModel.h"

#include "LcBandConstants.h"
#include "tables/LcTables.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr float kPi = 3.1415927f;
constexpr int kColumns = kLcBandHrtfColumns;
constexpr int kRows = kLcBandHrtfRows;
constexpr int kLastBand = kLcCriticalBands - 1;

// The table is a sequence of planes, each stored column by column: one plane per critical band,
// then plane kLcCriticalBands with the delays.
float planeValue(const float* table, int plane, int column, int row)
{
    return table[(plane * kColumns + column) * kRows + row];
}

struct GridPoint
{
    int c0, c1, r0, r1;
    float wa0, wa1, we0, we1;
};

// Columns wrap around, rows do not. At an elevation of 90 degrees r is 36, so both row corners are
// 36 and the second weight is 0. An azimuth of -2 degrees becomes 357.9999, between columns 89 and
// 0 with about half the weight on each.
GridPoint gridPoint(float azimuth, float elevation)
{
    GridPoint g{};
    float a = std::isfinite(azimuth) ? std::fmod(azimuth * 180.0f / kPi, 360.0f) : 0.0f;
    if (a < 0.0f) {
        a += 359.9999f; // keeps -0.0 ... -360 below column 90
    }
    float e = std::isfinite(elevation) ? elevation * 180.0f / kPi : 0.0f;
    e = std::clamp(e, -90.0f, 90.0f);
    g.c0 = std::min(static_cast<int>(a / 4.0f), kColumns - 1);
    g.c1 = g.c0 + 1 == kColumns ? 0 : g.c0 + 1;
    g.wa1 = a / 4.0f - static_cast<float>(g.c0);
    g.wa0 = 1.0f - g.wa1;
    const float r = (e + 90.0f) / 5.0f;
    g.r0 = std::min(static_cast<int>(r), kRows - 1);
    g.r1 = std::min(g.r0 + 1, kRows - 1);
    g.we1 = r - static_cast<float>(g.r0);
    g.we0 = 1.0f - g.we1;
    return g;
}

// The columns are passed separately so that the mirrored ear can use others with the same weights.
template <typename Read>
float bilinear(const GridPoint& g, int c0, int c1, Read read)
{
    return g.wa0 * (g.we0 * read(c0, g.r0) + g.we1 * read(c0, g.r1)) +
           g.wa1 * (g.we0 * read(c1, g.r0) + g.we1 * read(c1, g.r1));
}

// Index of the first critical-band centre at or above f (1 ... 23) for 50 < f < 13500.
int upperCentre(float f)
{
    int j = 1;
    while (j < kLastBand && kLcCriticalBandHz[j] < f) {
        ++j;
    }
    return j;
}

} // namespace

void lc_hrtf_model_create(lc_hrtf_model** out, int count, const float* frequencies)
{
    *out = nullptr;
    // Refusing an empty model keeps the band clamp in lc_hrtf_lookup on a valid range.
    if (count <= 0) {
        return;
    }
    auto* model = new (std::nothrow) lc_hrtf_model{};
    if (!model) {
        return;
    }
    try {
        model->count = count;
        model->frequencies.assign(frequencies, frequencies + count);
        model->gains.resize(static_cast<size_t>(kColumns) * kRows * static_cast<size_t>(count));
        model->delays.resize(static_cast<size_t>(kColumns) * kRows);
    } catch (const std::bad_alloc&) {
        delete model;
        return;
    }
    model->azimuthStep = 4.0f;
    model->elevationStep = 5.0f;
    const float* table = dsp_table_lc_band_hrtf();
    for (int k = 0; k < kColumns; ++k) {
        for (int l = 0; l < kRows; ++l) {
            const size_t point = static_cast<size_t>(k) * kRows + static_cast<size_t>(l);
            model->delays[point] = planeValue(table, kLcCriticalBands, k, l) / 1000.0f * 1.3f;
            for (int m = 0; m < count; ++m) {
                // Gains are picked at whole hertz, while model->frequencies keeps the fraction for
                // the phase.
                const float f = std::trunc(frequencies[m]);
                float gain;
                // The negated test also sends NaN to the lowest plane, so upperCentre sees only
                // values strictly between the outer centres.
                if (!(f > kLcCriticalBandHz[0])) {
                    gain = planeValue(table, 0, k, l);
                } else if (f >= kLcCriticalBandHz[kLastBand]) {
                    gain = planeValue(table, kLastBand, k, l);
                } else {
                    const int j = upperCentre(f);
                    const float x = (f - kLcCriticalBandHz[j - 1]) / (kLcCriticalBandHz[j] - kLcCriticalBandHz[j - 1]);
                    gain = (1.0f - x) * planeValue(table, j - 1, k, l) + x * planeValue(table, j, k, l);
                }
                model->gains[point * static_cast<size_t>(count) + static_cast<size_t>(m)] = gain;
            }
        }
    }
    *out = model;
}

void lc_hrtf_model_free(lc_hrtf_model* model)
{
    delete model;
}

void lc_hrtf_lookup(const lc_hrtf_model* model, int band, float azimuth, float elevation, float* leftRe, float* leftIm,
                    float* rightRe, float* rightIm)
{
    const int m = std::clamp(band, 0, model->count - 1);
    const GridPoint g = gridPoint(azimuth, elevation);
    const float tau =
        bilinear(g, g.c0, g.c1, [model](int c, int r) { return model->delays[static_cast<size_t>(c * kRows + r)]; });
    // Each ear takes half the interaural phase with opposite sign, hence pi and not 2 pi. A delay
    // of 0.5 ms at 1000 Hz gives about -1.57, which puts the ears pi apart.
    const float theta = -kPi * tau * model->frequencies[static_cast<size_t>(m)];
    const size_t count = static_cast<size_t>(model->count);
    auto gain = [model, count, m](int c, int r) {
        return model->gains[static_cast<size_t>(c * kRows + r) * count + static_cast<size_t>(m)];
    };
    const float left = bilinear(g, g.c0, g.c1, gain);
    // The right ear is the left ear of the mirrored direction (azimuth negated).
    const int m0 = g.c0 > 0 ? kColumns - g.c0 : 0;
    // At 90 degrees columns 22 and 23 mirror to 68 and 67, that is 272 and 268 degrees, blended to
    // 270. Column 0 mirrors to itself, as 90 would lie outside the grid.
    const int m1 = g.c1 > 0 ? kColumns - g.c1 : 0;
    const float right = bilinear(g, m0, m1, gain);
    const float c = std::cos(theta), s = std::sin(theta);
    *leftRe = left * c;
    *leftIm = left * s;
    *rightRe = right * c;
    *rightIm = -right * s;
}

void lc_hrtf_band_powers(const lc_hrtf_model* model, int band, float azimuth, float elevation, float* powers,
                         float* crossRe, float* crossIm)
{
    float lRe, lIm, rRe, rIm;
    // The ear phases drop out of the powers but add up in the cross term, whose angle is 2 theta.
    lc_hrtf_lookup(model, band, azimuth, elevation, &lRe, &lIm, &rRe, &rIm);
    powers[0] = lRe * lRe + lIm * lIm;
    powers[1] = rRe * rRe + rIm * rIm;
    *crossRe = lRe * rRe + lIm * rIm;
    *crossIm = lIm * rRe - lRe * rIm;
}

void lc_hrtf_diffuse_eq(const lc_hrtf_model* /*model*/, int count, const float* frequencies, float* gains)
{
    for (int i = 0; i < count; ++i) {
        const float f = frequencies[i];
        if (!(f > kLcCriticalBandHz[0])) {
            gains[i] = kLcDiffuseEq[0];
        } else if (f >= kLcCriticalBandHz[kLastBand]) {
            gains[i] = kLcDiffuseEq[kLastBand];
        } else {
            const int j = upperCentre(f);
            // Same blend as for the model gains, but on the frequency as given, without
            // truncation.
            const float x = (f - kLcCriticalBandHz[j - 1]) / (kLcCriticalBandHz[j] - kLcCriticalBandHz[j - 1]);
            gains[i] = (1.0f - x) * kLcDiffuseEq[j - 1] + x * kLcDiffuseEq[j];
        }
    }
}
