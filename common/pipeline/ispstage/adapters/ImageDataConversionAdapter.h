#pragma once

#include "IspAlgorithmAdapter.h"
#include "StaticFunctionAdapter.h"

// Gives the fused stage's last member the output frame's data type when the output frame is an image.
// Used only under the ISP wrapper's mutex.
class ImageDataConversionAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    explicit ImageDataConversionAdapter(const IspAdapterContext& context);
    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;
};
