#pragma once

#include "Context.h"
#include "DataTransfer.h"
#include "FrameAlgorithm.h"
#include "InputContainerImpl.h"
#include "ItemFactoryBase.h"
#include "OutputContainer.h"
#include "PipeConfigurerBase.h"
#include "SingleFrameAlgorithm.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// Host-only ("Cpu") algorithms, a device-like context with an asynchronous transfer, and a factory
// that registers them, so that pipes run end to end through the real handle.
namespace IxaIspTest {

std::vector<float> pixels(const std::shared_ptr<IxaIsp::Image>& image);
std::shared_ptr<IxaIsp::Image> hostImage(IxaIsp::Handle& handle, const std::vector<float>& values);
// Writes f of every float of `in` into `out`.
void transformPixels(const std::shared_ptr<IxaIsp::Image>& in, const std::shared_ptr<IxaIsp::Image>& out,
                     const std::function<float(float)>& f);

// Registers the pins, files one ticket on each and selects the frame of the first.
void feed(IxaIsp::InputContainerImpl& inputs,
          const std::vector<std::pair<std::string, std::shared_ptr<IxaIsp::Ticket>>>& pins);

// Keeps what an algorithm hands out, pin by pin, in the order handed out.
class Collect : public IxaIsp::OutputContainer
{
public:
    void add(const std::string& pin, const std::shared_ptr<IxaIsp::Ticket>& ticket) override
    {
        items.emplace_back(pin, ticket);
    }
    std::vector<std::pair<std::string, std::shared_ptr<IxaIsp::Ticket>>> items;
};

// out = in + offset
class Offset : public IxaIsp::SingleFrameAlgorithm
{
public:
    Offset();
    void initialize() override;
    void processImage(const std::shared_ptr<IxaIsp::Image>& in, const std::shared_ptr<IxaIsp::Image>& out) override;
    std::shared_ptr<IxaIsp::ParamImpl<float>> offset;
};

// in *= gain, in place; can be switched off per frame.
class Gain : public IxaIsp::SingleFrameAlgorithm
{
public:
    Gain();
    void initialize() override;
    void processImageInPlace(const std::shared_ptr<IxaIsp::Image>& image) override;
    std::shared_ptr<IxaIsp::ParamImpl<float>> gain;
};

// out = in * in; cannot be switched off.
class Square : public IxaIsp::SingleFrameAlgorithm
{
public:
    Square();
    bool canBeDisabled(bool& enabledByDefault) const override;
    void processImage(const std::shared_ptr<IxaIsp::Image>& in, const std::shared_ptr<IxaIsp::Image>& out) override;
};

// Sum = A + B, for the frame id both inputs share.
class Join : public IxaIsp::FrameAlgorithm
{
public:
    Join();
    void initialize() override;
    void configure(IxaIsp::FormatContainer& formats) override;
    void processImages(IxaIsp::ImageContainer& inputs, IxaIsp::ImageContainer& outputs) override;
    int runs = 0;
};

// Copies its input and fails while `failures` is above zero.
class Flaky : public IxaIsp::SingleFrameAlgorithm
{
public:
    Flaky();
    void processImage(const std::shared_ptr<IxaIsp::Image>& in, const std::shared_ptr<IxaIsp::Image>& out) override;
    int failures = 0;
};

// Completes every download on a thread of its own, the way a compute driver's callback does.
// `mutex` guards inFlight, hold, started, released and done against those threads; `threads` is
// touched only by the test's thread.
class ThreadedTransfer : public IxaIsp::DataTransfer
{
public:
    ~ThreadedTransfer() override;
    // The "Dev" context copies host pixels in synchronously, so this double only downloads.
    void setMaxPendingUploads(uint32_t) override {}
    void setMaxPendingDownloads(uint32_t) override {}
    void upload(const std::shared_ptr<IxaIsp::Image>&, const std::shared_ptr<IxaIsp::DownloadCompleteCallback>&,
                void*) override
    {
        throw IxaIsp::Exceptions::NotSupported();
    }
    void waitUploads() override {}
    void download(const std::shared_ptr<IxaIsp::Image>& image,
                  const std::shared_ptr<IxaIsp::DownloadCompleteCallback>& callback, void* userData) override;
    void waitDownloads() override;
    // When set, a download waits until release() or releaseOne() before it completes.
    void holdDownloads() { hold = true; }
    void release();
    // Lets the download of that start position (from 0) complete; false when its callback has not
    // returned within a few seconds.
    bool releaseOne(size_t index);
    // Calls the callback with user data of its own choosing, on a driver-like thread.
    void completeForeign(const std::shared_ptr<IxaIsp::DownloadCompleteCallback>& callback, void* userData);
    int waitCalls() const { return waits; }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int inFlight = 0;
    bool hold = false;
    size_t started = 0;
    std::vector<bool> released;
    std::vector<bool> done;
    std::atomic<int> waits{0};
    std::vector<std::thread> threads;
};

// A device context "Dev" whose images live off the host and are downloaded by ThreadedTransfer;
// its kernels run through HostRuntime.
class DevContext : public IxaIsp::Context
{
public:
    explicit DevContext(IxaIsp::Handle* handle);
    void init() override {}
    bool isInitialized() const override { return true; }
    IxaIsp::Handle* getHandle() const override { return handle; }
    std::string getTypeName() const override { return "Dev"; }
    std::shared_ptr<IxaIsp::Image> createImage(const IxaIsp::Format& format, const void* data, uint32_t flags) override;
    std::shared_ptr<IxaIsp::ImageContext> createImageContext(const IxaIsp::Format& format, const void* data,
                                                             uint32_t flags) override;
    std::shared_ptr<IxaIsp::DataTransfer> getDataTransfer() override { return transfer; }
    std::shared_ptr<IxaIsp::Compiler> getCompiler() override;
    // Marks the program as loaded whole, so implementations are no longer compiled one by one.
    void setPrecompiledSource(const char* source, size_t size) override;
    bool isPrecompiled() const override { return precompiled; }

    std::shared_ptr<ThreadedTransfer> transfer = std::make_shared<ThreadedTransfer>();
    // The code blocks HostRuntime compiled, by block name.
    std::map<std::string, std::string> program;
    bool precompiled = false;
    // Pixels copied in from host memory.
    int uploads = 0;

private:
    IxaIsp::Handle* handle;
};

// Input -> Shift "S" -> Output, a kernel algorithm on "Dev".
class KernelConfigurer : public IxaIsp::PipeConfigurerBase
{
public:
    void configure() override;
};

// Input -> Offset "First" -> Gain "Second" -> Square "Third" -> Output.
class ChainConfigurer : public IxaIsp::PipeConfigurerBase
{
public:
    void configure() override;
};

// Input -> Nest "Outer" holding Offset "Inner" -> Output.
class NestedConfigurer : public IxaIsp::PipeConfigurerBase
{
public:
    void configure() override;
};

// Wires an algorithm type its factory does not know.
class BrokenConfigurer : public IxaIsp::PipeConfigurerBase
{
public:
    void configure() override;
};

class TestFactory : public IxaIsp::ItemFactoryBase
{
public:
    TestFactory();
    void registerItems() override;
};

} // namespace IxaIspTest
