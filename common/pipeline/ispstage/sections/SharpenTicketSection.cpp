/*
 * Clones the sharpening settings with their current values, not the defaults.
 */
#include "SharpenTicketSection.h"

std::shared_ptr<TicketSectionBase> SharpenTicketSection::clone() const
{
    return std::make_shared<SharpenTicketSection>(*this);
}
