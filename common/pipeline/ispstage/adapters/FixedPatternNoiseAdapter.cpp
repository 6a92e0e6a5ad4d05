/*
 * Finds the noise map for the sensor and the device's current selector, first in the image cache
 * and then in the calibration. Whatever the outcome, the algorithm is handed a map, with the
 * neutral one as the last resort.
 */
#include "FixedPatternNoiseAdapter.h"

#include "CalibrationDatabase.h"
#include "CalibrationImages.h"
#include "CameraBlockFields.h"
#include "Format.h"
#include "IspAdapterContext.h"
#include "ReadableFrame.h"
#include "SettingsPool.h"
#include "Ticket.h"

FixedPatternNoiseAdapter::FixedPatternNoiseAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

void FixedPatternNoiseAdapter::apply(const std::string&, IxaIsp::SettingsPool& settings)
{
    IxaIsp::Handle& handle = *settings.getHandle();
    const Ticket* ticket = context().ticket;
    std::shared_ptr<IxaIsp::Image> data;
    if (context().deviceBlock != nullptr && context().calibrationDatabase != nullptr && ticket != nullptr) {
        const int selector = CameraBlockFields::fixedPatternNoiseSelector(*context().deviceBlock);
        // The selector is part of the key because the calibration is asked for a map per selector;
        // without it, a change of selector would keep showing the earlier map.
        const std::string key = CalibrationImages::key(ticket->deviceId, '/', ticket->sourceId, '/', selector);
        data = imageCache().get(key);
        if (!data) {
            data = CalibrationImages::imageOfValue(
                handle, context().calibrationDatabase->getData(*ticket, CalibrationKey::FixedPatternNoise, selector),
                IxaIsp::DataType::RGBA32_FLOAT, IxaIsp::DataLayout::Planar);
            // The neutral map is not stored under this key, so a calibration map that becomes
            // available later is still found.
            if (data) {
                imageCache().put(key, data);
            }
        }
    }
    settings.set("data", data ? data : CalibrationImages::neutralFixedPatternNoise(handle));
    settings.set("referenceMax", 1023.0f);
}
