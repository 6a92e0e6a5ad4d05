#pragma once

#include "IspAlgorithmAdapter.h"
#include "StaticFunctionAdapter.h"

// Tells a fused stage that reads the frame's planar samples itself how many of each sample's 16
// bits are significant, the figure the input conversion scales by on the other roads. Stages
// without a planar input have no such setting and are left alone. Used only under the ISP
// wrapper's mutex.
class PlanarInputAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    explicit PlanarInputAdapter(const IspAdapterContext& context);
    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;
};
