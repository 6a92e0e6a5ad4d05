/*
 * Starts a pipe by queueing tickets until its next run. push and receive append to the same queue,
 * and takeOutputs moves the queue in arrival order onto the output pin.
 */
#include "SourceStage.h"

#include "Exception.h"

namespace IxaIsp {

SourceStage::SourceStage(const std::string& name)
    : PipeStage(name)
{
}

SourceStage::~SourceStage() = default;

std::string SourceStage::getName() const
{
    return PipeStage::getName();
}

void SourceStage::push(const std::shared_ptr<Ticket>& ticket)
{
    pending.push_back(ticket);
}

void SourceStage::receive(const std::shared_ptr<Ticket>& ticket, const std::string& pin)
{
    // With no input pin to name, a ticket sent to this stage must carry the output pin's name.
    if (pin != OutputPinName) {
        throw Exceptions::NotFound();
    }
    push(ticket);
}

void SourceStage::takeOutputs(StageOutputList& list)
{
    // Entries are appended, so what the list already holds is kept.
    for (const auto& ticket : pending) {
        list.emplace_back(ticket, OutputPinName);
    }
    pending.clear();
}

uint32_t SourceStage::getInputPinCount() const
{
    return 0;
}

std::string SourceStage::getInputPinName(uint32_t) const
{
    throw Exceptions::OutOfRange();
}

uint32_t SourceStage::getOutputPinCount() const
{
    return 1;
}

std::string SourceStage::getOutputPinName(uint32_t index) const
{
    if (index != 0) {
        throw Exceptions::OutOfRange();
    }
    return OutputPinName;
}

bool SourceStage::isDumpEnabled() const
{
    return true;
}

} // namespace IxaIsp
