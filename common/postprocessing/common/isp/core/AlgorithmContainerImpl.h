/*
 * Declares the container that keeps each algorithm twice, in an ordered list and in a map by name,
 * with the links held apart from both. addAlgorithm has to update the list and the map together.
 */
#pragma once

#include "AlgorithmContainer.h"
#include "ConnectionMap.h"

#include <map>

namespace IxaIsp {

class PinContainerImpl;

// Plain container of named algorithm instances and their pin links; only grows. No lock: used by
// one thread at a time under the caller's serialisation.
class AlgorithmContainerImpl : public AlgorithmContainer
{
public:
    AlgorithmContainerImpl();
    ~AlgorithmContainerImpl() override;

    void addAlgorithm(const std::shared_ptr<Algorithm>& algorithm, const std::string& name) override;
    void connect(const std::string& source, const std::string& target) override;
    void connect(const std::string& source, const std::string& outputPin, const std::string& target,
                 const std::string& inputPin) override;
    std::shared_ptr<AlgorithmList> getAlgorithms() override;
    std::shared_ptr<Algorithm> getAlgorithm(uint32_t index) override;
    std::shared_ptr<Algorithm> getAlgorithm(const std::string& name) override;
    uint32_t getConnectionCount(const std::string& source) override;
    std::shared_ptr<Algorithm> getConnection(const std::string& source, uint32_t index, std::string& outputPin,
                                             std::string& inputPin) override;

private:
    // Throws NotFound if either name is unknown; otherwise returns the target and fills in the
    // source's outputs and the target's inputs.
    std::shared_ptr<Algorithm> linkEnds(const std::string& source, const std::string& target,
                                        PinContainerImpl& sourceOutputs, PinContainerImpl& targetInputs) const;

    // Shared with callers of getAlgorithms, and the basis for access by index.
    std::shared_ptr<AlgorithmList> algorithms;
    // Used to refuse duplicate names and to find both ends of a link.
    std::map<std::string, std::shared_ptr<Algorithm>> byName;
    ConnectionMap<Algorithm> connections;
};

} // namespace IxaIsp
