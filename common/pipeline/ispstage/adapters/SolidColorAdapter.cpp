/*
 * Combines two sources: the colour comes from the ticket's section and the size from the context's
 * output dimensions, so the size is set even without a ticket.
 */
#include "SolidColorAdapter.h"

#include "Dimensions.h"
#include "IspAdapterContext.h"
#include "IspTicketSections.h"
#include "SettingsPool.h"
#include "SolidColorTicketSection.h"
#include "Ticket.h"

SolidColorAdapter::SolidColorAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

void SolidColorAdapter::apply(const std::string&, IxaIsp::SettingsPool& settings)
{
    const Ticket* ticket = context().ticket;
    // sectionOrDefault needs a ticket to look in; without one, a default-constructed section
    // supplies the colour.
    const std::shared_ptr<const SolidColorTicketSection> section =
        ticket != nullptr ? sectionOrDefault<SolidColorTicketSection>(*ticket)
                          : std::make_shared<const SolidColorTicketSection>();
    settings.set("red", section->red);
    settings.set("green", section->green);
    settings.set("blue", section->blue);
    settings.set("outputWidth", int(context().outputDimensions.width));
    settings.set("outputHeight", int(context().outputDimensions.height));
}
