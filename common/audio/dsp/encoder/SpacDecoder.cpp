/*
 * Aligns two channels by rotating the phase of their bins band by band, and turns spectra back
 * into samples by inverse transform and overlap-add. spac_decoder_frame is the analysis path: it
 * windows each block with its history, transforms it, applies the lags with reverse 0 and forms
 * the half sum and half difference. The way back is driven by the caller through
 * spac_decoder_apply_lags_range and frames_ifft_overlap_add. Blocks must come in order because the
 * histories link them, and analysis and synthesis need separate histories: one holds raw input,
 * the other a windowed output tail.
 */
#include "SpacDecoder.h"

#include "core/VectorOps.h"
#include "encoder/SpacEncoder.h"

#include <algorithm>
#include <cmath>

inline namespace audio_dsp {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kLagRows = 41;

// The phasor e^(-j 2 pi k |d| lagStep / 2048) of a bin, from the table where it reaches.
void phasor(const spac_alignment_tables* tables, int magnitude, int k, float* c, float* s)
{
    // Bins or lags outside the table, such as bin 0, are computed below with the formula that
    // filled it, so both paths agree. With 99 bins, lag 2 and bin 5 the index is 2 x 99 + 4 = 202.
    if (k >= 1 && k <= tables->bins && magnitude < kLagRows) {
        const size_t i =
            static_cast<size_t>(magnitude) * static_cast<size_t>(tables->bins) + static_cast<size_t>(k - 1);
        *c = tables->cos[i];
        *s = tables->sin[i];
        return;
    }
    const double phase = k * (-2.0 * kPi * magnitude / kSpacEncoderFftSize) * tables->lagStep;
    *c = static_cast<float>(std::cos(phase));
    *s = static_cast<float>(std::sin(phase));
}

// Restores the conjugate symmetry of a real signal's spectrum after the lower half changed. Bins 0
// and 1024 have no partner and are left alone.
void mirror(Spectrum s)
{
    for (int k = 1; k < kSpacEncoderHop; ++k) {
        s.re[kSpacEncoderFftSize - k] = s.re[k];
        s.im[kSpacEncoderFftSize - k] = -s.im[k];
    }
}

} // namespace

void alignment_tables_create(spac_alignment_tables** out, float lagStep, int bins)
{
    *out = nullptr;
    // The negated comparison also rejects a NaN lag step, which "lagStep <= 0" would let through.
    if (!(lagStep > 0.0f) || bins < 1) {
        return;
    }
    auto tables = std::make_unique<spac_alignment_tables>();
    tables->bins = bins;
    tables->lagStep = lagStep;
    tables->cos.resize(static_cast<size_t>(kLagRows) * static_cast<size_t>(bins));
    tables->sin.resize(tables->cos.size());
    for (int j = 0; j < kLagRows; ++j) {
        for (int k = 1; k <= bins; ++k) {
            const double phase = k * (-2.0 * kPi * j / kSpacEncoderFftSize) * lagStep;
            const size_t i = static_cast<size_t>(j) * static_cast<size_t>(bins) + static_cast<size_t>(k - 1);
            tables->cos[i] = static_cast<float>(std::cos(phase));
            tables->sin[i] = static_cast<float>(std::sin(phase));
        }
    }
    *out = tables.release();
}

void alignment_tables_free(spac_alignment_tables* tables)
{
    delete tables;
}

void frame_window(const float* block, float* frame, float* history, const float* window, int hop, int pad)
{
    std::fill(frame, frame + pad, 0.0f);
    vec_mul(history, window, frame + pad, hop);
    vec_mul(block, window + hop, frame + pad + hop, hop);
    // Must follow the first product, which still needs the previous block. The samples are kept
    // unwindowed because the next frame weights them with the window's first half.
    std::copy(block, block + hop, history);
}

void frame_overlap_add(float* frame, float* output, float* history, const float* window, float scale, int hop, int pad)
{
    std::fill(frame, frame + pad, 0.0f);
    float* body = frame + pad;
    vec_mul(body, window, body, 2 * hop);
    vec_scale(body, body, scale, 2 * hop);
    // The old tail completes this hop, so it has to be added before the next line replaces it with
    // the new tail.
    vec_add(body, history, output, hop);
    std::copy(body + hop, body + 2 * hop, history);
}

void frames_ifft_overlap_add(Spectrum* spectra, spac_frame_transform transform, float* const* outputs,
                             float* const* histories, int hop, int pad, int fftSize, int channels, float* frame)
{
    for (int c = 0; c < channels; ++c) {
        Spectrum s = spectra[c];
        // Only bins 0 .. fftSize / 2 of the caller's spectrum count; whatever its upper half held
        // is overwritten here.
        for (int k = 1; k < fftSize / 2; ++k) {
            s.re[fftSize - k] = s.re[k];
            s.im[fftSize - k] = -s.im[k];
        }
        mixed_radix_fft_inverse_real(transform.fft, s.re, s.im, frame, 0);
        // The transform leaves the imaginary parts negated; the caller keeps its spectrum.
        vec_scale(s.im, s.im, -1.0f, fftSize);
        frame_overlap_add(frame, outputs[c], histories[c], transform.window, 1.0f / static_cast<float>(fftSize), hop,
                          pad);
    }
}

void spac_decoder_apply_lags(Spectrum ch1, Spectrum ch0, const int* lags, int firstBand, int endBand,
                             const int16_t* bandEdges, int reverse, const float* weights1, const float* weights2,
                             const spac_alignment_tables* tables)
{
    firstBand = std::max(firstBand, 0);
    // The clamped end also decides which band is blended: an endBand of 40 makes the last built-in
    // band the blended one.
    endBand = std::min(endBand, kSpacEncoderBands);
    for (int b = firstBand; b < endBand; ++b) {
        const int d = lags[b];
        if (d == kSpacEncoderInvalidLag) {
            continue;
        }
        // Only one channel moves per band: lag -3 turns channel 1 by three steps, lag 3 turns
        // channel 0. A reverse call with the same lags picks the same channel and the opposite
        // sign, which cancels the rotation except in blended bins.
        Spectrum target = d < 0 ? ch1 : ch0;
        const int magnitude = std::abs(d);
        const bool blend = b == endBand - 1 && weights1 && weights2;
        const int first = bandEdges[b];
        // Stops at bin 1024, since the bins above it are rewritten by mirror. The edge row needs
        // endBand + 1 entries.
        const int end = std::min<int>(bandEdges[b + 1], kSpacEncoderHop + 1);
        for (int k = first; k < end; ++k) {
            float c = 1.0f, s = 0.0f;
            phasor(tables, magnitude, k, &c, &s);
            if (reverse == 0) {
                s = -s;
            }
            // Both parts are computed before either is stored, as each needs the old real and
            // imaginary values.
            const float re = target.re[k] * c - target.im[k] * s;
            const float im = target.re[k] * s + target.im[k] * c;
            if (blend) {
                const size_t w = static_cast<size_t>(k - first);
                target.re[k] = target.re[k] * weights1[w] + re * weights2[w];
                target.im[k] = target.im[k] * weights1[w] + im * weights2[w];
            } else {
                target.re[k] = re;
                target.im[k] = im;
            }
        }
    }
    mirror(ch1);
    mirror(ch0);
}

void spac_decoder_apply_lags_all(Spectrum ch1, Spectrum ch0, const int* lags, const int16_t* bandEdges,
                                 const float* weights1, const float* weights2, int endBand,
                                 const spac_alignment_tables* tables)
{
    spac_decoder_apply_lags(ch1, ch0, lags, 0, endBand, bandEdges, 0, weights1, weights2, tables);
}

void spac_decoder_apply_lags_range(Spectrum ch1, Spectrum ch0, const int* lags, int firstBand, int endBand,
                                   const int16_t* bandEdges, const float* weights1, const float* weights2,
                                   const spac_alignment_tables* tables)
{
    spac_decoder_apply_lags(ch1, ch0, lags, firstBand, endBand, bandEdges, 1, weights1, weights2, tables);
}

void spac_decoder_frame(spac_frame_transform transform, const float* const* inputs, Spectrum mid, Spectrum side,
                        float* const* histories, int hop, int pad, int fftSize, const int* lags,
                        const int16_t* bandEdges, const float* weights1, const float* weights2, int bandCount,
                        const spac_alignment_tables* tables, Spectrum* channels, float* frame)
{
    for (int c = 0; c < 2; ++c) {
        frame_window(inputs[c], frame, histories[c], transform.window, hop, pad);
        // frame_window fills only pad + 2 hop samples, and the second channel reuses the same work
        // buffer, so the remainder has to be cleared before each transform.
        std::fill(frame + pad + 2 * hop, frame + fftSize, 0.0f);
        mixed_radix_fft_forward_real(transform.fft, frame, channels[c].re, channels[c].im);
    }
    spac_decoder_apply_lags_all(channels[1], channels[0], lags, bandEdges, weights1, weights2, bandCount, tables);
    const int bins = fftSize / 2 + 1;
    for (int k = 0; k < bins; ++k) {
        // With the factor 0.5 the aligned channels come back as mid + side and mid - side.
        mid.re[k] = 0.5f * (channels[0].re[k] + channels[1].re[k]);
        mid.im[k] = 0.5f * (channels[0].im[k] + channels[1].im[k]);
        side.re[k] = 0.5f * (channels[0].re[k] - channels[1].re[k]);
        side.im[k] = 0.5f * (channels[0].im[k] - channels[1].im[k]);
    }
}

void lag_to_direction_index(const int* lags, const int* fronts, int* out, float aperture, int offset, float distance,
                            float soundSpeed, float sampleRate)
{
    // q divides by distance x aperture: without a real geometry no band has a direction.
    const bool geometry = distance > 0.0f && aperture > 0.0f && sampleRate > 0.0f;
    for (int b = 0; b < kSpacEncoderBands; ++b) {
        const int lag = lags[b];
        if (lag == kSpacEncoderInvalidLag || !geometry) {
            out[b] = kSpacEncoderInvalidLag;
            continue;
        }
        // The lag as a path difference in metres.
        const float h = soundSpeed / sampleRate * static_cast<float>(std::abs(lag));
        // Below -2 every q gives n = 20; the bound keeps the conversion to int defined.
        const float q =
            std::clamp((h * h + 2.0f * distance * h - aperture * aperture) / (2.0f * distance * aperture), -2.0f, 1.0f);
        // Steps are uniform in q, not in the angle: q = 1 gives 0, q = 0.5 gives 10, and a q of 0
        // or less ends at 20 after the clamp.
        int n = 20 - static_cast<int>(q * 20.0f + 0.5f);
        n = std::clamp(n, 0, 20);
        // The front flag and the lag's sign pick the quadrant. For n = 10 a negative lag gives 10
        // in front and -10 behind, any other lag 30 in front and 50 behind, so n lies in -20 .. 60
        // before the offset.
        if (fronts[b] <= 0) {
            n = -n;
        }
        if (lag >= 0) {
            n = 40 - n;
        }
        n += offset;
        // Indices are taken modulo 80.
        while (n > 60) {
            // For example 50 with an offset of 20 is 70 and becomes -10. The ends -20 and 60 are
            // the same direction, and both are left as they are.
            n -= 80;
        }
        while (n < -20) {
            n += 80;
        }
        out[b] = n;
    }
}

} // namespace audio_dsp
