/*
 * Holds a processing pipe as a graph of named stages, in which sources, algorithms and sinks each
 * have a list of their own beside one shared stage map. A caller adds stages, connects them by
 * name and pin, and then calls run. What a stage yields travels through route as pairs of a ticket
 * and an output pin name, together with the stage and its index.
 */
#pragma once

#include "ConnectionMap.h"
#include "Pipe.h"
#include "PipeStage.h"

#include <map>

namespace IxaIsp {

class Handle;

// Not thread-safe and takes no lock: one caller at a time builds and runs it, and run executes
// every algorithm on the calling thread. Only the sink stages lock, against the compute driver's
// callback threads.
class PipeImpl : public Pipe
{
public:
    PipeImpl(Handle* handle, const std::string& typeName);
    ~PipeImpl() override;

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

    // These calls include the ones ProcessingStage makes on the algorithm it wraps: initialize,
    // getPinNames, getInstanceName, isEnabled and process.
    std::string getTypeName() const override;
    void setInstanceName(const std::string& name) override;
    std::string getInstanceName() const override;
    void initialize() override;
    bool isEnabled() const override;
    bool canBeDisabled(bool& enabledByDefault) const override;
    void exportSettings(ImageSettings& settings) override;
    void getPinNames(PinContainer& inputs, PinContainer& outputs) override;
    void process(InputContainer& inputs, OutputContainer& outputs) override;

    std::shared_ptr<Source> addSource(const std::string& name) override;
    std::shared_ptr<Sink> addSink(const std::string& name) override;
    std::shared_ptr<SourceList> getSources() override;
    std::shared_ptr<SinkList> getSinks() override;
    std::shared_ptr<Source> getSource(uint32_t index) override;
    std::shared_ptr<Sink> getSink(uint32_t index) override;
    std::shared_ptr<Source> getSource(const std::string& name) override;
    std::shared_ptr<Sink> getSink(const std::string& name) override;
    void run() override;

    // Virtual, so a derived pipe can replace how outputs are passed on.
    virtual void route(uint32_t stageIndex, const std::shared_ptr<PipeStage>& stage, const StageOutputList& outputs);

private:
    void checkNameFree(const std::string& name, const char* taken) const;
    // Stage and face are separate arguments because they can be different objects: a
    // ProcessingStage wraps its algorithm, and the algorithm itself is no PipeStage.
    template <class Face>
    void addStage(const std::shared_ptr<PipeStage>& stage,
                  std::vector<std::pair<std::shared_ptr<Face>, std::string>>& list, const std::shared_ptr<Face>& face,
                  const std::string& name);

    // A plain pointer, so holding it does not keep the handle alive.
    Handle* handle;
    std::string typeName;
    std::string instanceName;
    // One key space for every kind of stage, so a name can stand for one stage only.
    std::map<std::string, std::shared_ptr<PipeStage>> stages;
    // The map iterates in name order; a sequence that does not depend on names needs this vector.
    std::vector<std::shared_ptr<PipeStage>> stageOrder;
    std::shared_ptr<SourceList> sources;
    std::shared_ptr<AlgorithmList> algorithms;
    std::shared_ptr<SinkList> sinks;
    ConnectionMap<PipeStage> connections;
};

} // namespace IxaIsp
