#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace IxaIsp {

class Ticket;

using StageOutput = std::pair<std::shared_ptr<Ticket>, std::string>;
using StageOutputList = std::vector<StageOutput>;

// One node of a pipe: takes tickets on its input pins and yields what it produced on its output
// pins when the pipe's run sweeps past it.
class PipeStage
{
public:
    static const char* const OutputPinName;
    static const char* const InputPinName;

    explicit PipeStage(std::string name);
    virtual ~PipeStage();

    virtual void receive(const std::shared_ptr<Ticket>& ticket, const std::string& pin) = 0;
    virtual void takeOutputs(StageOutputList& outputs) = 0;
    virtual uint32_t getInputPinCount() const = 0;
    virtual std::string getInputPinName(uint32_t index) const = 0;
    virtual uint32_t getOutputPinCount() const = 0;
    virtual std::string getOutputPinName(uint32_t index) const = 0;
    virtual bool isDumpEnabled() const = 0;

    const std::string& getName() const { return name; }
    bool hasInputPin(const std::string& pin) const;
    bool hasOutputPin(const std::string& pin) const;

private:
    const std::string name;
};

} // namespace IxaIsp
