/*
 * Builds pipes of a single stage, plain or combined, on one OpenCL handle and sends single frames
 * through them for tests. The constructor makes each chain it lists once and drops the returned
 * pipes; a later run fills a settings object and a ticket, drives the pipe and waits for the
 * context before handing back the image. Two singletons, built on demand, share this setup between
 * tests: one with the built-in kernel source and one without.
 */
#include "UtilityPipes.h"

#include "Algorithm.h"
#include "BuiltInKernelSource.h"
#include "Context.h"
#include "Context_Cpu.h"
#include "Image.h"
#include "ImageContext_OpenCl.h"
#include "ImageSettings.h"
#include "Pipe.h"
#include "SettingsPool.h"
#include "Sink.h"
#include "Source.h"
#include "Ticket.h"

#include <gtest/gtest.h>

#include <cmath>

using IxaIsp::Algorithm;
using IxaIsp::Format;
using IxaIsp::Handle;
using IxaIsp::Pipe;
namespace DataType = IxaIsp::DataType;

namespace IxaIspTest {

namespace {

// The instance name doubles as the node name inside the pipe, so the stage must be named before it
// gets here; both makers do that.
void chain(Pipe& pipe, const std::shared_ptr<Algorithm>& stage)
{
    pipe.addSource("Input");
    pipe.addAlgorithm(stage, stage->getInstanceName());
    pipe.addSink("Output");
    pipe.connect("Input", stage->getInstanceName());
    pipe.connect(stage->getInstanceName(), "Output");
}

} // namespace

UtilityPipes::UtilityPipes(bool builtInProgram)
{
    test.open();
    if (builtInProgram) {
        // Has to come before the make calls below, so the context already holds its program when
        // the chains are created.
        const IxaIsp::KernelSourceText source = IxaIsp::builtInKernelSource();
        test.context->setPrecompiledSource(source.text, source.size);
    }
    // Files every source before the first run builds the program.
    for (const char* type : {"SeparateComponents", "EndiannessConversion", "ChromaSubsample", "Subsample", "Mask",
                             "SolidColor", "Grain", "Cfai", "SpatialNoiseFilter", "ChromaNoiseFilter", "Sharpen"}) {
        make(type);
    }
    makeCombined("HsvToRgbThenMask", {{"HsvToRgb", "FusedHsvToRgb"}, {"Mask", "FusedMask"}});
}

UtilityPipes::~UtilityPipes() = default;

// Type, instance name and pipe name are one string here, so a UtilityFrame for this pipe files its
// settings under the type.
std::shared_ptr<Pipe> UtilityPipes::make(const std::string& type, std::shared_ptr<Algorithm>* algorithm)
{
    Handle& h = *test.handle;
    std::shared_ptr<Algorithm> made = h.createAlgorithm(type);
    made->setInstanceName(type);
    if (algorithm != nullptr) {
        *algorithm = made;
    }
    std::shared_ptr<Pipe> pipe = h.createPipe(type);
    chain(*pipe, made);
    return pipe;
}

std::shared_ptr<Pipe> UtilityPipes::makeCombined(const std::string& combined, const std::vector<UtilityMember>& members)
{
    Handle& h = *test.handle;
    std::shared_ptr<Algorithm> algorithm = h.createAlgorithm("CombinedAlgorithm");
    algorithm->setInstanceName(combined);
    for (size_t i = 0; i < members.size(); ++i) {
        std::shared_ptr<Algorithm> made = h.createAlgorithm(members[i].type);
        made->setInstanceName(members[i].instance);
        algorithm->addAlgorithm(made, members[i].instance);
        // The first member has no predecessor to connect. Two members give one connection, as with
        // FusedHsvToRgb to FusedMask in the constructor.
        if (i > 0) {
            algorithm->connect(members[i - 1].instance, members[i].instance);
        }
    }
    std::shared_ptr<Pipe> pipe = h.createPipe(combined);
    chain(*pipe, algorithm);
    return pipe;
}

std::shared_ptr<IxaIsp::Image> UtilityPipes::run(Pipe& pipe, const std::shared_ptr<IxaIsp::Image>& input,
                                                 const UtilityFrame& frame)
{
    Handle& h = *test.handle;
    std::shared_ptr<IxaIsp::ImageSettings> settings = h.createImageSettings();
    // Finds the pool of an instance and adds one only when it is missing, so floats, ints and
    // bools given for the same instance end up in one pool. The global pool comes straight from
    // the settings.
    auto pool = [&](const std::string& instance) {
        if (instance == "GLOBAL") {
            return settings->getGlobal();
        }
        if (!settings->hasAlgorithmSettings(instance)) {
            settings->setAlgorithmSettings(instance, h.createSettingsPool());
        }
        return settings->getAlgorithmSettings(instance);
    };
    for (const auto& instance : frame.floats) {
        for (const auto& value : instance.second) {
            pool(instance.first)->set(value.first, value.second);
        }
    }
    for (const auto& instance : frame.ints) {
        for (const auto& value : instance.second) {
            pool(instance.first)->set(value.first, value.second);
        }
    }
    for (const auto& instance : frame.bools) {
        for (const auto& value : instance.second) {
            pool(instance.first)->set(value.first, value.second);
        }
    }
    // The ticket gets its image, settings and id before the push, since the pipe runs right after
    // it.
    auto ticket = h.createTicket();
    ticket->setImage(input);
    ticket->setSettings(settings);
    ticket->assignNewId();
    pipe.getSource(0)->push(ticket);
    pipe.run();
    // Nothing is left queued when a test ends: the driver must not compile or run for it while
    // the process exits.
    test.context->finish();
    auto done = pipe.getSink(0)->takeTickets();
    // One ticket went in, so one must come out. Otherwise the test is marked as failed but goes
    // on, and the caller receives null; this also keeps front() off an empty list.
    if (done->size() != 1) {
        ADD_FAILURE() << "tickets out: " << done->size();
        return nullptr;
    }
    return done->front()->getImage();
}

std::shared_ptr<IxaIsp::Image> UtilityPipes::run(const std::string& type, const std::shared_ptr<IxaIsp::Image>& input,
                                                 const UtilityFrame& frame)
{
    // The temporary pointer from make lives until the full expression ends, so the pipe outlasts
    // the run.
    return run(*make(type), input, frame);
}

std::shared_ptr<IxaIsp::Image> UtilityPipes::hostImage(const IxaIspReference::Image& image) const
{
    // Indexed by channel count, with Unknown filling slot 0; a three-channel image picks
    // RGB32_FLOAT. The count must not exceed 4.
    const uint32_t types[] = {DataType::Unknown, DataType::R32_FLOAT, DataType::RG32_FLOAT, DataType::RGB32_FLOAT,
                              DataType::RGBA32_FLOAT};
    const std::vector<float> values = image.toFloats();
    return hostImage(Format::packed2d(image.width, image.height, types[image.channels]), values.data());
}

std::shared_ptr<IxaIsp::Image> UtilityPipes::hostImage(const Format& format, const void* data) const
{
    return test.handle->getContext(IxaIsp::Context_Cpu::typeName())->createImage(format, data, 0);
}

std::shared_ptr<IxaIsp::Image> UtilityPipes::deviceBuffer(const Format& format, const void* data) const
{
    return test.context->createImage(format, data, IxaIsp::ImageContext_OpenCl::BufferFlag);
}

UtilityPipes* utilityPipes()
{
    // Checked before the static below is reached, so the constructor never runs without a
    // platform. The static is built on the first call that gets past this point and lives until
    // the process exits.
    if (!hasOpenClPlatform()) {
        return nullptr;
    }
    static UtilityPipes pipes;
    return &pipes;
}

UtilityPipes* builtInUtilityPipes()
{
    if (!hasOpenClPlatform()) {
        return nullptr;
    }
    // A separate object with its own handle, so the precompiled source set here stays out of the
    // pipes from utilityPipes().
    static UtilityPipes pipes(true);
    return &pipes;
}

IxaIspReference::Image readFloats(IxaIsp::Image& image)
{
    const Format& format = image.getFormat();
    return IxaIspReference::Image::fromFloats(format.width(), format.height(), format.channels(),
                                              readSamples<float>(image));
}

// Splits the bits into 1 sign, 5 exponent and 10 fraction bits. For 0xC100 the sign is negative,
// the exponent 16 and the fraction 256, which gives -(1 + 0.25) * 2 = -2.5.
float halfToFloat(uint16_t half)
{
    const float sign = (half & 0x8000u) != 0 ? -1.0f : 1.0f;
    const int exponent = (half >> 10) & 0x1f;
    const int fraction = half & 0x3ff;
    // Zero and subnormals have no implied leading one: 0x0001 becomes 2^-24, and 0x8000 becomes
    // -0.0 because the sign is still multiplied in.
    if (exponent == 0) {
        return sign * std::ldexp(float(fraction), -24);
    }
    // An exponent of all ones encodes infinity when the fraction is zero and NaN otherwise.
    if (exponent == 31) {
        return fraction == 0 ? sign * INFINITY : NAN;
    }
    return sign * std::ldexp(1.0f + float(fraction) / 1024.0f, exponent - 15);
}

} // namespace IxaIspTest
