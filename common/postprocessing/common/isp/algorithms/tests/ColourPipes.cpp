/*
 * Runs the colour algorithms on test images and compares the pixels that come out. ColourPipes
 * builds one pipe per stand-alone algorithm and one per fused chain when it is constructed; run()
 * then turns a ColourFrame into settings pools, pushes one ticket through the named pipe and reads
 * the result back as floats. The device, algorithms and pipes are shared by all callers of
 * colourPipes(), while the settings are made anew for each run. The other functions produce random
 * or half-rounded images and check results within a tolerance.
 */
#include "ColourPipes.h"

#include "Algorithm.h"
#include "Context.h"
#include "Context_Cpu.h"
#include "Image.h"
#include "ImageSettings.h"
#include "Pipe.h"
#include "SettingsPool.h"
#include "Sink.h"
#include "Source.h"
#include "Ticket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

using IxaIsp::Algorithm;
namespace DataType = IxaIsp::DataType;
using IxaIsp::Format;
using IxaIsp::Handle;
using IxaIsp::Pipe;
using IxaIspReference::Image;
using IxaIspReference::Pixel;

namespace IxaIspTest {

namespace {

struct Member
{
    std::string type;
    std::string instance;
};

const std::vector<std::string>& standAloneTypes()
{
    static const std::vector<std::string> types = {"GainMap",  "Devignette",         "ColorMatrix",
                                                   "Gamma",    "CustomGamma",        "ColorCube",
                                                   "RgbToHsv", "HueSaturationValue", "HsvToRgb"};
    return types;
}

// The key is the name of the pipe, and the members are listed in processing order. Instance names
// must differ across all chains and from the stand-alone types, because the algorithms map is
// keyed by them; that is why Gamma appears as both FusedGamma and LeadGamma.
const std::map<std::string, std::vector<Member>>& fusedChains()
{
    static const std::map<std::string, std::vector<Member>> chains = {
        {"Hsv",
         {{"RgbToHsv", "FusedRgbToHsv"},
          {"HueSaturationValue", "FusedHueSaturationValue"},
          {"HsvToRgb", "FusedHsvToRgb"}}},
        {"Raw",
         {{"Devignette", "FusedDevignette"},
          {"GainMap", "FusedGainMap"},
          {"ColorMatrix", "FusedColorMatrix"},
          {"Gamma", "FusedGamma"}}},
        {"Tone", {{"CustomGamma", "FusedCustomGamma"}, {"ColorCube", "FusedColorCube"}}},
        {"GammaHsv", {{"Gamma", "LeadGamma"}, {"RgbToHsv", "LeadRgbToHsv"}}},
    };
    return chains;
}

// Makes a pipe of one source, one stage and one sink, which run() relies on when it asks for
// source 0 and sink 0. The stage needs its instance name before this call.
void chain(Pipe& pipe, const std::shared_ptr<Algorithm>& stage)
{
    pipe.addSource("Input");
    pipe.addAlgorithm(stage, stage->getInstanceName());
    pipe.addSink("Output");
    pipe.connect("Input", stage->getInstanceName());
    pipe.connect(stage->getInstanceName(), "Output");
}

// Round to nearest even; the values here are finite and below the half range's top.
uint16_t toHalf(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const float magnitude = std::fabs(value);
    // The limit is 2^-14, the smallest normal half. A value just below it may round up to 1024
    // steps, which gives the bits 0x0400, the correct pattern for 2^-14 itself.
    if (magnitude < 6.103515625e-05f) {
        // Subnormal: steps of 2^-24.
        return static_cast<uint16_t>(sign | static_cast<uint16_t>(std::nearbyint(magnitude * 16777216.0f)));
    }
    int exponent = 0;
    const float mantissa = std::frexp(magnitude, &exponent); // magnitude = mantissa * 2^exponent
    uint32_t fraction = static_cast<uint32_t>(std::nearbyint((mantissa * 2.0f - 1.0f) * 1024.0f));
    // Rounding can carry into the next power of two: 1.9998 gives 1023.8, rounded to 1024, and
    // must become 2.0 with a zero fraction.
    if (fraction == 1024u) {
        fraction = 0;
        ++exponent;
    }
    // frexp gives a mantissa from 0.5 up to 1 where the half format counts from 1 up to 2, hence
    // the minus 1 before the bias of 15. For 1.0 the exponent is 1 and the result 15 << 10 =
    // 0x3C00.
    return static_cast<uint16_t>(sign | ((exponent - 1 + 15) << 10) | fraction);
}

// Exact, since a float can hold every finite half. For example 0x3555 has exponent 13 and fraction
// 341, so it is (1 + 341 / 1024) * 2^-2, about 0.33325.
float fromHalf(uint16_t half)
{
    const float sign = (half & 0x8000u) != 0 ? -1.0f : 1.0f;
    const int exponent = (half >> 10) & 0x1f;
    const int fraction = half & 0x3ff;
    if (exponent == 0) {
        return sign * std::ldexp(float(fraction), -24);
    }
    if (exponent == 31) {
        return fraction == 0 ? sign * INFINITY : NAN;
    }
    return sign * std::ldexp(1.0f + float(fraction) / 1024.0f, exponent - 15);
}

} // namespace

Pixel ColourResult::pixel(uint32_t x, uint32_t y) const
{
    // Values are stored row by row with four per pixel, so this holds for four-channel results;
    // the coordinates are not checked against the size.
    const size_t at = (size_t(y) * width + x) * 4;
    return {values[at], values[at + 1], values[at + 2], values[at + 3]};
}

ColourPipes::ColourPipes()
{
    test.open();
    Handle& h = *test.handle;
    std::vector<std::pair<std::string, std::string>> standAlone;
    for (const std::string& type : standAloneTypes()) {
        standAlone.emplace_back(type, type);
    }
    // A second Gamma under another name, so that it has a settings pool of its own.
    standAlone.emplace_back("Gamma", "InverseGamma");
    for (const auto& entry : standAlone) {
        std::shared_ptr<Algorithm> made = h.createAlgorithm(entry.first);
        made->setInstanceName(entry.second);
        algorithms[entry.second] = made;
        instances[entry.second] = {entry.second};
        pipes[entry.second] = h.createPipe(entry.second);
        chain(*pipes[entry.second], made);
    }
    for (const auto& fused : fusedChains()) {
        std::shared_ptr<Algorithm> combined = h.createAlgorithm("CombinedAlgorithm");
        combined->setInstanceName(fused.first + "Chain");
        for (size_t i = 0; i < fused.second.size(); ++i) {
            const Member& member = fused.second[i];
            std::shared_ptr<Algorithm> made = h.createAlgorithm(member.type);
            made->setInstanceName(member.instance);
            combined->addAlgorithm(made, member.instance);
            algorithms[member.instance] = made;
            // Settings go to the members of a chain, so their names are listed here and not that
            // of the combined algorithm.
            instances[fused.first].push_back(member.instance);
            if (i > 0) {
                combined->connect(fused.second[i - 1].instance, member.instance);
            }
        }
        // The combined algorithm is found under "RawChain", for example, while its pipe is called
        // "Raw".
        algorithms[fused.first + "Chain"] = combined;
        pipes[fused.first] = h.createPipe(fused.first);
        chain(*pipes[fused.first], combined);
    }
}

ColourPipes::~ColourPipes() = default;

std::shared_ptr<IxaIsp::Image> ColourPipes::libraryImage(const Image& image) const
{
    const uint32_t type = image.channels == 1 ? DataType::R32_FLOAT : DataType::RGBA32_FLOAT;
    const Format format = Format::packed2d(image.width, image.height, type);
    std::vector<float> values(image.values.begin(), image.values.end());
    if (image.channels != 1 && image.channels != 4) {
        ADD_FAILURE() << "images have one or four channels";
    }
    return test.handle->getContext(IxaIsp::Context_Cpu::typeName())->createImage(format, values.data(), 0);
}

// Texels are copied in the order the cube holds them, four floats each, so that order must already
// be the one of a packed 3D image.
std::shared_ptr<IxaIsp::Image> ColourPipes::libraryImage(const IxaIspReference::Cube& cube) const
{
    std::vector<float> values;
    for (const Pixel& texel : cube.texels) {
        values.insert(values.end(), texel.begin(), texel.end());
    }
    const Format format = Format::packed3d(cube.size, cube.size, cube.size, DataType::RGBA32_FLOAT);
    return test.handle->getContext(IxaIsp::Context_Cpu::typeName())->createImage(format, values.data(), 0);
}

// Fills the settings first, then pushes the ticket, runs the pipe and takes the ticket from the
// sink. An unknown name or a wrong number of tickets records a failure and returns an empty
// result.
ColourResult ColourPipes::run(const std::string& name, const Image& input, const ColourFrame& frame, uint32_t dataType)
{
    ColourResult result;
    auto found = pipes.find(name);
    if (found == pipes.end()) {
        ADD_FAILURE() << "no pipe " << name;
        return result;
    }
    Handle& h = *test.handle;
    std::shared_ptr<IxaIsp::ImageSettings> settings = h.createImageSettings();
    // Creates a pool at its first use, so a frame may also name an instance that is not part of
    // this pipe, and a misspelt name raises no error here.
    auto pool = [&](const std::string& instance) {
        if (!settings->hasAlgorithmSettings(instance)) {
            settings->setAlgorithmSettings(instance, h.createSettingsPool());
        }
        return settings->getAlgorithmSettings(instance);
    };
    // Every instance has its pool, as in a frame whose settings the algorithms exported.
    for (const std::string& instance : instances[name]) {
        pool(instance);
    }
    for (const auto& instance : frame.floats) {
        for (const auto& value : instance.second) {
            pool(instance.first)->set(value.first, value.second);
        }
    }
    for (const auto& instance : frame.bools) {
        for (const auto& value : instance.second) {
            pool(instance.first)->set(value.first, value.second);
        }
    }
    for (const auto& instance : frame.images) {
        for (const auto& value : instance.second) {
            pool(instance.first)->set(value.first, libraryImage(value.second));
        }
    }
    for (const auto& instance : frame.cubes) {
        for (const auto& value : instance.second) {
            pool(instance.first)->set(value.first, libraryImage(value.second));
        }
    }
    for (const auto& instance : frame.libraryImages) {
        for (const auto& value : instance.second) {
            pool(instance.first)->set(value.first, value.second);
        }
    }
    const bool half = dataType == DataType::RGBA16_FLOAT;
    std::shared_ptr<IxaIsp::Image> in = libraryImage(input);
    if (half) {
        std::vector<uint16_t> halves;
        // The same rounding as in roundedToHalf, so a reference computed from that function's
        // image starts from the values uploaded here.
        for (double v : input.values) {
            halves.push_back(toHalf(float(v)));
        }
        in = h.getContext(IxaIsp::Context_Cpu::typeName())
                 ->createImage(Format::packed2d(input.width, input.height, dataType), halves.data(), 0);
    }
    auto ticket = h.createTicket();
    ticket->setImage(in);
    ticket->setSettings(settings);
    ticket->assignNewId();
    found->second->getSource(0)->push(ticket);
    found->second->run();
    auto done = found->second->getSink(0)->takeTickets();
    // Must come before front(), which is undefined on an empty list.
    if (done->size() != 1) {
        ADD_FAILURE() << name << ": tickets out: " << done->size();
        return result;
    }
    std::shared_ptr<IxaIsp::Image> out = done->front()->getImage();
    EXPECT_EQ(out->getFormat(), in->getFormat()) << name;
    // Compares pointers: true means the pipe gave back the very input image, not merely equal
    // pixels.
    result.inputHandedOn = out == in;
    result.width = out->getWidth();
    result.height = out->getHeight();
    if (half) {
        // getSize() counts bytes, so it is divided by the size of one component.
        std::vector<uint16_t> halves(out->getSize() / sizeof(uint16_t));
        out->read(halves.data());
        for (uint16_t v : halves) {
            result.values.push_back(fromHalf(v));
        }
        return result;
    }
    result.values.resize(out->getSize() / sizeof(float));
    out->read(result.values.data());
    return result;
}

// Takes an instance name, or a chain name such as "HsvChain", and returns null for one it does not
// know.
std::shared_ptr<Algorithm> ColourPipes::algorithm(const std::string& instance) const
{
    auto found = algorithms.find(instance);
    return found == algorithms.end() ? nullptr : found->second;
}

ColourPipes* colourPipes()
{
    if (!hasOpenClPlatform()) {
        return nullptr;
    }
    // Constructed at the first call that finds a platform and kept until the process ends, so the
    // pipes are built once for all tests.
    static ColourPipes pipes;
    return &pipes;
}

// Draws from the caller's generator, so each image depends on everything drawn before it. Adding
// or reordering draws in a test changes its later images.
Image randomImage(std::mt19937& random, uint32_t width, uint32_t height, double lo, double hi)
{
    std::uniform_real_distribution<double> value(lo, hi);
    Image image(width, height, 4);
    for (double& v : image.values) {
        // Float pixels go to the device: the reference starts from the same rounded values.
        v = static_cast<float>(value(random));
    }
    return image;
}

Image roundedToHalf(const Image& image)
{
    Image rounded = image;
    for (double& v : rounded.values) {
        v = fromHalf(toHalf(float(v)));
    }
    return rounded;
}

void expectWithinHalfStep(const ColourResult& result, const Image& expected, const std::string& what)
{
    ASSERT_EQ(result.values.size(), expected.values.size()) << what;
    size_t failures = 0;
    for (size_t i = 0; i < expected.values.size() && failures < 10; ++i) {
        const double larger = std::max(std::fabs(double(result.values[i])), std::fabs(expected.values[i]));
        // One step of the binade the larger value is in; steps of 2^-24 below the normal range.
        const double step = larger < 6.103515625e-05 ? std::ldexp(1.0, -24) : std::ldexp(1.0, std::ilogb(larger) - 10);
        // Written as a negated comparison so that NaN, for which every comparison is false, counts
        // as a failure.
        if (!(std::fabs(result.values[i] - expected.values[i]) <= step)) {
            ++failures;
            ADD_FAILURE() << what << ": pixel " << i / 4 << " component " << i % 4 << " is " << result.values[i]
                          << ", expected " << expected.values[i];
        }
    }
}

void expectMatches(const ColourResult& result, const Image& expected, double tolerance, const std::string& what,
                   bool hue)
{
    ASSERT_EQ(result.width, expected.width) << what;
    ASSERT_EQ(result.height, expected.height) << what;
    ASSERT_EQ(result.values.size(), expected.values.size()) << what;
    // Reporting stops after ten failures, so an image that is wrong throughout does not flood the
    // log.
    size_t failures = 0;
    for (size_t i = 0; i < expected.values.size() && failures < 10; ++i) {
        double difference = std::fabs(result.values[i] - expected.values[i]);
        double allowed = tolerance;
        // Hue is the first component and wraps at 360 degrees: 359.9 against 0.1 differs by 359.8,
        // which becomes 0.2. The tolerance grows with the expected hue, so 1e-5 allows 0.002 at a
        // hue of 200.
        if (hue && i % 4 == 0) {
            difference = std::min(difference, std::fabs(difference - 360.0));
            allowed = tolerance * std::max(1.0, std::fabs(expected.values[i]));
        }
        if (!(difference <= allowed)) {
            ++failures;
            ADD_FAILURE() << what << ": pixel " << i / 4 << " component " << i % 4 << " is " << result.values[i]
                          << ", expected " << expected.values[i];
        }
    }
}

} // namespace IxaIspTest
