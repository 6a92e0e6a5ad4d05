/*
 * Duplicates the averaging settings; the section holds no frames, so a clone carries no picture
 * history.
 */
#include "TemporalDenoiserTicketSection.h"

std::shared_ptr<TicketSectionBase> TemporalDenoiserTicketSection::clone() const
{
    return std::make_shared<TemporalDenoiserTicketSection>(*this);
}
