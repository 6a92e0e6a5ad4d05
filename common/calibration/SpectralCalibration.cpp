#include "SpectralCalibration.h"

#include <mutex>

namespace {

// A std::mutex rather than a QMutex: the racing first requests hand it over through Qt's uninstrumented
// slow path otherwise, and ThreadSanitizer would not see the order it gives.
std::mutex& processMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

SpectralCalibration::SpectralCalibration(const SpectralConfig& config)
    : database(std::make_unique<SpectrumDatabase>(config.firstWavelength, config.lastWavelength))
    , appliedConfig(config)
{
    registerSpectralResources();
    const std::string& directory = config.resourceDirectory;
    database->loadSpectra(directory + "colorCheckerTargetReflectanceSpectra.csv", Reflectance);
    database->loadSpectra(directory + "illuminantSpectra.csv", Illuminant);
    database->loadSpectra(directory + "standardObserverSpectralSensitivity.csv", Observer);
    database->loadSensorSensitivity(0, directory + "goldenSensorSpectralSensitivity.csv");
    database->loadMeasurementCentres(directory + "LSCMeasurementCenters.csv", directory);
    spectralSolver = std::make_unique<SpectralSolver>(database.get());
}

SpectralCalibration* SpectralCalibration::instance(const SpectralConfig& config, CalibrationDatabase*)
{
    // Kept until the process ends; the adapters of every pipeline share it.
    static std::unique_ptr<SpectralCalibration> calibration;
    static std::once_flag created;
    bool createdHere = false;
    std::call_once(created, [&] {
        calibration.reset(new SpectralCalibration(config));
        createdHere = true;
    });
    std::lock_guard<std::mutex> locker(processMutex());
    calibration->apply(config, createdHere);
    return calibration.get();
}

void SpectralCalibration::apply(const SpectralConfig& config, bool created)
{
    if (!created && config.customIlluminantPath == appliedConfig.customIlluminantPath) {
        return;
    }
    if (!config.customIlluminantPath.empty()) {
        database->addIlluminantFromFile(config.customIlluminantPath);
    }
    appliedConfig = config;
}
