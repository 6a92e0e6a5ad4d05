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
    // The kernel reads its input from the frame's planar 16-bit buffer rather than an image.
    bool planarInput = false;
    // The algorithm also builds the planar form of its kernel (named with the planar suffix) and
    // runs whichever form the frame's storage reaching it fits.
    bool planarTwin = false;
};

// Every chain whose kernel the built-in source holds, shared by the source's generator and the
// configurers that set the chains up.
inline const std::vector<BuiltInChain>& builtInChains()
{
    // One chain a line, in block order, so that each algorithm's lines stay its own.
    // clang-format off
    static const std::vector<BuiltInChain> chains = {
        {"DepthToYCbCr", "DepthToYCbCr", {}},
        {"RgbToHsv", "RgbToHsv", {}},
        {"HsvToRgb", "HsvToRgb", {}},
        {"InverseEncodingMapping", "InverseEncodingMapping", {}},
        {"FixedPatternNoise", "FixedPatternNoise", {}},
        {"InvEncodingFpn", "CombinedAlgorithm", {{"InverseEncodingMapping", "InverseEncodingMapping"}, {"FixedPatternNoise", "FixedPatternNoise"}}},
        {"Levels", "Levels", {}},
        {"InvEncodingFpnLevels", "CombinedAlgorithm", {{"InverseEncodingMapping", "InverseEncodingMapping"}, {"FixedPatternNoise", "FixedPatternNoise"}, {"Levels", "Levels"}}},
        {"GainMap", "GainMap", {}},
        {"ColorMatrix", "ColorMatrix", {}},
        {"Gamma", "Gamma", {}},
        {"RgbToYuv", "RgbToYuv", {}},
        {"CcmGammaRgbToYuv", "CombinedAlgorithm", {{"ColorMatrix", "ColorMatrix"}, {"Gamma", "Gamma"}, {"RgbToYuv", "RgbToYuv"}}},
        {"YuvToRgb", "YuvToRgb", {}},
        {"HueSaturationValue", "HueSaturationValue", {}},
        {"YuvToRgbHsv", "CombinedAlgorithm", {{"YuvToRgb", "YuvToRgb"}, {"RgbToHsv", "RgbToHsv"}, {"HueSaturationValue", "HueSaturationValue"}}},
        {"Mask", "Mask", {}},
        {"RgbToYCbCr", "RgbToYCbCr", {}},
        {"ConvertImageOutput", "ImageDataConversion", {}},
        {"HsvToRgbMask", "CombinedAlgorithm", {{"HsvToRgb", "HsvToRgb"}, {"Mask", "Mask"}, {"RgbToYCbCr", "RgbToYCbCr"}, {"ImageDataConversion", "ConvertImageOutput"}}},
        {"PreviewPipe", "CombinedAlgorithm", {{"InverseEncodingMapping", "InverseEncodingMapping"}, {"Levels", "Levels"}, {"GainMap", "GainMap"}, {"ColorMatrix", "ColorMatrix"}, {"Gamma", "Gamma"}, {"RgbToHsv", "RgbToHsv"}, {"HueSaturationValue", "HueSaturationValue"}, {"HsvToRgb", "HsvToRgb"}, {"RgbToYCbCr", "RgbToYCbCr"}, {"ImageDataConversion", "ConvertImageOutput"}}},
        {"HqPreviewPipe", "CombinedAlgorithm", {{"InverseEncodingMapping", "InverseEncodingMapping"}, {"Levels", "Levels"}, {"GainMap", "GainMap"}, {"ColorMatrix", "ColorMatrix"}, {"Gamma", "Gamma"}, {"RgbToHsv", "RgbToHsv"}, {"HueSaturationValue", "HueSaturationValue"}, {"HsvToRgb", "HsvToRgb"}, {"RgbToYCbCr", "RgbToYCbCr"}, {"ImageDataConversion", "ConvertImageOutput"}}, false, true},
        {"PreviewPipePlanar", "CombinedAlgorithm", {{"InverseEncodingMapping", "InverseEncodingMapping"}, {"Levels", "Levels"}, {"GainMap", "GainMap"}, {"ColorMatrix", "ColorMatrix"}, {"Gamma", "Gamma"}, {"RgbToHsv", "RgbToHsv"}, {"HueSaturationValue", "HueSaturationValue"}, {"HsvToRgb", "HsvToRgb"}, {"RgbToYCbCr", "RgbToYCbCr"}, {"ImageDataConversion", "ConvertImageOutput"}}, true},
        {"RemotePipe", "CombinedAlgorithm", {{"InverseEncodingMapping", "InverseEncodingMapping"}, {"Levels", "Levels"}, {"GainMap", "GainMap"}, {"ColorMatrix", "ColorMatrix"}, {"Gamma", "Gamma"}, {"ImageDataConversion", "ConvertImageOutput"}}},
        {"InverseGamma", "Gamma", {}},
        {"GammaRgbToYuv", "CombinedAlgorithm", {{"Gamma", "Gamma"}, {"RgbToYuv", "RgbToYuv"}}},
        {"YuvToRgbHsvRgb", "CombinedAlgorithm", {{"YuvToRgb", "YuvToRgb"}, {"RgbToHsv", "RgbToHsv"}, {"HueSaturationValue", "HueSaturationValue"}}},
        {"HsvToRgbRgb", "CombinedAlgorithm", {{"HsvToRgb", "HsvToRgb"}, {"RgbToYCbCr", "RgbToYCbCr"}, {"ImageDataConversion", "ConvertImageOutput"}}},
    };
    // clang-format on
    return chains;
}

} // namespace IxaIsp
