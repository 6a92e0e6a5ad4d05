#include "FullQualityAdjustSettings.h"

#include "ImageSettings.h"
#include "PipeConfigurerBase.h"
#include "Ticket.h"

namespace IxaIsp {

void adjustFullQualitySettings(PipeConfigurerBase& configurer, const std::shared_ptr<Ticket>& ticket)
{
    // A ticket without settings leaves the noise filter at its default (on), so nothing changes.
    const std::shared_ptr<ImageSettings> settings = ticket ? ticket->getSettings() : nullptr;
    if (!configurer.isAlgorithmEnabled(settings, "ChromaNoiseFilter")) {
        configurer.disableAlgorithm(settings, "ChromaSubsample");
    }
}

} // namespace IxaIsp
