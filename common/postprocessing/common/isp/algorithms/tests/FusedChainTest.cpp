/*
 * Runs kernel algorithms on an OpenCL device, both fused into a combined algorithm and as separate
 * stages, and checks that the pixels agree with each other or with values worked out on the host.
 * Chains builds the pipes once for the suite, and its run method turns pixels and settings into a
 * ticket, pushes it through one pipe and returns the raw result. Settings find their algorithm by
 * instance name, so a fused member and its stand-alone twin have different names and must both be
 * given the same values. The fixture creates the shared Chains before the tests and drops it after
 * them.
 */
#include "Algorithm_CombinedAlgorithm.h"
#include "TestKernelAlgorithms.h"

#include "Context.h"
#include "Format.h"
#include "Image.h"
#include "ImageSettings.h"
#include "OpenClTestHandle.h"
#include "Pipe.h"
#include "SettingsPool.h"
#include "Sink.h"
#include "Source.h"
#include "Ticket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace IxaIsp;
using namespace IxaIspTest;

namespace {

// Width and height differ on purpose of the aspect step: hostChain multiplies by 48 / 64 = 0.75, a
// factor that would vanish in a square picture.
constexpr uint32_t Width = 64;
constexpr uint32_t Height = 48;

// Bits of a positive, normal half-precision value that is exact in half precision.
uint16_t halfBits(float value)
{
    int exponent = 0;
    const float mantissa = std::frexp(value, &exponent); // value = mantissa * 2^exponent, mantissa in [0.5, 1)
    // For an exact half this is already a whole number from 0 to 1023, so no carry into the
    // exponent is needed. For example, 0.75 has mantissa 0.75 and exponent 0, giving fraction 512
    // and biased exponent 14, so 0x3a00.
    const auto fraction = static_cast<uint16_t>(std::lround((mantissa * 2.0f - 1.0f) * 1024.0f));
    return static_cast<uint16_t>(((exponent - 1 + 15) << 10) | fraction);
}

// "RGB" -> "Y" and "UV": luma and what is left of each channel, two outputs of one function.
class SplitLuma : public KernelAlgorithm
{
public:
    // Creates the pins and the function that bindArguments uses, so it has to run first.
    void declareFunctions(KernelBuilder& builder) override
    {
        in = addInputPin("RGB");
        luma = addOutputPin("Y");
        rest = addOutputPin("UV");
        function = builder.addFunction("splitLuma");
        // Luma is a quarter of red, half of green and a quarter of blue, and it is subtracted from
        // all four components, alpha included. The input (0.4, 0.2, 0.8, 1.0) gives y = 0.4 and a
        // rest of (0.0, -0.2, 0.4, 0.6). The rest can be negative, so its output needs a format
        // that holds signed values.
        function->addSource("OpenCl", R"(
void splitLuma(float4 input, float4* luma, float4* rest)
{
    const float y = dot(input.xyz, (float3)(0.25f, 0.5f, 0.25f));
    *luma = (float4)(y, 0.0f, 0.0f, 1.0f);
    *rest = input - y;
}
)");
    }
    void bindArguments() override
    {
        // The indices follow the parameter list of the source above. The input goes in as a value,
        // while the two outputs use the reference form because the function writes through
        // pointers.
        function->setArg(0, in.getPin());
        function->setArg(1, luma.getRefVariant().getPin());
        function->setArg(2, rest.getRefVariant().getPin());
        // Arguments are bound in either state, but formats are passed on only once configured.
        // Both outputs take the input's format, so the luma image also has four channels although
        // just its first one carries data.
        if (!isUnconfigured()) {
            formats.setOutputFormat("Y", formats.getInputFormat("RGB"));
            formats.setOutputFormat("UV", formats.getInputFormat("RGB"));
        }
    }

    PinHandle in;
    PinHandle luma;
    PinHandle rest;
    std::shared_ptr<FuncImpl> function;
};

// "Y" as a value and "UV" as an image -> "RGB": puts the split back together.
class JoinLuma : public KernelAlgorithm
{
public:
    void declareFunctions(KernelBuilder& builder) override
    {
        luma = addInputPin("Y");
        rest = addInputPin("UV");
        out = addOutputPin("RGB");
        function = builder.addFunction("joinLuma");
        // The rest is read at the work item's own position with unnormalised coordinates and a
        // nearest sampler, so it is one exact texel with no filtering. Adding luma.x to all four
        // components undoes the subtraction in SplitLuma.
        function->addSource("OpenCl", R"(
void joinLuma(float4 luma, read_only image2d_t rest, float4* output)
{
    const sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_FILTER_NEAREST | CLK_ADDRESS_CLAMP_TO_EDGE;
    *output = read_imagef(rest, nearest, (int2)(get_global_id(0), get_global_id(1))) + luma.x;
}
)");
    }
    void bindArguments() override
    {
        function->setArg(0, luma.getPin());
        // The image form matches the image2d_t parameter, whereas luma is bound as a plain value.
        // One function thus mixes both kinds of input.
        function->setArg(1, rest.getImageVariant().getPin());
        function->setArg(2, out.getRefVariant().getPin());
        if (!isUnconfigured()) {
            formats.setOutputFormat("RGB", formats.getInputFormat("Y"));
        }
    }

    PinHandle luma;
    PinHandle rest;
    PinHandle out;
    std::shared_ptr<FuncImpl> function;
};

// Settings of one frame: values per instance name.
using FrameSettings = std::map<std::string, std::map<std::string, float>>;

// The chains, all on one handle, so the device program is built once for the whole suite.
struct Chains
{
    // Declaration order matters: the handle reference is bound to a member of test, and the pipes
    // are created from that handle. Destruction runs the other way, so the pipes go before the
    // test handle.
    OpenClTestHandle test;
    Handle& handle = *test.handle;
    // Six pixel functions fused and stand-alone on RGBA32_FLOAT, three on RGBA16_FLOAT.
    std::shared_ptr<Pipe> fused = handle.createPipe("Fused");
    std::shared_ptr<Pipe> solo = handle.createPipe("Solo");
    std::shared_ptr<Pipe> fusedHalf = handle.createPipe("FusedHalf");
    std::shared_ptr<Pipe> soloHalf = handle.createPipe("SoloHalf");
    std::shared_ptr<Pipe> raw = handle.createPipe("Raw");
    std::shared_ptr<Pipe> split = handle.createPipe("Split");
    // Matched by index to the list from pixelFunctions(), so it needs a name for each function, in
    // the same order.
    std::vector<std::string> memberNames = {"Gain", "Mix", "Curve", "Invert", "Aspect", "Clamp"};
    std::vector<std::string> halfFunctions = {"pixelMix", "pixelGain", "pixelClamp"};

    Chains()
    {
        test.open();
        const std::vector<PixelFunction>& functions = pixelFunctions();
        std::vector<std::shared_ptr<Algorithm>> members;
        std::vector<std::shared_ptr<Algorithm>> soloStages;
        for (size_t i = 0; i < functions.size(); ++i) {
            members.push_back(makeKernelAlgorithm<PixelAlgorithm>(handle, "Pixel", memberNames[i], functions[i]));
            soloStages.push_back(
                makeKernelAlgorithm<PixelAlgorithm>(handle, "Pixel", "Solo" + memberNames[i], functions[i]));
        }
        chainStages(*fused, {combined("FusedChain", members)});
        chainStages(*solo, soloStages);

        std::vector<std::shared_ptr<Algorithm>> halfMembers;
        std::vector<std::shared_ptr<Algorithm>> halfStages;
        for (const std::string& name : halfFunctions) {
            // The search result is dereferenced directly, so the names in halfFunctions must occur
            // in pixelFunctions().
            const PixelFunction& f = *std::find_if(functions.begin(), functions.end(),
                                                   [&](const PixelFunction& p) { return p.name == name; });
            halfMembers.push_back(makeKernelAlgorithm<PixelAlgorithm>(handle, "Pixel", "Half" + name, f));
            halfStages.push_back(makeKernelAlgorithm<PixelAlgorithm>(handle, "Pixel", "SoloHalf" + name, f));
        }
        chainStages(*fusedHalf, {combined("FusedHalfChain", halfMembers)});
        chainStages(*soloHalf, halfStages);

        // Wired by hand because two connections run between the same pair of stages, and each must
        // name its output and input pin.
        split->addSource("Input");
        split->addAlgorithm(makeKernelAlgorithm<SplitLuma>(handle, "SplitLuma", "Split"), "Split");
        split->addAlgorithm(makeKernelAlgorithm<JoinLuma>(handle, "JoinLuma", "Join"), "Join");
        split->addSink("Output");
        split->connect("Input", "Split");
        split->connect("Split", "Y", "Join", "Y");
        split->connect("Split", "UV", "Join", "UV");
        split->connect("Join", "Output");

        chainStages(*raw,
                    {combined("InvEncodingFpn",
                              {makeKernelAlgorithm<RawInverseEncoding>(handle, "InverseEncodingMapping", "Mapping"),
                               makeKernelAlgorithm<RawFixedPatternNoise>(handle, "FixedPatternNoise", "Noise")})});
    }

    // Adds the members in list order and connects each to the one before it by instance name, so
    // names must be unique within the list. The first member's input and the last one's output get
    // no connection here.
    std::shared_ptr<Algorithm> combined(const std::string& name, const std::vector<std::shared_ptr<Algorithm>>& list)
    {
        std::shared_ptr<Algorithm> made = handle.createAlgorithm("CombinedAlgorithm");
        made->setInstanceName(name);
        for (size_t i = 0; i < list.size(); ++i) {
            made->addAlgorithm(list[i], list[i]->getInstanceName());
            if (i > 0) {
                made->connect(list[i - 1]->getInstanceName(), list[i]->getInstanceName());
            }
        }
        return made;
    }

    // Runs one frame of a host image through the pipe and gives the result's bytes.
    template <class T>
    std::vector<T> run(Pipe& pipe, const Format& format, const std::vector<T>& pixels, const FrameSettings& values,
                       const std::map<std::string, std::map<std::string, std::shared_ptr<Image>>>& images = {})
    {
        std::shared_ptr<ImageSettings> settings = handle.createImageSettings();
        // Creates an instance's pool on first use and returns the same one later, so numbers and
        // images for one instance end up together, as they do for "Noise" in the raw test.
        auto pool = [&](const std::string& instance) {
            if (!settings->hasAlgorithmSettings(instance)) {
                settings->setAlgorithmSettings(instance, handle.createSettingsPool());
            }
            return settings->getAlgorithmSettings(instance);
        };
        for (const auto& instance : values) {
            for (const auto& value : instance.second) {
                // The frame map holds floats alone, so the switch "enabled" is turned into a bool
                // here, with any nonzero number meaning on.
                if (value.first == "enabled") {
                    pool(instance.first)->set(value.first, value.second != 0.0f);
                } else {
                    pool(instance.first)->set(value.first, value.second);
                }
            }
        }
        for (const auto& instance : images) {
            for (const auto& image : instance.second) {
                pool(instance.first)->set(image.first, image.second);
            }
        }
        auto ticket = handle.createTicket();
        ticket->setImage(handle.getContext("Cpu")->createImage(format, pixels.data(), 0));
        ticket->setSettings(settings);
        ticket->assignNewId();
        pipe.getSource(0)->push(ticket);
        pipe.run();
        auto done = pipe.getSink(0)->takeTickets();
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and an empty vector returned. The callers' size assertions then stop the test
        // before they index into it.
        if (done->size() != 1) {
            ADD_FAILURE() << "tickets out: " << done->size();
            return {};
        }
        std::shared_ptr<Image> result = done->front()->getImage();
        EXPECT_EQ(result->getFormat(), format);
        // T must be the storage type of one channel, float for 32-bit formats and uint16_t for
        // halves, since the byte size is divided by it.
        std::vector<T> out(result->getSize() / sizeof(T));
        result->read(out.data());
        return out;
    }
};

// Stays null when there is no OpenCL platform. It is reset at suite teardown, so the device
// objects are released before static destruction.
std::unique_ptr<Chains> chains;

class FusedChainTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (hasOpenClPlatform()) {
            chains = std::make_unique<Chains>();
        }
    }
    static void TearDownTestSuite() { chains.reset(); }

    // Runs ahead of each test body, where chains is dereferenced without a check.
    void SetUp() override { IXAISP_REQUIRE_OPENCL(); }
};

// What the six pixel functions compute, on the host, with their defaults unless the frame says.
std::vector<float> hostChain(const std::vector<float>& in, float gain, bool invert)
{
    // Follows the order of the fused members: gain and offset, mix, curve, invert, aspect, clamp.
    // With gain 0.8 and invert on, a pixel of 0.5 in all channels becomes 0.3375, is unchanged by
    // the mix, and goes to about 0.6045 by the curve, 0.3955 inverted and 0.2966 after the aspect
    // factor, inside the clamp limits.
    std::vector<float> out(in.size());
    for (size_t p = 0; p < in.size(); p += 4) {
        float v[4];
        for (int c = 0; c < 4; ++c) {
            v[c] = in[p + c] * gain - 0.0625f;
        }
        // Swaps the first and third channel. The mix reads across channels, so all four values
        // must be complete before the second loop starts.
        const float swizzled[4] = {v[2], v[1], v[0], v[3]};
        for (int c = 0; c < 4; ++c) {
            float x = v[c] + (swizzled[c] - v[c]) * 0.25f;
            x = x * 1.5f / (std::fabs(x) + 0.5f);
            if (invert) {
                x = 1.0f - x;
            }
            x *= float(Height) / float(Width);
            out[p + c] = std::min(std::max(x, 0.0625f), 0.875f);
        }
    }
    return out;
}

TEST_F(FusedChainTest, FusedAndStandAloneFloatChainsGiveTheSamePixelsBitForBit)
{
    std::vector<float> input(Width * Height * 4);
    for (size_t i = 0; i < input.size(); ++i) {
        // Spreads the input from -0.1 to about 1.1, which exercises the absolute value in the
        // curve. With invert on, the lowest green or alpha value reaches about 1.0 before the
        // clamp and the highest about 0.05, so both limits take effect.
        input[i] = float((i * 37) % 1009) / 1009.0f * 1.2f - 0.1f;
    }
    const Format format = Format::packed2d(Width, Height, DataType::RGBA32_FLOAT);
    for (const bool invert : {true, false}) {
        // The same settings reach each member and its stand-alone twin.
        FrameSettings values;
        for (const std::string prefix : {"", "Solo"}) {
            values[prefix + "Gain"]["gain"] = 0.8f;
            values[prefix + "Invert"]["enabled"] = invert ? 1.0f : 0.0f;
        }
        const std::vector<float> fused = chains->run(*chains->fused, format, input, values);
        const std::vector<float> solo = chains->run(*chains->solo, format, input, values);
        ASSERT_EQ(fused.size(), input.size());
        ASSERT_EQ(solo.size(), input.size());
        const std::vector<float> expected = hostChain(input, 0.8f, invert);
        size_t differing = 0;
        for (size_t i = 0; i < input.size(); ++i) {
            // The two device chains are compared for exact equality and reported as one count,
            // while the host result gets a tolerance because its arithmetic may round differently.
            differing += fused[i] != solo[i] ? 1 : 0;
            EXPECT_NEAR(fused[i], expected[i], 1e-5f) << "value " << i << " invert " << invert;
        }
        EXPECT_EQ(differing, 0u) << "invert " << invert;
    }
}

TEST_F(FusedChainTest, FusedAndStandAloneHalfFloatChainsDifferByAtMostOneStep)
{
    // Values k / 1024 are exact in half precision.
    std::vector<uint16_t> input(Width * Height * 4);
    for (size_t i = 0; i < input.size(); ++i) {
        // k runs from 200 to 999, so the values lie between about 0.195 and 0.976: positive and
        // normal, as halfBits requires.
        input[i] = halfBits(float(200 + (i * 53) % 800) / 1024.0f);
    }
    FrameSettings values;
    for (const std::string prefix : {"Half", "SoloHalf"}) {
        values[prefix + "pixelMix"]["amount"] = 0.3f;
        values[prefix + "pixelGain"]["gain"] = 0.5f;
        values[prefix + "pixelGain"]["offset"] = 0.25f;
        values[prefix + "pixelClamp"]["low"] = 0.3f;
    }
    const Format format = Format::packed2d(Width, Height, DataType::RGBA16_FLOAT);
    const std::vector<uint16_t> fused = chains->run(*chains->fusedHalf, format, input, values);
    const std::vector<uint16_t> solo = chains->run(*chains->soloHalf, format, input, values);
    ASSERT_EQ(fused.size(), input.size());
    ASSERT_EQ(solo.size(), input.size());
    size_t changed = 0;
    for (size_t i = 0; i < input.size(); ++i) {
        // Positive halves order like their bits, so one step is one bit pattern apart.
        EXPECT_LE(std::abs(int(fused[i]) - int(solo[i])), 1) << "value " << i;
        // Two chains that passed the input through would also agree, so more than half of the
        // values have to change.
        changed += fused[i] != input[i] ? 1 : 0;
    }
    EXPECT_GT(changed, input.size() / 2);
}

TEST_F(FusedChainTest, FusedRawPairRunsWithItsLookupAndNoiseData)
{
    const Format format = Format::packed2d(Width, Height, DataType::RGBA32_FLOAT);
    std::vector<float> input(Width * Height * 4);
    for (size_t i = 0; i < input.size(); ++i) {
        input[i] = float(i % 256) / 255.0f;
    }
    // An identity table of two entries, and noise data of one column that halves every value
    // above a border of 0.5 and lifts every value below it by 0.125.
    const std::vector<float> table = {0.0f, 1.0f};
    const float referenceMax = 4.0f;
    // Five rows of one RGBA pixel, with the same number in its four channels, to fit the 1 by 5
    // image made below.
    const std::vector<float> noise = {1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 2.0f, 2.0f,
                                      2.0f, 2.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
    Format lookupFormat = Format::packed1d(2, DataType::R32_FLOAT);
    std::shared_ptr<Context> cpu = chains->handle.getContext("Cpu");
    // Settings are addressed to the members inside the combined algorithm, "Mapping" and "Noise",
    // and not to the combined algorithm's own name.
    const std::vector<float> out = chains->run(
        *chains->raw, format, input, {{"Noise", {{"referenceMax", referenceMax}}}},
        {{"Mapping", {{"lookup", cpu->createImage(lookupFormat, table.data(), 0)}}},
         {"Noise", {{"data", cpu->createImage(Format::packed2d(1, 5, DataType::RGBA32_FLOAT), noise.data(), 0)}}}});
    ASSERT_EQ(out.size(), input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        const float v = input[i];
        // No input equals the border: 127 / 255 is about 0.498 and is lifted to 0.623, while 128 /
        // 255 is about 0.502 and is halved to 0.251.
        const float expected = v > 0.5f ? v * 0.5f : v + 0.125f;
        EXPECT_NEAR(out[i], expected, 1e-3f) << "value " << i;
    }
}

TEST_F(FusedChainTest, TwoOutputsAndAnImageFormInputRunOnTheDevice)
{
    std::vector<float> input(Width * Height * 4);
    for (size_t i = 0; i < input.size(); ++i) {
        input[i] = float((i * 29) % 97) / 97.0f;
    }
    const std::vector<float> out =
        chains->run(*chains->split, Format::packed2d(Width, Height, DataType::RGBA32_FLOAT), input, {});
    ASSERT_EQ(out.size(), input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        // The join adds back what the split took away, so the expected output is the input itself;
        // the tolerance covers the rounding of one subtraction and one addition.
        EXPECT_NEAR(out[i], input[i], 1e-6f) << "value " << i;
    }
}

} // namespace
