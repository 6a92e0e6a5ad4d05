/*
 * Gathers one frame's lens parameters in two passes: all of them from the camera block, then each
 * again from the calibration with the block's value as the fallback. The centre comes from
 * LensCentre, which has done both steps itself, so the second pass leaves cx and cy alone.
 */
#include "LensValues.h"

#include "CalibrationDatabase.h"
#include "IspAdapterContext.h"
#include "LensCentre.h"
#include "SdiMetadata.h"
#include "Ticket.h"

std::optional<LensValues> LensValues::of(const IspAdapterContext& context)
{
    const SdiCameraBlock* block = context.cameraBlock;
    if (block == nullptr) {
        return std::nullopt;
    }
    LensValues lens;
    const LensCentre centre = LensCentre::of(context);
    lens.cx = centre.x;
    lens.cy = centre.y;
    lens.fx = block->focalLengthX();
    for (int i = 0; i < 4; ++i) {
        lens.k[size_t(i)] = block->distortion(i);
    }
    lens.fieldOfView = block->fieldOfView();
    lens.roll = block->roll();

    CalibrationDatabase* database = context.calibrationDatabase;
    if (database != nullptr && context.ticket != nullptr) {
        const Ticket& ticket = *context.ticket;
        lens.fx = database->getSensorParameter(ticket, CalibrationKey::fx, lens.fx);
        // The order must match k, since the loop pairs key i with k[i]: K1 belongs to k[0] and K4
        // to k[3].
        const CalibrationKey distortionKeys[] = {CalibrationKey::K1, CalibrationKey::K2, CalibrationKey::K3,
                                                 CalibrationKey::K4};
        for (size_t i = 0; i < lens.k.size(); ++i) {
            lens.k[i] = database->getSensorParameter(ticket, distortionKeys[i], lens.k[i]);
        }
        lens.fieldOfView = database->getSensorParameter(ticket, CalibrationKey::fieldofview, lens.fieldOfView);
        lens.roll = database->getSensorParameter(ticket, CalibrationKey::roll, lens.roll);
    }
    return lens;
}
