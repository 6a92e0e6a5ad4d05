#pragma once

#include "AlgorithmFactory.h"
#include "KernelCollectionImpl.h"
#include "MultiFrameAlgorithm.h"

#include <deque>
#include <map>
#include <memory>
#include <string>

namespace IxaIsp {

class Algorithm_DataConversion;
class Context;
class Format;
class Image;

// Keeps, per camera source ("sourceId" of a frame's global settings), the last few frames it saw
// and replaces each frame by a weighted average of itself and up to nine previous frames of that
// source; a previous frame weighs less where it differs more. Frames sent only as history
// ("isHistoryFrame") are kept and produce no output. A planar 16-bit frame (handed on unconverted
// for a stage that reads it itself) is copied into a half-float image, scaled by "inputBitDepth"
// as the input conversion would have, before it is stored or filtered. Used by one caller at a
// time under the library's serialisation; the histories take no lock.
class Algorithm_TemporalNoiseFilter : public MultiFrameAlgorithm
{
public:
    static constexpr int MaxFrameCount = 10;
    static constexpr uint32_t WeightMapSize = 1024;

    // Whether a frame under these settings of the filter's instance is filtered at all; off, the
    // frame passes through untouched.
    static bool filters(bool enabled, int frameCount, float sigma) { return enabled && frameCount > 1 && sigma > 0.0f; }

    // The recent frames of one source, oldest first.
    struct SourceHistory
    {
        std::deque<std::shared_ptr<Image>> images;
        int lastFrameNumber = -1;
        std::string clipName;
    };

    Algorithm_TemporalNoiseFilter();
    ~Algorithm_TemporalNoiseFilter() override;

    void initialize() override;
    void processFrames(InputContainer& inputs, OutputContainer& outputs) override;

    // Computes the weight curve for `value` into the weight map, creating the map on first use.
    void updateWeightMap(float value);

    // The history of a source, null when it has none.
    const SourceHistory* findHistory(int sourceId) const;
    // How often the weight map has been computed.
    int getWeightMapUpdates() const { return weightMapUpdates; }

private:
    // The frame as the history keeps it.
    std::shared_ptr<Image> storable(const std::shared_ptr<Image>& image);
    Format storedFormat(const Image& image) const;

    KernelCollectionImpl collection;
    std::shared_ptr<Context> context;
    std::shared_ptr<ParamImpl<int>> frameCount;
    std::shared_ptr<ParamImpl<float>> sigma;
    std::shared_ptr<ParamImpl<bool>> singleShot;
    std::shared_ptr<ParamImpl<int>> inputBitDepth;
    std::shared_ptr<Algorithm_DataConversion> planarConversion;
    float lastSigma = 0.0f;
    std::shared_ptr<Image> weightMap;
    std::map<int, SourceHistory> histories;
    std::shared_ptr<Image> placeholder;
    int weightMapUpdates = 0;
};

using AlgorithmFactory_TemporalNoiseFilter = AlgorithmFactoryFor<Algorithm_TemporalNoiseFilter>;

} // namespace IxaIsp
