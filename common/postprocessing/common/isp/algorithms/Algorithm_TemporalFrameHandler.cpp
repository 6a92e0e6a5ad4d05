/*
 * Hands a ticket on unchanged, or drops it by adding nothing to the outputs. process reads the
 * history mark from the ticket's global settings and asks isTemporalFilterActive about the same
 * ticket's settings, so each frame is judged by what it carries itself.
 */
#include "Algorithm_TemporalFrameHandler.h"

#include "Exception.h"
#include "ImageSettings.h"
#include "InputContainer.h"
#include "OutputContainer.h"
#include "SettingsPool.h"
#include "Ticket.h"

namespace IxaIsp {

namespace {

const char* const InputPin = "input";
const char* const OutputPin = "output";
// The configurers name their temporal filter so.
const char* const FilterInstance = "TemporalNoiseFilter";

} // namespace

Algorithm_TemporalFrameHandler::Algorithm_TemporalFrameHandler() = default;
Algorithm_TemporalFrameHandler::~Algorithm_TemporalFrameHandler() = default;

void Algorithm_TemporalFrameHandler::initialize()
{
    addInputPin(InputPin);
    addOutputPin(OutputPin);
}

bool Algorithm_TemporalFrameHandler::isTemporalFilterActive(ImageSettings& settings)
{
    if (!settings.hasAlgorithmSettings(FilterInstance)) {
        return false;
    }
    std::shared_ptr<SettingsPool> pool = settings.getAlgorithmSettings(FilterInstance);
    // A pool without "enabled" counts as on, but one without "frameCount" counts as a single frame
    // and so as inactive.
    return pool && pool->getBool("enabled", true) && pool->getInt("frameCount", 1) > 1;
}

void Algorithm_TemporalFrameHandler::process(InputContainer& inputs, OutputContainer& outputs)
{
    std::shared_ptr<Ticket> ticket = inputs.get(InputPin);
    if (!ticket) {
        throw Exceptions::InvalidArg("Empty ticket on pin %s", InputPin);
    }
    std::shared_ptr<ImageSettings> settings = ticket->getSettings();
    std::shared_ptr<SettingsPool> global = settings ? settings->getGlobal() : nullptr;
    // A ticket without settings or without a global pool counts as an ordinary frame and is passed
    // on.
    const bool isHistoryFrame = global ? global->getBool("isHistoryFrame", false) : false;
    if ((settings && isTemporalFilterActive(*settings)) || !isHistoryFrame) {
        outputs.add(OutputPin, ticket);
    }
}

} // namespace IxaIsp
