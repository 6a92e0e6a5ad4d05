#pragma once

#include "Compiler.h"
#include "Context.h"
#include "Context_OpenCl_DeviceSelector.h"
#include "Context_OpenCl_Profiler.h"

#include <CL/opencl.hpp>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace IxaIsp {

class DataTransfer_OpenCl;

// The library's OpenCL compute context: chooses (or adopts) a context and devices, keeps three
// queues per device (kernels in order; uploads and downloads out of order where the device allows),
// one program built from every source it was given with its kernels by name, and makes the OpenCL
// storage of images.
// Takes no lock: callers serialise set-up, image creation, kernel runs and program builds (the
// application holds one mutex around all library calls). Driver threads only reach the data
// transfer, never a member of this class.
class Context_OpenCl : public Context, public Compiler, public std::enable_shared_from_this<Context_OpenCl>
{
public:
    static std::string typeName() { return "OpenCl"; }

    explicit Context_OpenCl(Handle* handle);
    ~Context_OpenCl() override;
    Context_OpenCl(const Context_OpenCl&) = delete;
    Context_OpenCl& operator=(const Context_OpenCl&) = delete;

    // Context
    void init() override;
    bool isInitialized() const override;
    Handle* getHandle() const override;
    std::string getTypeName() const override;
    std::shared_ptr<Image> createImage(const Format& format, const void* data, uint32_t flags) override;
    std::shared_ptr<ImageContext> createImageContext(const Format& format, const void* data, uint32_t flags) override;
    std::shared_ptr<DataTransfer> getDataTransfer() override;
    std::shared_ptr<Compiler> getCompiler() override;
    void setPrecompiledSource(const char* source, size_t size) override;
    bool isPrecompiled() const override;

    // Configuration: only before init, InvalidState after it.
    virtual void setClContext(cl_context context);
    virtual void setClDevice(cl_device_id device);
    virtual void setUseOpenClHostAllocator(bool use);
    virtual void setMaxPendingUploads(uint32_t count);
    virtual void setMaxPendingDownloads(uint32_t count);
    virtual Context_OpenCl_DeviceSelector& getDeviceSelector();

    virtual Context_OpenCl_Profiler& getProfiler();
    virtual uint32_t getDeviceCount() const;
    virtual void setDefaultDevice(uint32_t index);
    virtual uint32_t getDefaultDevice() const;
    virtual cl::Context getClContext() const;
    virtual cl::Program getClProgram() const;
    // Index -1 is the default device; an index at or past the count is OutOfRange.
    virtual cl::Device getClDevice(int index) const;
    virtual cl::CommandQueue getQueue(int index) const;
    // Waits until every queue of the context has done its work.
    void finish() const;
    virtual cl::CommandQueue getUploadQueue(int index) const;
    virtual cl::CommandQueue getDownloadQueue(int index) const;

    // Program: sources by name, one build, kernels created once per name and program.
    virtual void addSource(const std::string& name, const std::string& source);
    virtual std::string build();
    virtual cl::Kernel getKernel(const std::string& name);
    // The sources in the order added (the one precompiled text when there is one).
    virtual const std::vector<std::string>& getSources() const;

    // Library images over memory the caller owns (a frame's buffer or image); no init needed.
    virtual std::shared_ptr<Image> createImageFromMemory(const Format& format, cl_mem memory, uint32_t flags);
    virtual std::shared_ptr<ImageContext> createImageContextFromMemory(const Format& format, cl_mem memory,
                                                                       uint32_t flags);

    // Compiler
    int compile(uint32_t format, const std::string& outputPath, const std::string& name) override;

private:
    void requireConfigurable() const;
    uint32_t resolveDevice(int index) const;
    void openOwnContext();
    void adoptExternalContext();
    void createQueues();
    void dropDevices();

    Handle* handle;
    std::shared_ptr<DataTransfer_OpenCl> dataTransfer;
    Context_OpenCl_DeviceSelector selector;
    Context_OpenCl_Profiler profiler;
    cl_context externalContext = nullptr;
    cl_device_id externalDevice = nullptr;
    std::vector<cl::Device> devices;
    uint32_t defaultDevice = 0;
    cl::Context clContext;
    std::vector<cl::CommandQueue> kernelQueues;
    std::vector<cl::CommandQueue> uploadQueues;
    std::vector<cl::CommandQueue> downloadQueues;
    std::vector<std::string> sources;
    std::set<std::string> sourceNames;
    std::shared_ptr<cl::Program> program;
    std::map<std::string, cl::Kernel> kernels;
    bool initialized = false;
    bool useHostAllocator = false;
    bool precompiled = false;
};

} // namespace IxaIsp
