/*
 * Maps type numbers to factory functions, one per processor class, and makes processors on
 * request. The single instance fills its table in the constructor and is handed out as const, so
 * creation only reads it.
 */
#include "ProcessorRegistry.h"

#include "processors/BinauralProcessor.h"
#include "processors/BinauralProcessorLC.h"
#include "processors/BypassProcessor.h"
#include "processors/GainEstimationProcessor.h"
#include "processors/LsAnalysisProcessor.h"
#include "processors/LsShProcessor.h"
#include "processors/LsSpacProcessor.h"
#include "processors/LsSpacShProcessor.h"
#include "processors/LsSpacSynthesisProcessor.h"
#include "processors/MobileAnalysisProcessor.h"
#include "processors/MobileLsSpacProcessor.h"
#include "processors/ShBinauralProcessor.h"
#include "processors/SpacAnalysisProcessor.h"
#include "processors/SpacProcessor.h"
#include "processors/SpacProcessorLC.h"
#include "processors/SpacShProcessor.h"
#include "processors/SpacSynthesisProcessor.h"
#include "processors/SpacSynthesisProcessorLC.h"
#include "processors/VbapProcessor.h"

// The local static is built on first use, and the language makes concurrent first calls wait until
// the table is complete.
const ProcessorRegistry& ProcessorRegistry::instance()
{
    static const ProcessorRegistry registry;
    return registry;
}

ProcessorRegistry::ProcessorRegistry()
{
    // The keys are the type numbers clients pass to audioSdkCreateProcessor, so renumbering an
    // entry changes which processor existing callers receive. Add new classes under unused
    // numbers.
    factories[0] = createProcessor<BypassProcessor>;
    factories[1] = createProcessor<BinauralProcessor>;
    factories[2] = createProcessor<BinauralProcessorLC>;
    factories[3] = createProcessor<SpacProcessor>;
    factories[4] = createProcessor<SpacProcessorLC>;
    factories[5] = createProcessor<LsSpacProcessor>;
    factories[6] = createProcessor<MobileLsSpacProcessor>;
    factories[7] = createProcessor<LsSpacShProcessor>;
    factories[8] = createProcessor<SpacShProcessor>;
    factories[9] = createProcessor<LsShProcessor>;
    factories[10] = createProcessor<SpacAnalysisProcessor>;
    factories[11] = createProcessor<LsAnalysisProcessor>;
    factories[12] = createProcessor<SpacSynthesisProcessor>;
    factories[13] = createProcessor<LsSpacSynthesisProcessor>;
    factories[14] = createProcessor<MobileAnalysisProcessor>;
    factories[15] = createProcessor<SpacSynthesisProcessorLC>;
    factories[16] = createProcessor<ShBinauralProcessor>;
    factories[17] = createProcessor<VbapProcessor>;
    factories[18] = createProcessor<GainEstimationProcessor>;
}

vrprocessor::IProcessor* ProcessorRegistry::create(int type) const
{
    // A lookup that leaves the table unchanged for an unknown type: 18 finds the last entry, while
    // 19 or -1 reaches the end and gives null. When found, the factory is called anew each time,
    // so every call asks for a separate processor.
    const auto found = factories.find(type);
    return found == factories.end() ? nullptr : found->second();
}
