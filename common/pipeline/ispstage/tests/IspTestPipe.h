#pragma once

#include "HostAlgorithms.h"
#include "IspAdapter.h"
#include "IspAdapterContext.h"
#include "IspAlgorithmAdapter.h"
#include "PipeConfigurerBase.h"
#include "SingleFrameAlgorithm.h"
#include "StaticFunctionAdapter.h"

#include <QVariantMap>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace IxaIsp {
class Handle;
class Image;
} // namespace IxaIsp

// A host-only pipe and adapters for driving IspAdapter through the library's own ticket creation.
namespace IspStageTest {

using IxaIspTest::hostImage;
using IxaIspTest::Offset;
using IxaIspTest::pixels;

// out = in * "gain" (default 2); can be switched off.
class Scale : public IxaIsp::SingleFrameAlgorithm
{
public:
    Scale();
    void initialize() override;
    void processImage(const std::shared_ptr<IxaIsp::Image>& in, const std::shared_ptr<IxaIsp::Image>& out) override;
    std::shared_ptr<IxaIsp::ParamImpl<float>> gain;
};

// out = in + the global "frameNumber", as an algorithm reads a global setting.
class Stamp : public IxaIsp::SingleFrameAlgorithm
{
public:
    Stamp();
    void setup() override;
    void processImage(const std::shared_ptr<IxaIsp::Image>& in, const std::shared_ptr<IxaIsp::Image>& out) override;
    int frameNumber = 0;
};

// Input -> Scale "Scale" -> Offset "Offset" -> Stamp "Stamp" -> Output, and a Scale "Orphan" that
// the configurer knows but the pipe does not hold, so that it exports no settings.
class TestConfigurer : public IxaIsp::PipeConfigurerBase
{
public:
    explicit TestConfigurer(IxaIsp::Handle* handle);
    void configure() override;

private:
    IxaIsp::Handle* handle;
};

// Serves "Scale": gain = 1 + the frame number of the current context, enabled = true; records
// what it saw on each call.
class RecordingAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    struct Call
    {
        std::string instanceName;
        std::optional<QVariantMap> overrides;
        const Ticket* ticket;
        const SdiCameraBlock* cameraBlock;
        const SdiDeviceBlock* deviceBlock;
        Dimensions input;
        Dimensions output;
    };

    explicit RecordingAdapter(const IspAdapterContext& context);
    int cacheSize() const override { return 2; }
    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;

    using IspAlgorithmAdapter::overrides;
    using StaticFunctionAdapter::context;
    using StaticFunctionAdapter::imageCache;
    std::vector<Call> calls;
};

// Writes nothing and keeps the default cache size.
class SilentAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    explicit SilentAdapter(const IspAdapterContext& context);
    void apply(const std::string&, IxaIsp::SettingsPool&) override {}
    using StaticFunctionAdapter::imageCache;
};

// The application's adapter with two test types more in its table.
class TestIspAdapter : public IspAdapter
{
public:
    TestIspAdapter();
    using IspAdapter::addAdapter;
    RecordingAdapter& scale;
    SilentAdapter& silent;
};

} // namespace IspStageTest
