/*
 * Resolves the lens centre in layers: the struct's defaults, then the camera block, then the
 * calibration, which receives the value found so far as its fallback.
 */
#include "LensCentre.h"

#include "CalibrationDatabase.h"
#include "IspAdapterContext.h"
#include "SdiMetadata.h"
#include "Ticket.h"

LensCentre LensCentre::of(const IspAdapterContext& context)
{
    LensCentre centre;
    if (context.cameraBlock != nullptr) {
        centre.x = context.cameraBlock->opticalCenterX();
        centre.y = context.cameraBlock->opticalCenterY();
    }
    // The lookup is made per ticket, so without one the earlier value stands.
    if (context.calibrationDatabase != nullptr && context.ticket != nullptr) {
        centre.x = context.calibrationDatabase->getSensorParameter(*context.ticket, CalibrationKey::cx, centre.x);
        centre.y = context.calibrationDatabase->getSensorParameter(*context.ticket, CalibrationKey::cy, centre.y);
    }
    return centre;
}
