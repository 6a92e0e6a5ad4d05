#pragma once

#include "framework/BaseProcessor.h"

#include "ambisonics/SpacShEncoder.h"
#include "ambisonics/SpacShFilterbank.h"
#include "core/DirectionTable.h"
#include "encoder/SpacEncoder.h"
#include "gain/GainStage.h"
#include "lowcomplexity/LcBandConfig.h"

#include <memory>
#include <vector>

// Turns a small microphone array (3 or 4 microphones of one of the known phone or compact arrays) into
// first-order ambisonics (ACN W, Y, Z, X, SN3D): the time-difference SPAC encoder estimates a direction
// and a direct-to-total ratio per band, and the SPAC-to-SH encoder builds the four channels in the
// low-complexity sub-band domain from them. The scene does not turn with a listener. DSP objects are
// made in allocate and used only on the thread that calls process.
class SpacShProcessor : public virtual BaseProcessor
{
public:
    static constexpr int kBlock = 1024;
    static constexpr int kBands = 32;

    SpacShProcessor();
    ~SpacShProcessor() override;

    void deinit() override;
    // Keeps the input channel pointers.
    void setInput(float** channelBuffers) override;

    bool hasInputControl() override { return true; }
    bool hasOutputControl() override { return true; }
    bool hasAgcControl() override { return true; }

protected:
    int validateConfig(const ProcessingConfig& config) override;
    int allocate(const ProcessingConfig& config) override;
    int latencySamples() override { return 1536; }
    int processBlock() override;

private:
    struct Free
    {
        void operator()(lc_band_config* p) const { lc_band_config_free(p); }
        void operator()(spac_sh_encoder* p) const { spac_sh_encoder_free(p); }
        void operator()(spac_sh_filterbank* p) const { spac_sh_filterbank_free(p); }
    };

    void releaseState();

    DirectionTablePtr parameters;
    SpacEncoderPtr spacEncoder;
    std::unique_ptr<lc_band_config, Free> bandConfig;
    std::unique_ptr<spac_sh_encoder, Free> shEncoder;
    std::unique_ptr<spac_sh_filterbank, Free> shFilterbank;
    GainStagePtr gainStage;
    std::vector<const float*> inputPointers;
    std::vector<const float*> microphones; // the inputs in the SPAC encoder's order
    std::vector<std::vector<float>> shSignals;
    std::vector<float*> shOutputs;
};
