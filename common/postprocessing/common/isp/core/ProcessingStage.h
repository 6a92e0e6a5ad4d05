#pragma once

#include "InputContainerImpl.h"
#include "OutputContainer.h"
#include "PinContainerImpl.h"
#include "PipeStage.h"

namespace IxaIsp {

class Algorithm;
class Handle;

// Wraps one algorithm instance: gathers the tickets of a frame on every input pin and runs the
// algorithm once they are all there. No lock: runs on the thread that runs the pipe.
class ProcessingStage : public PipeStage, public OutputContainer
{
public:
    ProcessingStage(Handle* handle, const std::shared_ptr<Algorithm>& algorithm, const std::string& name);
    ~ProcessingStage() override;

    void receive(const std::shared_ptr<Ticket>& ticket, const std::string& pin) override;
    void takeOutputs(StageOutputList& list) override;
    uint32_t getInputPinCount() const override;
    std::string getInputPinName(uint32_t index) const override;
    uint32_t getOutputPinCount() const override;
    std::string getOutputPinName(uint32_t index) const override;
    bool isDumpEnabled() const override;

    void add(const std::string& pin, const std::shared_ptr<Ticket>& ticket) override;

    const std::shared_ptr<Algorithm>& getAlgorithm() const { return algorithm; }

private:
    Handle* handle;
    std::shared_ptr<Algorithm> algorithm;
    PinContainerImpl inputPins;
    PinContainerImpl outputPins;
    StageOutputList outputs;
    InputContainerImpl inputs;
};

} // namespace IxaIsp
