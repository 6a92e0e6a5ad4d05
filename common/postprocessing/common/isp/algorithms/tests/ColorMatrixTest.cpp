/*
 * Runs the ColorMatrix pipe through OpenCL and compares its pixels with a double-precision
 * reference on random images, and with colours worked out by hand. The tests turn a
 * ColorMatrixSettings into a ColourFrame, hand it to the shared ColourPipes object together with
 * an image, and pass what comes out to expectMatches. The last test checks that an enabled flag of
 * false does not stop the processing.
 */
#include "ColourPipes.h"
#include "ReferenceColorMatrix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace IxaIspTest;
using IxaIspReference::ColorMatrixSettings;
using IxaIspReference::Image;
using IxaIspReference::Pixel;
using IxaIspReference::uniformImage;

namespace {

class ColorMatrix : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The check comes first because colourPipes() returns null when there is no OpenCL
        // platform.
        IXAISP_REQUIRE_OPENCL();
        pipes = colourPipes();
    }
    ColourPipes* pipes = nullptr;
};

ColourFrame colorMatrixFrame(const std::string& instance, const ColorMatrixSettings& s)
{
    ColourFrame frame;
    auto& values = frame.floats[instance];
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Row comes before column in the key, so matrix[0][1] travels as "matrix01".
            const std::string suffix = std::to_string(row) + std::to_string(column);
            values["matrix" + suffix] = float(s.matrix[row][column]);
            values["s2sMatrix" + suffix] = float(s.s2sMatrix[row][column]);
        }
    }
    values["wbGainR"] = float(s.wbGainR);
    values["wbGainG"] = float(s.wbGainG);
    values["wbGainB"] = float(s.wbGainB);
    values["recoveryStrength"] = float(s.recoveryStrength);
    return frame;
}

// A colour matrix of rows summing to 1 with off-diagonal leaks, a mild sensor matrix, and gains.
ColorMatrixSettings randomSettings(std::mt19937& random, double strength)
{
    std::uniform_real_distribution<double> leak(-0.3, 0.3);
    std::uniform_real_distribution<double> gain(1.0, 2.2);
    ColorMatrixSettings s;
    for (int row = 0; row < 3; ++row) {
        double sum = 0.0;
        for (int column = 0; column < 3; ++column) {
            if (row != column) {
                // Rounding to float here gives the double-precision reference the same value that
                // colorMatrixFrame later sends to the kernel.
                s.matrix[row][column] = double(float(leak(random)));
                s.s2sMatrix[row][column] = double(float(leak(random) * 0.2));
                sum += s.matrix[row][column];
            }
        }
        // The diagonal makes up for the leaks, so this matrix leaves greys grey: leaks of 0.2 and
        // -0.1 sum to 0.1 and give a diagonal of 0.9.
        s.matrix[row][row] = double(float(1.0 - sum));
    }
    s.wbGainR = double(float(gain(random)));
    s.wbGainG = 1.0;
    s.wbGainB = double(float(gain(random)));
    s.recoveryStrength = strength;
    return s;
}

TEST_F(ColorMatrix, MatchesItsReferenceOnRandomImages)
{
    std::mt19937 random(1701);
    const std::vector<std::pair<uint32_t, double>> cases = {{8, 0.0}, {24, 0.4}, {64, 1.0}, {16, 1.5}};
    for (const auto& c : cases) {
        const ColorMatrixSettings s = randomSettings(random, c.second);
        // A width of 8 gives a height of 8 * 3 / 4 + 1 = 7; none of the sizes is square, so
        // swapped axes would show. The values run past both ends of 0 to 1 to reach the clipping.
        const Image input = randomImage(random, c.first, c.first * 3 / 4 + 1, -0.1, 1.2);
        expectMatches(pipes->run("ColorMatrix", input, colorMatrixFrame("ColorMatrix", s)),
                      IxaIspReference::colorMatrix(input, s), 1e-5, "strength " + std::to_string(c.second));
    }
}

TEST_F(ColorMatrix, GivesTheWorkedOutColours)
{
    struct Case
    {
        const char* what;
        ColorMatrixSettings settings;
        Pixel input;
        Pixel expected;
        double tolerance;
    };
    ColorMatrixSettings defaults;
    ColorMatrixSettings gains;
    gains.wbGainR = 2.0;
    gains.wbGainB = 1.5;
    ColorMatrixSettings recovered = gains;
    recovered.recoveryStrength = 1.0;
    ColorMatrixSettings leak;
    leak.wbGainR = 2.0;
    leak.matrix[1][0] = 0.1;
    leak.matrix[1][1] = 0.9;
    // In the leak case red becomes 0.8 * 2 = 1.6 and must be clipped to 1 before the matrix: green
    // is then 0.1 * 1 + 0.9 * 0.2 = 0.28, where unclipped red would give 0.34. Recovered grey
    // keeps the 2 : 1 : 1.5 ratio of the gains while its brightest channel stays below 1. Output
    // alpha is 1 whatever the input alpha.
    const std::vector<Case> cases = {
        {"defaults clip", defaults, {1.2, -0.1, 0.5, 0.3}, {1.0, 0.0, 0.5, 1.0}, 1e-6},
        {"gains without recovery", gains, {1, 1, 1, 1}, {1, 1, 1, 1}, 1e-6},
        {"recovered white", recovered, {1, 1, 1, 1}, {0.98, 0.98, 0.98, 1.0}, 1e-4},
        {"recovered grey", recovered, {0.5, 0.5, 0.5, 0}, {0.8877, 0.4439, 0.6658, 1.0}, 1e-4},
        {"clipped gain leaks no false colour", leak, {0.8, 0.2, 0.2, 0.7}, {1.0, 0.28, 0.2, 1.0}, 1e-6},
    };
    for (const Case& c : cases) {
        const ColourResult out =
            pipes->run("ColorMatrix", uniformImage(2, 2, c.input), colorMatrixFrame("ColorMatrix", c.settings));
        expectMatches(out, uniformImage(2, 2, c.expected), c.tolerance, c.what);
    }
}

TEST_F(ColorMatrix, KeepsRunningWhenTheFrameSaysDisabled)
{
    ColourFrame frame;
    frame.bools["ColorMatrix"]["enabled"] = false;
    // Same input and result as the "defaults clip" case, so a pass-through would show both in the
    // pixels and in inputHandedOn.
    const ColourResult out = pipes->run("ColorMatrix", uniformImage(2, 2, {1.2, -0.1, 0.5, 0.3}), frame);
    EXPECT_FALSE(out.inputHandedOn);
    expectMatches(out, uniformImage(2, 2, {1.0, 0.0, 0.5, 1.0}), 1e-6, "enabled false");
}

} // namespace
