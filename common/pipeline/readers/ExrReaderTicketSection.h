#pragma once

#include "TicketSectionBase.h"

// The EXR value that maps to the output pool's largest sample; a ticket without one reads 1.0.
class ExrReaderTicketSection : public TicketSectionBase
{
public:
    std::shared_ptr<TicketSectionBase> clone() const override;
    std::string name() const override { return staticName(); }
    static std::string staticName() { return "ExrReaderTicketSection"; }

    float fullScale = 1.0f;
};
