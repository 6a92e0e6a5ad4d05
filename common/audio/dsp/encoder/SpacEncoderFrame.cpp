/*
 * Runs the encoder's analysis on one block and writes the front flags, lags and shaped ratio codes
 * back to back into the caller's buffer. The two entry points only put their microphone pointers
 * into index order and share one writer, which moves on by the byte count each section reports.
 */
#include "SpacEncoderFrame.h"

#include "encoder/ByteWriter.h"
#include "encoder/SpacEncoder.h"

namespace {

int writeFrame(const float* const* mics, int micCount, uint8_t* buffer, size_t size, spac_encoder* encoder)
{
    spac_encoder_analysis analysis;
    spac_encoder_analyse(encoder, mics, micCount, &analysis);
    int32_t front[kSpacEncoderBands], lags[kSpacEncoderBands];
    for (int b = 0; b < kSpacEncoderBands; ++b) {
        front[b] = analysis.front[b];
        lags[b] = analysis.lag1[b];
    }
    size_t at = write_i32_array(buffer, size, front, kSpacEncoderBands);
    at += write_i32_array(buffer + at, size - at, lags, kSpacEncoderBands);
    return static_cast<int>(write_f32_array(buffer + at, size - at, analysis.shaped, kSpacEncoderBands));
}

} // namespace

int spac_encoder_frame_bytes()
{
    return kSpacEncoderFrameBytes;
}

int spac_encoder_encode_frame_3(const float* mic2, const float* mic1, const float* mic0, uint8_t* buffer, size_t size,
                                spac_encoder* encoder)
{
    // The parameters arrive in the order 2, 1, 0, but the analysis takes an array indexed by
    // microphone number.
    const float* mics[3] = {mic0, mic1, mic2};
    return writeFrame(mics, 3, buffer, size, encoder);
}

int spac_encoder_encode_frame_4(const float* mic2, const float* mic1, const float* mic0, const float* mic3,
                                uint8_t* buffer, size_t size, spac_encoder* encoder)
{
    const float* mics[4] = {mic0, mic1, mic2, mic3};
    return writeFrame(mics, 4, buffer, size, encoder);
}
