#pragma once

#include <string>
#include <vector>

namespace IxaIsp {

// One algorithm of a chain: its registered type and the instance name it is created under.
struct BuiltInChainMember
{
    std::string typeName;
    std::string instanceName;
};

// An algorithm instance whose generated kernel is in the built-in kernel source. The kernel is
// named after the instance, so a pipe configurer must create the chain exactly as listed here: an
// algorithm of `typeName` named `name`, and for a "CombinedAlgorithm" its members added in order,
// each member's output pins connected to the next one's input pins.
struct BuiltInChain
{
    std::string name;
    std::string typeName;
    std::vector<BuiltInChainMember> members;
};

// Every chain whose kernel the built-in source holds, shared by the source's generator and the
// configurers that set the chains up.
inline const std::vector<BuiltInChain>& builtInChains()
{
    static const std::vector<BuiltInChain> chains = {
        {"RgbToHsv", "RgbToHsv", {}},
        {"HsvToRgb", "HsvToRgb", {}},
        {"GainMap", "GainMap", {}},
        {"ColorMatrix", "ColorMatrix", {}},
        {"Gamma", "Gamma", {}},
        {"HueSaturationValue", "HueSaturationValue", {}},
        {"InverseGamma", "Gamma", {}},
        {"InverseEncodingMapping", "InverseEncodingMapping", {}},
        {"FixedPatternNoise", "FixedPatternNoise", {}},
        {"InvEncodingFpn",
         "CombinedAlgorithm",
         {{"InverseEncodingMapping", "InverseEncodingMapping"}, {"FixedPatternNoise", "FixedPatternNoise"}}},
        {"Levels", "Levels", {}},
        {"InvEncodingFpnLevels",
         "CombinedAlgorithm",
         {{"InverseEncodingMapping", "InverseEncodingMapping"},
          {"FixedPatternNoise", "FixedPatternNoise"},
          {"Levels", "Levels"}}},
        {"ConvertImageOutput", "ImageDataConversion", {}},
    };
    return chains;
}

} // namespace IxaIsp
