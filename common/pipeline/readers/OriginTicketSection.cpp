/*
 * Copies the section, calibrationFile included, for holders of the base type.
 */
#include "OriginTicketSection.h"

std::shared_ptr<TicketSectionBase> OriginTicketSection::clone() const
{
    return std::make_shared<OriginTicketSection>(*this);
}
