/*
 * Picks one device for display and one for compute from the preferred list, then keeps both. With
 * a single device both roles get it.
 */
#include "ComputingDeviceSelection.h"

#include "PipelineComputeLogging.h"
#include "RetryingOnce.h"

#include <QDebug>
#include <QString>

ComputingDeviceSelection::ComputingDeviceSelection()
    : ComputingDeviceSelection(ComputingDeviceInfo::preferredDevices())
{
}

ComputingDeviceSelection::ComputingDeviceSelection(const ComputingDeviceList& preferred)
{
    qCDebug(lcPipelineCompute) << "";
    for (const auto& device : preferred) {
        qCDebug(lcPipelineCompute).noquote() << QString::fromStdString(device->description());
    }

    // Devices without a display first, each group by falling score; both sorts are stable, so
    // equal devices keep their enumeration order.
    const ComputingDeviceList candidates = preferred.sortedByScore().sortedByDisplay();
    // front throws on an empty list, so both fallbacks below have a device. With a headless GPU
    // scoring 100 and a display GPU scoring 200, display gets the second and compute the first.
    const auto best = candidates.sortedByScore().front();
    display = candidates.displayAttached().frontOr(best);
    compute = candidates.headless().sortedByScore().frontOr(display);
}

ComputingDeviceSelection* ComputingDeviceSelection::instance()
{
    static RetryingOnce<ComputingDeviceSelection> selection;
    return &selection.get([] { return std::make_unique<ComputingDeviceSelection>(); });
}

bool ComputingDeviceSelection::hasSeparateComputeDevice() const
{
    return compute->deviceId != display->deviceId;
}
