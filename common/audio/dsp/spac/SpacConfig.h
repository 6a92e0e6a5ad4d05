#pragma once

#include "layout/DirectionPanner.h"

#include <cstdint>
#include <memory>
#include <vector>

// The SPAC configuration of one stream: array geometry, 32-band layout, microphone input order, the
// phase tables of the lag search, the loudspeaker directions and the direction panner over the
// microphones. Built in the owning processor's allocation and read-only on its audio thread after
// that (only the panner is built later, once).
struct spac_config
{
    direction_panner* mic_panner; // owned; freed by spac_config_free_panner
    std::vector<int32_t> band_last_bin;
    std::vector<float> band_centre_hz;
    std::vector<float> band_mid_hz;
    std::vector<float> mic_x, mic_y, mic_z;
    std::vector<float> speaker_azimuth, speaker_elevation; // radians
    std::vector<std::vector<float>> lag_cos, lag_sin;      // [lag index][bin], lag = index - 4 samples
    std::vector<int32_t> mic_order;                        // analysis slot of each input channel
    int32_t lag_count;
    int32_t first_pair_band;
    int32_t speaker_count;
    int32_t mic_count;
    float low_band_azimuth_offset;
    int32_t array_kind;
    std::vector<int32_t> mic_index;
    int32_t band_count;
    int32_t bin_count;
};

// *out is null for counts the tables do not hold (1 to 8 microphones, 1 to 32 bands) or that make no
// transform (fftSize below 2, sampleRate or lagCount not positive, negative speakers).
void spac_config_create(spac_config** out, int bands, int mics, int speakers, int lagCount, int fftSize, int arrayKind,
                        int sampleRate);
// Leaves the microphone panner allocated.
void spac_config_free(spac_config* config);
// 0 when the microphone panner exists afterwards, -1 otherwise.
int spac_config_compute_directions(spac_config* config);
void spac_config_free_panner(spac_config* config);
// Degrees in, radians stored; an index outside the layout is ignored.
void spac_ls_layout_set_speaker(spac_config* config, int index, float azimuthDeg, float elevationDeg);

// Microphone directions of the configuration in degrees (atan2 of y and x; of z and the horizontal
// length), as the panner and the matchers take them.
void spac_config_mic_directions(const spac_config* config, float* azimuthsDeg, float* elevationsDeg);

struct SpacConfigDeleter
{
    void operator()(spac_config* config) const
    {
        spac_config_free_panner(config);
        spac_config_free(config);
    }
};
using SpacConfigPtr = std::unique_ptr<spac_config, SpacConfigDeleter>;
