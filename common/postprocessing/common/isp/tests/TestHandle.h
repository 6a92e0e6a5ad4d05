/*
 * Declares a context whose images are byte vectors, and a handle that owns it and finds it by
 * name. A test can fetch the context through the handle, create image contexts from it, copy
 * pixels in and then read the public counter on the device. The image contexts reach that counter
 * through a raw pointer, and the device context keeps a raw pointer to its handle, so the handle
 * and device must outlive the work done with them.
 */
#pragma once

#include "Context.h"
#include "Handle.h"
#include "ImageContext.h"

#include <map>
#include <memory>
#include <vector>

namespace IxaIsp {
class Context_CpuImpl;
class ImagePoolImpl;
class RndFeaturesImpl;
} // namespace IxaIsp

namespace IxaIspTest {

// A device-like context of its own kind ("Dev") that can only receive pixels from host memory and
// counts how often it did, so tests see when pixels move.
class DeviceImageContext : public IxaIsp::ImageContext
{
public:
    DeviceImageContext(const IxaIsp::Format& format, uint32_t flags, int* uploads);
    std::string getTypeName() const override { return "Dev"; }
    uint32_t getFlags() const override { return flags; }
    bool canCopyFrom(const IxaIsp::ImageContext& other) const override;
    // Agrees with copyTo, which throws; pixels leave through read or copyInto instead.
    bool canCopyTo(const IxaIsp::ImageContext&) const override { return false; }
    void copyFrom(IxaIsp::ImageContext& source) override;
    void copyTo(IxaIsp::ImageContext&) override;
    void read(void* destination) override;
    void write(const void* source) override;
    const IxaIsp::Format& getFormat() const override;
    std::shared_ptr<IxaIsp::ImageContext> clone() override;
    void copyInto(const std::shared_ptr<IxaIsp::ImageContext>& target) override;
    void clear() override;

private:
    std::unique_ptr<IxaIsp::Format> format;
    // Only stored, reported by getFlags and passed on to clones; no copy or clear in this class
    // depends on it.
    uint32_t flags;
    std::vector<uint8_t> bytes;
    // Not owned: it points at the uploads member of the DeviceContext that created this object, so
    // copyFrom must not run after that context is gone.
    int* uploads;
};

// Creates image contexts that all report to one counter; images, data transfer and compiling are
// refused with exceptions.
class DeviceContext : public IxaIsp::Context
{
public:
    explicit DeviceContext(IxaIsp::Handle* handle)
        : handle(handle)
    {
    }
    // Only sets a flag. The TestHandle constructor does not call it on the device, and
    // createImageContext works whether or not it has run.
    void init() override { initialized = true; }
    bool isInitialized() const override { return initialized; }
    IxaIsp::Handle* getHandle() const override { return handle; }
    std::string getTypeName() const override { return "Dev"; }
    std::shared_ptr<IxaIsp::Image> createImage(const IxaIsp::Format&, const void*, uint32_t) override;
    std::shared_ptr<IxaIsp::ImageContext> createImageContext(const IxaIsp::Format& format, const void* data,
                                                             uint32_t flags) override;
    std::shared_ptr<IxaIsp::DataTransfer> getDataTransfer() override;
    std::shared_ptr<IxaIsp::Compiler> getCompiler() override;
    void setPrecompiledSource(const char*, size_t) override;
    bool isPrecompiled() const override { return false; }

    // Total of copyFrom calls that completed, over all image contexts made here and their clones.
    // It is never reset by this class, so a test can compare values before and after a step.
    int uploads = 0;

private:
    IxaIsp::Handle* handle;
    bool initialized = false;
};

// The least owner the library objects need in tests: a host context, a "Dev" context, an image
// pool and the R&D facilities. The full handle with its factory is built elsewhere.
class TestHandle : public IxaIsp::Handle
{
public:
    TestHandle();
    ~TestHandle() override;

    using IxaIsp::Handle::getContext;
    // The using declaration above keeps the base class overloads of getContext visible, which this
    // override would otherwise hide. A name other than "Cpu" or "Dev" throws NotFound.
    std::shared_ptr<IxaIsp::Context> getContext(const std::string& typeName) override;
    std::shared_ptr<IxaIsp::PipeConfigurer> getPipeConfigurer(const std::string& name) override;
    std::shared_ptr<IxaIsp::ImagePool> getImagePool() override;
    std::shared_ptr<IxaIsp::RndFeatures> getRndFeatures() override;
    std::shared_ptr<IxaIsp::Algorithm> createAlgorithm(const std::string& typeName) override;
    std::shared_ptr<IxaIsp::Pipe> createPipe(const std::string& typeName) override;
    std::shared_ptr<IxaIsp::PipeConfigurer> createPipeConfigurer(const std::string& name) override;
    std::shared_ptr<IxaIsp::Image> createImage(bool pooled) override;
    std::shared_ptr<IxaIsp::SettingsPool> createSettingsPool() override;
    std::shared_ptr<IxaIsp::ImageSettings> createImageSettings() override;
    std::shared_ptr<IxaIsp::Ticket> createTicket() override;
    std::shared_ptr<IxaIsp::AlgorithmContainer> createAlgorithmContainer() override;

    // Public so tests can read the counter directly. Declared first, so this reference is released
    // last, after the pool and the map.
    std::shared_ptr<DeviceContext> device;
    std::shared_ptr<IxaIsp::ImagePoolImpl> pool;

private:
    // Filled once in the constructor and only looked up afterwards.
    std::map<std::string, std::shared_ptr<IxaIsp::Context>> contexts;
    std::shared_ptr<IxaIsp::RndFeaturesImpl> rnd;
};

} // namespace IxaIspTest
