#pragma once

// The two-channel counterpart of the small-array SPAC encoder: undoes per-band time differences
// between two channels and forms their mid and side spectra, with the framing, overlap-add synthesis
// and the conversion of band lags into direction indices. Plain functions over caller-owned buffers;
// they allocate nothing and keep nothing but the histories they are given. One thread per set of
// buffers.

#include "core/MixedRadixFft.h"
#include "core/Spectrum.h"

#include <cstdint>
#include <memory>
#include <vector>

// Generic names of the library get a linkage of their own (see core/Spectrum.h).
inline namespace audio_dsp {

// Alignment phasors e^(-j 2 pi k j lagStep / 2048) for lags j = 0 .. 40 and bins k = 1 .. bins.
struct spac_alignment_tables
{
    int32_t bins;
    float lagStep;
    std::vector<float> cos, sin; // index j x bins + k - 1
};

// Null for a lag step that is not positive or a bin count below 1.
void alignment_tables_create(spac_alignment_tables** out, float lagStep, int bins);
void alignment_tables_free(spac_alignment_tables* tables);

struct AlignmentTablesDeleter
{
    void operator()(spac_alignment_tables* tables) const { alignment_tables_free(tables); }
};
using AlignmentTablesPtr = std::unique_ptr<spac_alignment_tables, AlignmentTablesDeleter>;

// The analysis or synthesis window (pad + 2 hop samples are read, window[0 .. 2 hop - 1]) and the
// transform of fftSize points (at least pad + 2 hop).
struct spac_frame_transform
{
    const float* window;
    mixed_radix_fft* fft;
};

// frame = [pad zeros, history x window[0 .. hop - 1], block x window[hop .. 2 hop - 1]]; the history
// becomes the block.
void frame_window(const float* block, float* frame, float* history, const float* window, int hop, int pad);
// Window and overlap-add of a time-domain frame: output = frame[pad ..] x window x scale + history over
// hop samples; history = the next hop samples likewise.
void frame_overlap_add(float* frame, float* output, float* history, const float* window, float scale, int hop, int pad);
// Per channel: the upper half of the spectrum (fftSize bins) rebuilt as the mirror of the lower half,
// the inverse transform, then frame_overlap_add with 1 / fftSize. frame: fftSize samples of work space.
void frames_ifft_overlap_add(Spectrum* spectra, spac_frame_transform transform, float* const* outputs,
                             float* const* histories, int hop, int pad, int fftSize, int channels, float* frame);

// Per band b of [firstBand, endBand) whose lag d is not 100: channel 1 (d < 0) or channel 0 is rotated
// by |d| lag steps over the band's bins, by e^(+j...) with reverse 0 and e^(-j...) with reverse 1. The
// range's last band blends unrotated x weights1 + rotated x weights2 (indexed from its first bin;
// unblended when either is null). Both channels then get bins fftSize - k = conj(bin k), k = 1 .. 1023.
void spac_decoder_apply_lags(Spectrum ch1, Spectrum ch0, const int* lags, int firstBand, int endBand,
                             const int16_t* bandEdges, int reverse, const float* weights1, const float* weights2,
                             const spac_alignment_tables* tables);
void spac_decoder_apply_lags_all(Spectrum ch1, Spectrum ch0, const int* lags, const int16_t* bandEdges,
                                 const float* weights1, const float* weights2, int endBand,
                                 const spac_alignment_tables* tables);
void spac_decoder_apply_lags_range(Spectrum ch1, Spectrum ch0, const int* lags, int firstBand, int endBand,
                                   const int16_t* bandEdges, const float* weights1, const float* weights2,
                                   const spac_alignment_tables* tables);
// Frames and transforms the two channel blocks into channels (two spectra of 2048 bins), aligns them
// over bands 0 .. bandCount - 1 and writes mid = (ch0 + ch1) / 2 and side = (ch0 - ch1) / 2 for bins
// 0 .. fftSize / 2. frame: fftSize samples of work space.
void spac_decoder_frame(spac_frame_transform transform, const float* const* inputs, Spectrum mid, Spectrum side,
                        float* const* histories, int hop, int pad, int fftSize, const int* lags,
                        const int16_t* bandEdges, const float* weights1, const float* weights2, int bandCount,
                        const spac_alignment_tables* tables, Spectrum* channels, float* frame);

// Direction index per band (0 .. 79 around the array, wrapped into [-20, 60]); 100 for an invalid
// band, and for every band when distance or aperture is not positive.
void lag_to_direction_index(const int* lags, const int* fronts, int* out, float aperture, int offset, float distance,
                            float soundSpeed, float sampleRate);

} // namespace audio_dsp
