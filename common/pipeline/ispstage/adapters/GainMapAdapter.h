#pragma once

#include "IspAlgorithmAdapter.h"
#include "StaticFunctionAdapter.h"

#include <QString>

#include <vector>

class SpectralSolver;

// Makes the lens-shading gain map of a sensor from the spectral colour-shading maps and the radial
// vignetting model, blended by the frame's share, and shifts it towards the optical centre. A unit
// map when the frame has no camera block.
// Used only under the ISP wrapper's mutex; the image cache locks for itself.
class GainMapAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    explicit GainMapAdapter(const IspAdapterContext& context);
    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;
    int cacheSize() const override { return 8; }

    // The 64 x 64 cells of four gains (R, Gr, Gb, B), rows outermost. Public for the tests.
    static std::vector<float> radialMap(float cx, float cy, int referenceSize);

protected:
    // The spectral solver for the frame; null when there is none (the tests stand in a failing one).
    virtual SpectralSolver* spectralSolver(const QString& customIlluminantPath) const;
};
