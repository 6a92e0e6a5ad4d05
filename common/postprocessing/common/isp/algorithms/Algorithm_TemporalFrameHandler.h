#pragma once

#include "AlgorithmBase.h"
#include "AlgorithmFactory.h"

namespace IxaIsp {

class ImageSettings;

// The gate at the head of a chain: drops frames sent only as history for the temporal filter when
// that filter is not active in the frame's settings, and hands every other frame on. No state.
class Algorithm_TemporalFrameHandler : public AlgorithmBase
{
public:
    Algorithm_TemporalFrameHandler();
    ~Algorithm_TemporalFrameHandler() override;

    void initialize() override;
    void process(InputContainer& inputs, OutputContainer& outputs) override;

    // True when the settings hold a pool for "TemporalNoiseFilter" that is enabled and averages
    // more than one frame.
    static bool isTemporalFilterActive(ImageSettings& settings);
};

using AlgorithmFactory_TemporalFrameHandler = AlgorithmFactoryFor<Algorithm_TemporalFrameHandler>;

} // namespace IxaIsp
