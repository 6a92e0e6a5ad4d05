#pragma once

#include "TicketSectionBase.h"

#include <memory>
#include <string>

namespace IspStageTest {

// A section of the stitcher, which the ISP stages know by its name only.
class StitcherTicketSection : public TicketSectionBase
{
public:
    static std::string staticName() { return "StitcherTicketSection"; }
    std::string name() const override { return staticName(); }
    std::shared_ptr<TicketSectionBase> clone() const override { return std::make_shared<StitcherTicketSection>(*this); }
};

} // namespace IspStageTest
