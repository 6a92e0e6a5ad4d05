/*
 * Copies the section with its copy constructor behind a base-class pointer.
 */
#include "ColorMatrixTicketSection.h"

std::shared_ptr<TicketSectionBase> ColorMatrixTicketSection::clone() const
{
    return std::make_shared<ColorMatrixTicketSection>(*this);
}
