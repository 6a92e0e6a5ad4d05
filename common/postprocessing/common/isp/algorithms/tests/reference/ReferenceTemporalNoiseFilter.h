#pragma once

#include "ReferencePixel.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace IxaIspReference {

struct TemporalNoiseFilterSettings
{
    bool enabled = true;
    int frameCount = 1;
    double sigma = 0.0;
    bool singleShot = false;
};

// What a frame's global settings say about it.
struct TemporalFrame
{
    int sourceId = 0;
    int frameNumber = 0;
    std::string clipName;
    bool isHistoryFrame = false;
};

// Texel i of the 1024 (one channel): exp(-i^2 / (2 sigma^2)).
Image temporalWeightMap(double sigma);
// Each pixel of frames[0] (the current one) averaged with the same pixel of the others, each
// weighing the map read at (mean absolute difference over four channels) x 1023 texels.
Image temporalAverage(const std::vector<Image>& newestFirst, double sigma);

// The filter with its per-source histories, frame by frame.
class TemporalNoiseFilter
{
public:
    // The frame that leaves the filter, or nothing when it stays behind (a history frame).
    std::optional<Image> process(const Image& image, const TemporalFrame& frame,
                                 const TemporalNoiseFilterSettings& settings);
    // The frames a source's history holds, 0 when it has none.
    size_t historySize(int sourceId) const;

private:
    struct History
    {
        std::deque<Image> images;
        int lastFrameNumber = -1;
        std::string clipName;
    };
    std::map<int, History> histories;
};

} // namespace IxaIspReference
