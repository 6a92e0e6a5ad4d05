#pragma once

#include "framework/BaseProcessor.h"

#include "layout/GainEstimator.h"

#include <memory>

// Measures the input levels block by block and publishes the largest safe playback gain through its
// gain-estimation control; it writes no output. The control's mode switches between the loudest
// channel's level (modes 1 and 2) and the summed power of all channels. DSP state is made in allocate
// and used only on the thread that calls process.
class GainEstimationProcessor : public virtual BaseProcessor
{
public:
    GainEstimationProcessor();
    ~GainEstimationProcessor() override;

    void deinit() override;
    // The estimator reads the inputs channel pointers given here.
    void setInput(float** channelBuffers) override;

    bool hasGainEstimationControl() override { return true; }

protected:
    int validateConfig(const ProcessingConfig& config) override;
    int allocate(const ProcessingConfig& config) override;
    int latencySamples() override { return 0; }
    int processBlock() override;

private:
    struct EstimatorDeleter
    {
        void operator()(gain_estimator* estimator) const { gain_estimator_free(estimator); }
    };

    std::unique_ptr<gain_estimator, EstimatorDeleter> estimator;
};
