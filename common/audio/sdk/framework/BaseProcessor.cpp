/*
 * Runs the life cycle shared by the processors: init checks and stores a configuration, builds the
 * offered controls and lets the derived class allocate; process then hands each block to
 * processBlock. The has... predicates decide both which controls are created and which the getters
 * reveal. The initialised flag gates processing and is raised only once allocation has reported 0.
 * Because init clears the output pointer, setOutput has to follow it before the first process
 * call.
 */
#include "BaseProcessor.h"

#include "ProcessorMemory.h"

BaseProcessor::BaseProcessor() = default;

BaseProcessor::~BaseProcessor() = default;

// A class-level new must throw rather than return null, since the constructor would otherwise run
// on a null address.
void* BaseProcessor::operator new(std::size_t size)
{
    void* memory = processorAllocate(size);
    if (!memory) {
        throw std::bad_alloc();
    }
    return memory;
}

// Null here makes the new expression skip the constructor and yield null.
void* BaseProcessor::operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return processorAllocate(size);
}

void BaseProcessor::operator delete(void* memory) noexcept
{
    processorRelease(memory);
}

// Called by the language only when a constructor throws after the nothrow new; without it that
// memory would leak.
void BaseProcessor::operator delete(void* memory, const std::nothrow_t&) noexcept
{
    processorRelease(memory);
}

int BaseProcessor::init(const ProcessingConfig& config)
{
    int refused = 1;
    try {
        refused = validateConfig(config);
    } catch (...) {
        // Out of memory while checking (a layout copy): refused, with nothing changed.
        return 1;
    }
    if (refused != 0) {
        return refused;
    }
    // Lowered before anything is changed, so a re-init that fails later leaves process returning 1
    // instead of running on half-replaced state.
    setInitialized(false);
    try {
        configuration = config;
        // Values from an earlier init are dropped here so that allocate starts from the same
        // defaults each time.
        outputs = nullptr;
        outputScale = 0.0f;
        renderChannels = 0;
        diffuseChannels = 0;
        lfeChannel = -1;
        // Controls come before allocate, so the derived class can already reach them while it sets
        // up its DSP state.
        createControls(config);
        // On a nonzero status the new configuration and controls stay in place, but the flag stays
        // down.
        const int status = allocate(config);
        if (status == 0) {
            setInitialized(true);
        }
        return status;
    } catch (...) {
        setInitialized(false);
        return 1;
    }
}

// Each make_unique destroys the control of an earlier init, so client settings return to their
// defaults and old pointers dangle. The per-channel controls are sized from this configuration's
// inputs or outputs.
void BaseProcessor::createControls(const ProcessingConfig& config)
{
    if (hasInputControl()) {
        controls.input = std::make_unique<InputControl>(config.inputs);
    }
    if (hasInputSpatialControl()) {
        controls.inputSpatial = std::make_unique<InputSpatialControl>(config.inputs);
    }
    if (hasOutputControl()) {
        controls.output = std::make_unique<OutputControl>(config.outputs);
    }
    if (hasListenerControl()) {
        controls.listener = std::make_unique<ListenerControl>();
    }
    if (hasAnalysisMetadataControl()) {
        controls.analysisMetadata = std::make_unique<AnalysisMetadataControl>();
    }
    if (hasSynthesisMetadataControl()) {
        controls.synthesisMetadata = std::make_unique<SynthesisMetadataControl>();
    }
    if (hasAgcControl()) {
        controls.agc = std::make_unique<AgcControl>();
    }
    if (hasVbapControl()) {
        controls.vbap = std::make_unique<VbapControl>();
    }
    if (hasGainEstimationControl()) {
        controls.gainEstimation = std::make_unique<GainEstimationControl>();
    }
}

// Ignored here; a processor that reads input overrides it.
void BaseProcessor::setInput(float**) {}

void BaseProcessor::setOutput(float** buffers)
{
    outputs = buffers;
}

int BaseProcessor::process()
{
    // Output is one interleaved block, so only the first buffer pointer is checked.
    if (!isInitialized() || !outputs || !outputs[0]) {
        return 1;
    }
    return processBlock();
}

// Null also when the control is offered but init has not made it or releaseControls has dropped
// it. The other getters follow the same pattern.
vrprocessor::IInputChannelControl* BaseProcessor::inputControl()
{
    return hasInputControl() ? controls.input.get() : nullptr;
}

vrprocessor::IInputSpatialControl* BaseProcessor::inputSpatialControl()
{
    return hasInputSpatialControl() ? controls.inputSpatial.get() : nullptr;
}

vrprocessor::IOutputChannelControl* BaseProcessor::outputControl()
{
    return hasOutputControl() ? controls.output.get() : nullptr;
}

vrprocessor::IListenerControl* BaseProcessor::listenerControl()
{
    return hasListenerControl() ? controls.listener.get() : nullptr;
}

vrprocessor::IAnalysisMetadataControl* BaseProcessor::analysisMetadataControl()
{
    return hasAnalysisMetadataControl() ? controls.analysisMetadata.get() : nullptr;
}

vrprocessor::ISynthesisMetadataControl* BaseProcessor::synthesisMetadataControl()
{
    return hasSynthesisMetadataControl() ? controls.synthesisMetadata.get() : nullptr;
}

vrprocessor::IAgcControl* BaseProcessor::agcControl()
{
    return hasAgcControl() ? controls.agc.get() : nullptr;
}

vrprocessor::IVbapControl* BaseProcessor::vbapControl()
{
    return hasVbapControl() ? controls.vbap.get() : nullptr;
}

vrprocessor::IGainEstimationControl* BaseProcessor::gainEstimationControl()
{
    return hasGainEstimationControl() ? controls.gainEstimation.get() : nullptr;
}

void BaseProcessor::registerTraces(TraceRegistry*) {}

// Drops the controls only: the initialised flag and the configuration are left as they are, and
// the getters give null until the next init.
void BaseProcessor::releaseControls()
{
    controls.input.reset();
    controls.inputSpatial.reset();
    controls.output.reset();
    controls.listener.reset();
    controls.analysisMetadata.reset();
    controls.synthesisMetadata.reset();
    controls.agc.reset();
    controls.vbap.reset();
    controls.gainEstimation.reset();
}
