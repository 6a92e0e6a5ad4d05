#pragma once

#include "OpenClTestHandle.h"
#include "ReferenceImage.h"

#include "Format.h"
#include "Image.h"

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace IxaIsp {
class Pipe;
class Ticket;
} // namespace IxaIsp

namespace IxaIspTest {

// A setting of one instance for one frame; a Format alone is a declared image with no image.
using SettingValue = std::variant<bool, int, float, std::shared_ptr<IxaIsp::Image>, IxaIsp::Format>;
using FrameValues = std::map<std::string, std::map<std::string, SettingValue>>;

// Pipes of the conversion, raw-linearisation and dead-pixel algorithms on one handle, all set up
// before the first frame so that the device program is built once per test process. Each pipe
// holds one chain of the built-in table under the chain's name (a stand-alone algorithm or a
// combined one), "LevelsConvertImageOutput" (members "FusedLevels" and "FusedImageDataConversion"),
// or "DataConversion" / "DeadPixelRemoval".
struct RawAlgorithmSuite
{
    OpenClTestHandle test;
    IxaIsp::Handle& handle = *test.handle;
    std::map<std::string, std::shared_ptr<IxaIsp::Pipe>> pipes;

    RawAlgorithmSuite();

    // One frame through the named pipe; the ticket that reached the sink (null, with a failure,
    // when not exactly one did).
    std::shared_ptr<IxaIsp::Ticket> run(const std::string& pipe, const std::shared_ptr<IxaIsp::Image>& input,
                                        const FrameValues& values = {});
    // The same for a float picture, as an RGBA32_FLOAT host image; gives the result's values.
    IxaIspReference::Image runFloat(const std::string& pipe, const IxaIspReference::Image& input,
                                    const FrameValues& values = {});

    std::shared_ptr<IxaIsp::Image> hostImage(const IxaIsp::Format& format, const void* data);
    std::shared_ptr<IxaIsp::Image> hostImage(const IxaIspReference::Image& image);
    std::shared_ptr<IxaIsp::Image> deviceImage(const IxaIsp::Format& format, const void* data, uint32_t flags);
};

// The process's suite, made on first use (null without an OpenCL platform) and dropped before the
// process ends.
RawAlgorithmSuite* rawSuite();

template <class T>
std::vector<T> bytesOf(const std::shared_ptr<IxaIsp::Image>& image)
{
    std::vector<T> values(image->getSize() / sizeof(T));
    image->read(values.data());
    return values;
}

} // namespace IxaIspTest
