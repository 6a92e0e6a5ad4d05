/*
 * Applies the settings carried by the ticket on the first input pin, then hands all pins at once
 * to the subclass's processFrames; an empty first pin throws InvalidArg before either happens.
 */
#include "MultiFrameAlgorithm.h"

#include "InputContainer.h"
#include "Ticket.h"

namespace IxaIsp {

MultiFrameAlgorithm::MultiFrameAlgorithm() = default;
MultiFrameAlgorithm::~MultiFrameAlgorithm() = default;

void MultiFrameAlgorithm::process(InputContainer& inputs, OutputContainer& outputs)
{
    std::shared_ptr<Ticket> first = inputs.get(getInputPinName(0));
    if (!first) {
        throw Exceptions::InvalidArg("Empty ticket on pin %s", getInputPinName(0).c_str());
    }
    applySettings(first->getSettings());
    processFrames(inputs, outputs);
}

} // namespace IxaIsp
