#pragma once

#include "IspAlgorithmAdapter.h"
#include "StaticFunctionAdapter.h"

// Sets the sharpening from the frame's section: the gain and radius, and the weak zones, gain curve
// and delta limits that the suppression moves; off without a section on tickets that are not of
// the live kinds, and at a zero amount. Used only under the ISP wrapper's mutex.
class SharpenAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    explicit SharpenAdapter(const IspAdapterContext& context);
    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;
};
