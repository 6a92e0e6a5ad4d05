#pragma once

#include "TicketSectionBase.h"

#include <cstdint>

// The number of the first file of an image sequence; a ticket without one starts at file 0.
class StillReaderTicketSection : public TicketSectionBase
{
public:
    std::shared_ptr<TicketSectionBase> clone() const override;
    std::string name() const override { return staticName(); }
    static std::string staticName() { return "StillReaderTicketSection"; }

    int32_t startNumber = 0;
};
