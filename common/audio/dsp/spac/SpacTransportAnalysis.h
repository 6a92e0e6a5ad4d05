#pragma once

#include "spac/SpacAnalyser.h"

// The synthesis side of the split SPAC chain: directions and ratios arrive as metadata, so only the
// band energies and the two lag indices per band are recomputed from the microphone spectra. The
// analyser record serves as its work state (spectrum pointers, powers, band energies, cross and norm
// arrays); nothing is kept between calls. The owning processor's thread only.

// A record of the analyser's layout without encoding table; null for no microphones (or more than
// 8), no bands or no bins.
void spac_transport_analysis_create(spac_analyser** out, int microphones, int bands, int bins, int lowBands,
                                    int lowBins);
// Band energies and lag index rows 1 and 2 into parameters; directions, ratios and the
// per-microphone rows are left as received (the microphones' band powers stay in the record). The configuration must
// have its microphone panner.
void spac_transport_analysis_process(spac_analyser* analyser, direction_table* parameters, const spac_config* config,
                                     const Spectrum* spectra);
void spac_transport_analysis_free(spac_analyser* analyser);
