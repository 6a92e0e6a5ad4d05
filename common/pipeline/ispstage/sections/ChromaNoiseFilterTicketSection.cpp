/*
 * Duplicates the strength and radius into a separately owned section behind a base pointer.
 */
#include "ChromaNoiseFilterTicketSection.h"

std::shared_ptr<TicketSectionBase> ChromaNoiseFilterTicketSection::clone() const
{
    return std::make_shared<ChromaNoiseFilterTicketSection>(*this);
}
