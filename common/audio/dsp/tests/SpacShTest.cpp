// The SPAC-to-SH path: the filter-bank wrapper and its parameter delay, the seeded band-delay
// decorrelator against numpy's MT19937, the covariance model and its Cholesky factor against numpy,
// and the sound fields the encoder builds from plane-wave and diffuse parameters.

#include "AudioReference.h"
#include "SpacShTestSupport.h"

#include "ambisonics/BandDelayDecorrelator.h"
#include "ambisonics/SpacShEncoder.h"
#include "ambisonics/SpacShFilterbank.h"
#include "lowcomplexity/LcBandConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr float kPi = 3.1415927f;
constexpr int kMics = 4;

// Complex white noise in every bin of every sub-block and microphone; microphone m scaled by scale[m].
class NoiseSpectra
{
public:
    // The store runs by sub-block, then channel, then all real parts followed by all imaginary
    // parts: with four channels, sub-block 1 of channel 2 starts at 12 * kLcSpacBins. The vectors
    // get their full size in the initialiser list and are not resized later, which keeps the
    // pointers into them valid.
    NoiseSpectra(int subBlocks, int channels)
        : subBlocks_(subBlocks)
        , channels_(channels)
        , store_(static_cast<size_t>(subBlocks * channels * 2 * kLcSpacBins), 0.0f)
        , records_(static_cast<size_t>(subBlocks * channels))
        , perSubBlock_(static_cast<size_t>(subBlocks))
    {
        for (int s = 0; s < subBlocks; ++s) {
            for (int c = 0; c < channels; ++c) {
                float* re = store_.data() + static_cast<size_t>((s * channels + c) * 2 * kLcSpacBins);
                records_[static_cast<size_t>(s * channels + c)] = Spectrum{re, re + kLcSpacBins};
            }
            perSubBlock_[static_cast<size_t>(s)] = records_.data() + s * channels;
        }
    }
    // The same noise in every microphone, times its scale.
    void fill(std::mt19937& generator, const std::vector<float>& scale)
    {
        std::normal_distribution<float> normal;
        for (int s = 0; s < subBlocks_; ++s) {
            // Running to twice the bin count goes past re into im, which lies directly behind it,
            // so one loop fills both parts.
            for (int k = 0; k < 2 * kLcSpacBins; ++k) {
                const float v = normal(generator);
                for (int c = 0; c < channels_; ++c) {
                    perSubBlock_[static_cast<size_t>(s)][c].re[k] = v * scale[static_cast<size_t>(c)];
                }
            }
        }
    }
    // Independent noise per microphone.
    void fillIndependent(std::mt19937& generator)
    {
        std::normal_distribution<float> normal;
        for (float& v : store_) {
            v = normal(generator);
        }
    }
    void clear() { std::fill(store_.begin(), store_.end(), 0.0f); }
    // Indexed as [sub-block][channel]. The spectra stay writable through it, even on a const
    // object.
    Spectrum* const* get() const { return perSubBlock_.data(); }
    // The flat layout, handed to the numpy reference as it is.
    const std::vector<float>& store() const { return store_; }

private:
    int subBlocks_;
    int channels_;
    std::vector<float> store_;
    std::vector<Spectrum> records_;
    std::vector<Spectrum*> perSubBlock_;
};

// An encoder with its band configuration, parameters and spectra. The input stays as it was filled
// until a test changes it, and the output holds the latest block alone, so tests that need more
// blocks add them up themselves.
struct Encoding
{
    // The equalisation has one gain for each of the 32 bands. If the encoder can't be made the
    // pointer stays null, so tests assert on it before they process.
    explicit Encoding(int blockSize = 1024, std::vector<float> eq = std::vector<float>(32, 1.0f))
        : config(makeShBandConfig(kMics, blockSize))
        , params(makeShParameters(32))
        , input(config->subBlocks, kMics)
        , output(config->subBlocks, kSpacShChannels)
    {
        spac_sh_encoder* raw = nullptr;
        spac_sh_encoder_create(&raw, config.get(), eq.data(), kMics);
        encoder.reset(raw);
    }
    void setAll(float azimuth, float elevation, float ratio)
    {
        for (int b = 0; b < 32; ++b) {
            params->azimuth[static_cast<size_t>(b)] = azimuth;
            params->elevation[static_cast<size_t>(b)] = elevation;
            params->directness[static_cast<size_t>(b)] = ratio;
        }
    }
    void process() { spac_sh_encoder_process(encoder.get(), config.get(), input.get(), output.get(), params.get()); }
    // Sum over the block of output a times the conjugate of output b within band `band`: (re, im).
    std::pair<double, double> cross(int band, int a, int b) const
    {
        double re = 0.0;
        double im = 0.0;
        for (int s = 0; s < config->subBlocks; ++s) {
            const Spectrum& x = output.get()[s][a];
            const Spectrum& y = output.get()[s][b];
            // The band's end is its last bin, not one past it, so the loop includes it.
            for (int k = config->start[static_cast<size_t>(band)]; k <= config->end[static_cast<size_t>(band)]; ++k) {
                // With x = 1 + 2i and y = 3 + i this adds 5 to re and 5 to im, which is x *
                // conj(y). For a == b the real part is the channel's energy and the imaginary part
                // is 0.
                re += static_cast<double>(x.re[k]) * y.re[k] + static_cast<double>(x.im[k]) * y.im[k];
                im += static_cast<double>(x.im[k]) * y.re[k] - static_cast<double>(x.re[k]) * y.im[k];
            }
        }
        return {re, im};
    }
    // Has to be declared before input and output: members are initialised in this order, and both
    // take their sub-block count from the config.
    BandConfigPtr config;
    DirectionTablePtr params;
    NoiseSpectra input;
    NoiseSpectra output;
    SpacShEncoderPtr encoder;
};

} // namespace

// ---------------------------------------------------------------------------------------------------
// Filter-bank wrapper

class SpacShFilterbankBlockSize : public ::testing::TestWithParam<int>
{
};

TEST_P(SpacShFilterbankBlockSize, OnlyBlocksOf512And1024AreAccepted)
{
    const int blockSize = GetParam();
    spac_sh_filterbank* raw = nullptr;
    spac_sh_filterbank_create(&raw, blockSize, kMics, kSpacShChannels, 32);
    SpacShFilterbankPtr f(raw);
    if (blockSize == 512 || blockSize == 1024) {
        ASSERT_NE(f, nullptr);
        // A sub-block is 128 samples, so the two accepted sizes give 4 and 8 of them.
        EXPECT_EQ(f->subBlocks, blockSize / 128);
        EXPECT_EQ(f->inputSpectra.size(), static_cast<size_t>(blockSize / 128));
    } else {
        EXPECT_EQ(f, nullptr);
    }
}

// 768 is a multiple of 128 between the two accepted sizes and is still refused, as is 256, so
// being a whole number of sub-blocks is not enough.
INSTANTIATE_TEST_SUITE_P(BlockSizes, SpacShFilterbankBlockSize, ::testing::Values(0, 128, 256, 512, 768, 1024, 2048));

TEST(SpacShFilterbank, RefusesNoChannelsOrBandsAndFreesNull)
{
    spac_sh_filterbank* raw = nullptr;
    // Each call gets one zero count while its other arguments are valid, so a refusal can only
    // come from that count.
    spac_sh_filterbank_create(&raw, 1024, 0, 4, 32);
    EXPECT_EQ(raw, nullptr);
    spac_sh_filterbank_create(&raw, 1024, 4, 0, 32);
    EXPECT_EQ(raw, nullptr);
    spac_sh_filterbank_create(&raw, 1024, 4, 4, 0);
    EXPECT_EQ(raw, nullptr);
    // There is no result to compare; the test passes by returning from the call.
    spac_sh_filterbank_free(nullptr);
}

// For 512-sample blocks the parameters reaching the encoder are the previous block's (ahead, fully
// direct before the first); 1024-sample blocks use their own.
TEST(SpacShFilterbank, BlocksOf512UseThePreviousBlocksParameters)
{
    for (const int blockSize : {512, 1024}) {
        SCOPED_TRACE(blockSize);
        spac_sh_filterbank* raw = nullptr;
        spac_sh_filterbank_create(&raw, blockSize, kMics, kSpacShChannels, 32);
        SpacShFilterbankPtr f(raw);
        ASSERT_NE(f, nullptr);
        // Silence will do, as only the parameters are checked.
        std::vector<std::vector<float>> signal(kMics, std::vector<float>(static_cast<size_t>(blockSize), 0.0f));
        std::vector<const float*> in;
        for (const auto& c : signal) {
            in.push_back(c.data());
        }
        DirectionTablePtr params = makeShParameters(32);
        // The parameters are written anew for each block, because the analysis replaces them in
        // place when it delays them.
        for (int block = 0; block < 3; ++block) {
            for (int b = 0; b < 32; ++b) {
                // Values differ by block and band, so a wrong delay or a shifted band shows up:
                // block 1, band 3 gets 0.2 + 0.03 = 0.23.
                params->azimuth[static_cast<size_t>(b)] =
                    0.1f * static_cast<float>(block + 1) + 0.01f * static_cast<float>(b);
                params->elevation[static_cast<size_t>(b)] = -0.2f * static_cast<float>(block + 1);
                params->directness[static_cast<size_t>(b)] = 0.25f * static_cast<float>(block);
            }
            spac_sh_analysis(f.get(), in.data(), params.get());
            // At 512 samples, block 0 gives -1, meaning no earlier block exists and the defaults
            // are expected; block 2 expects the values written for block 1.
            const int used = blockSize == 512 ? block - 1 : block;
            for (int b = 0; b < 32; ++b) {
                const size_t i = static_cast<size_t>(b);
                if (used < 0) {
                    EXPECT_EQ(params->azimuth[i], 0.0f);
                    EXPECT_EQ(params->elevation[i], 0.0f);
                    EXPECT_EQ(params->directness[i], 1.0f);
                } else {
                    EXPECT_FLOAT_EQ(params->azimuth[i],
                                    0.1f * static_cast<float>(used + 1) + 0.01f * static_cast<float>(b));
                    EXPECT_FLOAT_EQ(params->elevation[i], -0.2f * static_cast<float>(used + 1));
                    EXPECT_FLOAT_EQ(params->directness[i], 0.25f * static_cast<float>(used));
                }
            }
        }
    }
}

// Analysis, the spectra copied across, and synthesis give back each input 1536 samples (twelve hops:
// nine of the bank, three of its hybrid split) later.
TEST(SpacShFilterbank, AnalysisThenSynthesisReturnsTheInputDelayed)
{
    constexpr int kBlock = 512;
    constexpr int kBlocks = 8;
    // Twelve hops of 128 samples, which is three whole blocks here.
    constexpr int kDelay = 1536;
    spac_sh_filterbank* raw = nullptr;
    // As many output as input channels, so the spectra can be copied one to one.
    spac_sh_filterbank_create(&raw, kBlock, kMics, kMics, 32);
    SpacShFilterbankPtr f(raw);
    ASSERT_NE(f, nullptr);
    std::mt19937 generator(7);
    std::normal_distribution<float> normal(0.0f, 0.3f);
    std::vector<std::vector<float>> x(kMics, std::vector<float>(kBlock * kBlocks));
    std::vector<std::vector<float>> y(kMics, std::vector<float>(kBlock * kBlocks));
    for (auto& c : x) {
        for (float& v : c) {
            v = normal(generator);
        }
    }
    DirectionTablePtr params = makeShParameters(32);
    for (int block = 0; block < kBlocks; ++block) {
        std::vector<const float*> in;
        std::vector<float*> out;
        for (int c = 0; c < kMics; ++c) {
            in.push_back(x[static_cast<size_t>(c)].data() + block * kBlock);
            out.push_back(y[static_cast<size_t>(c)].data() + block * kBlock);
        }
        spac_sh_analysis(f.get(), in.data(), params.get());
        for (int s = 0; s < f->subBlocks; ++s) {
            for (int c = 0; c < kMics; ++c) {
                // The analysis fills the input spectra and the synthesis reads the output spectra,
                // so without this copy the signal would never reach the output.
                std::copy_n(f->inputSpectra[static_cast<size_t>(s)][c].re, kLcSpacBins,
                            f->outputSpectra[static_cast<size_t>(s)][c].re);
                std::copy_n(f->inputSpectra[static_cast<size_t>(s)][c].im, kLcSpacBins,
                            f->outputSpectra[static_cast<size_t>(s)][c].im);
            }
        }
        spac_sh_synthesis(f.get(), out.data());
    }
    for (int c = 0; c < kMics; ++c) {
        double error = 0.0;
        double energy = 0.0;
        // Starts at the delay so that i - kDelay is never negative. Of the 4096 samples 2560 are
        // compared; the last 1536 inputs have not come out yet when the loop ends.
        for (int i = kDelay; i < kBlock * kBlocks; ++i) {
            const double d = y[static_cast<size_t>(c)][static_cast<size_t>(i)] -
                             x[static_cast<size_t>(c)][static_cast<size_t>(i - kDelay)];
            error += d * d;
            energy += static_cast<double>(x[static_cast<size_t>(c)][static_cast<size_t>(i - kDelay)]) *
                      x[static_cast<size_t>(c)][static_cast<size_t>(i - kDelay)];
        }
        // The energy of the difference has to stay below a ten-thousandth of the input's.
        EXPECT_LT(10.0 * std::log10(error / energy), -40.0) << "channel " << c;
    }
}

// ---------------------------------------------------------------------------------------------------
// Decorrelator

TEST(BandDelayDecorrelator, Seed12345GivesNumpysStratifiedDelaysOf2To8SubBlocks)
{
    std::string why;
    // The expected delays come from an external numpy run, so the test is skipped with the reason
    // when that is not available.
    if (!audioReferenceAvailable(&why)) {
        GTEST_SKIP() << why;
    }
    BandConfigPtr config = makeShBandConfig(kMics, 1024);
    // The reference takes the number of outputs, the sample rate and the number of bands, followed
    // by the 32 band centres.
    std::vector<double> input = {3.0, 48000.0, 32.0};
    for (const float c : config->centre) {
        input.push_back(c);
    }
    const AudioReferenceResult reference = runAudioReference("stratified_delays", input);
    ASSERT_TRUE(reference.ok) << reference.error;
    // Three outputs of 32 bands, output by output: the delay of output m in band b is at m * 32 +
    // b.
    ASSERT_EQ(reference.values.size(), 96u);

    band_delay_decorrelator* first = nullptr;
    band_delay_decorrelator* second = nullptr;
    band_delay_decorrelator_create(&first, config.get(), 3, 1);
    band_delay_decorrelator_create(&second, config.get(), 3, 1);
    BandDelayDecorrelatorPtr a(first);
    BandDelayDecorrelatorPtr b(second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Two objects made alike must draw the same delays, so the random sequence has to restart for
    // each one.
    EXPECT_EQ(a->delay, b->delay);
    for (size_t i = 0; i < 96; ++i) {
        EXPECT_EQ(a->delay[i], static_cast<int>(reference.values[i])) << "output " << i / 32 << " band " << i % 32;
        EXPECT_GE(a->delay[i], 2);
        EXPECT_LE(a->delay[i], 8);
    }
}

// Above 48 kHz the longest delays would need more than the ten sub-blocks the ring holds; they are
// kept within it.
TEST(BandDelayDecorrelator, DelaysStayWithinTheRingAtHighSampleRates)
{
    std::vector<float> edges;
    for (int b = 0; b < 32; ++b) {
        // Edges in equal ratios from 200 Hz at b = 0 to 200 * 240 = 48000 Hz at b = 31, half the
        // sample rate used here.
        edges.push_back(200.0f * std::pow(240.0f, static_cast<float>(b) / 31.0f));
    }
    lc_band_config* rawConfig = nullptr;
    // Made directly because the test needs its own edges and a rate of 96 kHz. There 128 samples
    // last half as long as at 48 kHz, so the same delay in time takes twice as many sub-blocks.
    lc_band_config_create(&rawConfig, kMics, 1024, 32, edges.data(), 96000.0f);
    BandConfigPtr config(rawConfig);
    band_delay_decorrelator* raw = nullptr;
    band_delay_decorrelator_create(&raw, config.get(), 3, 1);
    BandDelayDecorrelatorPtr d(raw);
    ASSERT_NE(d, nullptr);
    int longest = 0;
    for (const int delay : d->delay) {
        EXPECT_GE(delay, 0);
        EXPECT_LT(delay, kBandDelayRingLength);
        longest = std::max(longest, delay);
    }
    // Shows that the limit was really reached; the checks in the loop would also pass if every
    // delay were short.
    EXPECT_EQ(longest, kBandDelayRingLength - 1);
}

// A spectrum marked in one sub-block comes out of output m, band b exactly delay[m][b] sub-blocks
// later, across block boundaries, and nowhere else.
TEST(BandDelayDecorrelator, EachBandRepeatsChannelZeroItsDelayLater)
{
    BandConfigPtr config = makeShBandConfig(kMics, 512);
    band_delay_decorrelator* raw = nullptr;
    band_delay_decorrelator_create(&raw, config.get(), 3, 1);
    BandDelayDecorrelatorPtr d(raw);
    ASSERT_NE(d, nullptr);
    NoiseSpectra spectra(config->subBlocks, 4);
    // Counted from zero over the whole run, like t below. With four sub-blocks to a block, a delay
    // of 2 comes out at t = 4, the first sub-block of the next block, so the ring has to carry
    // over between calls.
    constexpr int kMarked = 2; // second sub-block of the first block
    // Four blocks cover t from 0 to 15. A delay of 8 is due at t = 10, which leaves later
    // sub-blocks to show that nothing repeats.
    for (int block = 0; block < 4; ++block) {
        spectra.clear();
        if (block == 0) {
            for (int k = 0; k < kLcSpacBins; ++k) {
                // Each bin gets its own real value, so a spectrum that came out shifted by a bin
                // would be noticed.
                spectra.get()[kMarked][0].re[k] = 1.0f + static_cast<float>(k);
                spectra.get()[kMarked][0].im[k] = -1.0f;
            }
        }
        // The same spectra serve as input and output: channel 0 is read and the delayed copies
        // land in channels 1 to 3. Clearing them before each call keeps old output from being
        // taken for new.
        band_delay_decorrelator_process(d.get(), config.get(), spectra.get(), spectra.get());
        for (int s = 0; s < config->subBlocks; ++s) {
            const int t = block * config->subBlocks + s;
            for (int m = 0; m < 3; ++m) {
                for (int b = 0; b < 32; ++b) {
                    const bool due = t == kMarked + d->delay[static_cast<size_t>(m * 32 + b)];
                    for (int k = config->start[static_cast<size_t>(b)]; k <= config->end[static_cast<size_t>(b)]; ++k) {
                        // Compared exactly, since a delay has to pass the values on unscaled and
                        // leave plain zeros everywhere else.
                        ASSERT_EQ(spectra.get()[s][1 + m].re[k], due ? 1.0f + static_cast<float>(k) : 0.0f)
                            << "sub-block " << t << " output " << m << " bin " << k;
                        ASSERT_EQ(spectra.get()[s][1 + m].im[k], due ? -1.0f : 0.0f);
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Encoder

TEST(SpacShEncoder, ForgettingFactorsFollowTheBandHalfLives)
{
    for (const int blockSize : {512, 1024}) {
        Encoding e(blockSize);
        ASSERT_NE(e.encoder, nullptr);
        for (int b = 0; b < 32; ++b) {
            const double centre = e.config->centre[static_cast<size_t>(b)];
            // The half-life in samples is a million divided by the centre frequency, held between
            // 1000 and 6000: 100 Hz gives 10000 and is cut to 6000, 500 Hz gives 2000, 4000 Hz
            // gives 250 and is raised to 1000. The small term avoids dividing by zero for a centre
            // of 0.
            const double tau = std::min(6000.0, std::max(1000.0, 1.0e6 / (centre + 1e-5)));
            // The factor is applied once per block, so it depends on the block size: a half-life
            // of 6000 gives about 0.888 for 1024 samples, and two blocks of 512 decay as much as
            // one of 1024.
            EXPECT_NEAR(e.encoder->forgetting[static_cast<size_t>(b)], std::pow(2.0, -blockSize / tau), 1e-6) << b;
        }
        // The lowest and the highest band lie on the two limits, so these checks hold without the
        // centre frequencies.
        EXPECT_NEAR(e.encoder->forgetting[0], std::pow(2.0, -blockSize / 6000.0), 1e-6);
        EXPECT_NEAR(e.encoder->forgetting[31], std::pow(2.0, -blockSize / 1000.0), 1e-6);
    }
}

// The covariance model and its factor, block by block, against numpy on independent noise with a
// different direction and ratio per band and block.
TEST(SpacShEncoder, CovarianceAndMixingMatchNumpysCholesky)
{
    std::string why;
    if (!audioReferenceAvailable(&why)) {
        GTEST_SKIP() << why;
    }
    constexpr int kBlocks = 3;
    Encoding e(512);
    ASSERT_NE(e.encoder, nullptr);
    std::mt19937 generator(3);
    std::uniform_real_distribution<float> azimuth(-kPi, kPi);
    std::uniform_real_distribution<float> elevation(-1.2f, 1.2f);
    // Kept away from 0 and 1 so that each band has both a direct and a diffuse part.
    std::uniform_real_distribution<float> ratio(0.05f, 0.95f);
    // The order is fixed by what the reference reads: four counts, band starts, band ends,
    // forgetting factors, and then for each block 32 triples of azimuth, elevation and ratio
    // followed by the whole spectra.
    std::vector<double> input = {32.0, static_cast<double>(e.config->subBlocks), kMics, kBlocks};
    for (const int s : e.config->start) {
        input.push_back(s);
    }
    for (const int s : e.config->end) {
        input.push_back(s);
    }
    for (const float a : e.encoder->forgetting) {
        input.push_back(a);
    }
    std::vector<std::vector<float>> covariance;
    std::vector<std::vector<float>> mixing;
    for (int block = 0; block < kBlocks; ++block) {
        for (int b = 0; b < 32; ++b) {
            const size_t i = static_cast<size_t>(b);
            e.params->azimuth[i] = azimuth(generator);
            e.params->elevation[i] = elevation(generator);
            e.params->directness[i] = ratio(generator);
            input.insert(input.end(), {e.params->azimuth[i], e.params->elevation[i], e.params->directness[i]});
        }
        e.input.fillIndependent(generator);
        input.insert(input.end(), e.input.store().begin(), e.input.store().end());
        e.process();
        // Copied after each block, because the encoder carries this state on and the next call
        // changes it.
        covariance.push_back(e.encoder->covariance);
        mixing.push_back(e.encoder->mixing);
    }
    const AudioReferenceResult reference = runAudioReference("sh_cholesky", input);
    ASSERT_TRUE(reference.ok) << reference.error;
    // 32 values for each band of each block: a 4 by 4 covariance, then its 4 by 4 factor.
    ASSERT_EQ(reference.values.size(), static_cast<size_t>(kBlocks * 32 * 32));
    for (int block = 0; block < kBlocks; ++block) {
        for (int b = 0; b < 32; ++b) {
            if (emptyBand(e.config.get(), b)) {
                continue;
            }
            // Block 1, band 2 starts at (32 + 2) * 32 = 1088, and its factor 16 values later.
            const double* c = reference.values.data() + (block * 32 + b) * 32;
            const double* l = c + 16;
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 4; ++j) {
                    const size_t at = static_cast<size_t>(b * 16 + i * 4 + j);
                    // The covariance is compared on and above the diagonal, the factor on and
                    // below it. The covariance grows with the signal's energy, so its tolerance is
                    // scaled by the first element; the factor gets a fixed one.
                    if (j >= i) {
                        EXPECT_NEAR(covariance[static_cast<size_t>(block)][at], c[i * 4 + j], 1e-4 * c[0])
                            << "block " << block << " band " << b << " C" << i << j;
                    }
                    // The mixing matrix reaches the block's factor on its last sub-block.
                    if (j <= i) {
                        EXPECT_NEAR(mixing[static_cast<size_t>(block)][at], l[i * 4 + j], 2e-4)
                            << "block " << block << " band " << b << " L" << i << j;
                    }
                }
            }
        }
    }
}

// A fully direct source straight ahead: Y and Z vanish and X follows W in every band once the mixing
// matrix has reached the factor (it ramps from zero over the first block).
TEST(SpacShEncoder, DirectSourceAheadDrivesYAndZToZeroAndXFollowsW)
{
    Encoding e;
    ASSERT_NE(e.encoder, nullptr);
    e.setAll(0.0f, 0.0f, 1.0f);
    std::mt19937 generator(11);
    // The energies below come from the last of the four blocks, well after the ramp in the first.
    for (int block = 0; block < 4; ++block) {
        e.input.fillIndependent(generator);
        e.process();
    }
    for (int b = 0; b < 32; ++b) {
        if (emptyBand(e.config.get(), b)) {
            continue;
        }
        const double w = e.cross(b, 0, 0).first;
        // The limits below are fractions of w, so a silent W would make them meaningless.
        ASSERT_GT(w, 0.0) << b;
        // The channels are ordered W, Y, Z, X. A hundred-millionth of W's energy is 80 dB down.
        EXPECT_LT(e.cross(b, 1, 1).first, 1e-8 * w) << b;
        EXPECT_LT(e.cross(b, 2, 2).first, 1e-8 * w) << b;
        const double x = e.cross(b, 3, 3).first;
        const double wx = e.cross(b, 0, 3).first;
        EXPECT_NEAR(x, w, 1e-4 * w) << b;
        // Equal energies alone would let X be inverted or shifted in phase: for X = -W this sum is
        // 4w, not 0.
        EXPECT_NEAR(w + x - 2.0 * wx, 0.0, 1e-4 * w) << b; // |W - X|^2
    }
}

// Fully diffuse: the normalised target is diag(1, 1/3, 1/3, 1/3), so Y, Z and X each carry a third of
// W's energy, from their own delayed prototype and incoherent with W.
TEST(SpacShEncoder, DiffuseFieldGivesAThirdOfWsEnergyToEachIncoherentComponent)
{
    Encoding e;
    ASSERT_NE(e.encoder, nullptr);
    // With a ratio of 0 the direction should not matter, so it is deliberately not straight ahead.
    e.setAll(0.7f, 0.3f, 0.0f);
    std::mt19937 generator(5);
    std::vector<std::vector<double>> energy(32, std::vector<double>(4, 0.0));
    std::vector<std::vector<double>> crossWith(32, std::vector<double>(4, 0.0));
    for (int block = 0; block < 24; ++block) {
        e.input.fillIndependent(generator);
        e.process();
        // Leaves out the ramp of the mixing matrix and the time in which the delayed prototypes
        // fill up; blocks 2 to 23 are counted, which is the 22 used in the tolerance.
        if (block < 2) {
            continue;
        }
        for (int b = 0; b < 32; ++b) {
            for (int c = 0; c < 4; ++c) {
                energy[static_cast<size_t>(b)][static_cast<size_t>(c)] += e.cross(b, c, c).first;
                const auto x = e.cross(b, 0, c);
                crossWith[static_cast<size_t>(b)][static_cast<size_t>(c)] += x.first;
            }
        }
    }
    for (int b = 0; b < 32; ++b) {
        if (emptyBand(e.config.get(), b)) {
            continue;
        }
        const float* l = e.encoder->mixing.data() + b * 16;
        for (int i = 0; i < 4; ++i) {
            for (int k = 0; k <= i; ++k) {
                // The factor holds the square roots of the target's diagonal, so 1 for W and about
                // 0.577 for the others, with zeros below the diagonal.
                EXPECT_NEAR(l[i * 4 + k], i != k ? 0.0f : (i == 0 ? 1.0f : 1.0f / std::sqrt(3.0f)), 1e-5f);
            }
        }
        const double w = energy[static_cast<size_t>(b)][0];
        const int bins = e.config->end[static_cast<size_t>(b)] - e.config->start[static_cast<size_t>(b)] + 1;
        // 22 blocks of eight sub-blocks: the estimate's spread shrinks with the band's bins.
        const double tolerance = 0.45 / std::sqrt(static_cast<double>(bins * 22 * 8)) * 3.0;
        for (int c = 1; c < 4; ++c) {
            EXPECT_NEAR(energy[static_cast<size_t>(b)][static_cast<size_t>(c)] / w, 1.0 / 3.0, tolerance + 0.01)
                << "band " << b << " channel " << c;
            // The cross term over the root of both energies is 0 for unrelated channels and 1 for
            // identical ones, whatever their levels.
            EXPECT_LT(std::fabs(crossWith[static_cast<size_t>(b)][static_cast<size_t>(c)]) /
                          std::sqrt(w * energy[static_cast<size_t>(b)][static_cast<size_t>(c)]),
                      tolerance * 1.5 + 0.02)
                << "band " << b << " channel " << c;
        }
    }
}

// Once a band falls silent its covariance decays by a_b per block and its level gain moves towards 0.
TEST(SpacShEncoder, SilentBandDecaysByItsForgettingFactor)
{
    Encoding e;
    ASSERT_NE(e.encoder, nullptr);
    e.setAll(0.4f, 0.1f, 0.6f);
    std::mt19937 generator(9);
    // One block of noise gives every band a covariance and a gain to decay from.
    e.input.fillIndependent(generator);
    e.process();
    std::vector<float> before = e.encoder->covariance;
    std::vector<float> gain = e.encoder->levelGain;
    e.input.clear();
    for (int block = 0; block < 3; ++block) {
        e.process();
        for (int b = 0; b < 32; ++b) {
            if (emptyBand(e.config.get(), b)) {
                continue;
            }
            const float a = e.encoder->forgetting[static_cast<size_t>(b)];
            for (int i = 0; i < 16; ++i) {
                const size_t at = static_cast<size_t>(b * 16 + i);
                // Silence adds nothing to the covariance, so each element is just the old one
                // times the factor.
                EXPECT_FLOAT_EQ(e.encoder->covariance[at], a * before[at]) << "band " << b;
            }
            EXPECT_NEAR(e.encoder->levelGain[static_cast<size_t>(b)], a * gain[static_cast<size_t>(b)], 1e-6f);
            EXPECT_LT(e.encoder->levelGain[static_cast<size_t>(b)], gain[static_cast<size_t>(b)]);
        }
        // Each block is compared with the one before it, so rounding does not build up over the
        // three.
        before = e.encoder->covariance;
        gain = e.encoder->levelGain;
    }
    for (int s = 0; s < e.config->subBlocks; ++s) {
        for (int k = 0; k < kLcSpacBins; ++k) {
            // However large the gain still is, W made from a silent microphone 0 has to be exactly
            // zero.
            EXPECT_EQ(e.output.get()[s][0].re[k], 0.0f);
        }
    }
}

// Microphone 0 is scaled by mic0Scale while the other three stay at 1, and eq goes to all bands
// alike.
struct LevelCase
{
    float mic0Scale;
    float eq;
    float expectedGain;
};

class SpacShLevelGain : public ::testing::TestWithParam<LevelCase>
{
};

// Microphone 0 is brought to the array's mean band level, boosted by at most 4 before the
// equalisation gain.
TEST_P(SpacShLevelGain, MicrophoneZeroIsBroughtToTheArrayLevelAtMostFourfold)
{
    const LevelCase c = GetParam();
    Encoding e(1024, std::vector<float>(32, c.eq));
    ASSERT_NE(e.encoder, nullptr);
    e.setAll(0.0f, 0.0f, 0.5f);
    std::mt19937 generator(13);
    // Enough blocks for the smoothed levels to settle: even at the slowest factor, about 0.888 per
    // block, nothing noticeable of the start is left.
    for (int block = 0; block < 400; ++block) {
        // The same noise goes to every microphone, so the ratio of their levels is exact in each
        // block and the gain can be held to a tolerance of 0.001.
        e.input.fill(generator, {c.mic0Scale, 1.0f, 1.0f, 1.0f});
        e.process();
    }
    for (int b = 0; b < 32; ++b) {
        if (emptyBand(e.config.get(), b)) {
            // The gain is expected to be 1 here even in the cases where the equalisation is not.
            EXPECT_EQ(e.encoder->levelGain[static_cast<size_t>(b)], 1.0f) << "an empty band is left alone";
            continue;
        }
        EXPECT_NEAR(e.encoder->levelGain[static_cast<size_t>(b)], c.expectedGain, 1e-3f * c.expectedGain) << b;
    }
    // W is microphone 0 at that gain.
    const Spectrum& w = e.output.get()[e.config->subBlocks - 1][0];
    const Spectrum& m = e.input.get()[e.config->subBlocks - 1][0];
    for (int k = 0; k < kLcSpacBins; ++k) {
        // The added 1 gives bins near zero an absolute tolerance, where a purely relative one
        // would be too strict.
        EXPECT_NEAR(w.re[k], m.re[k] * c.expectedGain, 1e-3f * (1.0f + std::fabs(m.re[k] * c.expectedGain)));
    }
}

// A scale of 0.5 gives energies 0.25, 1, 1, 1 with a mean of 0.8125, which is 3.25 times
// microphone 0's, hence a gain of sqrt(3.25). A scale of 0.01 would need about 87 and is held at
// 4. With an equalisation of 2 that becomes 8, which shows that the limit comes first.
INSTANTIATE_TEST_SUITE_P(Levels, SpacShLevelGain,
                         ::testing::Values(LevelCase{1.0f, 1.0f, 1.0f}, LevelCase{0.5f, 1.0f, std::sqrt(3.25f)},
                                           LevelCase{0.01f, 1.0f, 4.0f}, LevelCase{0.01f, 2.0f, 8.0f},
                                           LevelCase{1.0f, 0.5f, 0.5f}));

// Through the filter bank: identical noise at every microphone with a direct source ahead gives W as
// microphone 0 twelve hops later, X equal to it, and silent Y and Z.
TEST(SpacShChain, DirectSourceAheadEncodesToWAndXInTime)
{
    constexpr int kBlock = 1024;
    constexpr int kBlocks = 8;
    constexpr int kDelay = 1536;
    spac_sh_filterbank* rawBank = nullptr;
    spac_sh_filterbank_create(&rawBank, kBlock, kMics, kSpacShChannels, 32);
    SpacShFilterbankPtr f(rawBank);
    Encoding e(kBlock);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(e.encoder, nullptr);
    std::mt19937 generator(17);
    std::normal_distribution<float> normal(0.0f, 0.2f);
    std::vector<float> x(kBlock * kBlocks);
    for (float& v : x) {
        v = normal(generator);
    }
    std::vector<std::vector<float>> y(4, std::vector<float>(kBlock * kBlocks, 0.0f));
    for (int block = 0; block < kBlocks; ++block) {
        // All four microphones point at the same samples.
        std::vector<const float*> in(kMics, x.data() + block * kBlock);
        std::vector<float*> out;
        for (auto& c : y) {
            out.push_back(c.data() + block * kBlock);
        }
        // Set before each analysis, since that call receives the parameters and hands on the ones
        // the encoder uses.
        e.setAll(0.0f, 0.0f, 1.0f);
        spac_sh_analysis(f.get(), in.data(), e.params.get());
        // The encoder works on the bank's spectra here; the input and output that belong to
        // Encoding are left unused.
        spac_sh_encoder_process(e.encoder.get(), e.config.get(), f->inputSpectra.data(), f->outputSpectra.data(),
                                e.params.get());
        spac_sh_synthesis(f.get(), out.data());
    }
    double error[4] = {};
    double energy = 0.0;
    // Starts at sample 3072, twice the delay, so the start of the filters and the encoder's first
    // ramp are not measured.
    for (int i = 3 * kBlock; i < kBlock * kBlocks; ++i) {
        const double ref = x[static_cast<size_t>(i - kDelay)];
        energy += ref * ref;
        error[0] += (y[0][static_cast<size_t>(i)] - ref) * (y[0][static_cast<size_t>(i)] - ref);
        error[1] += static_cast<double>(y[1][static_cast<size_t>(i)]) * y[1][static_cast<size_t>(i)];
        error[2] += static_cast<double>(y[2][static_cast<size_t>(i)]) * y[2][static_cast<size_t>(i)];
        // X is compared with the W that came out, not with the input, so an error common to both
        // does not count twice.
        error[3] += (y[3][static_cast<size_t>(i)] - y[0][static_cast<size_t>(i)]) *
                    (y[3][static_cast<size_t>(i)] - y[0][static_cast<size_t>(i)]);
    }
    EXPECT_LT(10.0 * std::log10(error[0] / energy), -40.0) << "W against microphone 0";
    // The tiny term keeps the logarithm finite when the channel is exactly silent, giving -300 dB.
    EXPECT_LT(10.0 * std::log10(error[1] / energy + 1e-30), -60.0) << "Y";
    EXPECT_LT(10.0 * std::log10(error[2] / energy + 1e-30), -60.0) << "Z";
    EXPECT_LT(10.0 * std::log10(error[3] / energy + 1e-30), -40.0) << "X against W";
}
