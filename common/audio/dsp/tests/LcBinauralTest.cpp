/*
 * Drives the binaural renderer block by block and checks both its output and its internal state.
 * Each test builds a renderer through makeRenderer, sets directions with lc_binaural_set_direction
 * and pushes signals through render, then reads the weights, steps and gains or measures energy in
 * the returned ears. A direction takes effect in the block processed after it is set, so the tests
 * set it either inside render's callback or just before calling render. Expected times come from
 * two delays: 1152 samples for the direct sound and a further 1919 for the reverberation.
 */
#include "lowcomplexity/LcBinaural.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// render steps through its inputs in units of this size, so a renderer passed to it has to be
// created with the same block size, which is makeRenderer's default.
constexpr int kBlock = 512;
constexpr int kBands = kLcBinauralBands;

struct BinauralDeleter
{
    void operator()(LcBinaural* state) const { lc_binaural_free(state); }
};
using BinauralPtr = std::unique_ptr<LcBinaural, BinauralDeleter>;

// The result code is dropped: a refused creation shows up as an empty pointer, because state
// starts as null.
BinauralPtr makeRenderer(int sources, int blockSize = kBlock)
{
    LcBinaural* state = nullptr;
    lc_binaural_create(&state, 48000, blockSize, sources);
    return BinauralPtr(state);
}

// Index into the weight and step arrays, laid out by source, then ear (0 left, 1 right), then
// band. at(2, 0, 0) is 4 * kBands, the start of the third source.
size_t at(int source, int ear, int band)
{
    return (static_cast<size_t>(source) * 2 + static_cast<size_t>(ear)) * kBands + static_cast<size_t>(band);
}

// Renders blocks of the given per-source signals; returns left and right.
struct Render
{
    std::vector<float> left, right;
};

// Each source must hold at least blocks * kBlock samples, and reading starts at sample 0 on every
// call. count goes to the renderer separately from the number of sources, so a test can process
// fewer than it supplies.
Render render(LcBinaural* state, const std::vector<std::vector<float>>& sources, int count, int blocks,
              const std::function<void(int block)>& before)
{
    Render r;
    std::vector<float> l(kBlock), rr(kBlock);
    std::vector<const float*> inputs(sources.size());
    for (int b = 0; b < blocks; ++b) {
        // Runs ahead of the processing call so that a direction set here already applies to block
        // b.
        before(b);
        for (size_t i = 0; i < sources.size(); ++i) {
            inputs[i] = sources[i].data() + b * kBlock;
        }
        float* outputs[2] = {l.data(), rr.data()};
        lc_binaural_process(state, inputs.data(), count, outputs);
        r.left.insert(r.left.end(), l.begin(), l.end());
        r.right.insert(r.right.end(), rr.begin(), rr.end());
    }
    return r;
}

// Repeatable noise in [-1, 1): the multiplication wraps modulo 2^32, the shift keeps the upper 24
// bits, which a float holds exactly, and dividing by 2^23 gives [0, 2) before the subtraction.
std::vector<float> noise(int samples, uint32_t seed)
{
    std::vector<float> x(static_cast<size_t>(samples));
    for (float& v : x) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return x;
}

// Sums over [from, to) and stops at the end of x, so a range that runs past the signal is allowed.
double energy(const std::vector<float>& x, size_t from, size_t to)
{
    double e = 0.0;
    for (size_t i = from; i < to && i < x.size(); ++i) {
        e += static_cast<double>(x[i]) * x[i];
    }
    return e;
}

TEST(LcBinaural, RefusesBlockSizesTheReverberatorRefuses)
{
    EXPECT_FALSE(makeRenderer(1, 384));
    EXPECT_FALSE(makeRenderer(1, 64));
    EXPECT_TRUE(makeRenderer(1, 512));
}

TEST(LcBinaural, FirstBlockStartsFromTheNeutralResponse)
{
    BinauralPtr state = makeRenderer(2);
    ASSERT_TRUE(state);
    for (size_t i = 0; i < state->weightRe.size(); ++i) {
        ASSERT_EQ(state->weightRe[i], 1.0f);
        ASSERT_EQ(state->weightIm[i], 0.0f);
    }
    EXPECT_EQ(state->diffuseGain[0], 1.0f);
    lc_binaural_set_direction(state.get(), 0, 30.0f, 10.0f, 0.5f, 0.25f);
    // The diffuse gain moves once per sample: from 1 to 0.25 in 512 steps of about -0.001465.
    EXPECT_FLOAT_EQ(state->diffuseStep[0], (0.25f - 1.0f) / kBlock);
    // The direct weights move four times per block of 512, once per 128 samples. The target has to
    // be worked out before render, which changes weightRe.
    const float target = state->weightRe[at(0, 0, 3)] + 4.0f * state->stepRe[at(0, 0, 3)];
    const auto x = noise(kBlock, 1);
    render(state.get(), {x, x}, 2, 1, [](int) {});
    EXPECT_NEAR(state->weightRe[at(0, 0, 3)], target, 1e-6f);
    EXPECT_NEAR(state->diffuseGain[0], 0.25f, 1e-5f);
}

TEST(LcBinaural, ZeroDirectGainFadesTheWeightsInOneBlockAndTheDiffusePartStillReverberates)
{
    BinauralPtr state = makeRenderer(1);
    const auto x = noise(kBlock * 10, 2);
    const Render r = render(state.get(), {x}, 1, 10,
                            [&state](int) { lc_binaural_set_direction(state.get(), 0, 45.0f, 0.0f, 0.0f, 1.0f); });
    for (size_t i = 0; i < state->weightRe.size(); ++i) {
        ASSERT_NEAR(state->weightRe[i], 0.0f, 1e-6f) << i;
        ASSERT_NEAR(state->weightIm[i], 0.0f, 1e-6f) << i;
    }
    // The first block's fade still lets some direct sound through; after it only the reverberation.
    const size_t onset = 1919 + 1152;
    // The fade fills input samples 0 to 511 and comes out 1152 later, so direct sound is gone from
    // sample 1664 on. The quiet range runs from there to 3007, which is 64 samples before the
    // onset at 3071.
    EXPECT_LT(energy(r.left, kBlock + 1152, onset - 64), 1e-6 * energy(r.left, onset, r.left.size()));
    EXPECT_GT(energy(r.left, onset, r.left.size()), 0.0);
    EXPECT_GT(energy(r.right, onset, r.right.size()), 0.0);
}

TEST(LcBinaural, UnchangedBlockHasZeroStepsAndKeepsTheWeights)
{
    BinauralPtr state = makeRenderer(1);
    const auto x = noise(kBlock * 2, 3);
    render(state.get(), {x}, 1, 1,
           [&state](int) { lc_binaural_set_direction(state.get(), 0, -60.0f, 20.0f, 0.8f, 0.5f); });
    // A copy, since the second render works on the live array. After one block the weights have
    // arrived at the direction's target, so asking for the same direction again leaves nothing to
    // move.
    const std::vector<float> weights = state->weightRe;
    lc_binaural_set_direction(state.get(), 0, -60.0f, 20.0f, 0.8f, 0.5f);
    for (size_t i = 0; i < state->stepRe.size(); ++i) {
        ASSERT_NEAR(state->stepRe[i], 0.0f, 1e-7f) << i;
        ASSERT_NEAR(state->stepIm[i], 0.0f, 1e-7f) << i;
    }
    EXPECT_NEAR(state->diffuseStep[0], 0.0f, 1e-9f);
    render(state.get(), {x}, 1, 1, [](int) {});
    for (size_t i = 0; i < weights.size(); ++i) {
        ASSERT_NEAR(state->weightRe[i], weights[i], 1e-6f);
    }
}

TEST(LcBinaural, CountBelowSourceCountLeavesTheOtherSourcesAlone)
{
    BinauralPtr state = makeRenderer(3);
    const auto x = noise(kBlock, 4);
    lc_binaural_set_direction(state.get(), 0, 10.0f, 0.0f, 1.0f, 0.5f);
    lc_binaural_set_direction(state.get(), 2, 80.0f, 0.0f, 1.0f, 0.5f);
    // Covers both ears of source 2, from its first weight to the end of the array.
    const std::vector<float> before(state->weightRe.begin() + static_cast<long>(at(2, 0, 0)), state->weightRe.end());
    // Three inputs are supplied but a count of 1 is passed, so only source 0 is processed. Source
    // 2 keeps its changed flag and its initial gain of 1, although 0.5 was requested: the new
    // direction stays pending.
    render(state.get(), {x, x, x}, 1, 1, [](int) {});
    EXPECT_EQ(state->changed[0], 0);
    EXPECT_EQ(state->changed[2], 1);
    EXPECT_EQ(std::vector<float>(state->weightRe.begin() + static_cast<long>(at(2, 0, 0)), state->weightRe.end()),
              before);
    EXPECT_EQ(state->diffuseGain[2], 1.0f);
}

TEST(LcBinaural, TopBandStaysReal)
{
    BinauralPtr state = makeRenderer(1);
    const auto x = noise(kBlock * 3, 5);
    render(state.get(), {x}, 1, 3,
           [&state](int b) { lc_binaural_set_direction(state.get(), 0, 60.0f + 20.0f * b, 5.0f, 1.0f, 0.5f); });
    // The top band has to be exactly real while the azimuth moves through 60, 80 and 100 degrees.
    // Band 127 is checked as non-zero to show that the phases as such are present.
    EXPECT_EQ(state->weightIm[at(0, 0, 128)], 0.0f);
    EXPECT_EQ(state->weightIm[at(0, 1, 128)], 0.0f);
    EXPECT_NE(state->weightIm[at(0, 0, 127)], 0.0f);
}

TEST(LcBinaural, SourceAtPlusNinetyIsLouderAndEarlierAtTheLeftEarWithATail)
{
    BinauralPtr state = makeRenderer(1);
    const int blocks = 12;
    std::vector<float> x(static_cast<size_t>(kBlock * blocks), 0.0f);
    // The click falls in the third block, at sample 1124, when the first block's move to the new
    // direction is over. Its direct sound is expected around 1124 + 1152 = 2276.
    const int click = 2 * kBlock + 100;
    x[static_cast<size_t>(click)] = 1.0f;
    const Render r = render(state.get(), {x}, 1, blocks,
                            [&state](int) { lc_binaural_set_direction(state.get(), 0, 90.0f, 0.0f, 1.0f, 0.3f); });
    const size_t direct = static_cast<size_t>(click + 1152);
    const double left = energy(r.left, direct - 400, direct + 400);
    const double right = energy(r.right, direct - 400, direct + 400);
    EXPECT_GT(left, 2.0 * right);
    // The lag of the largest cross-correlation puts the right ear behind the left.
    int bestLag = 0;
    double best = -1e300;
    // left[i] is paired with right[i + lag], so a positive best lag means the right ear is later.
    // The accepted lags of 16 to 59 samples are about 0.33 to 1.23 ms at 48 kHz.
    for (int lag = -80; lag <= 80; ++lag) {
        double c = 0.0;
        for (size_t i = direct - 400; i < direct + 400; ++i) {
            c += static_cast<double>(r.left[i]) * r.right[static_cast<size_t>(static_cast<long>(i) + lag)];
        }
        if (c > best) {
            best = c;
            bestLag = lag;
        }
    }
    EXPECT_GT(bestLag, 15);
    EXPECT_LT(bestLag, 60);
    // The late reverberation follows after the pre-delay.
    const size_t tail = static_cast<size_t>(click + 1919 + 1152);
    // The range starts at 4395 and would end at 7195, but the render has 6144 samples, so energy
    // stops there. Both ears are measured against the left ear's direct energy.
    EXPECT_GT(energy(r.left, tail + 200, tail + 3000), 1e-6 * left);
    EXPECT_GT(energy(r.right, tail + 200, tail + 3000), 1e-6 * left);
}

} // namespace
