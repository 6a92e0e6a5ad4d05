/*
 * Turns the ticket section's three numbers into the filter's units; a default-constructed section
 * stands in when there is no ticket.
 */
#include "HueSaturationValueAdapter.h"

#include "HueSaturationValueTicketSection.h"
#include "IspAdapterContext.h"
#include "IspTicketSections.h"
#include "SettingsPool.h"
#include "Ticket.h"

#include <cmath>

HueSaturationValueAdapter::HueSaturationValueAdapter(const IspAdapterContext& context)
    : StaticFunctionAdapter(context)
{
}

void HueSaturationValueAdapter::apply(const std::string&, IxaIsp::SettingsPool& settings)
{
    HueSaturationValueTicketSection section;
    if (const Ticket* ticket = context().ticket) {
        section = *sectionOrDefault<HueSaturationValueTicketSection>(*ticket);
    }
    float hue = std::fmod(section.hue, 360.0f);
    // fmod keeps the sign of its input, so -30 is still -30 here and becomes 330, while 400 has
    // already become 40.
    if (hue < 0.0f) {
        hue += 360.0f;
    }
    settings.set("hue", hue);
    // A change of -100 gives the factor 0, 0 gives 1 and +50 gives 1.5.
    settings.set("saturation", float((double(section.saturation) + 100.0) / 100.0));
    settings.set("value", section.value);
}
