#pragma once

// The library's built-in tables, made at build time by tables/generator (whose header says how each
// is made) and embedded in the library, with loaders that fill the stages that use them.

#include "VirtualSpeakerDirections.h"

struct Binauralizer;
struct FirConvolver;
struct VlsPanner;
struct spac_synth;

constexpr int kVlsDirectionCount = 6660; // 180 azimuths x 37 elevations, index = row x 180 + column
constexpr int kHrtfBins = 513;           // 1024-point transform
constexpr int kDiffuseFilterBins = 2049; // 4096-point transform

// Virtual-loudspeaker gains, speaker by speaker: 6660 consecutive gains per speaker.
const float* dsp_table_vls_gains();
// HRTF of one speaker and ear (0 left, 1 right): 513 real parts, then 513 imaginary parts.
const float* dsp_table_hrtf(int speaker, int ear);
// Diffuse filter c of the 12- or 8-filter set: 2049 real parts, then 2049 imaginary parts; null for
// another set or channel.
const float* dsp_table_diffuse_filter(int setSize, int channel);

// SPAC encoding table of an array kind (0, or the other table for any other kind): 4 layers x 8
// microphones x 32 bands, index (layer x 8 + microphone) x 32 + band.
constexpr int kSpacEncodingTableSize = 4 * 8 * 32;
const float* dsp_table_spac_encoding(int arrayKind);

// Spherical-harmonic binaural decoder filters: row ear x 4 + ACN channel (left W, Y, Z, X, then right),
// 513 bins of a 1024-point transform; 8 x 513 real parts followed by 8 x 513 imaginary parts.
constexpr int kShDecoderChannels = 4;
constexpr int kShDecoderRows = 2 * kShDecoderChannels;
constexpr int kShDecoderBins = 513;
const float* dsp_table_sh_decoder();

// Per-bin microphone weights of the small-array SPAC encoder: 4 microphones x 1024 bins.
constexpr int kSpacEncoderBinWeightSize = 4 * 1024;
const float* dsp_table_spac_encoder_bin_weights();

// Directional responses of the loudspeaker analysis's virtual microphones by angle 0 .. 180 degrees
// from the axis: 513 bins of a 1024-point transform; 181 x 513 real parts, then 181 x 513 imaginary.
constexpr int kLsResponseAngles = 181;
constexpr int kLsResponseBins = 513;
const float* dsp_table_ls_responses();

// The virtual-speaker directions in radians (degrees / 180 x pi).
void dsp_tables_virtual_speaker_radians(float* azimuths, float* elevations);
// Fill a binauralizer of 36 speakers at N = 1024, a panner of 36 speakers over 6660 directions and a
// convolver at N = 4096 (fewer than 9 channels take the 8-filter set).
void dsp_tables_load_hrtf(Binauralizer* binauralizer);
void dsp_tables_load_panning_gains(VlsPanner* panner);
// The same virtual-loudspeaker gains into a headphone SPAC synthesis.
void dsp_tables_load_spac_panning_gains(spac_synth* synth);
void dsp_tables_load_diffuse_filters(FirConvolver* convolver);
