/*
 * Discovers the machine's OpenCL devices and turns each into a record of plain values that can be
 * filtered and ranked. Enumeration walks the platforms, builds a record per device in the
 * constructor, and finally matches CUDA devices to the records by PCI bus id. The full list and
 * the preferred list derived from it each live in a function-local static and share the same
 * records. A failed OpenCL query throws and abandons the enumeration, except the AMD topology
 * query; failing CUDA calls just leave the index unset.
 */
#include "ComputingDeviceInfo.h"

#include "CudaDriver.h"
#include "GpuAdapterFacts.h"
#include "GpuLibrarySettings.h"
#include "RetryingOnce.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <regex>
#include <stdexcept>

namespace {

// From the NVIDIA device-attribute query extension.
constexpr cl_device_info kPciBusIdNv = 0x4008;
constexpr cl_device_info kPciSlotIdNv = 0x4009;
// Devices taken per platform and read from a context.
constexpr cl_uint kMaxDevices = 10;

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string deviceString(cl_device_id device, cl_device_info what)
{
    // The query is offered one byte less than the buffer holds, so the last byte stays zero and
    // the text is terminated. A value that does not fit in 4095 bytes makes the query fail and
    // therefore throws.
    std::vector<char> buffer(4096, '\0');
    size_t written = 0;
    if (clGetDeviceInfo(device, what, buffer.size() - 1, buffer.data(), &written) != CL_SUCCESS) {
        throw std::runtime_error("clGetDeviceInfo failed");
    }
    return std::string(buffer.data());
}

template <typename T>
T deviceValue(cl_device_id device, cl_device_info what)
{
    T value{};
    if (clGetDeviceInfo(device, what, sizeof(value), &value, nullptr) != CL_SUCCESS) {
        throw std::runtime_error("clGetDeviceInfo failed");
    }
    return value;
}

// Empty text never matches, so a device whose bus id is unknown is not taken for one with a
// display.
bool contains(const std::vector<std::string>& list, const std::string& text)
{
    return !text.empty() && std::find(list.begin(), list.end(), text) != list.end();
}

ComputingDeviceList enumerate()
{
    cl_uint platformCount = 0;
    if (clGetPlatformIDs(0, nullptr, &platformCount) != CL_SUCCESS) {
        throw std::runtime_error("getPlatformIDs failed:");
    }
    std::vector<cl_platform_id> platforms(platformCount);
    // Skipped for zero platforms, because OpenCL rejects a request for zero entries; the result is
    // then an empty list.
    if (platformCount > 0 && clGetPlatformIDs(platformCount, platforms.data(), nullptr) != CL_SUCCESS) {
        throw std::runtime_error("getPlatformIDs failed:");
    }

    ComputingDeviceList devices;
    for (cl_platform_id platform : platforms) {
        cl_device_id ids[kMaxDevices] = {};
        cl_uint count = 0;
        if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, kMaxDevices, ids, &count) != CL_SUCCESS) {
            throw std::runtime_error("clGetDeviceIDs failed");
        }
        // count is the number of devices the platform has, which can exceed the ids array: with 12
        // reported, only the 10 stored ones are read.
        for (cl_uint i = 0; i < std::min(count, kMaxDevices); ++i) {
            devices.push_back(std::make_shared<ComputingDeviceInfo>(platform, ids[i]));
        }
    }
    // Runs after the loop because it needs the pciBusId of the finished records, and before the
    // list is handed out because it writes to them.
    ComputingDeviceInfo::assignCudaIndices(devices, GpuLibrarySettings::cudaDriver());
    return devices;
}

} // namespace

ComputingDeviceInfo::ComputingDeviceInfo(cl_platform_id platform, cl_device_id device)
    : deviceId(device)
    , platformId(platform)
{
    char name[256] = {};
    if (clGetPlatformInfo(platform, CL_PLATFORM_NAME, sizeof(name) - 1, name, nullptr) != CL_SUCCESS) {
        throw std::runtime_error("clGetPlatformInfo failed");
    }
    platformName = name;
    deviceName = deviceString(device, CL_DEVICE_NAME);
    vendorName = deviceString(device, CL_DEVICE_VENDOR);
    deviceType = deviceValue<cl_device_type>(device, CL_DEVICE_TYPE);
    version = deviceString(device, CL_DEVICE_VERSION);
    clock = deviceValue<cl_uint>(device, CL_DEVICE_MAX_CLOCK_FREQUENCY);
    computeUnits = deviceValue<cl_uint>(device, CL_DEVICE_MAX_COMPUTE_UNITS);
    // Lower-cased here once, since the extension checks compare case-sensitively. It and the
    // vendor must be set before the bus id queries below, which depend on both.
    extensions = lowerCase(deviceString(device, CL_DEVICE_EXTENSIONS));
    vendor = classifyVendor(vendorName);

    if (vendor == Nvidia && hasExtension("cl_nv_device_attribute_query")) {
        const cl_uint bus = deviceValue<cl_uint>(device, kPciBusIdNv);
        const cl_uint slot = deviceValue<cl_uint>(device, kPciSlotIdNv);
        pciBusId = pciBusIdFromNvidia(bus, slot);
    } else if (vendor == Amd && hasExtension("cl_amd_device_attribute_query")) {
        // The only query whose failure is tolerated: older drivers lack the topology.
        cl_device_topology_amd topology{};
        if (clGetDeviceInfo(device, CL_DEVICE_TOPOLOGY_AMD, sizeof(topology), &topology, nullptr) == CL_SUCCESS) {
            pciBusId = pciBusIdFromAmdTopology(topology);
        }
    }

    if (deviceType == CL_DEVICE_TYPE_GPU) {
        if (vendor == Nvidia) {
            displayConnected = contains(nvidiaDisplayBusIds(), pciBusId);
        } else if (vendor == Amd) {
            displayConnected = contains(amdDisplayBusIds(), pciBusId);
        }
    }

    globalMemSize = deviceValue<cl_ulong>(device, CL_DEVICE_GLOBAL_MEM_SIZE);
    fireProModel = fireProModelOf(deviceName);
    crossfireEnabled = vendor == Amd && amdCrossfireEnabled();
}

ComputingDeviceList ComputingDeviceInfo::allDevices()
{
    static RetryingOnce<ComputingDeviceList> devices;
    return devices.get([] { return std::make_unique<ComputingDeviceList>(enumerate()); });
}

ComputingDeviceList ComputingDeviceInfo::preferredDevices()
{
    static RetryingOnce<ComputingDeviceList> preferred;
    return preferred.get([] { return std::make_unique<ComputingDeviceList>(preferredOf(allDevices())); });
}

ComputingDeviceList ComputingDeviceInfo::preferredOf(const ComputingDeviceList& all)
{
    // Integrated Intel graphics only when nothing better exists.
    const auto pick = [](const ComputingDeviceList& candidates) {
        // Both words are dropped in turn. With an Iris and a GeForce only the GeForce is left;
        // with the Iris alone discrete is empty and the Iris is returned.
        const ComputingDeviceList discrete = candidates.withoutName("intel").withoutName("iris");
        return discrete.empty() ? candidates : discrete;
    };
    const ComputingDeviceList gpus = all.gpus();
    if (!gpus.empty()) {
        return pick(gpus);
    }
    return pick(all);
}

// Reads the device handles of the context, then picks the matching records from allDevices. The
// result therefore follows enumeration order rather than the order in the context, and a handle
// that discovery did not list is dropped silently.
ComputingDeviceList ComputingDeviceInfo::devicesOfContext(cl_context context)
{
    cl_uint count = 0;
    if (clGetContextInfo(context, CL_CONTEXT_NUM_DEVICES, sizeof(count), &count, nullptr) != CL_SUCCESS) {
        throw std::runtime_error("clGetContextInfo failed, can't enumerate devices in context");
    }
    std::vector<cl_device_id> ids(count);
    if (count > 0 && clGetContextInfo(context, CL_CONTEXT_DEVICES, ids.size() * sizeof(cl_device_id), ids.data(),
                                      nullptr) != CL_SUCCESS) {
        throw std::runtime_error("clGetContextInfo failed, can't enumerate devices in context");
    }
    ids.resize(std::min<size_t>(ids.size(), kMaxDevices));
    return allDevices().filtered([&](const ComputingDeviceList::Device& device) {
        return std::find(ids.begin(), ids.end(), device->deviceId) != ids.end();
    });
}

std::vector<cl_device_id> ComputingDeviceInfo::deviceIds(const ComputingDeviceList& list)
{
    std::vector<cl_device_id> ids;
    for (const auto& device : list) {
        ids.push_back(device->deviceId);
    }
    return ids;
}

void ComputingDeviceInfo::assignCudaIndices(ComputingDeviceList& devices,
                                            const std::vector<std::string>& cudaCandidates)
{
    CudaDriver cuda(cudaCandidates);
    // cuInit must succeed before the other CUDA calls. If the driver is unusable or initialisation
    // fails, deviceCount gives 0, the loop does not run, and the records keep the cudaIndex they
    // had.
    bool initialised = cuda.usable() && cuda.cuInit(0) == 0;
    const auto deviceCount = [&]() {
        int count = 0;
        if (!initialised || cuda.cuDeviceGetCount(&count) != 0) {
            return 0;
        }
        return count;
    };
    for (int index = 0; index < deviceCount(); ++index) {
        char busId[256] = {};
        if (cuda.cuDeviceGetPCIBusId(busId, sizeof(busId) - 1, index) != 0) {
            continue;
        }
        const std::string text = lowerCase(busId);
        // Without this check an empty id would match the first record that has no pciBusId.
        if (text.empty()) {
            continue;
        }
        for (const auto& device : devices) {
            if (device->pciBusId == text) {
                device->cudaIndex = index;
                // Only the first record on a bus gets the index; if two OpenCL platforms list the
                // same GPU, its second record keeps the cudaIndex it had.
                break;
            }
        }
    }
}

ComputingDeviceInfo::Vendor ComputingDeviceInfo::classifyVendor(const std::string& vendorName)
{
    const std::string lower = lowerCase(vendorName);
    // Checked in order, first hit wins. Both AMD spellings are needed: "Advanced Micro Devices,
    // Inc." does not contain "amd".
    if (lower.find("intel") != std::string::npos) {
        return Intel;
    }
    if (lower.find("nvidia") != std::string::npos) {
        return Nvidia;
    }
    if (lower.find("amd") != std::string::npos || lower.find("advanced micro devices") != std::string::npos) {
        return Amd;
    }
    return Other;
}

const char* ComputingDeviceInfo::vendorText(int32_t value)
{
    switch (value) {
    case Intel:
        return "intel";
    case Nvidia:
        return "nvidia";
    case Amd:
        return "amd";
    case Other:
        return "unknown";
    default:
        return "dunno";
    }
}

std::string ComputingDeviceInfo::pciBusIdFromNvidia(cl_uint bus, cl_uint slot)
{
    // The slot value packs the device number above a three-bit function number: slot 10 gives
    // device 10 >> 3 = 1 and function 10 & 7 = 2.
    return formatPciBusId(0, bus & 0xff, slot >> 3, slot & 7);
}

std::string ComputingDeviceInfo::pciBusIdFromAmdTopology(const cl_device_topology_amd& topology)
{
    if (topology.raw.type != CL_DEVICE_TOPOLOGY_TYPE_PCIE_AMD) {
        return std::string();
    }
    // The bytes are declared signed; a bus at 0x80 or above must still print as two digits.
    return formatPciBusId(0, static_cast<unsigned char>(topology.pcie.bus),
                          static_cast<unsigned char>(topology.pcie.device),
                          static_cast<unsigned char>(topology.pcie.function));
}

// Maps a device name to a small code: "FirePro D700 Compute Engine" gives 0, the same with D500
// gives 1. Another model, or a name the pattern does not match, gives 2, which is also the field's
// default.
int32_t ComputingDeviceInfo::fireProModelOf(const std::string& deviceName)
{
    static const std::regex pattern("FirePro (\\S+) Compute Engine");
    std::smatch match;
    if (!std::regex_search(deviceName, match, pattern)) {
        return 2;
    }
    if (match[1] == "D700") {
        return 0;
    }
    if (match[1] == "D500") {
        return 1;
    }
    return 2;
}

bool ComputingDeviceInfo::supportsGLSharing() const
{
    return extensions.find("cl_khr_gl_sharing") != std::string::npos;
}

// Substring search in the lower-cased list, so name has to be lower case; null gives false.
bool ComputingDeviceInfo::hasExtension(const char* name) const
{
    return name && extensions.find(name) != std::string::npos;
}

// Shifting by 30 divides by 2^30 and rounds down: 8589934592 bytes give 8, one byte less gives 7.
uint64_t ComputingDeviceInfo::globalMemoryGiB() const
{
    return globalMemSize >> 30;
}

// Clock times compute units, a rough figure for ranking devices: 1500 MHz with 36 units gives
// 54000. The product is formed in 32-bit unsigned arithmetic before the cast.
int32_t ComputingDeviceInfo::score() const
{
    return static_cast<int32_t>(clock * computeUnits);
}

std::string ComputingDeviceInfo::description() const
{
    char pointer[32];
    std::snprintf(pointer, sizeof(pointer), "%p", static_cast<void*>(deviceId));
    std::string text;
    text += "Platform: " + platformName + "\n";
    text += "Device: " + deviceName + "\n";
    text += "Vendor: " + vendorName + "\n";
    text += "DeviceType: " + std::to_string(deviceType) + "\n";
    text += "Version: " + version + "\n";
    text += "Clock: " + std::to_string(clock) + "\n";
    text += "ComputeUnits: " + std::to_string(computeUnits) + "\n";
    text += "CL Extensions: " + extensions + "\n";
    text += std::string("Vendor: ") + vendorText(vendor) + "\n";
    text += "PCI Bus: " + pciBusId + "\n";
    text += std::string("Display connected: ") + (displayConnected ? "1" : "0") + "\n";
    text += std::string("OpenCL Device: ") + pointer + "\n";
    text += std::string("Crossfire enabled: ") + (crossfireEnabled ? "1" : "0") + "\n";
    return text;
}
