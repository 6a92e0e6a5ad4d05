/*
 * Each loader clamps the requested counts to the size of the embedded table, then copies row by
 * row into memory the caller has already sized; a negative count becomes 0 and copies nothing. Row
 * offsets use the table's full width, so a shorter request gets the front of each row.
 */
#include "ProcessorTables.h"

#include "tables/DspTables.h"

#include <algorithm>

void loadHrtfTable(Spectrum* left, Spectrum* right, int bins, int count, float* azimuths, float* elevations)
{
    const int speakers = std::clamp(count, 0, kVirtualSpeakerCount);
    const int n = std::clamp(bins, 0, kHrtfBins);
    for (int s = 0; s < speakers; ++s) {
        const float* l = dsp_table_hrtf(s, 0);
        const float* r = dsp_table_hrtf(s, 1);
        std::copy(l, l + n, left[s].re);
        // Imaginary parts start kHrtfBins after the real ones whatever n is; an offset of n would
        // read real parts instead.
        std::copy(l + kHrtfBins, l + kHrtfBins + n, left[s].im);
        std::copy(r, r + n, right[s].re);
        std::copy(r + kHrtfBins, r + kHrtfBins + n, right[s].im);
    }
    // The library call takes no count, so it fills full-size locals; the caller's arrays may be
    // shorter.
    float allAzimuths[kVirtualSpeakerCount], allElevations[kVirtualSpeakerCount];
    dsp_tables_virtual_speaker_radians(allAzimuths, allElevations);
    std::copy(allAzimuths, allAzimuths + speakers, azimuths);
    std::copy(allElevations, allElevations + speakers, elevations);
}

void loadPanningGains(float* const* rows, int count, int directions)
{
    const int speakers = std::clamp(count, 0, kVirtualSpeakerCount);
    const int n = std::clamp(directions, 0, kVlsDirectionCount);
    const float* gains = dsp_table_vls_gains();
    for (int s = 0; s < speakers; ++s) {
        const float* row = gains + static_cast<size_t>(s) * kVlsDirectionCount;
        std::copy(row, row + n, rows[s]);
    }
}

void loadDiffuseFilters(Spectrum* filters, int bins, int channels)
{
    // 8 channels use the 8-filter set and 9 the 12-filter set; with 14, filters[12] and
    // filters[13] stay untouched.
    const int setSize = channels < 9 ? 8 : 12;
    const int count = std::clamp(channels, 0, setSize);
    const int n = std::clamp(bins, 0, kDiffuseFilterBins);
    for (int c = 0; c < count; ++c) {
        const float* filter = dsp_table_diffuse_filter(setSize, c);
        std::copy(filter, filter + n, filters[c].re);
        std::copy(filter + kDiffuseFilterBins, filter + kDiffuseFilterBins + n, filters[c].im);
    }
}
