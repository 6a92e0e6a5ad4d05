#pragma once

#include "IspAlgorithmAdapter.h"
#include "StaticFunctionAdapter.h"

// Writes the frame's identity into the global settings pool: clip, camera, frame number and
// whether it is a history or future frame. Runs after the "GLOBAL" overrides, so its keys win.
// Used only under the ISP wrapper's mutex; no state.
class GlobalSettingsAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    explicit GlobalSettingsAdapter(const IspAdapterContext& context);

    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;
};
