#pragma once

#include "OpenClTestHandle.h"
#include "ReferenceImage.h"

#include "Format.h"
#include "Image.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace IxaIsp {
class Algorithm;
class Pipe;
} // namespace IxaIsp

namespace IxaIspTest {

// What one frame's settings pools hold, by instance name ("GLOBAL" for the global pool).
struct UtilityFrame
{
    std::map<std::string, std::map<std::string, float>> floats;
    std::map<std::string, std::map<std::string, int>> ints;
    std::map<std::string, std::map<std::string, bool>> bools;
};

// One algorithm of a chain: its type and instance name.
struct UtilityMember
{
    std::string type;
    std::string instance;
};

// Pipes of the utility algorithms on one OpenCL handle. Every chain the tests run is made once
// when the suite starts, so the device program holds all their sources and is built once; later
// pipes of the same chains add nothing to it.
class UtilityPipes
{
public:
    // With `builtInProgram` the context holds the library's built-in kernel source as its
    // precompiled program, so nothing is compiled from the kernel files.
    explicit UtilityPipes(bool builtInProgram = false);
    ~UtilityPipes();

    // A pipe of one algorithm of that type named after it, or of a combined algorithm named
    // `combined` over the members, connected in order.
    // The algorithm is handed out through `algorithm` when given.
    std::shared_ptr<IxaIsp::Pipe> make(const std::string& type,
                                       std::shared_ptr<IxaIsp::Algorithm>* algorithm = nullptr);
    std::shared_ptr<IxaIsp::Pipe> makeCombined(const std::string& combined, const std::vector<UtilityMember>& members);

    // Runs one frame through the pipe and gives the image it delivers; the library's exceptions
    // pass to the caller.
    std::shared_ptr<IxaIsp::Image> run(IxaIsp::Pipe& pipe, const std::shared_ptr<IxaIsp::Image>& input,
                                       const UtilityFrame& frame = {});
    // The same through a new pipe of one algorithm of that type.
    std::shared_ptr<IxaIsp::Image> run(const std::string& type, const std::shared_ptr<IxaIsp::Image>& input,
                                       const UtilityFrame& frame = {});

    // A host image of float values (R32, RG32 or RGBA32_FLOAT after the channel count).
    std::shared_ptr<IxaIsp::Image> hostImage(const IxaIspReference::Image& image) const;
    // A host image of the format holding these bytes.
    std::shared_ptr<IxaIsp::Image> hostImage(const IxaIsp::Format& format, const void* data) const;
    // An image in OpenCL buffer storage holding these bytes.
    std::shared_ptr<IxaIsp::Image> deviceBuffer(const IxaIsp::Format& format, const void* data) const;

    IxaIsp::Handle& handle() const { return *test.handle; }

private:
    OpenClTestHandle test;
};

// The suite's pipes, made on first use; null without an OpenCL platform.
UtilityPipes* utilityPipes();
// The same over the built-in kernel source; null without an OpenCL platform.
UtilityPipes* builtInUtilityPipes();

// An image's float values (32-bit float images only) as a reference image of its channel count.
IxaIspReference::Image readFloats(IxaIsp::Image& image);
// An image's bytes as samples of T.
template <class T>
std::vector<T> readSamples(IxaIsp::Image& image)
{
    std::vector<T> samples(image.getSize() / sizeof(T));
    image.read(samples.data());
    return samples;
}
// A half-precision sample as a float.
float halfToFloat(uint16_t half);

} // namespace IxaIspTest
