#pragma once

#include "IspAlgorithmAdapter.h"
#include "StaticFunctionAdapter.h"

// Passes the frame's hue, saturation and value adjustment on, hue brought into [0, 360) and
// saturation from a percent change to a factor.
// Used only under the ISP wrapper's mutex.
class HueSaturationValueAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    explicit HueSaturationValueAdapter(const IspAdapterContext& context);
    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;
};
