/*
 * Stores algorithms under unique instance names and records links between their pins. Both ends of
 * a link must be added before connect is called, since each call looks them up and checks the pins
 * they report. The two-name connect is built on the four-name one, which alone writes to the
 * connection map.
 */
#include "AlgorithmContainerImpl.h"

#include "Algorithm.h"
#include "Exception.h"
#include "NamedList.h"
#include "PinContainerImpl.h"

namespace IxaIsp {

// Created here so that getAlgorithms never returns a null pointer, even for an empty container.
AlgorithmContainerImpl::AlgorithmContainerImpl()
    : algorithms(std::make_shared<AlgorithmList>())
{
}

AlgorithmContainerImpl::~AlgorithmContainerImpl() = default;

void AlgorithmContainerImpl::addAlgorithm(const std::shared_ptr<Algorithm>& algorithm, const std::string& name)
{
    // Checked before the null test, so a taken name gives InvalidState even when the pointer is
    // empty.
    if (byName.count(name) != 0) {
        throw Exceptions::InvalidState("Algorithm with same instance name exists");
    }
    if (!algorithm) {
        throw Exceptions::InvalidArg("Empty algorithm for %s", name.c_str());
    }
    // Runs before either collection changes: if it throws, the container does not hold the
    // algorithm and the name stays free.
    algorithm->initialize();
    byName.emplace(name, algorithm);
    algorithms->emplace_back(algorithm, name);
}

// Looks both ends up, the source first, and reads the pins of both.
std::shared_ptr<Algorithm> AlgorithmContainerImpl::linkEnds(const std::string& source, const std::string& target,
                                                            PinContainerImpl& sourceOutputs,
                                                            PinContainerImpl& targetInputs) const
{
    auto from = byName.find(source);
    if (from == byName.end()) {
        throw Exceptions::NotFound("Algorithm %s not found", source.c_str());
    }
    auto to = byName.find(target);
    if (to == byName.end()) {
        throw Exceptions::NotFound("Algorithm %s not found", target.c_str());
    }
    // getPinNames fills both directions at once; these two take the sides a link does not need.
    PinContainerImpl sourceInputs, targetOutputs;
    from->second->getPinNames(sourceInputs, sourceOutputs);
    to->second->getPinNames(targetInputs, targetOutputs);
    return to->second;
}

void AlgorithmContainerImpl::connect(const std::string& source, const std::string& outputPin, const std::string& target,
                                     const std::string& inputPin)
{
    PinContainerImpl sourceOutputs, targetInputs;
    std::shared_ptr<Algorithm> to = linkEnds(source, target, sourceOutputs, targetInputs);
    if (!sourceOutputs.contains(outputPin)) {
        throw Exceptions::NotFound("Output pin %s not found", outputPin.c_str());
    }
    if (!targetInputs.contains(inputPin)) {
        throw Exceptions::NotFound("Input pin %s not found", inputPin.c_str());
    }
    // The source is recorded by name and the target as a pointer. Both pins have been verified by
    // now, so a failed call records nothing.
    connections.add(source, outputPin, to, inputPin);
}

void AlgorithmContainerImpl::connect(const std::string& source, const std::string& target)
{
    PinContainerImpl sourceOutputs, targetInputs;
    linkEnds(source, target, sourceOutputs, targetInputs);
    // Compared before the first link is made, so a mismatch leaves no partial wiring. Two empty
    // sides match and add no link.
    if (targetInputs.size() != sourceOutputs.size()) {
        throw Exceptions::OutOfRange("Number of pins do not match, source: %s, target: %s", source.c_str(),
                                     target.c_str());
    }
    for (uint32_t i = 0; i < sourceOutputs.size(); ++i) {
        // Pins pair by position, not by name: outputs a, b against inputs c, d give a to c and b
        // to d.
        connect(source, sourceOutputs.getName(i), target, targetInputs.getName(i));
    }
}

std::shared_ptr<AlgorithmList> AlgorithmContainerImpl::getAlgorithms()
{
    // Hands out the live list, not a copy, so a holder sees later additions;
    // AlgorithmBase::exportSettings copies it before iterating.
    return algorithms;
}

std::shared_ptr<Algorithm> AlgorithmContainerImpl::getAlgorithm(uint32_t index)
{
    // Positions follow the order of adding; an index past the end throws std::out_of_range.
    return algorithms->at(index).first;
}

std::shared_ptr<Algorithm> AlgorithmContainerImpl::getAlgorithm(const std::string& name)
{
    return findByName(*algorithms, name, "Algorithm not found");
}

uint32_t AlgorithmContainerImpl::getConnectionCount(const std::string& source)
{
    return connections.count(source);
}

std::shared_ptr<Algorithm> AlgorithmContainerImpl::getConnection(const std::string& source, uint32_t index,
                                                                 std::string& outputPin, std::string& inputPin)
{
    return connections.get(source, index, outputPin, inputPin);
}

} // namespace IxaIsp
