#pragma once

#include "ReferencePixel.h"

#include "Algorithm.h"
#include "Handle.h"
#include "Image.h"
#include "ImageSettings.h"
#include "Pipe.h"
#include "SettingsPool.h"
#include "Ticket.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// Moving the references' host images in and out of the library, and running one frame through a
// pipe, for the algorithm tests.
namespace IxaIspTest {

// The references' host picture; the library's own is IxaIsp::Image.
using HostImage = IxaIspReference::Image;

// The four components of pixel `index` (row after row); missing channels read 0.
IxaIspReference::Pixel pixelOf(const HostImage& image, size_t index);
inline size_t pixelCount(const HostImage& image)
{
    return size_t(image.width) * image.height;
}

// A host image of the library in one of the float types (R, RG or RGBA; 32-bit or half), from the
// first components of the reference image's pixels.
std::shared_ptr<IxaIsp::Image> libraryImage(IxaIsp::Handle& handle, const HostImage& image, uint32_t dataType);
// The library image's pixels, whatever its float type; missing channels are 0.
HostImage hostImage(const std::shared_ptr<IxaIsp::Image>& image);

// Four channels uniformly in [low, high), the same for the same seed.
HostImage randomImage(uint32_t width, uint32_t height, uint32_t seed, double low = 0.0, double high = 1.0);

// A picture whose values change slowly (a few waves of random phase), so that sampling positions
// computed in single precision on the device move its values little.
HostImage smoothImage(uint32_t width, uint32_t height, uint32_t seed);

// The nearest half-precision value, as the device would store it.
double toHalf(double value);

// One half-precision step at the value's magnitude.
double halfStep(double value);
// The image with every component rounded to half precision.
HostImage toHalf(const HostImage& image);
// How many of the first `channels` components of `device` lie more than one half step from
// `expected`.
size_t halfStepMisses(const HostImage& device, const HostImage& expected, int channels = 4);

// One frame's settings: values by key for each instance name ("GLOBAL" for the global pool).
using SettingValue = std::variant<bool, int, float, std::string, std::shared_ptr<IxaIsp::Image>>;
using FrameValues = std::map<std::string, std::map<std::string, SettingValue>>;

std::shared_ptr<IxaIsp::ImageSettings> frameSettings(IxaIsp::Handle& handle, const FrameValues& values);

// Pushes one ticket through the pipe and gives the tickets that reached its first sink.
std::vector<std::shared_ptr<IxaIsp::Ticket>> runFrame(IxaIsp::Handle& handle, IxaIsp::Pipe& pipe,
                                                      const std::shared_ptr<IxaIsp::Image>& image,
                                                      const FrameValues& values);

// Runs the algorithm once on one ticket per input pin, all of one frame id and one frame's
// settings, and gives the images it handed out by output pin (none where it handed out nothing).
std::map<std::string, std::shared_ptr<IxaIsp::Image>>
processFrame(IxaIsp::Handle& handle, IxaIsp::Algorithm& algorithm,
             const std::vector<std::pair<std::string, std::shared_ptr<IxaIsp::Image>>>& inputs,
             const FrameValues& values);

// The largest difference of any pixel component, comparing the first `channels` only.
double maxDifference(const HostImage& a, const HostImage& b, int channels = 4);

} // namespace IxaIspTest
