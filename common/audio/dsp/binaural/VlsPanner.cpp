/*
 * Distributes source spectra over loudspeakers with gains that depend on direction and frequency
 * band. For each source, the direction is turned into a table index, the table gains of all
 * loudspeakers are normalised in the lower bands and taken unchanged in the upper ones, and the
 * resulting band gains are applied bin by bin. The gain table starts as zeros and gives silence
 * until the owner fills it. speakerBandGains is scratch space rewritten for each source, so one
 * panner cannot process two blocks at once.
 */
#include "VlsPanner.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Edges are inclusive: band 0 covers bins 0-1, band 5 covers bins 6-7, and the last band ends at
// 512, the top bin for N = 1024.
const int32_t kBandEdges[32] = {1,  2,  3,  4,  5,  7,   9,   11,  13,  16,  19,  22,  26,  31,  36,  42,
                                49, 56, 65, 75, 87, 100, 115, 133, 152, 175, 201, 231, 264, 303, 347, 512};
// Each pair is an exponent p and its rounded reciprocal. As p climbs from about 1 to about 2, the
// quantity held constant moves from the sum of gains to the sum of their squares.
const float kExponents[15][2] = {
    {1.0045f, 0.9956f}, {1.0138f, 0.9864f}, {1.0277f, 0.9730f}, {1.0462f, 0.9558f}, {1.0683f, 0.9360f},
    {1.1247f, 0.8891f}, {1.1936f, 0.8378f}, {1.2714f, 0.7866f}, {1.3535f, 0.7388f}, {1.4803f, 0.6756f},
    {1.6669f, 0.5999f}, {1.8032f, 0.5546f}, {1.9070f, 0.5244f}, {1.9653f, 0.5088f}, {1.9874f, 0.5032f},
};

} // namespace

const int32_t* vls_panner_band_edges()
{
    return kBandEdges;
}

void vls_panner_create(VlsPanner** out, int speakerCount, int fftSize, int bandCount, int normBandCount,
                       int directionCount)
{
    auto panner = std::make_unique<VlsPanner>();
    bandCount = std::clamp(bandCount, 1, 32);
    // At least one band must stay unnormalised, because vls_panner_process reads the gain at index
    // normBandCount to decide whether a loudspeaker is skipped. The limit of 15 is the length of
    // the exponent table.
    normBandCount = std::clamp(normBandCount, 0, std::min(15, bandCount - 1));
    panner->speakerCount = speakerCount;
    panner->fftSize = fftSize;
    panner->bandCount = bandCount;
    panner->normBandCount = normBandCount;
    panner->directionCount = directionCount;
    panner->gainTable.assign(static_cast<size_t>(speakerCount),
                             std::vector<float>(static_cast<size_t>(directionCount), 0.0f));
    panner->bandEdges.assign(kBandEdges, kBandEdges + bandCount);
    for (int b = 0; b < normBandCount; ++b) {
        panner->normExponent.push_back(kExponents[b][0]);
        panner->normRootExponent.push_back(kExponents[b][1]);
    }
    panner->speakerBandGains.assign(static_cast<size_t>(speakerCount),
                                    std::vector<float>(static_cast<size_t>(bandCount), 0.0f));
    *out = panner.release();
}

int vls_panner_direction_index(float azimuth, float elevation, int directionCount)
{
    if (!std::isfinite(azimuth) || !std::isfinite(elevation)) {
        return 0;
    }
    float a = azimuth;
    // Beyond one turn either way the azimuth is first wrapped, so that its column stays in the table.
    if (a < -6.2831855f || a >= 6.2831855f) {
        a = std::fmod(a, 6.2831855f);
    }
    if (a < 0.0f) {
        a += 6.2831855f;
    }
    // The offset is 0.99 degrees and the factor turns radians into 2-degree steps, so truncation
    // acts nearly as rounding: 30 degrees gives 15.495 and column 15.
    const float columnValue = (a + 0.0172787607f) * 28.647888f;
    int column = std::clamp(static_cast<int>(columnValue), 0, 180);
    // Azimuths just below a full turn round up to column 180, which is the same direction as
    // column 0.
    if (column == 180) {
        column = 0;
    }
    // Shifted by 90 + 2.49 degrees and divided by -5 degrees: elevation 0 gives about -18.498,
    // truncated to -18.
    const float rowValue = (elevation + 1.5707964f + 0.0434587f) * -11.459156f;
    // Converting a float beyond the int range is undefined, so huge elevations leave before the
    // cast.
    if (!(rowValue > -1.0e6f && rowValue < 1.0e6f)) {
        return 0;
    }
    const int rowTerm = static_cast<int>(rowValue);
    // The row term is zero or negative for elevations in the table, so subtracting it adds whole
    // rows: azimuth 30 and elevation 0 give 15 + 3240 = 3255.
    const long d = static_cast<long>(column) - 180L * rowTerm;
    if (d < 0 || d >= directionCount) {
        return 0;
    }
    return static_cast<int>(d);
}

void vls_panner_process(VlsPanner* panner, const Spectrum* sourceSpectra, int sourceCount, Spectrum* speakerSpectra,
                        const float* azimuths, const float* elevations, const float* directGains,
                        const float* bandGains)
{
    const int bins = panner->fftSize / 2 + 1;
    const int speakers = panner->speakerCount;
    for (int s = 0; s < speakers; ++s) {
        std::fill(speakerSpectra[s].re, speakerSpectra[s].re + bins, 0.0f);
        std::fill(speakerSpectra[s].im, speakerSpectra[s].im + bins, 0.0f);
    }
    const int normBands = panner->normBandCount;
    const int bands = panner->bandCount;
    for (int i = 0; i < sourceCount; ++i) {
        const int d = vls_panner_direction_index(azimuths[i], elevations[i], panner->directionCount);
        const float direct = directGains[i];
        for (int b = 0; b < normBands; ++b) {
            const double p = panner->normExponent[static_cast<size_t>(b)];
            float sum = 0.0f;
            for (int s = 0; s < speakers; ++s) {
                const float g = panner->gainTable[static_cast<size_t>(s)][static_cast<size_t>(d)];
                // Negative gains are left out because a fractional power of them would be NaN.
                if (g > 0.0f) {
                    sum += static_cast<float>(std::pow(static_cast<double>(g), p));
                }
            }
            // Keeps the division below finite when all gains for this direction are zero; the
            // products w * g are then still zero.
            sum += 1.17549435e-35f;
            // Scales the gains so that their p-th powers sum to 1. Two equal gains become about
            // 0.50 each in the lowest band and about 0.71 each at p = 1.9874.
            const float w = static_cast<float>(
                1.0 / std::pow(static_cast<double>(sum),
                               static_cast<double>(panner->normRootExponent[static_cast<size_t>(b)])));
            for (int s = 0; s < speakers; ++s) {
                const float g = panner->gainTable[static_cast<size_t>(s)][static_cast<size_t>(d)];
                panner->speakerBandGains[static_cast<size_t>(s)][static_cast<size_t>(b)] =
                    ((w * g) * direct) * bandGains[b];
            }
        }
        for (int b = normBands; b < bands; ++b) {
            for (int s = 0; s < speakers; ++s) {
                const float g = panner->gainTable[static_cast<size_t>(s)][static_cast<size_t>(d)];
                panner->speakerBandGains[static_cast<size_t>(s)][static_cast<size_t>(b)] = (direct * g) * bandGains[b];
            }
        }
        const float* re = sourceSpectra[i].re;
        const float* im = sourceSpectra[i].im;
        for (int s = 0; s < speakers; ++s) {
            const std::vector<float>& gains = panner->speakerBandGains[static_cast<size_t>(s)];
            // The first unnormalised band stands for the whole loudspeaker: if its gain is zero,
            // negative or NaN, no band of this source is added.
            if (!(gains[static_cast<size_t>(normBands)] > 0.0f)) {
                continue;
            }
            float* outRe = speakerSpectra[s].re;
            float* outIm = speakerSpectra[s].im;
            int k = 0;
            for (int band = 0; band < bands && k < bins; ++band) {
                const float g = gains[static_cast<size_t>(band)];
                // Clipping lets a shorter FFT use the same edges: with 257 bins, the band ending
                // at 264 stops at 256 and the loop ends.
                const int last = std::min(panner->bandEdges[static_cast<size_t>(band)], bins - 1);
                for (; k <= last; ++k) {
                    outRe[k] += re[k] * g;
                    outIm[k] += im[k] * g;
                }
            }
        }
    }
}

void vls_panner_free(VlsPanner* panner)
{
    delete panner;
}
