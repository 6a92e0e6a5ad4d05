/*
 * Chooses the lookup table for a gamma instance: the inverse curve for the instance of that name,
 * the forward curve for any other. Overrides and neutral levels are applied to a local section
 * first, because the cache is handed that section to find or make the table.
 */
#include "GammaAdapter.h"

#include "GammaTicketSection.h"
#include "IspAdapterContext.h"
#include "IspTicketSections.h"
#include "SettingsPool.h"
#include "Ticket.h"

GammaAdapter::GammaAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

void GammaAdapter::apply(const std::string& instanceName, IxaIsp::SettingsPool& settings)
{
    GammaTicketSection section;
    int cameraIndex = 0;
    if (const Ticket* ticket = context().ticket) {
        // Working on a copy leaves the ticket's section unchanged by the edits below.
        section = *sectionOrDefault<GammaTicketSection>(*ticket);
        cameraIndex = ticket->sourceId;
    }
    if (overrides() != nullptr && overrides()->contains(QStringLiteral("standard"))) {
        section.standard = overrides()->value(QStringLiteral("standard")).toInt();
    }
    IxaIsp::Handle& handle = *settings.getHandle();
    if (instanceName == "InverseGamma") {
        // An inverse standard of 0 means there is no curve to undo, so the step is switched off
        // and no table is requested.
        if (section.inverseStandard == 0) {
            settings.set("enabled", false);
            return;
        }
        settings.set("enabled", true);
        settings.set("lookup", cache.inverseGammaLookup(lookupSize, section, handle));
        return;
    }
    // A camera index outside the eight sensors has no sensor levels to index: neutral ones.
    if (cameraIndex < 0 || cameraIndex >= GammaTicketSection::sensorCount) {
        // The neutral levels go into slot 0 of the copy, and the index is pointed there so that
        // the lookup stays in range.
        section.sensorLevels[0] = GammaLevels();
        cameraIndex = 0;
    }
    settings.set("enabled", true);
    settings.set("lookup", cache.gammaLookup(cameraIndex, lookupSize, section, handle));
}
