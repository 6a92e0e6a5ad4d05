/*
 * Clones the gain map's placement and ramp settings by value, keeping the concrete type.
 */
#include "GainMapTicketSection.h"

std::shared_ptr<TicketSectionBase> GainMapTicketSection::clone() const
{
    return std::make_shared<GainMapTicketSection>(*this);
}
