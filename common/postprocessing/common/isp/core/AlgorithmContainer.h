/*
 * Sets the contract for a graph of processing steps: instances are added under a name, linked by
 * name, and walked by asking for the links that leave a source.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace IxaIsp {

// Only declared, because Algorithm itself derives from the container below and its header includes
// this one.
class Algorithm;

using AlgorithmList = std::vector<std::pair<std::shared_ptr<Algorithm>, std::string>>;

// Named algorithm instances with links between their pins.
class AlgorithmContainer
{
public:
    virtual ~AlgorithmContainer();
    virtual void addAlgorithm(const std::shared_ptr<Algorithm>& algorithm, const std::string& name) = 0;
    virtual void connect(const std::string& source, const std::string& target) = 0;
    virtual void connect(const std::string& source, const std::string& outputPin, const std::string& target,
                         const std::string& inputPin) = 0;
    virtual std::shared_ptr<AlgorithmList> getAlgorithms() = 0;
    virtual std::shared_ptr<Algorithm> getAlgorithm(uint32_t index) = 0;
    virtual std::shared_ptr<Algorithm> getAlgorithm(const std::string& name) = 0;
    virtual uint32_t getConnectionCount(const std::string& source) = 0;
    // Returns the target of the link and reports the pins at both ends through the two references.
    virtual std::shared_ptr<Algorithm> getConnection(const std::string& source, uint32_t index, std::string& outputPin,
                                                     std::string& inputPin) = 0;
};

} // namespace IxaIsp
