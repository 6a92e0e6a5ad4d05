/*
 * Builds four spherical-harmonic spectra whose covariance follows a per-band model rather than the
 * array's measured one. Each block runs three passes: level microphone 0 into prototype 0 and
 * update the modelled covariance, derive the other prototypes with the decorrelator, then turn the
 * covariance into a mixing matrix and add the weighted prototypes to the outputs. Level gains,
 * covariances and mixing matrices carry over between blocks. The band layout passed to each call
 * has to match the one used at creation, which sized these arrays.
 */
#include "SpacShEncoder.h"

#include "BandDelayDecorrelator.h"
#include "core/VectorOps.h"
#include "lowcomplexity/LcBandConfig.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Caps the level correction when microphone 0 is much weaker than the average; the band's
// equaliser gain is applied after the cap.
constexpr float kMaxLevelBoost = 4.0f;
constexpr int kDecorrelatedOutputs = kSpacShChannels - 1;

// a_b = 2^(-blockSize / tau) with a half-life tau of 10^6 / centre samples, kept within 1000 ... 6000.
float forgettingFactor(float centre, int blockSize)
{
    // Centre 500 gives tau 2000, so a 512-sample block keeps 2^(-0.256), about 0.84, of the past.
    // The small offset lets centre 0 end at the upper limit instead of dividing by zero.
    const float tau = std::clamp(1.0e6f / (centre + 1.0e-5f), 1000.0f, 6000.0f);
    return std::pow(2.0f, -static_cast<float>(blockSize) / tau);
}

void build(spac_sh_encoder* e, const lc_band_config* config, const float* eqGains, int inputs)
{
    const int bands = config->bands;
    e->bands = bands;
    e->inputs = inputs;
    e->subBlocks = config->subBlocks;
    e->eqGain.assign(eqGains, eqGains + bands);
    e->forgetting.resize(static_cast<size_t>(bands));
    for (int b = 0; b < bands; ++b) {
        e->forgetting[static_cast<size_t>(b)] =
            forgettingFactor(config->centre[static_cast<size_t>(b)], config->blockSize);
    }
    e->levelGain.assign(static_cast<size_t>(bands), 1.0f);
    e->covariance.assign(static_cast<size_t>(bands * 16), 0.0f);
    // Starting from zero, the output ramps up from silence over the first block.
    e->mixing.assign(static_cast<size_t>(bands * 16), 0.0f);
    e->prototypeStore.assign(static_cast<size_t>(e->subBlocks * kSpacShChannels * 2 * kLcSpacBins), 0.0f);
    e->prototypeRecords.resize(static_cast<size_t>(e->subBlocks * kSpacShChannels));
    e->prototypeSpectra.resize(static_cast<size_t>(e->subBlocks));
    for (int s = 0; s < e->subBlocks; ++s) {
        for (int c = 0; c < kSpacShChannels; ++c) {
            const size_t i = static_cast<size_t>(s * kSpacShChannels + c);
            // Each record covers 2 x 133 floats, real parts first. Records and spectra hold raw
            // pointers into the vectors, so neither the store nor the records may be resized after
            // this loop.
            float* re = e->prototypeStore.data() + i * 2 * kLcSpacBins;
            e->prototypeRecords[i] = Spectrum{re, re + kLcSpacBins};
        }
        e->prototypeSpectra[static_cast<size_t>(s)] = e->prototypeRecords.data() + s * kSpacShChannels;
    }
    band_delay_decorrelator_create(&e->decorrelator, config, kDecorrelatedOutputs, 1);
    // Raising the same exception as a failed vector gives spac_sh_encoder_create a single clean-up
    // path.
    if (!e->decorrelator) {
        throw std::bad_alloc();
    }
}

// Band energy per microphone summed over the block's sub-blocks, averaged over the microphones; the
// energy of microphone 0 alone into mic0.
float bandEnergy(Spectrum* const* spectra, int subBlocks, int inputs, int start, int end, float* mic0)
{
    float total = 0.0f;
    for (int m = 0; m < inputs; ++m) {
        float energy = 0.0f;
        for (int s = 0; s < subBlocks; ++s) {
            const Spectrum& x = spectra[s][m];
            // Band edges are inclusive, here and in the mixing pass.
            for (int k = start; k <= end; ++k) {
                energy += x.re[k] * x.re[k] + x.im[k] * x.im[k];
            }
        }
        if (m == 0) {
            *mic0 = energy;
        }
        total += energy;
    }
    return inputs > 0 ? total / static_cast<float>(inputs) : 0.0f;
}

// The plane wave's direct share plus the isotropic rest, after forgetting the past by a.
void updateCovariance(float* c, float a, float energy, float ratio, float azimuth, float elevation)
{
    for (int i = 0; i < 16; ++i) {
        c[i] *= a;
    }
    const float diffuse = (1.0f - ratio) * energy;
    c[0] += diffuse;
    for (int i = 1; i < kSpacShChannels; ++i) {
        // Under SN3D a diffuse field gives each first-order channel a third of W's energy: energy
        // 3 with ratio 0 adds 3, 1, 1, 1 to the diagonal.
        c[i * 4 + i] += diffuse / 3.0f;
    }
    // The ratio has to lie within 0 and 1: a negative one would put a negative number under the
    // root, one above 1 would make the diffuse share negative.
    const float amplitude = std::sqrt(energy * ratio);
    const float v[4] = {amplitude, amplitude * std::cos(elevation) * std::sin(azimuth), amplitude * std::sin(elevation),
                        amplitude * std::cos(elevation) * std::cos(azimuth)};
    for (int i = 0; i < kSpacShChannels; ++i) {
        // The matrix is symmetric, and cholesky reads only the upper triangle, so the lower half
        // is never filled.
        for (int j = i; j < kSpacShChannels; ++j) {
            c[i * 4 + j] += v[i] * v[j];
        }
    }
}

// Cholesky-Banachiewicz in place: the upper triangle of w in, the lower-triangle factor out.
void cholesky(float* w)
{
    // One array is enough because step i reads row i of the upper triangle and writes column i of
    // the factor, while the terms with k < i are already finished factor entries. A 2 x 2 corner
    // of 1, 0.5, 1 becomes 1 on the diagonal, 0.5 below it and sqrt(1 - 0.25), about 0.87.
    for (int i = 0; i < kSpacShChannels; ++i) {
        for (int j = i; j < kSpacShChannels; ++j) {
            float x = w[i * 4 + j];
            for (int k = 0; k < i; ++k) {
                x -= w[i * 4 + k] * w[j * 4 + k];
            }
            if (j == i) {
                // A purely direct band has a covariance of rank one, where rounding can push x to
                // 0 or below; the floor keeps the root real and the later divisor at least 1e-6.
                w[i * 4 + i] = std::sqrt(std::max(1.0e-12f, x));
            } else {
                w[j * 4 + i] = x / w[i * 4 + i];
            }
        }
    }
}

} // namespace

void spac_sh_encoder_create(spac_sh_encoder** out, const lc_band_config* bandConfig, const float* eqGains, int inputs)
{
    *out = nullptr;
    if (!bandConfig || !eqGains || inputs < 1) {
        return;
    }
    // The braces zero the decorrelator pointer, so the clean-up after a failed build does not read
    // an indeterminate value.
    auto* e = new (std::nothrow) spac_sh_encoder{};
    if (!e) {
        return;
    }
    try {
        build(e, bandConfig, eqGains, inputs);
    } catch (const std::bad_alloc&) {
        spac_sh_encoder_free(e);
        return;
    }
    *out = e;
}

void spac_sh_encoder_process(spac_sh_encoder* e, const lc_band_config* config, Spectrum* const* inputSpectra,
                             Spectrum* const* outputSpectra, const direction_table* parameters)
{
    const int subBlocks = e->subBlocks;
    for (int s = 0; s < subBlocks; ++s) {
        for (int c = 0; c < kSpacShChannels; ++c) {
            // The last pass accumulates into the outputs, so they must start at zero; bins outside
            // the bands stay silent.
            std::memset(outputSpectra[s][c].re, 0, sizeof(float) * kLcSpacBins);
            std::memset(outputSpectra[s][c].im, 0, sizeof(float) * kLcSpacBins);
        }
    }
    for (int b = 0; b < e->bands; ++b) {
        const size_t bi = static_cast<size_t>(b);
        const int start = config->start[bi];
        const int end = config->end[bi];
        const int width = end - start + 1;
        if (width <= 0) {
            continue;
        }
        float mic0 = 0.0f;
        const float energy = bandEnergy(inputSpectra, subBlocks, e->inputs, start, end, &mic0);
        const float a = e->forgetting[bi];
        // Microphone 0 at energy 2 against a mean of 8 gives a gain of 2. In silence the small
        // offset avoids 0 / 0 and the target becomes 0.
        const float target = std::min(kMaxLevelBoost, std::sqrt(energy / (mic0 + 1.0e-15f))) * e->eqGain[bi];
        // Spreads one step of recursive smoothing over the sub-blocks: a = 0.8, old gain 1, target
        // 2 and 4 sub-blocks end at 1.2 in steps of 0.05.
        const float step =
            (a * e->levelGain[bi] + (1.0f - a) * target - e->levelGain[bi]) / static_cast<float>(subBlocks);
        for (int s = 0; s < subBlocks; ++s) {
            e->levelGain[bi] += step;
            const Spectrum& x = inputSpectra[s][0];
            const Spectrum& p = e->prototypeSpectra[static_cast<size_t>(s)][0];
            vec_scale(x.re + start, p.re + start, e->levelGain[bi], width);
            vec_scale(x.im + start, p.im + start, e->levelGain[bi], width);
        }
        updateCovariance(e->covariance.data() + bi * 16, a, energy, parameters->directness[bi], parameters->azimuth[bi],
                         parameters->elevation[bi]);
    }

    // Runs between the two band loops because it needs prototype 0 of every band and the mixing
    // needs its results; input and output are the same arrays.
    band_delay_decorrelator_process(e->decorrelator, config, e->prototypeSpectra.data(), e->prototypeSpectra.data());

    for (int b = 0; b < e->bands; ++b) {
        const size_t bi = static_cast<size_t>(b);
        const int start = config->start[bi];
        const int end = config->end[bi];
        if (end < start) {
            continue;
        }
        const float* c = e->covariance.data() + bi * 16;
        float* w = e->work;
        // Dividing by W's energy leaves only the relations between channels in the matrix, since
        // the level already sits in the prototypes.
        const float scale = 1.0f / (c[0] + 1.0e-12f);
        for (int i = 0; i < kSpacShChannels; ++i) {
            for (int j = i; j < kSpacShChannels; ++j) {
                w[i * 4 + j] = c[i * 4 + j] * scale;
            }
            // The small diagonal term keeps the matrix positive when a band is silent or fully
            // direct.
            w[i * 4 + i] += 1.0e-10f;
        }
        cholesky(w);
        float* mix = e->mixing.data() + bi * 16;
        for (int i = 0; i < kSpacShChannels; ++i) {
            // The factor is lower triangular, so output i uses prototypes 0 to i only, and W is
            // prototype 0 alone.
            for (int k = 0; k <= i; ++k) {
                // The ramp starts at the previous block's factor and reaches the new one, up to
                // rounding, in the last sub-block.
                const float d = (w[i * 4 + k] - mix[i * 4 + k]) / static_cast<float>(subBlocks);
                for (int s = 0; s < subBlocks; ++s) {
                    mix[i * 4 + k] += d;
                    const float g = mix[i * 4 + k];
                    const Spectrum& p = e->prototypeSpectra[static_cast<size_t>(s)][k];
                    const Spectrum& o = outputSpectra[s][i];
                    for (int n = start; n <= end; ++n) {
                        o.re[n] += p.re[n] * g;
                        o.im[n] += p.im[n] * g;
                    }
                }
            }
        }
    }
}

void spac_sh_encoder_free(spac_sh_encoder* encoder)
{
    if (!encoder) {
        return;
    }
    band_delay_decorrelator_free(encoder->decorrelator);
    delete encoder;
}
