#pragma once

#include <memory>
#include <string>
#include <vector>

namespace IxaIsp {

class AlgorithmContainer;
class PipeConfigurerBase;
struct BuiltInChain;

// Builds one configurer's chain in its pipe, stage after stage, the way every configurer does:
// the source "Input" first, each plain stage connected from the one before, a combined stage
// filled member by member and joined to the pipe as a whole once it is complete, the sink
// "Output" last. Lives on the stack of configure(); one thread.
class PipeChainBuilder
{
public:
    // Makes the pipe the current container and adds the source "Input".
    explicit PipeChainBuilder(PipeConfigurerBase& configurer);

    // A plain stage in the current container, connected from the previous stage when there is one.
    void addStage(const std::string& typeName, const std::string& instanceName);
    // Opens the combined stage; its members follow as plain stages, the first unconnected.
    void beginCombined(const std::string& instanceName);
    // Adds the open combined stage to the outer container, connected from its predecessor.
    void endCombined();
    // A combined stage with the members its kernel in the built-in source was generated from, so
    // that the stage's kernel name finds that kernel. NotFound when the table has no such chain.
    void addBuiltInCombined(const std::string& instanceName);
    // Adds the sink "Output" and connects the last stage to it.
    void finish();
    // As addStage and addBuiltInCombined, but with no stage-level connection from the previous
    // stage (whose pins do not match by position); the stage still becomes the previous one. The
    // configurer joins it pin by pin on the pipe after finish().
    void addStageUnconnected(const std::string& typeName, const std::string& instanceName);
    void addBuiltInCombinedUnconnected(const std::string& instanceName);

    // The chain of the built-in source's table named instanceName; NotFound when there is none.
    static const BuiltInChain& builtInChain(const std::string& instanceName);

private:
    PipeConfigurerBase& configurer;
    std::shared_ptr<AlgorithmContainer> current;
    std::string previous;
    // Predecessor of each open combined stage, innermost last.
    std::vector<std::string> predecessors;
};

} // namespace IxaIsp
