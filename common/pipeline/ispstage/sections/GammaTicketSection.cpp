/*
 * Deep-copies the tone-curve settings; the per-sensor levels sit in a std::array, so clones share
 * none.
 */
#include "GammaTicketSection.h"

std::shared_ptr<TicketSectionBase> GammaTicketSection::clone() const
{
    return std::make_shared<GammaTicketSection>(*this);
}
