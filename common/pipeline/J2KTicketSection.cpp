/*
 * Gives each section its own empty part buffers, whereas a clone shares its source's.
 */
#include "J2KTicketSection.h"

J2KTicketSection::J2KTicketSection(int32_t partCount)
    : partCount(partCount)
{
    // All four are allocated even for three parts, so no entry is null.
    for (auto& part : parts) {
        part = std::make_shared<QByteArray>();
    }
}

std::shared_ptr<TicketSectionBase> J2KTicketSection::clone() const
{
    return std::make_shared<J2KTicketSection>(*this);
}
