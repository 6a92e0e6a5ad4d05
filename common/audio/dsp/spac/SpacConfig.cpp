/*
 * Builds a stream's geometry, band limits and lag phase tables in one call, and leaves the
 * loudspeaker directions and the microphone panner to separate steps. The directions start at zero
 * and the panner at null, so both steps have to come before the code that uses them. The panner is
 * owned apart from the rest and must be freed before the configuration, as the deleter does.
 */
#include "SpacConfig.h"

#include "SpacArrayTables.h"

#include <algorithm>
#include <cmath>
#include <memory>

void spac_config_create(spac_config** out, int bands, int mics, int speakers, int lagCount, int fftSize, int arrayKind,
                        int sampleRate)
{
    *out = nullptr;
    if (bands < 1 || bands > kSpacMaxBands || mics < 1 || mics > kSpacMaxMics || speakers < 0 || lagCount < 1 ||
        fftSize < 2 || sampleRate <= 0) {
        return;
    }
    auto config = std::make_unique<spac_config>();
    config->lag_count = lagCount;
    config->mic_count = mics;
    config->array_kind = arrayKind;
    config->first_pair_band = 5;
    config->speaker_count = speakers;
    config->band_count = bands;
    const int bins = fftSize / 2 + 1;
    config->bin_count = bins;
    for (int b = 0; b < bands; ++b) {
        // Truncation gives the band's last bin, inclusive: at 48 kHz with fftSize 1024, 70 Hz is
        // 1.49 and so bin 1, and 117 Hz is 2.496 and so bin 2, which leaves band 1 a single bin.
        const int last =
            static_cast<int>(kSpacBandUpperHz[b] / static_cast<float>(sampleRate) * static_cast<float>(fftSize));
        // Below 48 kHz the upper bands would reach past the Nyquist bin.
        config->band_last_bin.push_back(std::min(last, bins - 1));
        config->band_centre_hz.push_back(kSpacBandCentreHz[b]);
        // Midpoint between the band's limits, 93.5 Hz for band 1; band 0 has no lower neighbour
        // and takes 0.
        config->band_mid_hz.push_back(b == 0 ? 0.0f : (kSpacBandUpperHz[b - 1] + kSpacBandUpperHz[b]) * 0.5f);
    }
    const float(*positions)[3] = spac_array_positions(arrayKind);
    const int* order = spac_array_mic_order(arrayKind);
    for (int i = 0; i < mics; ++i) {
        config->mic_x.push_back(positions[i][0]);
        config->mic_y.push_back(positions[i][1]);
        config->mic_z.push_back(positions[i][2]);
        config->mic_order.push_back(order[i]);
        config->mic_index.push_back(i);
    }
    config->speaker_azimuth.assign(static_cast<size_t>(speakers), 0.0f);
    config->speaker_elevation.assign(static_cast<size_t>(speakers), 0.0f);
    const float step = static_cast<float>(2.0 * 3.141592653589793 / fftSize);
    config->lag_cos.assign(static_cast<size_t>(lagCount), std::vector<float>(static_cast<size_t>(bins)));
    config->lag_sin.assign(static_cast<size_t>(lagCount), std::vector<float>(static_cast<size_t>(bins)));
    for (int j = 0; j < lagCount; ++j) {
        for (int k = 0; k < bins; ++k) {
            // The lag in samples is j - 4, so index 4 means no shift. With fftSize 1024, index 5
            // at bin 256 gives a quarter turn: cosine 0, sine 1.
            const float phase = (static_cast<float>(j - 4) * step) * static_cast<float>(k);
            config->lag_cos[static_cast<size_t>(j)][static_cast<size_t>(k)] =
                static_cast<float>(std::cos(static_cast<double>(phase)));
            config->lag_sin[static_cast<size_t>(j)][static_cast<size_t>(k)] =
                static_cast<float>(std::sin(static_cast<double>(phase)));
        }
    }
    config->mic_panner = nullptr;
    // Radians: minus 45 degrees for the rings, none for the cube.
    config->low_band_azimuth_offset = arrayKind == 0 ? -3.1415927f / 4.0f : 0.0f;
    *out = config.release();
}

void spac_config_free(spac_config* config)
{
    delete config;
}

void spac_config_mic_directions(const spac_config* config, float* azimuthsDeg, float* elevationsDeg)
{
    for (int i = 0; i < config->mic_count; ++i) {
        const size_t k = static_cast<size_t>(i);
        const float x = config->mic_x[k], y = config->mic_y[k], z = config->mic_z[k];
        const float azimuth = std::atan2(y, x);
        // Slot 0 of the rings, (1, 0, -0.7071), gives azimuth 0 and elevation -35.3 degrees. The
        // vector's length cancels out, so the positions need not be unit vectors.
        const float elevation = std::atan2(z, std::sqrt(x * x + y * y));
        azimuthsDeg[i] = azimuth / 3.1415927f * 180.0f;
        elevationsDeg[i] = elevation / 3.1415927f * 180.0f;
    }
}

int spac_config_compute_directions(spac_config* config)
{
    if (!config) {
        return -1;
    }
    std::vector<float> azimuths(static_cast<size_t>(config->mic_count)), elevations(azimuths.size());
    spac_config_mic_directions(config, azimuths.data(), elevations.data());
    // Frees an earlier panner so that a repeated call does not leak it. The null set next is what
    // the return value sees if creation stores nothing.
    direction_panner_free(config->mic_panner);
    config->mic_panner = nullptr;
    direction_panner_create(&config->mic_panner, azimuths.data(), elevations.data(), config->mic_count);
    return config->mic_panner ? 0 : -1;
}

void spac_config_free_panner(spac_config* config)
{
    if (!config) {
        return;
    }
    direction_panner_free(config->mic_panner);
    config->mic_panner = nullptr;
}

void spac_ls_layout_set_speaker(spac_config* config, int index, float azimuthDeg, float elevationDeg)
{
    if (index < 0 || index >= config->speaker_count) {
        return;
    }
    config->speaker_azimuth[static_cast<size_t>(index)] = azimuthDeg / 180.0f * 3.1415927f;
    config->speaker_elevation[static_cast<size_t>(index)] = elevationDeg / 180.0f * 3.1415927f;
}
