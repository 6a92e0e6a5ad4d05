/*
 * Sets up an OpenCL context once and then hands out its devices, queues and image storage. The
 * configuration setters fill in state that init reads: it opens a context of its own or adopts the
 * given one, creates the queues and may install a host allocator in the Cpu context. The device
 * list and the three queue lists run in parallel, so one index addresses all four, with -1
 * resolved to the default device. When a step of init fails, the lists are emptied again and the
 * settings are kept, so init can be called once more.
 */
#include "Context_OpenCl.h"

#include "Context_Cpu.h"
#include "DataTransfer_OpenCl.h"
#include "Exception.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext_OpenCl.h"
#include "OpenClCpuAllocator.h"
#include "PooledImage.h"
#include "RndFeatures.h"
#include "Rnd_AlgoTimer.h"

#include <iostream>

namespace IxaIsp {

Context_OpenCl::Context_OpenCl(Handle* handle)
    : handle(handle)
    , dataTransfer(std::make_shared<DataTransfer_OpenCl>(handle))
    , profiler(handle)
{
}

Context_OpenCl::~Context_OpenCl()
{
    // Work still queued must not outlive the context.
    finish();
    // Gives back the reference taken in setClContext. clContext holds a separate one, which goes
    // when the member is destroyed.
    if (externalContext != nullptr) {
        clReleaseContext(externalContext);
        externalContext = nullptr;
    }
}

void Context_OpenCl::finish() const
{
    for (const std::vector<cl::CommandQueue>* queues : {&kernelQueues, &uploadQueues, &downloadQueues}) {
        for (const cl::CommandQueue& queue : *queues) {
            // A null handle has nothing to wait for. The C call reports failure by return value
            // instead of throwing as the wrapper's finish() can, which matters because the
            // destructor comes through here.
            if (queue() != nullptr) {
                clFinish(queue());
            }
        }
    }
}

void Context_OpenCl::requireConfigurable() const
{
    if (initialized) {
        throw Exceptions::InvalidState();
    }
}

void Context_OpenCl::init()
{
    // Repeated calls are expected: createImageContext and build both call init without asking
    // first.
    if (initialized) {
        return;
    }
    try {
        if (externalContext == nullptr) {
            openOwnContext();
        } else {
            adoptExternalContext();
        }
        createQueues();
        if (useHostAllocator) {
            // The allocator is given the default device's upload queue, so this has to follow
            // createQueues.
            handle->getContext<Context_Cpu>()->setAllocator(
                std::make_shared<OpenClCpuAllocator>(clContext, uploadQueues.at(defaultDevice)));
        }
    } catch (...) {
        // Without this, a second attempt would append its devices and queues to those left over
        // from the first, and the indices would no longer match.
        dropDevices();
        throw;
    }
    // Set last, so that after a failure the setters still work and init runs again in full.
    initialized = true;
}

void Context_OpenCl::openOwnContext()
{
    std::vector<cl::Platform> platforms;
    cl::Platform::get(&platforms);
    std::vector<std::string> platformNames;
    for (const cl::Platform& platform : platforms) {
        platformNames.push_back(platform.getInfo<CL_PLATFORM_NAME>());
    }
    // Throws when there is no platform at all, so the index returned is valid for platforms below.
    const uint32_t chosenPlatform = selector.selectPlatform(platformNames);
    for (size_t i = 0; i < platformNames.size(); ++i) {
        std::cout << "Platform " << i << ": " << platformNames[i] << (i == chosenPlatform ? " *" : "") << "\n";
    }
    std::cout << std::flush;

    std::vector<cl::Device> platformDevices;
    try {
        platforms[chosenPlatform].getDevices(CL_DEVICE_TYPE_ALL, &platformDevices);
    } catch (const cl::Error& error) {
        // This error only means that the platform has no device; it is let through so that the
        // empty list gives NotFound below. Other driver errors go to the caller.
        if (error.err() != CL_DEVICE_NOT_FOUND) {
            throw;
        }
    }
    if (platformDevices.empty()) {
        throw Exceptions::NotFound("No OpenCL devices found");
    }
    std::vector<Context_OpenCl_DeviceSelector::DeviceInfo> infos;
    for (const cl::Device& device : platformDevices) {
        infos.push_back({device.getInfo<CL_DEVICE_NAME>(), device.getInfo<CL_DEVICE_TYPE>()});
    }
    // The set is ordered, so devices keep the driver's order but are renumbered: a choice of {1,
    // 3} becomes devices 0 and 1 of this context, and the printed list still shows the driver's
    // numbers.
    const std::set<uint32_t> chosen = selector.selectDevices(infos);
    for (uint32_t index : chosen) {
        devices.push_back(platformDevices[index]);
    }
    for (size_t i = 0; i < infos.size(); ++i) {
        std::cout << "Device " << i << ": " << infos[i].name << (chosen.count(static_cast<uint32_t>(i)) ? " *" : "")
                  << "\n";
    }
    std::cout << std::flush;
    clContext = cl::Context(devices);
}

void Context_OpenCl::adoptExternalContext()
{
    // The wrapper takes the extra reference; the one held since setClContext stays ours.
    clContext = cl::Context(externalContext, true);
    // Every device of the given context gets queues, not just the one named in setClDevice. That
    // one becomes the default; if it is not in the context, the default stays as it was.
    devices = clContext.getInfo<CL_CONTEXT_DEVICES>();
    for (size_t i = 0; i < devices.size(); ++i) {
        if (externalDevice != nullptr && devices[i]() == externalDevice) {
            defaultDevice = static_cast<uint32_t>(i);
        }
    }
}

void Context_OpenCl::createQueues()
{
    // Read once, because the profiling property is fixed when a queue is created. The timer must
    // be enabled before init for the profiler to get device times.
    const bool profiling = handle->getRndFeatures()->getAlgoTimer()->isEnabled();
    for (const cl::Device& device : devices) {
        const cl_command_queue_properties supported = device.getInfo<CL_DEVICE_QUEUE_PROPERTIES>();
        cl_command_queue_properties profilingProperty = 0;
        if (profiling) {
            if ((supported & CL_QUEUE_PROFILING_ENABLE) == 0) {
                throw Exceptions::InternalError("Profiling not supported by OpenCL driver");
            }
            profilingProperty = CL_QUEUE_PROFILING_ENABLE;
        }
        // The mask keeps the out-of-order bit only where the device reports it; elsewhere the
        // transfer queues run in order. Kernel queues never get the bit, so launches on one queue
        // run in the order they were enqueued.
        const cl_command_queue_properties transferProperties =
            (supported & CL_QUEUE_OUT_OF_ORDER_EXEC_MODE_ENABLE) | profilingProperty;
        kernelQueues.emplace_back(clContext, device, profilingProperty);
        downloadQueues.emplace_back(clContext, device, transferProperties);
        uploadQueues.emplace_back(clContext, device, transferProperties);
    }
}

void Context_OpenCl::dropDevices()
{
    kernelQueues.clear();
    uploadQueues.clear();
    downloadQueues.clear();
    devices.clear();
    clContext = cl::Context();
}

bool Context_OpenCl::isInitialized() const
{
    return initialized;
}

Handle* Context_OpenCl::getHandle() const
{
    return handle;
}

std::string Context_OpenCl::getTypeName() const
{
    return typeName();
}

std::shared_ptr<Image> Context_OpenCl::createImage(const Format& format, const void* data, uint32_t flags)
{
    return createPooledImage(*this, format, data, flags);
}

std::shared_ptr<ImageContext> Context_OpenCl::createImageContext(const Format& format, const void* data, uint32_t flags)
{
    // Storage needs an open context, so the first image opens it if the caller has not.
    init();
    auto storage = std::make_shared<ImageContext_OpenCl>(*this);
    storage->allocate(format, data, nullptr, flags);
    return storage;
}

std::shared_ptr<Image> Context_OpenCl::createImageFromMemory(const Format& format, cl_mem memory, uint32_t flags)
{
    std::shared_ptr<Image> image = handle->createImage(false);
    image->addContext(createImageContextFromMemory(format, memory, flags));
    return image;
}

std::shared_ptr<ImageContext> Context_OpenCl::createImageContextFromMemory(const Format& format, cl_mem memory,
                                                                           uint32_t flags)
{
    auto storage = std::make_shared<ImageContext_OpenCl>(*this);
    storage->allocate(format, nullptr, memory, flags);
    return storage;
}

std::shared_ptr<DataTransfer> Context_OpenCl::getDataTransfer()
{
    return dataTransfer;
}

// Works only on a context that a shared_ptr already owns.
std::shared_ptr<Compiler> Context_OpenCl::getCompiler()
{
    // Shares ownership of the whole context, so the compiler face keeps it alive.
    return std::shared_ptr<Compiler>(shared_from_this(), static_cast<Compiler*>(this));
}

void Context_OpenCl::setClContext(cl_context context)
{
    requireConfigurable();
    // Retained before the old one is released, so passing the same context again cannot drop its
    // last reference. Null goes back to opening an own context at init.
    if (context != nullptr) {
        clRetainContext(context);
    }
    if (externalContext != nullptr) {
        clReleaseContext(externalContext);
    }
    externalContext = context;
}

void Context_OpenCl::setClDevice(cl_device_id device)
{
    requireConfigurable();
    // Kept as a bare handle without a reference and only compared in adoptExternalContext; it has
    // no effect when no external context is set.
    externalDevice = device;
}

void Context_OpenCl::setUseOpenClHostAllocator(bool use)
{
    requireConfigurable();
    useHostAllocator = use;
}

void Context_OpenCl::setMaxPendingUploads(uint32_t count)
{
    requireConfigurable();
    dataTransfer->setMaxPendingUploads(count);
}

void Context_OpenCl::setMaxPendingDownloads(uint32_t count)
{
    requireConfigurable();
    dataTransfer->setMaxPendingDownloads(count);
}

Context_OpenCl_DeviceSelector& Context_OpenCl::getDeviceSelector()
{
    requireConfigurable();
    return selector;
}

Context_OpenCl_Profiler& Context_OpenCl::getProfiler()
{
    return profiler;
}

uint32_t Context_OpenCl::getDeviceCount() const
{
    return static_cast<uint32_t>(devices.size());
}

void Context_OpenCl::setDefaultDevice(uint32_t index)
{
    // The device list is empty until init has run, so before that every index is refused, 0
    // included.
    if (index >= devices.size()) {
        throw Exceptions::OutOfRange();
    }
    defaultDevice = index;
}

uint32_t Context_OpenCl::getDefaultDevice() const
{
    return defaultDevice;
}

cl::Context Context_OpenCl::getClContext() const
{
    return clContext;
}

uint32_t Context_OpenCl::resolveDevice(int index) const
{
    // Other negative values wrap to huge indices, -2 to 4294967294, which the range checks of the
    // callers then refuse.
    return index == -1 ? defaultDevice : static_cast<uint32_t>(index);
}

cl::Device Context_OpenCl::getClDevice(int index) const
{
    const uint32_t resolved = resolveDevice(index);
    // Before init even -1 ends here, since the default index 0 is already past an empty list.
    if (resolved >= devices.size()) {
        throw Exceptions::OutOfRange();
    }
    return devices[resolved];
}

namespace {

// The copy returned shares the same OpenCL queue by reference count, so it stays valid while the
// caller holds it.
cl::CommandQueue queueAt(const std::vector<cl::CommandQueue>& queues, uint32_t index)
{
    if (index >= queues.size()) {
        throw Exceptions::OutOfRange();
    }
    return queues[index];
}

} // namespace

cl::CommandQueue Context_OpenCl::getQueue(int index) const
{
    return queueAt(kernelQueues, resolveDevice(index));
}

cl::CommandQueue Context_OpenCl::getUploadQueue(int index) const
{
    return queueAt(uploadQueues, resolveDevice(index));
}

cl::CommandQueue Context_OpenCl::getDownloadQueue(int index) const
{
    return queueAt(downloadQueues, resolveDevice(index));
}

} // namespace IxaIsp
