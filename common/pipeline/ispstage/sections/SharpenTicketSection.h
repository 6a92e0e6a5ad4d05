#pragma once

#include "TicketSectionBase.h"

#include <memory>
#include <string>

// Sharpening of this frame. Attached by a ticket producer that steers the processing of one frame; the
// adapters read it and clamp what they need, so the values are taken as they come. Shared
// read-only between copies of a ticket.
class SharpenTicketSection : public TicketSectionBase
{
public:
    SharpenTicketSection() = default;
    SharpenTicketSection(const SharpenTicketSection& other) = default;

    std::shared_ptr<TicketSectionBase> clone() const override;
    std::string name() const override { return staticName(); }
    static std::string staticName() { return "SharpenTicketSection"; }

    // sharpening amount in percent
    float amount = 25.0f;
    // sharpening radius; 1 to 3 maps to 0 to 1
    float radius = 2.0f;
    // 0 to 100: raises the weak-zone limits and lowers the gain and delta limits
    float suppression = 15.0f;
};
