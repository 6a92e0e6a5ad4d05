/*
 * Clones the filter strength as it stands, without clamping it.
 */
#include "SpatialNoiseFilterTicketSection.h"

std::shared_ptr<TicketSectionBase> SpatialNoiseFilterTicketSection::clone() const
{
    return std::make_shared<SpatialNoiseFilterTicketSection>(*this);
}
