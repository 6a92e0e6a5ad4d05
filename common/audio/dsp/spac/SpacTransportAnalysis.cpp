/*
 * Turns received band directions and microphone spectra into band energies and lag indices. The
 * process call first caches spectrum pointers and bin powers in the record, then sums the powers
 * into bands, and lastly forms cross spectra between the three microphones around each inner
 * band's direction for spac_best_pair_lags to search. The later steps read what the earlier ones
 * stored, so their order matters. The azimuths and elevations must already be in the parameters.
 */
#include "SpacTransportAnalysis.h"

#include "layout/DirectionPanner.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kEpsilon = 1.17549435e-35f;
constexpr float kPi = 3.1415927f;

} // namespace

void spac_transport_analysis_create(spac_analyser** out, int microphones, int bands, int bins, int lowBands,
                                    int lowBins)
{
    *out = nullptr;
    if (microphones < 1 || microphones > 8 || bands < 1 || bins < 1) {
        return;
    }
    auto a = std::make_unique<spac_analyser>();
    const size_t b = static_cast<size_t>(bands), n = static_cast<size_t>(bins);
    for (std::vector<float>* v : {&a->vector_x, &a->vector_y, &a->vector_z, &a->vector_energy, &a->coherence_ratio,
                                  &a->coherence_energy, &a->band_energy}) {
        v->assign(b, 0.0f);
    }
    a->mic_re.assign(static_cast<size_t>(microphones), nullptr);
    a->mic_im.assign(static_cast<size_t>(microphones), nullptr);
    a->mic_power.assign(static_cast<size_t>(microphones), std::vector<float>(n, 0.0f));
    a->mic_band_power.assign(static_cast<size_t>(microphones), std::vector<float>(b, 0.0f));
    for (std::vector<float>* v :
         {&a->cross_ab_re, &a->cross_ab_im, &a->norm_ab, &a->cross_ac_re, &a->cross_ac_im, &a->norm_ac}) {
        v->assign(n, 0.0f);
    }
    a->mic_count = microphones;
    a->low_band_count = lowBands;
    a->low_bin_count = lowBins;
    a->bin_count = bins;
    a->band_count = bands;
    a->table_layers = 0;
    *out = a.release();
}

void spac_transport_analysis_process(spac_analyser* a, direction_table* parameters, const spac_config* config,
                                     const Spectrum* spectra)
{
    const int mics = a->mic_count, bins = a->bin_count;
    // The smaller count rules, so neither the record's arrays nor the configuration's band list is
    // read past its end.
    const int bands = std::min<int>(a->band_count, static_cast<int>(config->band_last_bin.size()));
    for (int m = 0; m < mics; ++m) {
        const size_t mi = static_cast<size_t>(m);
        a->mic_re[mi] = spectra[m].re;
        a->mic_im[mi] = spectra[m].im;
        for (int k = 0; k < bins; ++k) {
            a->mic_power[mi][static_cast<size_t>(k)] =
                spectra[m].re[k] * spectra[m].re[k] + spectra[m].im[k] * spectra[m].im[k];
        }
    }
    // band_last_bin is inclusive: with last bins 3 and 7, band 1 covers bins 4 to 7.
    auto firstBin = [&](int b) { return b == 0 ? 0 : config->band_last_bin[static_cast<size_t>(b) - 1] + 1; };
    // Clamping to the spectrum can leave the last bin below the first; such a band is empty, with
    // zero energy.
    auto lastBin = [&](int b) { return std::min(config->band_last_bin[static_cast<size_t>(b)], bins - 1); };
    for (int b = 0; b < bands; ++b) {
        const size_t bi = static_cast<size_t>(b);
        float total = 0.0f;
        for (int m = 0; m < mics; ++m) {
            float sum = 0.0f;
            for (int k = firstBin(b); k <= lastBin(b); ++k) {
                sum += a->mic_power[static_cast<size_t>(m)][static_cast<size_t>(k)];
            }
            a->mic_band_power[static_cast<size_t>(m)][bi] = sum;
            total += sum;
        }
        a->band_energy[bi] = total;
        parameters->bandEnergy[bi] = total;
    }
    if (bands > 0) {
        parameters->lagAB[0] = 0;
        parameters->lagAC[0] = 0;
    }
    const int lags = config->lag_count;
    // The outer bands are not searched: the first keeps lag 0 and the last copies its neighbour.
    // With one or two bands this loop does not run.
    for (int b = 1; b < bands - 1; ++b) {
        const size_t bi = static_cast<size_t>(b);
        const int first = firstBin(b), last = lastBin(b);
        parameters->lagAB[bi] = 0;
        parameters->lagAC[bi] = 0;
        // Empty and single-bin bands keep the zero lags just written.
        if (first >= last || !config->mic_panner) {
            continue;
        }
        float gains[3];
        int32_t members[3];
        // The lookup takes degrees. Only the members are used here, and they index the microphone
        // arrays directly, so the panner must cover the same microphones as the record.
        direction_panner_lookup(config->mic_panner, parameters->azimuth[bi] * 180.0f / kPi,
                                parameters->elevation[bi] * 180.0f / kPi, gains, members);
        const size_t ma = static_cast<size_t>(members[0]), mb = static_cast<size_t>(members[1]),
                     mc = static_cast<size_t>(members[2]);
        const float* aRe = a->mic_re[ma];
        const float* aIm = a->mic_im[ma];
        float normAb = 0.0f, normAc = 0.0f;
        for (int k = first; k <= last; ++k) {
            const size_t ki = static_cast<size_t>(k);
            // Conjugate of A times B, so the phase is B's minus A's: A = 1 and B = i give 0 + 1i,
            // or +90 degrees.
            a->cross_ab_re[ki] = aRe[k] * a->mic_re[mb][k] + aIm[k] * a->mic_im[mb][k];
            a->cross_ab_im[ki] = aRe[k] * a->mic_im[mb][k] - aIm[k] * a->mic_re[mb][k];
            a->cross_ac_re[ki] = aRe[k] * a->mic_re[mc][k] + aIm[k] * a->mic_im[mc][k];
            a->cross_ac_im[ki] = aRe[k] * a->mic_im[mc][k] - aIm[k] * a->mic_re[mc][k];
            // Taking each root before multiplying keeps quiet bins: two powers of 1e-30 would
            // multiply to 1e-60, which a float cannot hold, while their roots give 1e-30.
            const double powerA = std::sqrt(static_cast<double>(a->mic_power[ma][ki]));
            a->norm_ab[ki] = static_cast<float>(powerA * std::sqrt(static_cast<double>(a->mic_power[mb][ki])));
            a->norm_ac[ki] = static_cast<float>(powerA * std::sqrt(static_cast<double>(a->mic_power[mc][ki])));
            normAb += a->norm_ab[ki];
            normAc += a->norm_ac[ki];
        }
        // Only bins first to last belong to this band; the rest of the cross and norm arrays still
        // holds other bands' values.
        const spac_pair_lags best = spac_best_pair_lags(a, config, lags, first, last, normAb, normAc);
        parameters->lagAB[bi] = best.lagAB;
        parameters->lagAC[bi] = best.lagAC;
    }
    // Must follow the loop, as it copies the finished lags of the band below; with two bands that
    // is band 0's zero.
    if (bands >= 2) {
        const size_t last = static_cast<size_t>(bands - 1);
        parameters->lagAB[last] = parameters->lagAB[last - 1];
        parameters->lagAC[last] = parameters->lagAC[last - 1];
    }
}

void spac_transport_analysis_free(spac_analyser* analyser)
{
    delete analyser;
}
