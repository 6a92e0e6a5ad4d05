/*
 * Copies the raw levels through the defaulted copy constructor, including the two reserved values.
 */
#include "LevelsTicketSection.h"

std::shared_ptr<TicketSectionBase> LevelsTicketSection::clone() const
{
    return std::make_shared<LevelsTicketSection>(*this);
}
