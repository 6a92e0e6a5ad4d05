/*
 * Copies both low-pass strengths into a new section, so changing the copy leaves the original
 * alone.
 */
#include "DemosaicTicketSection.h"

std::shared_ptr<TicketSectionBase> DemosaicTicketSection::clone() const
{
    return std::make_shared<DemosaicTicketSection>(*this);
}
