#pragma once

// Owners and the band layout shared by the SPAC-to-SH tests.

#include "ambisonics/BandDelayDecorrelator.h"
#include "ambisonics/SpacShEncoder.h"
#include "ambisonics/SpacShFilterbank.h"
#include "core/DirectionTable.h"
#include "lowcomplexity/LcBandConfig.h"

#include <cmath>
#include <memory>
#include <vector>

template <typename T, void (*Free)(T*)>
struct SpacShDeleter
{
    void operator()(T* p) const { Free(p); }
};
using BandConfigPtr = std::unique_ptr<lc_band_config, SpacShDeleter<lc_band_config, lc_band_config_free>>;
using SpacShFilterbankPtr =
    std::unique_ptr<spac_sh_filterbank, SpacShDeleter<spac_sh_filterbank, spac_sh_filterbank_free>>;
using SpacShEncoderPtr = std::unique_ptr<spac_sh_encoder, SpacShDeleter<spac_sh_encoder, spac_sh_encoder_free>>;
using BandDelayDecorrelatorPtr =
    std::unique_ptr<band_delay_decorrelator, SpacShDeleter<band_delay_decorrelator, band_delay_decorrelator_free>>;

// 32 bands at 48 kHz with upper edges from 100 Hz to 24 kHz, as a SPAC encoder lays them out; the
// lowest edges fall between the same bin centres, so a few bands are empty.
inline BandConfigPtr makeShBandConfig(int inputs, int blockSize)
{
    std::vector<float> edges;
    for (int b = 0; b < 32; ++b) {
        edges.push_back(100.0f * std::pow(240.0f, static_cast<float>(b) / 31.0f));
    }
    lc_band_config* c = nullptr;
    lc_band_config_create(&c, inputs, blockSize, 32, edges.data(), 48000.0f);
    return BandConfigPtr(c);
}

inline DirectionTablePtr makeShParameters(int bands)
{
    direction_table* t = nullptr;
    direction_table_create(&t, bands);
    return DirectionTablePtr(t);
}

inline bool emptyBand(const lc_band_config* c, int b)
{
    return c->end[static_cast<size_t>(b)] < c->start[static_cast<size_t>(b)];
}
