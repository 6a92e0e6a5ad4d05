/*
 * Renders sources to two ears by adding a direct path, computed hop by hop in the sub-band domain,
 * to a reverberated mix of the sources. lc_binaural_set_direction turns a target into increments
 * that span exactly one block, so it is to be called before the block it applies to.
 * lc_binaural_process first lets the reverberator write the outputs, then moves the weights,
 * filters each source per ear and adds the synthesised hops. Weights and diffuse gains persist
 * between blocks and are the starting point of the next ramp.
 */
#include "LcBinaural.h"

#include "LcBandConstants.h"
#include "LcFilterBank.h"
#include "LcHrtfModel.h"
#include "LcReverb.h"

#include <algorithm>
#include <new>

namespace {

constexpr int kHop = 128;
constexpr int kBands = kLcBinauralBands;
constexpr float kPi = 3.1415927f;

// Bands are contiguous for one source and ear, so the process loop can take the index of band 0
// and walk on from there. Source 1, ear 0, band 5 is at 2 x 129 + 5 = 263.
size_t weightIndex(int source, int ear, int band)
{
    return (static_cast<size_t>(source) * 2 + static_cast<size_t>(ear)) * kBands + static_cast<size_t>(band);
}

// Returns false when the reverberator refuses the block size.
bool buildRenderer(LcBinaural* s, int sampleRate, int blockSize, int sources)
{
    s->sourceCount = sources;
    s->blockSize = blockSize;
    s->sampleRate = sampleRate;
    s->azimuthStep = 4.0f;
    s->elevationStep = 5.0f;
    // Created without the hybrid split, so spectra hold hop + 1 = 129 bins, which is what the
    // stores below are sized for.
    lc_filterbank_create(&s->filterBank, kHop, sources, 2, 0, 0);
    if (!s->filterBank) {
        // Thrown so that a failed create takes the same clean-up path in lc_binaural_create as a
        // failed vector allocation.
        throw std::bad_alloc();
    }
    const size_t weights = static_cast<size_t>(sources) * 2 * kBands;
    // Weights start at 1 + 0i, so the first ramp of a source leaves from unity gain, not from
    // silence.
    s->weightRe.assign(weights, 1.0f);
    s->weightIm.assign(weights, 0.0f);
    s->stepRe.assign(weights, 0.0f);
    s->stepIm.assign(weights, 0.0f);
    s->changed.assign(static_cast<size_t>(sources), 0);
    s->subInputs.assign(static_cast<size_t>(sources), nullptr);
    s->synthOut.assign(2, std::vector<float>(kHop, 0.0f));
    s->sourceBandStore.assign(static_cast<size_t>(sources) * 2 * kBands, 0.0f);
    s->sourceBands.resize(static_cast<size_t>(sources));
    for (int i = 0; i < sources; ++i) {
        float* base = s->sourceBandStore.data() + static_cast<size_t>(i) * 2 * kBands;
        // Real and imaginary parts are views into one store, which must not be resized once these
        // pointers are taken.
        s->sourceBands[static_cast<size_t>(i)] = Spectrum{base, base + kBands};
    }
    s->earBandStore.assign(4 * kBands, 0.0f);
    for (int ear = 0; ear < 2; ++ear) {
        float* base = s->earBandStore.data() + static_cast<size_t>(ear) * 2 * kBands;
        s->earBands[ear] = Spectrum{base, base + kBands};
    }
    s->inputs.assign(static_cast<size_t>(sources), nullptr);
    s->diffuseGain.assign(static_cast<size_t>(sources), 1.0f);
    s->diffuseStep.assign(static_cast<size_t>(sources), 0.0f);
    s->diffuseMix.assign(static_cast<size_t>(blockSize), 0.0f);

    std::vector<float> frequencies(kBands);
    for (int i = 0; i < kBands; ++i) {
        // The factor is 1/256, the bin spacing of a 256-point transform: at 48000 Hz, band 1 is at
        // 187.5 Hz and band 128 at 24000 Hz.
        frequencies[static_cast<size_t>(i)] = static_cast<float>(i * sampleRate) * 0.00390625f;
    }
    lc_hrtf_model_create(&s->hrtfTable, kBands, frequencies.data());
    if (!s->hrtfTable) {
        throw std::bad_alloc();
    }
    s->eq.resize(kBands);
    lc_hrtf_diffuse_eq(s->hrtfTable, kBands, frequencies.data(), s->eq.data());

    float gains[kLcCriticalBands], times[kLcCriticalBands];
    // The equalisation is read a second time at the 24 critical-band centres, to serve as the
    // start gains of the reverberation.
    lc_hrtf_diffuse_eq(s->hrtfTable, kLcCriticalBands, kLcCriticalBandHz, gains);
    for (int b = 0; b < kLcCriticalBands; ++b) {
        times[b] = kLcReverbTimesFull[b] * 0.5f;
    }
    const int status = lc_reverb_create(&s->reverb, sampleRate, kLcCriticalBands, kLcCriticalBandHz, times, gains, 1, 2,
                                        blockSize, kLcBinauralPreDelayMs, 1);
    // A zero status with no object is treated as lack of memory, while a nonzero status is a
    // refusal that the return value reports.
    if (status == 0 && !s->reverb) {
        throw std::bad_alloc();
    }
    return status == 0;
}

} // namespace

void lc_binaural_create(LcBinaural** out, int sampleRate, int blockSize, int sourceCount)
{
    *out = nullptr;
    if (sourceCount < 0 || sampleRate <= 0) {
        return;
    }
    // Value-initialised, so the pointers that a build cut short never reached are null when
    // lc_binaural_free sees them.
    auto* state = new (std::nothrow) LcBinaural{};
    if (!state) {
        return;
    }
    bool built = false;
    try {
        built = buildRenderer(state, sampleRate, blockSize, sourceCount);
    } catch (const std::bad_alloc&) {
        built = false;
    }
    if (!built) {
        lc_binaural_free(state);
        return;
    }
    *out = state;
}

void lc_binaural_set_direction(LcBinaural* s, int index, float azimuthDeg, float elevationDeg, float directGain,
                               float diffuseGain)
{
    if (index < 0 || index >= s->sourceCount) {
        return;
    }
    s->changed[static_cast<size_t>(index)] = 1;
    // The ramp leaves from the gain reached so far, not from the previous target. From 0.2 to 1.0
    // over 512 samples the step is 0.0015625.
    s->diffuseStep[static_cast<size_t>(index)] =
        (diffuseGain - s->diffuseGain[static_cast<size_t>(index)]) / static_cast<float>(s->blockSize);
    // One weight step per hop: a block of 512 gives 4 steps, so a weight going from 1.0 to 0.6
    // moves by -0.1 per hop.
    const float steps = static_cast<float>(s->blockSize / kHop);
    const float azimuth = azimuthDeg * kPi / 180.0f;
    const float elevation = elevationDeg * kPi / 180.0f;
    for (int b = 0; b < kBands; ++b) {
        float target[2][2];
        lc_hrtf_lookup(s->hrtfTable, b, azimuth, elevation, &target[0][0], &target[0][1], &target[1][0], &target[1][1]);
        // The equalisation applies to the direct sound here; the diffuse sound gets its own
        // through the reverberator's band gains.
        const float gain = directGain * s->eq[static_cast<size_t>(b)];
        for (int ear = 0; ear < 2; ++ear) {
            const size_t w = weightIndex(index, ear, b);
            s->stepRe[w] = (gain * target[ear][0] - s->weightRe[w]) / steps;
            s->stepIm[w] = (gain * target[ear][1] - s->weightIm[w]) / steps;
        }
    }
    // The band at half the sample rate stays real.
    s->stepIm[weightIndex(index, 0, kBands - 1)] = 0.0f;
    s->stepIm[weightIndex(index, 1, kBands - 1)] = 0.0f;
}

void lc_binaural_process(LcBinaural* s, const float* const* inputs, int count, float* const* outputs)
{
    // A count outside the range is limited, since the per-source arrays hold sourceCount entries.
    count = std::clamp(count, 0, s->sourceCount);
    const int n = s->blockSize;
    // Analysis then reads just the first count inputs, matching the pointers filled in below.
    s->filterBank->activeInputs = count;
    float* mix = s->diffuseMix.data();
    std::fill(mix, mix + n, 0.0f);
    for (int i = 0; i < count; ++i) {
        float gain = s->diffuseGain[static_cast<size_t>(i)];
        const float step = s->diffuseStep[static_cast<size_t>(i)];
        for (int j = 0; j < n; ++j) {
            mix[j] += gain * inputs[i][j];
            gain += step;
        }
        // Stored after the last increment, so the next block continues without a jump.
        s->diffuseGain[static_cast<size_t>(i)] = gain;
    }
    const float* send = mix;
    // Has to run before the hop loop, which adds to the outputs. The inputs are read again after
    // this call, so the output buffers must not share memory with them.
    lc_reverb_process(s->reverb, &send, outputs);

    float* synth[2] = {s->synthOut[0].data(), s->synthOut[1].data()};
    for (int off = 0; off < n; off += kHop) {
        for (int i = 0; i < count; ++i) {
            s->subInputs[static_cast<size_t>(i)] = inputs[i] + off;
        }
        lc_filterbank_analysis(s->filterBank, s->subInputs.data(), s->sourceBands.data());
        // The ears accumulate over sources, so they are cleared for each hop; with no sources,
        // silence is synthesised.
        std::fill(s->earBandStore.begin(), s->earBandStore.end(), 0.0f);
        for (int j = 0; j < count; ++j) {
            const Spectrum& in = s->sourceBands[static_cast<size_t>(j)];
            for (int ear = 0; ear < 2; ++ear) {
                const size_t w0 = weightIndex(j, ear, 0);
                float* wRe = s->weightRe.data() + w0;
                float* wIm = s->weightIm.data() + w0;
                // The step is taken before the weights are used, so the last hop of the block is
                // already rendered with the target weights.
                if (s->changed[static_cast<size_t>(j)]) {
                    const float* dRe = s->stepRe.data() + w0;
                    const float* dIm = s->stepIm.data() + w0;
                    for (int b = 0; b < kBands; ++b) {
                        wRe[b] += dRe[b];
                        wIm[b] += dIm[b];
                    }
                }
                float* outRe = s->earBands[ear].re;
                float* outIm = s->earBands[ear].im;
                for (int b = 0; b < kBands; ++b) {
                    // Complex product of weight and input band, added to the ear's sum.
                    outRe[b] += wRe[b] * in.re[b] - wIm[b] * in.im[b];
                    outIm[b] += wIm[b] * in.re[b] + wRe[b] * in.im[b];
                }
            }
        }
        lc_filterbank_synthesis(s->filterBank, s->earBands, synth);
        for (int ear = 0; ear < 2; ++ear) {
            for (int t = 0; t < kHop; ++t) {
                outputs[ear][off + t] += synth[ear][t];
            }
        }
    }
    // The weights have reached their targets, and another step would overshoot. Sources from count
    // onwards keep their flag and make their ramp when they are next rendered.
    for (int i = 0; i < count; ++i) {
        s->changed[static_cast<size_t>(i)] = 0;
    }
}

void lc_binaural_free(LcBinaural* s)
{
    if (!s) {
        return;
    }
    if (s->filterBank) {
        s->filterBank->activeInputs = s->sourceCount;
    }
    lc_filterbank_free(s->filterBank);
    lc_reverb_free(s->reverb);
    lc_hrtf_model_free(s->hrtfTable);
    delete s;
}
