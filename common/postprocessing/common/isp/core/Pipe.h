#pragma once

#include "Algorithm.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace IxaIsp {

class Source;
class Sink;

using SourceList = std::vector<std::pair<std::shared_ptr<Source>, std::string>>;
using SinkList = std::vector<std::pair<std::shared_ptr<Sink>, std::string>>;

// The processing graph: algorithm instances, sources and sinks joined pin to pin. One run moves
// every pushed ticket through it.
class Pipe : public Algorithm
{
public:
    ~Pipe() override;
    virtual std::shared_ptr<Source> addSource(const std::string& name) = 0;
    virtual std::shared_ptr<Sink> addSink(const std::string& name) = 0;
    virtual std::shared_ptr<SourceList> getSources() = 0;
    virtual std::shared_ptr<SinkList> getSinks() = 0;
    virtual std::shared_ptr<Source> getSource(uint32_t index) = 0;
    virtual std::shared_ptr<Sink> getSink(uint32_t index) = 0;
    virtual std::shared_ptr<Source> getSource(const std::string& name) = 0;
    virtual std::shared_ptr<Sink> getSink(const std::string& name) = 0;
    virtual void run() = 0;
};

} // namespace IxaIsp
