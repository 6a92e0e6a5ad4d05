/*
 * Checks the kernel text built into the library in two ways: by searching it for the kernel
 * definitions, which needs no device, and by running four algorithms from it on OpenCL. The second
 * test feeds the same input and settings to one set of pipes using the kernel files and one using
 * the built-in text, then compares formats and pixels exactly.
 */
#include "BuiltInKernelSource.h"
#include "ReferenceMosaic.h"
#include "UtilityPipes.h"

#include "Image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace IxaIspTest;

namespace {

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // Restarting one character after a match also counts overlapping matches: "aa" occurs twice in
    // "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(FullQualityBuiltInKernels, EveryKernelOfTheFourAlgorithmsIsInTheBuiltInTextOnce)
{
    const IxaIsp::KernelSourceText source = IxaIsp::builtInKernelSource();
    // The explicit length leaves out the last of the counted characters and does not stop at a
    // null inside the text.
    const std::string text(source.text, source.size - 1);
    for (const char* name : {"sharpenBlur",
                             "sharpenLaplacian",
                             "sharpen",
                             "spatialNoiseFilter_forwardD4",
                             "spatialNoiseFilter_threshold",
                             "spatialNoiseFilter_inverseD4",
                             "spatialNoiseFilter_copyUncovered",
                             "cfaiCalculateLumaLowPassFilter",
                             "cfaiCalculateGammaLut",
                             "cfaiPreGamma",
                             "cfaiLumaWeights",
                             "cfaiInterpBilinearRB",
                             "cfaiInterpAdaptLuma",
                             "cfaiLumaLP",
                             "cfaiChromaLowPass",
                             "cfaiChromaLuma2Rgb",
                             "chromaNoiseFilter_forwardHaar",
                             "chromaNoiseFilter_inverseHaarThreshold",
                             "chromaNoiseFilter_bilateralFilter",
                             "chromaNoiseFilter_blur",
                             "chromaNoiseFilter_blurX",
                             "chromaNoiseFilter_blurY"}) {
        // The opening bracket ends the name, so "sharpen" does not also match "sharpenBlur". Zero
        // means the kernel is missing and two that it is defined twice; plain mentions of the name
        // elsewhere do not count.
        EXPECT_EQ(occurrences(text, std::string("kernel void ") + name + "("), 1u) << name;
    }
}

// Each algorithm run from the built-in program alone gives what the development path gives, bit
// for bit: its kernels are found by name and take the arguments it binds.
TEST(FullQualityBuiltInKernels, AlgorithmsRunFromTheBuiltInProgramAsFromTheirFiles)
{
    IXAISP_REQUIRE_OPENCL();
    UtilityPipes& files = *utilityPipes();
    UtilityPipes& builtIn = *builtInUtilityPipes();
    struct Case
    {
        const char* type;
        IxaIspReference::Image input;
        UtilityFrame frame;
    };
    std::vector<Case> cases(4);
    cases[0] = {"Cfai", IxaIspReference::bayerMosaic(IxaIspReference::smoothColourScene(24, 16)), {}};
    cases[1] = {"SpatialNoiseFilter", IxaIspReference::randomImage(32, 16, 4, 19), {}};
    // Settings are keyed by instance name, which here equals the algorithm type passed to run.
    cases[1].frame.floats["SpatialNoiseFilter"]["threshold"] = 0.1f;
    cases[2] = {"ChromaNoiseFilter", IxaIspReference::randomImage(16, 16, 2, 30, 0.3, 0.7), {}};
    cases[2].frame.floats["ChromaNoiseFilter"]["sigma_color"] = 0.2f;
    cases[2].frame.floats["ChromaNoiseFilter"]["sigma_spatial"] = 1.0f;
    cases[2].frame.floats["ChromaNoiseFilter"]["sigma_blur"] = 0.7f;
    cases[3] = {"Sharpen", IxaIspReference::randomImage(16, 16, 4, 6), {}};
    cases[3].frame.floats["Sharpen"]["amount"] = 2.0f;
    cases[3].frame.floats["Sharpen"]["radius"] = 0.5f;
    for (const Case& c : cases) {
        // Each set of pipes makes its own input image from the same host pixels.
        auto fromFiles = files.run(c.type, files.hostImage(c.input), c.frame);
        auto fromBuiltIn = builtIn.run(c.type, builtIn.hostImage(c.input), c.frame);
        // A missing result ends the test here, before either image is dereferenced.
        ASSERT_TRUE(fromFiles && fromBuiltIn) << c.type;
        EXPECT_EQ(fromBuiltIn->getFormat(), fromFiles->getFormat()) << c.type;
        const IxaIspReference::Image a = readFloats(*fromFiles);
        const IxaIspReference::Image b = readFloats(*fromBuiltIn);
        EXPECT_EQ(a.values, b.values) << c.type;
        // Two runs that both handed the input through would agree with each other, so the output
        // must also differ from the input.
        EXPECT_NE(a.values, c.input.values) << c.type << ": nothing done";
    }
}

} // namespace
