/*
 * Looks up the sensor's dead-pixel list in the image cache, builds it from the calibration on a
 * miss, and passes it on if there is one. The remaining settings do not depend on the calibration
 * and are written for every frame.
 */
#include "DeadPixelRemovalAdapter.h"

#include "CalibrationDatabase.h"
#include "CalibrationImages.h"
#include "Dimensions.h"
#include "Format.h"
#include "IspAdapterContext.h"
#include "ReadableFrame.h"
#include "SettingsPool.h"
#include "Ticket.h"

namespace {
// The library's flag for an image kept as a plain buffer: the algorithm reads position pairs.
constexpr uint32_t BufferFlag = 256;
} // namespace

DeadPixelRemovalAdapter::DeadPixelRemovalAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

void DeadPixelRemovalAdapter::apply(const std::string&, IxaIsp::SettingsPool& settings)
{
    const Ticket* ticket = context().ticket;
    if (context().calibrationDatabase != nullptr && ticket != nullptr) {
        // The separator keeps number pairs apart: without it, device 1 with source 12 and device
        // 11 with source 2 would share a key.
        const std::string key = CalibrationImages::key(ticket->deviceId, '/', ticket->sourceId);
        std::shared_ptr<IxaIsp::Image> list = imageCache().get(key);
        if (!list) {
            list = CalibrationImages::imageOfValue(
                *settings.getHandle(), context().calibrationDatabase->getData(*ticket, CalibrationKey::DeadPixelList),
                IxaIsp::DataType::RG16_UNSIGNED, IxaIsp::DataLayout::Packed, BufferFlag);
            // Only a list that was really made is cached, so a sensor without one is looked up
            // again on the next frame and picks up a list that appears later.
            if (list) {
                imageCache().put(key, list);
            }
        }
        // Without a list the algorithm keeps its own empty one.
        if (list) {
            settings.set("deadPixelList", list);
        }
    }
    settings.set("referenceMax", 2048);
    settings.set("bloomFilter", context().inputDimensions.layout == Dimensions::BayerRGB);
}
