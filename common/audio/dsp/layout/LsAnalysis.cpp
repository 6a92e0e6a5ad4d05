/*
 * Renders loudspeaker channels onto a fixed set of microphone directions by fast convolution.
 * Creation finds the angle between each channel and each microphone and stores it as an index into
 * a response table. Processing transforms each input block once, sums its products with the
 * responses per microphone, and transforms the sums back with overlap-add. The overlap carries
 * over between calls, so blocks must arrive in order and one record serves one stream.
 */
#include "LsAnalysis.h"

#include "core/VectorOps.h"
#include "tables/DspTables.h"

#include <algorithm>
#include <cmath>

inline namespace audio_dsp {

// Corners of a cube, scaled to a length of about 1; the order is also the order of the outputs.
const float kLsAnalysisMicVectors[kLsAnalysisMics][3] = {{0.5774f, 0.5774f, -0.5774f},   {-0.5774f, 0.5774f, -0.5774f},
                                                         {-0.5774f, -0.5774f, -0.5774f}, {0.5774f, -0.5774f, -0.5774f},
                                                         {0.5774f, 0.5774f, 0.5774f},    {-0.5774f, 0.5774f, 0.5774f},
                                                         {-0.5774f, -0.5774f, 0.5774f},  {0.5774f, -0.5774f, 0.5774f}};

// The azimuths and elevations are in radians. On failure *out stays null.
void ls_analysis_create(ls_analysis** out, int channels, const float* azimuths, const float* elevations, int blockSize)
{
    *out = nullptr;
    if (blockSize != kLsAnalysisBlock || channels < 1) {
        return;
    }
    // The record first: it owns the plan from the moment the plan exists.
    auto a = std::make_unique<ls_analysis>();
    fft_plan* plan = nullptr;
    fft_create(&plan, 2 * kLsAnalysisBlock, 1);
    if (!plan) {
        return;
    }
    a->fft.reset(plan);
    a->channels = channels;
    const size_t bins = kLsResponseBins;
    a->micRe.assign(kLsAnalysisMics, std::vector<float>(bins, 0.0f));
    a->micIm.assign(kLsAnalysisMics, std::vector<float>(bins, 0.0f));
    a->inputRe.assign(bins, 0.0f);
    a->inputIm.assign(bins, 0.0f);
    a->overlap.assign(kLsAnalysisMics, std::vector<float>(kLsAnalysisBlock, 0.0f));
    a->time.assign(2 * kLsAnalysisBlock, 0.0f);
    a->scale = 1.0f / (2 * kLsAnalysisBlock);
    a->responses = dsp_table_ls_responses();
    a->scratch.assign(bins, 0.0f);
    const double pi = 3.14159265358979323846;
    for (int c = 0; c < channels; ++c) {
        const double az = azimuths[c], el = elevations[c];
        for (int m = 0; m < kLsAnalysisMics; ++m) {
            const float* v = kLsAnalysisMicVectors[m];
            // The rounded vectors are slightly longer than 1, so a channel aimed at a corner gives
            // about 1.0001; without the clamp acos would return NaN.
            const double d = std::clamp(std::cos(az) * std::cos(el) * v[0] + std::sin(az) * std::cos(el) * v[1] +
                                            std::sin(el) * v[2],
                                        -1.0, 1.0);
            // Rounded to whole degrees and stored channel by channel: a channel straight ahead is
            // 54.7 degrees from microphone 0, which gives index 55.
            a->angleIndex.push_back(static_cast<int32_t>(std::acos(d) * 180.0 / pi + 0.5));
        }
    }
    *out = a.release();
}

void ls_analysis_process(ls_analysis* a, const float* const* inputs, float* const* outputs)
{
    constexpr int bins = kLsResponseBins, n = kLsAnalysisBlock;
    // The spectra are sums over the channels, so they must start from zero in each block.
    for (int m = 0; m < kLsAnalysisMics; ++m) {
        std::fill(a->micRe[static_cast<size_t>(m)].begin(), a->micRe[static_cast<size_t>(m)].end(), 0.0f);
        std::fill(a->micIm[static_cast<size_t>(m)].begin(), a->micIm[static_cast<size_t>(m)].end(), 0.0f);
    }
    float* time = a->time.data();
    float* xRe = a->inputRe.data();
    float* xIm = a->inputIm.data();
    float* scratch = a->scratch.data();
    // The table holds the real parts for all angles first, then the imaginary parts in the same
    // order.
    const size_t imaginaryPart = static_cast<size_t>(kLsResponseAngles) * bins;
    for (int c = 0; c < a->channels; ++c) {
        std::copy(inputs[c], inputs[c] + n, time);
        // The zero half makes room for the tail of the convolution, which would otherwise wrap
        // round into the start of the block.
        std::fill(time + n, time + 2 * n, 0.0f);
        fft_forward(a->fft.get(), time, xRe, xIm);
        for (int m = 0; m < kLsAnalysisMics; ++m) {
            const size_t index = static_cast<size_t>(a->angleIndex[static_cast<size_t>(c * kLsAnalysisMics + m)]);
            const float* hRe = a->responses + index * bins;
            const float* hIm = a->responses + imaginaryPart + index * bins;
            float* re = a->micRe[static_cast<size_t>(m)].data();
            float* im = a->micIm[static_cast<size_t>(m)].data();
            vec_mul_add(xRe, hRe, re, re, bins);
            // real -= Xim Him over bins 0 .. 511; the Nyquist bin's product is left out.
            vec_mul(xIm, hIm, scratch, bins);
            scratch[bins - 1] = 0.0f;
            vec_scale_add(scratch, re, re, -1.0f, bins);
            // The imaginary part of the product: Xre Him + Xim Hre.
            vec_mul_add(xRe, hIm, im, im, bins);
            vec_mul_add(xIm, hRe, im, im, bins);
        }
    }
    for (int m = 0; m < kLsAnalysisMics; ++m) {
        // The spectrum of a real signal has no imaginary part at the Nyquist bin.
        a->micIm[static_cast<size_t>(m)][bins - 1] = 0.0f;
        fft_inverse(a->fft.get(), a->micRe[static_cast<size_t>(m)].data(), a->micIm[static_cast<size_t>(m)].data(),
                    time);
        float* overlap = a->overlap[static_cast<size_t>(m)].data();
        // The saved tail must be added before the next line replaces it with the new one.
        vec_add(overlap, time, outputs[m], n);
        std::copy(time + n, time + 2 * n, overlap);
        // The overlap is kept unscaled, so scaling after the sum treats both parts exactly once.
        vec_scale(outputs[m], outputs[m], a->scale, n);
    }
}

void ls_analysis_free(ls_analysis* analysis)
{
    delete analysis;
}

} // namespace audio_dsp
