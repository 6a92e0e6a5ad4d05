#pragma once

#include "IspAlgorithmAdapter.h"
#include "StaticFunctionAdapter.h"

#include "Matrix3.h"

#include <QString>

class SpectralSolver;

// Gives the colour matrix the camera's colour transform for the frame's colour temperature: the
// solver's sensor-to-sensor matrix and white balance, or the calibration's (or the camera's) colour
// correction matrix, and the device matrix scaled by brightness and scale; identities without a
// colour temperature.
// Used only under the ISP wrapper's mutex.
class ColorMatrixAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    explicit ColorMatrixAdapter(const IspAdapterContext& context);
    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;

    // The three matrices of one frame, row-major.
    struct ColourTransform
    {
        Matrix3 colorMatrix;
        Matrix3 sensorToSensor;
        Matrix3 whiteBalance;
    };
    ColourTransform colourTransform() const;
    // The recovery strength for a section's recovery value.
    static float recoveryStrength(float recoveryValue);

protected:
    // The spectral solver for the frame; null when there is none (the tests stand in a failing one).
    virtual SpectralSolver* spectralSolver(const QString& customIlluminantPath) const;
};
