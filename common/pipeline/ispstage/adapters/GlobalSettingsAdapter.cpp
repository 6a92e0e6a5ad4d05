/*
 * Copies the ticket's identity fields into the settings pool on each call, reading the ticket
 * afresh from the shared context.
 */
#include "GlobalSettingsAdapter.h"

#include "Exception.h"
#include "IspAdapterContext.h"
#include "SettingsPool.h"
#include "StitcherSection.h"
#include "Ticket.h"

GlobalSettingsAdapter::GlobalSettingsAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

void GlobalSettingsAdapter::apply(const std::string&, IxaIsp::SettingsPool& settings)
{
    const Ticket* ticket = context().ticket;
    // There is no default identity to fall back on, so a missing ticket is an error. The throw
    // comes before the first set, which leaves the pool as it was.
    if (ticket == nullptr) {
        throw IxaIsp::Exceptions::InvalidState("Frame context not set");
    }
    settings.set("clipName", ticket->clipName);
    settings.set("sourceId", static_cast<int>(ticket->sourceId));
    settings.set("frameNumber", static_cast<int>(ticket->frameNumber));
    // A stitched frame is never treated as history, whatever its ticket copy says.
    settings.set("isHistoryFrame", ticket->isHistoryFrame && !carriesStitcherSection(*ticket));
    settings.set("isFutureFrame", ticket->isFutureFrame);
}
