/*
 * Builds a fixed set of pipes, each with a single algorithm (often a composite of several members)
 * between one source and one sink, and sends single frames through them for tests. The constructor
 * fills the pipe map by name. A run wraps an image and its settings in a ticket, pushes it into
 * the named pipe and takes the result from the sink, while the float variant also converts from
 * and to reference images. Tests share one lazily created suite, so the pipes are built once and
 * reused until the global test environment tears it down.
 */
#include "RawAlgorithmSuite.h"

#include "BuiltInKernelText.h"

#include "Algorithm.h"
#include "Context.h"
#include "Image.h"
#include "ImageSettings.h"
#include "Pipe.h"
#include "SettingsPool.h"
#include "Sink.h"
#include "Source.h"
#include "Ticket.h"

using namespace IxaIsp;

namespace IxaIspTest {

namespace {

std::unique_ptr<RawAlgorithmSuite> suite;

// GoogleTest takes ownership of the registered environment and calls TearDown after the tests, so
// the suite is released before static destruction begins.
class SuiteEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { suite.reset(); }
};

::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new SuiteEnvironment);

// The instance name doubles as the node name in the pipe, so it must be set before this call.
void chain(Pipe& pipe, const std::shared_ptr<Algorithm>& algorithm)
{
    pipe.addSource("Input");
    pipe.addAlgorithm(algorithm, algorithm->getInstanceName());
    pipe.addSink("Output");
    pipe.connect("Input", algorithm->getInstanceName());
    pipe.connect(algorithm->getInstanceName(), "Output");
}

} // namespace

RawAlgorithmSuite::RawAlgorithmSuite()
{
    test.open();
    // Built-in chains not listed here are skipped. A listed name without a built-in entry gets no
    // pipe, and running it then throws from the map lookup.
    const std::vector<std::string> chains = {"InverseEncodingMapping", "FixedPatternNoise", "InvEncodingFpn", "Levels",
                                             "InvEncodingFpnLevels",   "ConvertImageOutput"};
    for (const BuiltInChain& entry : builtInChains()) {
        for (const std::string& name : chains) {
            if (entry.name == name) {
                std::shared_ptr<Algorithm> algorithm = handle.createAlgorithm(entry.typeName);
                algorithm->setInstanceName(entry.name);
                for (size_t i = 0; i < entry.members.size(); ++i) {
                    std::shared_ptr<Algorithm> member = handle.createAlgorithm(entry.members[i].typeName);
                    member->setInstanceName(entry.members[i].instanceName);
                    algorithm->addAlgorithm(member, entry.members[i].instanceName);
                    // Members form a line: three members give the links 0 to 1 and 1 to 2, and the
                    // first has no predecessor to link from.
                    if (i > 0) {
                        algorithm->connect(entry.members[i - 1].instanceName, entry.members[i].instanceName);
                    }
                }
                pipes[name] = handle.createPipe(name);
                chain(*pipes[name], algorithm);
            }
        }
    }
    // The conversion fuses only behind other members in the built-in chains; here behind Levels.
    std::shared_ptr<Algorithm> fused = handle.createAlgorithm("CombinedAlgorithm");
    fused->setInstanceName("LevelsConvertImageOutput");
    for (const char* member : {"Levels", "ImageDataConversion"}) {
        std::shared_ptr<Algorithm> made = handle.createAlgorithm(member);
        // These prefixed names must match the connect call below.
        made->setInstanceName(std::string("Fused") + member);
        fused->addAlgorithm(made, made->getInstanceName());
    }
    fused->connect("FusedLevels", "FusedImageDataConversion");
    pipes["LevelsConvertImageOutput"] = handle.createPipe("LevelsConvertImageOutput");
    chain(*pipes["LevelsConvertImageOutput"], fused);
    // One string serves as type, instance and pipe name, so frame values for these pipes use the
    // pipe name as their key.
    for (const std::string type : {"DataConversion", "DeadPixelRemoval"}) {
        std::shared_ptr<Algorithm> algorithm = handle.createAlgorithm(type);
        algorithm->setInstanceName(type);
        pipes[type] = handle.createPipe(type);
        chain(*pipes[type], algorithm);
    }
}

// The outer key of the values is an algorithm instance name, the inner one a setting name. Returns
// null, with a test failure recorded, unless exactly one ticket comes out.
std::shared_ptr<Ticket> RawAlgorithmSuite::run(const std::string& name, const std::shared_ptr<Image>& input,
                                               const FrameValues& values)
{
    std::shared_ptr<ImageSettings> settings = handle.createImageSettings();
    for (const auto& instance : values) {
        std::shared_ptr<SettingsPool> pool = handle.createSettingsPool();
        for (const auto& value : instance.second) {
            // The generic lambda passes on the variant's held type, so set is resolved for that
            // type.
            std::visit([&](const auto& v) { pool->set(value.first, v); }, value.second);
        }
        settings->setAlgorithmSettings(instance.first, pool);
    }
    auto ticket = handle.createTicket();
    ticket->setImage(input);
    ticket->setSettings(settings);
    ticket->assignNewId();
    Pipe& pipe = *pipes.at(name);
    pipe.getSource(0)->push(ticket);
    pipe.run();
    auto done = pipe.getSink(0)->takeTickets();
    if (done->size() != 1) {
        // ADD_FAILURE is used because the fatal FAIL cannot appear in a function that returns a
        // value.
        ADD_FAILURE() << "tickets out of " << name << ": " << done->size();
        return nullptr;
    }
    return done->front();
}

// Yields a default-constructed image when the run gave no ticket. The format check is non-fatal,
// so the pixels are still read as four-channel floats after a mismatch.
IxaIspReference::Image RawAlgorithmSuite::runFloat(const std::string& pipe, const IxaIspReference::Image& input,
                                                   const FrameValues& values)
{
    std::shared_ptr<Ticket> done = run(pipe, hostImage(input), values);
    if (!done) {
        return {};
    }
    std::shared_ptr<Image> result = done->getImage();
    EXPECT_EQ(result->getFormat(), Format::packed2d(input.width, input.height, DataType::RGBA32_FLOAT));
    return IxaIspReference::Image::fromFloats(result->getWidth(), result->getHeight(), 4, bytesOf<float>(result));
}

std::shared_ptr<Image> RawAlgorithmSuite::hostImage(const Format& format, const void* data)
{
    return handle.getContext("Cpu")->createImage(format, data, 0);
}

std::shared_ptr<Image> RawAlgorithmSuite::hostImage(const IxaIspReference::Image& image)
{
    // Indexed by channel count, so 3 selects RGB32_FLOAT; the count must not exceed 4.
    const uint32_t types[] = {DataType::Unknown, DataType::R32_FLOAT, DataType::RG32_FLOAT, DataType::RGB32_FLOAT,
                              DataType::RGBA32_FLOAT};
    const std::vector<float> values = image.toFloats();
    // A 256x1 image with one channel becomes a 1D format, while 256x1 with three channels stays
    // 2D.
    const Format format = image.height == 1 && image.channels == 1
                              ? Format::packed1d(image.width, types[1])
                              : Format::packed2d(image.width, image.height, types[image.channels]);
    return hostImage(format, values.data());
}

std::shared_ptr<Image> RawAlgorithmSuite::deviceImage(const Format& format, const void* data, uint32_t flags)
{
    return handle.getContext("OpenCl")->createImage(format, data, flags);
}

// Returns null while no OpenCL platform is found, so callers must check the result before use.
RawAlgorithmSuite* rawSuite()
{
    if (!suite && hasOpenClPlatform()) {
        suite = std::make_unique<RawAlgorithmSuite>();
    }
    (void)environment;
    return suite.get();
}

} // namespace IxaIspTest
