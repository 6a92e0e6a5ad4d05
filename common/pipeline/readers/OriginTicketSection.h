#pragma once

#include "TicketSectionBase.h"

#include <string>

// Where a ticket's picture came from. The recorded-frame readers write the calibration package in
// use for the ticket's camera into it when a ticket carries one.
class OriginTicketSection : public TicketSectionBase
{
public:
    std::shared_ptr<TicketSectionBase> clone() const override;
    std::string name() const override { return staticName(); }
    static std::string staticName() { return "OriginTicketSection"; }

    std::string calibrationFile;
};
