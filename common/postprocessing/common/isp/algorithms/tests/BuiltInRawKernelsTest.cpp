/*
 * Checks that kernels generated directly from the library's chain table are byte for byte blocks
 * of the built-in source, and that a levels step inside a chain takes its image size from the
 * chain's first input. Each chain is looked up by name and created on a handle with the default
 * factory, and then the generated source and argument names are compared. Neither test asks for an
 * OpenCL platform, as both look only at text and names.
 */
#include "BuiltInKernelSource.h"
#include "BuiltInKernelText.h"

#include "Algorithm.h"
#include "Handle.h"
#include "ItemFactory_Default.h"
#include "KernelAlgorithm.h"
#include "KernelImpl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace IxaIsp;

namespace {

// An unknown name throws, so a misspelt case fails its test at once.
const BuiltInChain& chainNamed(const std::string& name)
{
    for (const BuiltInChain& chain : builtInChains()) {
        if (chain.name == name) {
            return chain;
        }
    }
    throw std::runtime_error("no chain " + name);
}

// The chain name doubles as the expected kernel name, and the arguments are compared in order.
struct KernelCase
{
    std::string chain;
    std::vector<std::string> arguments;
};

// Each kernel built on the development path (a handle whose context never had a precompiled
// source) is its block of the built-in text, with the argument list the configurers bind.
TEST(BuiltInRawKernels, DevelopmentPathKernelsAreTheirBlocksOfTheBuiltInText)
{
    // In a chain, arguments carry their member's name and the image between two members
    // disappears. The two single kernels take 4 arguments each, while InvEncodingFpn takes 4 + 4 -
    // 2 = 6, and adding the 6 of Levels gives 6 + 6 - 2 = 10.
    const std::vector<KernelCase> cases = {
        {"InverseEncodingMapping", {"image_input_RAW", "image_output_ref_RAW", "lookup", "param_3"}},
        {"FixedPatternNoise", {"image_input_RAW", "image_output_ref_RAW", "data", "param_3"}},
        {"InvEncodingFpn",
         {"image_input_inverseEncodingMapping_RAW", "inverseEncodingMapping_lookup", "inverseEncodingMapping_param_3",
          "fixedPatternNoise_image_output_ref_RAW", "fixedPatternNoise_data", "fixedPatternNoise_param_3"}},
        {"Levels",
         {"image_input_RAW", "image_output_ref_RAW", "blackLevel", "whiteLevel", "spatialBlackLevelMap",
          "referenceMax"}},
        {"InvEncodingFpnLevels",
         {"image_input_inverseEncodingMapping_RAW", "inverseEncodingMapping_lookup", "inverseEncodingMapping_param_3",
          "fixedPatternNoise_data", "fixedPatternNoise_param_3", "image_levels_output_ref_RAW", "levels_blackLevel",
          "levels_whiteLevel", "levels_spatialBlackLevelMap", "levels_referenceMax"}},
        {"ConvertImageOutput", {"image_input_input", "image_output_ref_output", "param_2"}},
    };
    const KernelSourceText source = builtInKernelSource();
    // The size includes the terminating zero, which is left out here.
    const std::string text(source.text, source.size - 1);
    for (const KernelCase& c : cases) {
        std::shared_ptr<Handle> handle = createHandle(createDefaultFactory());
        auto algorithm = std::dynamic_pointer_cast<KernelAlgorithm>(createBuiltInChain(*handle, chainNamed(c.chain)));
        ASSERT_NE(algorithm, nullptr) << c.chain;
        const std::shared_ptr<KernelImpl>& kernel = algorithm->getKernel();
        EXPECT_EQ(kernel->getName(true), c.chain);
        const std::string block = kernel->getSource("OpenCl");
        const size_t at = text.find(block);
        ASSERT_NE(at, std::string::npos) << c.chain;
        // A position below 2 has no room for an empty line and would wrap round in the
        // subtraction, so it is ruled out first.
        EXPECT_TRUE(at >= 2 && text.compare(at - 2, 2, "\n\n") == 0) << c.chain << " stands after an empty line";
        EXPECT_EQ(text.compare(at + block.size(), 1, "\n"), 0) << c.chain;
        std::vector<std::string> arguments;
        for (const auto& argument : kernel->getArgs()) {
            arguments.push_back(argument.second->getName(true));
        }
        EXPECT_EQ(arguments, c.arguments) << c.chain;
    }
}

TEST(BuiltInRawKernels, LevelsInAChainMeasuresTheChainsFirstImage)
{
    std::shared_ptr<Handle> handle = createHandle(createDefaultFactory());
    auto chain =
        std::dynamic_pointer_cast<KernelAlgorithm>(createBuiltInChain(*handle, chainNamed("InvEncodingFpnLevels")));
    ASSERT_NE(chain, nullptr);
    const std::string source = chain->getKernel()->getSource("OpenCl");
    // Both statements are searched as one string, so they must be adjacent and in this order.
    // Levels reads the previous member's result as a value, which is why the size has to come from
    // an image the kernel does receive.
    EXPECT_NE(source.find("input_levels_RAW = fixedPatternNoise_output_ref_RAW;\n"
                          "dim_input_levels_RAW =  get_image_dim(image_input_inverseEncodingMapping_RAW);\n"),
              std::string::npos)
        << source;
}

} // namespace
