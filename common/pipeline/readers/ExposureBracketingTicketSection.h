#pragma once

#include "TicketSectionBase.h"

#include <cstdint>

// Moves a ticket to another frame of its recorded clip (the frames of one exposure bracket).
// Nothing makes it yet; the recorded-frame readers honour it when a ticket carries one.
class ExposureBracketingTicketSection : public TicketSectionBase
{
public:
    std::shared_ptr<TicketSectionBase> clone() const override;
    std::string name() const override { return staticName(); }
    static std::string staticName() { return "ExposureBracketingTicketSection"; }

    // Added to the ticket's frame number to give the clip frame.
    int32_t frameOffset = 0;
};
