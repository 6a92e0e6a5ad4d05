/*
 * Finds the decoding table for the frame's camera: device, coding mode and selector form a key,
 * the image cache is asked first, and only a miss goes to the calibration database. A table from
 * the database is scaled and then cached, so a hit needs no further work. The lookup setting is
 * written on both outcomes, with the identity table when neither source has one.
 */
#include "InverseEncodingMappingAdapter.h"

#include "CalibrationDatabase.h"
#include "CalibrationImages.h"
#include "Format.h"
#include "FrameLayout.h"
#include "Image.h"
#include "IspAdapterContext.h"
#include "ReadableFrame.h"
#include "SdiMetadata.h"
#include "SettingsPool.h"
#include "Ticket.h"

#include "CameraBlockFields.h"

#include <vector>

InverseEncodingMappingAdapter::InverseEncodingMappingAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

void InverseEncodingMappingAdapter::apply(const std::string&, IxaIsp::SettingsPool& settings)
{
    IxaIsp::Handle& handle = *settings.getHandle();
    const SdiCameraBlock* camera = context().cameraBlock;
    CalibrationDatabase* database = context().calibrationDatabase;
    std::shared_ptr<IxaIsp::Image> lookup;
    if (camera != nullptr && database != nullptr && context().ticket != nullptr) {
        const Ticket& ticket = *context().ticket;
        const int mode = camera->codingMode();
        const int selector = CameraBlockFields::mappingSelector(*camera);
        // The device id keeps one camera's table from serving another with the same coding.
        const std::string key =
            CalibrationImages::key(ticket.deviceId, '/', char(mode), encodedBitDepth, '/', selector);
        lookup = imageCache().get(key);
        if (!lookup) {
            const std::shared_ptr<ReadableFrame> value =
                database->getData(ticket, CalibrationKey::InverseEncodingMapping, mode, encodedBitDepth, selector);
            lookup =
                CalibrationImages::imageOfValue(handle, value, IxaIsp::DataType::R32_FLOAT, IxaIsp::DataLayout::Packed);
            // A null image means there is no table to scale. Nothing is cached in that case, so
            // the next frame asks the database again. For the element count below, a layout height
            // of 0 counts as one row.
            if (lookup) {
                // The table holds code values; the algorithm wants 0..1.
                std::vector<float> scaled(size_t(value->layout()->width) *
                                          size_t(value->layout()->height == 0 ? 1 : value->layout()->height));
                const float* codes = static_cast<const float*>(value->hostData());
                // With 10 bits the unit is 1/1023, so code 0 becomes 0 and code 1023 becomes 1.
                const float unit = 1.0f / float((1 << encodedBitDepth) - 1);
                for (size_t i = 0; i < scaled.size(); ++i) {
                    scaled[i] = codes[i] * unit;
                }
                // The scaled values replace the raw codes before the image is cached, because a
                // later hit is used as it stands.
                lookup->write(scaled.data());
                imageCache().put(key, lookup);
            }
        }
    }
    settings.set("lookup", lookup ? lookup : CalibrationImages::identityLookup(handle));
}
