// The noise's sine against the library's, over the phases the scene's waves reach.
#include "WaveSine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct PhaseRange
{
    const char* name;
    float from;
    float to;
};

class WaveSineOverPhases : public ::testing::TestWithParam<PhaseRange>
{
};

TEST_P(WaveSineOverPhases, StaysWithinAFewFloatStepsOfTheLibrarySine)
{
    // The ranges carry their own edge cases: HalfTurnEdges crosses pi/2 (1.571) and 3 pi/2
    // (4.712), where the rounded half-turn count steps from 0 to 1 to 2 and the sign flips.
    const PhaseRange range = GetParam();
    const int steps = 200001;
    double worst = 0.0;
    float worstAt = range.from;
    for (int i = 0; i < steps; ++i) {
        const float x = range.from + (range.to - range.from) * static_cast<float>(i) / (steps - 1);
        // The reference takes the already rounded float x, so rounding in the sampling does not
        // count as an error of waveSine.
        const double error = std::fabs(static_cast<double>(waveSine(x)) - std::sin(static_cast<double>(x)));
        if (error > worst) {
            worst = error;
            worstAt = x;
        }
    }
    // Just below 1 a float step is 2^-24, about 6e-8, so the bound allows roughly eight steps.
    EXPECT_LT(worst, 5e-7) << "at " << worstAt;
}

INSTANTIATE_TEST_SUITE_P(Phases, WaveSineOverPhases,
                         ::testing::Values(PhaseRange{"AroundZero", -3.2f, 3.2f},
                                           PhaseRange{"HalfTurnEdges", 1.5f, 4.8f},
                                           PhaseRange{"NegativeTurns", -60.0f, -1.0f},
                                           PhaseRange{"WavesOfAFullSizeCamera", 0.0f, 500.0f},
                                           PhaseRange{"FarNegative", -500.0f, -400.0f}),
                         [](const ::testing::TestParamInfo<PhaseRange>& info) { return std::string(info.param.name); });

TEST(WaveSine, IsOddAndZeroAtWholeTurns)
{
    for (float x : {0.1f, 1.0f, 2.5f, 77.7f, 321.0f}) {
        // Exact equality can be asked for because rounding to nearest, ties to even, is symmetric
        // about zero.
        EXPECT_EQ(waveSine(-x), -waveSine(x)) << x;
    }
    EXPECT_EQ(waveSine(0.0f), 0.0f);
    for (int k = 1; k < 100; ++k) {
        // The float nearest to k * pi is itself off: at k = 99, near 311, floats lie 2^-15 apart,
        // so up to 1.5e-5 of the result comes from the argument alone.
        EXPECT_LT(std::fabs(waveSine(static_cast<float>(k * M_PI))), 2e-5) << k;
    }
}

} // namespace
