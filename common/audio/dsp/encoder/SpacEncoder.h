#pragma once

#include "core/MixedRadixFft.h"
#include "core/Spectrum.h"
#include "encoder/SpacEncoderArrays.h"

#include <cstdint>
#include <memory>
#include <vector>

struct direction_table;

constexpr int kSpacEncoderFftSize = 2048;
constexpr int kSpacEncoderHop = 1024;
constexpr int kSpacEncoderInvalidLag = 100;

// Spatial parameters of a three- or four-microphone array from the time differences of its
// microphone pairs: per band a direction and a direct-to-total ratio, at 48 kHz. Used by one thread at
// a time (its processor's audio thread); the transform's state is the encoder's own, so different
// encoders may process on different threads at once.
struct spac_encoder
{
    spac_encoder_params params;
    std::vector<float> history[kSpacEncoderMaxMics]; // the previous hop of each microphone
    std::vector<float> window;                       // 2048 samples
    MixedRadixFftPtr fft;                            // 2048 points
    int16_t bandRow;
    const int16_t* edges; // the band-edge row: 33 bins
    float pairDistanceEff;
    float secondPairDistanceEff;
    // Quarter-sample phasors e^(-j 2 pi (r / 4) k / 2048): row r - 1 for r = 1 .. rotationSteps + 15,
    // bins 0 .. 749.
    std::vector<float> quarterCos, quarterSin;
    // Alignment phasors: row j = 0 .. 40, bins 1 .. 99 at index j x 99 + k - 1, of k (-2 pi j / 2048) lagStep.
    std::vector<float> alignCos, alignSin;
    // Work buffers of one block: the frame, the microphone spectra, the aligned pair average and the
    // cross-spectrum of the searches (2048 bins each).
    std::vector<float> frame;
    std::vector<float> spectrumData; // (micCount + 2) x 2 x 2048
    Spectrum spectra[kSpacEncoderMaxMics];
    Spectrum aligned;
    Spectrum work;
};

constexpr int kQuarterBins = 750;
constexpr int kAlignLags = 41;
constexpr int kAlignBins = 99;

// The id 1..19 of a built-in device name (exact, case-sensitive), 0 for any other name or null.
int mic_array_id_from_name(const char* deviceName);
// 0 when the name is known and channels is its array's microphone count, -1 otherwise.
int mic_array_check(const char* deviceName, int channels);

// *out = a new encoder, or null (with "Unable to create SPAC encoder data\n" on stderr) for an id
// outside 1..19 or a failed allocation.
void spac_encoder_create(spac_encoder** out, int arrayId);
void spac_encoder_create_for_device(spac_encoder** out, const char* deviceName);
void spac_encoder_free(spac_encoder* encoder);
// micSignals[m]: 1024 new samples of microphone m; micCount 3 or 4 (anything else writes nothing).
// Writes azimuth, elevation, directness and the two lag rows of 32 entries of directions.
void spac_encoder_process(spac_encoder* encoder, direction_table* directions, const float* const* micSignals,
                          int micCount);
// The raw analysis of one block: main-pair lags (100 for invalid bands), second-pair lags (0 with
// three microphones), front flags, main-pair correlations and the shaped ratio codes, per band.
struct spac_encoder_analysis
{
    int lag1[kSpacEncoderBands];
    int lag2[kSpacEncoderBands];
    int front[kSpacEncoderBands];
    float corr1[kSpacEncoderBands];
    float shaped[kSpacEncoderBands];
};
// Frames, transforms and analyses one block of micCount (3 or 4) microphones.
void spac_encoder_analyse(spac_encoder* encoder, const float* const* micSignals, int micCount,
                          spac_encoder_analysis* analysis);
// Direction of one band from its main- and second-pair lags, their normalisers (the largest physical
// lags) and the front flag (0: behind, the azimuth mirrored about the left-right axis); radians.
void spac_encoder_band_direction(int lag1, int lag2, float d1, float d2, int front, float* azimuth, float* elevation);
// Getters: -1 for a null encoder or a count other than 32 (output untouched), else 0.
int spac_encoder_band_centres(const spac_encoder* encoder, float* out, int count);
int spac_encoder_band_upper_edges(const spac_encoder* encoder, float* out, int count);
int spac_encoder_eq_for_frequencies(const spac_encoder* encoder, float* out, const float* frequencies, int count);
// count 0 .. micCount values of each position array; -1 for a null encoder or a larger count.
int spac_encoder_mic_positions(const spac_encoder* encoder, float* azimuths, float* elevations, float* radii,
                               int count);
int spac_encoder_mic_count(const spac_encoder* encoder);
int spac_encoder_input_count(const spac_encoder* encoder);
// A flag with any of its low 16 bits set rebuilds the window and clears the histories.
void spac_encoder_reset(spac_encoder* encoder, int flag);

struct SpacEncoderDeleter
{
    void operator()(spac_encoder* encoder) const { spac_encoder_free(encoder); }
};
using SpacEncoderPtr = std::unique_ptr<spac_encoder, SpacEncoderDeleter>;
