/*
 * Holds a processing graph as named stages joined pin to pin and moves tickets through it until no
 * stage has anything left to give. An algorithm is wrapped in a stage, while a source or sink is a
 * stage itself; each is entered in a map for lookup by name and in stageOrder for the run. process
 * pushes one ticket into each source, calls run and then empties the sinks, and run passes each
 * stage's outputs to route, which delivers them to the connected input pins. Source and sink names
 * double as the pipe's own pins, so a pipe can be used wherever an algorithm is expected.
 */
#include "PipeImpl.h"

#include "Exception.h"
#include "Handle.h"
#include "InputContainer.h"
#include "NamedList.h"
#include "OutputContainer.h"
#include "PinContainer.h"
#include "ProcessingStage.h"
#include "RndFeatures.h"
#include "Rnd_RawDump.h"
#include "SinkStage.h"
#include "SourceStage.h"

namespace IxaIsp {

Pipe::~Pipe() = default;

PipeImpl::PipeImpl(Handle* handle, const std::string& typeName)
    : handle(handle)
    , typeName(typeName)
    , sources(std::make_shared<SourceList>())
    , algorithms(std::make_shared<AlgorithmList>())
    , sinks(std::make_shared<SinkList>())
{
}

PipeImpl::~PipeImpl() = default;

// Algorithms, sources and sinks share one set of names. Adding a sink under a name that a source
// already has fails too, and the message then names the kind being added, not the kind that holds
// the name.
void PipeImpl::checkNameFree(const std::string& name, const char* taken) const
{
    if (stages.count(name) != 0) {
        throw Exceptions::InvalidState("%s", taken);
    }
}

// Enters a new stage and its face in the list of its kind; room is made first, so that a failed
// addition leaves the pipe unchanged.
template <class Face>
void PipeImpl::addStage(const std::shared_ptr<PipeStage>& stage,
                        std::vector<std::pair<std::shared_ptr<Face>, std::string>>& list,
                        const std::shared_ptr<Face>& face, const std::string& name)
{
    list.reserve(list.size() + 1);
    stageOrder.reserve(stageOrder.size() + 1);
    stages.emplace(stage->getName(), stage);
    stageOrder.push_back(stage);
    list.emplace_back(face, name);
}

void PipeImpl::addAlgorithm(const std::shared_ptr<Algorithm>& algorithm, const std::string& name)
{
    checkNameFree(name, "Algorithm with same instance name exists");
    addStage(std::make_shared<ProcessingStage>(handle, algorithm, name), *algorithms, algorithm, name);
}

std::shared_ptr<Source> PipeImpl::addSource(const std::string& name)
{
    checkNameFree(name, "Source with same instance name exists");
    auto stage = std::make_shared<SourceStage>(name);
    // The same object serves as the graph's stage and as the Source handed to the caller, so
    // tickets pushed into the returned object enter the graph directly.
    addStage<Source>(stage, *sources, stage, name);
    return stage;
}

std::shared_ptr<Sink> PipeImpl::addSink(const std::string& name)
{
    checkNameFree(name, "Sink with same instance name exists");
    auto stage = std::make_shared<SinkStage>(handle, name);
    addStage<Sink>(stage, *sinks, stage, name);
    return stage;
}

void PipeImpl::connect(const std::string& source, const std::string& outputPin, const std::string& target,
                       const std::string& inputPin)
{
    auto from = stages.find(source);
    if (from == stages.end()) {
        throw Exceptions::NotFound("Stage %s not found", source.c_str());
    }
    auto to = stages.find(target);
    if (to == stages.end()) {
        throw Exceptions::NotFound("Stage %s not found", target.c_str());
    }
    // Both pins are checked before anything is stored. A misspelt output pin would otherwise go
    // unnoticed, as route simply passes over outputs that have no target.
    if (!from->second->hasOutputPin(outputPin)) {
        throw Exceptions::NotFound("Output pin %s not found", outputPin.c_str());
    }
    if (!to->second->hasInputPin(inputPin)) {
        throw Exceptions::NotFound("Pin %s not found", inputPin.c_str());
    }
    connections.add(source, outputPin, to->second, inputPin);
}

void PipeImpl::connect(const std::string& source, const std::string& target)
{
    auto from = stages.find(source);
    auto to = stages.find(target);
    if (from == stages.end() || to == stages.end()) {
        throw Exceptions::NotFound("Stage not found");
    }
    // Pins are joined by position: with two on each side, output 0 goes to input 0 and output 1 to
    // input 1. The counts are compared before the first connection is made, so a mismatch adds
    // none of them.
    const uint32_t count = from->second->getOutputPinCount();
    if (to->second->getInputPinCount() != count) {
        throw Exceptions::OutOfRange();
    }
    for (uint32_t i = 0; i < count; ++i) {
        connect(source, from->second->getOutputPinName(i), target, to->second->getInputPinName(i));
    }
}

std::shared_ptr<AlgorithmList> PipeImpl::getAlgorithms()
{
    return algorithms;
}

std::shared_ptr<Algorithm> PipeImpl::getAlgorithm(uint32_t index)
{
    // at() checks the index and throws std::out_of_range, which is not the Exceptions::OutOfRange
    // used elsewhere in this class.
    return algorithms->at(index).first;
}

std::shared_ptr<Algorithm> PipeImpl::getAlgorithm(const std::string& name)
{
    return findByName(*algorithms, name, "Algorithm not found");
}

uint32_t PipeImpl::getConnectionCount(const std::string& source)
{
    return connections.count(source);
}

std::shared_ptr<Algorithm> PipeImpl::getConnection(const std::string& source, uint32_t index, std::string& outputPin,
                                                   std::string& inputPin)
{
    // The pin names are written first: a target that is a sink still reports them before the
    // lookup fails.
    return getAlgorithm(connections.get(source, index, outputPin, inputPin)->getName());
}

std::string PipeImpl::getTypeName() const
{
    return typeName;
}

void PipeImpl::setInstanceName(const std::string& name)
{
    instanceName = name;
}

std::string PipeImpl::getInstanceName() const
{
    return instanceName;
}

void PipeImpl::initialize() {}

bool PipeImpl::isEnabled() const
{
    return true;
}

bool PipeImpl::canBeDisabled(bool& enabledByDefault) const
{
    enabledByDefault = true;
    return true;
}

void PipeImpl::exportSettings(ImageSettings& settings)
{
    // Iterating over a copy keeps the loop valid if the pipe's list changes while an algorithm
    // exports.
    const AlgorithmList list = *algorithms;
    for (const auto& entry : list) {
        entry.first->exportSettings(settings);
    }
}

void PipeImpl::getPinNames(PinContainer& inputs, PinContainer& outputs)
{
    // Pins are reported in the order the sources and sinks were added, so that order decides which
    // pin a caller finds at a given position.
    for (const auto& entry : *sources) {
        inputs.add(entry.second);
    }
    for (const auto& entry : *sinks) {
        outputs.add(entry.second);
    }
}

// All sources are filled before the run starts, so a stage that needs several inputs can get them
// within one run. A sink may end up with no ticket or with several, and each one goes out under
// that sink's name.
void PipeImpl::process(InputContainer& inputs, OutputContainer& outputs)
{
    for (const auto& entry : *sources) {
        entry.first->push(inputs.get(entry.second));
    }
    run();
    for (const auto& entry : *sinks) {
        std::shared_ptr<TicketList> finished = entry.first->takeTickets();
        for (const auto& ticket : *finished) {
            outputs.add(entry.second, ticket);
        }
    }
}

std::shared_ptr<SourceList> PipeImpl::getSources()
{
    return sources;
}

std::shared_ptr<SinkList> PipeImpl::getSinks()
{
    return sinks;
}

std::shared_ptr<Source> PipeImpl::getSource(uint32_t index)
{
    return sources->at(index).first;
}

std::shared_ptr<Sink> PipeImpl::getSink(uint32_t index)
{
    return sinks->at(index).first;
}

std::shared_ptr<Source> PipeImpl::getSource(const std::string& name)
{
    return findByName(*sources, name, "Source not found");
}

std::shared_ptr<Sink> PipeImpl::getSink(const std::string& name)
{
    return findByName(*sinks, name, "Sink not found");
}

void PipeImpl::run()
{
    bool progress = true;
    // Sweeps over the stages until a whole pass yields no output. If a chain is added from source
    // to sink, one pass can carry a ticket right through, since each stage is visited after the
    // one that feeds it; added in reverse, the ticket advances one stage a pass. The result does
    // not depend on a sorted order, but the loop ends only when the stages stop producing.
    while (progress) {
        progress = false;
        // By index: a stage may not add stages, but the loop must not rest on an iterator that a
        // reentrant build could invalidate.
        for (size_t i = 0; i < stageOrder.size(); ++i) {
            // Copying the shared pointer keeps the stage alive, and the reference valid, even if
            // stageOrder reallocates during the calls below.
            std::shared_ptr<PipeStage> stage = stageOrder[i];
            // A fresh list for each visit, so that one stage's outputs are never routed again
            // under another stage's name.
            StageOutputList outputs;
            stage->takeOutputs(outputs);
            if (!outputs.empty()) {
                progress = true;
                route(static_cast<uint32_t>(i), stage, outputs);
            }
        }
    }
}

// stageIndex is the stage's position in stageOrder and serves only to label dumps, so adding
// stages in another order changes those labels.
void PipeImpl::route(uint32_t stageIndex, const std::shared_ptr<PipeStage>& stage, const StageOutputList& outputs)
{
    for (const auto& output : outputs) {
        // Dumping comes before the target lookup, so an output on an unconnected pin is dumped as
        // well.
        if (stage->isDumpEnabled()) {
            handle->getRndFeatures()->getRawDump()->dump(stageIndex, stage->getName(), output.second, output.first);
        }
        const auto* targets = connections.targetsOf(stage->getName(), output.second);
        // An unconnected output pin is allowed: its output goes nowhere, and the remaining outputs
        // are still delivered.
        if (targets == nullptr) {
            continue;
        }
        // One output can feed several inputs; each target gets it in turn under its own input pin
        // name.
        for (const auto& target : *targets) {
            target.first->receive(output.first, target.second);
        }
    }
}

} // namespace IxaIsp
