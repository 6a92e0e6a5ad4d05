#pragma once

#include "ComputingDeviceInfo.h"

#include <memory>

// The process-wide choice of the display device (where the shared OpenCL context lives) and the
// compute device (a GPU without a monitor when there is one). Made once at construction and
// only read afterwards, from any thread; the accessors hand out copies.
class ComputingDeviceSelection
{
public:
    // Chooses among ComputingDeviceInfo::preferredDevices().
    ComputingDeviceSelection();
    // Chooses among the given preferred devices; throws std::exception when there is none.
    explicit ComputingDeviceSelection(const ComputingDeviceList& preferred);

    // The process-wide selection, made on the first call. When making it throws (no device, no
    // usable OpenCL platform) the exception reaches the caller and the next call tries again.
    static ComputingDeviceSelection* instance();

    std::shared_ptr<ComputingDeviceInfo> displayDevice() const { return display; }
    std::shared_ptr<ComputingDeviceInfo> computeDevice() const { return compute; }
    bool hasSeparateComputeDevice() const;

private:
    std::shared_ptr<ComputingDeviceInfo> display;
    std::shared_ptr<ComputingDeviceInfo> compute;
};
