#pragma once

#include "IspAlgorithmAdapter.h"
#include "StaticFunctionAdapter.h"

// Sets the fisheye-to-output projection from the sensor's lens centre, roll and field of view and
// the output frame's size; a frame without camera metadata is not dewarped.
// Used only under the ISP wrapper's mutex.
class DewarpAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    explicit DewarpAdapter(const IspAdapterContext& context);
    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;
};
