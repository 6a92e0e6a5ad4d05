/*
 * Copies the three colour components into a new, separately owned section.
 */
#include "SolidColorTicketSection.h"

std::shared_ptr<TicketSectionBase> SolidColorTicketSection::clone() const
{
    return std::make_shared<SolidColorTicketSection>(*this);
}
