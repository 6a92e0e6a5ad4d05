/*
 * Turns blocks of 1024 samples from three or four microphones into a direction and a
 * direct-to-total ratio per band. Creation looks up the array's parameters and builds the window,
 * the phasor tables and the spectrum views that later calls rely on. For each block
 * spac_encoder_process has spac_encoder_analyse frame and transform the microphones and search the
 * lags, then converts lags and correlations into angles and ratios in the direction table. Each
 * frame spans the previous and the new block, so blocks must be passed consecutively; a reset
 * starts again from silence.
 */
#include "SpacEncoder.h"

#include "core/DirectionTable.h"
#include "core/VectorOps.h"
#include "encoder/SpacEncoderDelay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kSampleSpacing = 343.0f / 48000.0f; // metres of sound per sample

// 2048 samples: 32 zeros, a 960-sample sine rise, 32 ones, then the mirror image.
void buildWindow(std::vector<float>& window)
{
    constexpr int rise = 960, lead = 32;
    window.assign(kSpacEncoderFftSize, 0.0f);
    for (int i = 0; i < rise; ++i) {
        // The half-sample offset makes the squares of window samples 1024 apart sum to 1: sin² +
        // cos² on the slopes, 0 + 1 in the flat parts. Windowing before and after a transform with
        // overlap-add therefore keeps the level constant.
        window[static_cast<size_t>(lead + i)] = static_cast<float>(std::sin(kPi / (2.0 * rise) * (i + 0.5)));
    }
    for (int n = lead + rise; n < kSpacEncoderHop; ++n) {
        window[static_cast<size_t>(n)] = 1.0f;
    }
    for (int n = 0; n < kSpacEncoderHop; ++n) {
        window[static_cast<size_t>(kSpacEncoderFftSize - 1 - n)] = window[static_cast<size_t>(n)];
    }
}

void clearHistories(spac_encoder* encoder)
{
    // Every slot is sized, including one that a three-microphone array leaves unused.
    for (std::vector<float>& h : encoder->history) {
        h.assign(kSpacEncoderHop, 0.0f);
    }
}

void buildTables(spac_encoder* encoder)
{
    const int rows = encoder->params.rotationSteps + 15;
    encoder->quarterCos.assign(static_cast<size_t>(rows) * kQuarterBins, 0.0f);
    encoder->quarterSin.assign(static_cast<size_t>(rows) * kQuarterBins, 0.0f);
    for (int r = 1; r <= rows; ++r) {
        for (int k = 0; k < kQuarterBins; ++k) {
            // Row r stands for a shift of r quarter samples. For r = 4, one sample, bin 512 gets
            // the phase -pi / 2 and sits at index 3 x 750 + 512 = 2762.
            const double phase = -2.0 * kPi * (0.25 * r) * k / kSpacEncoderFftSize;
            const size_t i = static_cast<size_t>(r - 1) * kQuarterBins + static_cast<size_t>(k);
            encoder->quarterCos[i] = static_cast<float>(std::cos(phase));
            encoder->quarterSin[i] = static_cast<float>(std::sin(phase));
        }
    }
    encoder->alignCos.assign(static_cast<size_t>(kAlignLags) * kAlignBins, 0.0f);
    encoder->alignSin.assign(static_cast<size_t>(kAlignLags) * kAlignBins, 0.0f);
    for (int j = 0; j < kAlignLags; ++j) {
        for (int k = 1; k <= kAlignBins; ++k) {
            const double phase = k * (-2.0 * kPi * j / kSpacEncoderFftSize) * encoder->params.lagStep;
            // Unlike the quarter-sample tables, this one stores the row of lag 0 and starts at bin
            // 1, so the two index formulas are not interchangeable.
            const size_t i = static_cast<size_t>(j) * kAlignBins + static_cast<size_t>(k - 1);
            encoder->alignCos[i] = static_cast<float>(std::cos(phase));
            encoder->alignSin[i] = static_cast<float>(std::sin(phase));
        }
    }
}

void failCreation()
{
    std::fputs("Unable to create SPAC encoder data\n", stderr);
}

// Windowed frame of the previous and the new hop, forward transform into the microphone's spectrum.
void frameWindowFft(spac_encoder* encoder, int m, const float* block)
{
    float* frame = encoder->frame.data();
    std::vector<float>& history = encoder->history[m];
    // The previous block has to be consumed here, before the copy below replaces it with the new
    // one.
    vec_mul(history.data(), encoder->window.data(), frame, kSpacEncoderHop);
    vec_mul(block, encoder->window.data() + kSpacEncoderHop, frame + kSpacEncoderHop, kSpacEncoderHop);
    std::copy(block, block + kSpacEncoderHop, history.begin());
    mixed_radix_fft_forward_real(encoder->fft.get(), frame, encoder->spectra[m].re, encoder->spectra[m].im);
}

// Per-bin microphone weights, and the upper half made the mirror image of the weighted lower half.
void weightAndMirror(spac_encoder* encoder, int m)
{
    const float* w = encoder->params.binWeights + static_cast<size_t>(m) * kSpacEncoderWeightBins;
    Spectrum s = encoder->spectra[m];
    // Works in place, which vec_mul permits.
    vec_mul(s.re, w, s.re, kSpacEncoderWeightBins);
    vec_mul(s.im, w, s.im, kSpacEncoderWeightBins);
    // Without this the upper half would still mirror the unweighted bins.
    for (int k = 1; k < kSpacEncoderHop; ++k) {
        s.re[kSpacEncoderFftSize - k] = s.re[k];
        s.im[kSpacEncoderFftSize - k] = -s.im[k];
    }
}

// Largest physical lag for a microphone distance, rounded to the nearest integer: 0.1 m /
// 0.0071458 m = 13.99 gives 14. The floor of 1 keeps the later division defined for the zero
// second distance of a three-microphone array.
int lagNormaliser(float distanceEff)
{
    return std::max(1, static_cast<int>(std::floor(distanceEff / kSampleSpacing + 0.5f)));
}

} // namespace

int mic_array_id_from_name(const char* deviceName)
{
    if (!deviceName) {
        return 0;
    }
    for (int id = 1; id <= kSpacEncoderArrayCount; ++id) {
        if (std::strcmp(deviceName, spac_encoder_device_name(id)) == 0) {
            return id;
        }
    }
    return 0;
}

int mic_array_check(const char* deviceName, int channels)
{
    spac_encoder_params params{};
    // An unknown or null name arrives as id 0, and it is the lookup's refusal of that id that
    // makes the check fail.
    if (!spac_encoder_params_for_id(mic_array_id_from_name(deviceName), &params)) {
        return -1;
    }
    return params.micCount == channels ? 0 : -1;
}

void spac_encoder_create(spac_encoder** out, int arrayId)
{
    *out = nullptr;
    // Owned locally until the release at the end, so each early return frees the partly built
    // encoder and leaves *out null.
    auto encoder = std::make_unique<spac_encoder>();
    if (!spac_encoder_params_for_id(arrayId, &encoder->params)) {
        failCreation();
        return;
    }
    const spac_encoder_params& p = encoder->params;
    buildWindow(encoder->window);
    clearHistories(encoder.get());
    buildTables(encoder.get());
    encoder->bandRow = static_cast<int16_t>(p.bandRow);
    encoder->edges = spac_encoder_band_edges(p.bandRow);
    // Lags count steps of lagStep samples, so at 0.5 the same spacing covers twice as many of
    // them. Doubling the distance keeps lag / normaliser unchanged: 0.1 m gives 14 at full steps
    // and 28 at half steps.
    const float doubling = p.lagStep == 0.5f ? 2.0f : 1.0f;
    encoder->pairDistanceEff = p.pairDistance * doubling;
    encoder->secondPairDistanceEff = p.micCount == 4 ? p.secondPairDistance * doubling : 0.0f;
    encoder->fft.reset(mixed_radix_fft_create(kSpacEncoderFftSize, 1));
    if (!encoder->fft || !encoder->edges) {
        failCreation();
        return;
    }
    encoder->frame.assign(kSpacEncoderFftSize, 0.0f);
    constexpr size_t spectrumCount = kSpacEncoderMaxMics + 2;
    // One block holds all spectra, one per microphone slot plus aligned and work. Spectrum i has
    // its real parts at i x 4096 and its imaginary parts 2048 further on. The views are raw
    // pointers into this vector, so it must not be resized afterwards.
    encoder->spectrumData.assign(spectrumCount * 2 * kSpacEncoderFftSize, 0.0f);
    auto spectrumAt = [&encoder](size_t i) {
        float* base = encoder->spectrumData.data() + i * 2 * kSpacEncoderFftSize;
        return Spectrum{base, base + kSpacEncoderFftSize};
    };
    for (size_t m = 0; m < kSpacEncoderMaxMics; ++m) {
        encoder->spectra[m] = spectrumAt(m);
    }
    encoder->aligned = spectrumAt(kSpacEncoderMaxMics);
    encoder->work = spectrumAt(kSpacEncoderMaxMics + 1);
    *out = encoder.release();
}

void spac_encoder_create_for_device(spac_encoder** out, const char* deviceName)
{
    spac_encoder_create(out, mic_array_id_from_name(deviceName));
}

void spac_encoder_free(spac_encoder* encoder)
{
    delete encoder;
}

void spac_encoder_analyse(spac_encoder* encoder, const float* const* micSignals, int micCount,
                          spac_encoder_analysis* analysis)
{
    // micCount is not checked here and must not exceed the microphone slots; spac_encoder_process
    // admits only 3 or 4.
    for (int m = 0; m < micCount; ++m) {
        frameWindowFft(encoder, m, micSignals[m]);
        if (encoder->params.binWeightsOn == 1) {
            weightAndMirror(encoder, m);
        }
    }
    // With three microphones these zeros stay and lead to an elevation of 0.
    std::fill(analysis->lag2, analysis->lag2 + kSpacEncoderBands, 0);
    // Has to run before the front/back step, which takes the lags and the aligned spectrum
    // produced here.
    pair_lag_analysis(encoder->spectra[2], encoder->spectra[1], analysis->lag1, encoder->aligned, analysis->shaped,
                      analysis->corr1, encoder);
    if (micCount == 4) {
        second_axis_lag_analysis(encoder->spectra, analysis->lag2, encoder);
    }
    front_back_analysis(encoder->aligned, encoder->spectra[0], analysis->lag1, analysis->front, encoder);
}

void spac_encoder_process(spac_encoder* encoder, direction_table* directions, const float* const* micSignals,
                          int micCount)
{
    if (micCount != 3 && micCount != 4) {
        return;
    }
    const spac_encoder_params& p = encoder->params;
    spac_encoder_analysis analysis;
    spac_encoder_analyse(encoder, micSignals, micCount, &analysis);
    int* lag1 = analysis.lag1;
    int* lag2 = analysis.lag2;
    const int* front = analysis.front;
    const float* corr1 = analysis.corr1;
    float centres[kSpacEncoderBands];
    // The result can be ignored: the encoder was already used above and the count is the one
    // required.
    spac_encoder_band_centres(encoder, centres, kSpacEncoderBands);
    const float d1 = static_cast<float>(lagNormaliser(encoder->pairDistanceEff));
    const float d2 = static_cast<float>(lagNormaliser(encoder->secondPairDistanceEff));
    for (int b = 0; b < kSpacEncoderBands; ++b) {
        const size_t e = static_cast<size_t>(b);
        const bool valid = lag1[b] != kSpacEncoderInvalidLag;
        // Invalid bands are skipped because a negated marker, -100, would no longer compare equal
        // to the invalid lag.
        if (p.mirrored == 1 && valid) {
            lag1[b] = -lag1[b];
            lag2[b] = -lag2[b];
        }
        float azimuth = 0.0f, elevation = 0.0f, ratio = 0.0f;
        if (valid) {
            spac_encoder_band_direction(lag1[b], lag2[b], d1, d2, front[b], &azimuth, &elevation);
            // Band 0 always keeps a ratio of 0.
            if (b > 0) {
                // sin(kappa) / kappa is the coherence that a diffuse field produces between two
                // omnidirectional microphones at this spacing. kappa needs the physical
                // pairDistance, not the doubled one.
                const double kappa = centres[b] * 6.283185308 * p.pairDistance / 340.0;
                const double s = std::sin(kappa) / kappa;
                // Maps a correlation equal to the diffuse value s to 0 and full correlation to 1:
                // s = 0.2 and a correlation of 0.6 give 0.4 / 0.8 = 0.5. The clamp catches
                // correlations below s.
                ratio = static_cast<float>(std::clamp((corr1[b] - s) / (1.0 - s), 0.0, 1.0));
            }
        }
        directions->azimuth[e] = azimuth;
        directions->elevation[e] = elevation;
        directions->directness[e] = ratio;
        directions->lagAB[e] = lag1[b];
        directions->lagAC[e] = lag2[b];
    }
}

void spac_encoder_band_direction(int lag1, int lag2, float d1, float d2, int front, float* azimuth, float* elevation)
{
    const float pi = 3.1415927f;
    // The normalised lags are two components of a unit vector. Lag 7 of 14 with no second lag
    // gives y = 0.5, z = 0 and x = 0.866: an azimuth of 30 degrees in front, or 150 behind.
    const float y = static_cast<float>(lag1) / d1;
    const float z = static_cast<float>(lag2) / d2;
    // Measured lags can put y and z outside the unit sphere; x is then held at 0 instead of
    // becoming NaN.
    const float x = std::sqrt(std::max(0.0f, 1.0f - y * y - z * z));
    float az = std::atan2(y, x);
    if (front == 0) {
        az = az < 0.0f ? -pi - az : pi - az;
    }
    *azimuth = az;
    *elevation = std::atan2(z, std::sqrt(x * x + y * y));
}

int spac_encoder_band_centres(const spac_encoder* encoder, float* out, int count)
{
    if (!encoder || count != kSpacEncoderBands) {
        return -1;
    }
    const int16_t* e = encoder->edges;
    for (int j = 0; j < kSpacEncoderBands; ++j) {
        // The last band ends at bin 1024 whatever the edge row says. Edges 10 and 14 give a centre
        // of 12 bins x 23.4375 Hz = 281.25 Hz.
        const float u = j < kSpacEncoderBands - 1 ? e[j + 1] : kSpacEncoderHop;
        out[j] = (e[j] + u) / 2.0f / kSpacEncoderFftSize * 48000.0f;
    }
    return 0;
}

int spac_encoder_band_upper_edges(const spac_encoder* encoder, float* out, int count)
{
    if (!encoder || count != kSpacEncoderBands) {
        return -1;
    }
    const int16_t* e = encoder->edges;
    for (int j = 0; j < kSpacEncoderBands; ++j) {
        const float u = j < kSpacEncoderBands - 1 ? e[j + 1] : kSpacEncoderHop;
        // Half a bin below the next band's first bin, so an upper edge of 14 becomes 13.5 bins,
        // about 316.4 Hz.
        out[j] = (u - 0.5f) / kSpacEncoderFftSize * 48000.0f;
    }
    return 0;
}

int spac_encoder_eq_for_frequencies(const spac_encoder* encoder, float* out, const float* frequencies, int count)
{
    if (!encoder || count != kSpacEncoderBands) {
        return -1;
    }
    const float* f = kSpacEncoderEqFrequencies;
    const float* g = encoder->params.eqGains;
    for (int j = 0; j < count; ++j) {
        const float v = frequencies[j];
        // Both tables are read from index 1 to kSpacEncoderEqPoints. Outside that range of
        // frequencies the end gains are held rather than extrapolated.
        if (v <= f[1]) {
            out[j] = g[1];
            continue;
        }
        if (v >= f[kSpacEncoderEqPoints]) {
            out[j] = g[kSpacEncoderEqPoints];
            continue;
        }
        int i = 1;
        // The search relies on ascending frequencies and stops at the last interval at the latest,
        // which keeps i + 1 inside the table.
        while (i < kSpacEncoderEqPoints - 1 && !(f[i] < v && v <= f[i + 1])) {
            ++i;
        }
        const float t = (v - f[i]) / (f[i + 1] - f[i]);
        // Linear in frequency: 175 Hz between points at 100 and 200 Hz has t = 0.75, so gains of 1
        // and 2 give 1.75.
        out[j] = (1.0f - t) * g[i] + t * g[i + 1];
    }
    return 0;
}

int spac_encoder_mic_positions(const spac_encoder* encoder, float* azimuths, float* elevations, float* radii, int count)
{
    // A count below the microphone count is allowed and yields the first entries.
    if (!encoder || count < 0 || count > encoder->params.micCount) {
        return -1;
    }
    std::copy(encoder->params.micAzimuths, encoder->params.micAzimuths + count, azimuths);
    std::copy(encoder->params.micElevations, encoder->params.micElevations + count, elevations);
    std::copy(encoder->params.micRadii, encoder->params.micRadii + count, radii);
    return 0;
}

int spac_encoder_mic_count(const spac_encoder* encoder)
{
    return encoder ? encoder->params.micCount : -1;
}

int spac_encoder_input_count(const spac_encoder* encoder)
{
    // A null encoder reads as 0 inputs here, whereas spac_encoder_mic_count reports -1.
    return encoder ? encoder->params.micCount : 0;
}

void spac_encoder_reset(spac_encoder* encoder, int flag)
{
    // A flag of 0x10000 has no low bits set and does nothing, while 0x10001 resets.
    if (!encoder || (flag & 0xffff) == 0) {
        return;
    }
    buildWindow(encoder->window);
    // The next frame then starts from silence, while the parameters and phasor tables from
    // creation are kept.
    clearHistories(encoder);
}
