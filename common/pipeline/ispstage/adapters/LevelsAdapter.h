#pragma once

#include "IspAlgorithmAdapter.h"
#include "StaticFunctionAdapter.h"

#include <array>
#include <cstdint>
#include <utility>

// Black and white levels of the raw values by the camera's coding mode, with a running average of
// the reported black samples per sensor, and the calibration's spatial black-level map (a zero map
// when missing). Without a camera block the levels leave the values as they are.
// Used only under the ISP wrapper's mutex; the image cache locks for itself.
class LevelsAdapter : public StaticFunctionAdapter, public IspAlgorithmAdapter
{
public:
    explicit LevelsAdapter(const IspAdapterContext& context);
    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;
    int cacheSize() const override { return 8; }

    static constexpr int historySize = 100;
    static constexpr int sensorCount = 8;

private:
    // The average of the sensor's stored samples after storing sample.
    double addBlackSample(int sensorIndex, int sample);

    std::array<std::array<int, historySize>, sensorCount> samples{};
    std::array<int, sensorCount> sampleCounts{};
    std::pair<uint32_t, uint32_t> lastDevice{0, 0};
};
