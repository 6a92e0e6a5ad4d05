#pragma once

#include "OpenClTestHandle.h"
#include "ReferenceColorCube.h"
#include "ReferencePixel.h"

#include "Format.h"

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace IxaIsp {
class Algorithm;
class Image;
class Pipe;
} // namespace IxaIsp

namespace IxaIspTest {

// What one frame's settings pools hold, by instance name.
struct ColourFrame
{
    std::map<std::string, std::map<std::string, float>> floats;
    std::map<std::string, std::map<std::string, bool>> bools;
    std::map<std::string, std::map<std::string, IxaIspReference::Image>> images;
    std::map<std::string, std::map<std::string, IxaIspReference::Cube>> cubes;
    // Images handed over as they are, for shapes the reference images do not make.
    std::map<std::string, std::map<std::string, std::shared_ptr<IxaIsp::Image>>> libraryImages;
};

// One frame's result: the pixels read back and whether the pipe handed on its input image itself.
struct ColourResult
{
    std::vector<float> values;
    uint32_t width = 0;
    uint32_t height = 0;
    bool inputHandedOn = false;

    IxaIspReference::Pixel pixel(uint32_t x, uint32_t y) const;
};

// The colour algorithms' pipes on one OpenCL handle, all created before the first run so that the
// device program is built once for the whole test program. Stand-alone pipes are named after
// their instance, the single algorithm's type ("GainMap", "Gamma", ..., "InverseGamma"); the fused
// pipes are "Hsv" (FusedRgbToHsv, FusedHueSaturationValue, FusedHsvToRgb), "Raw" (FusedDevignette,
// FusedGainMap, FusedColorMatrix, FusedGamma), "Tone" (FusedCustomGamma, FusedColorCube) and
// "GammaHsv" (LeadGamma, LeadRgbToHsv, where the tone curve's output reaches the result unclipped).
class ColourPipes
{
public:
    ColourPipes();
    ~ColourPipes();

    // Runs one frame of an RGBA32_FLOAT or RGBA16_FLOAT image (lookups and maps with one channel
    // become R32_FLOAT, with four RGBA32_FLOAT; cubes 3-D RGBA32_FLOAT images). The result's
    // values are floats whatever the data type.
    ColourResult run(const std::string& pipe, const IxaIspReference::Image& input, const ColourFrame& frame = {},
                     uint32_t dataType = IxaIsp::DataType::RGBA32_FLOAT);

    std::shared_ptr<IxaIsp::Algorithm> algorithm(const std::string& instance) const;
    IxaIsp::Handle& handle() const { return *test.handle; }

private:
    std::shared_ptr<IxaIsp::Image> libraryImage(const IxaIspReference::Image& image) const;
    std::shared_ptr<IxaIsp::Image> libraryImage(const IxaIspReference::Cube& cube) const;

    OpenClTestHandle test;
    std::map<std::string, std::shared_ptr<IxaIsp::Pipe>> pipes;
    std::map<std::string, std::shared_ptr<IxaIsp::Algorithm>> algorithms;
    // The instance names of each pipe's algorithms.
    std::map<std::string, std::vector<std::string>> instances;
};

// The suite's pipes, made on first use; null without an OpenCL platform.
ColourPipes* colourPipes();

// A width x height image of uniform random values in lo..hi.
IxaIspReference::Image randomImage(std::mt19937& random, uint32_t width, uint32_t height, double lo, double hi);

// The image with every value rounded to half precision, as an RGBA16_FLOAT image holds it.
IxaIspReference::Image roundedToHalf(const IxaIspReference::Image& image);
// Each value of a half-precision result at most one half step from the reference's.
void expectWithinHalfStep(const ColourResult& result, const IxaIspReference::Image& expected, const std::string& what);

// Each value of the result within `tolerance` of the reference's; component 0 (hue) compared
// around the circle of 360 degrees and relative to its size when `hue` is set.
void expectMatches(const ColourResult& result, const IxaIspReference::Image& expected, double tolerance,
                   const std::string& what, bool hue = false);

} // namespace IxaIspTest
