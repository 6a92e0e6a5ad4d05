#pragma once

#include "IspAlgorithmAdapter.h"
#include "StaticFunctionAdapter.h"

// Gives the fixed-pattern-noise correction the calibration's map of the device's selector; a neutral
// map (unit gains, no offsets) when the device block, the calibration or the map is missing.
// Used only under the ISP wrapper's mutex; the image cache locks for itself.
class FixedPatternNoiseAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    explicit FixedPatternNoiseAdapter(const IspAdapterContext& context);
    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;
    int cacheSize() const override { return 8; }
};
