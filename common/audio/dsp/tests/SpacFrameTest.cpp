// The encoder's byte frames and writers, the two-channel decoder and its synthesis, and the lag to
// direction-index conversion. Frames are read back by Python's struct through the reference peer.

#include "AudioReference.h"
#include "AudioTestSignals.h"
#include "PhoneArrayFixture.h"

#include "encoder/ByteWriter.h"
#include "encoder/SpacDecoder.h"
#include "encoder/SpacEncoder.h"
#include "encoder/SpacEncoderFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstring>
#include <vector>

namespace {

// Follows the data from analysis to bytes and back to sound. One part compares encoded frames with
// the analysis of a second, identical encoder and checks what happens when a buffer is too short,
// down to the single byte writers. Another maps lags to direction indices. The decoder tests share
// DecoderRig, which borrows window, transform and band edges from an encoder, and cover the mid
// and side spectra, the alignment by band lags and the overlap-add synthesis. Tests that need the
// reference peer skip themselves when it is not available.
constexpr int kSize = kSpacEncoderFftSize;
// One hop is half a frame: each frame holds one hop of history followed by one hop of new input.
constexpr int kHop = kSpacEncoderHop;

SpacEncoderPtr makeEncoder(int id)
{
    spac_encoder* encoder = nullptr;
    spac_encoder_create(&encoder, id);
    return SpacEncoderPtr(encoder);
}

std::vector<std::vector<float>> waveFor(const spac_encoder* encoder, float azimuthDeg)
{
    // The wave is built from the encoder's own microphone positions, so a frame of it carries
    // usable lags.
    const spac_encoder_params& p = encoder->params;
    const int n = p.micCount;
    return PhoneArrayFixture(std::vector<float>(p.micAzimuths, p.micAzimuths + n),
                             std::vector<float>(p.micElevations, p.micElevations + n),
                             std::vector<float>(p.micRadii, p.micRadii + n), 4096)
        .planeWave(azimuthDeg, 0.0f, 21, 0.1f);
}

} // namespace

TEST(SpacEncoderFrame, FullBufferTakesAllThreeSections)
{
    // The twin receives the same blocks in the same order, so its analysis gives the values the
    // frame should contain.
    SpacEncoderPtr encoder = makeEncoder(7), twin = makeEncoder(7);
    const auto wave = waveFor(encoder.get(), 50.0f);
    std::vector<uint8_t> buffer(kSpacEncoderFrameBytes, 0xAA);
    spac_encoder_analysis expected{};
    for (int block = 0; block < 2; ++block) {
        const float* m[3] = {wave[0].data() + block * kHop, wave[1].data() + block * kHop,
                             wave[2].data() + block * kHop};
        // The microphones are passed in reverse, m[2] first, while the twin takes them in array
        // order. The return value is the size of one section, 32 values of 4 bytes, not the whole
        // frame of 3 * 128 = 384.
        ASSERT_EQ(spac_encoder_encode_frame_3(m[2], m[1], m[0], buffer.data(), buffer.size(), encoder.get()), 128);
        spac_encoder_analyse(twin.get(), m, 3, &expected);
    }
    EXPECT_EQ(spac_encoder_frame_bytes(), 384);
    std::string why;
    if (!audioReferenceAvailable(&why)) {
        // The skip comes after the encoding, so the byte counts are checked even without the
        // reference peer.
        GTEST_SKIP() << why;
    }
    const AudioReferenceResult frame =
        runAudioReference("unpack_frame", std::vector<double>(buffer.begin(), buffer.end()));
    ASSERT_TRUE(frame.ok) << frame.error;
    // The frame holds 3 * 32 values: front flags first, then lags, then shaped ratios. The buffer
    // is rewritten for each block, so it is compared with the second analysis.
    ASSERT_EQ(frame.values.size(), 96u);
    int valid = 0;
    for (int b = 0; b < 32; ++b) {
        EXPECT_EQ(frame.values[static_cast<size_t>(b)], expected.front[b]) << b;
        EXPECT_EQ(frame.values[static_cast<size_t>(32 + b)], expected.lag1[b]) << b;
        EXPECT_EQ(frame.values[static_cast<size_t>(64 + b)], expected.shaped[b]) << b;
        valid += expected.lag1[b] != kSpacEncoderInvalidLag;
    }
    EXPECT_GE(valid, 10) << "a frame of a plane wave carries lags";
}

TEST(SpacEncoderFrame, ShortBufferSkipsTheSectionThatDoesNotFit)
{
    SpacEncoderPtr encoder = makeEncoder(2);
    const auto wave = waveFor(encoder.get(), -20.0f);
    std::vector<uint8_t> buffer(kSpacEncoderFrameBytes, 0xAA);
    // One byte short: the sections at 0 and 128 still fit, but the third needs bytes 256 to 383
    // and only 382 is left as the last. The call then returns 0 although two sections were
    // written.
    const size_t size = kSpacEncoderFrameBytes - 1;
    EXPECT_EQ(spac_encoder_encode_frame_4(wave[2].data(), wave[1].data(), wave[0].data(), wave[3].data(), buffer.data(),
                                          size, encoder.get()),
              0);
    // Front flags are 0 or 1, lags small or 100: the first two sections were written.
    for (int b = 0; b < 32; ++b) {
        int32_t front = 0, lag = 0;
        // Copying avoids an unaligned read through a cast pointer. An unwritten word would still
        // hold 0xAA in each byte and fail both checks.
        std::memcpy(&front, buffer.data() + 4 * b, 4);
        std::memcpy(&lag, buffer.data() + 128 + 4 * b, 4);
        EXPECT_TRUE(front == 0 || front == 1) << b;
        EXPECT_TRUE(lag == kSpacEncoderInvalidLag || std::abs(lag) <= 40) << b;
    }
    // The third section is skipped as a whole; not even the values that would have fitted are
    // written.
    for (size_t i = 256; i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], 0xAA) << "byte " << i << " of the skipped section";
    }
}

TEST(ByteWriter, WritersNeverPassTheEnd)
{
    uint8_t buffer[16];
    std::memset(buffer, 0x55, sizeof(buffer));
    // The second argument is the space left in bytes. A value that does not fit returns 0 and
    // leaves the buffer as it was; otherwise the return value is the number of bytes written, by
    // which a caller can advance.
    EXPECT_EQ(write_u8(buffer, 0, 7), 0u);
    EXPECT_EQ(buffer[0], 0x55);
    EXPECT_EQ(write_u8(buffer, 1, 7), 1u);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(write_i32(buffer, 3, 1), 0u);
    EXPECT_EQ(buffer[1], 0x55);
    // The low byte comes first, so 0x01020304 is stored as 04 03 02 01.
    EXPECT_EQ(write_i32(buffer, 4, 0x01020304), 4u);
    EXPECT_EQ(buffer[0], 0x04);
    EXPECT_EQ(buffer[3], 0x01);
    // -2 is 0xFFFE in 16 bits, stored as FE FF.
    EXPECT_EQ(write_i16(buffer, 2, -2), 2u);
    EXPECT_EQ(buffer[0], 0xFE);
    EXPECT_EQ(buffer[1], 0xFF);
    EXPECT_EQ(write_f64(buffer, 7, 1.0), 0u);
    // The double 1.0 has the bits 3FF0 followed by zeros, so its last two bytes are F0 and 3F. The
    // float 1.0 below is 3F800000 and ends in 80 3F.
    EXPECT_EQ(write_f64(buffer, 8, 1.0), 8u);
    EXPECT_EQ(buffer[7], 0x3F);
    EXPECT_EQ(buffer[6], 0xF0);
    EXPECT_EQ(write_f32(buffer, 4, 1.0f), 4u);
    EXPECT_EQ(buffer[3], 0x3F);
    EXPECT_EQ(buffer[2], 0x80);
    const float floats[4] = {1, 2, 3, 4};
    // Arrays are written whole or not at all: four floats need 16 bytes, and with 15 not even the
    // first three go out.
    EXPECT_EQ(write_f32_array(buffer, 15, floats, 4), 0u);
    EXPECT_EQ(write_f32_array(buffer, 16, floats, 4), 16u);
    const double doubles[2] = {1, 2};
    EXPECT_EQ(write_f64_array(buffer, 15, doubles, 2), 0u);
    const int16_t shorts[3] = {1, 2, 3};
    EXPECT_EQ(write_i16_array(buffer, 6, shorts, 3), 6u);
    const int32_t ints[5] = {};
    // Five 32-bit values need 20 bytes, more than the 16 available.
    EXPECT_EQ(write_i32_array(buffer, 16, ints, 5), 0u);
    const uint8_t bytes[17] = {};
    EXPECT_EQ(write_bytes(buffer, 16, bytes, 17), 0u);
    EXPECT_EQ(write_bytes(buffer, 16, bytes, 16), 16u);
}

struct DirectionCase
{
    int lag, front;
    int expected;
};

class LagToDirectionIndex : public ::testing::TestWithParam<DirectionCase>
{
};

TEST_P(LagToDirectionIndex, PathDifferenceToIndex)
{
    const DirectionCase c = GetParam();
    int lags[32], fronts[32], out[32];
    // All 32 bands get the same input, so reading any one of them, here band 5, is enough.
    std::fill(lags, lags + 32, c.lag);
    std::fill(fronts, fronts + 32, c.front);
    // Aperture = distance = 0.1429 m: a lag of 20 samples (0.1429 m) gives q = 1.
    lag_to_direction_index(lags, fronts, out, 0.142917f, 0, 0.142917f, 343.0f, 48000.0f);
    EXPECT_EQ(out[5], c.expected);
}

// In front, lags -20, 0 and 20 map to 0, 20 and 40, and lag 0 behind maps to 60. Lag -40 would be
// q = -2 and gives the same index as -20, so q is limited. Lag 100 is the invalid marker and
// passes through as 100. A small negative lag behind lands at the low end, -20, rather than beyond
// 60.
INSTANTIATE_TEST_SUITE_P(Cases, LagToDirectionIndex,
                         ::testing::Values(DirectionCase{100, 1, 100}, DirectionCase{20, 1, 40},
                                           DirectionCase{-20, 1, 0}, DirectionCase{0, 1, 20}, DirectionCase{0, 0, 60},
                                           DirectionCase{-40, 1, 0}, DirectionCase{-5, 0, -20}));

TEST(LagToDirectionIndex, StaysInRangeAndRefusesAMissingGeometry)
{
    int lags[32], fronts[32], out[32];
    for (int b = 0; b < 32; ++b) {
        // Every third band is invalid and the others run from -15 to 15, with the front flag
        // alternating, so each offset meets both signs and both sides.
        lags[b] = b % 3 == 0 ? kSpacEncoderInvalidLag : b - 16;
        fronts[b] = b % 2;
    }
    // The offsets go beyond the 80 steps between -20 and 60, so adding one without bringing the
    // result back into range would fail.
    for (int offset : {-100, -35, -1, 0, 7, 33, 90}) {
        lag_to_direction_index(lags, fronts, out, 0.1f, offset, 0.12f, 343.0f, 48000.0f);
        for (int b = 0; b < 32; ++b) {
            if (lags[b] == kSpacEncoderInvalidLag) {
                EXPECT_EQ(out[b], 100);
            } else {
                EXPECT_GE(out[b], -20) << offset;
                EXPECT_LE(out[b], 60) << offset;
            }
        }
    }
    // The distance is a divisor, so zero or a negative value must mark each band as 100 instead of
    // giving an index.
    for (float distance : {0.0f, -1.0f}) {
        lag_to_direction_index(lags, fronts, out, 0.1f, 0, distance, 343.0f, 48000.0f);
        for (int b = 0; b < 32; ++b) {
            EXPECT_EQ(out[b], 100);
        }
    }
    lag_to_direction_index(lags, fronts, out, 0.0f, 0, 0.1f, 343.0f, 48000.0f);
    // Band 1 has the valid lag -15, so the 100 here comes from the refused aperture and not from
    // an invalid lag.
    EXPECT_EQ(out[1], 100);
}

namespace {

// Buffers for one decoder run. The spectra point into data, so a rig must not be copied and data
// must not be resized.
struct DecoderRig
{
    DecoderRig()
        : encoder(makeEncoder(1))
        , frame(kSize, 0.0f)
        , data(8 * kSize, 0.0f)
        , history(2, std::vector<float>(kHop, 0.0f))
    {
        spac_alignment_tables* t = nullptr;
        alignment_tables_create(&t, 1.0f, kHop);
        tables.reset(t);
        for (int i = 0; i < 4; ++i) {
            // Each spectrum takes two runs of kSize floats, real part first: spectrum 3 uses runs
            // 6 and 7, the last of the eight in data.
            spectra[i] = {data.data() + 2 * i * kSize, data.data() + (2 * i + 1) * kSize};
        }
    }
    SpacEncoderPtr encoder; // window, transform and band edges
    AlignmentTablesPtr tables;
    std::vector<float> frame, data;
    std::vector<std::vector<float>> history;
    Spectrum spectra[4]; // two channels, mid, side
};

} // namespace

TEST(SpacDecoder, ZeroLagsGiveMidAndSideOfTheChannels)
{
    std::string why;
    if (!audioReferenceAvailable(&why)) {
        GTEST_SKIP() << why;
    }
    DecoderRig rig;
    const std::vector<float> a = noise(kHop, 41), b = noise(kHop, 42);
    rig.history[0] = noise(kHop, 43);
    rig.history[1] = noise(kHop, 44);
    std::vector<float> frameA(kSize), frameB(kSize);
    for (int n = 0; n < kHop; ++n) {
        const size_t i = static_cast<size_t>(n);
        // The expected frames must be built before the decoder runs, because it replaces the
        // histories with the new input.
        frameA[i] = rig.history[0][i] * rig.encoder->window[i];
        frameA[i + kHop] = a[i] * rig.encoder->window[i + kHop];
        frameB[i] = rig.history[1][i] * rig.encoder->window[i];
        frameB[i + kHop] = b[i] * rig.encoder->window[i + kHop];
    }
    int lags[32] = {};
    const float* inputs[2] = {a.data(), b.data()};
    float* histories[2] = {rig.history[0].data(), rig.history[1].data()};
    Spectrum channels[2] = {rig.spectra[0], rig.spectra[1]};
    spac_decoder_frame({rig.encoder->window.data(), rig.encoder->fft.get()}, inputs, rig.spectra[2], rig.spectra[3],
                       histories, kHop, 0, kSize, lags, rig.encoder->edges, nullptr, nullptr, 32, rig.tables.get(),
                       channels, rig.frame.data());
    // The history now holds the raw input without the window; the next frame applies the window's
    // first half to it.
    EXPECT_EQ(rig.history[0], a);
    // The request gives the number of transforms, then a length and the samples for each one.
    std::vector<double> request{2, kSize};
    request.insert(request.end(), frameA.begin(), frameA.end());
    request.push_back(kSize);
    request.insert(request.end(), frameB.begin(), frameB.end());
    const AudioReferenceResult reference = runAudioReference("dft", request);
    ASSERT_TRUE(reference.ok) << reference.error;
    // For each signal the reply lists all real parts and then all imaginary parts, so the second
    // signal starts at 2 * bins.
    const size_t bins = kSize / 2 + 1;
    for (size_t k = 0; k < bins; k += 7) {
        const double aRe = reference.values[k], aIm = reference.values[bins + k];
        const double bRe = reference.values[2 * bins + k], bIm = reference.values[3 * bins + k];
        // With zero lags nothing is shifted: mid is half the sum of the channels and side half
        // their difference.
        EXPECT_NEAR(rig.spectra[2].re[k], 0.5 * (aRe + bRe), 1e-3) << k;
        EXPECT_NEAR(rig.spectra[2].im[k], 0.5 * (aIm + bIm), 1e-3) << k;
        EXPECT_NEAR(rig.spectra[3].re[k], 0.5 * (aRe - bRe), 1e-3) << k;
        EXPECT_NEAR(rig.spectra[3].im[k], 0.5 * (aIm - bIm), 1e-3) << k;
    }
}

TEST(SpacDecoder, BandLagsAlignTheChannels)
{
    DecoderRig rig;
    // Channel 0 is channel 1 delayed by 3 samples in every band, channel 1 is channel 0 delayed in
    // band 20 (lag -2): the alignment makes them equal.
    const std::vector<float> re = noise(kSize, 50), im = noise(kSize, 51);
    const int16_t* e = rig.encoder->edges;
    int lags[32];
    std::fill(lags, lags + 32, 3);
    lags[20] = -2;
    // An invalid lag must leave the band unshifted, so both channels are built equal there, with a
    // delay of 0.
    lags[5] = kSpacEncoderInvalidLag;
    for (int k = 0; k <= kHop; ++k) {
        const size_t i = static_cast<size_t>(k);
        int band = 31;
        // Walks down to the band whose lower edge is at or below k; bins below e[0] end up in band
        // 0.
        while (band > 0 && k < e[band]) {
            --band;
        }
        const std::complex<double> x(re[i], im[i]);
        const double d = lags[band] == kSpacEncoderInvalidLag ? 0.0 : std::abs(lags[band]);
        const std::complex<double> delayed = x * std::polar(1.0, -2.0 * 3.14159265358979 * k * d / kSize);
        // The sign picks the delayed channel and the size gives the delay: 3 delays channel 0 by
        // three samples, -2 delays channel 1 by two.
        const bool firstDelayed = lags[band] >= 0;
        rig.spectra[0].re[i] = static_cast<float>((firstDelayed ? delayed : x).real());
        rig.spectra[0].im[i] = static_cast<float>((firstDelayed ? delayed : x).imag());
        rig.spectra[1].re[i] = static_cast<float>((firstDelayed ? x : delayed).real());
        rig.spectra[1].im[i] = static_cast<float>((firstDelayed ? x : delayed).imag());
    }
    // Channel 1 is passed first, because a positive lag means that the second argument is the late
    // one. Swapping them would double the delay instead of removing it.
    spac_decoder_apply_lags_all(rig.spectra[1], rig.spectra[0], lags, e, nullptr, nullptr, 32, rig.tables.get());
    for (int k = e[0]; k < e[32]; ++k) {
        const size_t i = static_cast<size_t>(k);
        ASSERT_NEAR(rig.spectra[0].re[i], rig.spectra[1].re[i], 1e-4) << k;
        ASSERT_NEAR(rig.spectra[0].im[i], rig.spectra[1].im[i], 1e-4) << k;
    }
    // The upper half mirrors the lower one.
    EXPECT_EQ(rig.spectra[0].re[kSize - 10], rig.spectra[0].re[10]);
    // The spectrum of a real signal is conjugate-symmetric, so the imaginary part changes sign in
    // the upper half. The inputs above filled bins 0 to kHop only, so the call must have written
    // this bin.
    EXPECT_EQ(rig.spectra[0].im[kSize - 10], -rig.spectra[0].im[10]);
}

TEST(SpacDecoder, SynthesisReconstructsTheInputOneHopLater)
{
    DecoderRig rig;
    const spac_frame_transform transform{rig.encoder->window.data(), rig.encoder->fft.get()};
    const std::vector<float> input = noise(4 * kHop, 60);
    // Analysis and synthesis need separate histories: one keeps past input, the other the second
    // half of the last frame, which waits to be added.
    std::vector<float> analysisHistory(kHop, 0.0f), synthesisHistory(kHop, 0.0f), output(4 * kHop, 0.0f);
    for (int b = 0; b < 4; ++b) {
        frame_window(input.data() + b * kHop, rig.frame.data(), analysisHistory.data(), transform.window, kHop, 0);
        mixed_radix_fft_forward_real(transform.fft, rig.frame.data(), rig.spectra[0].re, rig.spectra[0].im);
        float* outputs[1] = {output.data() + b * kHop};
        float* histories[1] = {synthesisHistory.data()};
        // One channel is requested, so only the first spectrum is used. The first half of each
        // frame is added to the second half of the one before, which completes one hop of output
        // per call.
        frames_ifft_overlap_add(rig.spectra, transform, outputs, histories, kHop, 0, kSize, 1, rig.frame.data());
    }
    // Input sample 0 comes out at index kHop. The first output hop has no earlier frame to overlap
    // with and is left out of the comparison.
    for (int n = kHop; n < 4 * kHop; ++n) {
        ASSERT_NEAR(output[static_cast<size_t>(n)], input[static_cast<size_t>(n - kHop)], 1e-5) << n;
    }
}
