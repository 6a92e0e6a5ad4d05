/*
 * Copies the embedded tables into stages that already exist, and converts the virtual-speaker
 * directions to radians. The loaders allocate nothing, so the destination buffers must have their
 * full size beforehand. Speakers or channels beyond a table's count keep their former contents.
 * The two filter loaders copy nothing when the transform size does not match the table.
 */
#include "DspTables.h"

#include "binaural/Binauralizer.h"
#include "binaural/VlsPanner.h"
#include "core/FirConvolver.h"
#include "spac/SpacSynth.h"

#include <algorithm>

void dsp_tables_virtual_speaker_radians(float* azimuths, float* elevations)
{
    for (int s = 0; s < kVirtualSpeakerCount; ++s) {
        azimuths[s] = static_cast<float>(kVirtualSpeakerDirections[s][0] / 180.0 * 3.1415927);
        elevations[s] = static_cast<float>(kVirtualSpeakerDirections[s][1] / 180.0 * 3.1415927);
    }
}

void dsp_tables_load_hrtf(Binauralizer* binauralizer)
{
    // The copies below have a fixed length of 513 bins, so only a 1024-point transform fits.
    if (binauralizer->hrtfLeft.empty() || binauralizer->fft->size / 2 + 1 != kHrtfBins) {
        return;
    }
    const int speakers = std::min(binauralizer->speakers, kVirtualSpeakerCount);
    for (int s = 0; s < speakers; ++s) {
        const float* left = dsp_table_hrtf(s, 0);
        const float* right = dsp_table_hrtf(s, 1);
        std::copy(left, left + kHrtfBins, binauralizer->hrtfLeft[static_cast<size_t>(s)].re);
        std::copy(left + kHrtfBins, left + 2 * kHrtfBins, binauralizer->hrtfLeft[static_cast<size_t>(s)].im);
        std::copy(right, right + kHrtfBins, binauralizer->hrtfRight[static_cast<size_t>(s)].re);
        std::copy(right + kHrtfBins, right + 2 * kHrtfBins, binauralizer->hrtfRight[static_cast<size_t>(s)].im);
    }
}

void dsp_tables_load_panning_gains(VlsPanner* panner)
{
    const int speakers = std::min(panner->speakerCount, kVirtualSpeakerCount);
    const int directions = std::min(panner->directionCount, kVlsDirectionCount);
    const float* gains = dsp_table_vls_gains();
    for (int s = 0; s < speakers; ++s) {
        // Rows are always 6660 apart in the table, even if the panner holds fewer directions:
        // speaker 2 starts at 13320.
        const float* row = gains + static_cast<size_t>(s) * kVlsDirectionCount;
        std::copy(row, row + directions, panner->gainTable[static_cast<size_t>(s)].begin());
    }
}

void dsp_tables_load_spac_panning_gains(spac_synth* synth)
{
    // A synthesis without gain tables gives 0 speakers, and nothing is copied.
    const int speakers = std::min(static_cast<int>(synth->vs_gain_tables.size()), kVirtualSpeakerCount);
    const float* gains = dsp_table_vls_gains();
    for (int s = 0; s < speakers; ++s) {
        const float* row = gains + static_cast<size_t>(s) * kVlsDirectionCount;
        std::copy(row, row + kVlsDirectionCount, synth->vs_gain_tables[static_cast<size_t>(s)].begin());
    }
}

void dsp_tables_load_diffuse_filters(FirConvolver* convolver)
{
    if (convolver->size / 2 + 1 != kDiffuseFilterBins) {
        return;
    }
    // Ten channels take the first ten filters of the 12-filter set; with fourteen, the last two
    // are left untouched.
    const int setSize = convolver->channels < 9 ? 8 : 12;
    const int channels = std::min(convolver->channels, setSize);
    for (int c = 0; c < channels; ++c) {
        const float* filter = dsp_table_diffuse_filter(setSize, c);
        std::copy(filter, filter + kDiffuseFilterBins, convolver->filters[static_cast<size_t>(c)].re);
        std::copy(filter + kDiffuseFilterBins, filter + 2 * kDiffuseFilterBins,
                  convolver->filters[static_cast<size_t>(c)].im);
    }
}
