#pragma once

#include "IProcessor.h"
#include "ProcessingConfig.h"
#include "controls/AgcControl.h"
#include "controls/AnalysisMetadataControl.h"
#include "controls/GainEstimationControl.h"
#include "controls/InputControl.h"
#include "controls/InputSpatialControl.h"
#include "controls/ListenerControl.h"
#include "controls/OutputControl.h"
#include "controls/SynthesisMetadataControl.h"
#include "controls/VbapControl.h"

#include <cstddef>
#include <memory>
#include <new>

struct TraceRegistry;
class SpeakerLayout;

// What every processor shares: the fixed order of initialisation (validate, store the configuration,
// create the controls the processor offers, allocate its DSP state), the control getters, the output
// pointer and the processor's make-up gain and channel counts. Processors derive from it as a virtual
// base. Not synchronised: init, deinit and process run on one thread at a time; only the automatic gain
// mode of the controls is set from another thread (it is atomic).
class BaseProcessor : public vrprocessor::IProcessor
{
public:
    BaseProcessor();
    ~BaseProcessor() override;
    BaseProcessor(const BaseProcessor&) = delete;
    BaseProcessor& operator=(const BaseProcessor&) = delete;

    // Processors live in 32-byte aligned memory; the nothrow forms give null when there is none.
    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* memory) noexcept;
    static void operator delete(void* memory, const std::nothrow_t&) noexcept;

    // Validation's refusal is returned with nothing changed (1 when validation runs out of memory); an
    // exception while the controls or the DSP state are made gives 1 with the processor not initialised.
    int init(const ProcessingConfig& config) final;
    const ProcessingConfig* config() const override { return &configuration; }
    void setInput(float** channelBuffers) override;
    void setOutput(float** buffers) override;
    // 1, with nothing written, unless initialised and given an output buffer.
    int process() override;
    int latency() override { return latencySamples(); }

    virtual bool hasInputControl() { return false; }
    virtual bool hasInputSpatialControl() { return false; }
    virtual bool hasOutputControl() { return false; }
    virtual bool hasListenerControl() { return false; }
    virtual bool hasAnalysisMetadataControl() { return false; }
    virtual bool hasSynthesisMetadataControl() { return false; }
    virtual bool hasAgcControl() { return false; }
    virtual bool hasVbapControl() { return false; }
    virtual bool hasGainEstimationControl() { return false; }

    // The control when the processor offers it, else null; valid until deinit, destruction or init.
    virtual vrprocessor::IInputChannelControl* inputControl();
    virtual vrprocessor::IInputSpatialControl* inputSpatialControl();
    virtual vrprocessor::IOutputChannelControl* outputControl();
    virtual vrprocessor::IListenerControl* listenerControl();
    virtual vrprocessor::IAnalysisMetadataControl* analysisMetadataControl();
    virtual vrprocessor::ISynthesisMetadataControl* synthesisMetadataControl();
    virtual vrprocessor::IAgcControl* agcControl();
    virtual vrprocessor::IVbapControl* vbapControl();
    virtual vrprocessor::IGainEstimationControl* gainEstimationControl();

    virtual void registerTraces(TraceRegistry* registry);

    bool isInitialized() const { return initialised; }
    void setInitialized(bool value) { initialised = value; }
    void releaseControls();

protected:
    virtual int validateConfig(const ProcessingConfig& config) = 0;
    virtual int allocate(const ProcessingConfig& config) = 0;
    virtual int latencySamples() = 0;
    virtual int processBlock() = 0;

    struct Controls
    {
        std::unique_ptr<InputControl> input;
        std::unique_ptr<InputSpatialControl> inputSpatial;
        std::unique_ptr<OutputControl> output;
        std::unique_ptr<ListenerControl> listener;
        std::unique_ptr<AnalysisMetadataControl> analysisMetadata;
        std::unique_ptr<SynthesisMetadataControl> synthesisMetadata;
        std::unique_ptr<AgcControl> agc;
        std::unique_ptr<VbapControl> vbap;
        std::unique_ptr<GainEstimationControl> gainEstimation;
    };

    float** outputs = nullptr;
    float outputScale = 0.0f;
    int renderChannels = 0;
    int diffuseChannels = 0;
    int lfeChannel = -1;
    Controls controls;

private:
    friend void prepareSpeakerLayout(BaseProcessor& processor, SpeakerLayout& out, const ProcessingConfig& config);
    friend int findLfeChannel(BaseProcessor& processor, const ProcessingConfig& config);

    void createControls(const ProcessingConfig& config);

    bool initialised = false;
    ProcessingConfig configuration;
};
