#pragma once

#include "PipeStage.h"
#include "Source.h"

namespace IxaIsp {

// Keeps the tickets pushed since the last sweep. No lock: used on the thread that runs the pipe.
class SourceStage : public PipeStage, public Source
{
public:
    explicit SourceStage(const std::string& name);
    ~SourceStage() override;

    std::string getName() const override;
    void push(const std::shared_ptr<Ticket>& ticket) override;

    void receive(const std::shared_ptr<Ticket>& ticket, const std::string& pin) override;
    void takeOutputs(StageOutputList& list) override;
    uint32_t getInputPinCount() const override;
    std::string getInputPinName(uint32_t index) const override;
    uint32_t getOutputPinCount() const override;
    std::string getOutputPinName(uint32_t index) const override;
    bool isDumpEnabled() const override;

private:
    std::vector<std::shared_ptr<Ticket>> pending;
};

} // namespace IxaIsp
