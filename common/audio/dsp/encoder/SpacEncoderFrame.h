#pragma once

// The compact byte form of one block's raw analysis by the small-array SPAC encoder: 384 bytes,
// little-endian: 32 int32 front flags, 32 int32 main-pair lags (100 for an invalid band, before any
// mirroring), 32 float32 shaped ratio codes. The frame carries no array parameters: a receiver needs
// the array's band-edge row, lag step and distances from elsewhere.

#include <cstddef>
#include <cstdint>

struct spac_encoder;

constexpr int kSpacEncoderFrameBytes = 384;

int spac_encoder_frame_bytes();
// Analyse one block (microphones given in the order 2, 1, 0 [, 3]) and write its frame into buffer of
// size bytes. Returns the last section's bytes: 128 when the whole frame fit, 0 when the codes did not
// (a section that does not fit is skipped and the next one tried at the same position).
int spac_encoder_encode_frame_3(const float* mic2, const float* mic1, const float* mic0, uint8_t* buffer, size_t size,
                                spac_encoder* encoder);
int spac_encoder_encode_frame_4(const float* mic2, const float* mic1, const float* mic0, const float* mic3,
                                uint8_t* buffer, size_t size, spac_encoder* encoder);
