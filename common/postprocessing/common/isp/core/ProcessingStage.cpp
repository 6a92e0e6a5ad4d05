/*
 * Adapts an algorithm to the stage interface of a pipe. Tickets come in through receive and
 * collect per frame until one frame is complete, then the algorithm runs on it. The algorithm
 * hands its results back through add, and they wait in the output list until takeOutputs fetches
 * them.
 */
#include "ProcessingStage.h"

#include "Algorithm.h"
#include "Exception.h"
#include "Handle.h"
#include "RndFeatures.h"
#include "Rnd_AlgoTimer.h"

namespace IxaIsp {

ProcessingStage::ProcessingStage(Handle* handle, const std::shared_ptr<Algorithm>& algorithm, const std::string& name)
    : PipeStage(name)
    , handle(handle)
    , algorithm(algorithm)
{
    // Must come before the first use of the pointer below.
    if (!algorithm) {
        throw Exceptions::InvalidArg("Empty algorithm for %s", name.c_str());
    }
    algorithm->initialize();
    algorithm->getPinNames(inputPins, outputPins);
    // The input container has to know every pin before the first ticket arrives, since
    // completeness is judged over these pins.
    for (uint32_t i = 0; i < inputPins.size(); ++i) {
        inputs.addPin(inputPins.getName(i));
    }
}

ProcessingStage::~ProcessingStage() = default;

void ProcessingStage::receive(const std::shared_ptr<Ticket>& ticket, const std::string& pin)
{
    inputs.add(ticket, pin);
    uint64_t frameId = 0;
    // With two input pins, the first ticket of a frame returns here and the second one lets the
    // algorithm run. One receive processes one frame at most.
    if (!inputs.findComplete(frameId)) {
        return;
    }
    inputs.select(frameId);
    Rnd_AlgoTimer* timer = handle->getRndFeatures()->getAlgoTimer();
    const bool timed = timer->isEnabled();
    if (timed) {
        timer->setCurrentAlgorithm(algorithm->getInstanceName());
    }
    // A failure leaves the frame selected and complete, so a later receive retries it.
    algorithm->process(inputs, *this);
    if (timed) {
        timer->clearCurrentAlgorithm();
    }
    inputs.release();
}

void ProcessingStage::takeOutputs(StageOutputList& list)
{
    // Appends after what the caller's list already holds, then empties its own list so that no
    // ticket is handed over twice.
    list.insert(list.end(), outputs.begin(), outputs.end());
    outputs.clear();
}

uint32_t ProcessingStage::getInputPinCount() const
{
    return inputPins.size();
}

std::string ProcessingStage::getInputPinName(uint32_t index) const
{
    return inputPins.getName(index);
}

uint32_t ProcessingStage::getOutputPinCount() const
{
    return outputPins.size();
}

std::string ProcessingStage::getOutputPinName(uint32_t index) const
{
    return outputPins.getName(index);
}

bool ProcessingStage::isDumpEnabled() const
{
    return algorithm->isEnabled();
}

void ProcessingStage::add(const std::string& pin, const std::shared_ptr<Ticket>& ticket)
{
    outputs.emplace_back(ticket, pin);
}

} // namespace IxaIsp
