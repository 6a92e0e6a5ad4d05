#pragma once

#include "IspAlgorithmAdapter.h"
#include "StaticFunctionAdapter.h"

// Sets the temporal noise filter from the frame's denoiser section: sigma and the frames averaged; a
// one-frame pass without a section on tickets that are not of the live kinds.
// Used only under the ISP wrapper's mutex.
class TemporalNoiseFilterAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    explicit TemporalNoiseFilterAdapter(const IspAdapterContext& context);
    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;
};
