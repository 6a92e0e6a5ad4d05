#pragma once

#include <memory>
#include <string>
#include <vector>

namespace IxaIsp {

class Algorithm;
class Context;
class Handle;
class PipeConfigurer;

using NameList = std::vector<std::string>;

// Creates contexts, algorithms and pipe configurers by name for one handle.
class ItemFactory
{
public:
    virtual ~ItemFactory();
    virtual std::string getName() const = 0;
    virtual void initialize(Handle* handle) = 0;
    virtual std::shared_ptr<Context> createContext(const std::string& name) = 0;
    virtual std::shared_ptr<PipeConfigurer> createPipeConfigurer(const std::string& name) = 0;
    virtual std::shared_ptr<Algorithm> createAlgorithm(const std::string& name) = 0;
    virtual std::shared_ptr<NameList> getContextNames() = 0;
    virtual std::shared_ptr<NameList> getPipeConfigurerNames() = 0;
    virtual std::shared_ptr<NameList> getAlgorithmNames() = 0;
};

// The built-in factory "Default"; nothing is registered until its initialize runs.
std::shared_ptr<ItemFactory> createDefaultFactory();

} // namespace IxaIsp
