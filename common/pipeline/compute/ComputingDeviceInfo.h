#pragma once

#include "ComputingDeviceList.h"

#include <CL/cl.h>
#include <CL/cl_ext.h>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One OpenCL device of the machine as discovery found it. Records are built once per process
// under the discovery lock and only read afterwards, from any thread.
class ComputingDeviceInfo
{
public:
    enum Vendor : int32_t
    {
        Intel = 0,
        Nvidia = 1,
        Amd = 2,
        Other = 3,
    };

    // A record with every field at its empty value, to be filled by hand (injected lists).
    ComputingDeviceInfo() = default;
    // Queries and fills every field; throws std::runtime_error when a query fails.
    ComputingDeviceInfo(cl_platform_id platform, cl_device_id device);

    // Every OpenCL device, enumerated on the first call; a failed enumeration is tried again
    // on the next call.
    static ComputingDeviceList allDevices();
    // The GPUs worth using (see preferredOf), computed once from allDevices.
    static ComputingDeviceList preferredDevices();
    // GPUs whose name contains neither "intel" nor "iris", else every GPU. On a machine without
    // any GPU, the same rule over the other devices, so that the compute paths still run.
    static ComputingDeviceList preferredOf(const ComputingDeviceList& all);
    static ComputingDeviceList devicesOfContext(cl_context context);
    static std::vector<cl_device_id> deviceIds(const ComputingDeviceList& list);

    // Gives each listed device with a PCI bus id the index of the CUDA device on that bus.
    static void assignCudaIndices(ComputingDeviceList& devices, const std::vector<std::string>& cudaCandidates);

    static Vendor classifyVendor(const std::string& vendorName);
    static const char* vendorText(int32_t vendor);
    static std::string pciBusIdFromNvidia(cl_uint bus, cl_uint slot);
    // Empty unless the topology is of the PCIe type.
    static std::string pciBusIdFromAmdTopology(const cl_device_topology_amd& topology);
    static int32_t fireProModelOf(const std::string& deviceName);

    bool supportsGLSharing() const;
    bool hasExtension(const char* name) const;
    uint64_t globalMemoryGiB() const;
    int32_t score() const;
    std::string description() const;

    int32_t cudaIndex = -1;
    cl_device_id deviceId = nullptr;
    cl_platform_id platformId = nullptr;
    std::string platformName;
    std::string deviceName;
    std::string vendorName;
    int32_t vendor = Other;
    uint64_t deviceType = 0;
    uint32_t computeUnits = 0;
    uint32_t clock = 0;
    std::string extensions;
    std::string version;
    std::string pciBusId;
    bool displayConnected = false;
    uint64_t globalMemSize = 0;
    int32_t fireProModel = 2;
    bool crossfireEnabled = false;
};
