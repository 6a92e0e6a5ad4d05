#pragma once

#include "IspAlgorithmAdapter.h"
#include "StaticFunctionAdapter.h"

// Fills the output frame's size with the colour of the frame's solid-colour section, or of its
// defaults. Used only under the ISP wrapper's mutex.
class SolidColorAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    explicit SolidColorAdapter(const IspAdapterContext& context);
    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;
};
