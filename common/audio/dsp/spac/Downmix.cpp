/*
 * Builds two transport channels from two chosen microphones, with one real gain per band shared by
 * both so that their level and phase relation survives. Creation copies the band edges out of the
 * configuration; processing needs the band energies already measured for the same block.
 */
#include "Downmix.h"

#include "core/DirectionTable.h"
#include "spac/SpacConfig.h"

#include <algorithm>
#include <cmath>

inline namespace audio_dsp {

void downmix_create(downmix** out, const spac_config* config, int bands, int microphones, int firstMic, int secondMic)
{
    *out = nullptr;
    const int rows = 8; // the direction table's per-microphone band-energy rows
    const auto fits = [&](int mic) { return mic >= 0 && mic < microphones && mic < rows; };
    if (!config || bands < 1 || bands > static_cast<int>(config->band_last_bin.size()) || !fits(firstMic) ||
        !fits(secondMic) || firstMic == secondMic) {
        return;
    }
    auto mix = std::make_unique<downmix>();
    mix->microphones = microphones;
    mix->firstMic = firstMic;
    mix->secondMic = secondMic;
    mix->bands = bands;
    for (int b = 0; b < bands; ++b) {
        mix->bandEnd.push_back(config->band_last_bin[static_cast<size_t>(b)]);
        // Bands are contiguous: last bins 3 and 7 give the ranges 0 to 3 and 4 to 7.
        mix->bandStart.push_back(b == 0 ? 0 : mix->bandEnd[static_cast<size_t>(b) - 1] + 1);
    }
    *out = mix.release();
}

void downmix_process(const downmix* mix, const direction_table* parameters, const Spectrum* spectra,
                     Spectrum* transport)
{
    const Spectrum first = spectra[mix->firstMic], second = spectra[mix->secondMic];
    const std::vector<float>& firstEnergy = parameters->microphoneBandEnergy[static_cast<size_t>(mix->firstMic)];
    const std::vector<float>& secondEnergy = parameters->microphoneBandEnergy[static_cast<size_t>(mix->secondMic)];
    for (int b = 0; b < mix->bands; ++b) {
        const size_t i = static_cast<size_t>(b);
        // With 8 microphones of energy 1 each, (2 / 8) x 8 / 2 gives a gain of 1. If the chosen
        // two hold only 0.25 each of a total of 8, the root of 4 gives 2, the cap. The small
        // constant makes a silent band yield 0 rather than 0 / 0.
        float g = std::sqrt((2.0f / static_cast<float>(mix->microphones)) * parameters->bandEnergy[i] /
                            (secondEnergy[i] + firstEnergy[i] + 1e-12f));
        g = std::min(2.0f, g);
        for (int k = mix->bandStart[i]; k <= mix->bandEnd[i]; ++k) {
            transport[0].re[k] = g * first.re[k];
            transport[0].im[k] = g * first.im[k];
            transport[1].re[k] = g * second.re[k];
            transport[1].im[k] = g * second.im[k];
        }
    }
}

void downmix_free(downmix* mix)
{
    delete mix;
}

} // namespace audio_dsp
