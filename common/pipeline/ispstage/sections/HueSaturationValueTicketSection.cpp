/*
 * Gives a caller holding only the base type an independent copy of the HSV adjustment.
 */
#include "HueSaturationValueTicketSection.h"

std::shared_ptr<TicketSectionBase> HueSaturationValueTicketSection::clone() const
{
    return std::make_shared<HueSaturationValueTicketSection>(*this);
}
