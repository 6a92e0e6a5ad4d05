#include "IspTestPipe.h"

#include "Context.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "Pipe.h"
#include "SettingsPool.h"
#include "Ticket.h"

#include <functional>

using namespace IxaIsp;

namespace IspStageTest {

namespace {

void transform(const std::shared_ptr<Image>& in, const std::shared_ptr<Image>& out,
               const std::function<float(float)>& f)
{
    std::vector<float> values = pixels(in);
    for (float& v : values) {
        v = f(v);
    }
    out->write(values.data());
}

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

std::shared_ptr<Image> hostImage(Handle& handle, const std::vector<float>& values)
{
    const Format format = Format::packed2d(static_cast<uint32_t>(values.size()), 1, DataType::R32_FLOAT);
    return handle.getContext("Cpu")->createImage(format, values.data(), 0);
}

std::vector<float> pixels(const std::shared_ptr<Image>& image)
{
    std::vector<float> values(image->getSize() / sizeof(float));
    image->read(values.data());
    return values;
}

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
    transform(in, out, [value](float v) { return v * value; });
}

Offset::Offset()
    : SingleFrameAlgorithm(0)
{
}

void Offset::initialize()
{
    SingleFrameAlgorithm::initialize();
    offset = addParam<float>("offset", 1.0f);
}

void Offset::processImage(const std::shared_ptr<Image>& in, const std::shared_ptr<Image>& out)
{
    const float value = offset->get();
    transform(in, out, [value](float v) { return v + value; });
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
    transform(in, out, [value](float v) { return v + value; });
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
