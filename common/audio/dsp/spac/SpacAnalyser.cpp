/*
 * Estimates, per frequency band, where sound comes from, how much energy it has and how
 * directional it is, from the spectra of a microphone array. Low bands take their direction from
 * phase differences between capsules, higher bands from energies weighted by a table. Directness
 * is then the smaller of two measures: how steady the direction stays over time, and how coherent
 * two capsules near that direction are. The smoothed vectors, energies and ratios live in the
 * analyser, so each stream needs its own and its blocks must arrive in order.
 */
#include "SpacAnalyser.h"

#include "SpacArrayTables.h"
#include "tables/DspTables.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Keeps the divisions below finite when a band is silent.
constexpr float kEpsilon = 1.17549435e-35f;
constexpr double kTwoPi = 2.0 * 3.141592653589793;
constexpr float kPi = 3.1415927f;

// Added to the intensity ratio per band: the estimator reads slightly low in the middle bands.
float bandBias(int band)
{
    if (band <= 5) {
        return 0.0f;
    }
    if (band <= 12) {
        return 0.05f;
    }
    if (band <= 17) {
        return 0.1f;
    }
    if (band <= 24) {
        return 0.05f;
    }
    if (band == 25) {
        return 0.0f;
    }
    return -0.02f;
}

} // namespace

void spac_analyser_create(spac_analyser** out, int mics, int bands, int bins, int lowBandCount, int lowBinCount,
                          int arrayKind, int layers)
{
    *out = nullptr;
    // Layers beyond the first hold the x, y and z weights, hence at most 4. The low bin count may
    // not exceed the bins, because the intensity loop reads the spectra up to it.
    if (mics != kSpacMaxMics || bands < 1 || bands > kSpacMaxBands || layers < 1 || layers > 4 || bins < 2 ||
        lowBinCount < 1 || lowBinCount > bins || lowBandCount < 0 || lowBandCount > bands) {
        return;
    }
    auto a = std::make_unique<spac_analyser>();
    const size_t nb = static_cast<size_t>(bands), nk = static_cast<size_t>(bins), nm = static_cast<size_t>(mics);
    for (std::vector<float>* v :
         {&a->vector_x, &a->vector_y, &a->vector_z, &a->vector_energy, &a->coherence_ratio, &a->coherence_energy,
          &a->band_energy, &a->band_x, &a->band_y, &a->band_z, &a->intensity_ratio, &a->diffuse_coherence}) {
        v->assign(nb, 0.0f);
    }
    a->mic_re.assign(nm, nullptr);
    a->mic_im.assign(nm, nullptr);
    a->mic_power.assign(nm, std::vector<float>(nk, 0.0f));
    a->mic_band_power.assign(nm, std::vector<float>(nb, 0.0f));
    for (std::vector<float>* v : {&a->cross_ab_re, &a->cross_ab_im, &a->norm_ab, &a->cross_ac_re, &a->cross_ac_im,
                                  &a->norm_ac, &a->intensity_x, &a->intensity_y, &a->intensity_z}) {
        // One entry more than there are bins: the last one is never written and serves as a zero
        // neighbour above the top bin.
        v->assign(nk + 1, 0.0f);
    }
    const float* table = dsp_table_spac_encoding(arrayKind);
    a->encoding_table.assign(static_cast<size_t>(layers) * nm * nb, 0.0f);
    // Repacks the table from a stride of kSpacMaxBands to one of the analyser's own band count.
    for (int l = 0; l < layers; ++l) {
        for (int i = 0; i < mics; ++i) {
            for (int b = 0; b < bands; ++b) {
                a->encoding_table[(static_cast<size_t>(l) * nm + static_cast<size_t>(i)) * nb +
                                  static_cast<size_t>(b)] = table[(l * kSpacMaxMics + i) * kSpacMaxBands + b];
            }
        }
    }
    a->mic_count = mics;
    a->low_band_count = lowBandCount;
    a->low_bin_count = lowBinCount;
    a->bin_count = bins;
    a->band_count = bands;
    a->table_layers = layers;
    *out = a.release();
}

void spac_analyser_free(spac_analyser* analyser)
{
    delete analyser;
}

// Finds, for the pairs AB and AC separately, the lag whose phase rotation best aligns the two
// spectra over bins first to last. The cross spectra of those bins must already be in the
// analyser, and normAb and normAc must be the summed magnitude products of the same bins.
spac_pair_lags spac_best_pair_lags(const spac_analyser* a, const spac_config* config, int lags, int first, int last,
                                   float normAb, float normAc)
{
    // Below any normalised correlation, so lag 0 is accepted first and ties keep the smaller lag.
    // With no lags at all the result stays at -2, which the caller counts as no coherence.
    float bestAb = -2.0f, bestAc = -2.0f;
    int32_t lagAb = 0, lagAc = 0;
    for (int d = 0; d < lags; ++d) {
        const float* cosine = config->lag_cos[static_cast<size_t>(d)].data();
        const float* sine = config->lag_sin[static_cast<size_t>(d)].data();
        float sumAb = 0.0f, sumAc = 0.0f;
        for (int k = first; k <= last; ++k) {
            const size_t ki = static_cast<size_t>(k);
            // Real part of the cross spectrum times (cosine + i sine): it is largest where the
            // rotation cancels the phase difference between the capsules.
            sumAb += cosine[k] * a->cross_ab_re[ki] - sine[k] * a->cross_ab_im[ki];
            sumAc += cosine[k] * a->cross_ac_re[ki] - sine[k] * a->cross_ac_im[ki];
        }
        const float rhoAb = sumAb / (kEpsilon + normAb);
        const float rhoAc = sumAc / (kEpsilon + normAc);
        if (rhoAb > bestAb) {
            bestAb = rhoAb;
            lagAb = d;
        }
        if (rhoAc > bestAc) {
            bestAc = rhoAc;
            lagAc = d;
        }
    }
    return {lagAb, lagAc, bestAb, bestAc};
}

void spac_analyser_process(spac_analyser* a, direction_table* directions, const spac_config* config,
                           const Spectrum* spectra)
{
    // The smaller band count rules, and results above it are left untouched. The table stride nb
    // remains the analyser's own count even when the configuration has fewer bands.
    const int bands = std::min(a->band_count, config->band_count);
    const int mics = a->mic_count;
    const int bins = a->bin_count;
    const size_t nb = static_cast<size_t>(a->band_count);

    // 1. The coherence a diffuse field alone gives between capsules 0.1 m apart.
    for (int m = 0; m < bands; ++m) {
        float phi = 0.0f;
        if (m < 15) {
            const double kappa =
                static_cast<double>(config->band_centre_hz[static_cast<size_t>(m)]) * kTwoPi * 0.1 / 343.0;
            // The 0.01 taken off keeps phi below 0.99, so the later division by 1 - phi stays
            // finite. At 1715 Hz kappa is pi, the sine term vanishes and the clamp gives 0.
            phi = static_cast<float>(std::sin(kappa) / kappa - 0.01);
            phi = std::max(phi, 0.0f);
        }
        a->diffuse_coherence[static_cast<size_t>(m)] = phi;
    }

    // 2.
    for (int i = 0; i < mics; ++i) {
        // These pointers borrow the caller's spectra for this call and are renewed on the next
        // one.
        a->mic_re[static_cast<size_t>(i)] = spectra[i].re;
        a->mic_im[static_cast<size_t>(i)] = spectra[i].im;
    }

    // 3. First-order signals with the cube's sign pattern, and their active intensity.
    static const float kSigns[3][8] = {
        {1, -1, -1, 1, 1, -1, -1, 1}, {1, 1, -1, -1, 1, 1, -1, -1}, {-1, -1, -1, -1, 1, 1, 1, 1}};
    std::fill(a->intensity_x.begin(), a->intensity_x.end(), 0.0f);
    std::fill(a->intensity_y.begin(), a->intensity_y.end(), 0.0f);
    std::fill(a->intensity_z.begin(), a->intensity_z.end(), 0.0f);
    float* intensity[3] = {a->intensity_x.data(), a->intensity_y.data(), a->intensity_z.data()};
    for (int k = 1; k < a->low_bin_count; ++k) {
        float wRe = 0.0f, wIm = 0.0f, cRe[3] = {0, 0, 0}, cIm[3] = {0, 0, 0};
        for (int i = 0; i < 8; ++i) {
            const float re = a->mic_re[static_cast<size_t>(i)][k], im = a->mic_im[static_cast<size_t>(i)][k];
            wRe += re;
            wIm += im;
            for (int c = 0; c < 3; ++c) {
                cRe[c] += kSigns[c][i] * re;
                cIm[c] += kSigns[c][i] * im;
            }
        }
        for (int c = 0; c < 3; ++c) {
            // Imaginary part of conj(W) x C, with W the plain sum and C the signed one. Only phase
            // differences count: capsules that differ merely in level give zero.
            intensity[c][k] = wRe * cIm[c] - wIm * cRe[c];
        }
    }

    // 4. Low bands: the intensity summed over the band, the neighbouring bins at 0.2.
    for (int m = 0; m < std::min(a->low_band_count, bands); ++m) {
        // Bin 0 is skipped since its intensity is never computed; it enters only as the zero lower
        // neighbour of bin 1.
        const int first = m == 0 ? 1 : config->band_last_bin[static_cast<size_t>(m - 1)] + 1;
        const int last = config->band_last_bin[static_cast<size_t>(m)];
        float v[3];
        for (int c = 0; c < 3; ++c) {
            float sum = 0.2f * intensity[c][first - 1];
            for (int k = first; k <= last; ++k) {
                sum += intensity[c][k];
            }
            sum += 0.2f * intensity[c][std::min(last + 1, bins)];
            v[c] = sum;
        }
        a->band_x[static_cast<size_t>(m)] = v[0];
        a->band_y[static_cast<size_t>(m)] = v[1];
        a->band_z[static_cast<size_t>(m)] = v[2];
    }

    // 5. Powers per bin and per band.
    for (int i = 0; i < mics; ++i) {
        const float* re = a->mic_re[static_cast<size_t>(i)];
        const float* im = a->mic_im[static_cast<size_t>(i)];
        float* power = a->mic_power[static_cast<size_t>(i)].data();
        for (int k = 0; k < bins; ++k) {
            power[k] = re[k] * re[k] + im[k] * im[k];
        }
        int first = 0;
        for (int m = 0; m < bands; ++m) {
            const int last = config->band_last_bin[static_cast<size_t>(m)];
            // Clamping gives each band at least one valid bin. With 100 bins, a band from 120 to
            // 130 reads bin 99 alone.
            const int from = std::min(first, bins - 1);
            float sum = 0.0f;
            for (int k = from; k <= std::max(from, std::min(last, bins - 1)); ++k) {
                sum += power[k];
            }
            a->mic_band_power[static_cast<size_t>(i)][static_cast<size_t>(m)] = sum;
            first = last + 1;
        }
    }

    // 6. High bands: band energies through the encoding table.
    for (int m = a->low_band_count; m < bands; ++m) {
        float v[3] = {0, 0, 0};
        for (int c = 1; c <= std::min(3, a->table_layers - 1); ++c) {
            for (int i = 0; i < mics; ++i) {
                v[c - 1] +=
                    a->mic_band_power[static_cast<size_t>(i)][static_cast<size_t>(m)] *
                    a->encoding_table[(static_cast<size_t>(c) * static_cast<size_t>(mics) + static_cast<size_t>(i)) *
                                          nb +
                                      static_cast<size_t>(m)];
            }
        }
        a->band_x[static_cast<size_t>(m)] = v[0];
        a->band_y[static_cast<size_t>(m)] = v[1];
        a->band_z[static_cast<size_t>(m)] = v[2];
    }

    for (int m = 0; m < bands; ++m) {
        const size_t mi = static_cast<size_t>(m);
        // 7. Direction, guarded against non-numbers.
        const double x = a->band_x[mi], y = a->band_y[mi], z = a->band_z[mi];
        float azimuth = static_cast<float>(std::atan2(y, x));
        float elevation = static_cast<float>(std::atan2(z, std::sqrt(x * x + y * y)));
        const float limit = 2.0f * kPi;
        // atan2 stays within pi, so only a NaN fails these comparisons. Written as a negated range
        // test because each comparison with a NaN is false.
        if (!(azimuth > -limit && azimuth < limit && elevation > -limit && elevation < limit)) {
            azimuth = 0.0f;
            elevation = 0.0f;
        }
        // 8. The sign pattern is the cube's: on the rings it reads 45 degrees counter-clockwise.
        if (config->low_band_azimuth_offset != 0.0f && m < a->low_band_count) {
            azimuth += config->low_band_azimuth_offset;
            // Only the lower end is wrapped, which suits a negative offset: -3.0 less 45 degrees
            // is -3.785 and becomes 2.498.
            if (azimuth < -kPi) {
                azimuth += 2.0f * kPi;
            }
        }
        directions->azimuth[mi] = azimuth;
        directions->elevation[mi] = elevation;

        // 9.
        float energy = 0.0f;
        for (int i = 0; i < mics; ++i) {
            const float p = a->mic_band_power[static_cast<size_t>(i)][mi];
            energy += p;
            directions->microphoneBandEnergy[static_cast<size_t>(i)][mi] = p;
        }
        a->band_energy[mi] = energy;
        directions->bandEnergy[mi] = energy;

        // 10.-11. Stability of the energy-weighted direction vector.
        const double az = azimuth, el = elevation;
        const float vx = static_cast<float>(energy * (std::cos(az) * std::cos(el)));
        const float vy = static_cast<float>(energy * (std::sin(az) * std::cos(el)));
        const float vz = static_cast<float>(energy * std::sin(el));
        // The vector is averaged with its direction, the energy beside it without. A steady source
        // keeps their quotient q at 1, while changing directions cancel in the vector alone.
        // Starting from zero, a block of energy E followed by an equal one from the opposite side
        // leaves a length of 0.01 E against 0.19 E, so q is about 0.05.
        a->vector_x[mi] = 0.9f * a->vector_x[mi] + 0.1f * vx;
        a->vector_y[mi] = 0.9f * a->vector_y[mi] + 0.1f * vy;
        a->vector_z[mi] = 0.9f * a->vector_z[mi] + 0.1f * vz;
        const float sx = 0.1f * vx, sy = 0.1f * vy, sz = 0.1f * vz;
        a->vector_energy[mi] = std::sqrt(sx * sx + sy * sy + sz * sz) + 0.9f * a->vector_energy[mi];
        const float length = std::sqrt(a->vector_x[mi] * a->vector_x[mi] + a->vector_y[mi] * a->vector_y[mi] +
                                       a->vector_z[mi] * a->vector_z[mi]);
        const float q = length / (a->vector_energy[mi] + kEpsilon);
        // The bias can push the ratio above 1 or below 0; the clamp on directness at the end
        // brings it back into range.
        a->intensity_ratio[mi] = q * q + bandBias(m);
    }

    // 12. Coherence of the two nearest capsules around the direction, less the diffuse field's.
    const int firstPair = std::min(config->first_pair_band, bands);

    // A ratio of 1 takes coherence out of the later minimum, so these bands rely on the intensity
    // ratio alone.
    for (int m = 0; m < firstPair; ++m) {
        a->coherence_ratio[static_cast<size_t>(m)] = 1.0f;
    }
    const int lags = config->lag_count;
    // Without its microphone panner (not set up) a configuration has no pairs to correlate.
    for (int m = firstPair; m < bands - 1 && config->mic_panner; ++m) {
        const size_t mi = static_cast<size_t>(m);
        float gains[3];
        int32_t members[3];
        // The lookup is given degrees, whereas the directions table holds radians. Capsule A, the
        // first member, is the common partner of both pairs.
        direction_panner_lookup(config->mic_panner, directions->azimuth[mi] * 180.0f / kPi,
                                directions->elevation[mi] * 180.0f / kPi, gains, members);
        const float* aRe = a->mic_re[static_cast<size_t>(members[0])];
        const float* aIm = a->mic_im[static_cast<size_t>(members[0])];
        const float* bRe = a->mic_re[static_cast<size_t>(members[1])];
        const float* bIm = a->mic_im[static_cast<size_t>(members[1])];
        const float* cRe = a->mic_re[static_cast<size_t>(members[2])];
        const float* cIm = a->mic_im[static_cast<size_t>(members[2])];
        const float* powerA = a->mic_power[static_cast<size_t>(members[0])].data();
        const float* powerB = a->mic_power[static_cast<size_t>(members[1])].data();
        const float* powerC = a->mic_power[static_cast<size_t>(members[2])].data();
        const int first = m == 0 ? 0 : config->band_last_bin[mi - 1] + 1;
        const int last = std::min(config->band_last_bin[mi], bins - 1);
        float normAb = 0.0f, normAc = 0.0f;
        for (int k = first; k <= last; ++k) {
            // conj(A) x B, and below it conj(A) x C, so the phase is that of the second capsule
            // relative to A.
            a->cross_ab_re[static_cast<size_t>(k)] = aRe[k] * bRe[k] + aIm[k] * bIm[k];
            a->cross_ab_im[static_cast<size_t>(k)] = aRe[k] * bIm[k] - aIm[k] * bRe[k];
            a->cross_ac_re[static_cast<size_t>(k)] = aRe[k] * cRe[k] + aIm[k] * cIm[k];
            a->cross_ac_im[static_cast<size_t>(k)] = aRe[k] * cIm[k] - aIm[k] * cRe[k];
            a->norm_ab[static_cast<size_t>(k)] = static_cast<float>(std::sqrt(static_cast<double>(powerA[k])) *
                                                                    std::sqrt(static_cast<double>(powerB[k])));
            a->norm_ac[static_cast<size_t>(k)] = static_cast<float>(std::sqrt(static_cast<double>(powerA[k])) *
                                                                    std::sqrt(static_cast<double>(powerC[k])));
            // Summing the magnitude products bounds the band's correlation by 1, reached when one
            // lag aligns all its bins.
            normAb += a->norm_ab[static_cast<size_t>(k)];
            normAc += a->norm_ac[static_cast<size_t>(k)];
        }
        const spac_pair_lags best = spac_best_pair_lags(a, config, lags, first, last, normAb, normAc);
        const float bestAb = best.correlationAB;
        directions->lagAB[mi] = best.lagAB;
        directions->lagAC[mi] = best.lagAC;
        const float phi = a->diffuse_coherence[mi];
        // Only pair AB decides coherence; AC contributes just its lag. A negative best correlation
        // counts as none, since squaring it would make it look coherent.
        float c = bestAb > 0.0f ? bestAb * bestAb : 0.0f;
        // Rescales so that the diffuse field's share maps to 0 and full coherence to 1. A
        // correlation of 0.9 with phi 0.5 gives (0.81 - 0.5) / 0.5 = 0.62.
        c = (c - phi) * (1.0f / (1.0f - phi));
        c = std::clamp(c, 0.0f, 1.0f);
        const float s = a->coherence_energy[mi];
        const float e = a->band_energy[mi];
        // The average is weighted by energy, so loud blocks move it more. With an old energy of 1,
        // an old ratio of 0.5 and c = 1, a block of energy 1 gives 0.55 and one of energy 10 about
        // 0.76. The stored energy is updated only afterwards, as the weight must be the old one.
        a->coherence_ratio[mi] = (0.9f * s * a->coherence_ratio[mi] + 0.1f * e * c) / (0.9f * s + 0.1f * e + kEpsilon);
        a->coherence_energy[mi] = 0.9f * s + 0.1f * e;
    }

    // 13.-14. The last band repeats the one below.
    for (int m = 0; m < bands - 1; ++m) {
        const size_t mi = static_cast<size_t>(m);
        // Taking the minimum means that a band counts as direct only when both measures agree. The
        // limits always leave some direct and some diffuse share.
        directions->directness[mi] = std::clamp(std::min(a->intensity_ratio[mi], a->coherence_ratio[mi]), 0.1f, 0.98f);
    }
    // The copy must follow the loop above, which fills the source band. A single band has no
    // neighbour and is computed on its own.
    if (bands >= 2) {
        const size_t last = static_cast<size_t>(bands - 1);
        directions->lagAB[last] = directions->lagAB[last - 1];
        directions->lagAC[last] = directions->lagAC[last - 1];
        directions->directness[last] = directions->directness[last - 1];
    } else {
        directions->directness[0] = std::clamp(std::min(a->intensity_ratio[0], a->coherence_ratio[0]), 0.1f, 0.98f);
    }
}
