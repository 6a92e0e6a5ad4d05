#pragma once

#include "IspAlgorithmAdapter.h"
#include "StaticFunctionAdapter.h"

// Gives dead-pixel removal the calibration's list of the sensor's dead pixels (when it has one) and
// switches the bloom filter on for three-channel Bayer frames.
// Used only under the ISP wrapper's mutex; the image cache locks for itself.
class DeadPixelRemovalAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    explicit DeadPixelRemovalAdapter(const IspAdapterContext& context);
    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;
    int cacheSize() const override { return 8; }
};
