/*
 * Copies the section, flip included, for a ticket that needs its own.
 */
#include "RotateAssetTicketSection.h"

std::shared_ptr<TicketSectionBase> RotateAssetTicketSection::clone() const
{
    return std::make_shared<RotateAssetTicketSection>(*this);
}
