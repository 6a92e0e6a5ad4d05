#pragma once

#include "SpectralSolver.h"
#include "SpectrumDatabase.h"

#include <memory>
#include <string>

class CalibrationDatabase;

// What the image-processing adapters ask the spectral calibration for.
struct SpectralConfig
{
    int reserved = 8;
    int firstWavelength = 300;
    int lastWavelength = 1100;
    std::string resourceDirectory = ":/spectra/";
    std::string deviceId;
    std::string customIlluminantPath;
};

// The one spectrum database and colour solver of the process, built from the spectral resources on the
// first request. Threads: any thread may call instance(); creation runs once (std::call_once) and the
// configuration (with its custom illuminant) is compared and applied under the process-wide mutex. The
// solver it hands out has no lock of its own: the adapters use it one at a time.
class SpectralCalibration
{
public:
    // The calibration database is accepted from the callers and not used.
    static SpectralCalibration* instance(const SpectralConfig& config, CalibrationDatabase* calibrationDatabase);

    SpectralSolver* solver() { return spectralSolver.get(); }

    SpectralCalibration(const SpectralCalibration&) = delete;
    SpectralCalibration& operator=(const SpectralCalibration&) = delete;

private:
    explicit SpectralCalibration(const SpectralConfig& config);
    // Registers a custom illuminant the configuration names anew; the caller holds the mutex.
    void apply(const SpectralConfig& config, bool created);

    std::unique_ptr<SpectrumDatabase> database;
    std::unique_ptr<SpectralSolver> spectralSolver;
    SpectralConfig appliedConfig;
};
