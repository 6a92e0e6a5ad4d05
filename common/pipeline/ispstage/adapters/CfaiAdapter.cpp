/*
 * Scales the demosaic section's two low-pass strengths to the algorithm's range and writes them
 * into the settings pool on each apply.
 */
#include "CfaiAdapter.h"

#include "DemosaicTicketSection.h"
#include "IspAdapterContext.h"
#include "IspTicketSections.h"
#include "SettingsPool.h"
#include "Ticket.h"

CfaiAdapter::CfaiAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

void CfaiAdapter::apply(const std::string&, IxaIsp::SettingsPool& settings)
{
    // The ticket is fetched anew on each call and may be null, in which case a default-constructed
    // section supplies the strengths.
    const Ticket* ticket = context().ticket;
    const std::shared_ptr<const DemosaicTicketSection> section = ticket != nullptr
                                                                     ? sectionOrDefault<DemosaicTicketSection>(*ticket)
                                                                     : std::make_shared<const DemosaicTicketSection>();
    // The section's chroma strength runs to 200 where the algorithm's runs to 1.
    settings.set("chromaLowPassFilterStrength", float(double(section->chromaLowPassStrength) / 200.0));
    // Luma has a different divisor from chroma: a section value of 50 gives 0.5 here but 0.25 for
    // chroma.
    settings.set("lumaLowPassFilterStrength", float(double(section->lumaLowPassStrength) / 100.0));
}
