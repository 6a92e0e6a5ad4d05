/*
 * Keeps a stage's fixed name and answers whether a pin exists by asking the derived class for its
 * pin names one by one.
 */
#include "PipeStage.h"

#include "Sink.h"
#include "Source.h"

namespace IxaIsp {

const char* const PipeStage::OutputPinName = "Output";
const char* const PipeStage::InputPinName = "Input";

Source::~Source() = default;
Sink::~Sink() = default;

PipeStage::PipeStage(std::string name)
    : name(std::move(name))
{
}

PipeStage::~PipeStage() = default;

// The match is exact and case-sensitive; a stage with no input pins, such as one reporting a count
// of 0, gives false.
bool PipeStage::hasInputPin(const std::string& pin) const
{
    const uint32_t count = getInputPinCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (getInputPinName(i) == pin) {
            return true;
        }
    }
    return false;
}

bool PipeStage::hasOutputPin(const std::string& pin) const
{
    const uint32_t count = getOutputPinCount();
    for (uint32_t i = 0; i < count; ++i) {
        if (getOutputPinName(i) == pin) {
            return true;
        }
    }
    return false;
}

} // namespace IxaIsp
