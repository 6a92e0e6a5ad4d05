#include "ReferenceTemporalNoiseFilter.h"

#include <algorithm>
#include <cmath>

namespace IxaIspReference {

namespace {

const size_t WeightMapSize = 1024;
const int MaxFrameCount = 10;

} // namespace

std::vector<double> temporalWeightMap(double sigma)
{
    std::vector<double> map(WeightMapSize);
    for (size_t i = 0; i < WeightMapSize; ++i) {
        map[i] = std::exp(-double(i * i) / (2.0 * sigma * sigma));
    }
    return map;
}

HostImage temporalAverage(const std::vector<HostImage>& newestFirst, double sigma)
{
    const std::vector<double> map = temporalWeightMap(sigma);
    const double n = double(WeightMapSize);
    const HostImage& current = newestFirst.front();
    HostImage result(current.width, current.height);
    const size_t count = std::min<size_t>(newestFirst.size(), MaxFrameCount);
    for (size_t p = 0; p < current.pixels.size(); ++p) {
        const Pixel& ref = current.pixels[p];
        Pixel sum = ref;
        double total = 1.0;
        for (size_t k = 1; k < count; ++k) {
            const Pixel& tar = newestFirst[k].pixels[p];
            double s = 0;
            for (int c = 0; c < 4; ++c) {
                s += std::fabs(ref[c] - tar[c]);
            }
            const double weight = sampleTable(map, s * 0.25 * (n - 1) / n + 0.5 / n);
            for (int c = 0; c < 4; ++c) {
                sum[c] += weight * tar[c];
            }
            total += weight;
        }
        for (int c = 0; c < 4; ++c) {
            result.pixels[p][c] = sum[c] / total;
        }
    }
    return result;
}

std::optional<HostImage> TemporalNoiseFilter::process(const HostImage& image, const TemporalFrame& frame,
                                                      const TemporalNoiseFilterSettings& settings)
{
    if (!settings.enabled || settings.frameCount <= 1 || settings.sigma <= 0) {
        if (frame.isHistoryFrame) {
            return std::nullopt;
        }
        return image;
    }
    History& history = histories[frame.sourceId];
    const bool reshaped = !history.images.empty() &&
                          (history.images.back().width != image.width || history.images.back().height != image.height);
    if (frame.clipName != history.clipName ||
        (frame.frameNumber >= 0 && frame.frameNumber != history.lastFrameNumber + 1) || reshaped) {
        history.images.clear();
        history.clipName = frame.clipName;
    }
    history.images.push_back(image);
    history.lastFrameNumber = frame.frameNumber;
    while (history.images.size() > size_t(std::min(MaxFrameCount, settings.frameCount))) {
        history.images.pop_front();
    }
    if (frame.isHistoryFrame) {
        return std::nullopt;
    }
    std::optional<HostImage> result;
    if (history.images.size() < 2) {
        result = image;
    } else {
        result =
            temporalAverage(std::vector<HostImage>(history.images.rbegin(), history.images.rend()), settings.sigma);
    }
    if (settings.singleShot) {
        histories.erase(frame.sourceId);
    }
    return result;
}

size_t TemporalNoiseFilter::historySize(int sourceId) const
{
    auto found = histories.find(sourceId);
    return found == histories.end() ? 0 : found->second.images.size();
}

} // namespace IxaIspReference
