// The first-order spherical-harmonic encoder, rotator and binaural decoder: panning gains and their
// one-block fades, rotation against scipy's Rotation through the reference peer, and the decoder
// against numpy's linear convolution with the built-in filters.

#include "AudioReference.h"
#include "AudioTestSignals.h"

#include "ambisonics/ShBinauralDecoder.h"
#include "ambisonics/ShEncoder.h"
#include "ambisonics/ShRotator.h"
#include "core/ChannelGains.h"
#include "tables/DspTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

constexpr int kBlock = 512;
constexpr float kPi = 3.1415927f;

// Holds one sample vector per channel, zeroed at the start. in and out build a new list of channel
// pointers on each call. Passing out().data() straight into a function works because the temporary
// list lives until that full expression ends; storing the pointer for later would leave it
// dangling.
struct Field
{
    explicit Field(int channels, int samples = kBlock)
        : data(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(samples), 0.0f))
    {
    }
    // offset moves each channel pointer forward by that many samples, so a long field can be
    // walked block by block. offset plus the block length must fit in the channel.
    std::vector<const float*> in(int offset = 0) const
    {
        std::vector<const float*> p;
        for (const auto& c : data) {
            p.push_back(c.data() + offset);
        }
        return p;
    }
    std::vector<float*> out(int offset = 0)
    {
        std::vector<float*> p;
        for (auto& c : data) {
            p.push_back(c.data() + offset);
        }
        return p;
    }
    std::vector<std::vector<float>> data;
};

// Angles here are in radians, whereas sh_encoder_set_direction takes degrees. A refused order
// comes back as a null pointer, which the tests read as false.
ShEncoderPtr makeEncoder(float azimuth, float elevation, int order = 1)
{
    sh_encoder* encoder = nullptr;
    sh_encoder_create(&encoder, 1, order, kBlock, &azimuth, &elevation);
    return ShEncoderPtr(encoder);
}

} // namespace

// Channels come in the order W, Y, Z, X. At azimuth 90 degrees and elevation 0, Y = cos(el)
// sin(az) = 1 and X = cos(el) cos(az) = 0. The direction given at creation applies from the first
// sample, with no fade.
TEST(ShEncoder, SourceToTheLeftGivesUnitWAndY)
{
    ShEncoderPtr encoder = makeEncoder(kPi / 2, 0.0f);
    ASSERT_TRUE(encoder);
    const std::vector<float> ones(kBlock, 1.0f);
    const float* inputs[1] = {ones.data()};
    Field out(4);
    sh_encoder_process(encoder.get(), inputs, out.out().data());
    for (int k = 0; k < kBlock; k += 37) {
        EXPECT_NEAR(out.data[0][static_cast<size_t>(k)], 1.0f, 1e-6);
        EXPECT_NEAR(out.data[1][static_cast<size_t>(k)], 1.0f, 1e-6);
        EXPECT_NEAR(out.data[2][static_cast<size_t>(k)], 0.0f, 1e-6);
        EXPECT_NEAR(out.data[3][static_cast<size_t>(k)], 0.0f, 1e-6);
    }
}

TEST(ShEncoder, MoveToTheLeftRampsOverOneBlockThenHolds)
{
    ShEncoderPtr encoder = makeEncoder(0.0f, 0.0f);
    ChannelGains* raw = nullptr;
    channel_gains_create(&raw, 1);
    ChannelGainsPtr gains(raw);
    // This sets target gains; the fade towards them happens in the next process call. The
    // untouched ChannelGains object counts as gain 1 and not muted, since W stays at 1.
    sh_encoder_set_direction(encoder.get(), gains.get(), 0, 90.0f, 0.0f, 1.0f);
    const std::vector<float> ones(kBlock, 1.0f);
    const float* inputs[1] = {ones.data()};
    Field out(4);
    sh_encoder_process(encoder.get(), inputs, out.out().data());
    for (int k = 0; k < kBlock; ++k) {
        // The fade is linear in the gains: sample 0 has already moved by 1/512, sample 255 is at
        // 0.5 and sample 511 at 1, so the next block continues without a step. W has the same gain
        // at both ends and stays flat.
        const float ramp = static_cast<float>(k + 1) / kBlock;
        ASSERT_NEAR(out.data[1][static_cast<size_t>(k)], ramp, 1e-6) << k;
        ASSERT_NEAR(out.data[3][static_cast<size_t>(k)], 1.0f - ramp, 1e-6) << k;
        ASSERT_NEAR(out.data[0][static_cast<size_t>(k)], 1.0f, 1e-6) << k;
    }
    EXPECT_FLOAT_EQ(out.data[1][kBlock - 1], 1.0f);
    sh_encoder_process(encoder.get(), inputs, out.out().data());
    for (int k = 0; k < kBlock; ++k) {
        ASSERT_NEAR(out.data[1][static_cast<size_t>(k)], 1.0f, 1e-6) << k;
        ASSERT_NEAR(out.data[3][static_cast<size_t>(k)], 0.0f, 1e-6) << k;
    }
}

// expectedW is 0 when muted, otherwise gain, divided by max(distance, 0.25) if distanceSwitch is
// set. Gain 2 at distance 0 thus gives 2 / 0.25 = 8 and no division by zero.
struct GainCase
{
    float gain;
    int16_t muted;
    int32_t distanceSwitch;
    float distance;
    float expectedW;
};

class ShEncoderGain : public ::testing::TestWithParam<GainCase>
{
};

TEST_P(ShEncoderGain, TargetGainFollowsGainMuteAndDistance)
{
    const GainCase c = GetParam();
    ShEncoderPtr encoder = makeEncoder(0.0f, 0.0f);
    ChannelGains* raw = nullptr;
    channel_gains_create(&raw, 1);
    ChannelGainsPtr gains(raw);
    channel_gains_set_gain(gains.get(), 0, c.gain);
    channel_gains_set_flag(gains.get(), 0, c.muted);
    // The switch, like the gain and the mute flag, must be in place before
    // sh_encoder_set_direction, which works out targetGains from them. No audio runs, so the
    // targets are read without a fade.
    encoder->distanceSwitch[0] = c.distanceSwitch;
    sh_encoder_set_direction(encoder.get(), gains.get(), 0, 0.0f, 30.0f, c.distance);
    EXPECT_FLOAT_EQ(encoder->targetGains[0], c.expectedW);
    EXPECT_NEAR(encoder->targetGains[2], c.expectedW * 0.5f, 1e-6); // Z = g sin 30
    EXPECT_NEAR(encoder->targetGains[1], 0.0f, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShEncoderGain,
                         ::testing::Values(GainCase{1.0f, 0, 0, 0.1f, 1.0f},   // distance ignored without the switch
                                           GainCase{0.5f, 0, 0, 1.0f, 0.5f},   // the channel gain
                                           GainCase{1.0f, 1, 0, 1.0f, 0.0f},   // muted
                                           GainCase{1.0f, 1, 1, 0.1f, 0.0f},   // muted wins over distance
                                           GainCase{1.0f, 0, 1, 0.1f, 4.0f},   // divided by 0.25, not 0.1
                                           GainCase{1.0f, 0, 1, 2.0f, 0.5f},   // divided by the distance
                                           GainCase{2.0f, 0, 1, 0.0f, 8.0f})); // distance 0 clamps too

TEST(ShEncoder, OrderZeroCarriesWOnlyAndHigherOrdersAreRefused)
{
    ShEncoderPtr mono = makeEncoder(1.0f, 0.5f, 0);
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->channels, 1);
    EXPECT_FALSE(makeEncoder(0.0f, 0.0f, 2));
    EXPECT_FALSE(makeEncoder(0.0f, 0.0f, -1));
    // The pointer starts at a stack object, so create has to overwrite it without freeing it. The
    // zero input count is what gets refused here.
    sh_encoder stale{};
    sh_encoder* encoder = &stale; // a refusal must clear what the caller held
    const float angle = 0.0f;
    sh_encoder_create(&encoder, 0, 1, kBlock, &angle, &angle);
    EXPECT_EQ(encoder, nullptr);
}

TEST(ShEncoder, TwoInputsSumTheirFields)
{
    const float azimuths[2] = {0.0f, kPi / 2};
    const float elevations[2] = {0.0f, 0.0f};
    sh_encoder* raw = nullptr;
    sh_encoder_create(&raw, 2, 1, kBlock, azimuths, elevations);
    ShEncoderPtr encoder(raw);
    // Different seeds keep the inputs apart: the front source a lands in W and X, the left source
    // b in W and Y, so swapped inputs or gains would show.
    const std::vector<float> a = noise(kBlock, 1), b = noise(kBlock, 2);
    const float* inputs[2] = {a.data(), b.data()};
    Field out(4);
    sh_encoder_process(encoder.get(), inputs, out.out().data());
    for (int k = 0; k < kBlock; ++k) {
        const size_t i = static_cast<size_t>(k);
        ASSERT_NEAR(out.data[0][i], a[i] + b[i], 1e-5);
        ASSERT_NEAR(out.data[1][i], b[i], 1e-5);
        ASSERT_NEAR(out.data[3][i], a[i], 1e-5);
    }
}

namespace {

// Results are read from rotator->output, which the next process call overwrites, so values needed
// later must be copied out first.
ShRotatorPtr makeRotator(int order = 1)
{
    sh_rotator* rotator = nullptr;
    sh_rotator_create(&rotator, order, kBlock);
    return ShRotatorPtr(rotator);
}

} // namespace

TEST(ShRotator, ZeroOrientationPassesTheFieldFromTheFirstBlock)
{
    ShRotatorPtr rotator = makeRotator();
    ASSERT_TRUE(rotator);
    Field in(4);
    for (int c = 0; c < 4; ++c) {
        in.data[static_cast<size_t>(c)] = noise(kBlock, 10 + static_cast<unsigned>(c));
    }
    // The first block fades from the identity and the second holds; at zero orientation both ends
    // of the fade are the identity, so neither may alter the field.
    for (int block = 0; block < 2; ++block) {
        sh_rotator_process(rotator.get(), in.in().data(), 0.0f, 0.0f, 0.0f);
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < kBlock; ++k) {
                ASSERT_NEAR(rotator->output[static_cast<size_t>(c)][static_cast<size_t>(k)],
                            in.data[static_cast<size_t>(c)][static_cast<size_t>(k)], 1e-6)
                    << "block " << block << " channel " << c << " sample " << k;
            }
        }
    }
}

TEST(ShRotator, OrderZeroCopiesWAndOrderTwoIsRefused)
{
    ShRotatorPtr rotator = makeRotator(0);
    ASSERT_TRUE(rotator);
    const std::vector<float> w = noise(kBlock, 3);
    const float* inputs[1] = {w.data()};
    sh_rotator_process(rotator.get(), inputs, 40.0f, 10.0f, 5.0f);
    // W has no direction, so the angles must not matter, and the copy is compared bit for bit.
    EXPECT_EQ(rotator->output[0], w);
    EXPECT_FALSE(makeRotator(2));
}

TEST(ShRotator, TurnsTheFieldLikeScipyRotation)
{
    std::string why;
    if (!audioReferenceAvailable(&why)) {
        GTEST_SKIP() << why;
    }
    // yaw, pitch, roll in degrees, then the source's azimuth and elevation in degrees.
    const float cases[][5] = {{90, 0, 0, 0, 0},     {0, 30, 0, 0, 0},          {0, 0, 45, 90, 0},
                              {30, 20, 10, 40, 15}, {-120, 45, -30, -70, -20}, {180, -60, 90, 10, 60},
                              {45, 89, 0, 0, 0}};
    const int count = static_cast<int>(sizeof(cases) / sizeof(cases[0]));
    // The request holds the case count, then five numbers per case: yaw, pitch and roll in
    // degrees, azimuth and elevation in radians. The reply has two numbers per case, the rotated
    // azimuth and elevation in radians.
    std::vector<double> request{static_cast<double>(count)};
    std::vector<std::vector<float>> rotated;
    for (const auto& c : cases) {
        const float az = c[3] * kPi / 180.0f, el = c[4] * kPi / 180.0f;
        request.insert(request.end(), {c[0], c[1], c[2], az, el});
        ShRotatorPtr rotator = makeRotator();
        Field in(4);
        // The source is encoded by hand as W, Y, Z, X. Each channel is constant over time, so a
        // change inside a block comes from the rotator's fade alone.
        const float v[4] = {1.0f, std::cos(el) * std::sin(az), std::sin(el), std::cos(el) * std::cos(az)};
        for (int ch = 0; ch < 4; ++ch) {
            std::fill(in.data[static_cast<size_t>(ch)].begin(), in.data[static_cast<size_t>(ch)].end(), v[ch]);
        }
        // The first block fades in from the identity; the second holds the orientation.
        sh_rotator_process(rotator.get(), in.in().data(), c[0], c[1], c[2]);
        // This must be read before the second process call. Index 255 is the 256th of 512 samples,
        // so the value lies halfway between the input v[1] and the fully rotated value at index
        // 511.
        const float middle = rotator->output[1][kBlock / 2 - 1];
        EXPECT_NEAR(middle, 0.5f * v[1] + 0.5f * rotator->output[1][kBlock - 1], 1e-5);
        sh_rotator_process(rotator.get(), in.in().data(), c[0], c[1], c[2]);
        rotated.push_back({rotator->output[0][7], rotator->output[1][7], rotator->output[2][7], rotator->output[3][7]});
        // Equal first and last samples show that the second block no longer fades, so sample 7
        // stands for the whole block.
        EXPECT_FLOAT_EQ(rotator->output[1][0], rotator->output[1][kBlock - 1]);
    }
    const AudioReferenceResult reference = runAudioReference("rotate", request);
    ASSERT_TRUE(reference.ok) << reference.error;
    ASSERT_EQ(reference.values.size(), static_cast<size_t>(2 * count));
    for (int i = 0; i < count; ++i) {
        const double az = reference.values[static_cast<size_t>(2 * i)];
        const double el = reference.values[static_cast<size_t>(2 * i + 1)];
        const auto& r = rotated[static_cast<size_t>(i)];
        EXPECT_FLOAT_EQ(r[0], 1.0f);
        // The reference angles are turned back into channel gains before comparing, because
        // azimuth wraps at 180 degrees and is undefined straight up or down.
        EXPECT_NEAR(r[1], std::cos(el) * std::sin(az), 1e-5) << "case " << i;
        EXPECT_NEAR(r[2], std::sin(el), 1e-5) << "case " << i;
        EXPECT_NEAR(r[3], std::cos(el) * std::cos(az), 1e-5) << "case " << i;
    }
}

namespace {

ShBinauralDecoderPtr makeDecoder(int order = 1, int block = kBlock)
{
    sh_binaural_decoder* decoder = nullptr;
    sh_binaural_decoder_create(&decoder, order, block);
    return ShBinauralDecoderPtr(decoder);
}

// The table stores the real parts of all rows (part 0), then the imaginary parts (part 1), with
// kShDecoderBins values per row. The left ear's W, Y, Z, X rows come first and the right ear's
// start at kShDecoderChannels. Row 5, part 1 starts at (kShDecoderRows + 5) * kShDecoderBins. The
// arguments are not range-checked.
const float* filterRow(int row, int part)
{
    return dsp_table_sh_decoder() +
           (static_cast<size_t>(part) * kShDecoderRows + static_cast<size_t>(row)) * kShDecoderBins;
}

} // namespace

TEST(ShBinauralDecoder, RefusesOtherBlockSizesAndOrders)
{
    EXPECT_TRUE(makeDecoder());
    EXPECT_TRUE(makeDecoder(0));
    EXPECT_FALSE(makeDecoder(2));
    EXPECT_FALSE(makeDecoder(1, 256));
    EXPECT_FALSE(makeDecoder(1, 1024));
    EXPECT_FALSE(makeDecoder(1, 511));
}

TEST(ShBinauralDecoder, FilterSetIsMirrorSymmetric)
{
    for (int c = 0; c < kShDecoderChannels; ++c) {
        // Swapping left and right negates Y, the left-pointing channel, and leaves W, Z and X
        // alone, so the right ear's filters are the left ear's with Y's sign flipped.
        const float sign = c == 1 ? -1.0f : 1.0f;
        for (int part = 0; part < 2; ++part) {
            const float* left = filterRow(c, part);
            const float* right = filterRow(kShDecoderChannels + c, part);
            for (int k = 0; k < kShDecoderBins; ++k) {
                ASSERT_EQ(right[k], sign * left[k]) << "channel " << c << " bin " << k;
            }
        }
        // The spectrum of a real impulse response is purely real at DC and at Nyquist, the first
        // and last bins.
        EXPECT_EQ(filterRow(c, 1)[0], 0.0f);
        EXPECT_EQ(filterRow(c, 1)[kShDecoderBins - 1], 0.0f);
    }
    // A sphere's response tends to the free field at DC: W near 1, the other channels small.
    EXPECT_NEAR(filterRow(0, 0)[0], 1.0f, 0.05f);
    EXPECT_LT(std::fabs(filterRow(1, 0)[0]), 0.1f);
    // Y at bin 128 (6 kHz): the left ear hears sources on the left louder than those on the right.
    const float yRe = filterRow(1, 0)[128], yIm = filterRow(1, 1)[128];
    EXPECT_GT(std::hypot(yRe, yIm), 0.2f);
}

TEST(ShBinauralDecoder, FiltersKeepTheTrebleOfTheHrtfSet)
{
    // Every virtual speaker's direction decoded to the left ear, against its HRTF: above 2 kHz the
    // diffuse-field energy stays within 1 dB, and a frontal source within 3 dB at 6 and 12 kHz.
    float azimuths[kVirtualSpeakerCount], elevations[kVirtualSpeakerCount];
    dsp_tables_virtual_speaker_radians(azimuths, elevations);
    // With bin 128 at 6 kHz, these bins are 3, 6 and 12 kHz.
    for (int k : {64, 128, 256}) {
        double decodedEnergy = 0.0, hrtfEnergy = 0.0;
        for (int s = 0; s < kVirtualSpeakerCount; ++s) {
            const float y[4] = {1.0f, std::cos(elevations[s]) * std::sin(azimuths[s]), std::sin(elevations[s]),
                                std::cos(elevations[s]) * std::cos(azimuths[s])};
            std::complex<double> decoded = 0.0;
            for (int c = 0; c < 4; ++c) {
                // The ear signal is the sum of each encoding gain times its channel's filter. It
                // has to be summed as complex numbers before taking a magnitude, because the
                // filters differ in phase.
                decoded += static_cast<double>(y[c]) * std::complex<double>(filterRow(c, 0)[k], filterRow(c, 1)[k]);
            }
            const float* h = dsp_table_hrtf(s, 0);
            // The HRTF row holds kHrtfBins real parts followed by the imaginary parts.
            const double hrtf = std::hypot(h[k], h[kHrtfBins + k]);
            decodedEnergy += std::norm(decoded);
            hrtfEnergy += hrtf * hrtf;
            if (s == 12 && k >= 128) { // (4, -1) degrees
                EXPECT_NEAR(20.0 * std::log10(std::abs(decoded) / hrtf), 0.0, 3.0) << "bin " << k;
            }
        }
        // std::norm is already a squared magnitude, hence 10 log10 here and 20 log10 for the
        // amplitude ratio above.
        EXPECT_NEAR(10.0 * std::log10(decodedEnergy / hrtfEnergy), 0.0, 1.0) << "bin " << k;
    }
}

TEST(ShBinauralDecoder, EqualsNumpyConvolutionTailsIncluded)
{
    std::string why;
    if (!audioReferenceAvailable(&why)) {
        GTEST_SKIP() << why;
    }
    ShBinauralDecoderPtr decoder = makeDecoder();
    // Three loud blocks are followed by two silent ones: the fourth catches the convolution tail
    // and the fifth shows that it has ended.
    const int blocks = 5, loud = 3, total = blocks * kBlock;
    Field in(4, total);
    for (int c = 0; c < 4; ++c) {
        std::vector<float> x = noise(loud * kBlock, 20 + static_cast<unsigned>(c));
        std::copy(x.begin(), x.end(), in.data[static_cast<size_t>(c)].begin());
    }
    Field out(2, total);
    for (int b = 0; b < blocks; ++b) {
        // One decoder takes the blocks in order, since it carries the tail of one call into the
        // next.
        sh_binaural_decoder_process(decoder.get(), in.in(b * kBlock).data(), out.out(b * kBlock).data());
    }
    for (int ear = 0; ear < 2; ++ear) {
        // The request gives the channel count and length, then per channel its samples, the bin
        // count, the real row and the imaginary row.
        std::vector<double> request{4.0, static_cast<double>(total)};
        for (int c = 0; c < 4; ++c) {
            const auto& x = in.data[static_cast<size_t>(c)];
            request.insert(request.end(), x.begin(), x.end());
            request.push_back(kShDecoderBins);
            for (int part = 0; part < 2; ++part) {
                const float* row = filterRow(ear * kShDecoderChannels + c, part);
                request.insert(request.end(), row, row + kShDecoderBins);
            }
        }
        const AudioReferenceResult reference = runAudioReference("filter_sum", request);
        ASSERT_TRUE(reference.ok) << reference.error;
        // Linear convolution of 2560 samples with 2 * 512 = 1024 taps gives 2560 + 1024 - 1 = 3583
        // values; the first 2560 are compared.
        ASSERT_EQ(reference.values.size(), static_cast<size_t>(total + 2 * kBlock - 1));
        double tail = 0.0;
        for (int k = 0; k < total; ++k) {
            ASSERT_NEAR(out.data[static_cast<size_t>(ear)][static_cast<size_t>(k)],
                        reference.values[static_cast<size_t>(k)], 1e-5)
                << "ear " << ear << " sample " << k;
            if (k >= loud * kBlock) {
                tail += std::fabs(reference.values[static_cast<size_t>(k)]);
            }
        }
        EXPECT_GT(tail, 1.0) << "the silent blocks carry the previous blocks' tail";
        // Nothing of the response reaches beyond N + 1 taps: the last silent block is silent.
        for (int k = (loud + 1) * kBlock + 1; k < total; ++k) {
            // The last loud sample is index 1535, so a response of 513 taps ends at 2047. The loop
            // covers 2049 to 2559.
            ASSERT_NEAR(out.data[static_cast<size_t>(ear)][static_cast<size_t>(k)], 0.0f, 1e-5) << k;
        }
    }
}

TEST(ShBinauralDecoder, WOnlyFieldGivesEqualEars)
{
    ShBinauralDecoderPtr decoder = makeDecoder();
    Field in(4);
    in.data[0] = noise(kBlock, 5);
    Field out(2);
    sh_binaural_decoder_process(decoder.get(), in.in().data(), out.out().data());
    double energy = 0.0;
    for (int k = 0; k < kBlock; ++k) {
        // Both ears share the same W filter by the mirror symmetry, so their outputs must agree.
        ASSERT_NEAR(out.data[0][static_cast<size_t>(k)], out.data[1][static_cast<size_t>(k)], 1e-6);
        energy += out.data[0][static_cast<size_t>(k)] * out.data[0][static_cast<size_t>(k)];
    }
    // Two silent ears would also be equal, so this makes sure that the decoder produced a signal.
    EXPECT_GT(energy, 1.0);
}
