#pragma once

#include "core/DirectionTable.h"
#include "core/Spectrum.h"

#include <cstdint>
#include <vector>

struct lc_band_config;
inline namespace audio_dsp {
struct band_delay_decorrelator;
}

// First-order spherical harmonics (ACN W, Y, Z, X; SN3D) from a small array's sub-band spectra and
// its per-band direction and direct-to-total ratio. Per band the output covariance follows a model:
// a plane wave from the estimated direction with the direct share of the band energy, plus an
// isotropic diffuse field with the rest. Four incoherent prototypes (microphone 0, level-corrected,
// and three band-wise delayed copies) are mixed with the Cholesky factor of the normalised target.
// No lock: the SPAC-to-SH processor uses it on its audio thread.
struct spac_sh_encoder
{
    int32_t bands;
    int32_t inputs;
    int32_t subBlocks;
    band_delay_decorrelator* decorrelator;
    std::vector<float> eqGain;     // per band
    std::vector<float> forgetting; // a_b per band
    std::vector<float> levelGain;  // per band
    std::vector<float> covariance; // [band x 16 + row x 4 + column], upper triangle
    std::vector<float> mixing;     // [band x 16 + row x 4 + column], lower triangle
    // Per sub-block s: prototypeSpectra[s][channel], four channels of 133 bins.
    std::vector<Spectrum*> prototypeSpectra;
    std::vector<Spectrum> prototypeRecords;
    std::vector<float> prototypeStore;
    float work[16]; // the normalised target's upper triangle, then its Cholesky factor
};

constexpr int kSpacShChannels = 4;

// out = the encoder (eqGains: one per band of bandConfig), or null when memory runs out.
void spac_sh_encoder_create(spac_sh_encoder** out, const lc_band_config* bandConfig, const float* eqGains, int inputs);
// inputSpectra[s][microphone] and outputSpectra[s][W, Y, Z, X] for each sub-block s (the filter
// bank's arrays); parameters: azimuth, elevation (radians) and directness of each band.
void spac_sh_encoder_process(spac_sh_encoder* encoder, const lc_band_config* bandConfig, Spectrum* const* inputSpectra,
                             Spectrum* const* outputSpectra, const direction_table* parameters);
void spac_sh_encoder_free(spac_sh_encoder* encoder);
