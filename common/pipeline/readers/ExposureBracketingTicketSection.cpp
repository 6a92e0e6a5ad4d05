/*
 * The clone is a separate copy, so changing its frameOffset leaves the original alone.
 */
#include "ExposureBracketingTicketSection.h"

std::shared_ptr<TicketSectionBase> ExposureBracketingTicketSection::clone() const
{
    return std::make_shared<ExposureBracketingTicketSection>(*this);
}
