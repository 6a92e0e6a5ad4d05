#pragma once

#include "IspAlgorithmAdapter.h"
#include "StaticFunctionAdapter.h"

// Places the lens-circle mask on the sensor's image circle: its centre, and the radius the lens
// reaches at half its field of view, 8 % enlarged; radius 0 blacks out a frame with missing data.
// Without usable lens values (no camera block, or no focal length) the mask keeps its own circle
// rather than blacking out a frame that has data. Used only under the ISP wrapper's mutex.
class MaskAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    explicit MaskAdapter(const IspAdapterContext& context);
    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;
};
