#include "IspTestPipe.h"

#include "Context.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "Pipe.h"
#include "SettingsPool.h"
#include "Ticket.h"

using namespace IxaIsp;

namespace IspStageTest {

namespace {

template <class T>
std::shared_ptr<T> make(Handle* handle, const std::string& typeName, const std::string& instanceName)
{
    auto algorithm = std::make_shared<T>();
    algorithm->setTypeName(typeName);
    algorithm->setHandle(handle);
    algorithm->setInstanceName(instanceName);
    return algorithm;
}

} // namespace

Scale::Scale()
    : SingleFrameAlgorithm(0)
{
}

void Scale::initialize()
{
    SingleFrameAlgorithm::initialize();
    gain = addParam<float>("gain", 2.0f);
}

void Scale::processImage(const std::shared_ptr<Image>& in, const std::shared_ptr<Image>& out)
{
    const float value = gain->get();
    IxaIspTest::transformPixels(in, out, [value](float v) { return v * value; });
}

Stamp::Stamp()
    : SingleFrameAlgorithm(0)
{
}

void Stamp::setup()
{
    frameNumber = globalSettings ? globalSettings->getInt("frameNumber", 0) : 0;
}

void Stamp::processImage(const std::shared_ptr<Image>& in, const std::shared_ptr<Image>& out)
{
    const float value = static_cast<float>(frameNumber);
    IxaIspTest::transformPixels(in, out, [value](float v) { return v + value; });
}

TestConfigurer::TestConfigurer(Handle* handle)
    : handle(handle)
{
    setName("Test");
    setHandle(handle);
}

void TestConfigurer::configure()
{
    std::shared_ptr<Pipe> pipe = getPipe();
    addSource("Input");
    addAlgorithm(pipe, make<Scale>(handle, "Scale", "Scale"));
    pipe->connect("Input", "Scale");
    addAlgorithm(pipe, make<Offset>(handle, "Offset", "Offset"));
    pipe->connect("Scale", "Offset");
    addAlgorithm(pipe, make<Stamp>(handle, "Stamp", "Stamp"));
    pipe->connect("Offset", "Stamp");
    addSink("Output");
    pipe->connect("Stamp", "Output");
    addAlgorithm(handle->createAlgorithmContainer(), make<Scale>(handle, "Scale", "Orphan"));
}

RecordingAdapter::RecordingAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

void RecordingAdapter::apply(const std::string& instanceName, SettingsPool& settings)
{
    const IspAdapterContext& frame = context();
    calls.push_back({instanceName, overrides() ? std::optional<QVariantMap>(*overrides()) : std::nullopt, frame.ticket,
                     frame.cameraBlock, frame.deviceBlock, frame.inputDimensions, frame.outputDimensions});
    settings.set("gain", 1.0f + static_cast<float>(frame.ticket->frameNumber));
    settings.set("enabled", true);
}

SilentAdapter::SilentAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

TestIspAdapter::TestIspAdapter()
    : scale(addAdapter<RecordingAdapter>("Scale"))
    , silent(addAdapter<SilentAdapter>("Unused"))
{
}

} // namespace IspStageTest
