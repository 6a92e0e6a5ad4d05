#pragma once

#include "TicketSectionBase.h"

#include <memory>
#include <string>

// The colour of a solid-colour frame. Attached by a ticket producer that steers the processing of one frame; the
// adapters read it and clamp what they need, so the values are taken as they come. Shared
// read-only between copies of a ticket.
class SolidColorTicketSection : public TicketSectionBase
{
public:
    SolidColorTicketSection() = default;
    SolidColorTicketSection(const SolidColorTicketSection& other) = default;

    std::shared_ptr<TicketSectionBase> clone() const override;
    std::string name() const override { return staticName(); }
    static std::string staticName() { return "SolidColorTicketSection"; }

    // red component
    float red = 0.0f;
    // green component
    float green = 0.0f;
    // blue component
    float blue = 0.0f;
};
