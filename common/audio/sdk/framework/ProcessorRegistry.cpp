#include "ProcessorRegistry.h"

#include "processors/BinauralProcessor.h"
#include "processors/BinauralProcessorLC.h"
#include "processors/BypassProcessor.h"
#include "processors/LsShProcessor.h"
#include "processors/LsSpacProcessor.h"
#include "processors/LsSpacShProcessor.h"
#include "processors/ShBinauralProcessor.h"
#include "processors/SpacProcessor.h"
#include "processors/SpacShProcessor.h"

const ProcessorRegistry& ProcessorRegistry::instance()
{
    static const ProcessorRegistry registry;
    return registry;
}

ProcessorRegistry::ProcessorRegistry()
{
    factories[0] = createProcessor<BypassProcessor>;
    factories[1] = createProcessor<BinauralProcessor>;
    factories[2] = createProcessor<BinauralProcessorLC>;
    factories[3] = createProcessor<SpacProcessor>;
    factories[5] = createProcessor<LsSpacProcessor>;
    factories[7] = createProcessor<LsSpacShProcessor>;
    factories[8] = createProcessor<SpacShProcessor>;
    factories[9] = createProcessor<LsShProcessor>;
    factories[16] = createProcessor<ShBinauralProcessor>;
}

vrprocessor::IProcessor* ProcessorRegistry::create(int type) const
{
    const auto found = factories.find(type);
    return found == factories.end() ? nullptr : found->second();
}
