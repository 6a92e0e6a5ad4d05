/*
 * Recognises a stitched frame by looking up a section name in its ticket.
 */
#include "StitcherSection.h"

#include "Ticket.h"

const char* const StitcherSectionName = "StitcherTicketSection";

bool carriesStitcherSection(const Ticket& ticket)
{
    const auto found = ticket.sections.find(StitcherSectionName);
    // An entry whose value is empty counts as absent.
    return found != ticket.sections.end() && found->second;
}
