#pragma once

#include "lowcomplexity/LcAnalysisFilterbank.h"
#include "lowcomplexity/LcBandConfig.h"
#include "lowcomplexity/LcDirections.h"
#include "lowcomplexity/LcSpacSynth.h"
#include "lowcomplexity/LcSynthesisFilterbank.h"

#include <memory>

// Owning pointers to the stages of the low-complexity SPAC renderer, shared by the processors that
// render through it.
struct LcBandConfigDeleter
{
    void operator()(lc_band_config* p) const { lc_band_config_free(p); }
};
struct LcSpacSynthDeleter
{
    void operator()(lc_spac_synth* p) const { lc_spac_synth_free(p); }
};
struct LcAnalysisDeleter
{
    void operator()(lc_analysis_filterbank* p) const { lc_analysis_filterbank_free(p); }
};
struct LcSynthesisDeleter
{
    void operator()(lc_synthesis_filterbank* p) const { lc_synthesis_filterbank_free(p); }
};
struct LcDirectionsDeleter
{
    void operator()(lc_directions* p) const { lc_directions_free(p); }
};
using LcBandConfigPtr = std::unique_ptr<lc_band_config, LcBandConfigDeleter>;
using LcSpacSynthPtr = std::unique_ptr<lc_spac_synth, LcSpacSynthDeleter>;
using LcAnalysisPtr = std::unique_ptr<lc_analysis_filterbank, LcAnalysisDeleter>;
using LcSynthesisPtr = std::unique_ptr<lc_synthesis_filterbank, LcSynthesisDeleter>;
using LcDirectionsPtr = std::unique_ptr<lc_directions, LcDirectionsDeleter>;

// The three stages of one block: analysis into transport sub-bands with their statistics, the mixing
// matrices to the ears, and synthesis of left and right (blockSize samples each).
inline void lc_render_block(lc_band_config* config, lc_analysis_filterbank* analysis, lc_spac_synth* synth,
                            lc_synthesis_filterbank* synthesis, float* const* inputs, const direction_table* parameters,
                            const int* pair, float yaw, float pitch, float roll, float* const* ears)
{
    lc_analysis_filterbank_process(analysis, config, inputs, parameters, pair);
    lc_spac_synth_process(synth, config, analysis, yaw, pitch, roll);
    lc_synthesis_filterbank_process(synthesis, config, synth->mixRe.data(), synth->mixIm.data(),
                                    lc_analysis_filterbank_output(analysis), ears);
}
