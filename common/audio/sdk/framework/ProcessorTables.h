#pragma once

#include "core/Spectrum.h"

// Loaders of the built-in tables the binaural and SPAC renderers share, copied from the tables the DSP
// library embeds: the head-related spectra of the 36 virtual loudspeakers with their directions, the
// virtual-loudspeaker panning gains over the direction grid, and the decorrelation filters of the
// diffuse channels. Counts beyond the tables are left as they were.

// left[s], right[s]: bins of ear spectra; azimuths and elevations in radians, count entries each.
void loadHrtfTable(Spectrum* left, Spectrum* right, int bins, int count, float* azimuths, float* elevations);
// rows[s]: directions gains of virtual loudspeaker s.
void loadPanningGains(float* const* rows, int count, int directions);
// filters[c] of channel c, bins each; the 8-filter set below 9 channels, the 12-filter set otherwise.
void loadDiffuseFilters(Spectrum* filters, int bins, int channels);
