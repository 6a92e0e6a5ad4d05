/*
 * Renders noise or a constant signal through the whole binaural chain and judges the two ear
 * signals by energy, by the delay between them and by peak. Most tests share one path: render
 * makes a fresh chain with a single source and collects twelve blocks, and the helpers reduce the
 * result to a level difference and a lag. The muting test drives a chain directly, since it needs
 * two sources and the channel flags.
 */
#include "BinauralChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kBlock = BinauralChain::kBlock;
constexpr int kBlocks = 12;

struct Ears
{
    std::vector<float> left, right;
};

// Starts from a new chain and a fixed seed on each call, so two renders differ only by their
// arguments and not by the noise or by state left over.
Ears render(float azimuthDeg, double yaw, int agcMode)
{
    BinauralChain chain(1, agcMode);
    direction_table_set(chain.directions(), 0, azimuthDeg, 0.0f, 1.0f);
    std::mt19937 random(90);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    std::vector<float> input(kBlock);
    Ears ears{std::vector<float>(kBlock * kBlocks), std::vector<float>(kBlock * kBlocks)};
    for (int b = 0; b < kBlocks; ++b) {
        for (float& v : input) {
            v = uniform(random);
        }
        const float* inputs[1] = {input.data()};
        chain.process(inputs, yaw, 0.0, 0.0, 1.0f, ears.left.data() + b * kBlock, ears.right.data() + b * kBlock);
    }
    return ears;
}

// Skips the first 4 * 512 = 2048 samples, so 4096 of the 6144 rendered ones count; a signal of
// 2048 samples or fewer gives 0.
double energy(const std::vector<float>& x)
{
    double e = 0.0;
    for (size_t i = 4 * kBlock; i < x.size(); ++i) { // past the start-up of the diffuse tails
        e += static_cast<double>(x[i]) * x[i];
    }
    return e;
}

// The lag (in samples) by which b follows a, from the peak of their cross-correlation.
int lagOf(const std::vector<float>& a, const std::vector<float>& b)
{
    int best = 0;
    double bestValue = -1e30;
    for (int lag = -40; lag <= 40; ++lag) {
        double sum = 0.0;
        // Starting at 2048 and stopping 40 short of the end keeps i + lag inside b for every lag
        // from -40 to 40. A positive best lag means b is the later one.
        for (size_t i = 4 * kBlock; i + 40 < a.size(); ++i) {
            sum += static_cast<double>(a[i]) * b[static_cast<size_t>(static_cast<long>(i) + lag)];
        }
        if (sum > bestValue) {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

// Positive when the left ear is louder; twice the energy is about 3 dB. A silent right ear would
// divide by zero.
double levelDifferenceDb(const Ears& ears)
{
    return 10.0 * std::log10(energy(ears.left) / energy(ears.right));
}

TEST(BinauralRendering, SourceOnTheLeftIsLouderAndEarlierAtTheLeftEar)
{
    const Ears ears = render(90.0f, 0.0, 3);
    ASSERT_GT(energy(ears.left), 0.0);
    EXPECT_GT(levelDifferenceDb(ears), 3.0);
    EXPECT_GT(lagOf(ears.left, ears.right), 5) << "the right ear hears it later";
    for (float v : ears.left) {
        ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(BinauralRendering, ListenerYawNinetyBringsTheLeftSourceToTheFront)
{
    // A source at 90 heard with a yaw of 90 lies straight ahead, so both ears should agree within
    // 1 dB and two samples.
    const Ears ears = render(90.0f, 90.0, 3);
    EXPECT_LT(std::fabs(levelDifferenceDb(ears)), 1.0);
    EXPECT_LE(std::abs(lagOf(ears.left, ears.right)), 2);
    const Ears mirrored = render(-90.0f, 0.0, 3);
    EXPECT_LT(levelDifferenceDb(mirrored), -3.0);
}

TEST(BinauralRendering, AutomaticGainControlKeepsTheOutputWithinFullScale)
{
    const Ears ears = render(30.0f, 0.0, 0);
    double peak = 0.0;
    for (size_t i = 0; i < ears.left.size(); ++i) {
        // Covers the start-up blocks too, which energy leaves out.
        peak = std::max(
            {peak, std::fabs(static_cast<double>(ears.left[i])), std::fabs(static_cast<double>(ears.right[i]))});
    }
    EXPECT_LE(peak, 1.0);
    EXPECT_GT(energy(ears.left), 0.0);
}

TEST(BinauralRendering, MutedChannelRendersSilence)
{
    BinauralChain chain(2, 3);
    channel_gains_set_flag(chain.channelGains(), 0, 1);
    channel_gains_set_flag(chain.channelGains(), 1, 1);
    // The input is a non-zero constant, so exact zeros at the output can come only from the flags
    // set on both channels.
    std::vector<float> input(kBlock, 0.3f), left(kBlock), right(kBlock);
    const float* inputs[2] = {input.data(), input.data()};
    for (int b = 0; b < 3; ++b) {
        chain.process(inputs, 0.0, 0.0, 0.0, 1.0f, left.data(), right.data());
        for (int i = 0; i < kBlock; ++i) {
            ASSERT_EQ(left[static_cast<size_t>(i)], 0.0f);
            ASSERT_EQ(right[static_cast<size_t>(i)], 0.0f);
        }
    }
}

} // namespace
