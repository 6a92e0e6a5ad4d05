#pragma once

#include "IspAlgorithmAdapter.h"
#include "StaticFunctionAdapter.h"

// Sets the spatial noise filter's wavelet threshold from the frame's section; off without a
// section on tickets that are not of the live kinds, and at strengths of 0.001 and below.
// Used only under the ISP wrapper's mutex.
class SpatialNoiseFilterAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    explicit SpatialNoiseFilterAdapter(const IspAdapterContext& context);
    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;
};
