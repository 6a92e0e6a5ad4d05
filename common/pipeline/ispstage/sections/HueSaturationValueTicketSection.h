#pragma once

#include "TicketSectionBase.h"

#include <memory>
#include <string>

// The HSV adjustment of this frame. Attached by a ticket producer that steers the processing of one frame; the
// adapters read it and clamp what they need, so the values are taken as they come. Shared
// read-only between copies of a ticket.
class HueSaturationValueTicketSection : public TicketSectionBase
{
public:
    HueSaturationValueTicketSection() = default;
    HueSaturationValueTicketSection(const HueSaturationValueTicketSection& other) = default;

    std::shared_ptr<TicketSectionBase> clone() const override;
    std::string name() const override { return staticName(); }
    static std::string staticName() { return "HueSaturationValueTicketSection"; }

    // hue rotation in degrees
    float hue = 0.0f;
    // saturation change in percent; 0 keeps it
    float saturation = 0.0f;
    // value multiplier
    float value = 1.0f;
};
