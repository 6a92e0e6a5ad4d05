/*
 * Plays looped eight-channel sound through a SPAC chain block by block and checks what reaches the
 * two ears as the head turns. Each render call advances the caller's sample position, so later
 * calls on one chain go on where the last stopped. The first test compares ear energies on fresh
 * chains, the second reads the convolver's targets after each stage of a turn.
 */
#include "SpacChain.h"

#include "MicArrayFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Order = MicArrayFixture::Order;

struct EarEnergy
{
    double left = 0.0, right = 0.0;
    // Positive when the left ear is louder: twice the energy gives about 3 dB, equal ears give 0.
    // Two silent ears give NaN, which fails the comparisons.
    double balanceDb() const { return 10.0 * std::log10(left / right); }
};

// Renders blocks blocks of the looped inputs at a fixed yaw; the ears' energy over the last half.
EarEnergy render(SpacChain& chain, const std::vector<std::vector<float>>& inputs, int blocks, double yaw, int& sample)
{
    EarEnergy energy;
    std::vector<std::vector<float>> block(8, std::vector<float>(SpacChain::kBlock));
    std::vector<const float*> pointers;
    for (const auto& b : block) {
        pointers.push_back(b.data());
    }
    std::vector<float> left(SpacChain::kBlock), right(SpacChain::kBlock);
    for (int b = 0; b < blocks; ++b) {
        for (size_t c = 0; c < 8; ++c) {
            for (int n = 0; n < SpacChain::kBlock; ++n) {
                block[c][static_cast<size_t>(n)] = inputs[c][static_cast<size_t>(sample + n) % inputs[c].size()];
            }
        }
        // Moved on by whole blocks, so the next call continues the loop without a jump.
        sample += SpacChain::kBlock;
        chain.process(pointers.data(), yaw, 0.0, 0.0, left.data(), right.data());
        // The first half lets the chain settle. Of 16 blocks, 8 to 15 count; a single block counts
        // itself, as 1 / 2 is 0.
        if (b >= blocks / 2) {
            for (int n = 0; n < SpacChain::kBlock; ++n) {
                energy.left += static_cast<double>(left[static_cast<size_t>(n)]) * left[static_cast<size_t>(n)];
                energy.right += static_cast<double>(right[static_cast<size_t>(n)]) * right[static_cast<size_t>(n)];
            }
        }
    }
    return energy;
}

TEST(SpacRendering, APlaneWaveFromTheLeftIsLouderAtTheLeftEarAndAQuarterTurnBringsItToTheFront)
{
    for (int kind : {0, 1}) {
        MicArrayFixture fixture(kind);
        const auto wave = fixture.planeWave(90.0f, 0.0f, 17, 0.1f, Order::CameraInputs);
        SpacChain still(kind);
        int sample = 0;
        const EarEnergy side = render(still, wave, 16, 0.0, sample);
        EXPECT_GT(side.left, 0.0);
        EXPECT_GT(side.balanceDb(), 3.0) << "kind " << kind;
        SpacChain turned(kind);
        sample = 0;
        // A yaw of 90 degrees cancels the wave's azimuth of 90, so both ears should get nearly the
        // same energy.
        const EarEnergy front = render(turned, wave, 16, 90.0, sample);
        EXPECT_LT(std::fabs(front.balanceDb()), 1.5) << "kind " << kind;
        // From the right it is the other way round.
        SpacChain mirrored(kind);
        sample = 0;
        const EarEnergy other =
            render(mirrored, fixture.planeWave(-90.0f, 0.0f, 17, 0.1f, Order::CameraInputs), 16, 0.0, sample);
        EXPECT_LT(other.balanceDb(), -3.0) << "kind " << kind;
    }
}

TEST(SpacRendering, AnElevenDegreeTurnCrossFadesAMovedDiffuseChannelInThatBlockOnly)
{
    MicArrayFixture fixture(0);
    const auto field = fixture.diffuseField(24, 3, 0.1f, Order::CameraInputs);
    SpacChain chain(0);
    int sample = 0;
    render(chain, field, 4, 0.0, sample);
    // A copy, because the next render changes the chain's own vector.
    const std::vector<int32_t> before = chain.convolver()->targetA;
    EXPECT_EQ(chain.convolver()->crossfade, std::vector<uint8_t>(8, 0));
    render(chain, field, 1, 11.0, sample);
    const FirConvolver* fir = chain.convolver();
    int moved = 0;
    for (size_t c = 0; c < 8; ++c) {
        if (fir->crossfade[c]) {
            ++moved;
            EXPECT_NE(fir->targetA[c], before[c]);
            EXPECT_EQ(fir->targetB[c], before[c]);
        } else {
            EXPECT_EQ(fir->targetA[c], before[c]);
        }
    }
    // Without this the loop would also pass if no channel had moved.
    EXPECT_GT(moved, 0);
    EXPECT_FLOAT_EQ(chain.buffers()->listener_yaw, 11.0f * 3.1415927f / 180.0f);
    render(chain, field, 1, 11.0, sample);
    EXPECT_EQ(chain.convolver()->crossfade, std::vector<uint8_t>(8, 0));
}

} // namespace
