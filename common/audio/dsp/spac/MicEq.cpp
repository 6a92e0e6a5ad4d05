/*
 * Runs a fixed recursive filter over each microphone channel, sample by sample. Past inputs and
 * outputs sit in rings that persist between calls, with one write position for all channels, so
 * consecutive blocks filter as one continuous signal.
 */
#include "MicEq.h"

#include <algorithm>

inline namespace audio_dsp {

namespace {

const float kB[11] = {0.0f,          0.53332293f,   0.168895841f, 0.122714311f,   -0.285022259f, -0.384741664f,
                      -0.134748563f, -0.124966472f, 0.135288537f, -0.0152889043f, 0.057817515f};
const float kA[11] = {1.0f,          -0.109683074f, 0.0833363011f, -0.622193635f, -0.544547439f, 0.0467108376f,
                      -0.145707101f, 0.37136662f,   -0.10669113f,  0.133171186f,  -0.0426621474f};

} // namespace

void mic_eq_create(mic_eq** out, int channels, int blockSize)
{
    *out = nullptr;
    if (channels < 1 || blockSize < 1) {
        return;
    }
    auto eq = std::make_unique<mic_eq>();
    eq->channels = channels;
    eq->blockSize = blockSize;
    eq->order = 10;
    std::copy(kB, kB + 11, eq->b);
    std::copy(kA, kA + 11, eq->a);
    // Blocks shorter than the filter still need all 11 history slots.
    const size_t ring = static_cast<size_t>(std::max(blockSize, eq->order + 1));
    eq->inputRing.assign(static_cast<size_t>(channels), std::vector<float>(ring, 0.0f));
    eq->outputRing.assign(static_cast<size_t>(channels), std::vector<float>(ring, 0.0f));
    eq->position = 0;
    *out = eq.release();
}

void mic_eq_process(mic_eq* eq, const float* const* inputs, float* const* outputs)
{
    const int taps = eq->order + 1;
    int p = eq->position;
    for (int n = 0; n < eq->blockSize; ++n) {
        for (int c = 0; c < eq->channels; ++c) {
            float* x = eq->inputRing[static_cast<size_t>(c)].data();
            float* y = eq->outputRing[static_cast<size_t>(c)].data();
            // The input is stored before the output is written, which is what permits filtering in
            // place.
            x[p] = inputs[c][n];
            float v = eq->b[0] * x[p];
            for (int k = 1; k <= eq->order; ++k) {
                const int i = (p + k) % taps; // the sample k steps back
                v -= eq->a[k] * y[i];
                v += eq->b[k] * x[i];
            }
            y[p] = v;
            outputs[c][n] = v;
        }
        // The position moves downwards, and only after all channels have used it. From 0 it goes
        // to 10, where k = 1 finds the previous sample at (10 + 1) % 11 = 0.
        p = p == 0 ? taps - 1 : p - 1;
    }
    eq->position = p;
}

void mic_eq_free(mic_eq* eq)
{
    delete eq;
}

} // namespace audio_dsp
