#pragma once

// The built-in parameter sets of the small (three- and four-microphone) arrays that the SPAC encoder
// serves, with their band-edge rows, equalisation curves and device names. Ids 1 to 19.

#include <cstdint>

constexpr int kSpacEncoderArrayCount = 19;
constexpr int kSpacEncoderBands = 32;
constexpr int kSpacEncoderEqPoints = 24;
constexpr int kSpacEncoderMaxMics = 4;
constexpr int kSpacEncoderWeightBins = 1024;
constexpr int kSpacEncoderBandRows = 16;

struct spac_encoder_params
{
    int32_t rotationSteps;
    int32_t micCount;
    float pairDistance;
    float secondPairDistance;
    int32_t frontBackOffsets[6];
    int32_t offsetSignFlip;
    int32_t binWeightsOn;
    int32_t alignMode;
    float broadbandGain;
    float frontBackGain;
    int32_t alignBands;
    float lagStep;
    int32_t secondPairSwap;
    int32_t secondPairMic;
    int32_t broadbandFirstBin;
    int32_t broadbandEndBin;
    int32_t bandRow;
    float micAzimuths[kSpacEncoderMaxMics];
    float micElevations[kSpacEncoderMaxMics];
    float micRadii[kSpacEncoderMaxMics];
    int32_t mirrored;
    const float* binWeights;                 // 4 x 1024, microphone-major
    float eqGains[kSpacEncoderEqPoints + 1]; // numbered 1..24; entry 0 unused
};

// Fills params with the set of an id 1..19; false for any other id.
bool spac_encoder_params_for_id(int arrayId, spac_encoder_params* params);
// Row 0..15 of the band-edge table: 33 ascending bins of the 2048-point spectrum; null for another row.
const int16_t* spac_encoder_band_edges(int row);
// The 24 equalisation frequencies in Hz, numbered 1..24 (entry 0 unused).
extern const float kSpacEncoderEqFrequencies[kSpacEncoderEqPoints + 1];
// The device name of an id 1..19, null for another id.
const char* spac_encoder_device_name(int arrayId);
