/*
 * Gives clients free functions over the registry and over a processor's controls. Creation passes
 * the type number to the registry; each control call converts the interface pointer to
 * BaseProcessor and forwards to the virtual method of the same name. A control is normally fetched
 * after the processor's init, which is what creates it. No state is kept here, and the AudioSdk
 * pointer is ignored except by acquire, which hands it back.
 */
#include "AudioSdk.h"

#include "BaseProcessor.h"
#include "ProcessorRegistry.h"

namespace {

// Every processor the registry makes is a BaseProcessor; anything else answers like null.
BaseProcessor* base(vrprocessor::IProcessor* processor)
{
    // dynamic_cast gives null for a null pointer as well as for a foreign implementation, so
    // callers need one null test for both.
    return dynamic_cast<BaseProcessor*>(processor);
}

} // namespace

bool audioSdkInitialize()
{
    // Called for its side effect: the first call builds the factory table. Creation goes through
    // instance() too, so it also works when this was never called.
    ProcessorRegistry::instance();
    return true;
}

vrprocessor::IProcessor* audioSdkCreateProcessor(AudioSdk*, int type)
{
    return ProcessorRegistry::instance().create(type);
}

std::string audioSdkVersion()
{
    return "IxaAudioSDK-1.2.1-HEAD-967aa64";
}

namespace processorControl {

// Nothing is counted or locked: acquire returns its argument, null included, and release does
// nothing, so an unpaired call has no effect.
AudioSdk* acquire(AudioSdk* sdk)
{
    return sdk;
}

void release(AudioSdk*) {}

// Asks what the processor offers, not whether the control exists yet. Before init this can be true
// while inputControl still gives null, so test the pointer as well.
bool hasInputControl(AudioSdk*, vrprocessor::IProcessor* processor)
{
    BaseProcessor* p = base(processor);
    return p && p->hasInputControl();
}

bool hasInputSpatialControl(AudioSdk*, vrprocessor::IProcessor* processor)
{
    BaseProcessor* p = base(processor);
    return p && p->hasInputSpatialControl();
}

bool hasOutputControl(AudioSdk*, vrprocessor::IProcessor* processor)
{
    BaseProcessor* p = base(processor);
    return p && p->hasOutputControl();
}

bool hasListenerControl(AudioSdk*, vrprocessor::IProcessor* processor)
{
    BaseProcessor* p = base(processor);
    return p && p->hasListenerControl();
}

bool hasAnalysisMetadataControl(AudioSdk*, vrprocessor::IProcessor* processor)
{
    BaseProcessor* p = base(processor);
    return p && p->hasAnalysisMetadataControl();
}

bool hasSynthesisMetadataControl(AudioSdk*, vrprocessor::IProcessor* processor)
{
    BaseProcessor* p = base(processor);
    return p && p->hasSynthesisMetadataControl();
}

bool hasAgcControl(AudioSdk*, vrprocessor::IProcessor* processor)
{
    BaseProcessor* p = base(processor);
    return p && p->hasAgcControl();
}

bool hasVbapControl(AudioSdk*, vrprocessor::IProcessor* processor)
{
    BaseProcessor* p = base(processor);
    return p && p->hasVbapControl();
}

bool hasGainEstimationControl(AudioSdk*, vrprocessor::IProcessor* processor)
{
    BaseProcessor* p = base(processor);
    return p && p->hasGainEstimationControl();
}

// Null can mean no usable processor, a control that is not offered, or one not created yet because
// init has not run. The processor keeps ownership: don't delete the result, and fetch it again
// after another init, which replaces the object.
vrprocessor::IInputChannelControl* inputControl(AudioSdk*, vrprocessor::IProcessor* processor)
{
    BaseProcessor* p = base(processor);
    return p ? p->inputControl() : nullptr;
}

vrprocessor::IInputSpatialControl* inputSpatialControl(AudioSdk*, vrprocessor::IProcessor* processor)
{
    BaseProcessor* p = base(processor);
    return p ? p->inputSpatialControl() : nullptr;
}

vrprocessor::IOutputChannelControl* outputControl(AudioSdk*, vrprocessor::IProcessor* processor)
{
    BaseProcessor* p = base(processor);
    return p ? p->outputControl() : nullptr;
}

vrprocessor::IListenerControl* listenerControl(AudioSdk*, vrprocessor::IProcessor* processor)
{
    BaseProcessor* p = base(processor);
    return p ? p->listenerControl() : nullptr;
}

vrprocessor::IAnalysisMetadataControl* analysisMetadataControl(AudioSdk*, vrprocessor::IProcessor* processor)
{
    BaseProcessor* p = base(processor);
    return p ? p->analysisMetadataControl() : nullptr;
}

vrprocessor::ISynthesisMetadataControl* synthesisMetadataControl(AudioSdk*, vrprocessor::IProcessor* processor)
{
    BaseProcessor* p = base(processor);
    return p ? p->synthesisMetadataControl() : nullptr;
}

vrprocessor::IAgcControl* agcControl(AudioSdk*, vrprocessor::IProcessor* processor)
{
    BaseProcessor* p = base(processor);
    return p ? p->agcControl() : nullptr;
}

vrprocessor::IVbapControl* vbapControl(AudioSdk*, vrprocessor::IProcessor* processor)
{
    BaseProcessor* p = base(processor);
    return p ? p->vbapControl() : nullptr;
}

vrprocessor::IGainEstimationControl* gainEstimationControl(AudioSdk*, vrprocessor::IProcessor* processor)
{
    BaseProcessor* p = base(processor);
    return p ? p->gainEstimationControl() : nullptr;
}

} // namespace processorControl
