#pragma once

#include <cstdint>
#include <vector>

struct cmpto_j2k_dec_ctx_cfg;

// What tests may change of the decoder layer, process-wide. Without a device list set, the layer
// allows the CPU and lists no GPU, which is what this machine has.
namespace j2kdecodertest {

struct OpenClDevice
{
    void* deviceId = nullptr; // cl_device_id
    bool usable = true;
};

struct CudaDevice
{
    int32_t number = 0;
    bool usable = true;
};

struct DeviceList
{
    bool cpuAllowed = true;
    std::vector<std::vector<OpenClDevice>> openClPlatforms;
    std::vector<CudaDevice> cudaDevices;
    // The platform or device query that fails (-1: none); the device index counts over platforms.
    int failingPlatformQuery = -1;
    int failingDeviceQuery = -1;
    bool cudaInfoFails = false;
};

// Made-up devices for the listing calls; null restores the machine's own answer.
void setDevices(const DeviceList* devices);

// A device a context configuration was given.
struct AddedDevice
{
    enum Kind
    {
        Cpu,
        OpenCl,
        Cuda
    };
    Kind kind = Cpu;
    int threads = 0;
    void* platform = nullptr;
    void* device = nullptr;
    int cudaNumber = -1;
    uint64_t memoryLimit = 0;
};
std::vector<AddedDevice> addedDevices(const cmpto_j2k_dec_ctx_cfg* cfg);

// The bound of contexts created with an image limit of 0 (afterwards); 0 restores the default.
void setDefaultImageLimit(int limit);
// While held, the workers of every context take no new image, so that images stay in flight.
void holdDecoding(bool hold);

// A context's workers carry this thread name and run this many nice steps below the thread that
// made the context.
constexpr const char* workerThreadName = "J2K decode";
constexpr int workerNiceStep = 10;

} // namespace j2kdecodertest
