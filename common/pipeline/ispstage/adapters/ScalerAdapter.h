#pragma once

#include "IspAlgorithmAdapter.h"
#include "StaticFunctionAdapter.h"

// Scales to the output frame's size.
// Used only under the ISP wrapper's mutex.
class ScalerAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    explicit ScalerAdapter(const IspAdapterContext& context);
    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;
};
