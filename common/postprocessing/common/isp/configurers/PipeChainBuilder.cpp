/*
 * Builds a chain by remembering the container being filled and the name of the last stage, which
 * the next stage is connected from. Opening a combined stage saves both, and closing it restores
 * the container and makes the combined stage the last one. Each beginCombined needs its
 * endCombined before finish. For example, stage A followed by combined C with members M1 and M2
 * gives the connections Input to A, M1 to M2, A to C and C to Output.
 */
#include "PipeChainBuilder.h"

#include "Algorithm.h"
#include "BuiltInChains.h"
#include "BuiltInKernelText.h"
#include "Exception.h"
#include "Pipe.h"
#include "PipeConfigurerBase.h"

namespace IxaIsp {

namespace {
const char* const InputName = "Input";
const char* const OutputName = "Output";
const char* const CombinedTypeName = "CombinedAlgorithm";
} // namespace

PipeChainBuilder::PipeChainBuilder(PipeConfigurerBase& configurer)
    : configurer(configurer)
    , current(configurer.getPipe())
{
    if (!current) {
        throw Exceptions::InvalidState("Pipe not created");
    }
    configurer.addSource(InputName);
    previous = InputName;
}

void PipeChainBuilder::addStage(const std::string& typeName, const std::string& instanceName)
{
    configurer.addAlgorithm(current, typeName, instanceName);
    // An empty name means nothing to connect from, as for the first member of a combined stage.
    if (!previous.empty()) {
        current->connect(previous, instanceName);
    }
    previous = instanceName;
}

void PipeChainBuilder::beginCombined(const std::string& instanceName)
{
    std::shared_ptr<Algorithm> combined = configurer.createAlgorithm(CombinedTypeName, instanceName);
    // Saved even when empty, so that endCombined pops exactly one entry for each open stage.
    predecessors.push_back(previous);
    previous.clear();
    configurer.pushContainer(current);
    current = combined;
}

void PipeChainBuilder::endCombined()
{
    auto combined = std::dynamic_pointer_cast<Algorithm>(current);
    if (!combined || predecessors.empty()) {
        throw Exceptions::InternalError("No combined stage open");
    }
    // The predecessor was a stage of the outer container, so it is connected only after that
    // container is current again and holds the combined stage.
    const std::string predecessor = predecessors.back();
    predecessors.pop_back();
    previous = combined->getInstanceName();
    current = configurer.popContainer();
    configurer.addAlgorithm(current, combined);
    if (!predecessor.empty()) {
        current->connect(predecessor, previous);
    }
}

const BuiltInChain& PipeChainBuilder::builtInChain(const std::string& instanceName)
{
    for (const BuiltInChain& chain : builtInChains()) {
        if (chain.name == instanceName) {
            return chain;
        }
    }
    throw Exceptions::NotFound("Chain %s not found", instanceName.c_str());
}

void PipeChainBuilder::addBuiltInCombined(const std::string& instanceName)
{
    const BuiltInChain& chain = builtInChain(instanceName);
    // Checked before the stage is opened, so a refused chain leaves the builder's state as it was.
    if (chain.typeName != CombinedTypeName) {
        throw Exceptions::InvalidArg("Chain %s is not combined", instanceName.c_str());
    }
    beginCombined(chain.name);
    // Needs beginCombined first, which makes the new combined algorithm the current container.
    applyChainInputForm(dynamic_cast<Algorithm&>(*current), chain);
    for (const BuiltInChainMember& member : chain.members) {
        addStage(member.typeName, member.instanceName);
    }
    endCombined();
}

void PipeChainBuilder::addStageUnconnected(const std::string& typeName, const std::string& instanceName)
{
    previous.clear();
    addStage(typeName, instanceName);
}

void PipeChainBuilder::addBuiltInCombinedUnconnected(const std::string& instanceName)
{
    // The stage's predecessor is then empty, so closing it joins nothing to it.
    previous.clear();
    addBuiltInCombined(instanceName);
}

void PipeChainBuilder::finish()
{
    if (!predecessors.empty()) {
        throw Exceptions::InternalError("Combined stage left open");
    }
    configurer.addSink(OutputName);
    current->connect(previous, OutputName);
}

} // namespace IxaIsp
