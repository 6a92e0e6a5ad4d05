/*
 * Averages each frame with its predecessors from the same source, giving less weight to pixels
 * that differ more. process() keeps one history per source, restarts it when the sequence breaks,
 * and passes it newest first to temporalAverage(). History frames only fill the history; other
 * frames produce an image.
 */
#include "ReferenceTemporalNoiseFilter.h"

#include <algorithm>
#include <cmath>

namespace IxaIspReference {

namespace {

const uint32_t WeightMapSize = 1024;
const int MaxFrameCount = 10;

} // namespace

Image temporalWeightMap(double sigma)
{
    Image map(WeightMapSize, 1, 1);
    for (uint32_t i = 0; i < WeightMapSize; ++i) {
        // Sigma is measured in texels: with sigma 10, a mean difference of 10 / 1023 weighs
        // exp(-0.5), about 0.61.
        map.at(i, 0, 0) = std::exp(-double(i) * double(i) / (2.0 * sigma * sigma));
    }
    return map;
}

// Needs at least one frame, and older frames no smaller than the newest; process() ensures both.
// Frames past the tenth are ignored.
Image temporalAverage(const std::vector<Image>& newestFirst, double sigma)
{
    const Image map = temporalWeightMap(sigma);
    const double n = double(WeightMapSize);
    const Image& current = newestFirst.front();
    Image result(current.width, current.height, 4);
    const size_t count = std::min<size_t>(newestFirst.size(), MaxFrameCount);
    for (uint32_t y = 0; y < current.height; ++y) {
        for (uint32_t x = 0; x < current.width; ++x) {
            const Pixel ref = pixelAt(current, x, y);
            Pixel sum = ref;
            // The current pixel weighs 1, so the total cannot reach 0 however different the older
            // frames are.
            double total = 1.0;
            for (size_t k = 1; k < count; ++k) {
                const Pixel tar = pixelAt(newestFirst[k], x, y);
                double s = 0;
                for (int c = 0; c < 4; ++c) {
                    s += std::fabs(ref[c] - tar[c]);
                }
                const double weight = sampleLinear1d(map, s * 0.25 * (n - 1) / n + 0.5 / n, 0);
                for (int c = 0; c < 4; ++c) {
                    sum[c] += weight * tar[c];
                }
                total += weight;
            }
            for (double& c : sum) {
                c /= total;
            }
            setPixel(result, x, y, sum);
        }
    }
    return result;
}

std::optional<Image> TemporalNoiseFilter::process(const Image& image, const TemporalFrame& frame,
                                                  const TemporalNoiseFilterSettings& settings)
{
    // Bypassed frames neither enter nor clear the history.
    if (!settings.enabled || settings.frameCount <= 1 || settings.sigma <= 0) {
        if (frame.isHistoryFrame) {
            return std::nullopt;
        }
        return image;
    }
    History& history = histories[frame.sourceId];
    const bool reshaped = !history.images.empty() &&
                          (history.images.back().width != image.width || history.images.back().height != image.height);
    // A frame continues the history only with the same clip, the same size and the next number;
    // repeating a number restarts it. Negative numbers skip the number check.
    if (frame.clipName != history.clipName ||
        (frame.frameNumber >= 0 && frame.frameNumber != history.lastFrameNumber + 1) || reshaped) {
        history.images.clear();
        history.clipName = frame.clipName;
    }
    history.images.push_back(image);
    history.lastFrameNumber = frame.frameNumber;
    // The limit is at least 2 here, so the frame just added survives. The loop also trims after
    // frameCount is lowered.
    while (history.images.size() > size_t(std::min(MaxFrameCount, settings.frameCount))) {
        history.images.pop_front();
    }
    if (frame.isHistoryFrame) {
        return std::nullopt;
    }
    std::optional<Image> result;
    if (history.images.size() < 2) {
        result = image;
    } else {
        result = temporalAverage(std::vector<Image>(history.images.rbegin(), history.images.rend()), settings.sigma);
    }
    // Done last, because `history` refers into the erased entry. History frames returned earlier,
    // so they accumulate until a frame is output.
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
