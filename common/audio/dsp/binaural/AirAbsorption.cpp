/*
 * Dulls distant sources by multiplying their spectra in place with gain curves tabulated per metre
 * at creation, so processing only picks a curve, and the spectra must have the bin count the table
 * was built for.
 */
#include "AirAbsorption.h"

#include "core/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <memory>

void air_absorption_create(AirAbsorption** out, int fftSize, int sampleRate)
{
    auto air = std::make_unique<AirAbsorption>();
    air->fftSize = fftSize;
    const int bins = fftSize / 2 + 1;
    air->curves.assign(100, std::vector<float>(static_cast<size_t>(bins), 1.0f));
    for (int m = 10; m < 100; ++m) {
        for (int k = 0; k < bins; ++k) {
            const float f = static_cast<float>(k) / static_cast<float>(fftSize) * static_cast<float>(sampleRate);
            const float alpha = (f * 1.397739e-6f) * f + f * 0.0017093407f + 0.75293523f;
            // Only the distance beyond 10 m counts, with alpha in dB per kilometre: at 1 kHz alpha
            // is about 3.86, so 60 m loses 0.193 dB, a gain of 0.978.
            const float db = alpha * static_cast<float>(m - 10) / 1000.0f;
            air->curves[static_cast<size_t>(m)][static_cast<size_t>(k)] = std::pow(10.0f, -db / 20.0f);
        }
    }
    *out = air.release();
}

void air_absorption_process(const AirAbsorption* air, Spectrum* spectra, const float* distance,
                            const uint8_t* distanceModel, int sourceCount)
{
    const int bins = air->fftSize / 2 + 1;
    for (int i = 0; i < sourceCount; ++i) {
        // Written as a negated comparison so that a NaN distance is skipped too.
        if (!distanceModel[i] || !(distance[i] > 10.0f)) {
            continue;
        }
        // Beyond 99.5 m (infinity included) the last curve holds.
        const float rounded = std::min(distance[i] + 0.5f, 99.0f);
        // The limit above comes before this cast, since converting infinity to int is undefined.
        const int m = std::clamp(static_cast<int>(rounded), 0, 99);
        const float* curve = air->curves[static_cast<size_t>(m)].data();
        vec_mul(spectra[i].re, curve, spectra[i].re, bins);
        vec_mul(spectra[i].im, curve, spectra[i].im, bins);
    }
}

void air_absorption_free(AirAbsorption* air)
{
    delete air;
}
