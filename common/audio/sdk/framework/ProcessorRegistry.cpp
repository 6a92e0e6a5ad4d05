#include "ProcessorRegistry.h"

#include "processors/GainEstimationProcessor.h"
#include "processors/LsAnalysisProcessor.h"
#include "processors/LsSpacProcessor.h"
#include "processors/LsSpacSynthesisProcessor.h"
#include "processors/MobileAnalysisProcessor.h"
#include "processors/MobileLsSpacProcessor.h"
#include "processors/SpacAnalysisProcessor.h"
#include "processors/SpacProcessor.h"
#include "processors/SpacProcessorLC.h"
#include "processors/SpacSynthesisProcessor.h"
#include "processors/SpacSynthesisProcessorLC.h"
#include "processors/VbapProcessor.h"

const ProcessorRegistry& ProcessorRegistry::instance()
{
    static const ProcessorRegistry registry;
    return registry;
}

ProcessorRegistry::ProcessorRegistry()
{
    factories[3] = createProcessor<SpacProcessor>;
    factories[5] = createProcessor<LsSpacProcessor>;
    factories[4] = createProcessor<SpacProcessorLC>;
    factories[6] = createProcessor<MobileLsSpacProcessor>;
    factories[10] = createProcessor<SpacAnalysisProcessor>;
    factories[11] = createProcessor<LsAnalysisProcessor>;
    factories[12] = createProcessor<SpacSynthesisProcessor>;
    factories[13] = createProcessor<LsSpacSynthesisProcessor>;
    factories[14] = createProcessor<MobileAnalysisProcessor>;
    factories[15] = createProcessor<SpacSynthesisProcessorLC>;
    factories[17] = createProcessor<VbapProcessor>;
    factories[18] = createProcessor<GainEstimationProcessor>;
}

vrprocessor::IProcessor* ProcessorRegistry::create(int type) const
{
    const auto found = factories.find(type);
    return found == factories.end() ? nullptr : found->second();
}
