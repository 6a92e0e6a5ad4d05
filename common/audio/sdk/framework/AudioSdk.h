#pragma once

#include "IProcessor.h"
#include "controls/IAgcControl.h"
#include "controls/IAnalysisMetadataControl.h"
#include "controls/IChannelControl.h"
#include "controls/IGainEstimationControl.h"
#include "controls/IInputSpatialControl.h"
#include "controls/IListenerControl.h"
#include "controls/ISynthesisMetadataControl.h"
#include "controls/IVbapControl.h"

#include <string>

// The SDK's front object: holds nothing; clients make one to call the entry points below.
class AudioSdk
{
};

// Makes the processor registry (once; later calls find it made). Returns true.
bool audioSdkInitialize();
// A new, uninitialised processor of the type, owned by the caller (delete it); null for a type without
// a processor or when it cannot be made.
vrprocessor::IProcessor* audioSdkCreateProcessor(AudioSdk* sdk, int type);
std::string audioSdkVersion();

// The control getters of a processor made by the SDK, safe on null (false or null then). The front
// object is not used.
namespace processorControl {

AudioSdk* acquire(AudioSdk* sdk);
void release(AudioSdk* sdk);

bool hasInputControl(AudioSdk* sdk, vrprocessor::IProcessor* processor);
bool hasInputSpatialControl(AudioSdk* sdk, vrprocessor::IProcessor* processor);
bool hasOutputControl(AudioSdk* sdk, vrprocessor::IProcessor* processor);
bool hasListenerControl(AudioSdk* sdk, vrprocessor::IProcessor* processor);
bool hasAnalysisMetadataControl(AudioSdk* sdk, vrprocessor::IProcessor* processor);
bool hasSynthesisMetadataControl(AudioSdk* sdk, vrprocessor::IProcessor* processor);
bool hasAgcControl(AudioSdk* sdk, vrprocessor::IProcessor* processor);
bool hasVbapControl(AudioSdk* sdk, vrprocessor::IProcessor* processor);
bool hasGainEstimationControl(AudioSdk* sdk, vrprocessor::IProcessor* processor);

vrprocessor::IInputChannelControl* inputControl(AudioSdk* sdk, vrprocessor::IProcessor* processor);
vrprocessor::IInputSpatialControl* inputSpatialControl(AudioSdk* sdk, vrprocessor::IProcessor* processor);
vrprocessor::IOutputChannelControl* outputControl(AudioSdk* sdk, vrprocessor::IProcessor* processor);
vrprocessor::IListenerControl* listenerControl(AudioSdk* sdk, vrprocessor::IProcessor* processor);
vrprocessor::IAnalysisMetadataControl* analysisMetadataControl(AudioSdk* sdk, vrprocessor::IProcessor* processor);
vrprocessor::ISynthesisMetadataControl* synthesisMetadataControl(AudioSdk* sdk, vrprocessor::IProcessor* processor);
vrprocessor::IAgcControl* agcControl(AudioSdk* sdk, vrprocessor::IProcessor* processor);
vrprocessor::IVbapControl* vbapControl(AudioSdk* sdk, vrprocessor::IProcessor* processor);
vrprocessor::IGainEstimationControl* gainEstimationControl(AudioSdk* sdk, vrprocessor::IProcessor* processor);

} // namespace processorControl
