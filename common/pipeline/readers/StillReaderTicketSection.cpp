/*
 * Duplicates the section behind a base pointer, its start number included.
 */
#include "StillReaderTicketSection.h"

std::shared_ptr<TicketSectionBase> StillReaderTicketSection::clone() const
{
    return std::make_shared<StillReaderTicketSection>(*this);
}
