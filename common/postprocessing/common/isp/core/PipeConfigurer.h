/*
 * Interface between the code that drives a processing mode and the graph behind it: createPipe
 * builds the graph, createTicket wraps an image with the settings of one frame, and the maps find
 * algorithms, sources and sinks by name.
 */
#pragma once

#include <map>
#include <memory>
#include <string>

namespace IxaIsp {

class Adapter;
class Algorithm;
class Image;
class Pipe;
class Sink;
class Source;
class Ticket;

using AlgorithmMap = std::map<std::string, std::shared_ptr<Algorithm>>;
using SourceMap = std::map<std::string, std::shared_ptr<Source>>;
using SinkMap = std::map<std::string, std::shared_ptr<Sink>>;

// Builds and serves the pipe of one processing mode and makes the ticket of each frame.
class PipeConfigurer
{
public:
    virtual ~PipeConfigurer();
    virtual void createPipe() = 0;
    virtual std::string getName() const = 0;
    virtual std::shared_ptr<Pipe> getPipe() = 0;
    virtual std::shared_ptr<Ticket> createTicket(const std::shared_ptr<Image>& image) = 0;
    // PipeConfigurerBase calls this as the last step of createTicket, so an override sees a ticket
    // that already has its image, settings and id.
    virtual void adjustSettings(const std::shared_ptr<Ticket>& ticket) = 0;
    virtual void setAdapter(const std::shared_ptr<Adapter>& adapter) = 0;
    virtual std::shared_ptr<Adapter> getAdapter() = 0;
    virtual std::shared_ptr<AlgorithmMap> getAlgorithms() = 0;
    virtual std::shared_ptr<SourceMap> getSources() = 0;
    virtual std::shared_ptr<SinkMap> getSinks() = 0;
};

} // namespace IxaIsp
