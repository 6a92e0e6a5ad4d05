/*
 * The clone is a separate copy with its own fullScale value.
 */
#include "ExrReaderTicketSection.h"

std::shared_ptr<TicketSectionBase> ExrReaderTicketSection::clone() const
{
    return std::make_shared<ExrReaderTicketSection>(*this);
}
