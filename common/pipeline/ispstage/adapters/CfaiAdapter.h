#pragma once

#include "IspAlgorithmAdapter.h"
#include "StaticFunctionAdapter.h"

// Sets the demosaic's chroma and luma low-pass strengths from the frame's demosaic section, or from
// its defaults. Used only under the ISP wrapper's mutex.
class CfaiAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    explicit CfaiAdapter(const IspAdapterContext& context);
    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;
};
