#pragma once

#include "IspAlgorithmAdapter.h"
#include "StaticFunctionAdapter.h"

// Places the devignetting centre at the sensor's lens centre, from the calibration or the camera's
// metadata.
// Used only under the ISP wrapper's mutex; the image cache locks for itself.
class DevignetteAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    explicit DevignetteAdapter(const IspAdapterContext& context);
    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;
};
