/*
 * Builds a configuration from the ticket's device id and the illuminant path and asks the matching
 * calibration instance for its solver. Callers must check the result for null.
 */
#include "SpectralSolverAccess.h"

#include "IspAdapterContext.h"
#include "SpectralCalibration.h"
#include "Ticket.h"

SpectralSolver* spectralSolverFor(const IspAdapterContext& context, const QString& customIlluminantPath)
{
    if (context.ticket == nullptr) {
        return nullptr;
    }
    SpectralConfig config;
    config.deviceId = context.ticket->deviceId;
    config.customIlluminantPath = customIlluminantPath.toStdString();
    SpectralCalibration* calibration = SpectralCalibration::instance(config, context.calibrationDatabase);
    return calibration != nullptr ? calibration->solver() : nullptr;
}
