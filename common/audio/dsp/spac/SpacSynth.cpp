/*
 * Renders a block of microphone spectra into direct output spectra and diffuse spectra, band by
 * band. A band's direct signal is a phase-aligned mix of three microphones, panned with gains that
 * are smoothed over blocks and then normalised; its diffuse signals are scaled copies of single
 * microphones. A last pass over the bins moves onsets from the diffuse spectra to the outputs. The
 * panning source, either the binaural gain tables or the loudspeaker table from
 * spac_ls_set_layout, has to be filled before processing, because without it the direct part
 * starts out silent. spac_ls_mapping_setup chooses which microphone feeds which diffuse channel
 * and the loudspeaker it goes to.
 */
#include "SpacSynth.h"

#include "SpacArrayTables.h"
#include "layout/DirectionMatch.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Keeps the norm above zero when the gains of a band are all zero. Its root is about 3.4e-18, so
// the reciprocal stays finite in a float and zero gains stay zero.
constexpr float kEpsilon = 1.17549435e-35f;
constexpr float kPi = 3.1415927f;

const float kDirectEq[kSpacMaxBands] = {0.7013f, 0.6898f, 0.6786f, 0.6675f, 0.6566f, 0.6459f, 0.6354f, 0.6059f,
                                        0.5874f, 0.5695f, 0.5521f, 0.5353f, 0.5189f, 0.5031f, 0.4877f, 0.4729f,
                                        0.4584f, 0.4444f, 0.4309f, 0.4177f, 0.4129f, 0.4082f, 0.4035f, 0.3989f,
                                        0.3943f, 0.3898f, 0.3854f, 0.381f,  0.3766f, 0.3723f, 0.3723f, 0.3723f};
const float kDiffuseEq[kSpacMaxBands] = {1.0292f, 1.025f,  1.0208f, 1.0166f, 1.0124f, 1.0083f, 1.0041f, 0.9923f,
                                         0.9846f, 0.977f,  0.9695f, 0.962f,  0.9546f, 0.9472f, 0.9399f, 0.9326f,
                                         0.9254f, 0.9183f, 0.9112f, 0.9042f, 0.9016f, 0.899f,  0.8964f, 0.8938f,
                                         0.8913f, 0.8887f, 0.8861f, 0.8836f, 0.881f,  0.8785f, 0.8785f, 0.8785f};
// Array equaliser of the rings (kind 0) and of the cube (every other kind).
const float kArrayEq[2][kSpacMaxBands] = {
    {1.4125f, 1.3094f, 1.1031f, 1,       1,       1,       1,       1,       1,      1,       1,
     1,       1,       1,       0.9944f, 0.9777f, 0.947f,  0.9076f, 0.869f,  0.839f, 0.8001f, 0.7349f,
     0.6348f, 0.5215f, 0.4106f, 0.3082f, 0.2237f, 0.1772f, 0.1908f, 0.2943f, 0.502f, 0.7895f},
    {1.4125f, 1.3094f, 1.1031f, 1,       1,       1,       1,       1,       1,       1,       1,
     1,       0.988f,  0.9715f, 0.9446f, 0.9197f, 0.8842f, 0.854f,  0.8226f, 0.7972f, 0.7631f, 0.7358f,
     0.7034f, 0.6781f, 0.6468f, 0.6232f, 0.5949f, 0.5612f, 0.5152f, 0.4636f, 0.4185f, 0.3831f}};
// Exponents of the low bands' norm, from nearly 1 (a sum of amplitudes) to nearly 2 (a sum of
// energies). kNormRoot holds their reciprocals, for example 1 / 1.8032 = 0.5546, so the two tables
// must be changed together.
const float kNormExponent[15] = {1.0045f, 1.0138f, 1.0277f, 1.0462f, 1.0683f, 1.1247f, 1.1936f, 1.2714f,
                                 1.3535f, 1.4803f, 1.6669f, 1.8032f, 1.907f,  1.9653f, 1.9874f};
const float kNormRoot[15] = {0.9956f, 0.9864f, 0.9730f, 0.9558f, 0.9360f, 0.8891f, 0.8378f, 0.7866f,
                             0.7388f, 0.6756f, 0.5999f, 0.5546f, 0.5244f, 0.5088f, 0.5032f};

// The loudspeaker directions a subset of diffuse channels is placed at.
const float kSubsetDirections[12][2] = {{30, 0}, {90, 0},  {150, 0},  {-150, 0}, {-90, 0},   {-30, 0},
                                        {0, 30}, {60, 30}, {120, 30}, {180, 30}, {-120, 30}, {-60, 30}};

} // namespace

void spac_synth_create(spac_synth** out, int outputs, int diffuseChannels, int mics, int bands, int normBands, int bins,
                       int applyArrayEq, int binaural, int arrayKind)
{
    *out = nullptr;
    if (outputs < 1 || diffuseChannels < 0 || mics < 1 || bands < 1 || bands > kSpacMaxBands || bins < 1) {
        return;
    }
    auto s = std::make_unique<spac_synth>();
    const size_t nb = static_cast<size_t>(bands), no = static_cast<size_t>(outputs), nk = static_cast<size_t>(bins);
    const size_t nd = static_cast<size_t>(diffuseChannels);
    s->output_count = outputs;
    s->diffuse_count = diffuseChannels;
    s->band_count = bands;
    s->mic_count = mics;
    s->bin_count = bins;
    // The exponent tables hold 15 entries, and bands past the band count do not exist: 20
    // requested with 10 bands gives 10, and a negative request gives 0, which selects the energy
    // norm throughout.
    s->norm_band_count = std::clamp(normBands, 0, std::min(15, bands));
    s->direct_balance = 1.0f;
    // Shares the diffuse power among the channels: four channels get 0.5 each, and 4 * 0.25 is 1.
    s->diffuse_scale = diffuseChannels > 0 ? static_cast<float>(std::sqrt(1.0 / diffuseChannels)) : 0.0f;
    const float* eq = kArrayEq[arrayKind == 0 ? 0 : 1];
    for (int b = 0; b < bands; ++b) {
        // The array curve goes into both the direct and the diffuse equaliser, so switching it on
        // or off leaves the balance between the two parts as it was.
        const float k = applyArrayEq ? eq[b] : 1.0f;
        s->direct_eq.push_back(kDirectEq[b] * k);
        s->diffuse_eq.push_back(kDiffuseEq[b] * k);
        s->band_weights.push_back(k);
    }
    s->band_gains.assign(nb, 1.0f);
    s->norm_exponent.assign(kNormExponent, kNormExponent + 15);
    s->norm_root.assign(kNormRoot, kNormRoot + 15);
    s->mic_re.assign(static_cast<size_t>(mics), nullptr);
    s->mic_im.assign(static_cast<size_t>(mics), nullptr);
    // The running gains are indexed [band][output] but the normalised ones [output][band]. The
    // running gains start at zero, so the first block with a non-zero new weight sets the panning
    // by itself.
    s->smoothed_gains.assign(nb, std::vector<float>(no, 0.0f));
    s->output_gains.assign(no, std::vector<float>(nb, 0.0f));
    s->vbap_gains.assign(no, 0.0f);
    s->new_gains.assign(no, 0.0f);
    s->direct_re.assign(nk, 0.0f);
    s->direct_im.assign(nk, 0.0f);
    for (int h = 0; h < diffuseChannels; ++h) {
        // Channel h reads microphone h until spac_ls_mapping_setup assigns others.
        s->diffuse_mic.push_back(h);
    }
    s->peak_power.assign(nd, std::vector<float>(nk, 0.0f));
    s->mean_power.assign(nd, std::vector<float>(nk, 0.0f));
    s->binaural = binaural ? 1 : 0;
    if (binaural) {
        // The tables start as silence: direct sound is heard once a caller has filled in the gain
        // of each output for the directions.
        s->vs_gain_tables.assign(no, std::vector<float>(kSpacVsDirectionCount, 0.0f));
        s->vs_direction_count = kSpacVsDirectionCount;
        // With gain 16 and limit 1 a bin counts as an onset when its mean power is below 1/16 of
        // its peak, and steady sound stays wholly diffuse. The loudspeaker values 4 and 0.8 move
        // at least 0.2 of each bin, and more once the mean falls below 1/5 of the peak.
        s->transient_gain = 16.0f;
        s->transient_limit = 1.0f;
    } else {
        s->vs_direction_count = 0;
        s->transient_gain = 4.0f;
        s->transient_limit = 0.8f;
    }
    s->vbap_table = nullptr;
    s->horizontal_layout = 0;
    *out = s.release();
}

// Copies 32 values into each destination, which must have room for them whatever band count the
// synth uses. The direct and diffuse curves come without the array curve multiplied in.
void spac_synth_builtin_curves(int arrayKind, float* direct, float* diffuse, float* array)
{
    const float* eq = kArrayEq[arrayKind == 0 ? 0 : 1];
    std::copy(kDirectEq, kDirectEq + kSpacMaxBands, direct);
    std::copy(kDiffuseEq, kDiffuseEq + kSpacMaxBands, diffuse);
    std::copy(eq, eq + kSpacMaxBands, array);
}

void spac_synth_free(spac_synth* synth)
{
    delete synth;
}

// The synth's own free does not release this table, so this call has to come before
// spac_synth_free. It may be repeated, since the pointer is cleared.
void spac_synth_free_vbap_table(spac_synth* synth)
{
    if (!synth) {
        return;
    }
    vbap_table_free(synth->vbap_table);
    synth->vbap_table = nullptr;
}

// Maps a direction in radians to a grid with 2 degree azimuth columns and 5 degree elevation rows,
// 180 columns to a row, rounding to the nearest point. Azimuth 90 and elevation 0 degrees give
// column 45 and row 18, hence index 45 + 180 * 18 = 3285. Gain tables must be filled in this same
// order.
int spac_synth_direction_index(float azimuth, float elevation)
{
    // Directions may come from received metadata: anything outside the table takes index 0.
    if (!(azimuth > -100.0f && azimuth < 100.0f && elevation > -100.0f && elevation < 100.0f)) {
        // The test is written as a negated range so that NaN, for which each comparison is false,
        // also ends here instead of reaching the integer conversions.
        return 0;
    }
    const float a = azimuth < 0.0f ? azimuth + 2.0f * kPi : azimuth;
    // Adds half a column, 1 degree, before truncating. An azimuth of -0.5 degrees becomes 359.5,
    // then 360.5 / 2 = 180.25 and so column 180, which is column 0 again.
    int column = static_cast<int>((a + 0.017451547f) * 28.647888f);
    if (column == 180) {
        column = 0;
    }
    // Adds 90 degrees to start at the bottom and 2.5 to round: elevation 0 gives 92.5 / 5 = 18.5
    // and row 18, elevation -90 gives 0.5 and row 0. The two minus signs cancel, so the value is
    // truncated towards zero.
    const int row = -static_cast<int>(-((elevation + 1.5707964f + 0.043631487f) * 11.459156f));
    const int index = column + 180 * row;
    return index < 0 || index >= kSpacVsDirectionCount ? 0 : index;
}

// Needs the analysed and the rotated direction of each band, a weight pair per band and a diffuse
// target per channel. The band loop overwrites the output spectra, the clearing fills what no band
// reached, and the onset pass then adds to them; that order must stay, or onsets would be lost or
// added to old data. Running gains and onset powers carry over, so blocks have to arrive in
// sequence.
void spac_synth_process(spac_synth* s, const direction_table* directions, const spac_config* config,
                        const Spectrum* micSpectra, const float* newGainWeight, const float* oldGainWeight,
                        Spectrum* outputSpectra, Spectrum* diffuseSpectra, const int32_t* diffuseTarget)
{
    const int mics = s->mic_count;
    const int outputs = s->output_count;
    const int diffuse = s->diffuse_count;
    // The smaller count of synth and configuration bounds each index, since the work arrays belong
    // to one and the band and lag tables to the other.
    const int bins = std::min(s->bin_count, config->bin_count);
    const int bands = std::min(s->band_count, config->band_count);
    const int lags = config->lag_count;
    for (int i = 0; i < mics; ++i) {
        s->mic_re[static_cast<size_t>(i)] = micSpectra[i].re;
        s->mic_im[static_cast<size_t>(i)] = micSpectra[i].im;
    }
    int covered = 0; // bins below this belong to a band
    // Without its microphone panner a configuration renders nothing.
    for (int f = 0; f < bands && config->mic_panner; ++f) {
        const size_t fi = static_cast<size_t>(f);
        const int first = std::min(f == 0 ? 0 : config->band_last_bin[fi - 1] + 1, bins);
        // Bands capped at the Nyquist bin can be empty. At 16 kHz with fftSize 1024, band 25 ends
        // at bin 512, so band 26 has first 513 and last 512; its bin loops do nothing, though its
        // running gains are still updated.
        const int last = std::min(config->band_last_bin[fi], bins - 1);
        covered = std::max(covered, last + 1);

        // 1. The microphone triangle around the analysed direction.
        float g[3];
        int32_t m[3];
        // The microphones are chosen by the unrotated direction, since the capsules are fixed to
        // the array. The rotated direction serves the panning further down. The panner takes
        // degrees, the table holds radians.
        direction_panner_lookup(config->mic_panner, directions->azimuth[fi] * 180.0f / kPi,
                                directions->elevation[fi] * 180.0f / kPi, g, m);
        const float* re[3] = {s->mic_re[static_cast<size_t>(m[0])], s->mic_re[static_cast<size_t>(m[1])],
                              s->mic_re[static_cast<size_t>(m[2])]};
        const float* im[3] = {s->mic_im[static_cast<size_t>(m[0])], s->mic_im[static_cast<size_t>(m[1])],
                              s->mic_im[static_cast<size_t>(m[2])]};

        // 2. The direct signal, microphones 1 and 2 turned into phase with microphone 0.
        const bool plain = f == 0 || f == bands - 1 || last - first < 1;
        const int32_t lag[2] = {directions->lagAB[fi], directions->lagAC[fi]};
        const float* lagCos[2] = {nullptr, nullptr};
        const float* lagSin[2] = {nullptr, nullptr};
        // Lag p belongs to triangle corner p + 1, with corner 0 as the reference, so the lags must
        // have been found for the corners in this order. The first band, the last band and bands
        // of one bin or none are mixed without alignment, which the null pointers signal to the
        // bin loop.
        for (int p = 0; p < 2; ++p) {
            // A lag outside the tables (from received parameters) is left unaligned.
            if (!plain && lag[p] >= 0 && lag[p] < lags) {
                lagCos[p] = config->lag_cos[static_cast<size_t>(lag[p])].data();
                lagSin[p] = config->lag_sin[static_cast<size_t>(lag[p])].data();
            }
        }
        for (int k = first; k <= last; ++k) {
            float dRe = g[0] * re[0][k], dIm = g[0] * im[0][k];
            for (int p = 0; p < 2; ++p) {
                float xr = re[p + 1][k], xi = im[p + 1][k];
                if (lagCos[p]) {
                    // Complex product with cos + i sin of the lag's phase. A bin of 1 + 0i at a
                    // quarter turn becomes 0 + 1i; the magnitude does not change. The real part
                    // goes through r because the imaginary line still needs the old xr.
                    const float c = lagCos[p][k], sn = lagSin[p][k];
                    const float r = xr * c - xi * sn;
                    xi = xr * sn + xi * c;
                    xr = r;
                }
                dRe += g[p + 1] * xr;
                dIm += g[p + 1] * xi;
            }
            s->direct_re[static_cast<size_t>(k)] = dRe;
            s->direct_im[static_cast<size_t>(k)] = dIm;
        }

        // 3. New panning gains from the rotated direction.
        const float azimuth = directions->rotatedAzimuth[fi], elevation = directions->rotatedElevation[fi];
        if (s->binaural) {
            // The index is worked out once per band, and each output then reads its own table at
            // that entry.
            const size_t index = static_cast<size_t>(spac_synth_direction_index(azimuth, elevation));
            for (int j = 0; j < outputs; ++j) {
                s->new_gains[static_cast<size_t>(j)] = s->vs_gain_tables[static_cast<size_t>(j)][index];
            }
        } else if (s->vbap_table) {
            // A flat layout pans at elevation 0, so a raised source keeps its azimuth and is
            // placed in the plane of the loudspeakers.
            vbap_table_gains(s->vbap_table, azimuth * 180.0f / kPi,
                             s->horizontal_layout ? 0.0f : elevation * 180.0f / kPi, s->vbap_gains.data());
            std::copy(s->vbap_gains.begin(), s->vbap_gains.end(), s->new_gains.begin());
        } else {
            // With no table the running gains get nothing new; starting from zero they stay zero
            // and the direct part is silent.
            std::fill(s->new_gains.begin(), s->new_gains.end(), 0.0f);
        }

        // 4.-5. Running gains, normalised towards amplitude in the low bands and energy above.
        std::vector<float>& smoothed = s->smoothed_gains[fi];
        for (int j = 0; j < outputs; ++j) {
            const size_t ji = static_cast<size_t>(j);
            // The running gains keep the scale of the block amplitudes, so a loud block outweighs
            // the quieter ones after it. With weights 0.1 and 0.95, going from gains (1, 0)
            // towards (0, 1) gives (0.95, 0.1). A new weight of 0 shrinks the gains evenly, and
            // the normalising below restores the same panning.
            smoothed[ji] = newGainWeight[f] * s->new_gains[ji] + oldGainWeight[f] * smoothed[ji];
        }
        double norm;
        if (f < s->norm_band_count) {
            // Gains must not be negative here, because std::pow of a negative base with a
            // fractional exponent is NaN. Two running gains of 0.5 in band 0 have a norm close to
            // 1 and stay near 0.5 each, whereas the energy norm of the upper bands, 0.7071, would
            // raise them to 0.7071.
            const double p = s->norm_exponent[fi];
            float sum = 0.0f;
            for (int j = 0; j < outputs; ++j) {
                sum += static_cast<float>(std::pow(static_cast<double>(smoothed[static_cast<size_t>(j)]), p));
            }
            norm = std::pow(static_cast<double>(sum + kEpsilon), static_cast<double>(s->norm_root[fi]));
        } else {
            float sum = 0.0f;
            for (int j = 0; j < outputs; ++j) {
                sum += smoothed[static_cast<size_t>(j)] * smoothed[static_cast<size_t>(j)];
            }
            norm = std::sqrt(static_cast<double>(sum + kEpsilon));
        }
        const float reciprocal = static_cast<float>(1.0 / norm);
        for (int j = 0; j < outputs; ++j) {
            // The normalised value goes to a separate array. Writing it back into the running
            // gains would erase the amplitude scale on which the blending relies.
            s->output_gains[static_cast<size_t>(j)][fi] = smoothed[static_cast<size_t>(j)] * reciprocal;
        }

        // 3. (band gains) Direct and diffuse shares of the ratio, kept within [0, 1].
        const double psi = std::clamp(static_cast<double>(directions->directness[fi]), 0.0, 1.0);
        // Square roots make the two shares add up in power: a ratio of 0.64 gives 0.8 and 0.6
        // before equalising. The balance is neutral at 1; 1.5 would scale direct by 1.5 and
        // diffuse by 0.5, and values outside 0 to 2 would turn one of them negative.
        const float direct =
            static_cast<float>(std::sqrt(psi) * s->direct_eq[fi]) * s->band_gains[fi] * s->direct_balance;
        const float diffuseGain = static_cast<float>(std::sqrt(1.0 - psi) * s->diffuse_scale * s->diffuse_eq[fi]) *
                                  s->band_gains[fi] * (2.0f - s->direct_balance);

        // 4. Outputs.
        for (int j = 0; j < outputs; ++j) {
            const float gain = s->output_gains[static_cast<size_t>(j)][fi] * direct;
            float* outRe = outputSpectra[j].re;
            float* outIm = outputSpectra[j].im;
            for (int k = first; k <= last; ++k) {
                outRe[k] = gain * s->direct_re[static_cast<size_t>(k)];
                outIm[k] = gain * s->direct_im[static_cast<size_t>(k)];
            }
        }
        for (int h = 0; h < diffuse; ++h) {
            // The clamp matters when there are more diffuse channels than microphones: with the
            // initial numbering, the surplus channels read the last microphone.
            const size_t mic = static_cast<size_t>(std::clamp(s->diffuse_mic[static_cast<size_t>(h)], 0, mics - 1));
            const float* inRe = s->mic_re[mic];
            const float* inIm = s->mic_im[mic];
            for (int k = first; k <= last; ++k) {
                diffuseSpectra[h].re[k] = diffuseGain * inRe[k];
                diffuseSpectra[h].im[k] = diffuseGain * inIm[k];
            }
        }
    }
    // Bins above the last band (at sample rates above 48 kHz) carry nothing.
    for (int j = 0; j < outputs; ++j) {
        std::fill(outputSpectra[j].re + covered, outputSpectra[j].re + bins, 0.0f);
        std::fill(outputSpectra[j].im + covered, outputSpectra[j].im + bins, 0.0f);
    }
    // When the configuration has no panner the covered count is still 0, so this clears the whole
    // diffuse spectrum and the onset pass finds silence.
    for (int h = 0; h < diffuse; ++h) {
        std::fill(diffuseSpectra[h].re + covered, diffuseSpectra[h].re + bins, 0.0f);
        std::fill(diffuseSpectra[h].im + covered, diffuseSpectra[h].im + bins, 0.0f);
    }

    // 5. Onsets of a diffuse bin go to the channel's target undecorrelated.
    for (int h = 0; h < diffuse; ++h) {
        const int target = diffuseTarget[h];
        // With a target outside the outputs the onset share is still taken out of the diffuse
        // channel, but it is added nowhere.
        const bool hasTarget = target >= 0 && target < outputs;
        float* peak = s->peak_power[static_cast<size_t>(h)].data();
        float* mean = s->mean_power[static_cast<size_t>(h)].data();
        float* xRe = diffuseSpectra[h].re;
        float* xIm = diffuseSpectra[h].im;
        for (int k = 0; k < bins; ++k) {
            const float p = xRe[k] * xRe[k] + xIm[k] * xIm[k];
            // The peak jumps up at once and decays by 0.8145 per block. The mean follows it with
            // weights 0.9801 and 0.0199, which add up to 1, and is capped at the peak so that
            // their ratio stays within 0 to 1.
            peak[k] = std::max(0.8145f * peak[k], p);
            mean[k] = std::min(0.9801f * mean[k] + 0.019900024f * peak[k], peak[k]);
            // The share moved to the target. Power 1 after silence gives peak 1 and mean 0.0199:
            // the binaural setting moves 1 - 16 * 0.0199 = 0.68, the loudspeaker setting 0.92.
            // When the mean has caught up with the peak they move 0 and 0.2. The small term avoids
            // 0 / 0 in an empty bin.
            const float w = 1.0f - std::min(s->transient_limit, s->transient_gain * mean[k] / (peak[k] + 1e-20f));
            const float movedRe = w * xRe[k], movedIm = w * xIm[k];
            xRe[k] -= movedRe;
            xIm[k] -= movedIm;
            if (hasTarget) {
                outputSpectra[target].re[k] += movedRe;
                outputSpectra[target].im[k] += movedIm;
            }
        }
    }
}

// Builds the panning table from the configured loudspeakers, whose directions must have been set
// beforehand. Returns 0 on success and 1 if no table was made, in which case processing takes zero
// gains. The layout counts as horizontal when each elevation is within 1 degree of 0.
int spac_ls_set_layout(spac_synth* synth, const spac_config* config)
{
    const int n = config->speaker_count;
    std::vector<float> azimuths(static_cast<size_t>(n)), elevations(static_cast<size_t>(n));
    bool horizontal = true;
    for (int i = 0; i < n; ++i) {
        azimuths[static_cast<size_t>(i)] = config->speaker_azimuth[static_cast<size_t>(i)] / kPi * 180.0f;
        elevations[static_cast<size_t>(i)] = config->speaker_elevation[static_cast<size_t>(i)] / kPi * 180.0f;
        horizontal =
            horizontal && elevations[static_cast<size_t>(i)] >= -1.0f && elevations[static_cast<size_t>(i)] <= 1.0f;
    }
    // Releases the table of an earlier layout and leaves null, so a repeated call does not leak
    // and a failed one does not keep the old table.
    spac_synth_free_vbap_table(synth);
    vbap_table_create(&synth->vbap_table, azimuths.data(), elevations.data(), n, 1);
    synth->horizontal_layout = horizontal ? 1 : 0;
    return synth->vbap_table ? 0 : 1;
}

// Gives each diffuse channel a microphone and a loudspeaker that are matched by direction. It
// first fixes the target directions, then pairs microphones with them, and finally numbers the
// channels by ascending loudspeaker. Loudspeaker directions must be set before the call. Channels
// beyond the number of pairs keep their former assignment.
void spac_ls_mapping_setup(const spac_config* config, FirConvolver* convolver, spac_synth* synth)
{
    const int n = synth->diffuse_count;
    const int speakers = config->speaker_count;
    const int mics = std::min(synth->mic_count, config->mic_count);
    std::vector<float> speakerAz(static_cast<size_t>(speakers)), speakerEl(static_cast<size_t>(speakers));
    for (int i = 0; i < speakers; ++i) {
        speakerAz[static_cast<size_t>(i)] = config->speaker_azimuth[static_cast<size_t>(i)] / kPi * 180.0f;
        speakerEl[static_cast<size_t>(i)] = config->speaker_elevation[static_cast<size_t>(i)] / kPi * 180.0f;
    }
    // 1. Targets: a subset of the loudspeakers when there are fewer channels than both.
    std::vector<int32_t> chosen;
    std::vector<float> targetAz, targetEl;
    const bool subset = n < speakers && n < mics;
    if (subset) {
        // One reference direction per channel, taken from the start of the list: six channels use
        // the full ring at 60 degree spacing, four use 30, 90, 150 and -150 degrees.
        const int count = std::min(n, 12);
        std::vector<float> refAz, refEl;
        for (int i = 0; i < count; ++i) {
            refAz.push_back(kSubsetDirections[i][0]);
            refEl.push_back(kSubsetDirections[i][1]);
        }
        std::vector<float> az = speakerAz;
        std::vector<int32_t> pairs(static_cast<size_t>(count)), picked(static_cast<size_t>(count));
        direction_match(refAz.data(), refEl.data(), count, az.data(), speakerEl.data(), speakers, pairs.data(),
                        picked.data(), count);
        chosen = picked;
        // Sorted so that a higher target index also means a higher loudspeaker index. The later
        // ordering compares target indices and would otherwise not yield ascending loudspeakers.
        std::sort(chosen.begin(), chosen.end());
        for (int32_t c : chosen) {
            targetAz.push_back(speakerAz[static_cast<size_t>(c)]);
            targetEl.push_back(speakerEl[static_cast<size_t>(c)]);
        }
    } else {
        targetAz = speakerAz;
        targetEl = speakerEl;
    }
    const int targets = static_cast<int>(targetAz.size());
    // 2.-3. Microphones paired with targets.
    std::vector<float> micAz(static_cast<size_t>(config->mic_count)), micEl(micAz.size());
    spac_config_mic_directions(config, micAz.data(), micEl.data());
    // Pairs are limited by channels, targets and microphones: 8 channels, 5 loudspeakers and 8
    // microphones give 5. Two microphones are allowed up to 12 pairs, more than one per
    // microphone, so they go through their own matching function.
    const int pairs = std::min({n, targets, mics == 2 ? 12 : mics});
    if (pairs <= 0) {
        return;
    }
    std::vector<int32_t> mic(static_cast<size_t>(pairs)), target(static_cast<size_t>(pairs));
    if (mics == 2) {
        direction_match_two(micAz.data(), micEl.data(), targetAz.data(), targetEl.data(), targets, mic.data(),
                            target.data(), pairs);
    } else {
        direction_match(micAz.data(), micEl.data(), mics, targetAz.data(), targetEl.data(), targets, mic.data(),
                        target.data(), pairs);
    }
    // 4.-5. Diffuse channels numbered by ascending loudspeaker.
    std::vector<int32_t> order(static_cast<size_t>(pairs));
    // Sorts indices rather than the pairs, so that mic and target stay aligned. Targets {3, 0, 2}
    // give the order {1, 2, 0}, and channel 0 then takes pair 1 with target 0.
    sort_indices_by_key(target.data(), order.data(), pairs);
    for (int k = 0; k < pairs; ++k) {
        const size_t p = static_cast<size_t>(order[static_cast<size_t>(k)]);
        synth->diffuse_mic[static_cast<size_t>(k)] = mic[p];
        // In the subset case a target is a position in the chosen list: with loudspeakers {0, 3,
        // 5} chosen, target 1 means loudspeaker 3.
        const int32_t speaker = subset ? chosen[static_cast<size_t>(target[p])] : target[p];
        // The convolver may be null or have fewer channels than there are pairs; the microphone
        // assignment above is made either way.
        if (convolver && k < convolver->channels) {
            convolver->targetA[static_cast<size_t>(k)] = speaker;
            convolver->targetB[static_cast<size_t>(k)] = speaker;
        }
    }
}
